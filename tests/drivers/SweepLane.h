#pragma once

#include "sim/LaneModel.h"
#include "twins/SweepRangeSource.h"

#include <memory>

namespace testsupport {

// The simulated lane with a box 2 m wide, 2 m high and 1 m long standing still, its front
// `distance` mm ahead of the sweeping front sensor, as the front sensors' twins see it.
inline twins::SweepRangeSource StandingBox(int distance)
{
    sim::Vehicle box;
    box.kind = "box";
    box.truth.length = 1000;
    box.truth.width = 2000;
    box.truth.height = 2000;
    box.parts.push_back({0, 1000, sim::Box(-1000, 1000, 0, 2000), {}});
    sim::PassSchedule still;
    still.startTime = 0;
    still.speed = 0;
    still.variation = 0;
    const sim::Lane lane = sim::DefaultLane();
    still.startPosition = lane.sweep.toSidePlane - distance;
    auto model = std::make_shared<const sim::LaneModel>(lane, std::move(box), still, 7);
    return [model](double time, double first, double step, std::span<std::uint16_t> ranges) {
        model->FrontSweepScan(time, first, step, ranges);
    };
}

// The geometry the drivers build their background from: FrontX and FrontY of that lane.
inline constexpr int kLaneFrontX = 25000;
inline constexpr int kLaneFrontY = 5500;

} // namespace testsupport
