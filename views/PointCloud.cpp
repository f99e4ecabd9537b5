#include "views/PointCloud.h"

#include <cstddef>

namespace views {

PointCloud BuildPointCloud(const engine::ProfileList& left, const engine::ProfileList& right)
{
    PointCloud cloud;
    cloud.profileCount = int(left.size() + right.size());
    if (cloud.profileCount == 0)
        return cloud;
    const int first = left.empty() ? right.front().distance : left.front().distance;
    const int last = right.empty() ? left.back().distance : right.back().distance;
    // Single precision, as the view has always placed the pass; the difference is taken wide so that
    // the distances of a damaged file cannot overflow it.
    const float mid = float(last) + float((long long)first - last) / 2.0f;

    std::size_t points = 0;
    for (const engine::ProfileList* list : {&left, &right})
        for (const engine::ScanProfile& p : *list)
            points += p.points.size();
    cloud.vertices.reserve(points * 3);
    for (const engine::ProfileList* list : {&left, &right})
        for (const engine::ScanProfile& p : *list) {
            const float z = float(p.distance) - mid;
            for (const engine::ProfilePoint& point : p.points) {
                cloud.vertices.push_back(float(point.x));
                cloud.vertices.push_back(float(point.y));
                cloud.vertices.push_back(z);
            }
        }
    return cloud;
}

} // namespace views
