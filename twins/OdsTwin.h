#pragma once

#include "twins/PtyTwin.h"

#include <functional>
#include <mutex>

namespace twins {

// Faults the distance-sensor twin can put into its stream.
struct OdsFaults
{
    // Every Nth reading leaves as its first five characters, the line end following a few
    // milliseconds later in a write of its own.
    int shortEvery = 0;
    // 1 to 7 stray bytes after every Nth reading; never digits, blanks, signs or line ends, so they
    // spoil the reading they run into instead of changing its value.
    int noiseEvery = 0;
    bool split = false;  // every reading in two writes a few milliseconds apart, cut at a varying place
    bool silent = false; // no readings
};

// The distance in millimetres the sensor reads at `now` (sys::Now() seconds).
using OdsDistanceSource = std::function<int(double now)>;

struct OdsTwinOptions
{
    double rateHz = 50.0;
    OdsFaults faults;
    OdsDistanceSource distance; // empty: a constant 25000 mm
};

// A simulated distance sensor on a pseudo-terminal, sending one ASCII reading (ods::Reading) per
// measurement at the configured rate. It ignores what the station sends.
//
// Threads: openPty, then start() or run(). setFaults and the observers may be called from any thread.
class OdsTwin : public PtyTwin
{
public:
    explicit OdsTwin(OdsTwinOptions options);
    ~OdsTwin() override;

    void setFaults(const OdsFaults& faults);
    int readingsSent() const;
    // The value of the last reading sent.
    int lastDistance() const;

protected:
    double produce(double now) override;
    void received(std::string_view bytes, double now) override {}

private:
    OdsTwinOptions options_;
    double periodS_;
    double nextReadingAt_ = 0;
    uint32_t noiseSeed_ = 4242;

    mutable std::mutex mutex_; // guards faults_, sent_ and lastDistance_
    OdsFaults faults_;
    int sent_ = 0;
    int lastDistance_ = 0;
};

} // namespace twins
