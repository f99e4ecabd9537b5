/*
 * Produces the per-beam ranges the simulated scanner reports. ConstantRanges fills every beam with
 * one value. EmptyLaneRanges computes an empty lane's 529 readings once and copies that table into
 * every scan. Reading turns each distance into whole millimetres.
 */
#include "twins/Rod4RangeSource.h"

#include <cmath>
#include <numbers>

namespace twins {

namespace {

constexpr double kReachMm = 65000.0;

uint16_t Reading(double rangeMm)
{
    // NaN, zero, negative and beyond-reach distances read 0; 4500.7 mm reads 4500.
    if (!(rangeMm > 0.0) || rangeMm > kReachMm)
        return 0;
    return static_cast<uint16_t>(rangeMm);
}

} // namespace

double Rod4BeamAngle(int beam)
{
    // Beam 0 points at -5.04 degrees, beam 264 at 90 and beam 528 at 185.04.
    return (-5.04 + 0.36 * beam) * std::numbers::pi / 180.0;
}

Rod4RangeSource ConstantRanges(uint16_t rangeMm)
{
    return [rangeMm](const Rod4ScanRequest&, Rod4Ranges& ranges) { ranges.fill(rangeMm); };
}

Rod4RangeSource EmptyLaneRanges(int widthMm, int heightMm)
{
    Rod4Ranges table{};
    // Beyond straight down by more than atan(width / height) the beams pass the lane's far edge.
    const double wallFrom = std::numbers::pi / 2 + std::atan2(double(widthMm), double(heightMm));
    for (int i = 0; i < kRod4Beams; ++i) {
        const double angle = Rod4BeamAngle(i);
        if (angle < wallFrom)
            table[i] = Reading(heightMm / std::sin(angle));
        else
            table[i] = Reading(-widthMm / std::cos(angle));
    }
    return [table](const Rod4ScanRequest&, Rod4Ranges& ranges) { ranges = table; };
}

} // namespace twins
