#pragma once

#include "sys/Fd.h"
#include "sys/Wake.h"
#include "twins/Rod4Device.h"
#include "twins/Rod4Faults.h"
#include "twins/Rod4RangeSource.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twins {

struct Rod4TwinOptions
{
    Rod4Format format = Rod4Format::AsciiPolar;
    double rateHz = 25.0;
    Rod4Faults faults;
    Rod4RangeSource ranges;    // empty: an empty lane 6000 mm wide seen from 4500 mm
    std::string name = "rod4"; // in the log messages
};

// A simulated ROD4 scanner on a loopback TCP port or on a pseudo-terminal, speaking the scanner's
// wire protocol (Rod4Device) and sending one telegram per scan at the configured rate while the
// driver has asked for scans. Scan k is taken at a fixed time on the scanner's own clock, whenever
// the twin gets to send it (a busy machine delays the telegram, not the scan). One TCP client at a
// time; a dropped client does not reset the scanner (it keeps sending when the next client
// connects, its counter having moved on by the scans nobody received).
//
// Threads: listenTcp/openPty, then start() (own thread) or run() (calling thread). setFaults and
// the observers may be called from any thread. closeTcp and a new listenTcp only while the twin
// is not running.
class Rod4Twin
{
public:
    explicit Rod4Twin(Rod4TwinOptions options);
    ~Rod4Twin();
    Rod4Twin(const Rod4Twin&) = delete;
    Rod4Twin& operator=(const Rod4Twin&) = delete;

    // Listens on address:port (port 0 takes a free one, see port()). False with a reason.
    bool listenTcp(const std::string& address, uint16_t port, std::string& error);
    // Creates a pseudo-terminal; a driver opens ptyPath() as its serial port.
    bool openPty(std::string& error);
    uint16_t port() const { return port_; }
    const std::string& ptyPath() const { return ptyPath_; }

    // The twin's own thread serves until stop(), which returns at once; while nothing happens it
    // sleeps in poll() without waking.
    void start();
    void stop();
    // Serves on the calling thread until stopRequested is set (seen within 20 ms).
    void run(const std::atomic<bool>& stopRequested);
    // Closes the listener and the client's connection, as if the scanner's link went down. The
    // scanner itself keeps its state (configured segments, sending) and its scan counter.
    void closeTcp();

    void setFaults(const Rod4Faults& faults);
    Rod4Faults faults() const;

    std::vector<std::string> commands() const;
    uint32_t scansProduced() const;
    int connectionsAccepted() const;
    bool clientConnected() const { return clientConnected_; }
    // The driver has asked for scans ("M+" or "SB+").
    bool sending() const;

private:
    struct Chunk
    {
        std::string bytes;
        double releaseAt = 0.0;
        bool closeAfter = false;
    };

    void serve(const std::atomic<bool>& stopRequested, int maxPollMs);
    void acceptPeer(int maxPollMs);
    void dropPeer();
    void readPeer();
    void flush(double now);
    // The scan taken at `takenAt`, queued to go out from `now` on.
    void produceScan(double takenAt, double now);
    void enqueue(std::string bytes, double releaseAt, bool closeAfter = false);
    std::string garbage();
    int pollTimeoutMs(double now, int maxPollMs) const;

    Rod4TwinOptions options_;
    double periodS_;
    sys::UniqueFd listener_;
    sys::UniqueFd peer_;     // the TCP client or the pty master
    sys::UniqueFd ptySlave_; // held open so that the master never sees a hang-up
    bool pty_ = false;
    uint16_t port_ = 0;
    std::string ptyPath_;

    mutable std::mutex mutex_; // guards device_, faults_ and connections_
    Rod4Device device_;
    Rod4Faults faults_;
    int connections_ = 0;

    std::deque<Chunk> queue_;
    size_t queuedBytes_ = 0;
    size_t sentOffset_ = 0; // into queue_.front()
    double nextScanAt_ = 0.0;
    bool wasSending_ = false;
    uint32_t garbageSeed_ = 12345;

    std::atomic<bool> clientConnected_{false};
    std::atomic<bool> stopRequested_{false};
    sys::WakeEvent wake_; // readable while a stop is requested
    std::thread thread_;
};

} // namespace twins
