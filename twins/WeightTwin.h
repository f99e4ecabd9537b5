#pragma once

#include "twins/PtyTwin.h"

#include <functional>
#include <mutex>
#include <string>

namespace twins {

namespace weight {
// The weighing device's telegram: STX (0x02), '+', the weight in kg as six digits, ETX (0x03). Values
// outside 0 ... 999999 are clamped.
std::string Telegram(int kilograms);
} // namespace weight

// Faults the weighing twin can put into its stream.
struct WeightFaults
{
    bool split = false; // every telegram in two writes a few milliseconds apart, cut at a varying place
    int noiseEvery = 0; // 1 to 5 stray bytes (never STX) after every Nth telegram
    bool silent = false;
};

struct WeightTwinOptions
{
    double rateHz = 10.0;
    WeightFaults faults;
    std::function<int(double now)> mass; // kg at `now` (sys::Now); empty: 0
};

// A simulated weighing device on a pseudo-terminal, sending its reading as a telegram at the
// configured rate. It ignores what the station sends.
//
// Threads: openPty, then start() or run(). setFaults and the observers may be called from any thread.
class WeightTwin : public PtyTwin
{
public:
    explicit WeightTwin(WeightTwinOptions options);
    ~WeightTwin() override;

    void setFaults(const WeightFaults& faults);
    int telegramsSent() const;
    int lastMass() const;

protected:
    double produce(double now) override;
    void received(std::string_view, double) override {}

private:
    WeightTwinOptions options_;
    double periodS_;
    double nextAt_ = 0;
    uint32_t noiseSeed_ = 99;

    mutable std::mutex mutex_; // guards faults_, sent_ and lastMass_
    WeightFaults faults_;
    int sent_ = 0;
    int lastMass_ = 0;
};

} // namespace twins
