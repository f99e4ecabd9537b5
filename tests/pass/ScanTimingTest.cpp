// When a scan was taken (from the scanner's counter, whatever the delivery did) and the distance a
// side scan gets at that moment.
#include "pass/DistanceTrack.h"
#include "pass/ScanClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using engine::DistanceTrack;
using engine::ScanClock;

namespace {

// A scanner scanning every `period` s from t = 100 s, its telegrams arriving `latency(k)` s after
// scan k was taken. Returns the worst error of the stamps of scans from `from` on.
struct Stream
{
    double period = 0.04;
    std::uint32_t firstCounter = 1;
    std::function<double(int k)> latency = [](int) { return 0.002; };
    std::function<std::uint32_t(int k)> counter;

    double worstError(ScanClock& clock, int scans, int from) const
    {
        double worst = 0;
        for (int k = 0; k < scans; ++k) {
            const double taken = 100 + k * period;
            const std::uint32_t n = counter ? counter(k) : firstCounter + std::uint32_t(k);
            const double stamp = clock.stamp(n, taken + latency(k));
            if (k >= from)
                worst = std::max(worst, std::fabs(stamp - taken));
        }
        return worst;
    }
};

// A delivery time that looks random but repeats: up to 30 ms, and every seventh telegram as quick as
// any (0.5 ms).
double Jitter(int k)
{
    const double share = std::fmod(std::fabs(std::sin(k * 12.9898) * 43758.5453), 1.0);
    return 0.0005 + (k % 7 == 0 ? 0.0 : 0.0295 * share);
}

TEST(ScanClock, StampsFollowTheCounterNotTheDelivery)
{
    struct Case
    {
        const char* name;
        Stream stream;
        int settled; // scans after which the stamps are within a millisecond
    };
    Stream jittery;
    jittery.latency = Jitter;
    Stream burst; // a reader held up for half a second, then reading the queue in one go
    burst.latency = [](int k) {
        if (k >= 100 && k < 112)
            return 0.5 - (k - 100) * 0.04 + 0.0005 * (k - 100);
        return Jitter(k);
    };
    Stream faster = jittery; // a scanner at 100 Hz while the nominal rate is 25 Hz
    faster.period = 0.01;
    Stream wrapping = jittery; // the 32-bit counter wraps in the middle
    wrapping.firstCounter = 0xFFFFFFF0u;
    const Case cases[] = {
        {"steady with jitter", jittery, 25},
        {"a burst after a late delivery", burst, 25},
        {"another rate than the nominal one", faster, 150},
        {"a counter that wraps", wrapping, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanClock clock;
        EXPECT_LT(c.stream.worstError(clock, 400, c.settled), 0.001);
        EXPECT_EQ(clock.anchors(), 1) << "a late delivery is no reason to start again";
        EXPECT_NEAR(clock.period(), c.stream.period, 1e-5);
    }
}

TEST(ScanClock, AnchorsAgainWhenTheNumberingChanges)
{
    struct Case
    {
        const char* name;
        std::function<std::uint32_t(int k)> counter;
        double shift; // s, by which the scans from 200 on are taken later than the first ones'
    };
    const Case cases[] = {
        // The scanner restarted and counts from 1 again.
        {"counter going back", [](int k) { return std::uint32_t(k < 200 ? 5000 + k : k - 199); }, 0},
        // The counter leaps a thousand scans ahead within one scan period.
        {"counter running ahead", [](int k) { return std::uint32_t(k < 200 ? 1 + k : 1200 + k); }, 0},
        // The scanner's own timing moved: from scan 200 on every scan is taken 2 s later.
        {"timing moved", [](int k) { return std::uint32_t(1 + k); }, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScanClock clock;
        Stream stream;
        stream.counter = c.counter;
        stream.latency = Jitter;
        stream.worstError(clock, 200, 0);
        EXPECT_EQ(clock.anchors(), 1);
        // Once the new numbering (or timing) has settled, the stamps follow it again.
        double worst = 0;
        for (int k = 200; k < 400; ++k) {
            const double taken = 100 + k * stream.period + c.shift;
            const double stamp = clock.stamp(c.counter(k), taken + Jitter(k));
            if (k >= 275)
                worst = std::max(worst, std::fabs(stamp - taken));
        }
        EXPECT_EQ(clock.anchors(), 2);
        EXPECT_LT(worst, 0.001);
    }
}

TEST(ScanClock, RestartAnchorsAtTheNextScanAndKeepsThePeriod)
{
    ScanClock clock;
    Stream faster;
    faster.period = 0.01;
    faster.latency = Jitter;
    faster.worstError(clock, 200, 0);
    clock.restart();
    EXPECT_EQ(clock.stamp(7, 500.0), 500.0) << "the first scan after a restart is taken as it arrives";
    EXPECT_NEAR(clock.stamp(8, 500.1), 500.01, 1e-9) << "the learned period stands";
    EXPECT_EQ(clock.anchors(), 2);
}

TEST(DistanceTrack, DistanceAtTheScansOwnTime)
{
    DistanceTrack track;
    EXPECT_FALSE(track.at(10.0)) << "nothing before the first reading";
    // A vehicle approaching at 1000 mm/s, read every 40 ms from t = 10 s.
    for (int k = 0; k <= 10; ++k)
        track.add(10.0 + k * 0.04, 20000 - k * 40);
    struct Case
    {
        const char* name;
        double time;
        int expected;
    };
    const Case cases[] = {
        {"on a reading", 10.2, 19800},
        {"between two readings", 10.22, 19780},
        {"before the oldest kept", 9.0, 20000},
        {"after the newest, extrapolated", 10.5, 19500},
        // The next reading is long overdue: the source has lost the vehicle, the line stops.
        {"far after the newest", 20.0, 19600 - 500},
    };
    for (const Case& c : cases)
        EXPECT_EQ(track.at(c.time), c.expected) << c.name;

    // Readings out of order are dropped; the newest stands.
    track.add(10.1, 1);
    EXPECT_EQ(track.at(10.4), 19600);
}

TEST(DistanceTrack, NothingInFrontIsNeverInterpolated)
{
    // A sweeping sensor reports 0 while nothing stands in front of its background.
    DistanceTrack track;
    track.add(1.0, 0);
    track.add(1.04, 15000);
    track.add(1.08, 14960);
    track.add(1.12, 0);
    EXPECT_EQ(track.at(1.01), 0) << "nearer to the reading of nothing";
    EXPECT_EQ(track.at(1.03), 15000);
    EXPECT_EQ(track.at(1.06), 14980);
    EXPECT_EQ(track.at(1.2), 0) << "nothing in front is not extrapolated";
}

TEST(DistanceTrack, KeepsTheNewestReadings)
{
    DistanceTrack track;
    for (int k = 0; k < int(DistanceTrack::kCapacity) + 10; ++k)
        track.add(k, k);
    EXPECT_EQ(track.size(), DistanceTrack::kCapacity);
    EXPECT_EQ(track.at(0), 10) << "the oldest kept";
    track.clear();
    EXPECT_FALSE(track.at(5));
}

} // namespace
