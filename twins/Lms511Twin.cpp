#include "twins/Lms511Twin.h"

#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Poll.h"
#include "sys/Tcp.h"
#include "twins/Log.h"
#include "twins/SickEncoding.h"

#include <algorithm>
#include <cmath>
#include <poll.h>
#include <utility>

namespace twins {

namespace {

// A twin held up for longer than this (a machine far too busy) leaves out the scans it missed.
constexpr double kLongestCatchUpS = 1.0;

constexpr int kMaxPollMs = 20; // how quickly a stop request is seen
constexpr size_t kMaxQueuedBytes = 1 << 20;
constexpr int kBacklog = 4;

} // namespace

Lms511Twin::Lms511Twin(Lms511TwinOptions options)
    : options_(std::move(options)), periodS_(1.0 / std::clamp(options_.rateHz, 0.1, 1000.0)),
      device_(options_.device), faults_(options_.faults)
{
}

Lms511Twin::~Lms511Twin()
{
    stop();
}

bool Lms511Twin::listenTcp(const std::string& address, std::uint16_t port, std::string& error)
{
    listener_ = sys::ListenTcp(address, port, kBacklog, error);
    if (!listener_.valid())
        return false;
    port_ = sys::LocalPort(listener_.get());
    return true;
}

void Lms511Twin::start()
{
    if (thread_.joinable())
        return;
    stopRequested_ = false;
    thread_ = std::thread([this] { run(stopRequested_); });
}

void Lms511Twin::stop()
{
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Lms511Twin::setFaults(const Lms511Faults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

std::vector<std::string> Lms511Twin::commands() const
{
    std::lock_guard lock(mutex_);
    return device_.commands();
}

std::uint32_t Lms511Twin::scansProduced() const
{
    std::lock_guard lock(mutex_);
    return device_.scansProduced();
}

int Lms511Twin::valuesPerScan() const
{
    std::lock_guard lock(mutex_);
    return device_.valueCount();
}

int Lms511Twin::connectionsAccepted() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void Lms511Twin::acceptPeer()
{
    if (sys::WaitReadable(listener_.get(), kMaxPollMs) != sys::WaitResult::Ready)
        return;
    sys::UniqueFd fd = sys::AcceptTcp(listener_.get());
    if (!fd.valid())
        return;
    // Small writes must leave at once, or the pieces of a split telegram would be joined again.
    sys::SetNoDelay(fd.get());
    peer_ = std::move(fd);
    out_.clear();
    heldBack_.clear();
    wasSending_ = false;
    std::lock_guard lock(mutex_);
    ++connections_;
    qCInfo(lcTwins, "lms511: client connected");
}

void Lms511Twin::dropPeer()
{
    peer_.reset();
    out_.clear();
    heldBack_.clear();
    std::lock_guard lock(mutex_);
    device_.disconnected();
    qCInfo(lcTwins, "lms511: client connection closed");
}

bool Lms511Twin::readPeer()
{
    char buffer[1024];
    const sys::IoResult r = sys::ReceiveSome(peer_.get(), buffer, sizeof buffer);
    if (r.status == sys::IoStatus::Closed || r.status == sys::IoStatus::Failed) {
        dropPeer();
        return false;
    }
    if (r.status != sys::IoStatus::Done)
        return false;
    std::lock_guard lock(mutex_);
    // An answer never overtakes the rest of a split telegram.
    std::string replies = device_.receive(std::string_view(buffer, size_t(r.count)));
    if (!replies.empty()) {
        out_ += std::exchange(heldBack_, {});
        out_ += replies;
    }
    return true;
}

void Lms511Twin::hearLastWordsAndDrop()
{
    // A client that closes right after its last command must still have it heard.
    for (int i = 0; i < 64 && peer_.valid() && readPeer(); ++i) {
    }
    if (peer_.valid())
        dropPeer();
}

std::string Lms511Twin::garbage()
{
    std::string bytes;
    const int count = 1 + int(garbageSeed_ % 9);
    for (int i = 0; i < count; ++i) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        char byte = char(garbageSeed_ >> 16);
        // A stray frame byte would open or close a telegram.
        if (byte == sick::kStx || byte == sick::kEtx)
            byte = 'x';
        bytes += byte;
    }
    return bytes;
}

void Lms511Twin::produceScan(double takenAt)
{
    std::string telegram;
    Lms511Faults faults;
    std::uint32_t n = 0;
    {
        std::lock_guard lock(mutex_);
        telegram = device_.nextScan(options_.onClock ? takenAt : device_.scansProduced() * periodS_);
        n = device_.scansProduced();
        faults = faults_;
    }
    auto every = [n](int count) { return count > 0 && n % std::uint32_t(count) == 0; };
    // Where a telegram is cut varies from scan to scan and includes the first few bytes.
    const size_t cut = 1 + (size_t(n) * 37) % (telegram.size() - 1);
    out_ += std::exchange(heldBack_, {});
    if (every(faults.garbageEvery))
        out_ += garbage();
    if (every(faults.brokenEvery)) {
        out_ += telegram.substr(0, cut);
    } else if (faults.split) {
        out_ += telegram.substr(0, cut);
        heldBack_ = telegram.substr(cut);
    } else {
        out_ += telegram;
    }
}

void Lms511Twin::flush()
{
    while (peer_.valid() && !out_.empty()) {
        const sys::IoResult r =
            sys::SendSome(peer_.get(), out_.data(), int(std::min<size_t>(out_.size(), 65536)));
        if (r.status == sys::IoStatus::WouldBlock)
            return;
        if (r.status != sys::IoStatus::Done) {
            hearLastWordsAndDrop();
            return;
        }
        out_.erase(0, size_t(r.count));
    }
}

void Lms511Twin::run(const std::atomic<bool>& stopRequested)
{
    while (!stopRequested) {
        if (!peer_.valid()) {
            if (!listener_.valid())
                return;
            acceptPeer();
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
        if (!sending)
            out_ += std::exchange(heldBack_, {});
        wasSending_ = sending;
        if (sending && now >= nextScanAt_) {
            // Each scan shows the lane at the moment it is due; a twin held up sends the scans it owes
            // together (held up for long, it leaves them out).
            if (now - nextScanAt_ > kLongestCatchUpS)
                nextScanAt_ = now;
            const double takenAt = nextScanAt_;
            nextScanAt_ += periodS_;
            if (options_.scanLimit == 0 || scansProduced() < options_.scanLimit)
                produceScan(takenAt);
            else
                out_ += std::exchange(heldBack_, {}); // the end of the last split telegram
            if (nextScanAt_ <= now)
                continue;
        }
        if (out_.size() > kMaxQueuedBytes) {
            qCWarning(lcTwins, "lms511: the client does not read; dropping it");
            dropPeer();
            continue;
        }
        flush();
        if (!peer_.valid())
            continue;

        now = sys::Now();
        double until = now + kMaxPollMs / 1000.0;
        if (sending)
            until = std::min(until, nextScanAt_);
        pollfd p{peer_.get(), short(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
        const int ready = ::poll(&p, 1, std::max(0, int(std::ceil((until - now) * 1000.0))));
        if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)))
            readPeer();
    }
}

} // namespace twins
