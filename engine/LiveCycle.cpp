// The engine's device operations and the passage state of the live cycle.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "engine/Kestran.h"
#include "engine/Log.h"
#include "pass/BackgroundFile.h"
#include "pass/RecordFormat.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace engine {

namespace keys = config::keys::engine;

namespace {

// True when any sample in the history window saw an object.
bool anyObject(const std::deque<bool>& history)
{
    return std::find(history.begin(), history.end(), true) != history.end();
}

const char* sideName(bool left)
{
    return left ? "left scanner" : "right scanner";
}

// The operator's text for a beam window the scanner cannot take.
QString windowText(const QString& scanner, int start, int end, int rotation)
{
    // Builds the operator message for a beam window the scanner cannot use, from the scanner's
    // label and its configured start, end and rotation.
    return QStringLiteral(
               "%1扫描点数设置超出范围（起始 %2，结束 %3，旋转 %4，应在 0…528 之内），请检查标定设置")
        .arg(scanner)
        .arg(start)
        .arg(end)
        .arg(rotation);
}

} // namespace

void Kestran::SetDevices(DeviceSet devices, std::mutex* passageLock)
{
    devices_ = std::move(devices);
    // Only the pointer is stored; this class does not create or delete the mutex.
    passageLock_ = passageLock;
}

void Kestran::SetBackgroundGeometry(int leftX, int leftY, int rightX, int rightY)
{
    leftX_ = leftX;
    leftY_ = leftY;
    rightX_ = rightX;
    rightY_ = rightY;
}

// Sets systemState_ to 4, keeps the error text and logs it. It returns false so that callers can
// pass its result straight back.
bool Kestran::failInit(const QString& error)
{
    systemState_ = 4;
    initError_ = error;
    qCWarning(lcEngine).noquote() << "system initialisation failed:" << error;
    return false;
}

bool Kestran::SystemInit()
{
    systemState_ = 2;
    initError_.clear();
    frontReference_ = config::ProfileInt(keys::Front2Start);
    SideScannerDevice* left = devices_.left.get();
    SideScannerDevice* right = devices_.right.get();
    FrontScannerDevice* front = devices_.front.get();
    DistanceSensorDevice* distanceSensor = devices_.distanceSensor.get();

    // The distance sensor is tried only when the front scanner fails to connect. The left scanner
    // connects with true and the right with false.
    frontReady_ = front && front->connectScanner();
    if (!frontReady_) {
        distanceSensorReference_ = config::ProfileInt(keys::ODS2Scanner);
        distanceSensorPresent_ = distanceSensor && distanceSensor->start();
    }
    leftReady_ = left && left->connectScanner(true);
    rightReady_ = right && right->connectScanner(false);

    // Exactly three device combinations are accepted. Example: left and right ready, front failed
    // and sensor started gives mask 7. Any other combination disconnects every scanner and fails,
    // naming each missing device.
    if (leftReady_ && rightReady_ && frontReady_ && !distanceSensorPresent_) {
        deviceMask_ = 14;
    } else if (distanceSensorPresent_ && leftReady_ && rightReady_ && !frontReady_) {
        deviceMask_ = 7;
    } else if (distanceSensorPresent_ && leftReady_ && rightReady_ && frontReady_) {
        deviceMask_ = 15;
    } else {
        for (SideScannerDevice* side : {left, right})
            if (side)
                side->disconnectScanner();
        if (front)
            front->disconnectScanner();
        QStringList missing;
        if (!leftReady_)
            missing << sideName(true);
        if (!rightReady_)
            missing << sideName(false);
        if (!frontReady_ && !distanceSensorPresent_)
            missing << QStringLiteral("front scanner and distance sensor");
        return failInit(QStringLiteral("not connected: ") + missing.join(QStringLiteral(", ")));
    }

    // The front scanner is configured and started only when no distance sensor is present. A bad
    // beam window is fatal only when front->usesBeamWindow() returns true; otherwise the values
    // are still applied.
    if (!distanceSensorPresent_) {
        const int start = config::ProfileInt(keys::FrontStart);
        const int end = config::ProfileInt(keys::FrontEnd);
        const int rotation = config::ProfileInt(keys::FrontRotate);
        if (const auto problem = BeamWindowProblem(start, end, rotation);
            problem && front->usesBeamWindow()) {
            frontReady_ = false;
            emit Processing(windowText(QStringLiteral("前置雷达"), start, end, rotation));
            return failInit(QStringLiteral("front scanner: ") + *problem);
        }
        front->setStartBeam(start);
        front->setEndBeam(end);
        front->setRotation(rotation);
        front->buildBackgroundFromGeometry(config::ProfileInt(keys::FrontX),
                                           config::ProfileInt(keys::FrontY));
        front->setIdleDistance(config::ProfileInt(keys::Front2StartForFrontScanner));
        front->setEngine(this);
        if (!front->startAcquisition()) {
            frontReady_ = false;
            return failInit(QStringLiteral("front scanner: the acquisition did not start"));
        }
        frontReady_ = true;
    }

    // The side scanners start after the front one, because startSideScanner reads frontReady_ to
    // choose the front scanner as a distance source. If the left scanner fails, the right one is
    // never started.
    if (!startSideScanner(*left, true)) {
        leftReady_ = false;
        return false;
    }
    if (!startSideScanner(*right, false)) {
        rightReady_ = false;
        return false;
    }

    // Light-curtain failures only produce warnings and never fail the initialisation.
    if (kingpinEnabled_)
        startLightCurtain();

    speedLimit_ = config::SettingFloat(keys::LimitVelocity);
    // systemState_ becomes 3 only after every required device has started acquisition.
    systemState_ = 3;
    return true;
}

