/*
 * Turns one recorded side-scanner line into lane points. Each range becomes an x,y point through
 * the beam sine and cosine tables, and beams clearly in front of the background that are
 * continuous with their neighbours are marked. The two filters then prune the marks, and the
 * surviving beams fill the profile's points, top, edge and meanY. The workspace is reassigned on
 * each call but kept between calls, so it allocates only when a line is longer than any before.
 * RemoveShortRuns and RemoveStrayPoints also serve the side object test.
 */
#include "pass/ProfileConversion.h"

#include "pass/BeamTables.h"
#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

constexpr int kBackgroundMargin = 100; // mm a return must be shorter than the background
constexpr double kBeamAngleStep = 0.00628;
constexpr int kRunGap = 15;
constexpr int kMinimumRun = 6;
constexpr int kLowestExaminedBeam = 15;
constexpr int kNeighbourCount = 3;
constexpr int kNeighbourFactor = 2;

// Bound for the end beams: a division by a zero table entry yields the smallest int (never limits).
int continuityBound(int range, double divisor)
{
    return TruncToInt(range * kBeamAngleStep / divisor);
}

bool endBeamContinuous(int ownRange, int neighbourRange, int boundRange, double sinValue, double cosValue)
{
    // Ranges 3000 and 3010 with a bound range of 3000, sine 0.5 and cosine 0.866 give bounds 37
    // and 21; 10 is under 37, so the beam is continuous.
    const long long d = std::llabs((long long)ownRange - neighbourRange);
    const int a = continuityBound(boundRange, sinValue);
    const int q = continuityBound(boundRange, cosValue);
    return d < std::max(a, q);
}

// C lies between P and N along the line P-N.
bool between(const BeamSample& p, const BeamSample& c, const BeamSample& n)
{
    const double cpx = double(c.x) - p.x, cpy = double(c.y) - p.y;
    const double npx = double(n.x) - p.x, npy = double(n.y) - p.y;
    const double cnx = double(c.x) - n.x, cny = double(c.y) - n.y;
    const double pnx = double(p.x) - n.x, pny = double(p.y) - n.y;
    // The first product checks the angle at P, the second the angle at N; both non-negative means
    // C projects onto segment PN.
    return cpx * npx + cpy * npy >= 0 && cnx * pnx + cny * pny >= 0;
}

int distanceBetween(const BeamSample& a, const BeamSample& b)
{
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
    // The distance is truncated to whole millimetres.
    return TruncToInt(std::sqrt(dx * dx + dy * dy));
}

} // namespace

void RemoveShortRuns(BeamWorkspace& beams, int n)
{
    int runLow = -1, runHigh = -1, runSize = 0;
    // Beams 0 to 15 are never looked at.
    for (int i = n - 1; i > kLowestExaminedBeam; --i) {
        if (!beams[i].valid)
            continue;
        if (runSize > 0 && runLow - i < kRunGap) {
            runLow = i;
            ++runSize;
            continue;
        }
        // Unlike DropShortRuns, the beam that ends a run here starts the next run.
        if (runSize > 0 && runSize < kMinimumRun)
            for (int k = runLow; k <= runHigh; ++k)
                beams[k].valid = false;
        runLow = runHigh = i;
        runSize = 1;
    }
    // The last run of the walk (lowest beams) is kept whatever its size.
}

