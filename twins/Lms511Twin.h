#pragma once

#include "sys/Fd.h"
#include "twins/Lms511Device.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twins {

// Faults the twin can put into its stream. A count N means "every Nth telegram"; 0 switches the
// fault off.
struct Lms511Faults
{
    int garbageEvery = 0; // stray bytes (never STX or ETX) just before the telegram, in the same write
    // Every telegram is cut in two; its rest leaves with the beginning of the next one, so that one
    // read ends in the middle of a telegram and the next holds its end and the next one's start.
    bool split = false;
    int brokenEvery = 0; // the telegram is cut off partway and never completed; the next one follows
};

struct Lms511TwinOptions
{
    double rateHz = 25.0;
    std::uint32_t scanLimit = 0; // stop streaming after this many scans (0: never)
    // Scan times are readings of sys::Now (a lane shared with other twins), not the time since the
    // stream began.
    bool onClock = false;
    Lms511Faults faults;
    Lms511Settings device;
};

// A simulated SICK LMS511 on a loopback TCP port, speaking CoLa A (Lms511Device) and streaming one
// scan-data telegram per scan at the configured rate while its client has subscribed. One client
// at a time; a new client starts logged out and unsubscribed, the scan counters go on. Scan k
// (from 1) is taken (k - 1) / rate seconds into the stream, so the ranges do not depend on timing
// (unless the scans go by the clock, onClock).
//
// Threads: listenTcp, then start() (own thread) or run() (calling thread). setFaults and the
// observers may be called from any thread.
class Lms511Twin
{
public:
    explicit Lms511Twin(Lms511TwinOptions options);
    ~Lms511Twin();
    Lms511Twin(const Lms511Twin&) = delete;
    Lms511Twin& operator=(const Lms511Twin&) = delete;

    // Listens on address:port (port 0 takes a free one, see port()). False with a reason.
    bool listenTcp(const std::string& address, std::uint16_t port, std::string& error);
    std::uint16_t port() const { return port_; }

    void start();
    void stop();
    void run(const std::atomic<bool>& stopRequested);

    void setFaults(const Lms511Faults& faults);

    std::vector<std::string> commands() const;
    std::uint32_t scansProduced() const;
    // Values per channel of a scan under the current output range.
    int valuesPerScan() const;
    int connectionsAccepted() const;

private:
    void acceptPeer();
    void dropPeer();
    // Reads once and answers; false when nothing was read (the client may be gone).
    bool readPeer();
    void hearLastWordsAndDrop();
    // The scan taken at `takenAt` (on the clock, or the stream's own time).
    void produceScan(double takenAt);
    void flush();
    std::string garbage();

    Lms511TwinOptions options_;
    double periodS_;
    sys::UniqueFd listener_;
    sys::UniqueFd peer_;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_; // guards device_, faults_ and connections_
    Lms511Device device_;
    Lms511Faults faults_;
    int connections_ = 0;

    std::string out_;      // bytes waiting for the socket
    std::string heldBack_; // the rest of a split telegram
    double nextScanAt_ = 0.0;
    bool wasSending_ = false;
    std::uint32_t garbageSeed_ = 2111;

    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

} // namespace twins
