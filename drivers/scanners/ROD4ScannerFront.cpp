/*
 * Drives the front scanner, which gives the lane distance of a passing vehicle. The lidar type
 * read at construction picks the source: a Rod4Acquisition thread calling processScan, or a SICK
 * LMS or RSL 430 sensor whose Scanning signal reaches SickLMSScanning. A timer watches these
 * sensors and reopens a silent link with a backoff. While measuring, each accepted distance is
 * published in distance_ and added to track_ with its scan time, so distanceAt can answer for a
 * given moment. Outside measuring, the idle distance is reported and the track cleared. A debug
 * log receives flushed lines under logMutex_.
 */
#include "drivers/scanners/ROD4ScannerFront.h"

#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/scanners/Log.h"
#include "drivers/scanners/ObjectTests.h"
#include "pass/BackgroundFile.h"
#include "pass/RecordFormat.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"

#include <QFile>

namespace scanners {

namespace keys = config::keys;
using Leuze::ROD4::ScanTelegram;

namespace {

// How often the link of a SICK or RSL 430 sensor is looked at.
constexpr int kSensorWatchdogMs = 250;

} // namespace

// The watchdog timer is parented to this object, so Qt deletes it. Lidar type, address and port
// are read once here; the other link settings are read again at each connectScanner.
ROD4ScannerFront::ROD4ScannerFront(QObject* parent, const QString& debugLogPath)
    : QObject(parent), acquisition_("front scanner", AcquisitionRole::Front),
      sensorWatchdog_(new QTimer(this)), sleeper_(sys::SleepMs)
{
    acquisition_.setSleeper(sleeper_);
    sensorWatchdog_->setInterval(kSensorWatchdogMs);
    connect(sensorWatchdog_, &QTimer::timeout, this, &ROD4ScannerFront::watchSensor);
    // "wb" empties the log at each construction. When the file cannot be opened, logLine writes
    // nothing.
    debugLog_ = std::fopen(QFile::encodeName(debugLogPath).constData(), "wb");
    if (!debugLog_)
        qCWarning(lcScanners).noquote() << "front scanner: cannot write its log" << debugLogPath;
    lidarType_ = config::ProfileInt(keys::lidarType::Front);
    address_ = config::ProfileString(keys::tcp::IPFront);
    port_ = config::ProfileInt(keys::tcp::FrontPort);
}

// The log is closed last because disconnectScanner still writes a line to it.
ROD4ScannerFront::~ROD4ScannerFront()
{
    stopAcquisition();
    disconnectScanner();
    if (debugLog_)
        std::fclose(debugLog_);
}

void ROD4ScannerFront::wait(int milliseconds) const
{
    if (milliseconds > 0 && sleeper_)
        sleeper_(milliseconds);
}

void ROD4ScannerFront::logLine(const QString& text)
{
    std::lock_guard lock(logMutex_);
    if (!debugLog_)
        return;
    // Each line is converted with config::ToGbk and ended with engine::kLineEnd.
    const QByteArray bytes = config::ToGbk(text) + engine::kLineEnd;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), debugLog_);
    // A line at a time, so that the log is complete whenever it is looked at.
    std::fflush(debugLog_);
}

bool ROD4ScannerFront::connectScanner()
{
    // Any running thread, open link or sensor is closed before a new one is made.
    if (acquisition_.running() || acquisition_.connected() || sickSensor_ || rslSensor_)
        disconnectScanner();
    sickSensor_.reset();
    rslSensor_.reset();
    frontHeight_ = config::ProfileInt(keys::frontDriver::HeightFront);
    filterCount_ = config::ProfileInt(keys::frontDriver::FrontFilterNum);
    LinkSettings link;
    link.type = config::ProfileString(keys::connection::Type);
    link.address = address_;
    link.port = port_;
    link.serialPort = config::ProfileString(keys::serial::ComPortFront);
    link.baudRate = config::ProfileInt(keys::serial::Baudrate);

    // A refused serial link leaves state_ as it was.
    if (link.serial()) {
        // The front scanner is read over TCP only; a serial link is never opened.
        connected_ = false;
        qCWarning(lcScanners) << "front scanner: a serial link is not read; the distance sensor stands in";
        return false;
    }
    if (lidarType_ == kLidarRod4) {
        const Rod4Protocol protocol =
            Rod4ProtocolFromSetting(config::ProfileString(keys::connection::FrontProtocol));
        // Any protocol other than Binary is read as AsciiPolar, matching the polar parse in
        // processTelegram.
        connected_ = acquisition_.connect(link, protocol == Rod4Protocol::Binary ? protocol
                                                                                 : Rod4Protocol::AsciiPolar);
        state_ = engine::kStateConnected;
        return connected_;
    }
    if (lidarType_ == kLidarSick) {
        // The sensor is only created here; startAcquisition starts it. connected_ is set without
        // waiting for the sensor.
        sickSensor_ = std::make_unique<pacpus::SickLMSSensor>(QStringLiteral("FrontLMS511"), address_, port_);
        connect(sickSensor_.get(), &pacpus::SickLMSSensor::Scanning, this,
                &ROD4ScannerFront::SickLMSScanning);
        state_ = engine::kStateConnected;
        connected_ = true;
        return true;
    }
    if (lidarType_ == kLidarRsl430) {
        localAddress_ = config::SettingText(keys::user::LocalIP);
        // The RSL 430 connects from the local address in the settings. Its Scanning signal reaches
        // the same slot as the SICK sensor's.
        rslSensor_ = std::make_unique<RSL430Socket>(port_);
        rslSensor_->setSenderAddress(address_);
        rslSensor_->connectToServer(localAddress_, port_);
        connect(rslSensor_.get(), &RSL430Socket::Scanning, this, &ROD4ScannerFront::SickLMSScanning);
        connect(rslSensor_.get(), &RSL430Socket::SettingError, this, &ROD4ScannerFront::RSLSettingError);
        state_ = engine::kStateConnected;
        connected_ = true;
        return true;
    }
    qCWarning(lcScanners) << "front scanner: unknown sensor kind" << lidarType_;
    connected_ = false;
    return false;
}

