/*
 * Makes range sources as lambdas that hold their parameters by value. EmptySweep meets each beam
 * with the road below and with a wall ahead and keeps the nearer hit.
 */
#include "twins/SweepRangeSource.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace twins {

namespace {

constexpr double kReachMm = 65000.0;

} // namespace

SweepRangeSource ConstantSweep(std::uint16_t rangeMm)
{
    return [rangeMm](double, double, double, std::span<std::uint16_t> ranges) {
        for (std::uint16_t& r : ranges)
            r = rangeMm;
    };
}

SweepRangeSource EmptySweep(int areaMm, int heightMm)
{
    return
        [areaMm, heightMm](double, double firstDegrees, double stepDegrees, std::span<std::uint16_t> ranges) {
            for (size_t i = 0; i < ranges.size(); ++i) {
                const double angle = (firstDegrees + double(i) * stepDegrees) * std::numbers::pi / 180.0;
                const double down = std::cos(angle);
                const double ahead = std::sin(angle);
                double range = std::numeric_limits<double>::infinity();
                if (down > 0)
                    range = heightMm / down;
                if (ahead > 0)
                    range = std::min(range, areaMm / ahead);
                // A beam with no hit (infinity) or one beyond 65000 mm reads 0 for no echo, which
                // also keeps every value within 16 bits; at 0 degrees from 5500 mm up the reading
                // is 5500.
                ranges[i] = range <= kReachMm ? static_cast<std::uint16_t>(range) : 0;
            }
        };
}

} // namespace twins
