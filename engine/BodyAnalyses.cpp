// Cargo-body analyses: side boards and cargo floor of trucks, box, flat, container and stake trailers.
// All averages are integer divisions, as the station has always computed them.
#include "engine/Kestran.h"

#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

// One profile reduced to its distance along the pass and a single height, as gathered by
// MeasureCargoLength and AnalyseStakeTrailer.
struct Sample
{
    int distance;
    int y;
};

// Points between the two side walls, 200 mm inside each.
bool inInnerBand(const ProfilePoint& p, int rightEdge, int leftEdge)
{
    // Both bounds are strict. With rightEdge -1000 and leftEdge 1000, x must lie in (-800, 800).
    // When the edges are 400 mm apart or closer, no point qualifies.
    return rightEdge + 200 < p.x && p.x < leftEdge - 200;
}

// Mean height of a profile's inner-band points; false when it has none.
bool innerBandMean(const ScanProfile& p, int rightEdge, int leftEdge, int& mean)
{
    // Wide: the heights of a damaged file, summed, would overflow an int.
    long long sum = 0;
    int count = 0;
    for (const ProfilePoint& point : p.points)
        if (inInnerBand(point, rightEdge, leftEdge)) {
            sum += (long long)point.y;
            ++count;
        }
    if (count == 0)
        return false;
    // Integer division truncates toward zero, so a sum of -7 over 2 points gives -3.
    mean = int(sum / count);
    return true;
}

// The leading window of a list: from 1.5 m behind the vehicle's front to the middle of the pass.
bool inLeadingWindow(const ProfileList& list, int distance, float length)
{
    // The list's first distance is taken as its largest. With first 20000, last 2000 and length
    // 12000, the window spans 8000 to 18500. The half-length is compared in float. The list must
    // not be empty.
    return distance <= list.front().distance - 1500 && distance >= list.back().distance + length / 2;
}

// A profile without points keeps its sentinel edge (-9999 / 9999); it has no edge to contribute.
int outerEdge(const ScanProfile& p, bool left)
{
    // Returning 0 lets the maxima in markBodyFrom pass over empty profiles.
    if (p.points.empty())
        return 0;
    // The left side's edge is used as stored, the right side's by magnitude, so both give a
    // non-negative maximum to add into a width.
    return left ? p.edge : std::abs(p.edge);
}

// Marks the profiles from `start` on as body and returns their largest top and outermost edge.
void markBodyFrom(ProfileList& list, int start, bool left, int& largestTop, int& outermostEdge)
{
    // Both outputs restart at 0, so a list with no body profile reports 0 for each.
    largestTop = 0;
    outermostEdge = 0;
    for (int i = 0; i < int(list.size()); ++i) {
        ScanProfile& p = list[i];
        // Profiles before start are cleared explicitly, so body flags from earlier steps do not
        // survive there.
        p.body = i >= start;
        if (!p.body)
            continue;
        largestTop = std::max(largestTop, p.top);
        outermostEdge = std::max(outermostEdge, outerEdge(p, left));
    }
}