void ROD4ScannerFront::disconnectScanner()
{
    // The watchdog stops first, so it cannot reopen a sensor being closed. The sensor objects stay
    // until the next connectScanner.
    acquisition_.disconnect();
    sensorWatchdog_->stop();
    if (sickSensor_)
        sickSensor_->stopSensor();
    // The port is given back, so that the next connection can bind it again.
    if (rslSensor_)
        rslSensor_->closeSocket();
    connected_ = false;
    logLine(QStringLiteral("关闭连接"));
}

void ROD4ScannerFront::setStartBeam(int beam)
{
    std::lock_guard lock(modelMutex_);
    startBeam_ = beam;
    // The count is recomputed here; unlike the side scanner, the background is kept.
    beamCount_ = endBeam_ - startBeam_;
}

void ROD4ScannerFront::setEndBeam(int beam)
{
    std::lock_guard lock(modelMutex_);
    endBeam_ = beam;
    beamCount_ = endBeam_ - startBeam_;
}

void ROD4ScannerFront::setRotation(int rotation)
{
    std::lock_guard lock(modelMutex_);
    rotation_ = rotation;
}

void ROD4ScannerFront::setIdleDistance(int millimetres)
{
    idleDistance_ = millimetres;
    // Until the first scan the scanner reports its rest distance, not nothing.
    if (state_ != engine::kStateMeasuring)
        distance_ = millimetres;
}

int ROD4ScannerFront::startBeam() const
{
    std::lock_guard lock(modelMutex_);
    return startBeam_;
}

int ROD4ScannerFront::endBeam() const
{
    std::lock_guard lock(modelMutex_);
    return endBeam_;
}

int ROD4ScannerFront::beamCount() const
{
    std::lock_guard lock(modelMutex_);
    return beamCount_;
}

int ROD4ScannerFront::rotation() const
{
    std::lock_guard lock(modelMutex_);
    return rotation_;
}

std::vector<int> ROD4ScannerFront::background() const
{
    std::lock_guard lock(modelMutex_);
    return background_;
}

// Each sensor builds its own background. A ROD4 background is built only when the window fits the
// beam tables.
bool ROD4ScannerFront::buildBackgroundFromGeometry(int x, int y)
{
    if (sickSensor_)
        sickSensor_->buildBackground(x, y);
    if (rslSensor_)
        rslSensor_->buildBackground(x, y);
    {
        std::lock_guard lock(modelMutex_);
        background_.clear();
        if (const auto problem = engine::BeamWindowProblem(startBeam_, endBeam_, rotation_)) {
            // A bad window is fatal only when usesBeamWindow() holds. Otherwise the call still
            // succeeds with no ROD4 background.
            if (usesBeamWindow()) {
                qCWarning(lcScanners).noquote() << "front scanner has no background:" << *problem;
                return false;
            }
            // [Calibration] FrontEnd is the RSL 430's window end too; the sensors have theirs.
            qCInfo(lcScanners).noquote() << "front scanner: no ROD4 background for the window:" << *problem;
        } else {
            background_ = engine::GeometryBackground(x, y, startBeam_, beamCount_, rotation_);
            for (size_t i = 0; i < background_.size(); ++i)
                qCDebug(lcScanners, "BackgroundDatas[%d]:%d", int(i), background_[i]);
        }
    }
    logLine(QStringLiteral("系统背景成功创建"));
    return true;
}

