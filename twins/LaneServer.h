#pragma once

#include "sim/Lane.h"
#include "twins/AxleTwin.h"
#include "twins/CameraTwin.h"
#include "twins/CmlTwin.h"
#include "twins/LaneTraffic.h"
#include "twins/LedTwin.h"
#include "twins/Lms511Twin.h"
#include "twins/OdsTwin.h"
#include "twins/Rod4Twin.h"
#include "twins/Rsl430Twin.h"
#include "twins/WeightTwin.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace twins {

struct LaneEndpoint
{
    std::string address;
    uint16_t port = 0; // 0: any free port when listening

    std::string text() const { return address + ":" + std::to_string(port); }
};

// "ASCII_POLAR", "ASCII_CARTESIAN", "BINARY": the side scanners' protocol as the station's settings
// name it.
std::optional<Rod4Format> Rod4FormatFromProtocol(std::string_view protocol);
const char* ProtocolOf(Rod4Format format);

// The sensor the station uses as its front scanner: the ROD4 front scanner, or a sweeping front
// sensor hung above the lane in its place (sim::FrontSweepSetup).
enum class LaneFrontSensor { Rod4, Lms511, Rsl430 };

// "rod4", "lms511", "rsl430".
const char* LaneFrontSensorName(LaneFrontSensor sensor);
std::optional<LaneFrontSensor> LaneFrontSensorFromName(std::string_view name);

struct LaneServerOptions
{
    sim::Lane lane = sim::DefaultLane();
    // Left, right and front scanner, in the order of kLaneScanners.
    std::array<LaneEndpoint, 3> scanners{{{"127.0.60.3", 9008}, {"127.0.60.4", 9008}, {"127.0.60.5", 9008}}};
    Rod4Format sideFormat = Rod4Format::AsciiPolar; // the front scanner sends polar telegrams
    double rateHz = 25;
    std::array<Rod4Faults, 3> faults{};
    // Where a vehicle's front is when it appears; default: 1 m beyond the front scanner's reach.
    std::optional<double> approachMm;
    // With a sweeping front sensor the ROD4 front twin still runs, but the station is set up for
    // the sensor: an LMS511 listens on `sweepSensor`, an RSL 430 sends from its address to
    // `station` (the station's V1.0/LocalIP and [TCP] FrontPort).
    LaneFrontSensor frontSensor = LaneFrontSensor::Rod4;
    LaneEndpoint sweepSensor{"127.0.60.5", 2111};
    LaneEndpoint station{"127.0.0.1", 2111};
    // The serial devices on pseudo-terminals, served when a link name is given: the light curtain
    // (in the side scanners' plane) and the distance sensor (where the front scanner stands).
    std::string curtainLink;
    std::string sensorLink;
    // The devices of the lane exit, served when a link or address is given: the serial LED screen, the
    // axle-distance sensor (at the side scanners' plane) and the weighing device on pseudo-terminals,
    // camera 1 and camera 2 on loopback addresses with the login below.
    std::string ledLink;
    std::string axleLink;
    std::string weightLink;
    std::array<std::optional<LaneEndpoint>, 2> cameras;
    std::string cameraUser = "camera";
    std::string cameraPassword = "camera";
};

// The port numbers the station's settings give the lane-exit devices: the LED screen's ([LED] LEDPort)
// and the defaults of V1.0/AxisDistancePort and WeightComPort, so that a station folder needs no
// per-user settings for them.
inline constexpr int kLaneLedPort = 4;
inline constexpr int kLaneAxlePort = 3;
inline constexpr int kLaneWeightPort = 5;

// The port numbers the station's settings give the serial devices of the lane (their defaults).
inline constexpr int kLaneCurtainPort = 7;
inline constexpr int kLaneSensorPort = 2;

// The simulated lane with its three ROD4 scanners: one twin per scanner on its own loopback
// address, all reading their ranges from one shared LaneTraffic on the one clock of sys::Now, and
// the text commands that drive vehicles, switch faults and take scanners off line.
//
// Reports go to the event sink as one-line JSON objects: {"event":"vehicle",...} when a vehicle
// appears (its truth and times), {"event":"left","id":N,...} when it has gone and, with the LED
// screen, {"event":"led",...} for every frame it shows (LedTwin).
//
// Threads: the owner's thread calls everything here; the twins run on their own threads. Tick must
// be called when NextChange() comes due for the reports to go out. The LED screen's reports come
// from its own thread: the sink must take whole lines from two threads.
class LaneServer
{
public:
    using LineSink = std::function<void(const std::string& line)>;

    LaneServer(LaneServerOptions options, LineSink events);
    ~LaneServer();
    LaneServer(const LaneServer&) = delete;
    LaneServer& operator=(const LaneServer&) = delete;