// Side-board height of one list: the mean top of the flat, low body profiles.
bool boardHeight(ProfileList& list, int w, int& height)
{
    const int n = int(list.size());
    const int frontLimit = list.front().distance - 1500; // the cab
    const int rearLimit = list.back().distance + 500;
    // First filter: profiles within 1500 mm of the front or 500 mm of the rear end lose their
    // flag. Every later step only clears flags, never sets them.
    for (ScanProfile& p : list)
        if (p.distance > frontLimit || p.distance < rearLimit)
            p.body = false;
    // Moving average of meanY over w profiles starting at i. With w 20 it averages list[i..i+19].
    // Only the first n - w profiles get one.
    for (int i = 0; i < n - w; ++i) {
        long long sum = 0;
        for (int k = i; k < i + w; ++k)
            sum += list[k].meanY;
        list[i].smoothedMeanY = int(sum / w);
    }
    for (int i = 0; i < n - w; ++i) {
        ScanProfile& p = list[i];
        // Equal distances would divide by zero, so the previous profile's slope is reused, or 0
        // for the first profile.
        if (p.distance == list[i + 1].distance)
            p.slope = i == 0 ? 0.0f : list[i - 1].slope;
        else
            p.slope =
                float(p.smoothedMeanY - list[i + w].smoothedMeanY) / float(p.distance - list[i + w].distance);
        // The slope is measured from this profile to the one w places later. Anything above 0.2 mm
        // per mm is not part of a flat board stretch.
        if (p.slope > 0.2f)
            p.body = false;
    }

    // Second filter: the mean meanY of the surviving body profiles is the level, and profiles
    // above it are dropped. For meanY 800, 900 and 1300 the level is 1000, so 1300 goes.
    long long sum = 0;
    int count = 0;
    for (const ScanProfile& p : list)
        if (p.body) {
            sum += p.meanY;
            ++count;
        }
    if (count == 0)
        return false;
    const long long level = sum / count;
    for (ScanProfile& p : list)
        if (p.body && p.meanY > level)
            p.body = false;

    // The height is the mean top of what both filters left. The result is false, with height
    // untouched, when nothing remains.
    sum = 0;
    count = 0;
    for (const ScanProfile& p : list)
        if (p.body) {
            sum += p.top;
            ++count;
        }
    if (count == 0)
        return false;
    height = int(sum / count);
    return true;
}

// Mean signed edge of body profiles that have points. It returns false without writing mean when
// there are none.
bool meanBodyEdge(const ProfileList& list, int& mean)
{
    long long sum = 0;
    int count = 0;
    for (const ScanProfile& p : list)
        if (p.body && !p.points.empty()) {
            sum += p.edge;
            ++count;
        }
    if (count == 0)
        return false;
    mean = int(sum / count);
    return true;
}

} // namespace

bool Kestran::AnalyseSideBoards(int w)
{
    // Each list needs at least ten windows of profiles: 200 profiles when w is 20.
    if (int(leftProfiles_.size()) < 10 * w || int(rightProfiles_.size()) < 10 * w)
        return false;
    // Zeroing first means a failure on the left list leaves both results 0, and a failure on the
    // right list leaves only rightResult_ set.
    leftResult_ = 0;
    rightResult_ = 0;
    // The left scanner looks at the right-hand board from inside the box, and vice versa.
    if (!boardHeight(leftProfiles_, w, rightResult_))
        return false;
    return boardHeight(rightProfiles_, w, leftResult_);
}

bool Kestran::AnalyseCargoFloor()
{
    resultBase_ = 0;
    cargoBoxWidth_ = 0;
    int leftEdge = 0, rightEdge = 0;
    // Works on the body flags that earlier steps left. In ProcessPass these come from the mirror
    // steps and AnalyseSideBoards.
    if (!meanBodyEdge(leftProfiles_, leftEdge) || !meanBodyEdge(rightProfiles_, rightEdge))
        return false;

    // First pass: the mean height of inner-band points of body profiles on both lists.
    long long sum = 0;
    int count = 0;
    for (const ProfileList* list : {&leftProfiles_, &rightProfiles_})
        for (const ScanProfile& p : *list)
            if (p.body)
                for (const ProfilePoint& point : p.points)
                    if (inInnerBand(point, rightEdge, leftEdge)) {
                        sum += (long long)point.y;
                        ++count;
                    }
    if (count == 0)
        return false;
    const int level = int(sum / count);

    // Second pass keeps only points above that level, so the base is the mean of the upper part.
    // Heights 100, 100 and 400 give level 200 and base 400.
    sum = 0;
    count = 0;
    for (const ProfileList* list : {&leftProfiles_, &rightProfiles_})
        for (const ScanProfile& p : *list)
            if (p.body)
                for (const ProfilePoint& point : p.points)
                    if (inInnerBand(point, rightEdge, leftEdge) && point.y > level) {
                        sum += (long long)point.y;
                        ++count;
                    }
    if (count == 0)
        return false;
    resultBase_ = int(sum / count);
    cargoBoxWidth_ = std::abs(rightEdge - leftEdge);
    // A failed length measurement zeroes only the length; the floor height and width still stand
    // and the call returns true.
    if (!MeasureCargoLength(rightEdge, leftEdge))
        cargoBoxLength_ = 0;
    return true;
}

