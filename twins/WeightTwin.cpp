/*
 * Implements the weighing twin's produce override. It returns the time it next wants to run; on a
 * due tick it formats the mass as a telegram and hands it to send, split in two or followed by
 * noise as the faults ask. Faults and counters are copied and updated under mutex_, so other
 * threads can change or read them.
 */
#include "twins/WeightTwin.h"

#include "twins/StrayBytes.h"

#include <algorithm>
#include <cstdio>

namespace twins {

namespace {
constexpr double kGapS = 0.004;
} // namespace

std::string weight::Telegram(int kilograms)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06d", std::clamp(kilograms, 0, 999999));
    return std::string("\x02+") + digits + "\x03";
}

WeightTwin::WeightTwin(WeightTwinOptions options)
    : options_(std::move(options)), periodS_(1.0 / std::clamp(options_.rateHz, 0.1, 1000.0)),
      faults_(options_.faults)
{
}

WeightTwin::~WeightTwin()
{
    stop();
}

void WeightTwin::setFaults(const WeightFaults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

int WeightTwin::telegramsSent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

int WeightTwin::lastMass() const
{
    std::lock_guard lock(mutex_);
    return lastMass_;
}

double WeightTwin::produce(double now)
{
    if (nextAt_ == 0)
        nextAt_ = now;
    if (now < nextAt_)
        return nextAt_;
    // After a stall the schedule jumps to one period before now instead of replaying each missed
    // tick: at 10 Hz, nextAt_ 1.0 and now 3.0 give 2.9.
    nextAt_ = std::max(nextAt_ + periodS_, now - periodS_);

    const int mass = options_.mass ? options_.mass(now) : 0;
    WeightFaults faults;
    int n = 0;
    {
        std::lock_guard lock(mutex_);
        faults = faults_;
        if (faults.silent)
            return nextAt_;
        n = ++sent_;
        lastMass_ = std::clamp(mass, 0, 999999);
    }
    std::string telegram = weight::Telegram(mass);
    if (faults.split) {
        // The telegram is 9 bytes, so cut runs from 1 to 8 and both writes are non-empty; n = 3
        // cuts after 4 bytes.
        const size_t cut = 1 + size_t(n) % (telegram.size() - 1);
        send(telegram.substr(0, cut), now);
        send(telegram.substr(cut), now + kGapS);
    } else {
        send(std::move(telegram), now);
    }
    if (faults.noiseEvery > 0 && n % faults.noiseEvery == 0)
        send(StrayBytes(noiseSeed_, 5, std::string_view("\x02", 1)), now);
    return nextAt_;
}

} // namespace twins
