/*
 * Builds and tears down the engine, reads one recorded side file into profiles, and evaluates a
 * pass in ProcessPass. ProcessPass acts on the falling edge of the vehicle-in state. It ends the
 * pass on the light curtain, reads the files 0.rec and 1.rec under the record prefix, checks the
 * speed and fills missing distances. It then runs the mode's mirror and body steps, the outline
 * and the trailer analyses, and emits ScanComplete. ReadSideFile replaces one side's list,
 * geometry, edge mean and maximum speed, so both files must be read before any analysis. A live
 * pass also ends through failedPassEnds on a recorded fault, an empty side or an implausible
 * outline.
 */
#include "engine/Kestran.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/ProfileIni.h"
#include "engine/Log.h"
#include "pass/ConsoleOut.h"
#include "pass/TextFields.h"
#include "pass/Truncate.h"
#include "render/OffscreenRenderer.h"
#include "sys/Sleep.h"

#include <QFile>
#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

Q_LOGGING_CATEGORY(lcEngine, "kestran.engine")

namespace engine {

namespace keys = config::keys::engine;

// The speed limit, both scanners' beam windows and rotations, and the background detection areas
// are read once here; measureStart instead reads its key on each call.
Kestran::Kestran(QObject* parent)
    : QObject(parent), imageRenderer_(render::MakeEglRenderer()), sleeper_(sys::SleepMs)
{
    // ScanComplete carries a std::string across threads.
    qRegisterMetaType<std::string>("std::string");

    speedLimit_ = config::SettingFloat(keys::LimitVelocity);
    leftGeometry_.isLeft = true;
    leftGeometry_.startBeam = config::ProfileInt(keys::LeftStart);
    leftGeometry_.endBeam = config::ProfileInt(keys::LeftEnd);
    leftGeometry_.rotation = config::ProfileInt(keys::LeftRotate);
    rightGeometry_.isLeft = false;
    rightGeometry_.startBeam = config::ProfileInt(keys::RightStart);
    rightGeometry_.endBeam = config::ProfileInt(keys::RightEnd);
    rightGeometry_.rotation = config::ProfileInt(keys::RightRotate);
    leftX_ = config::ProfileInt(keys::LeftX);
    leftY_ = config::ProfileInt(keys::LeftY);
    rightX_ = config::ProfileInt(keys::RightX);
    rightY_ = config::ProfileInt(keys::RightY);
    imageDirectory_ = config::SettingText(config::keys::paths::ImageDirectory);
}

Kestran::~Kestran()
{
    // The devices' threads call into the engine: every one stops before any device or field goes.
    stopDeviceThreads();
    if (devices_.lightCurtain)
        devices_.lightCurtain->close();
    // The set is replaced only after the threads have stopped and the curtain is closed.
    devices_ = DeviceSet{};
}

void Kestran::wait(int milliseconds)
{
    // Zero or negative waits skip the pause, and setting an empty sleeper removes every pause.
    if (milliseconds > 0 && sleeper_)
        sleeper_(milliseconds);
}

int Kestran::measureStart() const
{
    // The atomic is loaded once into a local. kNoOverride means the INI key is read, on every
    // call.
    const int override = measureStartOverride_;
    return override != kNoOverride ? override : config::ProfileInt(keys::MeasureStart);
}

void Kestran::resetResults()
{
    leftResult_ = rightResult_ = resultBase_ = cargoBoxWidth_ = cargoBoxLength_ = 0;
}

void Kestran::ResetPassage()
{
    // With no passage lock (offline) the lock stays empty and the reset runs unguarded.
    std::unique_lock<std::mutex> lock;
    if (passageLock_)
        lock = std::unique_lock(*passageLock_);
    leftObjectIn_.clear();
    rightObjectIn_.clear();
    vehicleIn_ = false;
    vehicleWasIn_ = false;
    livePassage_ = false;
    passFault_.reset();
    recordPrefix_.clear();
}

namespace {

// Where the ranges of a scan line begin: after side, time and distance (npos for a shorter line).
size_t afterThirdTab(std::string_view line)
{
    // For "0\t1.2\t5000\t10\t" the result is 11, the index just past the third tab.
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t tab = line.find('\t', at);
        if (tab == std::string_view::npos)
            return std::string_view::npos;
        at = tab + 1;
    }
    return at;
}

} // namespace

