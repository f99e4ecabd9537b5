/*
 * Builds each grid's line list on its first call and keeps it in a function-local static for every
 * later call. build concatenates the sets; add emits two end points for each index of a set.
 * Example: {X, -5, 4, 1000, Y, 0, 6000} gives ten uprights, the first from (-5000, 0, 0) to
 * (-5000, 6000, 0), which is 60 floats.
 */
#include "views/Grids.h"

namespace views {
namespace {

// The enum's values index the point array: X is 0, Y is 1, Z is 2.
enum class Axis { X, Y, Z };

// Lines at `axis` = i * step for i = first ... last, each running along `along` from `from` to `to`;
// the other coordinate is 0.
struct Lines
{
    Axis axis;
    int first;
    int last;
    float step;
    Axis along;
    float from;
    float to;
    // Leaves out the line through the origin, where the calibration view draws its own axis.
    bool skipZero = false;
};

void add(LineList& out, const Lines& lines)
{
    for (int i = lines.first; i <= lines.last; ++i) {
        if (lines.skipZero && i == 0)
            continue;
        // The from end comes first and then the to end, so consecutive vertex pairs form one line
        // each.
        for (const float end : {lines.from, lines.to}) {
            float point[3] = {0, 0, 0};
            point[int(lines.axis)] = float(i) * lines.step;
            point[int(lines.along)] = end;
            out.insert(out.end(), point, point + 3);
        }
    }
}

LineList build(std::initializer_list<Lines> sets)
{
    LineList out;
    for (const Lines& lines : sets)
        add(out, lines);
    return out;
}

} // namespace

const LineList& FloorGrid()
{
    // 60 lines along the lane and 200 across it: 260 lines, 1560 floats.
    static const LineList grid = build(
        {{Axis::X, -30, 29, 100, Axis::Z, -10000, 10000}, {Axis::Z, -100, 99, 100, Axis::X, -3000, 3000}});
    return grid;
}

const LineList& GateFineGrid()
{
    static const LineList grid = build({{Axis::X, -50, 49, 100, Axis::Y, 0, 6000}});
    return grid;
}

const LineList& GateCoarseGrid()
{
    static const LineList grid = build({{Axis::X, -5, 4, 1000, Axis::Y, 0, 6000}});
    return grid;
}

const LineList& SideFineGrid()
{
    static const LineList grid = build({{Axis::X, -50, 49, 100, Axis::Y, -1000, 8000, true},
                                        {Axis::Y, -50, 49, 100, Axis::X, -3000, 3000, true}});
    return grid;
}

const LineList& SideCoarseGrid()
{
    static const LineList grid = build({{Axis::X, -5, 4, 1000, Axis::Y, -1000, 8000, true},
                                        {Axis::Y, -5, 4, 1000, Axis::X, -3000, 3000, true}});
    return grid;
}

const LineList& FrontFineGrid()
{
    // With index 0 skipped, this gives 1009 uprights and 509 levels.
    static const LineList grid = build({{Axis::X, -10, 999, 100, Axis::Y, -4000, 32000, true},
                                        {Axis::Y, -10, 499, 100, Axis::X, -15000, 15000, true}});
    return grid;
}

const LineList& FrontCoarseGrid()
{
    static const LineList grid = build({{Axis::X, -1, 29, 1000, Axis::Y, -4000, 32000, true},
                                        {Axis::Y, -1, 29, 1000, Axis::X, -1000, 30000, true}});
    return grid;
}

} // namespace views
