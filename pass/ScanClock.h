#pragma once

#include <cstdint>

namespace engine {

// When each scan of a scanner was taken, on the clock of sys::Now, from the scan counter its telegrams
// carry. A scanner scans at a steady rate, so scan k is taken at anchor + k * period; the arrival of a
// telegram only bounds that from above (a telegram never arrives before its scan was taken). The
// clock keeps the line under the arrivals that touches the quickest deliveries (a minimum-latency
// filter): a telegram delivered late, or a burst of them after a stall, does not move it.
//
// - The period is learned from the arrivals: the quickest delivery of each window of scans is a point
//   close to the line, and the line runs through the first such point after the anchor (taken again
//   while the period still changes) and the latest. Until the second window has passed, the nominal
//   period stands.
// - A telegram arriving before the line (quicker than any before) lowers the line to it.
// - The clock is anchored again at a counter that goes back or repeats, at one that runs ahead of
//   the time that passed by more than kAheadLimitS (the scanner numbers anew), and when every telegram
//   of a window came more than kLateLimitS after the line (the scanner's own timing moved). restart()
//   anchors it at the next scan (a new connection). The learned period is kept.
//
// Threads: one object per acquisition thread; not thread-safe.
class ScanClock
{
public:
    static constexpr int kWindowScans = 25;
    static constexpr double kAheadLimitS = 1.0;
    static constexpr double kLateLimitS = 1.0;

    explicit ScanClock(double nominalPeriodS = 0.04);

    // The time scan `counter` was taken; `arrival` is when its telegram arrived (sys::Now). The
    // counter counts up by one per scan and wraps after 2^32.
    double stamp(std::uint32_t counter, double arrival);
    // The next scan anchors the clock anew.
    void restart() { anchored_ = false; }

    double period() const { return period_; }
    // How often the clock was anchored (the first scan included).
    int anchors() const { return anchors_; }

private:
    void anchor(std::uint32_t counter, double arrival);
    void closeWindow();

    double period_;
    bool anchored_ = false;
    int anchors_ = 0;
    std::uint32_t lastCounter_ = 0;
    std::int64_t k_ = 0; // scans since the anchor, of the last scan
    double offset_ = 0;  // when scan 0 of the anchor was taken
    // The current window: its scans and its quickest delivery, as the line's value at scan 0 through it
    // (which does not depend on where the line lies) and the scan it was.
    int windowCount_ = 0;
    double windowIntercept_ = 0;
    std::int64_t windowK_ = 0;
    double windowArrival_ = 0;
    // The quickest delivery of the first window after the anchor.
    bool haveBase_ = false;
    std::int64_t baseK_ = 0;
    double baseArrival_ = 0;
};

} // namespace engine
