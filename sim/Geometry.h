#pragma once

#include <optional>
#include <vector>

// Plane geometry of the lane model: convex solids in a vertical plane and rays against them.
namespace sim {

struct Point
{
    double x = 0;
    double y = 0;
};

// A convex solid of a vehicle cross-section (x across the lane, y up) or of a side silhouette
// (x along the lane, y up), in mm. Corners in either winding order.
struct Solid
{
    std::vector<Point> corners;

    double yMin() const;
    double yMax() const;
    // The y interval where the vertical line at x crosses the solid; false when it misses.
    bool verticalSpan(double x, double& low, double& high) const;
};

using CrossSection = std::vector<Solid>;

Solid Box(double x0, double x1, double y0, double y1);
// A body section symmetric about x = 0: full width from `bottom` to `belt`, then drawn in by `inset`
// on both sides up to `top` (a cab or car roof).
Solid Section(double halfWidth, double bottom, double belt, double top, double inset);
// Corner-wise blend of two solids with the same number of corners (0 gives a, 1 gives b).
Solid Blend(const Solid& a, const Solid& b, double f);

// Parameter t >= 0 of the first point of origin + t * direction inside the solid.
std::optional<double> RayEntry(const Point& origin, const Point& direction, const Solid& solid);

} // namespace sim