void RemoveStrayPoints(BeamWorkspace& beams, int n)
{
    if (n <= 3)
        return;
    long long sum = 0;
    int validCount = 0;
    for (int i = 0; i < n; ++i) {
        if (!beams[i].valid)
            continue;
        int found = 0;
        long long total = 0;
        // Only the next three valid beams above i count, so the highest valid beam finds none and
        // gets 0.
        for (int k = i + 1; k < n && found < kNeighbourCount; ++k) {
            if (!beams[k].valid)
                continue;
            total += distanceBetween(beams[i], beams[k]);
            ++found;
        }
        // Neighbours at 30, 40 and 50 mm give 120 / 4 = 30, because the beam itself is counted in
        // the divisor.
        beams[i].neighbourDistance = TruncToInt(double(total / (found + 1)));
        sum += beams[i].neighbourDistance;
        ++validCount;
    }
    if (validCount == 0)
        return;
    // The mean is an integer mean. Values 30, 30, 30 and 200 give a mean of 72, so 200 is over 144
    // and is dropped.
    const long long mean = sum / validCount;
    for (int i = 0; i < n; ++i)
        if (beams[i].valid && beams[i].neighbourDistance > kNeighbourFactor * mean)
            beams[i].valid = false;
}

bool SideGeometry::windowValid() const
{
    return startBeam < endBeam && IsBeamIndex(startBeam + rotation) && IsBeamIndex(endBeam - 1 + rotation);
}

void ConvertProfile(const int* ranges, int count, const SideGeometry& g, ScanProfile& profile,
                    BeamWorkspace& beams)
{
    // n is clamped to 0 .. beamCount, so extra ranges are ignored and a negative beamCount gives
    // no beams.
    const int n = std::clamp(count, 0, std::max(g.beamCount(), 0));
    // The table index of window beam 0.
    const int base = g.startBeam + g.rotation;
    const auto& sine = BeamSin();
    const auto& cosine = BeamCos();
    const int s = g.isLeft ? 1 : -1;

    // assign resets every sample, clearing the valid flags and neighbour distances left by the
    // previous line.
    beams.assign(size_t(n), BeamSample{});
    for (int i = 0; i < n; ++i) {
        BeamSample& b = beams[i];
        b.range = ranges[i];
        b.x = TruncToInt(double(s) * b.range * cosine[base + i] - g.offset);
        b.y = TruncToInt(g.height - b.range * sine[base + i]);
    }

    // A single beam has no neighbour to test its continuity against: it is never valid.
    if (n >= 2) {
        for (int i = 0; i < n; ++i) {
            // A beam without a background entry is compared against 0.
            const int backgroundRange = i < int(g.background.size()) ? g.background[i] : 0;
            if (!((long long)backgroundRange - beams[i].range > kBackgroundMargin))
                continue;
            // The first beam's bound uses its neighbour's range, while the last beam's bound uses
            // its own.
            if (i == 0)
                beams[i].valid = endBeamContinuous(beams[0].range, beams[1].range, beams[1].range, sine[base],
                                                   cosine[base + 1]);
            else if (i == n - 1)
                beams[i].valid = endBeamContinuous(beams[i].range, beams[i - 1].range, beams[i].range,
                                                   sine[base + n - 2], cosine[base + n - 1]);
            else
                beams[i].valid = between(beams[i - 1], beams[i], beams[i + 1]);
        }
        RemoveShortRuns(beams, n);
        RemoveStrayPoints(beams, n);
    }

    profile.points.clear();
    int top = 0;
    // The edge starts at a sentinel: the left side keeps the largest x and the right the smallest.
    // Without points it stays at -9999 or 9999.
    int edge = g.isLeft ? -9999 : 9999;
    long long sumY = 0;
    for (int i = 0; i < n; ++i) {
        const BeamSample& b = beams[i];
        if (!b.valid)
            continue;
        profile.points.push_back(ProfilePoint{double(b.x), double(b.y)});
        // top starts at 0, so points below y = 0 never raise it.
        top = std::max(top, b.y);
        edge = g.isLeft ? std::max(edge, b.x) : std::min(edge, b.x);
        sumY += b.y;
    }
    // meanY is written only with two or more points; otherwise the profile keeps whatever meanY it
    // held.
    if (profile.points.size() > 1)
        profile.meanY = int(sumY / (long long)profile.points.size());
    profile.top = top;
    profile.edge = edge;
}

} // namespace engine
