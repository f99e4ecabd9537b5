/*
 * Sets up the light curtain on a serial port, then reads on its own thread, cutting frames,
 * stamping them with the probe's time and distance, publishing the beam text and writing recording
 * lines. controlMutex_ guards the port, thread and probe on the callers' side; the reader thread
 * takes only stateMutex_ for the beam text and recordingMutex_ for the file. Clearing running_ is
 * the one stop signal; initialize, startReading and close join the old thread before touching the
 * port.
 */
#include "drivers/serial/CmlReader.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/serial/CmlFrames.h"
#include "drivers/serial/Log.h"
#include "pass/ReconnectBackoff.h"
#include "pass/RecordFormat.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

namespace serial {

namespace keys = config::keys::lightCurtain;

CmlReader::CmlReader() = default;

CmlReader::~CmlReader()
{
    // close ends the reader, which closes the recording as it leaves; stopRecording closes one
    // started while no reader ran.
    close();
    stopRecording();
}

int CmlReader::initialize()
{
    // A repeated initialize first ends a running reader and drops the old port.
    close();
    const int port = PortNumberFromText(config::SettingText(keys::ComPort).toStdString());
    // Text that is no number gives 0.
    interval_ = config::SettingText(keys::Interval).trimmed().toInt();
    rayBytes_ = config::SettingText(keys::NumberOfRay).trimmed().toInt();
    cnComm* comm = nullptr;
    {
        std::lock_guard lock(controlMutex_);
        portNumber_ = port;
        port_ = std::make_unique<cnComm>(true);
        if (!openPort())
            return InitPortNotOpen;
        // The configuration, which sleeps between writes, runs through this pointer after the lock
        // is released.
        comm = port_.get();
    }

    configure(*comm);
    {
        std::lock_guard lock(stateMutex_);
        beamStates_.clear();
    }
    if (!startReading())
        return InitThreadFailed;
    // The trial read: the thread reads for trialReadMs, is told to stop and joined; the port stays
    // open for a later startReading.
    sys::SleepMs(waits_.trialReadMs);
    running_ = false;
    {
        std::lock_guard lock(controlMutex_);
        joinReader();
    }
    const size_t decoded = beamStates().size();
    // No frame within the trial leaves the text empty; a text shorter than two characters counts
    // the same.
    if (decoded < 2) {
        qCWarning(lcSerial, "light curtain on COM%d: no frame within %d ms", port, waits_.trialReadMs);
        return InitNoData;
    }
    return InitOk;
}

void CmlReader::configure(cnComm& port) const
{
    // With the default waits the three frames take at least 3 × (20 × 1 + 200) = 660 ms.
    for (const auto frame : cml::ConfigurationFrames()) {
        for (int i = 0; i < kConfigurationCopies; ++i) {
            port.write(reinterpret_cast<const char*>(frame.data()), int(frame.size()));
            sys::SleepMs(waits_.betweenWritesMs);
        }
        sys::SleepMs(waits_.afterConfigurationMs);
    }
}

bool CmlReader::openPort()
{
    return openPort(*port_);
}

bool CmlReader::openPort(cnComm& port) const
{
    if (!port.open(portNumber_, kPortSetting))
        return false;
    // Queue sizes are set only once the port has opened.
    port.setBufferSizes(kInQueue, kOutQueue);
    return true;
}

bool CmlReader::pause(int milliseconds) const
{
    // Example: pause(50) sleeps 20, 20 and 10 ms, checking running_ before each step; false means
    // a stop was asked for.
    for (int slept = 0; slept < milliseconds && running_; slept += kReadWaitMs)
        sys::SleepMs(std::min(kReadWaitMs, milliseconds - slept));
    return running_;
}

void CmlReader::joinReader()
{
    if (thread_.joinable())
        thread_.join();
}

bool CmlReader::startReading()
{
    std::lock_guard lock(controlMutex_);
    {
        std::lock_guard state(stateMutex_);
        beamStates_.clear();
    }
    // An ended thread must still be joined before thread_ is assigned again, since assigning over
    // a joinable std::thread terminates the program.
    if (thread_.joinable()) {
        if (running_)
            return true;
        joinReader(); // told to stop; it ends after its current read
    }
    // After close port_ is null, so port and beam bytes are read from the settings again; the
    // interval is not.
    if (!port_) {
        port_ = std::make_unique<cnComm>(true);
        portNumber_ = PortNumberFromText(config::SettingText(keys::ComPort).toStdString());
        rayBytes_ = config::SettingText(keys::NumberOfRay).trimmed().toInt();
    }
    if (!port_->isOpen() && !openPort())
        return false;
    // Set before the thread starts so readLoop's loop runs, and cleared again if it cannot start.
    running_ = true;
    try {
        // The thread gets a copy of probe_ taken under the lock, so later probe setters take
        // effect only at the next start.
        thread_ = std::thread(&CmlReader::readLoop, this, port_.get(), probe_);
    } catch (const std::system_error& e) {
        qCWarning(lcSerial, "light curtain: cannot start the reader thread: %s", e.what());
        running_ = false;
        return false;
    }
    return true;
}

void CmlReader::stopReading()
{
    // Only the flag: the caller never waits, and the thread ends after its current read or pause
    // step.
    running_ = false;
}

void CmlReader::setRunning(bool running)
{
    if (running)
        startReading();
    else
        stopReading();
}

void CmlReader::close()
{
    running_ = false;
    std::lock_guard lock(controlMutex_);
    joinReader();
    if (port_)
        port_->close();
    // The port is deleted only after the join, so the reader never holds a deleted port.
    port_.reset();
}

bool CmlReader::isOpen() const
{
    std::lock_guard lock(controlMutex_);
    return port_ && port_->isOpen();
}

void CmlReader::setFrontScanner(engine::FrontScannerDevice* front)
{
    std::lock_guard lock(controlMutex_);
    front_ = front;
    updateProbe();
}

void CmlReader::setDistanceSensor(engine::DistanceSensorDevice* sensor)
{
    std::lock_guard lock(controlMutex_);
    sensor_ = sensor;
    updateProbe();
}

void CmlReader::updateProbe()
{
    engine::FrontScannerDevice* front = front_;
    engine::DistanceSensorDevice* sensor = sensor_;
    // Without a probe readLoop leaves distance_ and scanTime_ as they were.
    if (!front && !sensor) {
        probe_ = nullptr;
        return;
    }
    // The pointers are captured by value; the sensor's reading wins over the front scanner's
    // distance.
    probe_ = [front, sensor]() -> std::optional<int> {
        // The sensor reads only while its port is open, which the engine opens only when the front
        // scanner cannot be connected: then it stands in for the front scanner.
        if (sensor)
            if (const std::optional<int> reading = sensor->reading())
                return reading;
        if (front && front->state() == engine::kStateMeasuring)
            return front->distance();
        return std::nullopt;
    };
}

void CmlReader::setDistanceProbe(DistanceProbe probe)
{
    std::lock_guard lock(controlMutex_);
    // A later setFrontScanner or setDistanceSensor rebuilds the probe from the devices and
    // replaces this one.
    front_ = nullptr;
    sensor_ = nullptr;
    probe_ = std::move(probe);
}

void CmlReader::recordingFailed(const char* what)
{
    // Only the first failure is logged until startRecording or stopRecording resets the flag.
    if (!recordingFailed_)
        qCWarning(lcSerial, "light curtain recording %s: %s (%s); the pass is incomplete",
                  recording_ ? qPrintable(recording_->fileName()) : "", what,
                  recording_ ? qPrintable(recording_->errorString()) : "");
    recordingFailed_ = true;
}

void CmlReader::closeRecording()
{
    if (!recording_)
        return;
    // A failed flush or close is flagged; the file is let go either way.
    if (!recording_->flush())
        recordingFailed("cannot write its lines");
    recording_->close();
    if (recording_->error() != QFileDevice::NoError)
        recordingFailed("cannot close it");
    recording_.reset();
}

void CmlReader::startRecording(const QString& basePath)
{
    auto file = std::make_unique<QFile>(basePath + QStringLiteral("Pin.rec"));
    std::lock_guard lock(recordingMutex_);
    closeRecording();
    recordingFailed_ = false;
    // An earlier pass of the same name keeps its file.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qCWarning(lcSerial, "cannot record the light curtain into %s: %s", qPrintable(file->fileName()),
                  qPrintable(file->errorString()));
        // Flagged so stopRecording reports the pass as incomplete although nothing was recorded.
        recordingFailed_ = true;
        return;
    }
    recording_ = std::move(file);
}