bool Kestran::startSideScanner(SideScannerDevice& scanner, bool left)
{
    const int start = config::ProfileInt(left ? keys::LeftStart : keys::RightStart);
    const int end = config::ProfileInt(left ? keys::LeftEnd : keys::RightEnd);
    const int rotation = config::ProfileInt(left ? keys::LeftRotate : keys::RightRotate);
    if (const auto problem = BeamWindowProblem(start, end, rotation)) {
        emit Processing(
            windowText(left ? QStringLiteral("左侧雷达") : QStringLiteral("右侧雷达"), start, end, rotation));
        return failInit(QString::fromLatin1(sideName(left)) + QStringLiteral(": ") + *problem);
    }
    scanner.setStartBeam(start);
    scanner.setEndBeam(end);
    scanner.setRotation(rotation);
    FrontScannerDevice* front = frontReady_ ? devices_.front.get() : nullptr;
    // A side scanner gets either the distance sensor or the front scanner as its distance source,
    // never both. The front scanner is passed only when it is ready.
    scanner.setDistanceSources(distanceSensorPresent_ ? devices_.distanceSensor.get() : nullptr,
                               distanceSensorPresent_ ? nullptr : front);
    scanner.setEngine(this);
    if (!scanner.startAcquisition())
        return failInit(QString::fromLatin1(sideName(left)) +
                        QStringLiteral(": the acquisition did not start"));
    return true;
}

void Kestran::startLightCurtain()
{
    LightCurtainDevice* curtain = devices_.lightCurtain.get();
    // Results 1, 2 and 3 each send a progress message and a warning. Any other result sends
    // nothing.
    int result = 1; // a station without the reader cannot open its port either
    if (curtain) {
        curtain->setFrontScanner(devices_.front.get());
        result = curtain->initialize();
    }
    const QString title = QStringLiteral("提示");
    switch (result) {
    case 1:
        emit Processing(QStringLiteral("光幕串口无法打开！"));
        emit DeviceWarning(
            title, QStringLiteral("光幕串口无法打开,请检查是否被占用，或未正确设置，\n部分功能将无法使用。"));
        break;
    case 2:
        emit Processing(QStringLiteral("光幕线程无法打开！"));
        emit DeviceWarning(title, QStringLiteral("光幕线程无法创建，\n部分功能将无法使用，建议重启系统。"));
        break;
    case 3:
        emit Processing(QStringLiteral("光幕无数据！"));
        emit DeviceWarning(
            title, QStringLiteral("光幕无数据,请检查是光幕参数设置正确是否正确，\n部分功能将无法使用。"));
        break;
    default:
        break;
    }
}

