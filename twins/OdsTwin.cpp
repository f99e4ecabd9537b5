/*
 * OdsTwin's produce() sends one encoded reading per period and returns the time it next wants to
 * run. The distance comes from the options callback, with 25000 used when there is none. The
 * faults are copied under the mutex once per reading, so setFaults from another thread takes
 * effect at the next reading. That same lock also updates the counters the observers read.
 */
#include "twins/OdsTwin.h"

#include "twins/OdsEncoding.h"
#include "twins/StrayBytes.h"

#include <algorithm>
#include <string_view>

namespace twins {

namespace {

constexpr double kGapS = 0.004;
constexpr int kShortLength = 5;
// Noise never holds what a reading is made of, so that it spoils the reading it runs into instead of
// changing its value.
constexpr std::string_view kNeverNoise{"0123456789 +-\r\n\0", 16};

} // namespace

OdsTwin::OdsTwin(OdsTwinOptions options)
    : options_(std::move(options)), periodS_(1.0 / std::clamp(options_.rateHz, 0.1, 2000.0)),
      faults_(options_.faults)
{
}

OdsTwin::~OdsTwin()
{
    stop();
}

void OdsTwin::setFaults(const OdsFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

int OdsTwin::readingsSent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

int OdsTwin::lastDistance() const
{
    std::lock_guard lock(mutex_);
    return lastDistance_;
}

double OdsTwin::produce(double now)
{
    // Zero means not yet started, so the first call sends a reading at once.
    if (nextReadingAt_ == 0)
        nextReadingAt_ = now;
    if (now < nextReadingAt_)
        return nextReadingAt_;
    // Caps the catch-up: with a 0.01 s period, next due at 1.00 and now at 1.50, the next becomes
    // max(1.01, 1.49) = 1.49, so one more reading follows rather than fifty.
    nextReadingAt_ = std::max(nextReadingAt_ + periodS_, now - periodS_);

    const int distance = options_.distance ? options_.distance(now) : 25000;
    OdsFaults faults;
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        faults = faults_;
        // A silent twin neither counts nor sends, but keeps its schedule.
        if (faults.silent)
            return nextReadingAt_;
        n = ++sent_;
        lastDistance_ = std::clamp(distance, 0, 99999);
    }
    std::string reading = ods::Reading(distance);
    auto every = [n](int count) { return count > 0 && n % count == 0; };
    if (every(faults.shortEvery)) {
        send(reading.substr(0, kShortLength), now);
        send(reading.substr(kShortLength), now + kGapS);
    } else if (faults.split) {
        // The cut falls between 1 and size - 1: a 7-byte reading with n = 7 is cut after 1 + 7 % 6
        // = 2 bytes.
        const size_t cut = 1 + size_t(n) % (reading.size() - 1);
        send(reading.substr(0, cut), now);
        send(reading.substr(cut), now + kGapS);
    } else {
        send(std::move(reading), now);
    }
    // Noise follows the reading in its own write.
    if (every(faults.noiseEvery))
        send(StrayBytes(noiseSeed_, 7, kNeverNoise), now);
    return nextReadingAt_;
}

} // namespace twins
