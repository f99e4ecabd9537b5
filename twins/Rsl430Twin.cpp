#include "twins/Rsl430Twin.h"

#include "sys/Clock.h"
#include "sys/Sleep.h"
#include "sys/Tcp.h"
#include "sys/Udp.h"
#include "twins/Log.h"
#include "twins/Rsl430Encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

namespace twins {

namespace {

constexpr int kMaxSleepMs = 20; // how quickly a stop request is seen
// A twin held up for longer than this (a machine far too busy) leaves out the scans it missed.
constexpr double kLongestCatchUpS = 1.0;

} // namespace

Rsl430Twin::Rsl430Twin(Rsl430TwinOptions options)
    : options_(std::move(options)), periodS_(1.0 / std::clamp(options_.rateHz, 0.1, 1000.0)),
      faults_(options_.faults)
{
    if (!options_.ranges)
        options_.ranges = EmptySweep(25000, 5500);
}

Rsl430Twin::~Rsl430Twin()
{
    stop();
}

bool Rsl430Twin::open(const std::string& from, const std::string& to, std::uint16_t toPort,
                      std::string& error)
{
    const auto source = sys::ParseIPv4(from.c_str());
    const auto target = sys::ParseIPv4(to.c_str());
    if (!source || !target) {
        error = "not an IPv4 address: " + (source ? to : from);
        return false;
    }
    socket_ = sys::BindUdp(*source, 0);
    if (!socket_.valid()) {
        error = "cannot bind to " + from + ": " + std::strerror(errno);
        return false;
    }
    to_ = *target;
    toPort_ = toPort;
    return true;
}

void Rsl430Twin::start()
{
    if (thread_.joinable())
        return;
    stopRequested_ = false;
    thread_ = std::thread([this] { run(stopRequested_); });
}

void Rsl430Twin::stop()
{
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Rsl430Twin::setFaults(const Rsl430Faults& faults)
{
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

std::uint32_t Rsl430Twin::scansSent() const
{
    std::lock_guard lock(mutex_);
    return scans_;
}

std::uint32_t Rsl430Twin::datagramsSent() const
{
    std::lock_guard lock(mutex_);
    return datagrams_;
}

void Rsl430Twin::send(const std::string& datagram)
{
    // Loopback takes every datagram; a full buffer only loses this one, as UDP may.
    const sys::IoResult r =
        sys::SendDatagram(socket_.get(), to_, toPort_, datagram.data(), int(datagram.size()));
    std::lock_guard lock(mutex_);
    if (r.status == sys::IoStatus::Done)
        ++datagrams_;
}

void Rsl430Twin::sendScan(double takenAt)
{
    Rsl430Faults faults;
    std::uint32_t n = 0;
    {
        std::lock_guard lock(mutex_);
        faults = faults_;
        n = ++scans_;
    }
    std::array<std::uint16_t, rsl::kScanValues + 1> ranges{};
    const double time = options_.onClock ? takenAt : (n - 1) * periodS_;
    options_.ranges(time, 0.0, kStepDegrees, std::span(ranges).first(rsl::kScanValues));
    auto halves = rsl::ScanDatagrams(n, std::span(ranges).first<rsl::kScanValues>());
    auto every = [n](int count) { return count > 0 && n % std::uint32_t(count) == 0; };
    if (every(faults.wrongSizeEvery))
        halves[0] =
            rsl::Datagram(rsl::kMeasurementKind, 0, n, std::span(ranges).first(rsl::kPart0Values + 1));

    const std::string late = std::exchange(late_, {});
    if (every(faults.lateEvery)) {
        send(halves[0]);
        late_ = halves[1];
    } else if (every(faults.swapEvery)) {
        send(halves[1]);
        send(halves[0]);
    } else {
        send(halves[0]);
        send(halves[1]);
    }
    if (!late.empty())
        send(late);
}

void Rsl430Twin::run(const std::atomic<bool>& stopRequested)
{
    if (!socket_.valid())
        return;
    double nextScanAt = sys::Now();
    while (!stopRequested) {
        const double now = sys::Now();
        if (now >= nextScanAt) {
            // Each scan shows the lane at the moment it is due; a twin held up sends the scans it owes
            // together (held up for long, it leaves them out).
            if (now - nextScanAt > kLongestCatchUpS)
                nextScanAt = now;
            const double takenAt = nextScanAt;
            nextScanAt += periodS_;
            if (options_.scanLimit == 0 || scansSent() < options_.scanLimit)
                sendScan(takenAt);
            else if (!late_.empty())
                send(std::exchange(late_, {})); // the held-back half of the last scan
            continue;
        }
        sys::SleepMs(std::min(kMaxSleepMs, std::max(1, int(std::ceil((nextScanAt - now) * 1000.0)))));
    }
}

} // namespace twins
