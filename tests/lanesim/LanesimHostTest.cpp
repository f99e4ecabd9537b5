// lanesim host as a process against the station's link in this process: a stand-in for the window
// answers the commands the way the workflow reports them (engine state and status code), reads the
// command file through the station's reader and leaves the result file; the twin's script drives a
// whole vehicle cycle and must end with exit status 0.
#include "LanesimProcess.h"
#include "config/SettingsFormats.h"
#include "remote/RemoteLink.h"
#include "remote/ResultFile.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "sys/Udp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using lanesimtest::kLanesim;

namespace {

// The window as far as the control host can tell: states and codes as the workflow sets them.
class StandInStation : public remote::StationOperations, public remote::StatusSource
{
public:
    explicit StandInStation(QString commandFolder) : folder_(std::move(commandFolder)) {}

    // Every command the link delivered, in order of arrival; the cycle test compares it with the
    // whole expected sequence.
    std::vector<std::string> calls;
    // Kept from StartMeasureFor so the test can check the type code the measure step sent.
    QString typeCode;
    // Read back from the command file by NewMeasurement, so the test can check that a value
    // holding a comma comes through the station's reader as one string.
    QString commandFileOwner;
    bool exited = false;

    // Each engine command records its call and sets the system state the host awaits: init gives
    // 3, background 6, NewMeasurement 6 and StartMeasureFor 9, and the script's await lines use
    // these numbers.
    void VSSystemInit() override { record("VSSystemInit", 3); }
    void VSSystemSystemShutdown() override { record("VSSystemSystemShutdown", 1); }
    void VSSystemBuildBackground() override { record("VSSystemBuildBackground", 6); }
    void NewMeasurement() override
    {
        record("NewMeasurement", 6);
        // Clearing the length means an await on a length can only be met by the value the timer
        // sets for this vehicle.
        status_.length.clear();
        // The vehicle data come from the command file (the lookup), through the station's reader.
        const QString path = folder_ + QStringLiteral("/TestCmd.flag");
        QSettings file(path, config::CommandFileFormat());
        status_.serialNumber = file.value(QStringLiteral("检测信息/检验流水号")).toString();
        commandFileOwner = file.value(QStringLiteral("检测信息/车主单位")).toString();
        // The standard length is kept for the result file, where the measured length is compared
        // with it; the script's command file gives 9000.
        standardLength_ = file.value(QStringLiteral("检测信息/出厂长")).toString();
    }
    void StartMeasureFor(const remote::VehicleSelection& vehicle) override
    {
        typeCode = QString::fromStdString(vehicle.typeCode);
        record("StartMeasureFor", 9);
        // Removing the command file here means the folder holds only the result file once the
        // timer fires.
        QFile::remove(folder_ + QStringLiteral("/TestCmd.flag"));
        // The vehicle drives through; the engine's result arrives a little later.
        QTimer::singleShot(300, [this] {
            status_.systemState = 8;
            status_.length = QStringLiteral("9012");
            status_.width = QStringLiteral("2496");
            status_.height = QStringLiteral("3510");
            remote::ResultFields r;
            r.length = status_.length;
            r.width = status_.width;
            r.height = status_.height;
            r.standardLength = standardLength_;
            // All three verdicts are 1; the cycle test expects the host to report no problems for
            // this result.
            r.lengthVerdict = r.widthVerdict = r.heightVerdict = 1;
            remote::WriteResultFile(folder_, r);
        });
    }
    void savedata() override
    {
        calls.push_back("savedata");
        // savedata leaves the state as it is and sets the host status code to 9, which the
        // script's await code=9 waits for.
        status_.hostStatusCode = 9;
    }
    void goback() override { calls.push_back("goback"); }
    void gonext() override { calls.push_back("gonext"); }
    void ExitSystem() override
    {
        calls.push_back("ExitSystem");
        exited = true;
    }
    // The link takes its status from here, so the fields set above are what the host sees.
    remote::StatusFields hostStatus() override { return status_; }

private:
    // Commands that change the engine state go through here; savedata, goback, gonext and
    // ExitSystem only log their call, and savedata also sets the code.
    void record(const char* call, int state)
    {
        calls.push_back(call);
        status_.systemState = state;
    }

