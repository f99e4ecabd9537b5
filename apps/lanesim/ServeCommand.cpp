// lanesim serve: the lane's three ROD4 scanners over one simulated lane, with vehicles driven from
// the command line, standard input and a loopback control socket.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "sys/Wake.h"
#include "twins/LaneControl.h"
#include "twins/LaneServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: lanesim serve [--left ADDR[:PORT]] [--right ADDR[:PORT]] [--front ADDR[:PORT]] [--port PORT]\n"
    "                     [--control ADDR:PORT | --control none] [--rate HZ]\n"
    "                     [--protocol ASCII_POLAR|ASCII_CARTESIAN|BINARY] [--fault SCANNER:FAULT]...\n"
    "                     [--approach MM] [--cml PATH] [--ods PATH] [--ini DIR] [--ready-file PATH]\n"
    "                     [--front-sensor rod4|lms511|rsl430 [--sensor ADDR[:PORT]] [--station ADDR:PORT]]\n"
    "                     [--led PATH] [--axle PATH] [--weight PATH]\n"
    "                     [--camera1 ADDR:PORT] [--camera2 ADDR:PORT]\n"
    "                     [--camera-user NAME] [--camera-password TEXT]\n"
    "                     [--vehicle KIND [--speed MMPS] [--seed N] [--length MM] [--after S]]...\n"
    "\n"
    "  --left/--right/--front  scanner addresses (default 127.0.60.3, .4, .5), port --port (9008)\n"
    "  --control ADDR:PORT     control socket, loopback only (default 127.0.60.1:9100; port 0: any)\n"
    "  --rate HZ               scans per second of each scanner (default 25)\n"
    "  --protocol P            side scanners' telegrams (default ASCII_POLAR); the front sends polar\n"
    "  --fault SCANNER:FAULT   SCANNER left, right, front or all; FAULT garbage[:N], split, drop[:N],\n"
    "                          stall[:N[:MS]] (drop and stall without N: once)\n"
    "  --approach MM           where a vehicle's front appears before the gate (default 4000)\n"
    "  --cml PATH              also a light curtain in the gate, on a pseudo-terminal linked as PATH\n"
    "  --ods PATH              also a distance sensor beside the front scanner, on a pseudo-terminal\n"
    "                          linked as PATH\n"
    "  --led PATH              also the serial LED screen at the lane exit, on a pseudo-terminal linked as\n"
    "                          PATH; each frame it shows is reported as an {\"event\":\"led\",...} line\n"
    "  --axle PATH             also the axle-distance sensor in the gate, on a pseudo-terminal\n"
    "  --weight PATH           also the weighing device (the kerb mass of the vehicle on the lane)\n"
    "  --camera1/--camera2 ADDR:PORT  also camera 1 and 2 serving snapshots on loopback addresses, login\n"
    "                          --camera-user and --camera-password (default camera / camera)\n"
    "  --ini DIR               write the lane's settings to DIR/RAR4ezerIdarav.ini\n"
    "  --ready-file PATH       written (the ready line) once every listener is up; removed at exit\n"
    "  --front-sensor S        the station's front sensor (default rod4); lms511 or rsl430 hang above the\n"
    "                          lane in its place: an LMS511 listening on --sensor (127.0.60.5:2111), an\n"
    "                          RSL 430 sending from --sensor's address to --station (127.0.0.1:2111)\n"
    "  --vehicle KIND          drive a vehicle (K33 K31 H11 H17 K11 Q11 B12 B14 B15 B18) at SPEED mm/s\n"
    "                          (1111), S seconds after the lane is ready (0)\n"
    "\n"
    "Commands (standard input or control socket, one per line, one reply line each):\n"
    "  drive KIND [SPEED [SEED [LENGTH]]] | status | fault SCANNER FAULT... | stop SCANNER |\n"
    "  start SCANNER | help | quit\n"
    "  (SCANNER also camera1, camera2: faults refuse, slow[:MS], garbage, none)\n"
    "Standard output: {\"event\":\"ready\",...}, {\"event\":\"vehicle\",...}, {\"event\":\"left\",...} "
    "lines\n"
    "and the replies to standard input (\"ok ...\" / \"error ...\").\n";

