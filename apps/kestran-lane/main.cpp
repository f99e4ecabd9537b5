// kestran-lane: a headless station for integrators and tests. It starts the gate's devices from the
// station's INI file, prepares the background and measures one pass the way the station does, or
// reports the devices' states.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/StationPaths.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "pass/ConsoleOut.h"
#include "pass/VehicleModes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace {

// Printed to standard output for help, which exits with 0. After any other argument error it is
// printed to standard error and the program exits with kDeviceError.
constexpr const char* kUsage =
    "usage: kestran-lane measure [--ini PATH] [--background auto|live|geometry|files]\n"
    "                            [--type CODE | --mode N] [--timeout SECONDS] [--images DIR | --no-images]\n"
    "                            [--no-waits]\n"
    "       kestran-lane status  [--ini PATH] [--background auto|live|geometry|files] [--hold SECONDS]\n"
    "                            [--no-waits]";

// parseBackground never yields None. None only comes from the status command's default, and
// prepareBackground returns at once for it.
enum class Background { None, Auto, Live, Geometry, Files };

// Filled by parseArguments. The mode, type code, timeout and image options are accepted only after
// measure and holdS only after status, so each keeps its default for the other command.
struct Options
{
    QString command;
    QString ini;
    // Still empty when an option leaves it unset. A successful parseArguments always fills it, so
    // main dereferences it without a check.
    std::optional<Background> background;
    QString typeCode;
    int mode = 0;
    // Limit for the whole wait for a vehicle's pass in measure, which covers entering and leaving
    // the gate.
    double timeoutS = 120;
    double holdS = 0;
    // Three cases. Unset leaves the engine's image directory as it is, an empty string from
    // --no-images sets an empty directory, and a path sets that path.
    std::optional<QString> images;
    // False selects GateWaits::None() when the devices are built in main.
    bool waits = true;
};

// Exit statuses: a pass that completed, one that did not, a device or usage error.
constexpr int kPassComplete = 0;
constexpr int kPassFailed = 1;
// Usage errors share this status with device errors, so a script sees 2 for both.
constexpr int kDeviceError = 2;

// Returns the status it is given so callers can write return fail(...) in one step.
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "kestran-lane: %s\n", message.c_str());
    return status;
}

// Flushed at once so each line shows while a wait is running.
void progress(const std::string& message)
{
    std::fprintf(stderr, "kestran-lane: %s\n", message.c_str());
    std::fflush(stderr);
}

// Exact, case-sensitive match. Any other text gives nullopt, which parseArguments turns into the
// --background error.
std::optional<Background> parseBackground(const QString& text)
{
    if (text == "auto")
        return Background::Auto;
    if (text == "live")
        return Background::Live;
    if (text == "geometry")
        return Background::Geometry;
    if (text == "files")
        return Background::Files;
    return std::nullopt;
}