    QString folder_;
    QString standardLength_;
    remote::StatusFields status_;
};

// Port 0 lets the system pick a free UDP port on loopback; the probe socket closes when it goes
// out of scope, leaving the number for the host's --listen.
uint16_t FreeUdpPort()
{
    const sys::UniqueFd probe = sys::BindUdp(*sys::ParseIPv4("127.0.0.1"), 0);
    return sys::LocalPort(probe.get());
}

// Runs the process to its end while this thread's event loop keeps the link going; its standard
// output as JSON objects.
std::vector<QJsonObject> RunToEnd(QProcess& process, double seconds = 60)
{
    std::vector<QJsonObject> events;
    // The deadline bounds the whole run, 60 s by default.
    const double deadline = sys::Now() + seconds;
    while (sys::Now() < deadline) {
        // Events are pumped in 20 ms slices so the link and the station's timer run in this thread
        // while the process talks to them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (process.canReadLine())
            events.push_back(QJsonDocument::fromJson(process.readLine()).object());
        // The exit is checked only after reading, so lines written just before it are still taken.
        if (process.state() == QProcess::NotRunning)
            break;
        // A short wait keeps the loop from spinning while the event loop keeps turning.
        process.waitForReadyRead(5);
    }
    // Whether the loop ended by exit or by deadline, the remaining output is drained once more.
    process.waitForFinished(1000);
    while (process.canReadLine())
        events.push_back(QJsonDocument::fromJson(process.readLine()).object());
    return events;
}

// Keeps the events whose event field equals name, in output order.
std::vector<QJsonObject> Named(const std::vector<QJsonObject>& events, const char* name)
{
    std::vector<QJsonObject> out;
    for (const QJsonObject& e : events) {
        if (e[QStringLiteral("event")].toString() == QLatin1String(name))
            out.push_back(e);
    }
    return out;
}

// Members are initialized in declaration order: the folder must exist before the station takes its
// path, and the station before the link that holds it as both operations and status source.
struct Lane
{
    QTemporaryDir folder;
    StandInStation station{folder.path()};
    remote::RemoteLink link{station, station};
    // The host's listen port is picked before start so the link can be told where the host will
    // be.
    uint16_t hostPort = FreeUdpPort();

    Lane()
    {
        // The link is given the host's address and port; its own port comes back through
        // localPort() for the host's --station option.
        const remote::LinkStart started = link.start(
            remote::LinkSettings{QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), hostPort});
        EXPECT_TRUE(started.problem.isEmpty()) << started.problem.toStdString();
    }

    // Builds the host command line from the lane's ports and folder; each script step becomes its
    // own --step argument, in order.
    QStringList hostArguments(const QStringList& steps) const
    {
        QStringList arguments = {"host",
                                 "--listen",
                                 QStringLiteral("127.0.0.1:%1").arg(hostPort),
                                 "--station",
                                 QStringLiteral("127.0.0.1:%1").arg(link.localPort()),
                                 "--folder",
                                 folder.path()};
        for (const QString& step : steps)
            arguments << "--step" << step;
        return arguments;
    }
};

