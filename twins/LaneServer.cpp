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
    "stop SCANNER | start SCANNER | help | quit   (SCANNER: left, right, front, all)";

template <typename T> std::optional<T> Integer(const std::string& text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> Decimal(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string Compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// The scanners a command names: one, or "all".
} // namespace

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
    const double approach = options_.approachMm.value_or(double(front.areaX - front.toSidePlane) + 1000.0);
    traffic_ = std::make_unique<LaneTraffic>(options_.lane, approach);
    LaneTraffic* traffic = traffic_.get();
    for (LaneScanner s : kLaneScanners) {
        Rod4TwinOptions o;
        o.format = s == LaneScanner::Front ? Rod4Format::AsciiPolar : options_.sideFormat;
        o.rateHz = options_.rateHz;
        o.faults = options_.faults[index(s)];
        o.name = LaneScannerName(s);
        o.ranges = [traffic, s](const Rod4ScanRequest& scan, Rod4Ranges& ranges) {
            traffic->Fill(s, scan, ranges);
        };
        twins_[index(s)] = std::make_unique<Rod4Twin>(std::move(o));
    }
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
}

LaneServer::~LaneServer()
{
    Stop();
}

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
        sensor.port = lms511_->port();
        lms511_->start();
        qCInfo(lcTwins, "front sensor lms511: listening on %s", sensor.text().c_str());
    } else if (rsl430_) {
        if (!rsl430_->open(sensor.address, options_.station.address, options_.station.port, error)) {
            error = "front sensor: " + error;
            Stop();
            return false;
        }
        rsl430_->start();
        qCInfo(lcTwins, "front sensor rsl430: sending to %s", options_.station.text().c_str());
    }
    const std::pair<PtyTwin*, const std::string*> serial[] = {{curtain_.get(), &options_.curtainLink},
                                                              {sensor_.get(), &options_.sensorLink}};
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
    return true;
}

void LaneServer::Stop()
{
    if (lms511_)
        lms511_->stop();
    if (rsl430_)
        rsl430_->stop();
    for (LaneScanner s : kLaneScanners)
        TakeOffline(s);
    if (curtain_)
        curtain_->stop();
    if (sensor_)
        sensor_->stop();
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

std::optional<int> LaneServer::Drive(const VehicleOrder& order, double startTime, std::string& error)
{
    const auto vehicle = traffic_->Add(order, startTime, error);
    if (!vehicle)
        return std::nullopt;
    return vehicle->id;
}

QString LaneServer::localTime(double clock) const
{
    return localTimeAtStart_.addMSecs(qint64(std::llround((clock - clockAtStart_) * 1000)))
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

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
    if (command == "fault")
        return faultCommand(words);
    if (command == "stop" || command == "start")
        return onlineCommand(words, command == "start");
    if (command == "help" && words.size() == 1)
        return kHelp;
    if (command == "quit" && words.size() == 1) {
        quit_ = true;
        return "ok bye";
    }
    return "error unknown command (help lists them): " + std::string(line);
}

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
    const std::vector<LaneScanner> scanners = LaneScannersNamed(words[1]);
    if (scanners.empty())
        return "error no scanner " + words[1];
    std::string reply = "ok";
    for (LaneScanner s : scanners) {
        Rod4Twin& t = *twins_[index(s)];
        Rod4Faults faults = t.faults();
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

QJsonObject LaneServer::Description() const
{
    QJsonObject o;
    for (LaneScanner s : kLaneScanners)
        o[QLatin1String(LaneScannerName(s))] = QString::fromStdString(endpoint(s).text());
    if (curtain_)
        o[QStringLiteral("curtain")] = QString::fromStdString(options_.curtainLink);
    if (sensor_)
        o[QStringLiteral("sensor")] = QString::fromStdString(options_.sensorLink);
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
    ini.setValue(QStringLiteral("Front"), o.frontSensor == LaneFrontSensor::Lms511   ? 2
                                          : o.frontSensor == LaneFrontSensor::Rsl430 ? 3
                                                                                     : 0);
    ini.endGroup();
    if (o.frontSensor != LaneFrontSensor::Rod4) {
        const bool sick = o.frontSensor == LaneFrontSensor::Lms511;
        ini.setValue(QStringLiteral("TCP/IPFront"), QString::fromStdString(o.sweepSensor.address));
        ini.setValue(QStringLiteral("TCP/FrontPort"), int(sick ? o.sweepSensor.port : o.station.port));
        ini.setValue(QStringLiteral("Calibration/FrontX"), o.lane.sweep.areaX);
        ini.setValue(QStringLiteral("Calibration/FrontY"), o.lane.sweep.height);
        ini.remove(QStringLiteral("Calibration/FrontEnd"));
    }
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
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace twins