// Returns an error text, or an empty one when the arguments are good.
std::string parseArguments(const QStringList& args, Options& o)
{
    // args[0] is the program, so a command needs at least two entries.
    if (args.size() < 2)
        return "no command given";
    o.command = args[1];
    // "help" is a sentinel text, not an error; main prints the usage to standard output and exits
    // with 0.
    if (o.command == "-h" || o.command == "--help")
        return "help";
    if (o.command != "measure" && o.command != "status")
        return "unknown command " + o.command.toStdString();
    // Options start after the command. One meant for the other command falls through to "unknown
    // option", e.g. "status --timeout 5" fails with "unknown option --timeout".
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        // Consumes the following argument by advancing i, so the loop does not see it again.
        // Returns false when the option is the last argument.
        auto value = [&](QString& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        QString v;
        bool ok = false;
        if (a == "--ini") {
            if (!value(o.ini))
                return "--ini needs a file";
        } else if (a == "--background") {
            // The parse result is assigned inside the condition, so an unknown word leaves nullopt
            // there and fails the test.
            if (!value(v) || !(o.background = parseBackground(v)))
                return "--background needs auto, live, geometry or files";
        } else if (a == "--type" && o.command == "measure") {
            if (!value(v) || v.isEmpty())
                return "--type needs a vehicle type code";
            o.typeCode = v;
            // The mode is derived from the code here. Whichever of --type and --mode comes last
            // sets the mode, but typeCode is still kept for the kingpin decision in measure.
            o.mode = engine::ModeForTypeCode(v.toStdString());
        } else if (a == "--mode" && o.command == "measure") {
            // The comma expression stores the number first and then tests ok. A number that parses
            // but is not a measure mode is rejected as well.
            if (!value(v) || (o.mode = v.toInt(&ok), !ok) || !engine::IsMeasureMode(o.mode))
                return "--mode needs a measurement mode (0-8 or 15)";
        } else if (a == "--timeout" && o.command == "measure") {
            // Rejects text that is not a number, NaN, infinity, zero and negatives. "0" and "-3"
            // both fail, "0.5" is accepted.
            if (!value(v) || (o.timeoutS = v.toDouble(&ok), !ok) || !std::isfinite(o.timeoutS) ||
                o.timeoutS <= 0)
                return "--timeout needs a number of seconds";
        } else if (a == "--hold" && o.command == "status") {
            // Unlike the timeout, zero is allowed: the status is then taken right after the
            // background step.
            if (!value(v) || (o.holdS = v.toDouble(&ok), !ok) || !std::isfinite(o.holdS) || o.holdS < 0)
                return "--hold needs a number of seconds";
        } else if (a == "--images" && o.command == "measure") {
            QString dir;
            if (!value(dir))
                return "--images needs a directory";
            o.images = dir;
        } else if (a == "--no-images" && o.command == "measure") {
            // An empty string, which is distinct from the unset optional, so main still passes it
            // to the engine.
            o.images = QString();
        } else if (a == "--no-waits") {
            o.waits = false;
        } else if (a == "-h" || a == "--help") {
            return "help";
        } else {
            return "unknown option " + a.toStdString();
        }
    }
    // measure prepares the background automatically unless told otherwise, while status touches it
    // only when asked.
    if (!o.background)
        o.background = o.command == "measure" ? Background::Auto : Background::None;
    return {};
}

