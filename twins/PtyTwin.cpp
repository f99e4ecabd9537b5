/*
 * Runs a simulated serial device on the master side of a pseudo-terminal. openPty creates the pair
 * and, optionally, a symlink to the slave path. run, called directly or on start's thread, loops:
 * it calls the subclass's produce when output is due, writes queued chunks once their release time
 * passes, and hands any bytes from the station to received. Output enters through send into a
 * time-ordered queue that drops its oldest chunks past 64 KiB.
 */
#include "twins/PtyTwin.h"

#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Sleep.h"
#include "sys/Tty.h"
#include "twins/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace twins {

namespace {

constexpr int kMaxPollMs = 20; // how quickly a stop request is seen
// Nobody reads the port: like a real device the twin does not wait for the reader; old output goes.
constexpr size_t kMaxQueuedBytes = 64 * 1024;

} // namespace

// The loop is joined first, then the link created by openPty is removed.
PtyTwin::~PtyTwin()
{
    stop();
    if (!link_.empty())
        ::unlink(link_.c_str());
}

bool PtyTwin::openPty(std::string& error, const std::string& link)
{
    sys::PtyPair pair;
    if (!sys::OpenPty(pair)) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    if (!link.empty()) {
        struct stat st
        {
        };
        // Only an existing symlink is replaced; any other file at that path makes symlink fail,
        // and openPty then returns false.
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(link.c_str());
        if (::symlink(pair.slavePath.c_str(), link.c_str()) != 0) {
            error = "cannot create the link " + link + ": " + std::strerror(errno);
            return false;
        }
        link_ = link;
    }
    master_ = std::move(pair.master);
    slave_ = std::move(pair.slave);
    ptyPath_ = pair.slavePath;
    return true;
}

void PtyTwin::start()
{
    if (thread_.joinable())
        return;
    stopRequested_ = false;
    // The flag is reset before the thread starts, so a twin that was stopped can be started again;
    // run watches this same flag.
    thread_ = std::thread([this] { run(stopRequested_); });
}

void PtyTwin::stop()
{
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
}

void PtyTwin::send(std::string bytes, double releaseAt)
{
    if (bytes.empty())
        return;
    // A chunk never leaves before the one queued ahead of it, because its release time is raised
    // to that chunk's.
    if (!queue_.empty())
        releaseAt = std::max(releaseAt, queue_.back().releaseAt);
    queuedBytes_ += bytes.size();
    queue_.push_back(Chunk{std::move(bytes), releaseAt});
    // Drops the oldest chunks until the total fits, but always keeps the newest, even when it
    // alone is larger. The offset is reset because a partly written front chunk may have been
    // dropped.
    while (queuedBytes_ > kMaxQueuedBytes && queue_.size() > 1) {
        queuedBytes_ -= queue_.front().bytes.size();
        queue_.pop_front();
        sentOffset_ = 0;
    }
}

void PtyTwin::flush(double now)
{
    while (!queue_.empty() && queue_.front().releaseAt <= now) {
        Chunk& chunk = queue_.front();
        // Writing resumes from sentOffset_, so a chunk cut short by a partial write continues
        // where it stopped.
        const sys::IoResult r = sys::WriteSome(master_.get(), chunk.bytes.data() + sentOffset_,
                                               int(chunk.bytes.size() - sentOffset_));
        if (r.status != sys::IoStatus::Done)
            return; // the terminal is full (or failing): try again later
        sentOffset_ += size_t(r.count);
        if (sentOffset_ < chunk.bytes.size())
            return;
        queuedBytes_ -= chunk.bytes.size();
        queue_.pop_front();
        sentOffset_ = 0;
    }
}

void PtyTwin::readDriver(double now)
{
    char buffer[1024];
    const sys::IoResult r = sys::ReadSome(master_.get(), buffer, sizeof buffer);
    if (r.status == sys::IoStatus::Done) {
        received(std::string_view(buffer, size_t(r.count)), now);
        return;
    }
    if (r.status != sys::IoStatus::WouldBlock)
        sys::SleepMs(kMaxPollMs); // a failing master reports ready over and over; do not spin on it
}

void PtyTwin::run(const std::atomic<bool>& stopRequested)
{
    if (!master_.valid()) {
        qCWarning(lcTwins, "serial twin: no pseudo-terminal to serve");
        return;
    }
    double nextOutput = sys::Now();
    while (!stopRequested) {
        double now = sys::Now();
        if (now >= nextOutput)
            nextOutput = std::max(produce(now), now + 0.0005);
        flush(now);

        now = sys::Now();
        double until = std::min(nextOutput, now + kMaxPollMs / 1000.0);
        pollfd p{master_.get(), POLLIN, 0};
        if (!queue_.empty()) {
            if (queue_.front().releaseAt <= now)
                p.events |= POLLOUT;
            else
                until = std::min(until, queue_.front().releaseAt);
        }
        // Waits until the next output, the front chunk's release or 20 ms, whichever comes first;
        // for example, 12.3 ms left rounds up to 13 ms. POLLOUT is asked for only when a chunk is
        // already due.
        const int timeoutMs = std::max(0, int(std::ceil((until - now) * 1000.0)));
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            readDriver(sys::Now());
    }
}

} // namespace twins
