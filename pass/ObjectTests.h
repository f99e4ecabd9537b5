#pragma once

#include "pass/ProfileConversion.h"

#include <optional>
#include <vector>

// The scanners' tests of one scan against their background, as plain functions over the beams of the
// scan's window: the side scanners' drivers and the simulated lane that records passes run the same
// test, so a recorded pass cannot drift from what the station detects. The caller puts each beam's
// range into the workspace (BeamSample::range); the tests mark the beams that belong to an object
// (BeamSample::valid).
namespace engine {

// One beam step, 0.36 degrees, in radians.
inline constexpr double kBeamStepRadians = 0.006283185;

// Where a side scanner hangs: its lane x of a range r on window beam i is
// trunc((left ? r : -r) * cos(start + i) - offset), its y trunc(height - r * sin(start + i)).
struct SideView
{
    bool isLeft = true;
    int startBeam = 265;
    int offset = 0;
    int height = 0;
};

// The side test: beams more than 100 mm in front of the background whose point lies between its
// neighbours' points (end beams: a range step below what one beam step allows) are candidates;
// fewer than minCount of them is no object (the candidates stay marked). Otherwise runs of fewer
// than six beams are dropped (walking down to beam 16; a run still open at the end stays), and beams
// much farther from their next three neighbours than the mean lose their mark. Fills every beam's x
// and y, and the marked beams' neighbour distance when there is an object. False also without a
// background of the window's size or with a window outside the beam tables.
bool DetectSideObject(BeamWorkspace& beams, const SideView& view, const std::vector<int>& background,
                      int minCount);

// The side test's run filter over the valid flags of beams 0 .. n - 1: walking down from the last beam
// to beam 16, a run of valid beams with fewer than six members is dropped. The beam 15 or more below a
// run's lowest beam ends it, keeps its flag and opens no run itself; a run still open at the end of
// the walk stays, and beams 0 to 15 are never looked at.
void DropShortRuns(BeamWorkspace& beams, int n);

// The front test: beams more than 50 mm in front of the background whose range differs from both
// neighbours by less than one beam step allows are marked. With at least minCount such beams, the
// smallest horizontal distance of them, |r * cos(start + i + rotation)|; nothing otherwise.
std::optional<int> DetectFrontObject(BeamWorkspace& beams, int startBeam, int rotation,
                                     const std::vector<int>& background, int minCount);

} // namespace engine