// A vehicle from the command line together with its delay, in seconds, after the lane is ready.
struct ScheduledVehicle
{
    twins::VehicleOrder order;
    double after = 0;
};

// Everything Parse collects; RunServeCommand later passes `server` to LaneServer and uses the rest
// itself.
struct Options
{
    twins::LaneServerOptions server;
    // Per scanner, indexed by LaneScanner, whether its address carried a port; scanners without
    // one get `port` once parsing ends.
    std::array<bool, 3> portGiven{};
    uint16_t port = 9008;
    // The control socket is on by default; `--control none` resets it so no socket is opened.
    std::optional<twins::LaneEndpoint> control = twins::LaneEndpoint{"127.0.60.1", 9100};
    QString iniDir;
    QString readyFile;
    std::vector<ScheduledVehicle> vehicles;
};

// Exit status 2, with the message followed by the full usage.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "lanesim serve: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// ADDR or ADDR:PORT with an IPv4 ADDR; the port is left alone when not given.
bool ParseEndpoint(std::string_view text, twins::LaneEndpoint& endpoint, bool& portGiven)
{
    const size_t colon = text.rfind(':');
    endpoint.address = std::string(text.substr(0, colon));
    portGiven = colon != std::string_view::npos;
    if (portGiven) {
        const auto port = lanesim::Integer(text.substr(colon + 1), 0, 65535);
        if (!port)
            return false;
        endpoint.port = uint16_t(*port);
    }
    // The address must still parse as IPv4 when a valid port was given, so "host:80" fails.
    return sys::ParseIPv4(endpoint.address.c_str()).has_value();
}

// The control socket takes commands from anyone who reaches it, so it stays on this machine.
bool IsLoopback(const std::string& address)
{
    return address.rfind("127.", 0) == 0;
}

