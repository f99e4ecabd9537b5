/*
 * Drives one side laser scanner of the gate. Connection settings come from the profile, and a
 * Rod4Acquisition thread calls processScan for every scan. What a scan does depends on state_: it
 * is summed into a background, answered with Waiting, or run through the measuring step. The model
 * (beam window, offset, height, rotation, background) lives under modelMutex_, and a background
 * taken from live scans, geometry, a file or a recorded pass must match the window the running
 * acquisition sends. While measuring, a scan with an object becomes currentProfile_ under the
 * profile lock. Then, under the shared passage lock, it moves the engine's passage, and a scan
 * outside the gate runs the engine's evaluation.
 */
#include "drivers/scanners/ROD4Scanner.h"

#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/scanners/Log.h"
#include "pass/BackgroundFile.h"
#include "pass/BeamTables.h"
#include "pass/ConsoleOut.h"
#include "pass/Passage.h"
#include "pass/RecordFormat.h"
#include "pass/Truncate.h"
#include "sys/AtomicFile.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace scanners {

namespace keys = config::keys;
using Leuze::ROD4::ScanTelegram;

namespace {

const char* sideName(bool left)
{
    return left ? "left scanner" : "right scanner";
}

// A background file is replaced whole: a station that stops while it is written keeps the old one.
bool writeBackgroundFile(bool isLeft, const std::string& text)
{
    const QString path = engine::BackgroundFilePath(isLeft);
    // Creates the parent directory first. Its result is not checked, and the write below reports
    // any failure.
    QDir().mkpath(QFileInfo(path).path());
    std::string error;
    if (!sys::WriteFileAtomically(QFile::encodeName(path).toStdString(), text, &error)) {
        qCWarning(lcScanners).noquote() << "cannot write" << path << ":" << QString::fromStdString(error);
        return false;
    }
    return true;
}

} // namespace

// The acquisition is named and given a role by side. The same sleeper goes to the acquisition, so
// setSleeper replaces the waits of both.
ROD4Scanner::ROD4Scanner(bool isLeft, QObject* parent)
    : QObject(parent),
      acquisition_(sideName(isLeft), isLeft ? AcquisitionRole::Left : AcquisitionRole::Right),
      isLeft_(isLeft), sleeper_(sys::SleepMs)
{
    acquisition_.setSleeper(sleeper_);
}

// The thread is stopped before the link closes, so neither processScan nor linkLost can run into
// an object being destroyed.
ROD4Scanner::~ROD4Scanner()
{
    stopAcquisition();
    disconnectScanner();
}

// Neither mutex is owned. Both must outlive the scanner, because the acquisition thread locks
// them.
void ROD4Scanner::setLocks(std::mutex* profileLock, std::mutex* passageLock)
{
    profileLock_ = profileLock;
    passageLock_ = passageLock;
}

// Zero or negative waits and an empty sleeper do nothing.
void ROD4Scanner::wait(int milliseconds) const
{
    if (milliseconds > 0 && sleeper_)
        sleeper_(milliseconds);
}

// --- connection and acquisition ---

bool ROD4Scanner::connectScanner(bool left)
{
    // Drops any earlier link first, so the same object can be pointed at the other side's
    // settings.
    acquisition_.disconnect();
    isLeft_ = left;
    LinkSettings link;
    link.type = config::ProfileString(keys::connection::Type);
    link.address = config::ProfileString(left ? keys::tcp::IPLeft : keys::tcp::IPRight);
    link.port = config::ProfileInt(keys::tcp::Port);
    link.serialPort = config::ProfileString(left ? keys::serial::ComPortLeft : keys::serial::ComPortRight);
    link.baudRate = config::ProfileInt(keys::serial::Baudrate);
    {
        // Height and offset are taken under the model lock because the measuring step reads them
        // through view().
        std::lock_guard lock(modelMutex_);
        height_ = config::ProfileInt(left ? keys::sideDriver::HeightLeft : keys::sideDriver::HeightRight);
        offset_ = config::ProfileInt(left ? keys::sideDriver::OffsetLeft : keys::sideDriver::OffsetRight);
    }
    // measuringStep reads this: 1 asks for 2 object beams, any other value for 5.
    measureStart_ = config::ProfileInt(keys::sideDriver::MeasureStart);
    const Rod4Protocol protocol = Rod4ProtocolFromSetting(config::ProfileString(keys::connection::Protocol));
    state_ = engine::kStateConnected;
    return acquisition_.connect(link, protocol);
}

void ROD4Scanner::disconnectScanner()
{
    acquisition_.disconnect();
}