TEST(LanesimHost, DrivesAVehicleCycleThroughTheStationsLink)
{
    Lane lane;
    QProcess host;
    host.start(
        kLanesim,
        lane.hostArguments({
            "await state=1 code=1",
            "init",
            "await state=3",
            "background",
            "await state=6",
            R"(cmdfile {"serial":"KS202601150001","kind":"重型普通货车","owner":"某某运输公司,二分部","length":9000})",
            "new",
            "measure H11 1 0",
            "await state=9 serial=KS202601150001",
            "await result within 20",
            "await state=8 length=9012",
            "save",
            "await code=9",
            "close",
        }));
    // RunToEnd pumps events, so the station answers and the timer fires during the run.
    const std::vector<QJsonObject> events = RunToEnd(host);
    ASSERT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    // Each failed event is reported with its whole line, so a failing step is named in the output.
    for (const QJsonObject& e : Named(events, "failed"))
        ADD_FAILURE() << QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString();

    // The close step reaches the station as ExitSystem; the awaits and the cmdfile step add no
    // calls.
    const std::vector<std::string> calls = {"VSSystemInit",   "VSSystemBuildBackground",
                                            "NewMeasurement", "StartMeasureFor",
                                            "savedata",       "ExitSystem"};
    EXPECT_EQ(lane.station.calls, calls);
    EXPECT_EQ(lane.station.typeCode, QStringLiteral("H11"));
    // The owner value contains a comma and must come back whole through the station's reader.
    EXPECT_EQ(lane.station.commandFileOwner, QStringLiteral("某某运输公司,二分部"));
    // No file with the .part suffix may remain beside the command file.
    EXPECT_FALSE(QFile::exists(lane.folder.filePath(QStringLiteral("TestCmd.flag.part"))));

    // Every change of the status was printed, each with its gaps and the running count.
    const std::vector<QJsonObject> statuses = Named(events, "status");
    ASSERT_GE(statuses.size(), 5u);
    // Each status line's datagram count must be strictly larger than the one before, and each must
    // come from the link's own port.
    double count = 0;
    for (const QJsonObject& s : statuses) {
        EXPECT_TRUE(s.contains(QStringLiteral("gapMs")) && s.contains(QStringLiteral("maxGapMs")));
        EXPECT_GT(s[QStringLiteral("datagrams")].toDouble(), count);
        count = s[QStringLiteral("datagrams")].toDouble();
        EXPECT_EQ(s[QStringLiteral("from")].toString(),
                  QStringLiteral("127.0.0.1:%1").arg(lane.link.localPort()));
    }
    // The last status carries code 9 from savedata and the serial read from the command file.
    EXPECT_EQ(statuses.back()[QStringLiteral("code")].toInt(), 9);
    EXPECT_EQ(statuses.back()[QStringLiteral("serial")].toString(), QStringLiteral("KS202601150001"));

    const std::vector<QJsonObject> results = Named(events, "result");
    ASSERT_EQ(results.size(), 1u);
    const QJsonObject values = results[0][QStringLiteral("values")].toObject();
    EXPECT_EQ(values[QStringLiteral("长")].toString(), QStringLiteral("9012"));
    // 0.133333 is the length's excess over the standard length in percent: (9012 − 9000) / 9000 ×
    // 100.
    EXPECT_EQ(values[QStringLiteral("长百分比")].toString(), QStringLiteral("0.133333"));
    EXPECT_TRUE(results[0][QStringLiteral("problems")].toArray().isEmpty());

    // Six commands reach the link: init, background, new, measure, save and close; index 3 is the
    // measure step with type code H11.
    ASSERT_EQ(Named(events, "sent").size(), 6u);
    EXPECT_EQ(Named(events, "sent")[3][QStringLiteral("bytes")].toString(),
              QStringLiteral("07 48 31 31 01 00"));
    ASSERT_EQ(Named(events, "done").size(), 1u);
    // steps counts all 14 script lines, awaits included.
    EXPECT_EQ(Named(events, "done")[0][QStringLiteral("steps")].toInt(), 14);
}