// Returns an error text, or an empty one when the arguments are good.
std::string Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Every serve option takes a value, so a last argument standing alone is an error, whether
        // it is a known option or not.
        if (i + 1 >= argc)
            return "missing value or unknown option: " + std::string(arg);
        const std::string_view value = argv[++i];
        const std::string bad = "bad value for " + std::string(arg) + ": " + std::string(value);
        // Captured before this argument is handled, so `--speed` and the other per-vehicle options
        // apply to the most recent `--vehicle` already given.
        ScheduledVehicle* last = o.vehicles.empty() ? nullptr : &o.vehicles.back();
        if (arg == "--left" || arg == "--right" || arg == "--front") {
            // The option name without its two dashes, "left", "right" or "front", selects the
            // scanner slot to fill.
            const auto scanner = twins::LaneScannerFromName(arg.substr(2));
            const size_t k = size_t(*scanner);
            if (!ParseEndpoint(value, o.server.scanners[k], o.portGiven[k]))
                return bad;
        } else if (arg == "--port") {
            const auto port = lanesim::Integer(value, 0, 65535);
            if (!port)
                return bad;
            o.port = uint16_t(*port);
        } else if (arg == "--control") {
            bool portGiven = false;
            if (value == "none")
                o.control.reset();
            else if (!ParseEndpoint(value, *(o.control = twins::LaneEndpoint{}), portGiven) || !portGiven ||
                     !IsLoopback(o.control->address))
                return "--control wants a loopback ADDR:PORT (127.x.x.x) or none, not " + std::string(value);
        } else if (arg == "--rate") {
            const auto rate = lanesim::Decimal(value, 0.1, 1000);
            if (!rate)
                return "--rate wants 0.1 ... 1000 scans per second, not " + std::string(value);
            o.server.rateHz = *rate;
        } else if (arg == "--protocol") {
            const auto format = twins::Rod4FormatFromProtocol(value);
            if (!format)
                return bad;
            o.server.sideFormat = *format;
        } else if (arg == "--fault") {
            // Without a colon the fault text is empty, and ParseRod4Fault decides whether that is
            // acceptable.
            const size_t colon = value.find(':');
            const std::string_view name = value.substr(0, colon);
            const std::string_view fault =
                colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
            const std::vector<twins::LaneScanner> scanners = twins::LaneScannersNamed(name);
            if (scanners.empty())
                return "--fault wants SCANNER:FAULT with SCANNER left, right, front or all, not " +
                       std::string(value);
            // The same fault text is applied to every scanner the name selects.
            for (twins::LaneScanner s : scanners)
                if (!twins::ParseRod4Fault(fault, o.server.faults[size_t(s)]))
                    return "unknown fault: " + std::string(value);
        } else if (arg == "--approach") {
            const auto mm = lanesim::Decimal(value, 0, 100000);
            if (!mm)
                return bad;
            o.server.approachMm = *mm;
        } else if (arg == "--cml" || arg == "--ods" || arg == "--led" || arg == "--axle" ||
                   arg == "--weight") {
            if (value.empty())
                return bad;
            // Picks which link string the value is stored in, so the five options share one path
            // check.
            std::string& link = arg == "--cml"    ? o.server.curtainLink
                                : arg == "--ods"  ? o.server.sensorLink
                                : arg == "--led"  ? o.server.ledLink
                                : arg == "--axle" ? o.server.axleLink
                                                  : o.server.weightLink;
            link = std::string(value);
        } else if (arg == "--camera1" || arg == "--camera2") {
            twins::LaneEndpoint camera;
            bool portGiven = false;
            if (!ParseEndpoint(value, camera, portGiven) || !portGiven || !IsLoopback(camera.address))
                return std::string(arg) + " wants a loopback ADDR:PORT (127.x.x.x), not " +
                       std::string(value);
            // Camera endpoints need an explicit port and a loopback address, like the control
            // socket.
            o.server.cameras[arg == "--camera1" ? 0 : 1] = camera;
        } else if (arg == "--camera-user") {
            o.server.cameraUser = std::string(value);
        } else if (arg == "--camera-password") {
            o.server.cameraPassword = std::string(value);
        } else if (arg == "--front-sensor") {
            const auto sensor = twins::LaneFrontSensorFromName(value);
            if (!sensor)
                return bad;
            o.server.frontSensor = *sensor;
        } else if (arg == "--sensor" || arg == "--station") {
            bool portGiven = false;
            twins::LaneEndpoint& e = arg == "--sensor" ? o.server.sweepSensor : o.server.station;
            // `--sensor` may leave the port at its default, while `--station` must give one.
            if (!ParseEndpoint(value, e, portGiven) || (arg == "--station" && !portGiven))
                return bad;
        } else if (arg == "--ini") {
            o.iniDir = QString::fromLocal8Bit(value.data(), qsizetype(value.size()));
        } else if (arg == "--ready-file") {
            o.readyFile = QString::fromLocal8Bit(value.data(), qsizetype(value.size()));
        } else if (arg == "--vehicle") {
            // Starts a new vehicle; its speed, seed, length and delay stay at their defaults until
            // later options set them.
            o.vehicles.push_back({});
            o.vehicles.back().order.kind = std::string(value);
        } else if (arg == "--speed" || arg == "--seed" || arg == "--length" || arg == "--after") {
            if (!last)
                return std::string(arg) + " belongs to a --vehicle given before it";
            if (arg == "--speed") {
                const auto speed = lanesim::Decimal(value, 0, 1e9);
                if (!speed)
                    return bad;
                last->order.speed = *speed;
            } else if (arg == "--seed") {
                const auto seed = lanesim::Integer(value, 0, 4294967295LL);
                if (!seed)
                    return bad;
                last->order.seed = uint32_t(*seed);
            } else if (arg == "--length") {
                const auto length = lanesim::Integer(value, 0, 1000000);
                if (!length)
                    return bad;
                last->order.length = int(*length);
            } else {
                // Stored as seconds after the ready moment.
                const auto after = lanesim::Decimal(value, 0, 1e7);
                if (!after)
                    return bad;
                last->after = *after;
            }
        } else {
            return "unknown option: " + std::string(arg);
        }
    }
    for (size_t k = 0; k < 3; ++k) {
        if (!o.portGiven[k])
            o.server.scanners[k].port = o.port;
    }
    return {};
}

