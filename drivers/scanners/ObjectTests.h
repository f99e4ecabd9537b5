#pragma once

#include "drivers/rod4/ScanTelegram.h"
#include "engine/ProfileConversion.h"

#include <optional>
#include <vector>

// The scanners' tests of one scan against their background, as plain functions over a parsed
// telegram: they mark the beams of the telegram that belong to an object.
namespace scanners {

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
// fewer than minCount of them is no object (their flags stay set). Otherwise runs of fewer than six
// beams are dropped (walking down to beam 16; a run still open at the end stays), and beams much
// farther from their next three neighbours than the mean lose their flag. Fills every beam's x and y
// and the marked beams' neighbour spacing. False also without a background of the telegram's size.
bool DetectSideObject(Leuze::ROD4::ScanTelegram& telegram, const SideView& view,
                      const std::vector<int>& background, int minCount, engine::BeamWorkspace& workspace);

// The side test's run filter over the valid flags of beams 0 .. n - 1: walking down from the last beam
// to beam 16, a run of valid beams with fewer than six members is dropped. The beam 15 or more below a
// run's lowest beam ends it, keeps its flag and opens no run itself; a run still open at the end of
// the walk stays, and beams 0 to 15 are never looked at.
void DropShortRuns(engine::BeamWorkspace& beams, int n);

// The front test: beams more than 50 mm in front of the background whose range differs from both
// neighbours by less than one beam step allows. With at least minCount such beams, the smallest
// horizontal distance of them, |r * cos(start + i + rotation)|; nothing otherwise.
std::optional<int> DetectFrontObject(Leuze::ROD4::ScanTelegram& telegram, int startBeam, int rotation,
                                     const std::vector<int>& background, int minCount);

// One scan of a background built from live scans, `sums` holding the running sums of each beam and
// `frames` the scans counted. A range above 10000 mm (no echo, a passer-by far off) does not count:
// it adds the mean so far instead, and a first scan with such a range is not counted at all. The
// call after the target-th counted scan turns the sums into the background (integer means) and
// returns true.
bool AccumulateBackground(std::vector<int>& sums, int& frames, const Leuze::ROD4::ScanTelegram& telegram,
                          int target);

} // namespace scanners