void ROD4Scanner::setDistanceSources(engine::DistanceSensorDevice* distanceSensor,
                                     engine::FrontScannerDevice* front)
{
    distanceSensor_ = distanceSensor;
    frontScanner_ = front;
}

bool ROD4Scanner::startAcquisition()
{
    // A second start while the thread runs is refused.
    if (acquisition_.running())
        return false;
    int start = 0, end = 0;
    {
        std::lock_guard lock(modelMutex_);
        if (const auto problem = engine::BeamWindowProblem(startBeam_, endBeam_, rotation_)) {
            qCWarning(lcScanners).noquote() << sideName(isLeft_) << "is not started:" << *problem;
            return false;
        }
        // Records the window sent to the scanner. From here until a stop, acceptsWindow refuses
        // any background or recorded pass with another window.
        acquisitionWindow_ = std::pair{startBeam_, endBeam_};
        start = startBeam_;
        end = endBeam_;
    }
    const StartUpSequence sequence{
        waits_.sideAfterStopMs, waits_.afterSegmentMs, waits_.afterConfigureMs, -1, -1, -1, -1};
    const bool started = acquisition_.start(
        start, end, sequence,
        [this](Leuze::ROD4::ScanTelegram& telegram, double scanTime) { processScan(telegram, scanTime); },
        [this] { linkLost(); });
    // A failed start clears the window, so acceptsWindow accepts any window again.
    if (!started) {
        std::lock_guard lock(modelMutex_);
        acquisitionWindow_.reset();
        return false;
    }
    state_ = engine::kStateAcquiring;
    return true;
}

void ROD4Scanner::stopAcquisition()
{
    // The thread is stopped before the state and window change, so no scan sees the idle state
    // with a window still set.
    acquisition_.stop();
    state_ = engine::kStateIdle;
    std::lock_guard lock(modelMutex_);
    acquisitionWindow_.reset();
}

void ROD4Scanner::linkLost()
{
    // Cleared at once so the engine never reads an object from a dead link.
    objectIn_ = false;
    if (state_ != engine::kStateMeasuring || !engine_ || !passageLock_)
        return;
    // A passage this side keeps open would never end: the other side decides alone from now on, and
    // the passage it was part of has failed.
    std::lock_guard passage(*passageLock_);
    // The state is read again under the lock because the other side may have ended the passage
    // meanwhile. When SideLinkLost returns false, the passage is evaluated now.
    if (state_ == engine::kStateMeasuring && !engine_->SideLinkLost(*this))
        engine_->ProcessPass();
}

// --- one telegram ---

void ROD4Scanner::processTelegram(const std::string& text)
{
    // A text that does not parse into the current beam count is dropped and not counted.
    if (!acquisition_.parseText(text, beamCount(), telegram_))
        return;
    acquisition_.countScan(telegram_.scanNumber);
    processScan(telegram_, sys::Now());
}

void ROD4Scanner::processScan(ScanTelegram& telegram, double scanTime)
{
    // The distance of the moment the scan was taken, from the source's own readings.
    std::optional<int> next;
    // A measuring front scanner is preferred; otherwise the distance sensor's reading at the
    // scan's time is used.
    if (frontScanner_ && frontScanner_->state() == engine::kStateMeasuring)
        next = frontScanner_->distanceAt(scanTime);
    else if (distanceSensor_)
        next = distanceSensor_->readingAt(scanTime);
    // Without a reading, both distance_ and previousDistance_ keep their values.
    if (next) {
        previousDistance_ = distance_;
        distance_ = *next;
    }
    scanTime_ = scanTime;

    {
        std::lock_guard lock(modelMutex_);
        // The buffer is sized lazily to the window, for example 235 zeros for beams 265 to 500.
        // Without it, accumulateBackground returns false.
        if (background_.empty())
            background_.assign(size_t(beamCount_), 0);
    }

    switch (state_) {
    case engine::kStateBuildingBackground:
        // Ten seconds at 25 scans per second: the build completes after 250 scans.
        if (accumulateBackground(telegram, kBackgroundSeconds)) {
            emit BackgroundOK();
            wait(waits_.afterBackgroundOkMs);
            int building = engine::kStateBuildingBackground;
            // Only a state still at Building is moved to Ready. A stop or startMeasuring made
            // during the wait is kept.
            state_.compare_exchange_strong(building, engine::kStateBackgroundReady);
            qCInfo(lcScanners) << sideName(isLeft_) << "bkgOK!";
        } else {
            emit Scanning(0);
        }
        break;
    case engine::kStateBackgroundReady:
        wait(waits_.perScanMs);
        emit Waiting();
        break;
    case engine::kStateNotMeasuring:
        // Recording closes at the first idle scan. engineFlag_ is cleared only when close reports
        // it closed something.
        if (recording_.close())
            engineFlag_ = false;
        wait(waits_.perScanMs);
        emit Waiting();
        break;
    case engine::kStateMeasuring:
        measuringStep(telegram);
        break;
    default:
        break; // started, no background chosen yet: nothing to say
    }
}