bool Kestran::ReadSideFile(const QString& path)
{
    // Results are zeroed first, so a failed read leaves no results from the previous pass.
    resetResults();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ConsoleOut("can not open the file");
        return false;
    }
    const QByteArray content = file.readAll();
    LineReader lines(std::string_view(content.constData(), size_t(content.size())));
    std::vector<std::string_view> fields;

    std::string_view line;
    // The first line is the header; fields it lacks read as 0.
    lines.Next(line);
    SplitTabs(line, fields);
    auto field = [&fields](size_t i) { return i < fields.size() ? ParseRecordInt(fields[i]) : 0; };
    SideGeometry header;
    header.isLeft = field(0) != 0;
    header.startBeam = field(1);
    header.endBeam = field(2);
    header.offset = field(3);
    header.height = field(4);
    header.rotation = field(5);
    // A window outside the beam tables cannot be converted; such a file is unreadable.
    if (!header.windowValid()) {
        ConsoleOut("bad beam window in the file header");
        return false;
    }

    // The header's side picks the list to clear. Each later line still goes to the list named by
    // its own side field.
    ProfileList& headerList = header.isLeft ? leftProfiles_ : rightProfiles_;
    headerList.clear();
    (header.isLeft ? leftMaxSpeed_ : rightMaxSpeed_) = 0;
    // The edge sum starts afresh with the side's list; a sum carried over from the previous pass
    // would shift this pass's mean edge.
    (header.isLeft ? leftMeanEdge_ : rightMeanEdge_) = 0;

    // The background holds one value per beam, filled from the second line and clamped to
    // ±kRecordNumberLimit. Extra fields are ignored and missing ones stay 0.
    header.background.assign(size_t(header.beamCount()), 0);
    if (lines.Next(line)) {
        SplitTabs(line, fields);
        const size_t count = std::min(fields.size(), header.background.size());
        for (size_t i = 0; i < count; ++i)
            header.background[i] =
                std::clamp(TruncToInt(ParseDouble(fields[i])), -kRecordNumberLimit, kRecordNumberLimit);
    }
    SideGeometry& geometry = header.isLeft ? leftGeometry_ : rightGeometry_;
    geometry = std::move(header);
    // The scanner that recorded the file takes its geometry and background back (and with them the
    // state of a background ready); the conversion below keeps using the engine's copy.
    if (SideScannerDevice* scanner = geometry.isLeft ? devices_.left.get() : devices_.right.get())
        scanner->applyRecordedGeometry(geometry);

    // These bounds restart for every file, so after the two reads of a pass, passLength_ spans
    // only the second file's distances.
    smallestDistance_ = 25000;
    largestDistance_ = 0;
    speedReferenceIndex_ = 0;

    std::vector<int> ranges;
    bool lastSide = geometry.isLeft;
    bool anyLine = false;
    while (lines.Next(line)) {
        // Side, time and distance, then the ranges; the field after the last TAB is never a range, so a
        // line of at most four fields has none and is skipped.
        const size_t rangesAt = afterThirdTab(line);
        if (rangesAt == std::string_view::npos || ParseTabTerminatedInts(line.substr(rangesAt), ranges) == 0)
            continue;
        SplitTabs(line.substr(0, rangesAt), fields);
        ScanProfile profile;
        profile.side = ParseInt(fields[0]) != 0;
        profile.time = ParseDouble(fields[1]);
        profile.distance = ParseRecordInt(fields[2]);
        smallestDistance_ = std::min(smallestDistance_, profile.distance);
        largestDistance_ = std::max(largestDistance_, profile.distance);

        ConvertProfile(ranges.data(), int(ranges.size()), geometry, profile, workspace_);

        ProfileList& list = profile.side ? leftProfiles_ : rightProfiles_;
        long long& edgeSum = profile.side ? leftMeanEdge_ : rightMeanEdge_;
        float& maxSpeed = profile.side ? leftMaxSpeed_ : rightMaxSpeed_;
        edgeSum += profile.edge;
        list.push_back(std::move(profile));

        // Speed sample against the reference profile, once more than half a second has passed.
        const int k = speedReferenceIndex_;
        // Say the reference is at 1.0 s and 3000 mm, and the new profile at 1.6 s and 3900 mm.
        // Then dt is 0.6, v is 1500 mm/s, and the reference moves one profile on.
        if (int(list.size()) > k + 1) {
            const ScanProfile& now = list.back();
            const ScanProfile& reference = list[size_t(k)];
            const double dt = now.time - reference.time;
            if (dt > 0.5) {
                const float v = float(std::abs(double(now.distance) - reference.distance) / dt);
                if (v > maxSpeed)
                    maxSpeed = v;
                ++speedReferenceIndex_;
            }
        }
        lastSide = list.back().side;
        anyLine = true;
    }

    // Only the list of the last line's side has its edge sum divided into a mean.
    if (anyLine) {
        const ProfileList& list = lastSide ? leftProfiles_ : rightProfiles_;
        long long& edgeSum = lastSide ? leftMeanEdge_ : rightMeanEdge_;
        if (!list.empty())
            edgeSum /= (long long)list.size();
    }
    passLength_ = float(std::abs(double(largestDistance_) - smallestDistance_));
    return true;
}

