#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>

namespace engine {

// The recent readings of a distance source, each with the time it was taken (sys::Now), so that a side
// scan can be given the distance at its own scan time rather than whatever reading came last:
// - between two readings, the distance on the straight line between them;
// - after the newest, extrapolated from the newest and an older reading at least kSlopeBaseS before
//   it (the one before the newest when none is that old), for at most kLongestExtrapolationS: the
//   next reading is late, or the source has lost the vehicle and the last reading stands;
// - before the oldest kept, the oldest.
// A reading of 0 is a sensor's "nothing in front of the background": it is never drawn a line to; the
// reading nearer in time stands.
//
// Threads: one writer (the source's thread) and any number of readers; every call takes the track's
// own lock for a few hundred nanoseconds.
class DistanceTrack
{
public:
    static constexpr std::size_t kCapacity = 128;
    static constexpr double kSlopeBaseS = 0.2;
    static constexpr double kLongestExtrapolationS = 0.5;

    // A reading taken at `time`; one not later than the newest is dropped.
    void add(double time, int distance);
    void clear();
    // The distance at `time`; nothing while no reading is kept.
    std::optional<int> at(double time) const;
    std::size_t size() const;

private:
    struct Reading
    {
        double time = 0;
        int distance = 0;
    };
    // The i-th reading, oldest first.
    const Reading& reading(std::size_t i) const { return ring_[(first_ + i) % kCapacity]; }

    mutable std::mutex mutex_;
    std::array<Reading, kCapacity> ring_{};
    std::size_t first_ = 0;
    std::size_t size_ = 0;
};

} // namespace engine
