#pragma once

#include "sys/Fd.h"
#include "twins/Rod4Device.h"
#include "twins/Rod4RangeSource.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace twins {

// Faults the twin can put into its stream. A count N means "every Nth telegram"; 0 switches the
// fault off.
struct Rod4Faults
{
    int garbageEvery =
        0;              // a few stray bytes after the telegram (never a frame start, so no telegram is lost)
    bool split = false; // every telegram goes out in two writes a few milliseconds apart
    int dropEvery = 0;  // TCP: the connection is closed halfway through the telegram
    int stallEvery = 0; // the stream stops halfway through the telegram for stallMs
    int stallMs = 2000;
};

struct Rod4TwinOptions
{
    Rod4Format format = Rod4Format::AsciiPolar;
    double rateHz = 25.0;
    Rod4Faults faults;
    Rod4RangeSource ranges; // empty: an empty lane 6000 mm wide seen from 4500 mm
};

// A simulated ROD4 scanner on a loopback TCP port or on a pseudo-terminal, speaking the scanner's
// wire protocol (Rod4Device) and sending one telegram per scan at the configured rate while the
// driver has asked for scans. One TCP client at a time; a dropped client does not reset the
// scanner (it keeps sending when the next client connects, numbering on).
//
// Threads: listenTcp/openPty, then start() (own thread) or run() (calling thread). setFaults and
// the observers may be called from any thread.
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

    void start();
    void stop();
    void run(const std::atomic<bool>& stopRequested);

    void setFaults(const Rod4Faults& faults);

    std::vector<std::string> commands() const;
    uint32_t scansProduced() const;
    int connectionsAccepted() const;

private:
    struct Chunk
    {
        std::string bytes;
        double releaseAt = 0.0;
        bool closeAfter = false;
    };

    void acceptPeer();
    void dropPeer();
    void readPeer();
    void flush(double now);
    void produceScan(double now);
    void enqueue(std::string bytes, double releaseAt, bool closeAfter = false);
    std::string garbage();
    int pollTimeoutMs(double now) const;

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

    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

} // namespace twins