void ROD4Scanner::measuringStep(ScanTelegram& telegram)
{
    wait(waits_.perScanMs);
    // With measureStart_ 1 two object beams suffice; otherwise five are needed.
    const int minCount = measureStart_ == 1 ? 2 : 5;
    bool object = false;
    SideView v;
    int rotation = 0;
    {
        std::lock_guard lock(modelMutex_);
        object = detectLocked(telegram, minCount);
        v = view();
        rotation = rotation_;
    }
    objectIn_ = object;
    engineFlag_ = engine_ && engine_->VehicleWasIn();

    const auto& beams = telegram.block.beams;
    const int n = int(beams.size());
    if (object) {
        emit Scanning(distance_);
        // The owner's profile lock when set, otherwise the scanner's own.
        std::lock_guard lock(profileLock_ ? *profileLock_ : ownProfileLock_);
        engine::ScanProfile& p = currentProfile_;
        p.points.clear();
        // The edge starts beyond any reachable value: the left side searches the largest x, the
        // right side the smallest.
        int edge = v.isLeft ? -9999 : 9999;
        int top = 0;
        long long sumY = 0;
        const auto& sine = engine::BeamSin();
        const auto& cosine = engine::BeamCos();
        for (int k = 0; k < n; ++k) {
            if (!beams[size_t(k)].objectFlag)
                continue;
            const double r = beams[size_t(k)].range;
            // Index into the beam tables. Start 265, beam 10, rotation 2 gives entry 277.
            const int index = v.startBeam + k + rotation;
            // Left: r·cos − offset; right: −r·cos − offset. r 1000, cos 0.5, offset 100 on the
            // left gives x 400.
            const int x = engine::TruncToInt((v.isLeft ? r : -r) * cosine[index] - v.offset);
            // Height minus the beam's vertical reach. Height 3000, r 1000, sin 0.8 gives y 2200.
            const int y = engine::TruncToInt(v.height - r * sine[index]);
            p.points.push_back(engine::ProfilePoint{double(x), double(y)});
            top = std::max(top, y);
            edge = v.isLeft ? std::max(edge, x) : std::min(edge, x);
            sumY += y;
        }
        p.top = top;
        p.edge = edge;
        // An integer mean. A single point gives 0, not its own y.
        p.meanY = p.points.size() > 1 ? int(sumY / (long long)p.points.size()) : 0;
        p.distance = distance_;
        p.time = scanTime_;
        p.side = v.isLeft;
    }

    // Without an engine or passage lock, the profile is built but no passage is touched.
    if (!engine_ || !passageLock_)
        return;
    std::lock_guard passage(*passageLock_);
    // The other side may have ended the passage (and evaluated it) while this scan waited.
    if (state_ != engine::kStateMeasuring)
        return;
    // A false result means the vehicle is outside the passage window, and the engine evaluates the
    // passage below.
    const bool inGate = engine_->UpdatePassage(*this, engine::Passage::kPassageWindow);
    if (inGate && object) {
        engine_->AppendCurrentProfile(isLeft_);
        if (recording_.isOpen()) {
            // The buffer is reused from scan to scan. Ranges are copied so the line writer gets
            // one contiguous array.
            ranges_.resize(size_t(n));
            for (int k = 0; k < n; ++k)
                ranges_[size_t(k)] = beams[size_t(k)].range;
            line_.clear();
            engine::AppendSideScanLine(line_, isLeft_, scanTime_, distance_, ranges_.data(), n);
            recording_.append(line_);
        }
    }
    if (!inGate)
        engine_->ProcessPass();
}

// Callers hold modelMutex_.
SideView ROD4Scanner::view() const
{
    return SideView{isLeft_, startBeam_, offset_, height_};
}

bool ROD4Scanner::detectObject(ScanTelegram& telegram, int minCount)
{
    std::lock_guard lock(modelMutex_);
    return detectLocked(telegram, minCount);
}

