#include "twins/Rod4Twin.h"

#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Sleep.h"
#include "sys/Tcp.h"
#include "sys/Tty.h"
#include "twins/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>

namespace twins {

namespace {

constexpr int kMaxPollMs = 20;       // how quickly a stop request is seen by run()
constexpr int kIdlePollMs = 60000;   // own thread: stop() wakes it, so it need not look
constexpr double kSplitGapS = 0.004; // long enough for the halves to arrive in separate reads
constexpr size_t kMaxQueuedBytes = 1 << 20;
// A twin held up for longer than this (a machine far too busy) does not send the scans it missed;
// its counter moves on, as a real scanner's does when it cannot get its telegrams out.
constexpr double kLongestCatchUpS = 1.0;
constexpr int kBacklog = 4;

} // namespace

Rod4Twin::Rod4Twin(Rod4TwinOptions options)
    : options_(std::move(options)), periodS_(1.0 / std::clamp(options_.rateHz, 0.1, 10000.0)),
      device_(options_.format, options_.ranges), faults_(options_.faults)
{
}

Rod4Twin::~Rod4Twin()
{
    stop();
}

bool Rod4Twin::listenTcp(const std::string& address, uint16_t port, std::string& error)
{
    listener_ = sys::ListenTcp(address, port, kBacklog, error);
    if (!listener_.valid())
        return false;
    port_ = sys::LocalPort(listener_.get());
    return true;
}

bool Rod4Twin::openPty(std::string& error)
{
    sys::PtyPair pair;
    if (!sys::OpenPty(pair)) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    peer_ = std::move(pair.master);
    ptySlave_ = std::move(pair.slave);
    ptyPath_ = pair.slavePath;
    pty_ = true;
    clientConnected_ = true;
    return true;
}

void Rod4Twin::start()
{
    if (thread_.joinable())
        return;
    stopRequested_ = false;
    wake_.Clear();
    thread_ = std::thread([this] { serve(stopRequested_, wake_.valid() ? kIdlePollMs : kMaxPollMs); });
}

void Rod4Twin::stop()
{
    stopRequested_ = true;
    wake_.Signal();
    if (thread_.joinable())
        thread_.join();
}

void Rod4Twin::run(const std::atomic<bool>& stopRequested)
{
    serve(stopRequested, kMaxPollMs);
}

void Rod4Twin::closeTcp()
{
    if (pty_)
        return;
    if (peer_.valid())
        dropPeer();
    listener_.reset();
}

void Rod4Twin::setFaults(const Rod4Faults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

Rod4Faults Rod4Twin::faults() const
{
    std::lock_guard lock(mutex_);
    return faults_;
}

bool Rod4Twin::sending() const
{
    std::lock_guard lock(mutex_);
    return device_.sending();
}

std::vector<std::string> Rod4Twin::commands() const
{
    std::lock_guard lock(mutex_);
    return device_.commands();
}

uint32_t Rod4Twin::scansProduced() const
{
    std::lock_guard lock(mutex_);
    return device_.scansProduced();
}

int Rod4Twin::connectionsAccepted() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void Rod4Twin::acceptPeer(int maxPollMs)
{
    pollfd p[2] = {{listener_.get(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
    if (::poll(p, wake_.valid() ? 2 : 1, maxPollMs) <= 0 || !(p[0].revents & POLLIN))
        return;
    sys::UniqueFd fd = sys::AcceptTcp(listener_.get());
    if (!fd.valid())
        return;
    // Small writes must leave at once, or split telegrams would be joined again on the way.
    sys::SetNoDelay(fd.get());
    peer_ = std::move(fd);
    clientConnected_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    sentOffset_ = 0;
    std::lock_guard lock(mutex_);
    ++connections_;
    // The scanner scanned on while nobody listened: those scans are gone, its counter moved on.
    if (wasSending_ && device_.sending()) {
        const double missed = std::floor((sys::Now() - nextScanAt_) / periodS_);
        if (missed > 0) {
            device_.skipScans(uint32_t(missed));
            nextScanAt_ += missed * periodS_;
        }
    }
    qCInfo(lcTwins, "%s: client connected", options_.name.c_str());
}

void Rod4Twin::dropPeer()
{
    if (pty_) {
        queue_.clear();
        queuedBytes_ = 0;
        sentOffset_ = 0;
        return;
    }
    peer_.reset();
    clientConnected_ = false;
    queue_.clear();
    queuedBytes_ = 0;
    sentOffset_ = 0;
    qCInfo(lcTwins, "%s: client connection closed", options_.name.c_str());
}

void Rod4Twin::enqueue(std::string bytes, double releaseAt, bool closeAfter)
{
    if (!queue_.empty())
        releaseAt = std::max(releaseAt, queue_.back().releaseAt);
    queuedBytes_ += bytes.size();
    queue_.push_back(Chunk{std::move(bytes), releaseAt, closeAfter});
}

void Rod4Twin::readPeer()
{
    char buffer[1024];
    const sys::IoResult r = pty_ ? sys::ReadSome(peer_.get(), buffer, sizeof buffer)
                                 : sys::ReceiveSome(peer_.get(), buffer, sizeof buffer);
    if (r.status == sys::IoStatus::Closed || r.status == sys::IoStatus::Failed) {
        if (pty_)
            sys::SleepMs(kMaxPollMs); // the master reports a hang-up over and over; do not spin on it
        else
            dropPeer();
        return;
    }
    if (r.status != sys::IoStatus::Done)
        return;
    std::string replies;
    {
        std::lock_guard lock(mutex_);
        replies = device_.receive(std::string_view(buffer, size_t(r.count)));
    }
    if (!replies.empty())
        enqueue(std::move(replies), sys::Now());
}

void Rod4Twin::flush(double now)
{
    while (peer_.valid() && !queue_.empty() && queue_.front().releaseAt <= now) {
        Chunk& chunk = queue_.front();
        const char* data = chunk.bytes.data() + sentOffset_;
        const int length = static_cast<int>(chunk.bytes.size() - sentOffset_);
        const sys::IoResult r =
            pty_ ? sys::WriteSome(peer_.get(), data, length) : sys::SendSome(peer_.get(), data, length);
        if (r.status == sys::IoStatus::WouldBlock)
            return;
        if (r.status != sys::IoStatus::Done) {
            dropPeer();
            return;
        }
        sentOffset_ += size_t(r.count);
        if (sentOffset_ < chunk.bytes.size())
            return;
        const bool close = chunk.closeAfter;
        queuedBytes_ -= chunk.bytes.size();
        queue_.pop_front();
        sentOffset_ = 0;
        if (close) {
            dropPeer();
            return;
        }
    }
}

std::string Rod4Twin::garbage()
{
    const bool binary = device_.binary();
    std::string bytes;
    const int count = 1 + int(garbageSeed_ % 7);
    for (int i = 0; i < count; ++i) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        uint8_t byte = uint8_t(garbageSeed_ >> 16);
        // Stray bytes that could open a frame would take the next telegram with them.
        if (binary ? byte == 0x00 : byte == 0x02)
            byte = 0x55;
        bytes += char(byte);
    }
    return bytes;
}

void Rod4Twin::produceScan(double takenAt, double now)
{
    std::string telegram;
    Rod4Faults faults;
    uint32_t n = 0;
    {
        std::lock_guard lock(mutex_);
        telegram = device_.nextScan(takenAt);
        n = device_.scansProduced();
        faults = faults_;
        faults_.dropNext = false;
        faults_.stallNext = false;
        if (faults.junk)
            telegram = device_.junkTelegram();
    }
    auto every = [n](int count) { return count > 0 && n % uint32_t(count) == 0; };
    // Where a telegram is cut varies from scan to scan and includes the first few bytes.
    const size_t cut = 1 + (size_t(n) * 37) % (telegram.size() - 1);
    if ((every(faults.dropEvery) || faults.dropNext) && !pty_) {
        enqueue(telegram.substr(0, cut), now, true);
        return;
    }
    if (every(faults.stallEvery) || faults.stallNext) {
        // The link stalls, the scanner does not: the scans taken meanwhile queue up behind.
        enqueue(telegram.substr(0, cut), now);
        enqueue(telegram.substr(cut), now + faults.stallMs / 1000.0);
    } else if (faults.split) {
        enqueue(telegram.substr(0, cut), now);
        enqueue(telegram.substr(cut), now + kSplitGapS);
    } else {
        enqueue(std::move(telegram), now);
    }
    if (every(faults.garbageEvery))
        enqueue(garbage(), now);
}

int Rod4Twin::pollTimeoutMs(double now, int maxPollMs) const
{
    double until = now + maxPollMs / 1000.0;
    if (wasSending_)
        until = std::min(until, nextScanAt_);
    if (!queue_.empty())
        until = std::min(until, queue_.front().releaseAt);
    return std::max(0, static_cast<int>(std::ceil((until - now) * 1000.0)));
}

void Rod4Twin::serve(const std::atomic<bool>& stopRequested, int maxPollMs)
{
    while (!stopRequested) {
        if (!peer_.valid()) {
            if (!listener_.valid())
                return;
            acceptPeer(maxPollMs);
            continue;
        }
        double now = sys::Now();
        bool sending = false;
        {
            std::lock_guard lock(mutex_);
            sending = device_.sending();
        }
        if (sending && !wasSending_)
            nextScanAt_ = now;
        wasSending_ = sending;
        if (sending && now >= nextScanAt_) {
            // Each scan shows the lane at the moment it is due, however late the twin gets to it; the
            // scans of a twin held up go out together, as a scanner's telegrams held up on the way.
            const double due = std::floor((now - nextScanAt_) / periodS_);
            if (due * periodS_ > kLongestCatchUpS) {
                std::lock_guard lock(mutex_);
                device_.skipScans(uint32_t(due));
                nextScanAt_ += due * periodS_;
            }
            while (nextScanAt_ <= now) {
                produceScan(nextScanAt_, now);
                nextScanAt_ += periodS_;
            }
        }
        if (queuedBytes_ > kMaxQueuedBytes) {
            qCWarning(lcTwins, "%s: the client does not read; dropping what is queued",
                      options_.name.c_str());
            dropPeer();
            continue;
        }
        flush(now);
        if (!peer_.valid())
            continue;

        pollfd p[2] = {{peer_.get(), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
        now = sys::Now();
        if (!queue_.empty() && queue_.front().releaseAt <= now)
            p[0].events |= POLLOUT;
        const int ready = ::poll(p, wake_.valid() ? 2 : 1, pollTimeoutMs(now, maxPollMs));
        if (ready > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            readPeer();
    }
}

} // namespace twins