bool Kestran::MeasureCargoLength(int rightEdge, int leftEdge)
{
    // Only the left list is used for the length.
    if (leftProfiles_.empty())
        return false;
    // Profiles in the first metre from the front are skipped.
    const int limit = leftProfiles_.front().distance - 1000;
    std::vector<Sample> samples;
    for (const ScanProfile& p : leftProfiles_) {
        int mean = 0;
        if (p.distance <= limit && innerBandMean(p, rightEdge, leftEdge, mean))
            samples.push_back({p.distance, mean});
    }
    if (samples.empty())
        return false;

    std::vector<Sample> kept;
    long long sum = 0;
    // Sample i is kept when its height change to the sample five later is at most 4 mm per mm. The
    // last six samples are never tested, so fewer than seven samples keep nothing.
    for (int i = 0; i + 7 <= int(samples.size()); ++i) {
        const int dx = samples[i].distance - samples[i + 5].distance;
        const int dy = samples[i].y - samples[i + 5].y;
        if (dx != 0 && std::fabs(float(dy) / float(dx)) <= 4.0f) {
            kept.push_back(samples[i]);
            sum += samples[i].y;
        }
    }
    if (kept.empty())
        return false;
    // Mean height of the kept samples, used to drop raised ones below.
    const long long mean = sum / int(kept.size());
    // Drop samples above the floor (load, stakes) except near the tail.
    for (int i = 0; i < int(kept.size()) - 6;) {
        if (kept[i].y > mean)
            kept.erase(kept.begin() + i);
        else
            ++i;
    }
    // The erase loop never touches the last six entries, so kept is not empty here. The length
    // runs from the first to the last kept sample.
    cargoBoxLength_ = kept.front().distance - kept.back().distance;
    return true;
}

bool Kestran::AnalyseBoxTrailer(int w)
{
    if (int(leftProfiles_.size()) < 10 * w || int(rightProfiles_.size()) < 10 * w)
        return false;
    leftResult_ = 0;
    rightResult_ = 0;

    // The steepest rise of the mean height marks the front wall of the trailer body.
    auto bodyStart = [&](const ProfileList& list) {
        const int n = int(list.size());
        int start = 0;
        float best = 0;
        for (int i = 0; i < n; ++i) {
            if (!inLeadingWindow(list, list[i].distance, length_))
                continue;
            // Profiles sharing i's distance are stepped over so the slope's denominator is
            // nonzero. A j that would reach the last profile skips i.
            int j = i + 1;
            while (j < n - 1 && list[j].distance == list[i].distance)
                ++j;
            if (j >= n - 1)
                continue;
            const float s = float(list[i].meanY - list[j].meanY) / float(list[i].distance - list[j].distance);
            // best starts at 0, so only a negative slope is taken, meaning a height that grows
            // toward the rear. With none, start stays 0 and the whole list is body.
            if (s < best) {
                best = s;
                start = i + 1;
            }
        }
        return start;
    };

    const int startL = bodyStart(leftProfiles_);
    int maxEdgeL = 0;
    markBodyFrom(leftProfiles_, startL, true, leftResult_, maxEdgeL);
    // Body length runs from the body start to the last profile. The left result here is the
    // largest body top.
    const int lenL = leftProfiles_[startL].distance - leftProfiles_.back().distance;

    const int startR = bodyStart(rightProfiles_);
    int maxEdgeR = 0;
    markBodyFrom(rightProfiles_, startR, false, rightResult_, maxEdgeR);
    const int lenR = rightProfiles_[startR].distance - rightProfiles_.back().distance;

    // Width is the sum of the two sides' outermost body edges; the longer side gives the length.
    cargoBoxWidth_ = maxEdgeL + maxEdgeR;
    cargoBoxLength_ = std::max(lenL, lenR);
    return true;
}