// The caller holds modelMutex_. workspace_ is scratch reused by every test.
bool ROD4Scanner::detectLocked(ScanTelegram& telegram, int minCount)
{
    if (!backgroundReady_ || background_.empty())
        return false;
    return DetectSideObject(telegram, view(), background_, minCount, workspace_);
}

// --- background ---

bool ROD4Scanner::accumulateBackground(const ScanTelegram& telegram, int seconds)
{
    std::string text;
    {
        std::lock_guard lock(modelMutex_);
        // A finished background is not summed into again.
        if (backgroundReady_)
            return true;
        if (background_.empty())
            return false;
        // The frame target is seconds × 25, so 10 seconds sums 250 frames.
        if (!AccumulateBackground(background_, backgroundFrames_, telegram, seconds * kScansPerSecond))
            return false;
        backgroundReady_ = true;
        // The file text is built under the lock but written after it is released, so a slow disk
        // does not stall the scan tests.
        if (acquisition_.connected())
            text = engine::BackgroundFileText(startBeam_, endBeam_, background_);
    }
    // A failed write is only logged; the background is still ready.
    if (!text.empty())
        writeBackgroundFile(isLeft_, text);
    return true;
}

bool ROD4Scanner::saveBackground()
{
    std::string text;
    {
        std::lock_guard lock(modelMutex_);
        // Refused without a link or without a background.
        if (!acquisition_.connected() || background_.empty())
            return false;
        text = engine::BackgroundFileText(startBeam_, endBeam_, background_);
    }
    return writeBackgroundFile(isLeft_, text);
}

bool ROD4Scanner::resetBackground()
{
    const int state = state_;
    // Only an acquiring scanner, or one already holding a background, can start a new live build.
    if (state != engine::kStateAcquiring && state != engine::kStateBackgroundReady)
        return false;
    {
        std::lock_guard lock(modelMutex_);
        background_.assign(size_t(beamCount_), 0);
        backgroundFrames_ = 0;
        backgroundReady_ = false;
    }
    // From the next scan, processScan sums frames into the zeroed buffer.
    state_ = engine::kStateBuildingBackground;
    return true;
}

void ROD4Scanner::backgroundReadyNow()
{
    const int state = state_;
    // Any state other than idle or connected becomes BackgroundReady, measuring included.
    if (state != engine::kStateIdle && state != engine::kStateConnected)
        state_ = engine::kStateBackgroundReady;
}

bool ROD4Scanner::buildBackgroundFromGeometry(int x, int y)
{
    {
        std::lock_guard lock(modelMutex_);
        // Cleared first so a refused window leaves no background behind.
        background_.clear();
        backgroundReady_ = false;
        if (const auto problem = engine::BeamWindowProblem(startBeam_, endBeam_, rotation_)) {
            qCWarning(lcScanners).noquote() << sideName(isLeft_) << "has no background:" << *problem;
            return false;
        }
        background_ = engine::GeometryBackground(x, y, startBeam_, beamCount_, rotation_);
        for (size_t i = 0; i < background_.size(); ++i)
            qCDebug(lcScanners, "BackgroundDatas[%d]:%d", int(i), background_[i]);
        backgroundReady_ = true;
    }
    // Called after the model lock is released; backgroundReadyNow only touches state_.
    backgroundReadyNow();
    emit BackgroundOK();
    wait(waits_.afterGeometryBackgroundMs);
    return true;
}

bool ROD4Scanner::acceptsWindow(int startBeam, int endBeam, const char* what) const
{
    std::lock_guard lock(modelMutex_);
    // With no acquisition running, any window is taken.
    if (!acquisitionWindow_ || *acquisitionWindow_ == std::pair{startBeam, endBeam})
        return true;
    qCWarning(lcScanners, "%s: %s holds beams %d to %d, the scanner sends %d to %d; it is not taken",
              sideName(isLeft_), what, startBeam, endBeam, acquisitionWindow_->first,
              acquisitionWindow_->second);
    return false;
}

bool ROD4Scanner::loadBackground(const QString& path)
{
    // A refusal marks the background not ready and leaves background_'s values as they were.
    auto refuse = [this] {
        std::lock_guard lock(modelMutex_);
        backgroundReady_ = false;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        engine::ConsoleOut("can not open the bkg file");
        return refuse();
    }
    const QByteArray text = file.readAll();
    const auto parsed = engine::ParseBackgroundFile(std::string_view(text.constData(), size_t(text.size())));
    if (!parsed) {
        engine::ConsoleOut("can not open the bkg file");
        qCWarning(lcScanners).noquote() << path << "holds no beam window on its first line";
        return refuse();
    }
    // rotation() takes the model lock itself, so it is called before the locked section.
    if (const auto problem = engine::BeamWindowProblem(parsed->startBeam, parsed->endBeam, rotation())) {
        qCWarning(lcScanners).noquote() << path << "is not taken:" << *problem;
        return refuse();
    }
    if (!acceptsWindow(parsed->startBeam, parsed->endBeam, "the background file"))
        return refuse();
    {
        std::lock_guard lock(modelMutex_);
        // setBeamWindow drops a background belonging to another window, then the file's values
        // replace it.
        setBeamWindow(parsed->startBeam, parsed->endBeam);
        background_ = parsed->values;
        backgroundReady_ = true;
    }
    backgroundReadyNow();
    return true;
}