int Kestran::UpdateSystemState()
{
    const SideScannerDevice* left = devices_.left.get();
    const SideScannerDevice* right = devices_.right.get();
    // Without both side scanners, the state stays as it is.
    if (!left || !right)
        return systemState_;
    const int l = left->state();
    const int r = right->state();
    auto either = [l, r](int state) { return l == state || r == state; };
    // Conditions are tested in this order and the first match wins. Example: left measuring and
    // right idle gives 1. State 6 needs both sides ready, while the others need only one side. If
    // nothing matches, systemState_ is kept.
    if (either(kStateIdle))
        systemState_ = 1;
    else if (either(kStateBuildingBackground))
        systemState_ = 5;
    else if (l == kStateBackgroundReady && r == kStateBackgroundReady)
        systemState_ = 6;
    else if (either(kStateMeasuring))
        systemState_ = 9;
    else if (either(kStateNotMeasuring))
        systemState_ = 8;
    return systemState_;
}

bool Kestran::BuildBackground()
{
    // A nonzero HaveBK setting selects the background built from the stored geometry values.
    // Otherwise the background is built from live scans.
    if (config::SettingInt(keys::HaveBK) != 0)
        return BuildBackgroundFromGeometry();
    return BuildBackgroundFromLiveScans();
}

bool Kestran::BuildBackgroundFromGeometry()
{
    if (devices_.left)
        devices_.left->buildBackgroundFromGeometry(leftX_, leftY_);
    if (devices_.right)
        devices_.right->buildBackgroundFromGeometry(rightX_, rightY_);
    return true;
}

bool Kestran::BuildBackgroundFromLiveScans()
{
    // Acts only in state 3 with both side scanners. It returns true even when nothing was done.
    if (systemState_ == 3 && devices_.left && devices_.right) {
        devices_.left->resetBackground();
        devices_.right->resetBackground();
        systemState_ = 5;
    }
    return true;
}

bool Kestran::ReadBackground()
{
    systemState_ = 5;
    // A missing side device counts as a failed load, so the state ends at 7.
    const bool left = devices_.left && devices_.left->loadBackground(BackgroundFilePath(true));
    const bool right = devices_.right && devices_.right->loadBackground(BackgroundFilePath(false));
    systemState_ = left && right ? 6 : 7;
    return left && right;
}

bool Kestran::StartMeasuring()
{
    // Measuring may start in states 6, 8 and 9. StopMeasuring accepts only 6 and 8.
    if (systemState_ != 6 && systemState_ != 8 && systemState_ != 9)
        return false;
    for (SideScannerDevice* side : {devices_.left.get(), devices_.right.get()})
        if (side)
            side->startMeasuring();
    if (devices_.front)
        devices_.front->startMeasuring();
    if (kingpinEnabled_ && devices_.lightCurtain)
        devices_.lightCurtain->startReading();
    return true;
}

bool Kestran::StopMeasuring()
{
    if (systemState_ != 6 && systemState_ != 8)
        return false;
    for (SideScannerDevice* side : {devices_.left.get(), devices_.right.get()})
        if (side)
            side->stopMeasuring();
    if (devices_.front)
        devices_.front->stopMeasuring();
    return true;
}

void Kestran::stopDeviceThreads()
{
    for (SideScannerDevice* side : {devices_.left.get(), devices_.right.get()})
        if (side)
            side->stopAcquisition();
    if (devices_.front)
        devices_.front->stopAcquisition();
    if (devices_.distanceSensor)
        devices_.distanceSensor->stop();
}

