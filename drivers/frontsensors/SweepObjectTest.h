#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The object test and the geometric background shared by the SICK LMS511 and RSL 430 front sensors.
// Both sweep a vertical plane along the lane from straight down towards the approaching vehicle;
// value i of a scan is looked up in the sensor's angle tables at i + angleOffset (the window's
// first index plus the configured rotation).
namespace frontsensors {

// Background of an empty lane from its geometry: x is the horizontal distance to the lane
// boundary (the far end of the detection area), y the vertical distance to the floor.
// split = trunc(atan(x / y) * stepsPerRadian) - first; entry i (0 <= i < count) is
// trunc(y / cos) before the split (the floor) and trunc(x / sin) from it on (the boundary), at
// table index angleOffset + i. An entry whose angle lies outside the tables is 0, which no range
// is ever in front of.
std::vector<int> SweepBackground(int x, int y, double stepsPerRadian, int first, int count, int angleOffset,
                                 std::span<const double> sine, std::span<const double> cosine);

// Tests the values first <= i < end against the background: a value is a candidate when it lies
// more than 50 mm in front of its background, and an object value when it also continues its
// neighbours (within one 0.36-degree step of its range; at index 0 and at end - 1 towards its one
// neighbour). `end` is limited to the values and background entries present. Each object value
// contributes its horizontal distance trunc(|r * sin|) at table index i + angleOffset (values
// whose angle lies outside the table do not count). The smallest contribution when at least
// minCount values are object values, else nothing.
std::optional<int> SweepObjectDistance(std::span<const std::uint16_t> ranges, std::span<const int> background,
                                       int first, int end, int angleOffset, std::span<const double> sine,
                                       int minCount);

} // namespace frontsensors
