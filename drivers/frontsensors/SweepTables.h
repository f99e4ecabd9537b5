#pragma once

#include <array>

// Angle tables of the front sensors that sweep a vertical plane along the lane, from straight down
// (index 0) towards the approaching vehicle. The object tests and the backgrounds read them instead
// of calling sin/cos so that the values match the calibration made with them.
namespace frontsensors {

// SICK LMS511 data: index i stands for i/6 degree, values rounded to six decimals. The scanner's
// output range is 95 degrees (571 values); the table runs to 180 degrees so that a rotated window
// still finds its angles.
inline constexpr int kSickAngles = 1081;
extern const std::array<double, kSickAngles> kSickSin;
extern const std::array<double, kSickAngles> kSickCos;

// RSL 430 data: index i stands for i/10 degree (0 to 89.9), values rounded to eight decimals.
inline constexpr int kRslAngles = 900;
extern const std::array<double, kRslAngles> kRslSin;
extern const std::array<double, kRslAngles> kRslCos;

} // namespace frontsensors
