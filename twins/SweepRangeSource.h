#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace twins {

// What a front sensor that sweeps a vertical plane along the lane sees `time` s after it began
// streaming: one range (mm, 0 for no echo) per element of `ranges`, at the angles
// firstDegrees + i * stepDegrees measured from straight down, positive towards the approaching
// vehicle. The lane model plugs in here (sim::LaneModel::FrontSweepScan).
using SweepRangeSource = std::function<void(double time, double firstDegrees, double stepDegrees,
                                            std::span<std::uint16_t> ranges)>;

// Every angle reads the same range.
SweepRangeSource ConstantSweep(std::uint16_t rangeMm);

// An empty lane seen from heightMm above the road: the road, and from areaMm ahead a vertical wall
// (the far end of the detection area). Angles that meet neither within reach read 0.
SweepRangeSource EmptySweep(int areaMm, int heightMm);

} // namespace twins
