#include "pass/ScanClock.h"

#include <cmath>

namespace engine {

namespace {

// A learned period outside these bounds comes from arrivals that tell nothing (a burst of buffered
// telegrams); the period before it stands.
constexpr double kShortestPeriodS = 0.0001;
constexpr double kLongestPeriodS = 1.0;
// A period that changes by more than this share at a window's end was not yet learned: the point the
// line starts from was picked with a wrong one and is picked again.
constexpr double kSettledShare = 0.01;

} // namespace

ScanClock::ScanClock(double nominalPeriodS) : period_(nominalPeriodS > 0 ? nominalPeriodS : 0.04) {}

void ScanClock::anchor(std::uint32_t counter, double arrival)
{
    anchored_ = true;
    ++anchors_;
    lastCounter_ = counter;
    k_ = 0;
    offset_ = arrival;
    haveBase_ = false;
    windowCount_ = 1;
    windowIntercept_ = arrival;
    windowK_ = 0;
    windowArrival_ = arrival;
}

double ScanClock::stamp(std::uint32_t counter, double arrival)
{
    if (!anchored_) {
        anchor(counter, arrival);
        return arrival;
    }
    const std::uint32_t step = counter - lastCounter_;
    // A counter that repeats or goes back belongs to a scanner that numbers anew.
    if (step == 0 || step > 0x80000000u) {
        anchor(counter, arrival);
        return arrival;
    }
    const std::int64_t k = k_ + std::int64_t(step);
    double taken = offset_ + double(k) * period_;
    if (arrival - taken < -kAheadLimitS) {
        // The counter ran far ahead of the time that passed.
        anchor(counter, arrival);
        return arrival;
    }
    k_ = k;
    lastCounter_ = counter;
    if (arrival < taken) {
        // Quicker than any delivery before: the scan was taken no later than it arrived.
        offset_ -= taken - arrival;
        taken = arrival;
    }
    const double intercept = arrival - double(k) * period_;
    if (intercept < windowIntercept_) {
        windowIntercept_ = intercept;
        windowK_ = k;
        windowArrival_ = arrival;
    }
    if (++windowCount_ >= kWindowScans)
        closeWindow();
    return taken;
}

void ScanClock::closeWindow()
{
    if (windowIntercept_ - offset_ > kLateLimitS) {
        // Every telegram of the window came late: the scanner's timing moved, not the deliveries.
        offset_ = windowIntercept_;
        haveBase_ = false;
        ++anchors_;
    }
    if (!haveBase_) {
        haveBase_ = true;
        baseK_ = windowK_;
        baseArrival_ = windowArrival_;
    } else if (windowK_ - baseK_ >= kWindowScans) {
        const double period = (windowArrival_ - baseArrival_) / double(windowK_ - baseK_);
        if (period > kShortestPeriodS && period < kLongestPeriodS) {
            const bool settled = std::fabs(period - period_) <= period_ * kSettledShare;
            period_ = period;
            offset_ = windowArrival_ - double(windowK_) * period_;
            if (!settled) {
                baseK_ = windowK_;
                baseArrival_ = windowArrival_;
            }
        }
    }
    windowCount_ = 0;
    windowIntercept_ = 1e300;
}

} // namespace engine
