// Outline dimensions: mirror trimming and marking, the passenger-car window search, width, height,
// length and the front-based length.
#include "engine/Kestran.h"

#include "pass/Truncate.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

// How far a profile reaches outwards from x = 0 on its side.
int extent(const ScanProfile& p, bool left)
{
    // Left profiles reach towards positive x and right ones towards negative x, so the left keeps
    // the largest x and the right the smallest, starting from 0. Example: left x 120.7 and -30
    // give 120; right x -85.9 and 40 give 85; points only on the wrong side give 0.
    double reach = 0;
    for (const ProfilePoint& point : p.points)
        reach = left ? std::max(reach, point.x) : std::min(reach, point.x);
    return TruncToInt(std::fabs(reach));
}

// Normal case: the distance source sees the vehicle approach, so distances fall along the list.
bool decreasing(const ProfileList& list)
{
    // Needs a non-empty list, since front and back are read.
    return list.back().distance < list.front().distance;
}

void dropLeadingJump(ProfileList& list)
{
    // Only lists of more than 100 profiles are checked; a list with no jump stays whole.
    if (list.size() <= 100)
        return;
    // Everything before the first profile lying more than 500 above the first distance is dropped:
    // 9000, 8990, 9600 give a limit of 9500, so index 2 becomes the front. long long keeps the
    // addition from overflowing.
    const long long limit = (long long)list.front().distance + 500;
    for (size_t i = 1; i < list.size(); ++i)
        if (list[i].distance > limit) {
            list.erase(list.begin(), list.begin() + long(i));
            return;
        }
}

int countNearBody(const ScanProfile& p, long long centre, int band, int lowHeight)
{
    int count = 0;
    for (const ProfilePoint& point : p.points)
        if ((point.x >= double(centre - band) && point.x <= double(centre + band)) || point.y <= lowHeight)
            ++count;
    return count;
}

// Removes profiles from the leading end of the list while isMirrorOnly says they hold no body.
template <typename Pred> void trimLeadingEnd(ProfileList& list, Pred isMirrorOnly)
{
    if (list.empty())
        return;
    // The leading end is the front of a falling list and the back of a rising one; trimming can
    // empty the list.
    const bool fromFront = decreasing(list);
    while (!list.empty()) {
        const ScanProfile& end = fromFront ? list.front() : list.back();
        if (!isMirrorOnly(end))
            return;
        if (fromFront)
            list.erase(list.begin());
        else
            list.pop_back();
    }
}

ScanProfile mirrorCopy(const ScanProfile& p, bool side)
{
    ScanProfile copy;
    copy.side = side;
    copy.time = p.time;
    copy.distance = p.distance;
    copy.excluded = p.excluded;
    copy.points = p.points;
    return copy;
}

} // namespace

void Kestran::TrimMirrorProfiles()
{
    // Nothing is trimmed when measureStart() is 1.
    if (measureStart() == 1)
        return;
    // Centre lies inside the left mean edge by half the gap between the two edges: left 1200 and
    // right -800 give 1200 - 1000 = 200.
    const long long centre = leftMeanEdge_ - std::llabs(leftMeanEdge_ - rightMeanEdge_) / 2;

    // The jump is removed before trimming, so trimming starts at the profile after it.
    dropLeadingJump(leftProfiles_);
    trimLeadingEnd(leftProfiles_, [&](const ScanProfile& p) {
        // The left side is trimmed while fewer than seven points lie near the body; the right side
        // only while none do.
        return countNearBody(p, centre, mirrorBand_, mirrorHeight_) < 7;
    });

    dropLeadingJump(rightProfiles_);
    trimLeadingEnd(rightProfiles_, [&](const ScanProfile& p) {
        return countNearBody(p, centre, mirrorBand_, mirrorHeight_) == 0;
    });
}

