#pragma once

namespace sim {

// Where the vehicle is over time: the position of its front in mm past the side scanners' plane
// (negative before it arrives). Constant speed with an optional slow sinusoidal change, and the body
// rising and falling a little on its springs as it rolls.
struct PassSchedule
{
    double startTime = 20000;    // clock reading in s at which the simulation begins
    double startPosition = -300; // front position at startTime
    double speed = 1111;         // mm/s, 4 km/h
    double variation = 0.02;     // relative amplitude of the speed change
    double period = 5;           // s, of the speed change
    // A real body never stays level to the millimetre over a pass; analyses that keep the profiles
    // below their own mean only behave on a real lane when the model moves as well.
    double bounce = 4;         // mm, amplitude of the body's vertical motion
    double bouncePeriod = 0.7; // s

    double FrontPosition(double time) const;
    double Speed(double time) const;
    // How far the body is above its resting height (mm) at `time`.
    double Lift(double time) const;
    // The time at which the front reaches `position` (the schedule is monotonic).
    double TimeAtPosition(double position) const;
};

} // namespace sim