namespace {

// Leading zero distances take the first nonzero one after them, trailing zeros the last nonzero
// one before them; zeros in between stay. 0,0,500,0,300,0 becomes 500,500,500,0,300,300.
void fillEnds(ProfileList& list)
{
    for (size_t i = 0; i < list.size() && list[i].distance == 0; ++i) {
        for (size_t k = i + 1; k < list.size(); ++k)
            if (list[k].distance != 0) {
                list[i].distance = list[k].distance;
                break;
            }
    }
    for (size_t i = list.size(); i-- > 0 && list[i].distance == 0;) {
        for (size_t k = i; k-- > 0;)
            if (list[k].distance != 0) {
                list[i].distance = list[k].distance;
                break;
            }
    }
}

} // namespace

void Kestran::FillMissingDistances()
{
    fillEnds(leftProfiles_);
    fillEnds(rightProfiles_);
}

namespace {

// No road vehicle is outside these; an outline beyond them comes from data that went wrong.
constexpr float kLongestVehicle = 30000;
constexpr float kWidestVehicle = 5000;
constexpr float kTallestVehicle = 6000;

} // namespace

std::optional<std::pair<QString, QString>> Kestran::outlineProblem() const
{
    // The length's sign is dropped. Zero fails, the limits themselves pass, and a NaN fails every
    // comparison and so counts as a problem.
    const float length = std::fabs(length_);
    if (length > 0 && length <= kLongestVehicle && width_ > 0 && width_ <= kWidestVehicle && height_ > 0 &&
        height_ <= kTallestVehicle)
        return std::nullopt;
    return std::pair{QStringLiteral("测量结果超出合理范围，测量不成功！"),
                     QStringLiteral("the outline %1 x %2 x %3 mm is not a vehicle's")
                         .arg(double(length))
                         .arg(double(width_))
                         .arg(double(height_))};
}

