#include "drivers/scanners/ROD4ScannerFront.h"

#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/scanners/Log.h"
#include "drivers/scanners/ObjectTests.h"
#include "engine/BackgroundFile.h"
#include "engine/RecordFormat.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"

#include <QFile>

namespace scanners {

namespace keys = config::keys;
using Leuze::ROD4::ScanTelegram;

ROD4ScannerFront::ROD4ScannerFront(QObject* parent, const QString& debugLogPath)
    : QObject(parent), sleeper_(sys::SleepMs)
{
    debugLog_ = std::fopen(QFile::encodeName(debugLogPath).constData(), "wb");
    if (!debugLog_)
        qCWarning(lcScanners).noquote() << "front scanner: cannot write its log" << debugLogPath;
    lidarType_ = config::ProfileInt(keys::lidarType::Front);
    address_ = config::ProfileString(keys::tcp::IPFront);
    port_ = config::ProfileInt(keys::tcp::FrontPort);
}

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
    const QByteArray bytes = config::ToGbk(text) + engine::kLineEnd;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), debugLog_);
    // A line at a time, so that the log is complete whenever it is looked at.
    std::fflush(debugLog_);
}

bool ROD4ScannerFront::connectScanner()
{
    if (thread_.joinable() || connection_ || sickSensor_ || rslSensor_)
        disconnectScanner();
    sickSensor_.reset();
    rslSensor_.reset();
    frontHeight_ = config::ProfileInt(keys::frontDriver::HeightFront);
    filterCount_ = config::ProfileInt(keys::frontDriver::FrontFilterNum);
    linkSettings_.type = config::ProfileString(keys::connection::Type);
    linkSettings_.address = address_;
    linkSettings_.port = port_;
    linkSettings_.serialPort = config::ProfileString(keys::serial::ComPortFront);
    linkSettings_.baudRate = config::ProfileInt(keys::serial::Baudrate);

    if (linkSettings_.serial()) {
        // The front scanner is read over TCP only; a serial link is made but never opened.
        connection_ = CreateLink(linkSettings_);
        connected_ = false;
        qCWarning(lcScanners) << "front scanner: a serial link is not read; the distance sensor stands in";
        return false;
    }
    if (lidarType_ == kLidarRod4) {
        std::unique_ptr<Leuze::Connection> link = CreateLink(linkSettings_);
        link->open();
        if (link->isOpen()) {
            connection_ = std::move(link);
            asciiProtocol_ = std::make_unique<Leuze::ROD4::AsciiRemoteProtocol>();
            asciiProtocol_->setConnection(connection_.get());
            connected_ = true;
        } else {
            connected_ = false;
            qCWarning(lcScanners).noquote() << "front scanner cannot connect to" << LinkName(linkSettings_);
        }
        state_ = engine::kStateConnected;
        return connected_;
    }
    if (lidarType_ == kLidarSick) {
        sickSensor_ = std::make_unique<pacpus::SickLMSSensor>(QStringLiteral("FrontLMS511"), address_, port_);
        connect(sickSensor_.get(), &pacpus::SickLMSSensor::Scanning, this,
                &ROD4ScannerFront::SickLMSScanning);
        state_ = engine::kStateConnected;
        connected_ = true;
        return true;
    }
    if (lidarType_ == kLidarRsl430) {
        localAddress_ = config::SettingText(keys::user::LocalIP);
        rslSensor_ = std::make_unique<RSL430Socket>(port_);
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
    if (thread_.joinable())
        stopAcquisition();
    if (sickSensor_)
        sickSensor_->stopSensor();
    // The port is given back, so that the next connection can bind it again.
    if (rslSensor_)
        rslSensor_->closeSocket();
    if (connection_ && connection_->isOpen() && asciiProtocol_) {
        asciiProtocol_->sendM(false);
        wait(waits_.beforeDisconnectMs);
    }
    asciiProtocol_.reset();
    if (connection_)
        connection_->close();
    connection_.reset();
    connected_ = false;
    logLine(QStringLiteral("关闭连接"));
}

void ROD4ScannerFront::setStartBeam(int beam)
{
    std::lock_guard lock(modelMutex_);
    startBeam_ = beam;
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
    if (lidarType_ == kLidarSick || lidarType_ == kLidarRsl430) {
        counter_.restart();
        if (sickSensor_)
            sickSensor_->startSensor();
        return sickSensor_ || rslSensor_;
    }
    if (lidarType_ != kLidarRod4)
        return false;
    if (thread_.joinable()) {
        if (running_)
            return false;
        thread_.join();
    }
    if (!connection_ || !connection_->isOpen() || !asciiProtocol_) {
        qCWarning(lcScanners) << "front scanner has no open link; the acquisition is not started";
        return false;
    }
    {
        std::lock_guard lock(modelMutex_);
        if (const auto problem = engine::BeamWindowProblem(startBeam_, endBeam_, rotation_)) {
            qCWarning(lcScanners).noquote() << "front scanner is not started:" << *problem;
            return false;
        }
        acquisitionWindow_ = std::pair{startBeam_, endBeam_};
    }
    running_ = true;
    acquisitionResult_ = kNoResult;
    state_ = engine::kStateAcquiring;
    thread_ = std::thread(&ROD4ScannerFront::acquisitionThread, this);
    return true;
}

void ROD4ScannerFront::stopAcquisition()
{
    running_ = false;
    state_ = engine::kStateIdle;
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
    std::lock_guard lock(modelMutex_);
    acquisitionWindow_.reset();
}

std::optional<int> ROD4ScannerFront::acquisitionResult() const
{
    const int result = acquisitionResult_;
    if (result == kNoResult)
        return std::nullopt;
    return result;
}

void ROD4ScannerFront::acquisitionThread()
{
    PinAcquisitionThread(AcquisitionRole::Front);
    counter_.restart();
    int start = 0, end = 0;
    {
        std::lock_guard lock(modelMutex_);
        start = acquisitionWindow_->first;
        end = acquisitionWindow_->second;
    }
    const StartUpSequence sequence{
        waits_.frontAfterStopMs, waits_.afterSegmentMs, waits_.afterConfigureMs, -1, -2, -3, -8};
    const int started = SendStartUp(*asciiProtocol_, start, end, sequence, running_, sleeper_);
    if (started != 0) {
        qCWarning(lcScanners) << "front scanner ends: start-up command failed with" << started;
        acquisitionResult_ = started;
        return;
    }
    RunTelegramLoop(
        *connection_, *asciiProtocol_, running_, waits_.linkPollMs, waits_.linkSilenceMs,
        [this](const std::string& text) { processTelegram(text); },
        [this] {
            qCWarning(lcScanners).noquote() << "front scanner lost its link to" << LinkName(linkSettings_)
                                            << "; its distance stays as it was";
        });
    acquisitionResult_ = asciiProtocol_->sendM(false) ? 0 : -1;
}

void ROD4ScannerFront::processTelegram(const std::string& text)
{
    const int beams = beamCount();
    if (!Leuze::ROD4::ParseMeasurementTelegram(text, beams, Leuze::ROD4::TelegramForm::Polar, telegram_))
        return;
    counter_.seen(telegram_.scanNumber);

    switch (state_) {
    case engine::kStateNotMeasuring:
        recording_.close();
        previousDistance_ = distance_ = idleDistance_.load();
        wait(waits_.perScanMs);
        emit Waiting();
        break;
    case engine::kStateMeasuring: {
        scanTime_ = sys::Now();
        const int previous = distance_;
        previousDistance_ = previous;
        const std::optional<int> found = findObject(telegram_, filterCount_);
        if (!found) {
            distance_ = previous;
            break;
        }
        const int published = *found < kShortestDistance ? previous : *found;
        distance_ = published;
        emit Scanning(published);
        if (recording_.isOpen()) {
            const auto& b = telegram_.block.beams;
            ranges_.resize(b.size());
            for (size_t i = 0; i < b.size(); ++i)
                ranges_[i] = b[i].range;
            line_.clear();
            engine::AppendFrontScanLine(line_, scanTime_, published, ranges_.data(), int(ranges_.size()));
            recording_.append(line_);
        }
        break;
    }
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
    if (!haveBackground)
        logLine(QStringLiteral("系统背景未成功创建"));
    return found;
}

bool ROD4ScannerFront::detectObject(ScanTelegram& telegram, int minCount)
{
    const std::optional<int> found = findObject(telegram, minCount);
    if (!found)
        return false;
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
    recording_.open(basePath + QStringLiteral("F.rec"), head);
}

void ROD4ScannerFront::SickLMSScanning(int dist)
{
    // The sensors' distances carry no scan number: counted, never missed.
    counter_.seen(0);
    switch (state_) {
    case engine::kStateNotMeasuring:
        previousDistance_ = distance_ = idleDistance_.load();
        wait(waits_.perScanMs);
        emit Waiting();
        break;
    case engine::kStateMeasuring:
        previousDistance_ = distance_;
        distance_ = dist;
        emit Scanning(dist);
        break;
    default:
        break;
    }
}

void ROD4ScannerFront::RSLSettingError(int code)
{
    emit SettingError(code);
}

} // namespace scanners