bool Kestran::AnalyseFlatTrailer(int w, int gap)
{
    if (int(leftProfiles_.size()) < 10 * w || int(rightProfiles_.size()) < 10 * w)
        return false;
    leftResult_ = 0;

    struct SideResult
    {
        bool ok = false;
        int maxEdge = 0;
        int length = 0;
    };

    auto analyse = [&](ProfileList& list, bool left, int& result) {
        SideResult side;
        const int n = int(list.size());
        // A flat deck: a run of profiles whose top changes by less than 0.1 mm per mm, longer than gap.
        int a = 0;
        long long sum = 0;
        int deckTop = 0;
        int end = 0;
        bool found = false;
        for (int i = 0; i < n && !found; ++i) {
            if (!inLeadingWindow(list, list[i].distance, length_))
                continue;
            int m = i + 1;
            // m becomes the first profile more than 300 mm from i, capped at the last one. The
            // top's slope over that span decides flatness.
            while (m < n - 1 && std::abs(list[i].distance - list[m].distance) <= 300)
                ++m;
            m = std::min(m, n - 1);
            const float s = float(list[i].top - list[m].top) / float(list[i].distance - list[m].distance);
            if (std::fabs(s) < 0.1f) {
                // a == 0 stands for "no run", as the station has always kept it.
                if (a == 0) {
                    a = i;
                    sum = list[i].top;
                } else {
                    sum += list[i].top;
                    // A run is accepted once it covers more than gap mm, and deckTop is the mean
                    // top over profiles a..i. With gap 800 and profiles every 100 mm, that takes
                    // ten flat profiles.
                    if (list[a].distance - list[i].distance > gap) {
                        deckTop = int(sum / (i - a + 1));
                        end = i;
                        found = true;
                    }
                }
            } else {
                a = 0;
            }
        }
        if (!found || a == 0)
            return side;

        // Only points no more than 100 mm below the deck top count toward a profile's reach.
        const float floorLevel = float(deckTop - 100);
        // a moves back to the nearest earlier profile lying more than 400 mm ahead of the run
        // start. If there is none at index 1 or above, a stays.
        for (int o = a - 1; o >= 1; --o)
            if (list[o].distance > list[a].distance + 400) {
                a = o;
                break;
            }

        // Where the trailer's full width begins: the largest step in width along the deck.
        std::vector<int> widths;
        // Reach is the farthest x at or above the floor level: largest on the left, smallest on
        // the right, negated. Both sides therefore give positive widths.
        for (int u = a; u <= end; ++u) {
            double reach = 0;
            for (const ProfilePoint& point : list[u].points)
                if (point.y >= floorLevel)
                    reach = left ? std::max(reach, point.x) : std::min(reach, point.x);
            widths.push_back(TruncToInt(left ? reach : -reach));
        }
        int k = 0;
        int largestStep = 0;
        // k is the start of the largest positive step. Widths 1000, 1050 and 1250 give steps 50
        // and 200, so k is 1 and the body starts one profile after a.
        for (int i = 0; i + 1 < int(widths.size()); ++i) {
            const int step = widths[i + 1] - widths[i];
            if (step > 0 && step > largestStep) {
                largestStep = step;
                k = i;
            }
        }
        a += k;

        markBodyFrom(list, a, left, result, side.maxEdge);
        side.length = list[a].distance - list.back().distance;
        side.ok = true;
        return side;
    };

    const SideResult l = analyse(leftProfiles_, true, leftResult_);
    const SideResult r = analyse(rightProfiles_, false, rightResult_);
    // The width is set even when one side fails; that side contributes 0.
    cargoBoxWidth_ = l.maxEdge + r.maxEdge;
    if (!l.ok && !r.ok)
        return false;
    if (l.ok && r.ok)
        cargoBoxLength_ = std::max(l.length, r.length);
    else
        cargoBoxLength_ = l.ok ? l.length : r.length;
    return true;
}

