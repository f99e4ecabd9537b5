/*
 * Runs the per-scan object tests shared by the side scanners and the simulated lane. Each test
 * marks beams clearly in front of the background that are continuous with their neighbours and
 * counts them against minCount. The side test first fills every beam's lane x and y, because its
 * middle-beam test is geometric, then prunes the marks with DropShortRuns and RemoveStrayPoints.
 * The front test instead reports the nearest horizontal distance of the marked beams.
 */
#include "pass/ObjectTests.h"

#include "pass/BeamTables.h"
#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine {
namespace {

constexpr int kSideBackgroundMargin = 100; // mm
constexpr int kFrontBackgroundMargin = 50; // mm
constexpr int kRunGap = 15;
constexpr int kMinimumRun = 6;
constexpr int kLowestExaminedBeam = 16;

} // namespace

void DropShortRuns(BeamWorkspace& beams, int n)
{
    bool open = false;
    int size = 0, low = 0, high = 0;
    // Only valid beams move the run state, so invalid beams inside the gap are bridged: valid
    // beams at 100 down to 96 and then 90 are one run of six, since 96 - 90 is under 15.
    for (int i = n - 1; i >= kLowestExaminedBeam; --i) {
        if (!beams[size_t(i)].valid)
            continue;
        if (!open) {
            open = true;
            size = 1;
            low = high = i;
        } else if (low - i < kRunGap) {
            ++size;
            low = i;
        } else {
            // A run is tested only when a gap closes it; a run that is open when the loop ends is
            // left as it is.
            if (size < kMinimumRun)
                for (int k = low; k <= high; ++k)
                    beams[size_t(k)].valid = false;
            open = false;
        }
    }
}

bool DetectSideObject(BeamWorkspace& ws, const SideView& view, const std::vector<int>& background,
                      int minCount)
{
    const int n = int(ws.size());
    // Each beam needs its own background range; an empty scan or a mismatched background ends the
    // test before any beam is touched.
    if (n == 0 || background.size() != ws.size())
        return false;
    const int s = view.startBeam;
    if (!IsBeamIndex(s) || !IsBeamIndex(s + n - 1))
        return false;
    const auto& sine = BeamSin();
    const auto& cosine = BeamCos();

    for (int i = 0; i < n; ++i) {
        BeamSample& b = ws[size_t(i)];
        b.valid = false;
        b.neighbourDistance = 0;
        // Left scanners use +range and right ones -range, so both sides land in the same lane x
        // frame.
        b.x = TruncToInt((view.isLeft ? b.range : -b.range) * cosine[s + i] - view.offset);
        b.y = TruncToInt(view.height - b.range * sine[s + i]);
    }
    // Ranges are widened to long long so the differences and products below cannot overflow int.
    auto r = [&ws](int i) { return (long long)ws[size_t(i)].range; };

    int count = 0;
    // A single beam has no neighbour to test against.
    for (int i = 0; n >= 2 && i < n; ++i) {
        // The range must be more than 100 mm short of the background: background 3000 with range
        // 2899 is a candidate, 2900 is not.
        if (!(background[size_t(i)] - r(i) > kSideBackgroundMargin))
            continue;
        bool marked = false;
        if (i == 0) {
            // The allowed jump is the larger of r times one beam step divided by the sine and by
            // the cosine of the beam angles.
            const int limit = std::max(TruncToInt(r(1) * kBeamStepRadians / sine[s]),
                                       TruncToInt(r(1) * kBeamStepRadians / cosine[s + 1]));
            marked = std::llabs(r(0) - r(1)) < limit;
        } else if (i == n - 1) {
            const int limit = std::max(TruncToInt(r(i) * kBeamStepRadians / sine[s + i - 1]),
                                       TruncToInt(r(i) * kBeamStepRadians / cosine[s + i]));
            marked = std::llabs(r(i) - r(i - 1)) < limit;
        } else {
            // P lies between its neighbours A and B along the line joining them.
            const BeamSample& a = ws[size_t(i - 1)];
            const BeamSample& p = ws[size_t(i)];
            const BeamSample& b = ws[size_t(i + 1)];
            const long long pax = p.x - (long long)a.x, pay = p.y - (long long)a.y;
            const long long bax = b.x - (long long)a.x, bay = b.y - (long long)a.y;
            const long long pbx = p.x - (long long)b.x, pby = p.y - (long long)b.y;
            // Both dot products non-negative means P projects onto segment AB. With A(0,0),
            // B(10,0) and P(5,3), both are 50, so P is marked; with P(12,0) the second is -20, so
            // it is not.
            marked = pax * bax + pay * bay >= 0 && pbx * -bax + pby * -bay >= 0;
        }
        if (marked) {
            ws[size_t(i)].valid = true;
            ++count;
        }
    }
    // With too few candidates their marks stay set and neither filter runs.
    if (count < minCount)
        return false;

    DropShortRuns(ws, n);
    if (n > 3)
        RemoveStrayPoints(ws, n);
    return true;
}

std::optional<int> DetectFrontObject(BeamWorkspace& beams, int startBeam, int rotation,
                                     const std::vector<int>& background, int minCount)
{
    const int n = int(beams.size());
    // At least two beams are needed, because every beam is compared with a neighbour.
    if (n < 2 || background.size() != beams.size())
        return std::nullopt;
    // The rotation shifts the window in the tables, so both shifted ends must be table indexes.
    if (!IsBeamIndex(startBeam + rotation) || !IsBeamIndex(startBeam + rotation + n - 1))
        return std::nullopt;
    const auto& cosine = BeamCos();
    auto r = [&beams](int i) { return double(beams[size_t(i)].range); };

    int count = 0;
    int nearest = std::numeric_limits<int>::max();
    for (int i = 0; i < n; ++i) {
        beams[size_t(i)].valid = false;
        if (!(background[size_t(i)] - r(i) > kFrontBackgroundMargin))
            continue;
        // The tolerance grows with range: at 5000 mm it is about 31 mm, so a beam must be within
        // that of each neighbour.
        const double step = r(i) * kBeamStepRadians;
        bool marked;
        if (i == 0)
            marked = step > std::fabs(r(0) - r(1));
        else if (i == n - 1)
            marked = std::fabs(step) > std::fabs(r(i) - r(i - 1));
        else
            marked = std::fabs(r(i) - r(i + 1)) < step && std::fabs(r(i) - r(i - 1)) < step;
        if (!marked)
            continue;
        beams[size_t(i)].valid = true;
        ++count;
        nearest = std::min(nearest, TruncToInt(std::fabs(r(i) * cosine[startBeam + i + rotation])));
    }
    if (count < minCount)
        return std::nullopt;
    // With a minCount of 0 or less and no marked beam, this is the largest int.
    return nearest;
}

} // namespace engine
