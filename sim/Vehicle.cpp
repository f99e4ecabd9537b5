/*
 * Builds the vehicle's cross-section at a station from its parts, and from those sections a cached
 * list of boxes giving its vertical extent along its length.
 */
#include "sim/Vehicle.h"

#include <algorithm>
#include <cmath>

namespace sim {

CrossSection Vehicle::At(double station) const
{
    CrossSection section;
    if (station < 0 || station >= truth.length)
        return section;
    for (const VehiclePart& part : parts) {
        if (station < part.from || station >= part.to)
            continue;
        // A part covering the station adds one solid interpolated from front to rear profile;
        // station 1500 in a part 1000..2000 blends at 0.5. Parts without a rear profile or length
        // use the front one.
        if (part.rear.corners.empty() || part.to - part.from <= 0)
            section.push_back(part.front);
        else
            section.push_back(Blend(part.front, part.rear, (station - part.from) / (part.to - part.from)));
    }
    return section;
}

const std::vector<Vehicle::SilhouetteBox>& Vehicle::CentreSilhouette() const
{
    // Built once and cached, so later calls return the same vector.
    if (silhouetteBuilt_)
        return silhouette_;
    silhouetteBuilt_ = true;
    constexpr double step = 20;
    struct Interval
    {
        double low, high;
        bool operator==(const Interval&) const = default;
    };
    std::vector<Interval> previous;
    double previousFrom = 0;
    auto flush = [&](double to) {
        for (const Interval& i : previous)
            silhouette_.push_back({previousFrom, to, i.low, i.high});
    };
    // Samples every 20 mm at the step's middle, rounds and sorts the spans, and starts a new run
    // only when the list changes; each span of a run becomes one box up to the next change or the
    // length.
    for (double s = 0; s < truth.length; s += step) {
        std::vector<Interval> spans;
        for (const Solid& solid : At(s + step / 2)) {
            double low = 0, high = 0;
            if (solid.verticalSpan(0, low, high))
                spans.push_back({std::round(low), std::round(high)});
        }
        std::sort(spans.begin(), spans.end(),
                  [](const Interval& a, const Interval& b) { return a.low < b.low; });
        if (spans != previous) {
            flush(s);
            previous = std::move(spans);
            previousFrom = s;
        }
    }
    flush(truth.length);
    return silhouette_;
}

} // namespace sim