bool Kestran::AnalyseStakeTrailer()
{
    resultBase_ = 0;
    cargoBoxWidth_ = 0;
    if (leftProfiles_.empty() || rightProfiles_.empty())
        return false;

    // Mean edge of the rear half of a list.
    auto rearHalfEdge = [](const ProfileList& list, int& edge) {
        // The rear half is every profile whose distance lies below the midpoint of the list's
        // first and last distances.
        const int mid = (list.front().distance + list.back().distance) / 2;
        long long sum = 0;
        int count = 0;
        for (const ScanProfile& p : list)
            if (p.distance < mid && !p.points.empty()) {
                sum += p.edge;
                ++count;
            }
        if (count == 0)
            return false;
        edge = int(sum / count);
        return true;
    };
    int leftEdge = 0, rightEdge = 0;
    if (!rearHalfEdge(leftProfiles_, leftEdge) || !rearHalfEdge(rightProfiles_, rightEdge))
        return false;

    const int firstL = leftProfiles_.front().distance;
    const int lastL = leftProfiles_.back().distance;
    // The cut lies a third of the way back from the front. With first 20000 and last 2000 it is
    // 14000, so floorRef comes from the rear two thirds.
    const int cut = firstL - (firstL - lastL) / 3;
    long long sum = 0;
    int count = 0;
    for (const ScanProfile& p : leftProfiles_)
        if (p.distance < cut)
            for (const ProfilePoint& point : p.points)
                if (inInnerBand(point, rightEdge, leftEdge)) {
                    sum += (long long)point.y;
                    ++count;
                }
    if (count == 0)
        return false;
    const int floorRef = int(sum / count);

    std::vector<Sample> samples;
    for (ScanProfile& p : leftProfiles_) {
        int mean = 0;
        // A profile without inner-band points, or with a mean 200 mm or more above floorRef, loses
        // its body flag. The others get meanY replaced by their inner-band mean.
        if (!innerBandMean(p, rightEdge, leftEdge, mean) || !(mean < floorRef + 200)) {
            p.body = false;
            continue;
        }
        p.meanY = mean;
        samples.push_back({p.distance, mean});
    }

    // The stake stretch: a flat floor run longer than 500 mm inside the leading window.
    const int S = int(samples.size());
    int W = 0;
    int stakeLength = 0;
    int q = 0;
    bool inRun = false;
    for (int D = 0; D <= S - 2; ++D) {
        if (!inLeadingWindow(leftProfiles_, samples[D].distance, length_))
            continue;
        int K = D + 1;
        // A neighbouring sample more than 200 mm away breaks the run.
        if (std::abs(samples[D].distance - samples[K].distance) > 200) {
            inRun = false;
            continue;
        }
        // K advances to the first sample beyond 250 mm, capped at the last, and the slope is taken
        // over that span.
        while (K < S - 1 && std::abs(samples[D].distance - samples[K].distance) <= 250)
            ++K;
        const float s = float(samples[D].y - samples[K].y) / float(samples[D].distance - samples[K].distance);
        if (!(std::fabs(s) < 0.5f)) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            q = D;
            inRun = true;
        } else if (samples[q].distance - samples[D].distance > 500) {
            for (int i = 0; i < int(leftProfiles_.size()); ++i)
                if (leftProfiles_[i].distance == samples[q].distance) {
                    W = i;
                    break;
                }
            stakeLength = leftProfiles_[W].distance - lastL + 80;
            break;
        }
    }

    // Without such a run, W stays 0, the whole left list is body and the length is 0.
    int maxEdgeL = 0;
    markBodyFrom(leftProfiles_, W, true, leftResult_, maxEdgeL);
    const int startDistance = leftProfiles_[W].distance;
    int maxEdgeR = 0;
    rightResult_ = 0;
    // The right list is marked by distance rather than index, so its body begins at the left
    // body's start distance.
    for (ScanProfile& p : rightProfiles_) {
        p.body = p.distance <= startDistance;
        if (!p.body)
            continue;
        rightResult_ = std::max(rightResult_, p.top);
        maxEdgeR = std::max(maxEdgeR, outerEdge(p, false));
    }
    cargoBoxWidth_ = maxEdgeL + maxEdgeR;
    cargoBoxLength_ = stakeLength;
    return true;
}

} // namespace engine
