// How long the main window's thread is held up while the lane's three scanners stream (lanesim serve
// as a process): a 2 ms timer on the user-interface thread notes every gap between its ticks; a gap
// beyond the tick is a stall of the window. Phases: the system start, streaming with no background,
// a background from ten seconds of live scans (the lamps blinking), waiting with the background ready,
// and a truck measured through the gate. The window runs as the station runs it: shown, with the
// devices' own waits and the event loop turning in them. Target: no stall over 50 ms.
//
// Usage: bench_window_stalls [RATE_HZ]   (under xvfb-run; default 25 scans per second)
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "records/LocalDatabase.h"
#include "records/StationFolder.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "widgets/EventLoopPause.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

class NoBoxes final : public workflow::Dialogs
{
public:
    void information(const QString&, const QString&) override {}
    void warning(const QString&, const QString&) override {}
    void critical(const QString&, const QString&) override {}
    bool question(const QString&, const QString&) override { return true; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString existingFolder(const QString&, const QString&) override { return {}; }
};

// Notes the gaps between the ticks of a 2 ms timer.
class StallMeter : public QObject
{
public:
    static constexpr int kTickMs = 2;

    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTickMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            gaps_.push_back(now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void restart()
    {
        gaps_.clear();
        last_ = clock_.nsecsElapsed() / 1e6;
    }
    // Longest gap, the 99th percentile, and the gaps over 50 ms, all beyond the tick.
    void report(const char* phase, double seconds)
    {
        std::vector<double> g = gaps_;
        std::sort(g.begin(), g.end());
        const double longest = g.empty() ? 0 : g.back() - kTickMs;
        const double p99 = g.empty() ? 0 : g[size_t(double(g.size() - 1) * 0.99)] - kTickMs;
        const long over = std::count_if(g.begin(), g.end(), [](double x) { return x - kTickMs > 50; });
        std::printf("%-44s %6.1f s %8zu ticks   longest stall %7.1f ms   p99 %6.1f ms   over 50 ms: %ld\n",
                    phase, seconds, g.size(), std::max(longest, 0.0), std::max(p99, 0.0), over);
        std::fflush(stdout);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    std::vector<double> gaps_;
};

// Runs the event loop until `done` holds or the time is up; the time it took.
double runUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < seconds * 1000)
        widgets::PauseKeepingEventLoop(20);
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    QSurfaceFormat format;
    format.setVersion(2, 1);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    qRegisterMetaType<std::string>("std::string");
    const QString rate = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("25");

    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("user"));
    if (!records::CreateStationFolder(dir.path()).ok) {
        std::fprintf(stderr, "cannot lay out a station folder\n");
        return 1;
    }
    QDir::setCurrent(dir.filePath("station"));
    QTcpServer probe;
    probe.listen(QHostAddress(QStringLiteral("127.0.60.3")), 0);
    const QString port = QString::number(probe.serverPort());
    probe.close();
    QProcess lanesim;
    lanesim.start(QStringLiteral(KESTRAN_LANESIM),
                  {"serve", "--port", port, "--control", "none", "--rate", rate, "--approach", "1000",
                   "--ini", dir.filePath("station")});
    if (!lanesim.waitForStarted(5000) || !lanesim.waitForReadyRead(10000) ||
        !lanesim.readLine().contains("\"ready\"")) {
        std::fprintf(stderr, "lanesim serve did not start\n");
        return 1;
    }
    // A busy machine slows the simulated truck's threads; the limit is not what is measured here.
    QSettings(QStringLiteral("RAR4ezerIdarav.ini"), QSettings::IniFormat).setValue("LED/LimitVelocity", 5000);
    if (!records::openLocalDatabase())
        return 1;

    workflow::Session session;
    session.userName = QStringLiteral("admin");
    session.permission = QStringLiteral("管理员");
    NoBoxes dialogs;
    sys::SystemWallClock clock;
    ui::StationContext context;
    context.session = &session;
    context.dialogs = &dialogs;
    context.clock = &clock;
    context.deviceWaits.sleeper = widgets::EventLoopSleeper();
    context.quitOnExit = false;
    auto window = std::make_unique<ui::NoFramMain>(context);
    window->show();
    engine::Kestran& kestran = window->kestran();
    gate::GateDevices& devices = window->devices();
    runUntil([] { return false; }, 1.0);

    std::printf("window stalls while lanesim serve streams at %s scans per second\n", qPrintable(rate));
    StallMeter meter;
    QElapsedTimer phase;

    phase.start();
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    meter.report("system start (VSSystemInit)", phase.elapsed() / 1000.0);
    if (!window->state().systemRunning) {
        std::fprintf(stderr, "the devices did not start\n");
        return 1;
    }

    meter.restart();
    meter.report("streaming, no background", runUntil([] { return false; }, 5.0));

    meter.restart();
    int backgrounds = 0;
    QObject::connect(devices.left(), &scanners::ROD4Scanner::BackgroundOK, [&] { ++backgrounds; });
    QObject::connect(devices.right(), &scanners::ROD4Scanner::BackgroundOK, [&] { ++backgrounds; });
    kestran.BuildBackgroundFromLiveScans();
    const double building =
        runUntil([&] { return backgrounds >= 2 && kestran.UpdateSystemState() == 6; }, 30);
    meter.report("background from live scans (lamps blinking)", building);

    meter.restart();
    meter.report("background ready, waiting", runUntil([] { return false; }, 5.0));

    QDir().mkpath(QStringLiteral("Datas/0"));
    kestran.SetMeasureMode(0);
    kestran.UpdateSystemState();
    if (!kestran.StartMeasuring()) {
        std::fprintf(stderr, "measuring did not start\n");
        return 1;
    }
    bool complete = false, out = false;
    QObject::connect(&kestran, &engine::Kestran::ScanComplete, [&] { complete = true; });
    QObject::connect(&kestran, &engine::Kestran::VehicleOut, [&] { out = true; });
    QObject::connect(&kestran, &engine::Kestran::VehicleSpeedIsOverSpeed, [&] { complete = true; });
    QObject::connect(&kestran, &engine::Kestran::FileReadFailed, [&] { complete = true; });
    meter.restart();
    lanesim.write("drive H11 1111\n");
    const double pass = runUntil([&] { return complete; }, 90);
    meter.report(
        complete ? "a truck measured (H11, until its result)" : "a truck measured (no result in time)", pass);
    if (!out)
        std::fprintf(stderr, "the truck was not seen leaving\n");

    meter.restart();
    phase.restart();
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    meter.report("system stop (VSSystemInit)", phase.elapsed() / 1000.0);
    window.reset();
    lanesim.write("quit\n");
    lanesim.waitForFinished(5000);
    return 0;
}
