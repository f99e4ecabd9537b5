/*
 * Keeps a bounded, time-ordered ring of one distance source's readings and answers what the
 * distance was at a given time, by interpolating between two readings, extrapolating past the
 * newest or holding the oldest. add is the only writer; at, size and clear take the same mutex, so
 * a reader on another thread never sees a half-updated ring.
 */
#include "pass/DistanceTrack.h"

#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>

namespace engine {

void DistanceTrack::add(double time, int distance)
{
    std::lock_guard lock(mutex_);
    // Times must rise strictly: a repeated or older time is dropped, which keeps the ring sorted
    // for the binary search in at().
    if (size_ > 0 && !(time > reading(size_ - 1).time))
        return;
    // When full, the oldest reading is given up by moving first_, so the ring holds the newest
    // 128.
    if (size_ == kCapacity) {
        first_ = (first_ + 1) % kCapacity;
        --size_;
    }
    ring_[(first_ + size_) % kCapacity] = Reading{time, distance};
    ++size_;
}

void DistanceTrack::clear()
{
    std::lock_guard lock(mutex_);
    first_ = 0;
    size_ = 0;
}

std::size_t DistanceTrack::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

std::optional<int> DistanceTrack::at(double time) const
{
    std::lock_guard lock(mutex_);
    if (size_ == 0)
        return std::nullopt;
    const Reading& newest = reading(size_ - 1);
    if (time >= newest.time) {
        if (size_ == 1 || newest.distance == 0)
            return newest.distance;
        // The slope over a fifth of a second or so: two neighbouring readings carry their range
        // noise into the slope many times over.
        std::size_t older = size_ - 2;
        // Stops at the first reading at least 0.2 s older, or at index 0. With readings at 1.00,
        // 1.05, 1.10 and 1.25 s, the base for 1.25 is 1.05.
        while (older > 0 && newest.time - reading(older).time < kSlopeBaseS)
            --older;
        const Reading& base = reading(older);
        if (base.distance == 0)
            return newest.distance;
        const double slope = (newest.distance - base.distance) / (newest.time - base.time);
        // Newest 4000 mm at 10.0 s and base 4200 mm at 9.8 s give -1000 mm/s: 10.1 s yields 3900,
        // and 11.0 s is capped at 0.5 s ahead and yields 3500.
        const double ahead = std::min(time - newest.time, kLongestExtrapolationS);
        return TruncToInt(std::round(newest.distance + slope * ahead));
    }
    if (time <= reading(0).time)
        return reading(0).distance;
    // The last reading taken at or before `time`.
    std::size_t low = 0, high = size_ - 1;
    // Keeps reading(low).time <= time < reading(high).time until the two are adjacent.
    while (high - low > 1) {
        const std::size_t mid = (low + high) / 2;
        (reading(mid).time <= time ? low : high) = mid;
    }
    const Reading& a = reading(low);
    const Reading& b = reading(high);
    // On a tie in time, b's reading stands.
    if (a.distance == 0 || b.distance == 0)
        return time - a.time < b.time - time ? a.distance : b.distance;
    // 2000 mm at 1.0 s and 3000 mm at 1.5 s give share 0.2 at 1.1 s, so 2200.
    const double share = (time - a.time) / (b.time - a.time);
    return TruncToInt(std::round(a.distance + (b.distance - a.distance) * share));
}

} // namespace engine
