/*
 * Gives the vehicle's front position, speed and body lift as functions of the clock, and inverts
 * the position by bisection.
 */
#include "sim/PassSchedule.h"

#include <cmath>
#include <numbers>

namespace sim {

double PassSchedule::FrontPosition(double time) const
{
    const double t = time - startTime;
    const double w = 2 * std::numbers::pi / period;
    // This is the integral of Speed from startTime, so position and speed stay consistent; the
    // sine term vanishes every half period.
    return startPosition + speed * t + speed * variation / w * std::sin(w * t);
}

double PassSchedule::Speed(double time) const
{
    const double w = 2 * std::numbers::pi / period;
    return speed * (1 + variation * std::cos(w * (time - startTime)));
}

double PassSchedule::Lift(double time) const
{
    if (bouncePeriod <= 0)
        return 0;
    return bounce * std::sin(2 * std::numbers::pi / bouncePeriod * (time - startTime));
}

double PassSchedule::TimeAtPosition(double position) const
{
    // Monotonic while variation < 1: bisection between generous bounds.
    const double slowest = speed * (1 - std::fabs(variation));
    // Each bound lies beyond where the front could get at its slowest speed, plus 1 s; 100
    // halvings shrink the bracket far below a microsecond.
    double low = startTime - std::fabs(position - startPosition) / slowest - 1;
    double high = startTime + std::fabs(position - startPosition) / slowest + 1;
    for (int i = 0; i < 100; ++i) {
        const double mid = (low + high) / 2;
        (FrontPosition(mid) < position ? low : high) = mid;
    }
    return (low + high) / 2;
}

} // namespace sim
