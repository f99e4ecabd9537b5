/*
 * Reads the distance sensor on the configured serial port through a background thread. start reads
 * the port number and baud rate from the settings, opens a fresh cnComm and hands its raw pointer
 * to readLoop. readLoop feeds each read chunk to an OdsReadings and publishes the distance, speed
 * and count through atomics and track_. After silenceMs without a reading it closes the port and
 * reopens it with growing waits. stop clears running_, joins the thread and only then closes the
 * port, so the thread never outlives the cnComm it uses.
 */
#include "drivers/serial/OdsReader.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/serial/Log.h"
#include "pass/ReconnectBackoff.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"
#include "sys/Thread.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

namespace serial {

namespace keys = config::keys::ods;

OdsReader::~OdsReader()
{
    // Joins the reader thread before the members it reads from are destroyed.
    stop();
}

bool OdsReader::openPort(cnComm& port) const
{
    if (!port.open(portNumber_, kPortSetting))
        return false;
    port.setBufferSizes(kInQueue, kOutQueue);
    // A refused rate still leaves the port open at the rate it already runs, so the open counts as
    // a success.
    if (!port.setState(baudRate_, 8, 'n', 1))
        qCWarning(lcSerial, "distance sensor: baud rate %d refused, staying at %d", baudRate_,
                  port.state().baudRate);
    return true;
}

bool OdsReader::start()
{
    // Must run before taking controlMutex_: stop takes the same non-recursive mutex itself.
    stop();
    std::lock_guard lock(controlMutex_);
    // An unreadable setting gives port 0, which cnComm::open refuses, so start returns false.
    portNumber_ = PortNumberFromText(config::SettingText(keys::ComPort).toStdString());
    baudRate_ = config::SettingText(keys::Baudrate).trimmed().toInt();
    // Replacing port_ destroys the previous cnComm only after stop has joined the thread that used
    // it.
    port_ = std::make_unique<cnComm>(true);
    if (!openPort(*port_))
        return false;

    open_ = true;
    readings_ = 0;
    track_.clear();
    // Set before the thread starts, so readLoop's first check of running_ lets it run.
    running_ = true;
    try {
        // The thread gets a raw pointer; port_ keeps ownership and is not replaced before stop has
        // joined this thread.
        thread_ = std::thread(&OdsReader::readLoop, this, port_.get());
    } catch (const std::system_error& e) {
        qCWarning(lcSerial, "distance sensor: cannot start the reader thread: %s", e.what());
        running_ = false;
        open_ = false;
        port_->close();
        return false;
    }
    return true;
}

void OdsReader::stop()
{
    // Both flags drop before the lock, so readLoop and pause see the request and the join can
    // finish, and the getters report nothing at once.
    running_ = false;
    open_ = false;
    std::lock_guard lock(controlMutex_);
    if (thread_.joinable())
        thread_.join();
    if (port_)
        port_->close();
}

std::optional<int> OdsReader::reading() const
{
    if (!open_)
        return std::nullopt;
    return distance_.load();
}

std::optional<int> OdsReader::readingAt(double time) const
{
    if (!open_)
        return std::nullopt;
    // Uses the track's value for that moment when it has one, otherwise the newest distance.
    if (const std::optional<int> d = track_.at(time))
        return d;
    return distance_.load();
}

bool OdsReader::pause(int milliseconds) const
{
    // Short steps make stop wait at most about kReadWaitMs; 50 ms sleeps 20, 20 and 10.
    for (int slept = 0; slept < milliseconds && running_; slept += kReadWaitMs)
        sys::SleepMs(std::min(kReadWaitMs, milliseconds - slept));
    return running_;
}

void OdsReader::readLoop(cnComm* port)
{
    // The distance feeds both side scanners: on machines with room for it, a processor of its own.
    const int processors = sys::ProcessorCount();
    // Pins to the last processor only on four- or eight-processor machines; other counts leave the
    // thread unpinned.
    if (processors == 8 || processors == 4)
        sys::PinCurrentThread(processors - 1);
    std::vector<char> buffer(kReadBufferSize);
    OdsReadings readings;
    // OdsReadings gets seconds since this start, while track_ gets the absolute sys::Now time.
    const double clockStart = sys::Now();
    double lastReadingAt = clockStart;
    engine::ReconnectBackoff backoff(linkWaits_.reconnectFirstMs, linkWaits_.reconnectLongestMs);
    while (running_) {
        if (!port->isOpen()) {
            // Each failed attempt lengthens the next wait; false means stop was asked during the
            // wait.
            if (!pause(backoff.next()))
                break;
            // A failed reopen leaves the port closed, so the next pass waits longer and tries
            // again.
            if (!openPort(*port))
                continue;
            // A new stream: the half line before the loss is no part of it. The sensor counts as there
            // again with its first reading.
            readings = OdsReadings{};
            track_.clear();
            // Restarts the silence timer; open_ stays false until the first reading sets it.
            lastReadingAt = sys::Now();
            ++reconnections_;
            qCInfo(lcSerial, "distance sensor: port %d open again", portNumber_);
            continue;
        }
        port->waitReceive(kReadWaitMs);
        const int n = port->read(buffer.data(), unsigned(buffer.size()), kReadWaitMs);
        const double now = sys::Now();
        // Take is false when the chunk completes no line and is too short to count as a cut-short
        // reading.
        if (n > 0 && readings.Take(std::string_view(buffer.data(), size_t(n)), now - clockStart)) {
            distance_ = readings.distance();
            speed_ = readings.speed();
            readings_ = readings.readings();
            track_.add(now, readings.distance());
            lastReadingAt = now;
            // After a good reading the next loss starts again from the first, shortest wait.
            backoff.reset();
            open_ = true;
            continue;
        }
        // A silenceMs of 0 or less turns the check off; with 3000 the port is dropped after 3.0 s
        // without a reading.
        if (linkWaits_.silenceMs > 0 && now - lastReadingAt > linkWaits_.silenceMs / 1000.0) {
            // Only the first silence after a reading warns and counts a loss; later silences
            // before a reading find open_ already false.
            if (open_) {
                qCWarning(lcSerial, "distance sensor: no reading for %d ms; port %d is lost and opened again",
                          linkWaits_.silenceMs, portNumber_);
                ++losses_;
            }
            open_ = false;
            port->close();
        }
    }
    // However the loop ends, the link reads as down.
    open_ = false;
}

} // namespace serial