    // Listens on the three addresses and starts the twins. False with a reason.
    bool Start(std::string& error);
    void Stop();

    const LaneServerOptions& options() const { return options_; }
    // The scanner's address with the port it listens on.
    const LaneEndpoint& endpoint(LaneScanner scanner) const;
    Rod4Twin& twin(LaneScanner scanner);
    LaneTraffic& traffic() { return *traffic_; }

    // A vehicle that appears at startTime (sys::Now); its id, or nothing with a reason.
    std::optional<int> Drive(const VehicleOrder& order, double startTime, std::string& error);
    // Reports the vehicles that have appeared or gone by `now`.
    void Tick(double now);
    double NextChange() const { return traffic_->NextChange(); }

    // One command line, one reply line: "ok[ ...]" or "error <reason>". See the README for the
    // commands. An empty line gets an empty reply.
    std::string Execute(std::string_view line);
    bool quitRequested() const { return quit_; }

    QJsonObject Status() const;
    // The scanners' addresses, the rate and the protocol.
    QJsonObject Description() const;

    // Takes a scanner's link down (listener and client closed; the scanner keeps its state and
    // counter) or brings it up again on the same address and port.
    void TakeOffline(LaneScanner scanner);
    bool BringOnline(LaneScanner scanner, std::string& error);
    bool online(LaneScanner scanner) const { return online_[index(scanner)]; }
    // The serial twins; null when not served.
    CmlTwin* curtain() { return curtain_.get(); }
    OdsTwin* sensor() { return sensor_.get(); }
    LedTwin* led() { return led_.get(); }
    AxleTwin* axle() { return axle_.get(); }
    WeightTwin* weight() { return weight_.get(); }
    // Camera 1 or 2; null when not served.
    CameraTwin* camera(int number);

private:
    static size_t index(LaneScanner scanner) { return size_t(scanner); }
    std::string driveCommand(const std::vector<std::string>& words);
    std::string faultCommand(const std::vector<std::string>& words);
    std::string onlineCommand(const std::vector<std::string>& words, bool on);
    std::string cameraFaultCommand(const std::vector<std::string>& words);
    std::string cameraOnlineCommand(const std::string& name, bool on);
    QJsonObject vehicleEvent(const LaneVehicle& vehicle) const;
    // Local date and time of a clock reading, to the millisecond.
    QString localTime(double clock) const;

    LaneServerOptions options_;
    LineSink events_;
    std::unique_ptr<LaneTraffic> traffic_; // outlives the twins, which read it
    std::array<std::unique_ptr<Rod4Twin>, 3> twins_;
    std::unique_ptr<Lms511Twin> lms511_;
    std::unique_ptr<Rsl430Twin> rsl430_;
    std::array<bool, 3> online_{};
    std::unique_ptr<CmlTwin> curtain_;
    std::unique_ptr<OdsTwin> sensor_;
    std::unique_ptr<LedTwin> led_;
    std::unique_ptr<AxleTwin> axle_;
    std::unique_ptr<WeightTwin> weight_;
    std::array<std::unique_ptr<CameraTwin>, 2> cameras_;
    std::array<bool, 2> camerasOnline_{};
    bool quit_ = false;
    QDateTime localTimeAtStart_;
    double clockAtStart_;
};

// The station's settings for this lane: the gantry (sim::WriteLaneIni), the scanners' addresses and
// ports ([TCP] IPLeft, IPRight, IPFront, Port, FrontPort), the link ([Connection] Type "TCP",
// Protocol) and the front sensor ([LidarType] Front 0, 2 or 3). For a sweeping front sensor
// [Calibration] FrontX and FrontY describe its detection area, [TCP] IPFront and FrontPort lead to
// it (an RSL 430: FrontPort is the station's port it sends to), and FrontEnd is left out so that the
// RSL 430 tests its whole window. With the serial twins also their ports ([CML] ComPort 7, [ODS]
// ComPort 2, [SerialDevices] COM7 and COM2 naming the links) and the distance sensor's distance to
// the gate ([Calibration] ODS2Scanner). Other keys of the file are kept. False with a message when the
// file cannot be written or the side scanners do not share one port, which the settings cannot
// express.
bool WriteLaneServerIni(const QString& path, const LaneServer& server, QString* error = nullptr);

// The settings of the lane-exit devices served: [LED] LEDType 2 and LEDPort, and [SerialDevices]
// COM<n> naming the links of the LED screen, the axle sensor and the weighing device (their ports are
// the station's defaults, kLaneAxlePort and kLaneWeightPort). The cameras' addresses are per-user
// settings (V1.0/FrontCameraIP, RearCameraIP), which a lane does not write. Other keys are kept.
bool WriteLaneAuxIni(const QString& path, const LaneServer& server, QString* error = nullptr);

} // namespace twins
