#pragma once

#include "sys/Fd.h"

#include <atomic>
#include <deque>
#include <string>
#include <string_view>
#include <thread>

namespace twins {

// The transport shared by the serial twins: a pseudo-terminal whose slave a driver opens as its
// serial port, a queue of outgoing chunks each with the time it may leave, and the loop that sends
// them, passes the driver's bytes on and asks the device for its next output.
//
// Threads: openPty, then start() (own thread) or run() (calling thread). A derived twin calls
// stop() in its destructor, before its own members go.
class PtyTwin
{
public:
    PtyTwin() = default;
    virtual ~PtyTwin();
    PtyTwin(const PtyTwin&) = delete;
    PtyTwin& operator=(const PtyTwin&) = delete;

    // Creates the pseudo-terminal; with a link, also a symbolic link of that name to it (replacing
    // an older link), which goes with the twin. False with a reason.
    bool openPty(std::string& error, const std::string& link = {});
    const std::string& ptyPath() const { return ptyPath_; }

    void start();
    void stop();
    void run(const std::atomic<bool>& stopRequested);

protected:
    // Produces the output due at `now` (through send) and returns when the next output is due.
    virtual double produce(double now) = 0;
    // Bytes the driver wrote, received at `now`.
    virtual void received(std::string_view bytes, double now) = 0;
    // Queues bytes to leave at `releaseAt` (not before anything queued earlier).
    void send(std::string bytes, double releaseAt);

private:
    struct Chunk
    {
        std::string bytes;
        double releaseAt = 0.0;
    };

    void flush(double now);
    void readDriver(double now);

    sys::UniqueFd master_;
    sys::UniqueFd slave_; // held open so that the master never sees a hang-up
    std::string ptyPath_;
    std::string link_;
    std::deque<Chunk> queue_;
    size_t queuedBytes_ = 0;
    size_t sentOffset_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::thread thread_;
};

} // namespace twins
