/*
 * Checks a beam window and its rotation against the beam tables, returning a message naming the
 * broken rule, or nothing when the window fits.
 */
#include "pass/Devices.h"

#include "pass/BeamTables.h"

namespace engine {

std::optional<QString> BeamWindowProblem(int startBeam, int endBeam, int rotation)
{
    // The scanner takes a window of beams first .. end - 1 with 0 <= first < end <= 528.
    constexpr int kLastWindowEnd = kBeamCount - 1;
    if (startBeam < 0 || startBeam >= endBeam || endBeam > kLastWindowEnd)
        return QStringLiteral("beams %1 to %2 are not a window of 0 to %3")
            .arg(startBeam)
            .arg(endBeam)
            .arg(kLastWindowEnd);
    // Example: window 260 to 270 with rotation 300 reads beams 560 and 569, both past 528, so this
    // message is returned.
    if (!IsBeamIndex(startBeam + rotation) || !IsBeamIndex(endBeam - 1 + rotation))
        return QStringLiteral("beams %1 to %2 rotated by %3 leave the beam tables (0 to %4)")
            .arg(startBeam)
            .arg(endBeam)
            .arg(rotation)
            .arg(kBeamCount - 1);
    return std::nullopt;
}

} // namespace engine
