#pragma once

#include <vector>

namespace engine {

// A point in lane coordinates (mm): x across the lane, positive towards the left scanner; y height.
// Created from integers, so both hold whole millimetres.
struct ProfilePoint
{
    double x = 0;
    double y = 0;
};

// One side-scanner scan that saw the vehicle.
struct ScanProfile
{
    bool side = true;      // true = left scanner
    bool excluded = false; // mirror zone: does not count for the width
    bool body = true;      // cleared by the body analyses for profiles outside the cargo body
    double time = 0;       // s
    int distance = 0;      // mm, distance-source reading
    int edge = 0;          // outermost x: largest for the left side, smallest for the right
    int top = 0;           // largest y
    int meanY = 0;         // mean y; stays 0 unless more than one point
    int smoothedMeanY = 0; // working value of the side-board analysis
    float slope = 0;       // working value of the side-board analysis
    std::vector<ProfilePoint> points;
};

using ProfileList = std::vector<ScanProfile>;

// Working record of one beam while a recorded line is converted.
struct BeamSample
{
    int range = 0;
    bool valid = false;
    int x = 0;
    int y = 0;
    int neighbourDistance = 0;
};

} // namespace engine
