#pragma once

#include <array>

namespace engine {

// A ROD4 scan has 529 beams; beam i points at -5.04 deg + 0.36 deg * i. Every range-to-lane conversion
// reads these tables (values rounded to five decimals, as the scanners' geometry was calibrated with
// them) instead of calling sin/cos, so that every component agrees to the millimetre.
inline constexpr int kBeamCount = 529;

const std::array<double, kBeamCount>& BeamSin();
const std::array<double, kBeamCount>& BeamCos();

inline bool IsBeamIndex(int index)
{
    return index >= 0 && index < kBeamCount;
}

} // namespace engine