bool Kestran::Shutdown()
{
    // Acquisition threads stop before the scanners disconnect. The light curtain stops reading,
    // then waits before its port is closed.
    stopDeviceThreads();
    for (SideScannerDevice* side : {devices_.left.get(), devices_.right.get()})
        if (side)
            side->disconnectScanner();
    if (devices_.front)
        devices_.front->disconnectScanner();
    if (kingpinEnabled_ && devices_.lightCurtain) {
        devices_.lightCurtain->stopReading();
        wait(waits_.beforeLightCurtainCloseMs);
        devices_.lightCurtain->close();
    }
    // Only these flags are cleared here. frontReady_ and systemState_ keep their values until the
    // next SystemInit.
    distanceSensorPresent_ = false;
    leftReady_ = false;
    rightReady_ = false;
    wait(waits_.afterShutdownMs);
    return true;
}

bool Kestran::UpdatePassage(SideScannerDevice& scanner, int window)
{
    std::deque<bool>& history = scanner.isLeft() ? leftObjectIn_ : rightObjectIn_;
    history.push_back(scanner.objectIn());
    // The pop happens once the size reaches window, so the history keeps window-1 samples.
    // Example: with window 5 it holds the 4 newest. A vehicle therefore counts as gone only after
    // that many samples in a row without an object.
    if (int(history.size()) >= window)
        history.pop_front();
    return updateVehicleIn();
}

bool Kestran::SideLinkLost(SideScannerDevice& scanner)
{
    const bool left = scanner.isLeft();
    // A link loss during a passage fails it. Clearing this side's history stops this side from
    // holding the vehicle in.
    if (vehicleIn_)
        failPassage(left ? QStringLiteral("左侧雷达连接中断，测量不成功！")
                         : QStringLiteral("右侧雷达连接中断，测量不成功！"),
                    QStringLiteral("the %1 lost its link during the passage").arg(sideName(left)));
    (left ? leftObjectIn_ : rightObjectIn_).clear();
    return updateVehicleIn();
}

const DeviceLink* Kestran::distanceSource() const
{
    // Falls back to the front scanner pointer, which may be null.
    if (distanceSensorPresent_ && devices_.distanceSensor)
        return devices_.distanceSensor.get();
    return devices_.front.get();
}

void Kestran::failPassage(const QString& operatorText, const QString& reason)
{
    // Only the first fault of a passage is kept; later ones are ignored.
    if (!passFault_)
        passFault_ = std::pair{operatorText, reason};
}

bool Kestran::failedPassEnds()
{
    // Takes the pending fault and clears it, using empty texts when there is none. It always
    // returns false.
    const auto [text, reason] = passFault_.value_or(std::pair{QString(), QString()});
    passFault_.reset();
    qCWarning(lcEngine).noquote() << "the pass" << recordPrefix_ << "failed:" << reason;
    {
        std::lock_guard lock(faultMutex_);
        // lastPassFault_ is written only under faultMutex_, the same lock PassFault reads it
        // under.
        lastPassFault_ = reason;
    }
    emit Processing(text);
    emit DataError();
    return false;
}

QString Kestran::PassFault() const
{
    std::lock_guard lock(faultMutex_);
    return lastPassFault_;
}