bool CmlReader::stopRecording()
{
    std::lock_guard lock(recordingMutex_);
    closeRecording();
    // Returns the flag and clears it, so a second stop without a new recording returns true.
    return !std::exchange(recordingFailed_, false);
}

bool CmlReader::isRecording() const
{
    std::lock_guard lock(recordingMutex_);
    return recording_ != nullptr;
}

void CmlReader::sendEndOfPass()
{
    std::lock_guard lock(controlMutex_);
    if (!port_ || !port_->isOpen())
        return;
    const char endOfPass = char(cml::kEndOfPass);
    // controlMutex_ is held for all thirty bytes, so startReading or close on the owner's thread
    // waits for the whole sequence.
    for (int i = 0; i < kEndOfPassCopies; ++i) {
        port_->write(&endOfPass, 1);
        sys::SleepMs(waits_.endOfPassGapMs);
    }
}

std::string CmlReader::beamStates() const
{
    std::lock_guard lock(stateMutex_);
    return beamStates_;
}

void CmlReader::readLoop(cnComm* port, DistanceProbe probe)
{
    std::vector<char> buffer(kReadBufferSize);
    std::vector<std::uint8_t> beams;
    cml::FrameCutter cutter;
    cml::ReadArrivals arrivals;
    double lastFrameAt = sys::Now();
    // False after a reopening, so a port that stays silent is counted lost once, though it is
    // still closed and reopened after each silence.
    bool framesCame = true; // since the port was (re)opened
    engine::ReconnectBackoff backoff(linkWaits_.reconnectFirstMs, linkWaits_.reconnectLongestMs);
    while (running_) {
        if (!port->isOpen()) {
            // Each reopening attempt waits the back-off's next wait first; a stop during the wait
            // ends the loop.
            if (!pause(backoff.next()))
                break;
            if (!openPort(*port))
                continue;
            // The curtain may have been replaced or restarted: it is set up again.
            configure(*port);
            // Positions start at 0 again in a new cutter, so the arrivals must start afresh with
            // it.
            cutter = cml::FrameCutter{};
            arrivals = cml::ReadArrivals{};
            lastFrameAt = sys::Now();
            framesCame = false;
            ++reconnections_;
            qCInfo(lcSerial, "light curtain: port %d open again", portNumber_);
            continue;
        }
        port->waitReceive(kReadWaitMs);
        const int n = port->read(buffer.data(), unsigned(buffer.size()), kReadWaitMs);
        if (n <= 0) {
            // Silence runs from the last decoded frame, not the last byte, and is checked only
            // after a read that brought nothing; silenceMs 0 switches it off. Example: 3000 ms
            // closes the port once the last frame is over 3.0 s old.
            if (linkWaits_.silenceMs > 0 && sys::Now() - lastFrameAt > linkWaits_.silenceMs / 1000.0) {
                if (framesCame) {
                    qCWarning(lcSerial, "light curtain: no frame for %d ms; port %d is lost and opened again",
                              linkWaits_.silenceMs, portNumber_);
                    ++losses_;
                }
                port->close();
            }
            continue;
        }
        // The probe runs only for reads that brought bytes; nothing from it leaves the last
        // distance and time to be stamped again.
        if (probe) {
            if (const std::optional<int> d = probe()) {
                previousDistance_ = distance_.load();
                distance_ = *d;
                scanTime_ = sys::Now();
            }
        }
        // Added before Append so the read that completes a frame can also be the one that began
        // it.
        arrivals.Add(size_t(n), {scanTime_, distance_});
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
        if (cutter.Append(std::span(bytes, size_t(n)), rayBytes_, beams)) {
            // Example: a frame beginning in the read at offset 20, stamped t1, and completed by
            // the read at 54, stamped t2, is dated t1.
            const cml::ReadArrivals::Stamp arrival = arrivals.At(cutter.FrameOffset());
            decoded(beams, arrival.time, arrival.distance);
            lastFrameAt = sys::Now();
            framesCame = true;
            backoff.reset();
        }
        // Only reads wholly before the buffered bytes go; the read holding BufferOffset stays for
        // the next lookup.
        arrivals.DropBefore(cutter.BufferOffset());
    }
    std::lock_guard lock(recordingMutex_);
    // Closed under recordingMutex_ when the reader ends, so a pass cut off by a stop still gets
    // its file closed.
    closeRecording();
}

void CmlReader::decoded(const std::vector<std::uint8_t>& beams, double time, int distance)
{
    std::string text;
    engine::AppendBeamString(text, beams.data(), int(beams.size()));
    qCDebug(lcSerial, "light curtain: %s", text.c_str());
    {
        std::lock_guard lock(stateMutex_);
        beamStates_ = text;
    }
    // Counted whether or not a recording is open.
    ++framesDecoded_;
    std::lock_guard lock(recordingMutex_);
    if (!recording_)
        return;
    std::string line;
    engine::AppendPinLine(line, time, distance, beams.data(), int(beams.size()));
    // A short write is flagged and the line is not written again.
    if (recording_->write(line.data(), qint64(line.size())) != qint64(line.size()))
        recordingFailed("cannot write a line");
}

} // namespace serial