// Runs the event loop until `done` holds or the time is up; true when it holds.
bool waitFor(const std::function<bool()>& done, double seconds)
{
    // The condition is tested before the clock. A condition that already holds returns true even
    // with zero seconds, and a false one with zero seconds returns false at once.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() >= seconds * 1000)
            return false;
        // A fresh nested loop per 50 ms slice lets timers and queued signals run between checks.
        // This is how device and engine signals reach this single-threaded program while it waits.
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Yields one JSON member "name":{...}. The extra text is appended inside the braces, so it must
// begin with a comma.
std::string scannerJson(const char* name, int state, const scanners::ScanCounters& c, int reconnections,
                        const std::string& extra = {})
{
    return std::string("\"") + name + "\":{\"state\":" + std::to_string(state) +
           ",\"scans\":" + std::to_string(c.scans) + ",\"missed\":" + std::to_string(c.missed) +
           ",\"reconnections\":" + std::to_string(reconnections) + extra + "}";
}

// One JSON object on a single line. UpdateSystemState runs first, so systemState is recomputed,
// not cached.
std::string statusJson(gate::GateDevices& lane)
{
    engine::Kestran& kestran = lane.kestran();
    std::string out = "{\"systemState\":" + std::to_string(kestran.UpdateSystemState());
    out += ",\"deviceMask\":" + std::to_string(kestran.DeviceMask());
    out += std::string(",\"frontReady\":") + (kestran.FrontReady() ? "true" : "false");
    out += std::string(",\"leftReady\":") + (kestran.LeftReady() ? "true" : "false");
    out += std::string(",\"rightReady\":") + (kestran.RightReady() ? "true" : "false");
    out += std::string(",\"distanceSensor\":") + (kestran.DistanceSensorPresent() ? "true" : "false");
    out += "," +
           scannerJson("left", lane.left()->state(), lane.left()->counters(), lane.left()->reconnections());
    out += "," + scannerJson("right", lane.right()->state(), lane.right()->counters(),
                             lane.right()->reconnections());
    out += "," + scannerJson("front", lane.front()->state(), lane.front()->counters(),
                             lane.front()->reconnections(),
                             ",\"distance\":" + std::to_string(lane.front()->distance()));
    out += ",\"distanceSensorReconnections\":" + std::to_string(lane.distanceSensor()->reconnections());
    out += ",\"lightCurtainReconnections\":" + std::to_string(lane.lightCurtain()->reconnections());
    return out + "}";
}

// The scanners take a few seconds of commands before they send; a vehicle measured before that would
// be missed. Empty when all send, else the first that does not; the front scanner counts only when it
// runs (the distance sensor may stand in for it).
std::string waitForScans(const gate::GateDevices& lane, bool front)
{
    // A scanner counts as sending once its scans counter is above zero.
    auto sends = [](const scanners::ScanCounters& c) { return c.scans > 0; };
    // Waits up to 15 seconds for all of them. The result is ignored because the checks below
    // re-read the counters to name the first silent scanner, in the order left, right, front.
    waitFor(
        [&] {
            return sends(lane.left()->counters()) && sends(lane.right()->counters()) &&
                   (!front || sends(lane.front()->counters()));
        },
        15);
    if (!sends(lane.left()->counters()))
        return "left scanner";
    if (!sends(lane.right()->counters()))
        return "right scanner";
    if (front && !sends(lane.front()->counters()))
        return "front scanner";
    return {};
}

// Prepares the background the way asked; an error text when it cannot be had.
std::string prepareBackground(engine::Kestran& kestran, Background background)
{
    // Geometry and files get 5 seconds to be ready; auto and live get 30, since they are built
    // from scans.
    double allowS = 5;
    switch (background) {
    case Background::None:
        return {};
    case Background::Auto:
        kestran.BuildBackground();
        allowS = 30;
        break;
    case Background::Live:
        kestran.BuildBackgroundFromLiveScans();
        allowS = 30;
        break;
    case Background::Geometry:
        kestran.BuildBackgroundFromGeometry();
        break;
    case Background::Files:
        // An unreadable file fails here, before any wait.
        if (!kestran.ReadBackground())
            return "the background files Background/Left.bkg and Background/Right.bkg cannot be read";
        break;
    }
    // The background counts as ready only once UpdateSystemState reports 6. The state actually
    // reached is put into the error text.
    if (!waitFor([&] { return kestran.UpdateSystemState() == 6; }, allowS))
        return "the background did not become ready (system state " +
               std::to_string(kestran.UpdateSystemState()) + ")";
    return {};
}

void printCounters(const gate::GateDevices& lane)
{
    // Each counter set is copied once, so the printed numbers come from one moment per scanner.
    const auto l = lane.left()->counters(), r = lane.right()->counters(), f = lane.front()->counters();
    std::fprintf(
        stderr,
        "kestran-lane: scans received (missed): left %llu (%llu), right %llu (%llu), front %llu (%llu)\n",
        (unsigned long long)l.scans, (unsigned long long)l.missed, (unsigned long long)r.scans,
        (unsigned long long)r.missed, (unsigned long long)f.scans, (unsigned long long)f.missed);
}

int measure(gate::GateDevices& lane, const Options& options)
{
    engine::Kestran& kestran = lane.kestran();
    // The mode must be set before StartMeasuring. It also names the Datas folder below.
    kestran.SetMeasureMode(options.mode);
    // As the window's vehicle-type change does: the kingpin is measured on trailers only.
    if (!options.typeCode.isEmpty() && !options.typeCode.startsWith(u'B') &&
        !options.typeCode.startsWith(u'G'))
        kestran.SetKingpinEnabled(false);
    // The station's installation holds the Datas/<mode> folders; a bare working directory gets them.
    const QString folder = QStringLiteral("Datas/%1").arg(options.mode);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return fail(kDeviceError, "cannot create the folder " + folder.toStdString());
    // Refreshes the state so StartMeasuring and the SystemState in the error text both see the
    // current one.
    kestran.UpdateSystemState();
    if (!kestran.StartMeasuring())
        return fail(kDeviceError,
                    "measuring cannot start in system state " + std::to_string(kestran.SystemState()));

    // Parent of the recorder and of the lambda's connection. It is destroyed when measure returns,
    // which ends the connection before the captured local vehicleIn goes away.
    QObject context;
    engine::PassReportRecorder recorder(kestran, &context);
    bool vehicleIn = false;
    // Only used to choose the timeout message and to report progress.
    QObject::connect(&kestran, &engine::Kestran::VehicleIn, &context, [&] {
        vehicleIn = true;
        progress("vehicle in");
    });
    progress("measuring in mode " + std::to_string(options.mode) + ", waiting for a vehicle");
    // On timeout the counters are printed before the error, which helps tell silent scanners from
    // an empty lane.
    if (!waitFor([&] { return recorder.ended(); }, options.timeoutS)) {
        printCounters(lane);
        return fail(kPassFailed,
                    vehicleIn ? "the vehicle did not leave the gate in time" : "no vehicle passed in time");
    }
    // The evaluation holds the passage lock until it returns; its last signals are queued by then.
    {
        // Taking and releasing the passage lock blocks until the evaluation that holds it has
        // returned.
        std::lock_guard passage(lane.locks().passage);
    }
    // Delivers the evaluation's queued last signals to the recorder before finish() builds the
    // report.
    QCoreApplication::processEvents();
    engine::PassReport report = recorder.finish();
    report.path = kestran.RecordPrefix();
    // The report goes to standard output as a single JSON line, followed by the counters on
    // standard error.
    std::printf("%s\n", engine::PassReportToJson(report).c_str());
    std::fflush(stdout);
    printCounters(lane);
    // The failure cause is chosen in this order: file read, data error, then speed. Example:
    // maximum speeds of 1450.7 and 1320.0 give "(1450 mm/s)", because the larger is truncated by
    // the int conversion.
    if (report.scanComplete)
        return kPassComplete;
    if (report.fileReadFailed)
        return fail(kPassFailed, "the pass failed: its side files could not be read");
    if (report.dataError)
        return fail(kPassFailed, "the pass failed: " + kestran.PassFault().toStdString());
    return fail(kPassFailed, "the pass failed: the vehicle was over the speed limit (" +
                                 std::to_string(int(std::max(report.leftMaxSpeed, report.rightMaxSpeed))) +
                                 " mm/s)");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    // Arguments are checked before the INI path is set or any device is built, so a usage error
    // touches no device.
    const std::string error = parseArguments(app.arguments(), options);
    if (error == "help") {
        std::printf("%s\n", kUsage);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "kestran-lane: %s\n%s\n", error.c_str(), kUsage);
        return kDeviceError;
    }
    // Set before the gate's devices are constructed below.
    if (!options.ini.isEmpty())
        config::SetIniPath(options.ini);

    // Standard output carries the result; the engine's own messages go to standard error.
    engine::SetConsoleSink([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    });

    // Default waits unless --no-waits asked for none.
    gate::GateDevices lane(options.waits ? gate::GateWaits{} : gate::GateWaits::None());
    engine::Kestran& kestran = lane.kestran();
    // Only a given --images or --no-images changes the engine's image directory.
    if (options.images)
        kestran.SetImageDirectory(*options.images);
    // Device warnings become progress lines on standard error, keeping standard output for the
    // result.
    QObject::connect(&kestran, &engine::Kestran::DeviceWarning,
                     [](const QString& title, const QString& text) {
                         progress((title + QStringLiteral(": ") + text).toStdString());
                     });

    // Stays 0 for a status run that reaches its report.
    int status = kPassComplete;
    if (!kestran.SystemInit()) {
        status = fail(kDeviceError, "the devices did not start: " + kestran.InitError().toStdString());
    } else if (const std::string silent = waitForScans(lane, kestran.FrontReady()); !silent.empty()) {
        status =
            fail(kDeviceError, "no scans from the " + silent + " (it took its commands but sends nothing)");
    } else {
        progress("devices started (device mask " + std::to_string(kestran.DeviceMask()) + ")");
        const std::string backgroundError = prepareBackground(kestran, *options.background);
        if (!backgroundError.empty()) {
            status = fail(kDeviceError, backgroundError);
        } else if (options.command == "measure") {
            status = measure(lane, options);
        } else {
            // A condition that never holds just runs the event loop for holdS seconds, so the
            // counters can grow before the snapshot. With 0 it returns at once.
            waitFor([] { return false; }, options.holdS);
            std::printf("%s\n", statusJson(lane).c_str());
            std::fflush(stdout);
            printCounters(lane);
        }
    }
    // Reached on every path after the devices are built, including failed starts and failed
    // passes.
    kestran.Shutdown();
    return status;
}
