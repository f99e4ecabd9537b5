/*
 * Builds ScanProfile values in memory for the analysis tests. Profile derives top, edge and meanY
 * from the given points, and Column makes evenly spaced vertical runs of points to feed it.
 */
#pragma once

// Profile lists built in memory for the analysis tests.
#include "pass/ScanProfile.h"

#include <vector>

namespace testpass {

inline engine::ScanProfile Profile(int distance, std::vector<engine::ProfilePoint> points, bool left = true)
{
    engine::ScanProfile p;
    p.side = left;
    p.distance = distance;
    p.points = std::move(points);
    // The edge starts at ±9999 so that any point replaces it: the left side keeps its largest x
    // and the right side its smallest. The top starts at 0, so negative y values never lower it.
    int top = 0, edge = left ? -9999 : 9999, sumY = 0;
    for (const auto& point : p.points) {
        top = std::max(top, int(point.y));
        edge = left ? std::max(edge, int(point.x)) : std::min(edge, int(point.x));
        sumY += int(point.y);
    }
    p.top = top;
    p.edge = edge;
    // With zero or one point, meanY keeps its default. Otherwise the integer division truncates: y
    // values of 100 and 250 give 175.
    if (p.points.size() > 1)
        p.meanY = sumY / int(p.points.size());
    return p;
}

// `count` points at (x, y0), (x, y0 + 100), ...
inline std::vector<engine::ProfilePoint> Column(double x, double y0, int count)
{
    std::vector<engine::ProfilePoint> points;
    for (int i = 0; i < count; ++i)
        points.push_back({x, y0 + 100.0 * i});
    return points;
}

} // namespace testpass
