#pragma once

#include <vector>

// The grids of the two views as line lists: three floats per end point, two end points per line, in
// lane millimetres. Built once; the views draw each list with one call.
namespace views {

using LineList = std::vector<float>;

// Point view, all on the road (y = 0): lines along the lane at x = i * 100 (i = -30 ... 29) from
// z = -10000 to 10000, and across it at z = i * 100 (i = -100 ... 99) from x = -3000 to 3000.
const LineList& FloorGrid();
// Point view, in the gate plane (z = 0), from y = 0 to 6000: uprights at x = i * 100
// (i = -50 ... 49), and the coarse ones at x = i * 1000 (i = -5 ... 4).
const LineList& GateFineGrid();
const LineList& GateCoarseGrid();

// Calibration view (z = 0); the lines through the origin are the axes and not part of a grid.
// Side mode: uprights at x = i * 100 from y = -1000 to 8000 and levels at y = i * 100 from
// x = -3000 to 3000, i = -50 ... 49; the coarse grid the same at i * 1000, i = -5 ... 4.
const LineList& SideFineGrid();
const LineList& SideCoarseGrid();
// Front mode: uprights at x = i * 100 (i = -10 ... 999) from y = -4000 to 32000 and levels at
// y = i * 100 (i = -10 ... 499) from x = -15000 to 15000; the coarse grid at i * 1000 (i = -1 ... 29),
// uprights from y = -4000 to 32000, levels from x = -1000 to 30000.
const LineList& FrontFineGrid();
const LineList& FrontCoarseGrid();

} // namespace views
