/*
 * Builds a simulated lane around one LaneTraffic model and serves commands against it. The model
 * feeds a Rod4Twin for every LaneScanner, an optional LMS511 or RSL430 sweep twin for the front,
 * optional serial twins and up to two camera twins; each of these asks for its data through a
 * callback that holds a raw pointer to the traffic. Start brings the twins online in a fixed order
 * and calls Stop on the first failure, and the destructor also runs Stop. Execute splits one
 * command line into words and hands it to a handler whose reply starts with "ok" or "error". Tick
 * reports vehicles that have started or gone through the events sink as single-line JSON, and the
 * free functions at the end write the lane's settings into INI files.
 */
#include "twins/LaneServer.h"

#include "config/SettingsFormats.h"
#include "sim/PassRecorder.h"
#include "sys/Clock.h"
#include "twins/FramedCommands.h"
#include "twins/Log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <charconv>
#include <cmath>

namespace twins {

namespace {

constexpr const char* kHelp =
    "ok commands: drive KIND [SPEED [SEED [LENGTH]]] | status | fault SCANNER FAULT | "
    "stop SCANNER | start SCANNER | help | quit   (SCANNER: left, right, front, all, camera1, camera2; "
    "camera faults: refuse, slow[:MS], garbage, none)";

// "camera1" or "camera2": the camera's number, else 0.
int CameraNumber(std::string_view name)
{
    if (name == "camera1")
        return 1;
    if (name == "camera2")
        return 2;
    return 0;
}

// The whole text must be a number of type T. from_chars fails on empty text, leading spaces, a
// '+', a '-' for unsigned T and values out of range, and the end check fails trailing characters.
// Examples: "12x" gives nothing, "-1" gives nothing for uint32_t, and "4294967296" overflows
// uint32_t.
template <typename T> std::optional<T> Integer(const std::string& text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// strtod must use up the whole string. Empty text is refused separately, because strtod then
// consumes nothing and `end` already points at the terminator. Values strtod accepts, such as
// "inf" or "nan", are refused by the isfinite check.
std::optional<double> Decimal(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Compact JSON keeps each report and reply on one line, the unit the line-based control and sinks
// work in.
std::string Compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The scanners a command names: one, or "all".
} // namespace

// Maps a protocol name to its format. Names must match exactly, upper case, and any other name
// gives nothing.
std::optional<Rod4Format> Rod4FormatFromProtocol(std::string_view protocol)
{
    if (protocol == "ASCII_POLAR")
        return Rod4Format::AsciiPolar;
    if (protocol == "ASCII_CARTESIAN")
        return Rod4Format::AsciiCartesian;
    if (protocol == "BINARY")
        return Rod4Format::Binary;
    return std::nullopt;
}

const char* ProtocolOf(Rod4Format format)
{
    switch (format) {
    case Rod4Format::AsciiPolar:
        return "ASCII_POLAR";
    case Rod4Format::AsciiCartesian:
        return "ASCII_CARTESIAN";
    case Rod4Format::Binary:
        return "BINARY";
    }
    return "";
}

const char* LaneFrontSensorName(LaneFrontSensor sensor)
{
    switch (sensor) {
    case LaneFrontSensor::Rod4:
        return "rod4";
    case LaneFrontSensor::Lms511:
        return "lms511";
    case LaneFrontSensor::Rsl430:
        return "rsl430";
    }
    return "";
}

// Looks the name up through LaneFrontSensorName, so the two directions cannot disagree; an unknown
// name gives nothing.
std::optional<LaneFrontSensor> LaneFrontSensorFromName(std::string_view name)
{
    for (LaneFrontSensor s : {LaneFrontSensor::Rod4, LaneFrontSensor::Lms511, LaneFrontSensor::Rsl430}) {
        if (name == LaneFrontSensorName(s))
            return s;
    }
    return std::nullopt;
}

LaneServer::LaneServer(LaneServerOptions options, LineSink events)
    : options_(std::move(options)), events_(std::move(events)),
      localTimeAtStart_(QDateTime::currentDateTime()), clockAtStart_(sys::Now())
{
    const sim::FrontScannerSetup& front = options_.lane.front;
    // Without a configured approach, the distance is the front area's areaX less toSidePlane, plus
    // 1000. Example: areaX 6000 and toSidePlane 2000 give 5000.
    const double approach = options_.approachMm.value_or(double(front.areaX - front.toSidePlane) + 1000.0);
    traffic_ = std::make_unique<LaneTraffic>(options_.lane, approach);
    // The callbacks below capture this raw pointer, so every twin reads the single LaneTraffic the
    // server owns.
    LaneTraffic* traffic = traffic_.get();
    for (LaneScanner s : kLaneScanners) {
        Rod4TwinOptions o;
        // The front Rod4 twin always uses ASCII polar. Only the side scanners take the configured
        // sideFormat.
        o.format = s == LaneScanner::Front ? Rod4Format::AsciiPolar : options_.sideFormat;
        o.rateHz = options_.rateHz;
        o.faults = options_.faults[index(s)];
        o.name = LaneScannerName(s);
        o.ranges = [traffic, s](const Rod4ScanRequest& scan, Rod4Ranges& ranges) {
            traffic->Fill(s, scan, ranges);
        };
        twins_[index(s)] = std::make_unique<Rod4Twin>(std::move(o));
    }
    // One sweep source serves whichever front sweep twin is chosen; with the Rod4 front sensor
    // neither sweep twin is built.
    const SweepRangeSource sweep = [traffic](double time, double first, double step,
                                             std::span<uint16_t> ranges) {
        traffic->FillSweep(time, first, step, ranges);
    };
    if (options_.frontSensor == LaneFrontSensor::Lms511) {
        Lms511TwinOptions o;
        o.rateHz = options_.rateHz;
        o.onClock = true;
        o.device.ranges = sweep;
        lms511_ = std::make_unique<Lms511Twin>(std::move(o));
    } else if (options_.frontSensor == LaneFrontSensor::Rsl430) {
        Rsl430TwinOptions o;
        o.rateHz = options_.rateHz;
        o.onClock = true;
        o.ranges = sweep;
        rsl430_ = std::make_unique<Rsl430Twin>(std::move(o));
    }
    // Each serial twin exists only when its link name is non-empty. Start, Stop, Status and
    // Description test the pointer rather than the option.
    if (!options_.curtainLink.empty()) {
        CmlTwinOptions o;
        o.rateHz = options_.rateHz;
        o.beamBytes = options_.lane.curtain.rayBytes;
        o.beams = [traffic](double now) { return traffic->CurtainBeams(now); };
        curtain_ = std::make_unique<CmlTwin>(std::move(o));
    }
    if (!options_.sensorLink.empty()) {
        OdsTwinOptions o;
        o.distance = [traffic](double now) { return traffic->SensorDistance(now); };
        sensor_ = std::make_unique<OdsTwin>(std::move(o));
    }
    if (!options_.ledLink.empty()) {
        // LED reports are passed on to the events sink as compact JSON; without a sink they are
        // dropped.
        led_ = std::make_unique<LedTwin>([this](const QJsonObject& report) {
            if (events_)
                events_(Compact(report));
        });
    }
    if (!options_.axleLink.empty()) {
        AxleTwinOptions o;
        o.source.events = [traffic](double after, double upTo) { return traffic->AxleEvents(after, upTo); };
        o.source.next = [traffic](double after) { return traffic->NextAxleEvent(after); };
        axle_ = std::make_unique<AxleTwin>(std::move(o));
    }
    if (!options_.weightLink.empty()) {
        WeightTwinOptions o;
        o.mass = [traffic](double now) { return traffic->ScaleMass(now); };
        weight_ = std::make_unique<WeightTwin>(std::move(o));
    }
    // Cameras are built only for configured endpoints and are numbered 1 and 2 in slot order.
    for (int i = 0; i < 2; ++i) {
        if (!options_.cameras[size_t(i)])
            continue;
        CameraTwinOptions o;
        o.number = i + 1;
        o.user = options_.cameraUser;
        o.password = options_.cameraPassword;
        cameras_[size_t(i)] = std::make_unique<CameraTwin>(std::move(o));
    }
}

LaneServer::~LaneServer()
{
    Stop();
}

// The order is scanners, front sweep sensor, serial twins, cameras. Any failure fills `error`,
// calls Stop to take down what is already running, and returns false.
bool LaneServer::Start(std::string& error)
{
    for (LaneScanner s : kLaneScanners) {
        if (!BringOnline(s, error)) {
            Stop();
            return false;
        }
    }
    LaneEndpoint& sensor = options_.sweepSensor;
    if (lms511_) {
        if (!lms511_->listenTcp(sensor.address, sensor.port, error)) {
            error = "front sensor: " + error;
            Stop();
            return false;
        }
        // The port actually bound is written back into the options, so Description and the INI
        // writer report a port the system picked.
        sensor.port = lms511_->port();
        lms511_->start();
        qCInfo(lcTwins, "front sensor lms511: listening on %s", sensor.text().c_str());
    } else if (rsl430_) {
        // The RSL430 twin opens toward the station endpoint instead of listening for a client.
        if (!rsl430_->open(sensor.address, options_.station.address, options_.station.port, error)) {
            error = "front sensor: " + error;
            Stop();
            return false;
        }
        rsl430_->start();
        qCInfo(lcTwins, "front sensor rsl430: sending to %s", options_.station.text().c_str());
    }
    // Each present serial twin is paired with its link name so one loop handles them all; absent
    // ones are null and skipped.
    const std::pair<PtyTwin*, const std::string*> serial[] = {{curtain_.get(), &options_.curtainLink},
                                                              {sensor_.get(), &options_.sensorLink},
                                                              {led_.get(), &options_.ledLink},
                                                              {axle_.get(), &options_.axleLink},
                                                              {weight_.get(), &options_.weightLink}};
    for (const auto& [twin, link] : serial) {
        if (!twin)
            continue;
        if (!twin->openPty(error, *link)) {
            Stop();
            return false;
        }
        twin->start();
        qCInfo(lcTwins, "serial twin on %s (%s)", link->c_str(), twin->ptyPath().c_str());
    }
    for (const char* name : {"camera1", "camera2"}) {
        if (!camera(CameraNumber(name)))
            continue;
        // The camera reply is checked for a leading "ok". Otherwise the text after its first space
        // becomes the error, e.g. "error camera1: X" gives "camera1: X".
        if (const std::string reply = cameraOnlineCommand(name, true); reply.rfind("ok", 0) != 0) {
            error = reply.substr(reply.find(' ') + 1);
            Stop();
            return false;
        }
    }
    return true;
}

// Only 1 and 2 name a slot. Any other number, including CameraNumber's 0, gives null, as does an
// unconfigured slot.
CameraTwin* LaneServer::camera(int number)
{
    return number == 1 || number == 2 ? cameras_[size_t(number - 1)].get() : nullptr;
}

// Sweep twins are stopped first, then every scanner is taken offline whatever its state, then the
// serial twins and cameras.
void LaneServer::Stop()
{
    if (lms511_)
        lms511_->stop();
    if (rsl430_)
        rsl430_->stop();
    for (LaneScanner s : kLaneScanners)
        TakeOffline(s);
    for (PtyTwin* twin : std::initializer_list<PtyTwin*>{curtain_.get(), sensor_.get(), led_.get(),
                                                         axle_.get(), weight_.get()})
        if (twin)
            twin->stop();
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i]) {
            cameras_[i]->closeTcp();
            camerasOnline_[i] = false;
        }
}

const LaneEndpoint& LaneServer::endpoint(LaneScanner scanner) const
{
    return options_.scanners[index(scanner)];
}

Rod4Twin& LaneServer::twin(LaneScanner scanner)
{
    return *twins_[index(scanner)];
}

void LaneServer::TakeOffline(LaneScanner scanner)
{
    Rod4Twin& t = *twins_[index(scanner)];
    t.stop();
    t.closeTcp();
    online_[index(scanner)] = false;
}

// Does nothing when the scanner is already online, so "start all" leaves running scanners alone.
bool LaneServer::BringOnline(LaneScanner scanner, std::string& error)
{
    if (online_[index(scanner)])
        return true;
    LaneEndpoint& e = options_.scanners[index(scanner)];
    Rod4Twin& t = *twins_[index(scanner)];
    if (!t.listenTcp(e.address, e.port, error)) {
        error = std::string(LaneScannerName(scanner)) + ": " + error;
        return false;
    }
    // A port picked by the system is kept for the scanner's later restarts.
    e.port = t.port();
    t.start();
    online_[index(scanner)] = true;
    qCInfo(lcTwins, "%s: listening on %s", LaneScannerName(scanner), e.text().c_str());
    return true;
}

// Unlike the drive command, this takes the start time from the caller and does not call Tick. The
// vehicle is announced by a later Tick.
std::optional<int> LaneServer::Drive(const VehicleOrder& order, double startTime, std::string& error)
{
    const auto vehicle = traffic_->Add(order, startTime, error);
    if (!vehicle)
        return std::nullopt;
    return vehicle->id;
}

// Turns a monotonic clock reading into local wall time: the local time at construction plus the
// elapsed clock, rounded to whole milliseconds. Example: 12.3456 s after start adds
// llround(12345.6) = 12346 ms.
QString LaneServer::localTime(double clock) const
{
    return localTimeAtStart_.addMSecs(qint64(std::llround((clock - clockAtStart_) * 1000)))
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// The vehicle's truth JSON from the simulator, with the lane's timing and an "event" field added.
QJsonObject LaneServer::vehicleEvent(const LaneVehicle& v) const
{
    QJsonObject o = sim::VehicleTruthJson(*v.model, v.seed, true);
    o[QStringLiteral("event")] = QStringLiteral("vehicle");
    o[QStringLiteral("id")] = v.id;
    o[QStringLiteral("approach")] = traffic_->approachMm();
    o[QStringLiteral("startClock")] = v.start;
    o[QStringLiteral("gateClock")] = v.gate;
    o[QStringLiteral("clearClock")] = v.clear;
    o[QStringLiteral("leaveClock")] = v.leave;
    o[QStringLiteral("gateLocalTime")] = localTime(v.gate);
    return o;
}

// "vehicle" events for vehicles that have started are sent before "left" events. A vehicle that
// both starts and leaves by `now` is therefore announced before it is reported gone.
void LaneServer::Tick(double now)
{
    for (const LaneVehicle& v : traffic_->TakeStarted(now)) {
        if (events_)
            events_(Compact(vehicleEvent(v)));
    }
    for (const LaneVehicle& v : traffic_->TakeGone(now)) {
        QJsonObject o;
        o[QStringLiteral("event")] = QStringLiteral("left");
        o[QStringLiteral("id")] = v.id;
        o[QStringLiteral("clock")] = v.leave;
        if (events_)
            events_(Compact(o));
    }
}

// An empty or blank line gives an empty reply, which LaneControl does not send. "status", "help"
// and "quit" take no further words. Camera names are tested before the scanner forms of "fault",
// "stop" and "start", so "camera1" never reaches the scanner lookup.
std::string LaneServer::Execute(std::string_view line)
{
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return {};
    const std::string& command = words[0];
    if (command == "drive")
        return driveCommand(words);
    if (command == "status" && words.size() == 1)
        return "ok " + Compact(Status());
    if (command == "fault" && words.size() >= 2 && CameraNumber(words[1]) > 0)
        return cameraFaultCommand(words);
    if (command == "fault")
        return faultCommand(words);
    if ((command == "stop" || command == "start") && words.size() == 2 && CameraNumber(words[1]) > 0)
        return cameraOnlineCommand(words[1], command == "start");
    if (command == "stop" || command == "start")
        return onlineCommand(words, command == "start");
    if (command == "help" && words.size() == 1)
        return kHelp;
    if (command == "quit" && words.size() == 1) {
        quit_ = true;
        return "ok bye";
    }
    // The reply repeats the whole line as received.
    return "error unknown command (help lists them): " + std::string(line);
}

// Arguments are positional: a SEED needs a SPEED before it, and a LENGTH needs both. The first
// argument that does not parse is named in the error.
std::string LaneServer::driveCommand(const std::vector<std::string>& words)
{
    if (words.size() < 2 || words.size() > 5)
        return "error usage: drive KIND [SPEED [SEED [LENGTH]]]";
    VehicleOrder order;
    order.kind = words[1];
    if (words.size() > 2) {
        const auto speed = Decimal(words[2]);
        if (!speed)
            return "error speed is not a number: " + words[2];
        order.speed = *speed;
    }
    if (words.size() > 3) {
        order.seed = Integer<uint32_t>(words[3]);
        if (!order.seed)
            return "error seed is not a number 0 ... 4294967295: " + words[3];
    }
    if (words.size() > 4) {
        order.length = Integer<int>(words[4]);
        if (!order.length)
            return "error length is not a number: " + words[4];
    }
    // Tick runs right away, so a vehicle that has already started by `now` is announced through
    // the sink before this reply is returned.
    const double now = sys::Now();
    std::string error;
    const auto vehicle = traffic_->Add(order, now, error);
    if (!vehicle)
        return "error " + error;
    Tick(now);
    return "ok " + Compact(vehicleEvent(*vehicle));
}

std::string LaneServer::faultCommand(const std::vector<std::string>& words)
{
    if (words.size() < 3)
        return "error usage: fault SCANNER FAULT...";
    // A scanner name or "all" gives the scanners it stands for; an empty list means the name is
    // unknown.
    const std::vector<LaneScanner> scanners = LaneScannersNamed(words[1]);
    if (scanners.empty())
        return "error no scanner " + words[1];
    std::string reply = "ok";
    for (LaneScanner s : scanners) {
        Rod4Twin& t = *twins_[index(s)];
        Rod4Faults faults = t.faults();
        // The fault words are applied in order to a copy of the scanner's current faults. Every
        // scanner gets the same words, so an unknown word already fails on the first scanner,
        // before any faults are set.
        for (size_t i = 2; i < words.size(); ++i) {
            if (!ParseRod4Fault(words[i], faults))
                return "error unknown fault " + words[i];
        }
        t.setFaults(faults);
        reply += std::string(" ") + LaneScannerName(s) + "=" + Rod4FaultsText(faults);
    }
    return reply;
}

std::string LaneServer::onlineCommand(const std::vector<std::string>& words, bool on)
{
    if (words.size() != 2)
        return std::string("error usage: ") + (on ? "start" : "stop") + " SCANNER";
    const std::vector<LaneScanner> scanners = LaneScannersNamed(words[1]);
    if (scanners.empty())
        return "error no scanner " + words[1];
    std::string reply = "ok";
    // With "all", a failure part-way leaves the scanners brought online earlier running, and the
    // reply carries only the error.
    for (LaneScanner s : scanners) {
        std::string error;
        if (on && !BringOnline(s, error))
            return "error " + error;
        if (!on)
            TakeOffline(s);
        reply += std::string(" ") + LaneScannerName(s) + (on ? "=online" : "=offline");
    }
    return reply;
}

std::string LaneServer::cameraFaultCommand(const std::vector<std::string>& words)
{
    CameraTwin* twin = camera(CameraNumber(words[1]));
    if (!twin)
        return "error no " + words[1] + " on this lane";
    if (words.size() < 3)
        return "error usage: fault " + words[1] + " refuse|slow[:MS]|garbage|none...";
    // Words are applied in order to the current faults, and "none" clears everything set before
    // it. Example: "garbage none refuse" leaves only refuse. A bare "slow" means 5000 ms, and
    // "slow:MS" takes 0 ... 600000.
    CameraFaults faults = twin->faults();
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& f = words[i];
        if (f == "none") {
            faults = {};
        } else if (f == "refuse") {
            faults.refuse = true;
        } else if (f == "garbage") {
            faults.garbage = true;
        } else if (f == "slow") {
            faults.slowMs = 5000;
        } else if (f.rfind("slow:", 0) == 0) {
            const auto ms = Integer<int>(f.substr(5));
            if (!ms || *ms < 0 || *ms > 600000)
                return "error slow wants 0 ... 600000 ms: " + f;
            faults.slowMs = *ms;
        } else {
            return "error unknown camera fault " + f;
        }
    }
    twin->setFaults(faults);
    // The reply lists the faults now active, or "none". Example: "slow:0" clears the delay, so
    // with nothing else set the reply ends in " none".
    return "ok " + words[1] + (faults.refuse ? " refuse" : "") + (faults.garbage ? " garbage" : "") +
           (faults.slowMs > 0 ? " slow:" + std::to_string(faults.slowMs) : "") +
           (!faults.refuse && !faults.garbage && faults.slowMs == 0 ? " none" : "");
}

// "stop" always closes the camera's socket. "start" listens only when the camera is offline, so a
// second start just reports "online".
std::string LaneServer::cameraOnlineCommand(const std::string& name, bool on)
{
    const int number = CameraNumber(name);
    CameraTwin* twin = camera(number);
    if (!twin)
        return "error no " + name + " on this lane";
    const size_t i = size_t(number - 1);
    if (!on) {
        twin->closeTcp();
        camerasOnline_[i] = false;
        return "ok " + name + "=offline";
    }
    if (!camerasOnline_[i]) {
        LaneEndpoint& e = *options_.cameras[i];
        std::string error;
        if (!twin->listenTcp(e.address, e.port, error))
            return "error " + name + ": " + error;
        // As for the scanners, the bound port is kept so a later restart reuses it.
        e.port = twin->port();
        twin->start();
        camerasOnline_[i] = true;
        qCInfo(lcTwins, "%s: listening on %s", name.c_str(), e.text().c_str());
    }
    return "ok " + name + "=online";
}

// Live state read at one clock reading. Vehicles whose start still lies ahead are left out, and
// each listed vehicle's front position is rounded. Each present twin adds its own object of
// counters.
QJsonObject LaneServer::Status() const
{
    const double now = sys::Now();
    QJsonObject o;
    o[QStringLiteral("clock")] = now;
    QJsonArray vehicles;
    for (const LaneVehicle& v : traffic_->Vehicles()) {
        if (v.start > now)
            continue;
        QJsonObject vehicle;
        vehicle[QStringLiteral("id")] = v.id;
        vehicle[QStringLiteral("kind")] = QString::fromStdString(v.model->vehicle().kind);
        vehicle[QStringLiteral("front")] = std::round(v.model->schedule().FrontPosition(now));
        vehicles.append(vehicle);
    }
    o[QStringLiteral("vehicles")] = vehicles;
    if (curtain_) {
        QJsonObject curtain;
        curtain[QStringLiteral("link")] = QString::fromStdString(options_.curtainLink);
        curtain[QStringLiteral("outputOn")] = curtain_->outputOn();
        curtain[QStringLiteral("frames")] = curtain_->framesSent();
        curtain[QStringLiteral("endOfPassBytes")] = curtain_->endOfPassBytes();
        o[QStringLiteral("curtain")] = curtain;
    }
    if (sensor_) {
        QJsonObject sensor;
        sensor[QStringLiteral("link")] = QString::fromStdString(options_.sensorLink);
        sensor[QStringLiteral("readings")] = sensor_->readingsSent();
        sensor[QStringLiteral("distance")] = sensor_->lastDistance();
        o[QStringLiteral("sensor")] = sensor;
    }
    if (led_) {
        const std::array<QString, 2> lines = led_->lines();
        QJsonObject led;
        led[QStringLiteral("link")] = QString::fromStdString(options_.ledLink);
        led[QStringLiteral("line1")] = lines[0];
        led[QStringLiteral("line2")] = lines[1];
        led[QStringLiteral("frames")] = led_->framesShown();
        led[QStringLiteral("broken")] = led_->framesBroken();
        o[QStringLiteral("led")] = led;
    }
    if (axle_) {
        QJsonObject axle;
        axle[QStringLiteral("link")] = QString::fromStdString(options_.axleLink);
        axle[QStringLiteral("letters")] = axle_->lettersSent();
        o[QStringLiteral("axle")] = axle;
    }
    if (weight_) {
        QJsonObject weight;
        weight[QStringLiteral("link")] = QString::fromStdString(options_.weightLink);
        weight[QStringLiteral("telegrams")] = weight_->telegramsSent();
        weight[QStringLiteral("mass")] = weight_->lastMass();
        o[QStringLiteral("weight")] = weight;
    }
    for (size_t i = 0; i < cameras_.size(); ++i) {
        if (!cameras_[i])
            continue;
        QJsonObject camera;
        camera[QStringLiteral("address")] = QString::fromStdString(options_.cameras[i]->text());
        camera[QStringLiteral("online")] = camerasOnline_[i];
        camera[QStringLiteral("snapshots")] = cameras_[i]->snapshotsServed();
        camera[QStringLiteral("loginsRefused")] = cameras_[i]->loginsRefused();
        o[QStringLiteral("camera%1").arg(i + 1)] = camera;
    }
    for (LaneScanner s : kLaneScanners) {
        const Rod4Twin& t = *twins_[index(s)];
        QJsonObject scanner;
        scanner[QStringLiteral("address")] = QString::fromStdString(endpoint(s).text());
        scanner[QStringLiteral("online")] = online_[index(s)];
        scanner[QStringLiteral("client")] = t.clientConnected();
        scanner[QStringLiteral("sending")] = t.sending();
        scanner[QStringLiteral("scans")] = qint64(t.scansProduced());
        scanner[QStringLiteral("connections")] = t.connectionsAccepted();
        scanner[QStringLiteral("faults")] = QString::fromStdString(Rod4FaultsText(t.faults()));
        o[QLatin1String(LaneScannerName(s))] = scanner;
    }
    return o;
}

// Where each twin can be reached, plus the rate, side protocol, front sensor kind and the current
// clock; unlike Status it reports no counters or vehicles.
QJsonObject LaneServer::Description() const
{
    QJsonObject o;
    for (LaneScanner s : kLaneScanners)
        o[QLatin1String(LaneScannerName(s))] = QString::fromStdString(endpoint(s).text());
    if (curtain_)
        o[QStringLiteral("curtain")] = QString::fromStdString(options_.curtainLink);
    if (sensor_)
        o[QStringLiteral("sensor")] = QString::fromStdString(options_.sensorLink);
    if (led_)
        o[QStringLiteral("led")] = QString::fromStdString(options_.ledLink);
    if (axle_)
        o[QStringLiteral("axle")] = QString::fromStdString(options_.axleLink);
    if (weight_)
        o[QStringLiteral("weight")] = QString::fromStdString(options_.weightLink);
    for (size_t i = 0; i < cameras_.size(); ++i)
        if (cameras_[i])
            o[QStringLiteral("camera%1").arg(i + 1)] = QString::fromStdString(options_.cameras[i]->text());
    o[QStringLiteral("rate")] = options_.rateHz;
    o[QStringLiteral("protocol")] = QLatin1String(ProtocolOf(options_.sideFormat));
    o[QStringLiteral("frontSensor")] = QLatin1String(LaneFrontSensorName(options_.frontSensor));
    if (lms511_)
        o[QStringLiteral("lms511")] = QString::fromStdString(options_.sweepSensor.text());
    if (rsl430_)
        o[QStringLiteral("rsl430")] = QString::fromStdString(options_.station.text());
    o[QStringLiteral("clock")] = sys::Now();
    return o;
}

// The settings hold one port for both side scanners, so differing side ports are refused before
// anything is written. The lane geometry is written first by WriteLaneIni, then the same file is
// opened again to add the connection groups.
bool WriteLaneServerIni(const QString& path, const LaneServer& server, QString* error)
{
    const LaneEndpoint& left = server.endpoint(LaneScanner::Left);
    const LaneEndpoint& right = server.endpoint(LaneScanner::Right);
    const LaneEndpoint& front = server.endpoint(LaneScanner::Front);
    if (left.port != right.port) {
        if (error)
            *error = QStringLiteral("the side scanners listen on different ports (%1, %2); the settings have "
                                    "one port for both")
                         .arg(left.port)
                         .arg(right.port);
        return false;
    }
    if (!sim::WriteLaneIni(path, server.options().lane, error))
        return false;
    QSettings ini(path, config::StationIniFormat());
    ini.beginGroup(QStringLiteral("TCP"));
    ini.setValue(QStringLiteral("IPLeft"), QString::fromStdString(left.address));
    ini.setValue(QStringLiteral("IPRight"), QString::fromStdString(right.address));
    ini.setValue(QStringLiteral("IPFront"), QString::fromStdString(front.address));
    ini.setValue(QStringLiteral("Port"), int(left.port));
    ini.setValue(QStringLiteral("FrontPort"), int(front.port));
    ini.endGroup();
    ini.beginGroup(QStringLiteral("Connection"));
    ini.setValue(QStringLiteral("Type"), QStringLiteral("TCP"));
    ini.setValue(QStringLiteral("Protocol"), QLatin1String(ProtocolOf(server.options().sideFormat)));
    ini.endGroup();
    const LaneServerOptions& o = server.options();
    ini.beginGroup(QStringLiteral("LidarType"));
    // LidarType/Front gets 2 for LMS511, 3 for RSL430 and 0 for the Rod4 front.
    ini.setValue(QStringLiteral("Front"), o.frontSensor == LaneFrontSensor::Lms511   ? 2
                                          : o.frontSensor == LaneFrontSensor::Rsl430 ? 3
                                                                                     : 0);
    ini.endGroup();
    // For a sweep front sensor, the front address and port written above are replaced. LMS511 uses
    // the sweep sensor's listening port and RSL430 the station port, and the Rod4 FrontEnd
    // calibration entry is removed.
    if (o.frontSensor != LaneFrontSensor::Rod4) {
        const bool sick = o.frontSensor == LaneFrontSensor::Lms511;
        ini.setValue(QStringLiteral("TCP/IPFront"), QString::fromStdString(o.sweepSensor.address));
        ini.setValue(QStringLiteral("TCP/FrontPort"), int(sick ? o.sweepSensor.port : o.station.port));
        ini.setValue(QStringLiteral("Calibration/FrontX"), o.lane.sweep.areaX);
        ini.setValue(QStringLiteral("Calibration/FrontY"), o.lane.sweep.height);
        ini.remove(QStringLiteral("Calibration/FrontEnd"));
    }
    // Each serial link is written under a fixed COM number, with the device path recorded under
    // SerialDevices.
    if (!o.curtainLink.empty()) {
        ini.setValue(QStringLiteral("CML/ComPort"), QString::number(kLaneCurtainPort));
        ini.setValue(QStringLiteral("SerialDevices/COM%1").arg(kLaneCurtainPort),
                     QString::fromStdString(o.curtainLink));
    }
    if (!o.sensorLink.empty()) {
        ini.setValue(QStringLiteral("ODS/ComPort"), QString::number(kLaneSensorPort));
        ini.setValue(QStringLiteral("SerialDevices/COM%1").arg(kLaneSensorPort),
                     QString::fromStdString(o.sensorLink));
        // The sensor stands where the front scanner does.
        ini.setValue(QStringLiteral("Calibration/ODS2Scanner"), o.lane.front.toSidePlane);
    }
    // Writing to disk happens at sync, so the status is checked only after it; a failure gives a
    // "cannot write" error.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

// Writes the LED, axle and weight serial entries; a twin without a link name leaves its keys
// untouched. Write errors show up only after sync, as in WriteLaneServerIni.
bool WriteLaneAuxIni(const QString& path, const LaneServer& server, QString* error)
{
    const LaneServerOptions& o = server.options();
    QSettings ini(path, config::StationIniFormat());
    auto device = [&ini](int port, const std::string& link) {
        ini.setValue(QStringLiteral("SerialDevices/COM%1").arg(port), QString::fromStdString(link));
    };
    if (!o.ledLink.empty()) {
        ini.setValue(QStringLiteral("LED/LEDType"), 2);
        ini.setValue(QStringLiteral("LED/LEDPort"), kLaneLedPort);
        device(kLaneLedPort, o.ledLink);
    }
    if (!o.axleLink.empty())
        device(kLaneAxlePort, o.axleLink);
    if (!o.weightLink.empty())
        device(kLaneWeightPort, o.weightLink);
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace twins
