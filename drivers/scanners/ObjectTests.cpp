/*
 * Adapts the engine's object tests to parsed telegrams. The ranges are copied into a workspace,
 * the engine test runs on it, and its per-beam results are written back into the telegram's beams.
 * AccumulateBackground builds a background from successive telegrams through running integer sums.
 */
#include "drivers/scanners/ObjectTests.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace scanners {
namespace {

constexpr int kFarRange = 10000; // mm; farther readings do not go into a live background

// Out-of-range engine coordinates saturate instead of wrapping; for example, 40000 becomes 32767.
int16_t toShort(int value)
{
    return int16_t(std::clamp(value, int(std::numeric_limits<int16_t>::min()),
                              int(std::numeric_limits<int16_t>::max())));
}

void takeRanges(const Leuze::ROD4::ScanTelegram& telegram, engine::BeamWorkspace& workspace)
{
    const auto& beams = telegram.block.beams;
    // assign resizes the workspace and resets every sample, so no result from the previous scan
    // survives in a reused workspace.
    workspace.assign(beams.size(), engine::BeamSample{});
    for (size_t i = 0; i < beams.size(); ++i)
        workspace[i].range = beams[i].range;
}

} // namespace

bool DetectSideObject(Leuze::ROD4::ScanTelegram& telegram, const SideView& view,
                      const std::vector<int>& background, int minCount, engine::BeamWorkspace& workspace)
{
    takeRanges(telegram, workspace);
    const bool object = engine::DetectSideObject(workspace, view, background, minCount);
    auto& beams = telegram.block.beams;
    for (size_t i = 0; i < beams.size(); ++i) {
        const engine::BeamSample& b = workspace[i];
        beams[i].x = toShort(b.x);
        beams[i].y = toShort(b.y);
        beams[i].objectFlag = b.valid ? 1 : 0;
        // Neighbour spacing is written only when an object was found; otherwise the beams keep
        // what they held.
        if (object)
            beams[i].neighbourSpacing = b.neighbourDistance;
    }
    return object;
}

std::optional<int> DetectFrontObject(Leuze::ROD4::ScanTelegram& telegram, int startBeam, int rotation,
                                     const std::vector<int>& background, int minCount)
{
    // The front thread's own; nothing is allocated scan after scan.
    thread_local engine::BeamWorkspace workspace;
    takeRanges(telegram, workspace);
    const std::optional<int> nearest =
        engine::DetectFrontObject(workspace, startBeam, rotation, background, minCount);
    auto& beams = telegram.block.beams;
    for (size_t i = 0; i < beams.size(); ++i)
        if (workspace[i].valid)
            beams[i].objectFlag = 1;
    return nearest;
}

bool AccumulateBackground(std::vector<int>& sums, int& frames, const Leuze::ROD4::ScanTelegram& telegram,
                          int target)
{
    const auto& beams = telegram.block.beams;
    const size_t n = std::min(sums.size(), beams.size());
    ++frames;
    // The call after target counted scans only divides: with target 10, the 11th call turns the
    // sums into means and ignores its own telegram.
    if (frames > target) {
        for (int& value : sums)
            value /= target;
        return true;
    }
    if (frames == 1) {
        for (size_t i = 0; i < n; ++i)
            if (beams[i].range > kFarRange) {
                // Resets the count so the rejected first scan is not counted; this also keeps
                // frames - 1 below from ever being 0.
                frames = 0;
                return false;
            }
    }
    for (size_t i = 0; i < n; ++i) {
        if (beams[i].range > kFarRange)
            sums[i] += sums[i] / (frames - 1); // the mean so far, in integers
        else
            sums[i] += beams[i].range;
    }
    return false;
}

} // namespace scanners
