/*
 * Records one simulated pass the way the station does, one scan period at a time. Each side
 * scanner runs the side object test and keeps a short history of results, and the vehicle counts
 * as in while either history holds a hit. The rising edge opens the recordings with header and
 * background lines and fixes the prefix; the falling edge ends the loop. While open, side, front
 * and optional light-curtain lines go into in-memory texts, which are written to files after the
 * pass. Separate helpers derive a start time and clock from the seed and build the truth JSON.
 */
#include "sim/PassRecorder.h"

#include "pass/RecordFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

namespace sim {
namespace {

// Fails when the file cannot be opened or fewer bytes are written than given; error, if not null,
// names the path.
bool writeFile(const QString& path, const std::string& content, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content.data(), qint64(content.size())) != qint64(content.size())) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

bool anyTrue(const std::deque<bool>& history)
{
    return std::find(history.begin(), history.end(), true) != history.end();
}

// One side scanner's recording state: setup and background pointers into the model, recent
// object-in flags, the text being built and its scan-line count.
struct SideRecording
{
    bool isLeft;
    const SideScannerSetup* setup;
    const std::vector<int>* background;
    std::deque<bool> history;
    std::string text;
    int lines = 0;
};

} // namespace

// The day advances seed % 360 days from a fixed base day. The time of day is seed times a
// constant, modulo 36000 s, which keeps it between 08:00:00 and 17:59:59; seed 0 gives the base
// day at 08:00.
QDateTime LocalStartForSeed(std::uint32_t seed)
{
    const QDate day = QDate(2024, 1, 2).addDays(qint64(seed % 360));
    const int second = int((std::uint64_t(seed) * 2654435761ull) % 36000ull);
    return QDateTime(day, QTime(8, 0).addSecs(second));
}

double ClockStartForSeed(std::uint32_t seed)
{
    // Seed 1001 uses 1 and gives 20061.25 s; results range from 20000 to 81188.75.
    return 20000.0 + double(seed % 1000) * 61.25;
}