bool ROD4ScannerFront::startAcquisition()
{
    // The sensor path leaves state_ unchanged. The RSL 430 is already connecting from
    // connectScanner, so only a SICK sensor is started here.
    if (lidarType_ == kLidarSick || lidarType_ == kLidarRsl430) {
        if (!sickSensor_ && !rslSensor_)
            return false;
        sensorCounter_.restart();
        sensorClock_.restart();
        if (sickSensor_)
            sickSensor_->startSensor();
        // The sensor has its silence limit from now on to deliver its first distance.
        lastSensorReadingAt_ = sys::Now();
        sensorUp_ = true;
        // The backoff starts from the shortest reconnect wait again.
        sensorBackoff_.set(waits_.reconnectFirstMs, waits_.reconnectLongestMs);
        sensorWatchdog_->start();
        return true;
    }
    if (lidarType_ != kLidarRod4 || acquisition_.running())
        return false;
    int start = 0, end = 0;
    {
        std::lock_guard lock(modelMutex_);
        if (const auto problem = engine::BeamWindowProblem(startBeam_, endBeam_, rotation_)) {
            qCWarning(lcScanners).noquote() << "front scanner is not started:" << *problem;
            return false;
        }
        acquisitionWindow_ = std::pair{startBeam_, endBeam_};
        start = startBeam_;
        end = endBeam_;
    }
    // The same waits as a side start except the first, with other values in the last four fields.
    const StartUpSequence sequence{
        waits_.frontAfterStopMs, waits_.afterSegmentMs, waits_.afterConfigureMs, -1, -2, -3, -8};
    const bool started = acquisition_.start(
        start, end, sequence,
        [this](Leuze::ROD4::ScanTelegram& telegram, double scanTime) { processScan(telegram, scanTime); },
        [] {});
    if (!started) {
        std::lock_guard lock(modelMutex_);
        acquisitionWindow_.reset();
        return false;
    }
    state_ = engine::kStateAcquiring;
    return true;
}

void ROD4ScannerFront::stopAcquisition()
{
    acquisition_.stop();
    sensorWatchdog_->stop();
    state_ = engine::kStateIdle;
    std::lock_guard lock(modelMutex_);
    acquisitionWindow_.reset();
}

ScanCounters ROD4ScannerFront::counters() const
{
    // ROD4 counts come from the acquisition, sensor counts from sensorCounter_.
    return lidarType_ == kLidarRod4 ? acquisition_.counters() : sensorCounter_.counters();
}

int ROD4ScannerFront::reconnections() const
{
    // Both sources are summed, whichever one the lidar type uses.
    return acquisition_.reconnections() + sensorReconnections_;
}

bool ROD4ScannerFront::linkUp() const
{
    return lidarType_ == kLidarRod4 ? acquisition_.linkUp() : sensorUp_.load();
}

int ROD4ScannerFront::linkLosses() const
{
    return acquisition_.losses() + sensorLosses_;
}

void ROD4ScannerFront::watchSensor()
{
    const double now = sys::Now();
    if (sensorUp_) {
        // A limit of zero or less turns the watch off. With 2000 ms and the last distance 2.3 s
        // ago, the link is taken as lost.
        if (waits_.linkSilenceMs <= 0 || now - lastSensorReadingAt_ <= waits_.linkSilenceMs / 1000.0)
            return;
        sensorUp_ = false;
        ++sensorLosses_;
        qCWarning(lcScanners).noquote() << "front sensor at" << address_ << "delivered nothing for"
                                        << waits_.linkSilenceMs << "ms; its link is made again";
        // The first reopening waits one backoff step.
        nextSensorAttemptAt_ = now + sensorBackoff_.next() / 1000.0;
        return;
    }
    if (now < nextSensorAttemptAt_)
        return;
    reopenSensor();
    // Reopens at most once per backoff step until a distance arrives; SickLMSScanning then resets
    // the backoff.
    nextSensorAttemptAt_ = now + sensorBackoff_.next() / 1000.0;
}

void ROD4ScannerFront::reopenSensor()
{
    // Clock and counter restart so the new connection's scan numbers are stamped afresh.
    sensorClock_.restart();
    sensorCounter_.restart();
    if (sickSensor_) {
        // A new connection: the sensor logs in and subscribes again once it is up.
        sickSensor_->stopSensor();
        sickSensor_->startSensor();
    }
    if (rslSensor_) {
        rslSensor_->closeSocket();
        rslSensor_->connectToServer(localAddress_, port_);
    }
}

int ROD4ScannerFront::distanceAt(double time) const
{
    // The track's value at that time, or the latest distance when the track has none.
    if (const std::optional<int> d = track_.at(time))
        return *d;
    return distance_;
}