// One write per line: the LED screen reports from its own thread.
void PrintLine(const std::string& line)
{
    // The newline is joined first so each line goes out in a single write and then is flushed.
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

// Written next to its final name and renamed, so that a reader never sees half of it.
bool WriteReadyFile(const QString& path, const QByteArray& content)
{
    // The temporary file sits next to the final path, so the rename stays on the same file system.
    const QString temporary = path + QStringLiteral(".part");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    // QFile::rename does not replace an existing file, so any old one is removed first.
    QFile::remove(path);
    return QFile::rename(temporary, path);
}

} // namespace

int RunServeCommand(int argc, char** argv)
{
    // `--help` is looked for in every argument before parsing, so it wins even after a bad option
    // or when it appears as another option's value.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    Options o;
    // Arguments are checked before any Qt object, socket or signal handling is set up.
    if (const std::string error = Parse(argc, argv, o); !error.empty())
        return UsageError(error);

    QCoreApplication app(argc, argv);
    // Replies to a reader that went away must not end the lane; a background job reading the
    // terminal gets an error (the end of its input) instead of being stopped.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);
    // Taken before any listener starts, so a stop signal during startup is not lost.
    const int stopFd = sys::StopSignalFd();
    // A ready file left over from an earlier run is removed so nobody waiting for it sees a stale
    // one before this lane is up.
    if (!o.readyFile.isEmpty())
        QFile::remove(o.readyFile);

    // Server events and vehicle reports go to standard output through PrintLine.
    twins::LaneServer server(o.server, PrintLine);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "lanesim serve: %s\n", error.c_str());
        return 1;
    }
    twins::LaneControl control(server, PrintLine);
    // Any failure after the server starts still exits with 1 here, without calling server.Stop().
    if (o.control && !control.Listen(*o.control, error)) {
        std::fprintf(stderr, "lanesim serve: control socket: %s\n", error.c_str());
        return 1;
    }

    QJsonObject ready = server.Description();
    ready[QStringLiteral("event")] = QStringLiteral("ready");
    if (o.control) {
        // Uses the port actually bound, which differs from the requested one when port 0 was
        // given.
        ready[QStringLiteral("control")] =
            QString::fromStdString(twins::LaneEndpoint{o.control->address, control.port()}.text());
    }
    if (!o.iniDir.isEmpty()) {
        const QString path = QDir(o.iniDir).filePath(QStringLiteral("RAR4ezerIdarav.ini"));
        QString iniError;
        // The directory is created first; both writers then put their sections into the same file,
        // and a failure with no error text is reported as the directory not being creatable.
        if (!QDir().mkpath(o.iniDir) || !twins::WriteLaneServerIni(path, server, &iniError) ||
            !twins::WriteLaneAuxIni(path, server, &iniError)) {
            std::fprintf(
                stderr, "lanesim serve: %s\n",
                qPrintable(iniError.isEmpty() ? QStringLiteral("cannot create ") + o.iniDir : iniError));
            return 1;
        }
        ready[QStringLiteral("ini")] = path;
    }

    // One time reference for all command-line vehicles, so each `--after` is measured from the
    // same moment.
    const double readyAt = sys::Now();
    for (const ScheduledVehicle& v : o.vehicles) {
        // A vehicle the server refuses, for example an unknown kind, ends the run with status 2
        // even though listeners are already up.
        if (!server.Drive(v.order, readyAt + v.after, error))
            return UsageError("--vehicle " + v.order.kind + ": " + error);
    }

    const QByteArray readyLine = QJsonDocument(ready).toJson(QJsonDocument::Compact);
    // The ready file is written before the ready line is printed, and only after every listener,
    // the ini file and the scheduled vehicles are in place.
    if (!o.readyFile.isEmpty() && !WriteReadyFile(o.readyFile, readyLine + '\n')) {
        std::fprintf(stderr, "lanesim serve: cannot write %s\n", qPrintable(o.readyFile));
        return 1;
    }
    PrintLine(readyLine.toStdString());

    // Serves commands from standard input and the control socket, blocking until Run returns.
    control.Run(stopFd, STDIN_FILENO);

    server.Stop();
    // The ready file is removed only after the server has stopped.
    if (!o.readyFile.isEmpty())
        QFile::remove(o.readyFile);
    return 0;
}