void Kestran::MarkMirrorZone(bool left)
{
    ProfileList& list = left ? leftProfiles_ : rightProfiles_;
    // The whole condition reduces to the chosen list being empty.
    if ((leftProfiles_.empty() && rightProfiles_.empty()) || list.empty())
        return;
    ProfileList& mirror = left ? leftMirror_ : rightMirror_;
    mirror.clear();

    const int n = int(list.size());
    const int d0 = list.front().distance;
    const int dn = list.back().distance;
    const int span = std::abs(d0 - dn);
    const int top = std::max(d0, dn);
    const bool down = dn < d0;
    // Example: first distance 12000 and last 6000 give span 6000, a falling list and threshold
    // 11000, so j0 becomes the first index below 11000. In a rising list the search runs from the
    // back and leaves j0 at 0 if nothing lies below.
    const int threshold = top - span / 6;

    int j0 = 0;
    if (down) {
        for (int i = 0; i < n; ++i)
            if (list[i].distance < threshold) {
                j0 = i;
                break;
            }
    } else {
        for (int i = n - 1; i >= 1; --i)
            if (list[i].distance < threshold) {
                j0 = i;
                break;
            }
    }

    // The outermost profile near the leading end.
    int r = 0;
    // best starts at 0, so only a positive left edge or a negative right edge can pick a profile;
    // otherwise r stays 0.
    int best = 0;
    auto consider = [&](int i) {
        const int e = list[i].edge;
        if (left ? e > best : e < best) {
            best = e;
            r = i;
        }
    };
    if (down)
        for (int i = 0; i < j0; ++i)
            consider(i);
    else
        for (int i = n - 1; i >= j0; --i)
            consider(i);

    // The cut lies up to 2500 below the outermost profile: with distance 11800 and span 6000 it is
    // 11800 - 750 = 11050.
    const int cut = list[r].distance - std::min(span / 8, 2500);
    auto pastCut = [&](int i) { return list[i].distance <= cut; };

    // Walk from the leading end; stop where three profiles in a row lie past the cut.
    long long sum = 0;
    int count = 0;
    // Each profile above the cut adds its edge, and each profile before the last four also adds it
    // until the walk stops; the last four count only when they lie above the cut.
    if (down) {
        for (int m = 0; m < n; ++m) {
            if (list[m].distance > cut) {
                sum += list[m].edge;
                ++count;
            }
            if (m < n - 4) {
                if (pastCut(m + 1) && pastCut(m + 2) && pastCut(m + 3))
                    break;
                sum += list[m].edge;
                ++count;
            }
        }
    } else {
        for (int m = n - 1; m >= 1; --m) {
            if (list[m].distance > cut) {
                sum += list[m].edge;
                ++count;
            }
            if (m >= 4) {
                if (pastCut(m - 1) && pastCut(m - 2) && pastCut(m - 3))
                    break;
                sum += list[m].edge;
                ++count;
            }
        }
    }
    // The mean is truncated before its absolute value is taken; with no counted profile it is 0.
    const long long meanEdge = count > 0 ? std::llabs(sum / count) : 0;

    // A profile is a mirror when its edge lies further out than the mean, with the sign of its
    // side.
    auto isMirror = [&](int m) { return left ? list[m].edge > meanEdge : list[m].edge < -meanEdge; };
    auto mark = [&](int m) {
        if (!isMirror(m))
            return;
        list[m].excluded = true;
        mirror.push_back(mirrorCopy(list[m], list[m].side));
    };
    // The marking walk stops at the same point as the averaging walk; each marked profile is
    // excluded and copied into that side's mirror list.
    if (down) {
        for (int m = 0; m < n; ++m) {
            if (list[m].distance > cut) {
                mark(m);
            } else if (m < n - 4) {
                if (pastCut(m + 1) && pastCut(m + 2) && pastCut(m + 3))
                    break;
                mark(m);
            }
        }
    } else {
        for (int m = n - 1; m >= 1; --m) {
            if (list[m].distance > cut) {
                mark(m);
            } else if (m >= 4) {
                if (pastCut(m - 1) && pastCut(m - 2) && pastCut(m - 3))
                    break;
                mark(m);
            }
        }
    }
}