void ROD4ScannerFront::processTelegram(const std::string& text)
{
    // Always parsed as polar with the current beam count. A failed parse is dropped uncounted.
    if (!Leuze::ROD4::ParseMeasurementTelegram(text, beamCount(), Leuze::ROD4::TelegramForm::Polar,
                                               telegram_))
        return;
    acquisition_.countScan(telegram_.scanNumber);
    processScan(telegram_, sys::Now());
}

void ROD4ScannerFront::processScan(ScanTelegram& telegram, double scanTime)
{
    switch (state_) {
    case engine::kStateNotMeasuring:
        recording_.close();
        // Idle scans report the idle distance and forget the track, so the next passage starts
        // from an empty track.
        previousDistance_ = distance_ = idleDistance_.load();
        track_.clear();
        wait(waits_.perScanMs);
        emit Waiting();
        break;
    case engine::kStateMeasuring: {
        scanTime_ = scanTime;
        const int previous = distance_;
        previousDistance_ = previous;
        const std::optional<int> found = findObject(telegram, filterCount_);
        // No object found: the distance stays, and nothing is emitted or recorded.
        if (!found) {
            distance_ = previous;
            break;
        }
        // A reading below kShortestDistance republishes the previous distance, for example 5000
        // again, and is not added to the track.
        const bool glitch = *found < kShortestDistance;
        const int published = glitch ? previous : *found;
        distance_ = published;
        if (!glitch)
            track_.add(scanTime, published);
        emit Scanning(published);
        if (recording_.isOpen()) {
            const auto& b = telegram.block.beams;
            ranges_.resize(b.size());
            for (size_t i = 0; i < b.size(); ++i)
                ranges_[i] = b[i].range;
            line_.clear();
            engine::AppendFrontScanLine(line_, scanTime_, published, ranges_.data(), int(ranges_.size()));
            recording_.append(line_);
        }
        break;
    }
    // Other states do nothing with the scan, not even the per-scan wait.
    default:
        break;
    }
}

std::optional<int> ROD4ScannerFront::findObject(ScanTelegram& telegram, int minCount)
{
    bool haveBackground = false;
    std::optional<int> found;
    {
        std::lock_guard lock(modelMutex_);
        haveBackground = !background_.empty();
        if (haveBackground)
            found = DetectFrontObject(telegram, startBeam_, rotation_, background_, minCount);
    }
    // Without a background, every scan logs a line and finds nothing.
    if (!haveBackground)
        logLine(QStringLiteral("系统背景未成功创建"));
    return found;
}

bool ROD4ScannerFront::detectObject(ScanTelegram& telegram, int minCount)
{
    const std::optional<int> found = findObject(telegram, minCount);
    if (!found)
        return false;
    // A found object also moves the published distance.
    distance_ = *found;
    return true;
}

void ROD4ScannerFront::startRecording(const QString& basePath)
{
    std::string head;
    {
        std::lock_guard lock(modelMutex_);
        head = engine::FrontHeaderLine(startBeam_, endBeam_, frontHeight_);
        head += engine::BackgroundLine(background_.data(), int(background_.size()));
    }
    // The front recording is the base path with "F.rec".
    recording_.open(basePath + QStringLiteral("F.rec"), head);
}

void ROD4ScannerFront::SickLMSScanning(int dist)
{
    const double now = sys::Now();
    // The time the scan was taken, from the sensor's scan counter where there is a sensor.
    double takenAt = now;
    if (sickSensor_)
        takenAt = sensorClock_.stamp(sickSensor_->scanCounter(), now);
    else if (rslSensor_)
        takenAt = sensorClock_.stamp(rslSensor_->scanNumber(), now);
    // The watchdog measures silence from this moment.
    lastSensorReadingAt_ = now;
    // The first distance after a loss counts one reconnection and returns the backoff to its
    // start.
    if (!sensorUp_) {
        sensorUp_ = true;
        ++sensorReconnections_;
        sensorBackoff_.reset();
        qCInfo(lcScanners).noquote() << "front sensor at" << address_ << "delivers again";
    }
    // The sensors' distances are counted, never missed: a lost one is no scan of the lane's.
    sensorCounter_.seen(0);
    switch (state_) {
    case engine::kStateNotMeasuring:
        previousDistance_ = distance_ = idleDistance_.load();
        track_.clear();
        wait(waits_.perScanMs);
        emit Waiting();
        break;
    case engine::kStateMeasuring:
        previousDistance_ = distance_;
        // Sensor distances are taken as they come, with no shortest-distance filter.
        distance_ = dist;
        track_.add(takenAt, dist);
        emit Scanning(dist);
        break;
    default:
        break;
    }
}

void ROD4ScannerFront::RSLSettingError(int code)
{
    // Passed on unchanged to this object's receivers.
    emit SettingError(code);
}

} // namespace scanners