void ROD4Scanner::applyRecordedGeometry(const engine::SideGeometry& g)
{
    if (!acceptsWindow(g.startBeam, g.endBeam, "the recorded pass"))
        return;
    {
        std::lock_guard lock(modelMutex_);
        setBeamWindow(g.startBeam, g.endBeam);
        offset_ = g.offset;
        height_ = g.height;
        rotation_ = g.rotation;
        background_ = g.background;
        // The values are fitted to the window: a 235-beam window with 200 recorded values gains 35
        // zeros. The max keeps a negative count from reaching resize.
        background_.resize(size_t(std::max(beamCount_, 0)), 0);
        backgroundReady_ = true;
    }
    backgroundReadyNow();
}

// --- geometry ---

void ROD4Scanner::setBeamWindow(int startBeam, int endBeam)
{
    // A background belongs to its window: another window drops it.
    if (startBeam != startBeam_ || endBeam != endBeam_) {
        background_.clear();
        backgroundReady_ = false;
    }
    startBeam_ = startBeam;
    endBeam_ = endBeam;
    // The caller holds modelMutex_. Beams 265 to 500 give 235.
    beamCount_ = endBeam - startBeam;
}

void ROD4Scanner::setStartBeam(int beam)
{
    std::lock_guard lock(modelMutex_);
    // A changed start beam drops the background.
    setBeamWindow(beam, endBeam_);
}

void ROD4Scanner::setEndBeam(int beam)
{
    std::lock_guard lock(modelMutex_);
    setBeamWindow(startBeam_, beam);
}

void ROD4Scanner::setRotation(int rotation)
{
    std::lock_guard lock(modelMutex_);
    rotation_ = rotation;
}

void ROD4Scanner::setOffset(int offset)
{
    std::lock_guard lock(modelMutex_);
    offset_ = offset;
}

int ROD4Scanner::startBeam() const
{
    std::lock_guard lock(modelMutex_);
    return startBeam_;
}

int ROD4Scanner::endBeam() const
{
    std::lock_guard lock(modelMutex_);
    return endBeam_;
}

int ROD4Scanner::beamCount() const
{
    std::lock_guard lock(modelMutex_);
    return beamCount_;
}

int ROD4Scanner::rotation() const
{
    std::lock_guard lock(modelMutex_);
    return rotation_;
}

int ROD4Scanner::offset() const
{
    std::lock_guard lock(modelMutex_);
    return offset_;
}

int ROD4Scanner::height() const
{
    std::lock_guard lock(modelMutex_);
    return height_;
}

bool ROD4Scanner::backgroundReady() const
{
    std::lock_guard lock(modelMutex_);
    return backgroundReady_;
}

std::vector<int> ROD4Scanner::background() const
{
    std::lock_guard lock(modelMutex_);
    // Returned by value, so the caller's copy is not touched by later scans.
    return background_;
}

// --- recording and the current profile ---

void ROD4Scanner::startRecording(const QString& basePath)
{
    std::string head;
    {
        std::lock_guard lock(modelMutex_);
        // The header and background line are built in one lock, so they describe the same window.
        head = engine::SideHeaderLine(isLeft_, startBeam_, endBeam_, offset_, height_, rotation_);
        head += engine::BackgroundLine(background_.data(), int(background_.size()));
    }
    recording_.open(basePath + QLatin1String(engine::SideFileSuffix(isLeft_)), head);
}

void ROD4Scanner::copyCurrentProfile(engine::ScanProfile& profile) const
{
    // Only points, distance, time and edge are copied; top, meanY and side are left as the caller
    // had them.
    std::lock_guard lock(profileLock_ ? *profileLock_ : ownProfileLock_);
    profile.points = currentProfile_.points; // whole millimetres already
    profile.distance = currentProfile_.distance;
    profile.time = currentProfile_.time;
    profile.edge = currentProfile_.edge;
}

} // namespace scanners
