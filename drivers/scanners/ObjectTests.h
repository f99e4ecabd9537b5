#pragma once

#include "drivers/rod4/ScanTelegram.h"
#include "pass/ObjectTests.h"
#include "pass/ProfileConversion.h"

#include <optional>
#include <vector>

// The scanners' tests of one parsed telegram against their background (pass/ObjectTests.h, the test
// the simulated lane runs too): they mark the beams of the telegram that belong to an object.
namespace scanners {

using engine::DropShortRuns;
using engine::kBeamStepRadians;
using engine::SideView;

// The side test on the telegram's beams (engine::DetectSideObject): marks the object beams
// (objectFlag; the candidates when there are fewer than minCount), fills every beam's x and y and,
// with an object, the beams' neighbour spacing.
bool DetectSideObject(Leuze::ROD4::ScanTelegram& telegram, const SideView& view,
                      const std::vector<int>& background, int minCount, engine::BeamWorkspace& workspace);

// The front test on the telegram's beams (engine::DetectFrontObject): marks the object beams and
// gives the smallest horizontal distance of them, or nothing with fewer than minCount.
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
