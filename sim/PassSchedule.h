#pragma once

namespace sim {

// Where the vehicle is over time: the position of its front in mm past the side scanners' plane
// (negative before it arrives). Constant speed with an optional slow sinusoidal change.
struct PassSchedule
{
    double startTime = 20000;    // clock reading in s at which the simulation begins
    double startPosition = -300; // front position at startTime
    double speed = 1111;         // mm/s, 4 km/h
    double variation = 0.02;     // relative amplitude of the speed change
    double period = 5;           // s, of the speed change

    double FrontPosition(double time) const;
    double Speed(double time) const;
    // The time at which the front reaches `position` (the schedule is monotonic).
    double TimeAtPosition(double position) const;
};

} // namespace sim
