/*
 * Derives the distances of an empty lane, beam by beam, and finds the nearest object standing in
 * front of them. SweepBackground builds the background once from the lane geometry, and
 * SweepObjectDistance compares each scan against it. Both functions read the caller's sine and
 * cosine tables at beam index + angleOffset, and they skip any index outside a table instead of
 * reading past it.
 */
#include "drivers/frontsensors/SweepObjectTest.h"

#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace frontsensors {
namespace {

// One 0.36-degree step in radians: the continuity tolerance the front scanners have always used,
// whatever the sensor's own resolution.
constexpr double kStep = 0.006283185;

// The index is a long long, so angleOffset + i cannot overflow int, and a negative index is
// rejected.
bool InTable(long long index, std::span<const double> table)
{
    return index >= 0 && index < static_cast<long long>(table.size());
}

} // namespace

std::vector<int> SweepBackground(int x, int y, double stepsPerRadian, int first, int count, int angleOffset,
                                 std::span<const double> sine, std::span<const double> cosine)
{
    // With x = 2000, y = 3000, stepsPerRadian = 6 * 180 / pi ≈ 343.77 and first = 10: atan(0.667)
    // ≈ 0.588 rad, so the product is 202.1, which truncates to 202, and split = 192. Entries 0 to
    // 191 measure to the floor, and entries from 192 on measure to the boundary.
    const long long split =
        static_cast<long long>(engine::TruncToInt(std::atan(double(x) / y) * stepsPerRadian)) - first;
    // A negative count gives an empty vector, and the loop does not run.
    std::vector<int> background(static_cast<size_t>(std::max(count, 0)), 0);
    for (int i = 0; i < count; ++i) {
        const long long k = static_cast<long long>(angleOffset) + i;
        if (!InTable(k, sine) || !InTable(k, cosine))
            continue;
        background[size_t(i)] =
            i < split ? engine::TruncToInt(y / cosine[size_t(k)]) : engine::TruncToInt(x / sine[size_t(k)]);
    }
    return background;
}

std::optional<int> SweepObjectDistance(std::span<const std::uint16_t> ranges, std::span<const int> background,
                                       int first, int end, int angleOffset, std::span<const double> sine,
                                       int minCount)
{
    // When first >= end after clamping, no value is tested and the result is nullopt.
    const int present = static_cast<int>(std::min(ranges.size(), background.size()));
    end = std::min(end, present);
    first = std::max(first, 0);
    auto r = [&ranges](int i) { return double(ranges[size_t(i)]); };

    int objects = 0;
    int nearest = std::numeric_limits<int>::max();
    for (int i = first; i < end; ++i) {
        // Wide arithmetic: a background entry may hold the smallest int (a division by zero).
        if (!(static_cast<long long>(background[size_t(i)]) - ranges[size_t(i)] > 50))
            continue;
        // At r = 2000 mm the tolerance is about 12.6 mm, so a neighbour within 12 mm continues the
        // value.
        const double tolerance = r(i) * kStep;
        bool object = false;
        // When end - 1 is also 0, the i == 0 branch wins and compares with r(1).
        if (i == 0)
            object = ranges.size() > 1 && tolerance > std::fabs(r(0) - r(1));
        else if (i == end - 1)
            object = std::fabs(tolerance) > std::fabs(r(i) - r(i - 1));
        else
            object = std::fabs(r(i) - r(i + 1)) < tolerance && std::fabs(r(i) - r(i - 1)) < tolerance;
        const long long k = static_cast<long long>(i) + angleOffset;
        if (!object || !InTable(k, sine))
            continue;
        ++objects;
        // Horizontal distance: r = 2000 and sin = 0.5 give 1000.
        nearest = std::min(nearest, engine::TruncToInt(std::fabs(r(i) * sine[size_t(k)])));
    }
    // Even with minCount <= 0, at least one object value is needed.
    if (objects == 0 || objects < minCount)
        return std::nullopt;
    return nearest;
}

} // namespace frontsensors