void Kestran::MarkCarMirrorZone()
{
    if (leftProfiles_.empty() && rightProfiles_.empty())
        return;
    // Each side is searched on its own, and its mirror list is cleared even when no window is
    // found.
    for (const bool left : {true, false}) {
        ProfileList& list = left ? leftProfiles_ : rightProfiles_;
        ProfileList& mirror = left ? leftMirror_ : rightMirror_;
        int bestStart = 0, bestLength = 0, bestMean = 0;
        const int n = int(list.size());
        bool down = false;
        if (n > 0) {
            const int d0 = list.front().distance;
            const int dn = list.back().distance;
            const int span = std::abs(d0 - dn);
            const int top = std::max(d0, dn);
            // Windows may start only between top and lower: top 12000, span 6000 and a window
            // length of 800 give a lower bound of 9800.
            const int lower = top - span / 2 + carWindowLength_;
            down = dn < d0;

            // A window starts at f and keeps adding profiles in the walking direction while the
            // last one added lies above f's distance minus the window length, so it always holds
            // f. The highest mean extent wins, the earlier window wins a tie, and a mean of 0
            // never wins.
            auto window = [&](int f, int step) {
                const int limit = list[f].distance - carWindowLength_;
                long long sum = 0;
                int k = 0;
                int i = f;
                do {
                    sum += extent(list[i], left);
                    ++k;
                    i += step;
                } while (i >= 0 && i < n && list[i - step].distance > limit);
                const int mean = int(sum / k);
                if (mean > bestMean) {
                    bestMean = mean;
                    bestStart = f;
                    bestLength = k;
                }
            };
            if (down) {
                for (int f = 0; f < n; ++f) {
                    if (list[f].distance > top)
                        continue;
                    if (list[f].distance < lower)
                        break;
                    window(f, +1);
                }
            } else {
                for (int f = n - 1; f >= 1; --f) {
                    if (list[f].distance > top)
                        continue;
                    if (list[f].distance < lower)
                        break;
                    window(f, -1);
                }
            }
        }

        mirror.clear();
        // Both being zero means no window was chosen; a window at index 0 still has a length.
        if (bestStart == 0 && bestLength == 0)
            continue;
        // Profiles without points are neither excluded nor copied, and copies are always made with
        // side true.
        auto exclude = [&](int i) {
            if (list[i].points.empty())
                return;
            list[i].excluded = true;
            mirror.push_back(mirrorCopy(list[i], true));
        };
        // Exclusion runs from three profiles before the window to three after it, clamped to the
        // list; in the rising case index 0 is never reached, because the loop stops above `to`.
        if (down) {
            const int to = std::min(bestStart + bestLength + 3, n);
            for (int i = std::max(bestStart - 3, 0); i < to; ++i)
                exclude(i);
        } else {
            const int to = std::max(bestStart - bestLength - 3, 0);
            for (int i = std::min(bestStart + 3, n - 1); i > to; --i)
                exclude(i);
        }
    }
}

void Kestran::ComputeOutline(bool dumpTruck)
{
    auto sideWidth = [&](const ProfileList& list, bool left) {
        if (list.empty())
            return 0;
        int mid = 0;
        // For a dump truck only profiles nearer than the middle distance count: first 12000 and
        // last 6000 give a mid of 9000.
        if (dumpTruck) {
            const int d0 = list.front().distance;
            const int dn = list.back().distance;
            const int t = std::max(d0, dn);
            mid = t - std::abs(t - dn) / 2;
        }
        int widest = 0;
        for (const ScanProfile& p : list) {
            // Excluded profiles, such as marked mirrors, do not widen the outline.
            if (p.points.empty() || p.excluded)
                continue;
            if (dumpTruck && !(p.distance < mid))
                continue;
            widest = std::max(widest, extent(p, left));
        }
        return widest;
    };
    // Width is the left reach plus the right reach, both measured from x = 0.
    width_ = float(sideWidth(leftProfiles_, true) + sideWidth(rightProfiles_, false));

    // Height takes the highest y over every point of both sides, excluded points included, and is
    // at least 0.
    double highest = 0;
    for (const ProfileList* list : {&leftProfiles_, &rightProfiles_})
        for (const ScanProfile& p : *list)
            for (const ProfilePoint& point : p.points)
                highest = std::max(highest, point.y);
    height_ = float(highest);

    // Length is the first minus the last left distance, which is positive for a falling list; it
    // is -30000 without left profiles.
    length_ = leftProfiles_.empty() ? -30000.0f
                                    : float(leftProfiles_.front().distance - leftProfiles_.back().distance);

    if (rightProfiles_.empty()) {
        frontLength_ = frontReference_ - 30000;
    } else {
        // The nearest nonzero right distance is subtracted from frontReference_; if every distance
        // is 0 the value stays 99999, and without right profiles 30000 is used.
        int nearest = 99999;
        for (const ScanProfile& p : rightProfiles_)
            if (p.distance != 0)
                nearest = std::min(nearest, p.distance);
        frontLength_ = frontReference_ - nearest;
    }

    // Each pass gets a new braced UUID as its image name, to which RenderResultImage appends _1 or
    // _2.
    imageName_ = QUuid::createUuid().toString(QUuid::WithBraces).toStdString();
    // The pictures come after length_ and height_ are set because the scene is built from them;
    // the side view is made first, and each picture is followed by the configured wait.
    RenderResultImage(true);
    wait(waits_.afterImageMs);
    RenderResultImage(false);
    wait(waits_.afterImageMs);
}

} // namespace engine
