#pragma once

#include "sys/Fd.h"
#include "twins/SweepRangeSource.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace twins {

// Faults the twin can put into its stream. A count N means "every Nth scan"; 0 switches it off.
struct Rsl430Faults
{
    int wrongSizeEvery = 0; // the scan's first half carries one value too many (1002 bytes)
    int lateEvery = 0;      // the scan's second half is sent after the next scan's two halves
    int swapEvery = 0;      // the scan's second half is sent before its first
};

struct Rsl430TwinOptions
{
    double rateHz = 25.0;
    std::uint32_t scanLimit = 0; // stop after this many scans (0: never)
    // Scan times are readings of sys::Now (a lane shared with other twins), not the time since the
    // stream began.
    bool onClock = false;
    Rsl430Faults faults;
    SweepRangeSource ranges; // empty: an empty lane 25 m long seen from 5.5 m
};

// A simulated Leuze RSL 430 that streams its measurement data as UDP datagrams to the station: two
// halves per scan (RSL 430 layout, Rsl430Encoding.h), scans numbered from 1, scan k taken
// (k - 1) / rate seconds into the stream (or at the clock's time, onClock), covering 0 to 90 degrees
// from straight down at 0.1 degree.
// It takes no commands.
//
// Threads: open, then start() (own thread) or run() (calling thread). setFaults and the observers
// may be called from any thread.
class Rsl430Twin
{
public:
    static constexpr double kStepDegrees = 0.1;

    explicit Rsl430Twin(Rsl430TwinOptions options);
    ~Rsl430Twin();
    Rsl430Twin(const Rsl430Twin&) = delete;
    Rsl430Twin& operator=(const Rsl430Twin&) = delete;

    // Binds the sending socket to `from` (port 0: any) and aims at to:toPort. False with a reason.
    bool open(const std::string& from, const std::string& to, std::uint16_t toPort, std::string& error);

    void start();
    void stop();
    void run(const std::atomic<bool>& stopRequested);

    void setFaults(const Rsl430Faults& faults);
    std::uint32_t scansSent() const;
    std::uint32_t datagramsSent() const;

private:
    // The scan taken at `takenAt` (on the clock, or the stream's own time).
    void sendScan(double takenAt);
    void send(const std::string& datagram);

    Rsl430TwinOptions options_;
    double periodS_;
    sys::UniqueFd socket_;
    std::uint32_t to_ = 0;
    std::uint16_t toPort_ = 0;

    mutable std::mutex mutex_; // guards faults_ and the counters
    Rsl430Faults faults_;
    std::uint32_t scans_ = 0;
    std::uint32_t datagrams_ = 0;
    std::string late_; // a held-back second half

    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

} // namespace twins