TEST(LanesimHost, FailsAScriptWhoseAwaitIsNotMet)
{
    Lane lane;
    QProcess host;
    // Init sets state 3 and nothing sets 7, so the await times out after 0.5 s.
    host.start(kLanesim, lane.hostArguments({"init", "await state=7 within 0.5", "save"}));
    const std::vector<QJsonObject> events = RunToEnd(host);
    // A failed await ends with status 1, while bad options and steps end with 2 in the tests
    // below.
    EXPECT_EQ(host.exitCode(), 1);
    const std::vector<QJsonObject> failed = Named(events, "failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0][QStringLiteral("step")].toString(), QStringLiteral("await state=7 within 0.5"));
    EXPECT_EQ(failed[0][QStringLiteral("line")].toInt(), -2);
    EXPECT_EQ(lane.station.calls, std::vector<std::string>{"VSSystemInit"}) << "the step after it never ran";
}

TEST(LanesimHost, SendsLaneCommandsToLanesimServe)
{
    QTemporaryDir dir;
    QProcess serve;
    // Port 0 on the control address lets serve pick the port, which the ready line reports under
    // control.
    serve.start(kLanesim, {"serve", "--port", "0", "--control", "127.0.60.1:0", "--rate", "5"});
    ASSERT_TRUE(serve.waitForStarted(5000));
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    // The first line of serve's output is its ready object.
    const QJsonObject ready = QJsonDocument::fromJson(serve.readLine()).object();
    const QString control = ready[QStringLiteral("control")].toString();
    ASSERT_FALSE(control.isEmpty());

    QProcess host;
    // The host is given only the lane's control endpoint here, with no station link.
    host.start(kLanesim,
               {"host", "--listen", QStringLiteral("127.0.0.1:%1").arg(FreeUdpPort()), "--lane", control,
                "--folder", dir.path(), "--step", "lane status", "--step", "lane drive NOPE"});
    const std::vector<QJsonObject> events = RunToEnd(host, 20);
    // lane status succeeds and prints one lane event; lane drive NOPE is answered with an error,
    // which fails the step and the run.
    EXPECT_EQ(host.exitCode(), 1);
    const std::vector<QJsonObject> lane = Named(events, "lane");
    ASSERT_EQ(lane.size(), 1u);
    EXPECT_TRUE(lane[0][QStringLiteral("reply")].toString().startsWith(QStringLiteral("ok")));
    const std::vector<QJsonObject> failed = Named(events, "failed");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(
        failed[0][QStringLiteral("reason")].toString().startsWith(QStringLiteral("the lane replied: error")));
    // serve keeps running until it is terminated and must then exit with 0.
    EXPECT_EQ(lanesimtest::Terminate(serve), 0);
}

TEST(LanesimHost, RefusesBadOptionsAndSteps)
{
    // Each case must be refused with status 2: besides the first, a non-loopback station, a lane
    // without a port, station port 0, a zero silence, an unknown step, an await without a
    // condition, a missing script, an unknown option and an option without its value.
    const QStringList cases[] = {
        {"host", "--listen", "192.168.1.10:7788"}, // loopback only
        {"host", "--station", "10.0.0.5:9966"},
        {"host", "--lane", "127.0.60.1"},
        {"host", "--station", "127.0.0.1:0"},
        {"host", "--silence", "0"},
        {"host", "--step", "launch"},
        {"host", "--step", "await state"},
        {"host", "--script", "/nonexistent/script"},
        {"host", "--bogus", "1"},
        {"host", "--step"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess host;
        host.start(kLanesim, arguments);
        // A refused option must stop the process within 5 s.
        ASSERT_TRUE(host.waitForFinished(5000));
        EXPECT_EQ(host.exitCode(), 2);
    }
}

TEST(LanesimHost, NamesTheBadLineOfAScript)
{
    QTemporaryDir dir;
    QFile script(dir.filePath(QStringLiteral("steps")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("# a cycle\ninit\n\nawait state=3 within\n");
    script.close();
    QProcess host;
    host.start(kLanesim, {"host", "--script", script.fileName()});
    ASSERT_TRUE(host.waitForFinished(5000));
    EXPECT_EQ(host.exitCode(), 2);
    EXPECT_TRUE(host.readAllStandardError().contains(":4: "));
}

} // namespace
