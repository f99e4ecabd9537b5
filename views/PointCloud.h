#pragma once

#include "pass/ScanProfile.h"

#include <vector>

namespace views {

// The points of one pass as the point view draws them: every point (x, y) of every profile, the left
// profiles first, at (x, y, distance - mid) with mid halfway between the first and the last profile's
// distance, so that the pass stands centred in the gate plane. Three floats per point, ready for one
// vertex array.
struct PointCloud
{
    std::vector<float> vertices;
    int profileCount = 0;

    int pointCount() const { return int(vertices.size() / 3); }
    // A pass of fewer profiles is a stray object, not a vehicle: only the grids are drawn.
    bool drawn() const { return profileCount >= kFewestProfiles; }

    static constexpr int kFewestProfiles = 6;
};

PointCloud BuildPointCloud(const engine::ProfileList& left, const engine::ProfileList& right);

} // namespace views
