#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace twins {

// All 529 ranges (mm) of one scan of the simulated scanner; 0 means no echo. Beam i points at
// -5.04 deg + 0.36 deg * i, 90 deg being straight down.
inline constexpr int kRod4Beams = 529;
using Rod4Ranges = std::array<uint16_t, kRod4Beams>;

// One scan to fill: its number (1, 2, ...), when it is taken (s on the clock of sys::Now) and the
// beams the telegram carries, firstBeam .. endBeam - 1. A source fills at least those beams.
struct Rod4ScanRequest
{
    uint32_t scanNumber = 0;
    double time = 0.0;
    int firstBeam = 0;
    int endBeam = kRod4Beams;
};

// What the simulated scanner sees in one scan. The lane model plugs in here. Called on the
// thread that produces the scans.
using Rod4RangeSource = std::function<void(const Rod4ScanRequest& scan, Rod4Ranges& ranges)>;

// Every beam reads the same range.
Rod4RangeSource ConstantRanges(uint16_t rangeMm);

// An empty lane seen by a scanner mounted heightMm above the road: beams hit the road, and past
// the lane's far boundary (widthMm across) a vertical wall; beams that would hit neither within
// the scanner's reach read 0.
Rod4RangeSource EmptyLaneRanges(int widthMm, int heightMm);

// The beam's angle in radians.
double Rod4BeamAngle(int beam);

} // namespace twins