bool Kestran::ProcessPass()
{
    // Acts only on the falling edge of the vehicle-in state.
    if (!vehicleWasIn_ || vehicleIn_)
        return true;

    // The mode of the pass, whatever the window sets while it is evaluated.
    const int mode = measureMode_;
    // A pass of the live cycle is checked beyond what its files show; a recorded pass evaluated again
    // gives what it always gave.
    const bool live = std::exchange(livePassage_, false);

    LightCurtainDevice* curtain = devices_.lightCurtain.get();
    // With kingpin measuring on, the curtain gets the end of the pass and, after the configured
    // wait, is stopped.
    if (kingpinEnabled_) {
        if (curtain)
            curtain->sendEndOfPass();
        wait(waits_.afterLightCurtainStopMs);
        if (curtain)
            curtain->setRunning(false);
    }

    emit VehicleOut();
    if (live && passFault_)
        return failedPassEnds();
    wait(waits_.afterVehicleOutMs);

    leftMaxSpeed_ = 0;
    rightMaxSpeed_ = 0;
    // Side 0 is read before side 1; each read replaces only the list its header names.
    if (!ReadSideFile(recordPrefix_ + QStringLiteral("0.rec")) ||
        !ReadSideFile(recordPrefix_ + QStringLiteral("1.rec"))) {
        emit FileReadFailed();
        return false;
    }
    if (live && (leftProfiles_.empty() || rightProfiles_.empty())) {
        const bool left = leftProfiles_.empty();
        failPassage(left ? QStringLiteral("左侧雷达未扫描到车辆，测量不成功！")
                         : QStringLiteral("右侧雷达未扫描到车辆，测量不成功！"),
                    QStringLiteral("the %1 scanner recorded no profile").arg(left ? "left" : "right"));
        return failedPassEnds();
    }

    // A pin file that cannot be read only reports a message; the pass goes on.
    if (kingpinEnabled_ && !ReadPinFile(recordPrefix_ + QStringLiteral("Pin.rec")))
        emit Processing(QStringLiteral("无法计算销轴位置！"));

    // Either side over the limit (mm/s) ends the pass without ScanComplete.
    if (leftMaxSpeed_ > speedLimit_ || rightMaxSpeed_ > speedLimit_) {
        emit Processing(QStringLiteral("车辆超过限定速度，测量不成功！"));
        qCDebug(lcEngine) << "超过限定速度" << leftMaxSpeed_ << rightMaxSpeed_;
        emit VehicleSpeedIsOverSpeed();
        return false;
    }

    emit Processing(QStringLiteral("准备预处理数据"));
    FillMissingDistances();
    emit Processing(QStringLiteral("预处理数据完成"));

    const QString mirrorsDone = QStringLiteral("处理后视镜数据完成");
    switch (mode) {
    case ModeTruck:
    case ModeDumpTruck:
        TrimMirrorProfiles();
        MarkMirrorZone(true);
        MarkMirrorZone(false);
        emit Processing(mirrorsDone);
        AnalyseSideBoards(20);
        emit Processing(QStringLiteral("分析挡板数据"));
        AnalyseCargoFloor();
        emit Processing(QStringLiteral("分析货仓底板数据"));
        if (mode == ModeDumpTruck)
            qCDebug(lcEngine) << "side boards" << leftResult_ << rightResult_ << resultBase_;
        break;
    case ModeCar:
    case ModeSmallCar:
        MarkCarMirrorZone();
        emit Processing(mirrorsDone);
        break;
    default:
        TrimMirrorProfiles();
        MarkMirrorZone(true);
        MarkMirrorZone(false);
        emit Processing(mirrorsDone);
        break;
    }

    wait(waits_.beforeOutlineMs);
    ComputeOutline(mode == ModeDumpTruck);

    bool trailer = true;
    switch (mode) {
    case ModeBoxTrailer:
        AnalyseBoxTrailer(20);
        emit Processing(QStringLiteral("计算箱式挂车完成"));
        break;
    case ModeFlatTrailer:
        // Flat trailers need a deck run longer than 800 mm, container trailers one longer than 500
        // mm.
        AnalyseFlatTrailer(20, 800);
        emit Processing(QStringLiteral("计算平板挂车完成"));
        break;
    case ModeContainerTrailer:
        AnalyseFlatTrailer(20, 500);
        emit Processing(QStringLiteral("计算集装箱半挂车完成"));
        break;
    case ModeStakeTrailer:
        AnalyseStakeTrailer();
        emit Processing(QStringLiteral("计算仓栅式挂车完成"));
        break;
    default:
        trailer = false;
        break;
    }

    if (live) {
        if (const auto problem = outlineProblem()) {
            failPassage(problem->first, problem->second);
            return failedPassEnds();
        }
    }
    if (trailer) {
        // The trailer analyses carry the trailer's own length, width and heights.
        emit ScanComplete(cargoBoxLength_, cargoBoxWidth_, std::max(leftResult_, rightResult_), leftResult_,
                          rightResult_, cargoBoxWidth_, cargoBoxLength_, imageName_);
    } else {
        // Board values are reported above the cargo floor. Modes without the board analyses report
        // 0, since ReadSideFile zeroed all results.
        emit ScanComplete(TruncToInt(std::fabs(double(length_))), TruncToInt(width_), TruncToInt(height_),
                          leftResult_ - resultBase_, rightResult_ - resultBase_, cargoBoxWidth_,
                          cargoBoxLength_, imageName_);
    }
    emit Processing(QStringLiteral("计算尺寸完成！"));
    return true;
}

} // namespace engine
