#pragma once

#include "sim/LaneModel.h"
#include "twins/PtyTwin.h"

#include <functional>
#include <mutex>
#include <vector>

namespace twins {

// Faults the axle-sensor twin can put into its stream.
struct AxleFaults
{
    // 1 to 4 stray bytes (never "A", "B" or "C") after every Nth letter.
    int noiseEvery = 0;
    // The three letters of every tyre in one write, at the time of its "A": a reader must take every
    // letter of a read, not just the first.
    bool together = false;
    bool silent = false; // nothing at all
};

// The sensor's letters due in the interval (after, upTo], in time order, and the time of the next one
// after `after` (infinity when none is known yet).
struct AxleEventSource
{
    std::function<std::vector<sim::AxleSensorEvent>(double after, double upTo)> events;
    std::function<double(double after)> next;
};

struct AxleTwinOptions
{
    AxleFaults faults;
    AxleEventSource source;
};

// A simulated axle-distance sensor on a pseudo-terminal: one letter per tyre event as the vehicles'
// axles cross it ("B", "C", "A" per axle, sim::LaneModel::AxleSensorEvents), each sent when it happens
// on the shared clock (sys::Now). It ignores what the station sends.
//
// Threads: openPty, then start() or run(). setFaults and the observers may be called from any thread.
class AxleTwin : public PtyTwin
{
public:
    explicit AxleTwin(AxleTwinOptions options);
    ~AxleTwin() override;

    void setFaults(const AxleFaults& faults);
    int lettersSent() const;
    static constexpr size_t kSentKept = 64 * 1024;
    // The bytes sent, letters and noise, in order (the last kSentKept).
    std::string sent() const;

protected:
    double produce(double now) override;
    void received(std::string_view, double) override {}

private:
    AxleTwinOptions options_;
    double doneUpTo_ = -1;
    uint32_t noiseSeed_ = 77;
    std::string together_; // letters of the current tyre held back until its "A"

    mutable std::mutex mutex_; // guards faults_, letters_ and sent_
    AxleFaults faults_;
    int letters_ = 0;
    std::string sent_;
};

// The source of one vehicle driving through the lane: its events shifted by `clockToModel` (the
// model's time is sys::Now() + clockToModel).
AxleEventSource AxleEventsOf(std::vector<sim::AxleSensorEvent> events, double clockToModel);

} // namespace twins