bool Kestran::updateVehicleIn()
{
    // vehicleWasIn_ keeps the previous value, so AppendCurrentProfile can detect the entry edge
    // until the next call.
    const bool wasIn = vehicleIn_;
    const bool in = anyObject(leftObjectIn_) || anyObject(rightObjectIn_);
    vehicleWasIn_ = wasIn;
    vehicleIn_ = in;
    SideScannerDevice* left = devices_.left.get();
    SideScannerDevice* right = devices_.right.get();
    FrontScannerDevice* front = devices_.front.get();
    LightCurtainDevice* curtain = kingpinEnabled_ ? devices_.lightCurtain.get() : nullptr;
    const DeviceLink* source = distanceSource();
    const QString lostSource = distanceSensorPresent_ ? QStringLiteral("测距仪连接中断，测量不成功！")
                                                      : QStringLiteral("前置雷达连接中断，测量不成功！");

    // On entry, the faults are cleared and the link-loss counters are recorded. A side or distance
    // source that is already disconnected fails the passage at once, but recording still starts.
    if (in && !wasIn) {
        emit VehicleIn();
        {
            std::lock_guard lock(faultMutex_);
            lastPassFault_.clear();
        }
        livePassage_ = true;
        passFault_.reset();
        leftLosses_ = left ? left->linkLosses() : 0;
        rightLosses_ = right ? right->linkLosses() : 0;
        sourceLosses_ = source ? source->linkLosses() : 0;
        for (SideScannerDevice* side : {left, right})
            if (side && !side->linkUp())
                failPassage(side->isLeft() ? QStringLiteral("左侧雷达连接中断，测量不成功！")
                                           : QStringLiteral("右侧雷达连接中断，测量不成功！"),
                            QStringLiteral("the %1 was not connected").arg(sideName(side->isLeft())));
        if (source && !source->linkUp())
            failPassage(lostSource, QStringLiteral("the distance source was not connected"));
        // A pass never takes the files of an earlier one, e.g. after the clock was set back.
        recordPrefix_ = NewRecordPrefix(measureMode_, QDateTime::currentDateTime(),
                                        [](const QString& path) { return QFile::exists(path); });
        for (SideScannerDevice* side : {left, right})
            if (side)
                side->startRecording(recordPrefix_);
        if (front)
            front->startRecording(recordPrefix_);
        if (curtain)
            curtain->startRecording(recordPrefix_);
        // Starts the extremes outside their range, so the first distance seen replaces both.
        largestDistance_ = 0;
        smallestDistance_ = 25000;
    } else if (!in && wasIn) {
        // On exit, each device's stopRecording is called before `&& recorded`. Because of that
        // order, a failure earlier in the loop does not skip stopping the later devices.
        bool recorded = true;
        for (SideScannerDevice* side : {left, right})
            if (side)
                recorded = side->stopRecording() && recorded;
        if (front)
            recorded = front->stopRecording() && recorded;
        if (curtain) {
            recorded = curtain->stopRecording() && recorded;
            curtain->setRunning(false);
        }
        if (!recorded)
            failPassage(QStringLiteral("测量数据无法保存，测量不成功！"),
                        QStringLiteral("a recording of the pass could not be written"));
        // Compares the link-loss counters with the values recorded at entry. When both sides lost
        // their link, the message names the left one.
        if ((left && left->linkLosses() != leftLosses_) || (right && right->linkLosses() != rightLosses_)) {
            const bool leftLost = left && left->linkLosses() != leftLosses_;
            failPassage(leftLost ? QStringLiteral("左侧雷达连接中断，测量不成功！")
                                 : QStringLiteral("右侧雷达连接中断，测量不成功！"),
                        QStringLiteral("the %1 lost its link during the passage").arg(sideName(leftLost)));
        }
        if (source && (source->linkLosses() != sourceLosses_ || !source->linkUp()))
            failPassage(lostSource, QStringLiteral("the distance source lost its link during the passage"));
        // Measuring stops at the end of every passage.
        for (SideScannerDevice* side : {left, right})
            if (side)
                side->stopMeasuring();
        if (front)
            front->stopMeasuring();
    }
    return in;
}

void Kestran::AppendCurrentProfile(bool isLeft)
{
    // The first scan of a passage: the lists of the previous one go now, not before (record browsing
    // shows them until then).
    if (!vehicleWasIn_ && vehicleIn_) {
        // These two lists are cleared only while vehicleWasIn_ is false and vehicleIn_ is true,
        // which holds right after the entry edge.
        leftProfiles_.clear();
        rightProfiles_.clear();
    }
    SideScannerDevice* scanner = isLeft ? devices_.left.get() : devices_.right.get();
    ScanProfile profile;
    if (scanner)
        scanner->copyCurrentProfile(profile);
    // side is set after the copy, so the flag matches isLeft even when no scanner exists.
    profile.side = isLeft;
    (isLeft ? leftProfiles_ : rightProfiles_).push_back(std::move(profile));
}

} // namespace engine