std::optional<RecordedPass> RecordPass(const LaneModel& model, const QDateTime& localStart,
                                       const RecordSettings& settings, QString* error)
{
    const Lane& lane = model.lane();
    const PassSchedule& schedule = model.schedule();
    const ScanPhases& phases = model.phases();
    const int mode = model.vehicle().mode;

    SideRecording left{true, &lane.left, &model.SideBackgroundOf(true), {}, {}, 0};
    SideRecording right{false, &lane.right, &model.SideBackgroundOf(false), {}, {}, 0};
    std::string front, pin;
    RecordedPass pass;
    // vehicleIn is shared by both sides' steps, open means lines are being recorded, and done
    // stops the scan loop.
    bool vehicleIn = false;
    bool open = false;
    bool done = false;

    // Runs on the rising edge: the prefix takes the local time of that edge, whole seconds after
    // the schedule's start, and every text restarts with its header and background lines.
    auto openRecordings = [&](double time) {
        open = true;
        pass.vehicleInTime = time;
        const QDateTime at = localStart.addSecs(qint64(std::floor(time - schedule.startTime)));
        pass.prefix = engine::MakeRecordPrefix(mode, at);
        pass.prefixPath = QDir(settings.outDir).filePath(pass.prefix);
        for (SideRecording* side : {&left, &right}) {
            const SideScannerSetup& s = *side->setup;
            side->text =
                engine::SideHeaderLine(side->isLeft, s.startBeam, s.endBeam, s.offset, s.height, s.rotation);
            side->text += engine::BackgroundLine(side->background->data(), int(side->background->size()));
        }
        const FrontScannerSetup& f = lane.front;
        front = engine::FrontHeaderLine(f.startBeam, f.endBeam, f.height);
        const auto& fb = model.FrontBackgroundRanges();
        front += engine::BackgroundLine(fb.data(), int(fb.size()));
        pin.clear();
    };

    // The measuring step of one side scanner.
    auto sideStep = [&](SideRecording& side, double time) {
        const std::vector<std::uint16_t> ranges = model.SideScan(side.isLeft, time);
        const bool objectIn =
            DetectSideObject(*side.setup, *side.background, ranges, settings.minObjectBeams);
        side.history.push_back(objectIn);
        // Popping after pushing keeps at most historyWindow - 1 flags; with 30, the vehicle leaves
        // after 29 empty scans on each side.
        if (int(side.history.size()) >= settings.historyWindow)
            side.history.pop_front();
        const bool wasIn = vehicleIn;
        // Either side's step can see the edge, so opening and closing happen in whichever step
        // notices the change.
        vehicleIn = anyTrue(left.history) || anyTrue(right.history);
        if (vehicleIn && !wasIn)
            openRecordings(time);
        // The falling edge writes no line for this scan and ends the loop through done.
        if (!vehicleIn && wasIn) {
            open = false;
            done = true;
            pass.vehicleOutTime = time;
            return;
        }
        // A side writes only scans in which it sees the object itself, so left and right line
        // counts can differ.
        if (vehicleIn && objectIn && open) {
            engine::AppendSideScanLine(side.text, side.isLeft, time, model.FrontDistance(time), ranges.data(),
                                       int(ranges.size()));
            ++side.lines;
        }
    };

    const double period = lane.scanPeriod;
    // Each period runs left, front, right and curtain at their phase offsets, so lines follow real
    // scan order; front and curtain run only while open.
    for (long long k = 0; !done; ++k) {
        const double base = schedule.startTime + double(k) * period;
        // The message depends on whether the pass ever opened, which is told by the prefix being
        // set.
        if (base - schedule.startTime > settings.longestPassSeconds) {
            if (error)
                *error = pass.prefix.isEmpty() ? QStringLiteral("the vehicle was never seen")
                                               : QStringLiteral("the vehicle did not leave the gate");
            return std::nullopt;
        }
        sideStep(left, base + phases.left);
        if (done)
            break;
        if (open) {
            const double t = base + phases.front;
            const auto ranges = model.FrontScan(t);
            // Front lines are kept only for scans in which the front test finds an object.
            if (DetectFrontObject(lane.front, model.FrontBackgroundRanges(), ranges)) {
                engine::AppendFrontScanLine(front, t, model.FrontDistance(t), ranges.data(),
                                            int(ranges.size()));
                ++pass.frontLines;
            }
        }
        sideStep(right, base + phases.right);
        if (done)
            break;
        if (open && settings.kingpin) {
            const double t = base + phases.curtain;
            const auto bytes = model.LightCurtainBytes(t);
            engine::AppendPinLine(pin, t, model.FrontDistance(t), bytes.data(), int(bytes.size()));
            ++pass.pinLines;
        }
    }

    pass.leftLines = left.lines;
    pass.rightLines = right.lines;
    // The prefix contains folders, so the folder of the full prefix path is created first.
    if (!QDir().mkpath(QFileInfo(pass.prefixPath).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(pass.prefixPath);
        return std::nullopt;
    }
    // Order is right, left, front, then Pin; the first failure stops the rest and leaves files
    // already written on disk.
    if (!writeFile(pass.prefixPath + engine::SideFileSuffix(false), right.text, error) ||
        !writeFile(pass.prefixPath + engine::SideFileSuffix(true), left.text, error) ||
        !writeFile(pass.prefixPath + "F.rec", front, error) ||
        (settings.kingpin && !writeFile(pass.prefixPath + "Pin.rec", pin, error)))
        return std::nullopt;

    return pass;
}

QJsonObject VehicleTruthJson(const LaneModel& model, std::uint32_t seed, bool kingpin)
{
    const Vehicle& v = model.vehicle();
    const VehicleTruth& t = v.truth;
    QJsonObject o;
    o[QStringLiteral("kind")] = QString::fromStdString(v.kind);
    o[QStringLiteral("typeCode")] = QString::fromStdString(v.typeCode);
    o[QStringLiteral("mode")] = v.mode;
    o[QStringLiteral("seed")] = qint64(seed);
    o[QStringLiteral("speed")] = model.schedule().speed;
    o[QStringLiteral("length")] = t.length;
    o[QStringLiteral("width")] = t.width;
    o[QStringLiteral("widthWithMirrors")] = t.widthWithMirrors;
    o[QStringLiteral("height")] = t.height;
    // Unset optional fields are left out instead of being written as null.
    auto optional = [&o](const char* key, const std::optional<int>& value) {
        if (value)
            o[QLatin1String(key)] = *value;
    };
    optional("leftBoardHeight", t.leftBoardHeight);
    optional("rightBoardHeight", t.rightBoardHeight);
    optional("cargoFloorHeight", t.cargoFloorHeight);
    optional("cargoInnerWidth", t.cargoInnerWidth);
    optional("cargoInnerLength", t.cargoInnerLength);
    optional("cargoOuterWidth", t.cargoOuterWidth);
    optional("trailerLength", t.trailerLength);
    optional("trailerWidth", t.trailerWidth);
    optional("trailerHeight", t.trailerHeight);
    optional("trailerFrontStation", t.trailerFrontStation);
    optional("kingpinStation", t.kingpinStation);
    if (t.kingpinStation && kingpin) {
        // The distance reading when the kingpin passes the light curtain (in the side plane).
        o[QStringLiteral("kingpinDistance")] = model.lane().front.toSidePlane - *t.kingpinStation;
    }
    QJsonArray axles;
    for (const int station : t.axleStations)
        axles.append(station);
    // Axles and kerb mass appear only when present: a non-empty list, a positive mass.
    if (!axles.isEmpty())
        o[QStringLiteral("axles")] = axles;
    if (t.kerbMass > 0)
        o[QStringLiteral("kerbMass")] = t.kerbMass;
    o[QStringLiteral("frontReference")] = model.lane().front.toSidePlane;
    return o;
}

QJsonObject TruthJson(const LaneModel& model, std::uint32_t seed, const RecordedPass& pass, bool kingpin)
{
    QJsonObject o = VehicleTruthJson(model, seed, kingpin);
    o[QStringLiteral("prefix")] = pass.prefix;
    o[QStringLiteral("leftProfiles")] = pass.leftLines;
    o[QStringLiteral("rightProfiles")] = pass.rightLines;
    return o;
}

} // namespace sim
