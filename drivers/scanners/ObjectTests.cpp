#include "drivers/scanners/ObjectTests.h"

#include "engine/BeamTables.h"
#include "engine/Truncate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace scanners {
namespace {

constexpr int kSideBackgroundMargin = 100; // mm
constexpr int kFrontBackgroundMargin = 50; // mm
constexpr int kRunGap = 15;
constexpr int kMinimumRun = 6;
constexpr int kLowestExaminedBeam = 16;
constexpr int kFarRange = 10000; // mm; farther readings do not go into a live background

int16_t toShort(int value)
{
    return int16_t(std::clamp(value, int(std::numeric_limits<int16_t>::min()),
                              int(std::numeric_limits<int16_t>::max())));
}

} // namespace

void DropShortRuns(engine::BeamWorkspace& beams, int n)
{
    bool open = false;
    int size = 0, low = 0, high = 0;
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
            if (size < kMinimumRun)
                for (int k = low; k <= high; ++k)
                    beams[size_t(k)].valid = false;
            open = false;
        }
    }
}

bool DetectSideObject(Leuze::ROD4::ScanTelegram& telegram, const SideView& view,
                      const std::vector<int>& background, int minCount, engine::BeamWorkspace& ws)
{
    auto& beams = telegram.block.beams;
    const int n = int(beams.size());
    if (n == 0 || background.size() != beams.size())
        return false;
    const int s = view.startBeam;
    if (!engine::IsBeamIndex(s) || !engine::IsBeamIndex(s + n - 1))
        return false;
    const auto& sine = engine::BeamSin();
    const auto& cosine = engine::BeamCos();

    ws.assign(size_t(n), engine::BeamSample{});
    for (int i = 0; i < n; ++i) {
        engine::BeamSample& b = ws[size_t(i)];
        b.range = beams[size_t(i)].range;
        b.x = engine::TruncToInt((view.isLeft ? b.range : -b.range) * cosine[s + i] - view.offset);
        b.y = engine::TruncToInt(view.height - b.range * sine[s + i]);
        beams[size_t(i)].x = toShort(b.x);
        beams[size_t(i)].y = toShort(b.y);
    }
    auto r = [&ws](int i) { return (long long)ws[size_t(i)].range; };

    int count = 0;
    // A single beam has no neighbour to test against.
    for (int i = 0; n >= 2 && i < n; ++i) {
        if (!(background[size_t(i)] - r(i) > kSideBackgroundMargin))
            continue;
        bool marked = false;
        if (i == 0) {
            const int limit = std::max(engine::TruncToInt(r(1) * kBeamStepRadians / sine[s]),
                                       engine::TruncToInt(r(1) * kBeamStepRadians / cosine[s + 1]));
            marked = std::llabs(r(0) - r(1)) < limit;
        } else if (i == n - 1) {
            const int limit = std::max(engine::TruncToInt(r(i) * kBeamStepRadians / sine[s + i - 1]),
                                       engine::TruncToInt(r(i) * kBeamStepRadians / cosine[s + i]));
            marked = std::llabs(r(i) - r(i - 1)) < limit;
        } else {
            // P lies between its neighbours A and B along the line joining them.
            const engine::BeamSample& a = ws[size_t(i - 1)];
            const engine::BeamSample& p = ws[size_t(i)];
            const engine::BeamSample& b = ws[size_t(i + 1)];
            const long long pax = p.x - (long long)a.x, pay = p.y - (long long)a.y;
            const long long bax = b.x - (long long)a.x, bay = b.y - (long long)a.y;
            const long long pbx = p.x - (long long)b.x, pby = p.y - (long long)b.y;
            marked = pax * bax + pay * bay >= 0 && pbx * -bax + pby * -bay >= 0;
        }
        if (marked) {
            beams[size_t(i)].objectFlag = 1;
            ws[size_t(i)].valid = true;
            ++count;
        }
    }
    if (count < minCount)
        return false;

    DropShortRuns(ws, n);
    if (n > 3)
        engine::RemoveStrayPoints(ws, n);
    for (int i = 0; i < n; ++i) {
        beams[size_t(i)].objectFlag = ws[size_t(i)].valid ? 1 : 0;
        beams[size_t(i)].neighbourSpacing = ws[size_t(i)].neighbourDistance;
    }
    return true;
}

std::optional<int> DetectFrontObject(Leuze::ROD4::ScanTelegram& telegram, int startBeam, int rotation,
                                     const std::vector<int>& background, int minCount)
{
    auto& beams = telegram.block.beams;
    const int n = int(beams.size());
    if (n < 2 || background.size() != beams.size())
        return std::nullopt;
    if (!engine::IsBeamIndex(startBeam + rotation) || !engine::IsBeamIndex(startBeam + rotation + n - 1))
        return std::nullopt;
    const auto& cosine = engine::BeamCos();
    auto r = [&beams](int i) { return double(beams[size_t(i)].range); };

    int count = 0;
    int nearest = std::numeric_limits<int>::max();
    for (int i = 0; i < n; ++i) {
        if (!(background[size_t(i)] - r(i) > kFrontBackgroundMargin))
            continue;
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
        beams[size_t(i)].objectFlag = 1;
        ++count;
        nearest = std::min(nearest, engine::TruncToInt(std::fabs(r(i) * cosine[startBeam + i + rotation])));
    }
    if (count < minCount)
        return std::nullopt;
    return nearest;
}

bool AccumulateBackground(std::vector<int>& sums, int& frames, const Leuze::ROD4::ScanTelegram& telegram,
                          int target)
{
    const auto& beams = telegram.block.beams;
    const size_t n = std::min(sums.size(), beams.size());
    ++frames;
    if (frames > target) {
        for (int& value : sums)
            value /= target;
        return true;
    }
    if (frames == 1) {
        for (size_t i = 0; i < n; ++i)
            if (beams[i].range > kFarRange) {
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
