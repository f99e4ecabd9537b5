/*
 * Computes the plane geometry of convex solids: the extremes of y, the span a vertical line cuts,
 * box and section builders, corner-wise blending and where a ray enters a solid. A solid is a
 * plain list of corners, closed from the last corner back to the first. The routines that walk
 * edges go in that order. Only RayEntry looks at the winding, through the sign of the area.
 */
#include "sim/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sim {

double Solid::yMin() const
{
    // With no corners this stays +infinity; yMax likewise gives -infinity.
    double low = std::numeric_limits<double>::infinity();
    for (const Point& p : corners)
        low = std::min(low, p.y);
    return low;
}

double Solid::yMax() const
{
    double high = -std::numeric_limits<double>::infinity();
    for (const Point& p : corners)
        high = std::max(high, p.y);
    return high;
}

bool Solid::verticalSpan(double x, double& low, double& high) const
{
    bool hit = false;
    const size_t n = corners.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = corners[i];
        const Point& b = corners[(i + 1) % n];
        const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
        if (x < x0 || x > x1)
            continue;
        double y0, y1;
        // A vertical edge lying on x adds its whole y extent. Other edges add the one y where they
        // cross x. For the box 0..10 by 0..5 at x = 0, the results are 0..5 and 0, so low 0 and
        // high 5.
        if (x1 - x0 < 1e-9) {
            y0 = std::min(a.y, b.y);
            y1 = std::max(a.y, b.y);
        } else {
            y0 = y1 = a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
        // The first hit overwrites whatever the caller passed in; on a miss low and high are left
        // untouched.
        low = hit ? std::min(low, y0) : y0;
        high = hit ? std::max(high, y1) : y1;
        hit = true;
    }
    return hit;
}

Solid Box(double x0, double x1, double y0, double y1)
{
    return Solid{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

Solid Section(double halfWidth, double bottom, double belt, double top, double inset)
{
    // Six corners in a fixed order, so two sections can be blended.
    return Solid{{{-halfWidth, bottom},
                  {halfWidth, bottom},
                  {halfWidth, belt},
                  {halfWidth - inset, top},
                  {-halfWidth + inset, top},
                  {-halfWidth, belt}}};
}

Solid Blend(const Solid& a, const Solid& b, double f)
{
    Solid s;
    // The corner count comes from a; b needs at least as many corners.
    s.corners.resize(a.corners.size());
    for (size_t i = 0; i < a.corners.size(); ++i) {
        s.corners[i].x = a.corners[i].x + (b.corners[i].x - a.corners[i].x) * f;
        s.corners[i].y = a.corners[i].y + (b.corners[i].y - a.corners[i].y) * f;
    }
    return s;
}

std::optional<double> RayEntry(const Point& origin, const Point& direction, const Solid& solid)
{
    const size_t n = solid.corners.size();
    if (n < 3)
        return std::nullopt;
    // Twice the signed area (shoelace); positive means counter-clockwise.
    double area = 0;
    for (size_t i = 0; i < n; ++i) {
        const Point& a = solid.corners[i];
        const Point& b = solid.corners[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    if (std::fabs(area) < 1e-9)
        return std::nullopt;
    const double orientation = area > 0 ? 1.0 : -1.0;

    // Cyrus-Beck clipping of the ray against every edge's half-plane.
    double enter = 0;
    double leave = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n; ++i) {
        const Point& a = solid.corners[i];
        const Point& b = solid.corners[(i + 1) % n];
        const double ex = b.x - a.x, ey = b.y - a.y;
        if (std::fabs(ex) < 1e-12 && std::fabs(ey) < 1e-12)
            continue;
        // Example: box 0..10 square, origin (-5, 5), direction (1, 0). The left edge gives num
        // -50, den -10, so enter is 5. The right edge gives num 150, den 10, so leave is 15. The
        // result is 5.
        const double nx = orientation * ey, ny = -orientation * ex; // outward normal
        const double num = nx * (a.x - origin.x) + ny * (a.y - origin.y);
        const double den = nx * direction.x + ny * direction.y;
        // A ray parallel to an edge misses when the origin lies outside that edge's half-plane
        // (num < 0).
        if (den == 0) {
            if (num < 0)
                return std::nullopt;
            continue;
        }
        const double t = num / den;
        if (den < 0)
            enter = std::max(enter, t);
        else
            leave = std::min(leave, t);
        if (enter > leave)
            return std::nullopt;
    }
    // Because enter starts at 0, an origin inside the solid gives 0, and an exit behind the origin
    // makes enter exceed leave.
    return enter;
}

} // namespace sim
