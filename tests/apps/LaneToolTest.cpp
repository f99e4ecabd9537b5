// kestran-lane as a process against lanesim serve as a process, the way an integrator runs them: the
// pass is recorded under Datas/<mode>, evaluated when the vehicle has left, replayed by kestran-replay
// to the same result, and measured within the tolerances against the vehicle's truth. Also the exit
// statuses of the tool and its status report.
#include "ProcessLines.h"
#include "support/LiveTruth.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "sys/Udp.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Paths of the built tools, supplied to the test at compile time.
const QString kLane = QStringLiteral(KESTRAN_LANE);
const QString kLanesim = QStringLiteral(KESTRAN_LANESIM);
const QString kReplay = QStringLiteral(KESTRAN_REPLAY);

using testsupport::Json;
using testsupport::ReadLine;

// lanesim serve on a free port, with the station's settings for its lane in the folder.
class LaneToolTest : public ::testing::Test
{
protected:
    // Starts lanesim with no extra options. LaneToolFrontSensorTest overrides SetUp so that it can
    // pass options of its own.
    void SetUp() override { startLane({}); }
    void startLane(const QStringList& extra)
    {
        ASSERT_TRUE(dir.isValid());
        // Setting KEEP_LANE_DIR keeps the station folder, whose path is printed next, after the
        // test ends.
        dir.setAutoRemove(!qEnvironmentVariableIsSet("KEEP_LANE_DIR"));
        std::printf("station folder %s\n", qPrintable(dir.path()));
        uint16_t port = 0;
        {
            // Port 0 lets the system choose a free port. The probe is closed at the end of the
            // block, so lanesim can listen on the number it found.
            sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
            port = sys::LocalPort(probe.get());
        }
        lanesim.start(kLanesim, QStringList{"serve", "--port", QString::number(port), "--control", "none",
                                            "--approach", "1000", "--ini", dir.path()} +
                                    extra);
        ASSERT_TRUE(lanesim.waitForStarted(5000));
        // lanesim's first line on standard output is a JSON object. Its event must be ready before
        // any test sends a command.
        ASSERT_EQ(Json(ReadLine(lanesim, QProcess::StandardOutput, 10))["event"].toString(), "ready");
    }
    void TearDown() override
    {
        // The quit command asks lanesim to exit by itself. It is killed only if it is still
        // running after five seconds.
        lanesim.write("quit\n");
        if (!lanesim.waitForFinished(5000))
            lanesim.kill();
    }

    QTemporaryDir dir;
    QProcess lanesim;
};

// Runs kestran-replay on the pass in the station folder; its JSON line.
QJsonObject Replay(const QString& folder, const QString& prefix, int frontReference)
{
    QProcess replay;
    replay.setWorkingDirectory(folder);
    replay.start(kReplay, {"--json", "--front-reference", QString::number(frontReference), prefix});
    // This uses EXPECT because the function returns a value. On failure, the JSON of whatever
    // output there is, possibly an empty object, still comes back, and the comparison in
    // MeasurePass then fails.
    EXPECT_TRUE(replay.waitForFinished(60000));
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
    return Json(replay.readAllStandardOutput().trimmed());
}

// Copies the dimension fields of a JSON line into a PassReport. Any key that is missing becomes 0
// through toInt().
engine::PassReport ReportOf(const QJsonObject& o)
{
    engine::PassReport r;
    r.length = o["length"].toInt();
    r.width = o["width"].toInt();
    r.height = o["height"].toInt();
    r.leftfender = o["leftfender"].toInt();
    r.rightfender = o["rightfender"].toInt();
    r.cargoboxwidth = o["cargoboxwidth"].toInt();
    r.cargoboxlength = o["cargoboxlength"].toInt();
    return r;
}

// kestran-lane measures one pass of `kind` driven through lanesim; the pass is replayed to the same
// result and matches the vehicle's truth.
void MeasurePass(const QTemporaryDir& dir, QProcess& lanesim, const char* kind)
{
    SCOPED_TRACE(kind);
    QProcess lane;
    lane.setWorkingDirectory(dir.path());
    // The station's own address (V1.0/LocalIP) comes from a user store of the test's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", dir.filePath("user-config"));
    lane.setProcessEnvironment(environment);
    lane.start(kLane,
               {"measure", "--type", kind, "--background", "geometry", "--no-images", "--timeout", "90"});
    ASSERT_TRUE(lane.waitForStarted(5000));
    // The vehicle sets off once the station measures.
    QByteArray progress;
    // ReadLine returns an empty line after 30 s without output or once the tool has exited, and
    // the assertion then ends the test.
    while (!progress.contains("waiting for a vehicle")) {
        progress = ReadLine(lane, QProcess::StandardError, 30);
        ASSERT_FALSE(progress.isEmpty()) << "kestran-lane did not start measuring";
    }
    lanesim.write(QByteArray("drive ") + kind + " 1111\n");
    QJsonObject truth;
    // lanesim may print other event lines first. Only the line whose event is vehicle is kept as
    // the truth.
    while (truth.isEmpty()) {
        const QByteArray line = ReadLine(lanesim, QProcess::StandardOutput, 10);
        ASSERT_FALSE(line.isEmpty()) << "no vehicle report from lanesim";
        if (Json(line)["event"].toString() == "vehicle")
            truth = Json(line);
    }

    // The two-minute wait is longer than the tool's own --timeout of 90, so the tool ends by
    // itself before this wait gives up.
    ASSERT_TRUE(lane.waitForFinished(120000));
    lane.setReadChannel(QProcess::StandardOutput);
    const QByteArray out = lane.readAllStandardOutput().trimmed();
    const QByteArray err = lane.readAllStandardError();
    ASSERT_EQ(lane.exitCode(), 0) << out.toStdString() << "\n" << err.toStdString();
    EXPECT_TRUE(err.contains("missed): left")) << err.toStdString();
    QJsonObject live = Json(out);
    EXPECT_TRUE(live["ok"].toBool());
    const QString prefix = live["path"].toString();
    // The recording path must start with Datas//<mode>//R, using the mode lanesim reported. For
    // mode 2, that is Datas//2//R.
    EXPECT_TRUE(prefix.startsWith(QStringLiteral("Datas//%1//R").arg(truth["mode"].toInt())));
    // The prefix followed by each suffix names one file the pass must have left in the folder.
    for (const char* suffix : {"0.rec", "1.rec", "F.rec"})
        EXPECT_TRUE(QFile::exists(dir.filePath(prefix + suffix))) << suffix;

    // The replay gets the frontReference that lanesim reported for this vehicle.
    QJsonObject offline = Replay(dir.path(), prefix, truth["frontReference"].toInt());
    // Every evaluation draws its pictures under a name of its own.
    live.remove("imagename");
    offline.remove("imagename");
    // With imagename removed, the live and replayed objects must be equal field for field.
    EXPECT_EQ(live, offline);
    testsupport::ExpectLivePassMatchesTruth(ReportOf(live), truth);
}

TEST_F(LaneToolTest, VehiclesPassAndAreMeasured)
{
    // Both kinds run one after the other against the same lanesim and the same station folder.
    for (const char* kind : {"H11", "K33"})
        MeasurePass(dir, lanesim, kind);
}

// The same with a SICK LMS511 or an RSL 430 as the front sensor ([LidarType] Front 2 or 3): the
// truck's length is measured within the same tolerance as with the ROD4 front scanner.
class LaneToolFrontSensorTest : public LaneToolTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        // Finds a UDP port that is free at this moment, for the station address passed with
        // --station. The probe is closed before lanesim starts.
        uint16_t stationPort = 0;
        {
            sys::UniqueFd probe = sys::BindUdp(*sys::ParseIPv4("127.0.0.1"), 0);
            stationPort = sys::LocalPort(probe.get());
        }
        // Calls startLane directly instead of LaneToolTest::SetUp, so lanesim starts only once,
        // with the parameter's front sensor.
        startLane({"--front-sensor", GetParam(), "--sensor", "127.0.60.5:0", "--station",
                   QStringLiteral("127.0.0.1:%1").arg(stationPort)});
    }
};

TEST_P(LaneToolFrontSensorTest, ATruckPassesAndIsMeasured)
{
    MeasurePass(dir, lanesim, "H11");
    // FrontLMS511_data.utc must exist for the lms511 parameter and must be absent for rsl430.
    EXPECT_TRUE(QFile::exists(dir.filePath("FrontLMS511_data.utc")) == (GetParam() == std::string("lms511")))
        << "the SICK sensor records the scans it receives";
}

// Runs ATruckPassesAndIsMeasured twice, once with lms511 and once with rsl430.
INSTANTIATE_TEST_SUITE_P(Sensors, LaneToolFrontSensorTest, ::testing::Values("lms511", "rsl430"));

TEST_F(LaneToolTest, StatusReportsTheDevices)
{
    QProcess lane;
    lane.setWorkingDirectory(dir.path());
    // The tool must exit with 0 within 30 s and write one JSON status line to standard output.
    lane.start(kLane, {"status", "--background", "geometry", "--hold", "1", "--no-waits"});
    ASSERT_TRUE(lane.waitForFinished(30000));
    EXPECT_EQ(lane.exitCode(), 0) << lane.readAllStandardError().toStdString();
    const QJsonObject status = Json(lane.readAllStandardOutput().trimmed());
    // The exact numbers the tool reports are compared: 6 for the system and the left scanner, 3
    // for the front scanner, and 14 for the device mask.
    EXPECT_EQ(status["systemState"].toInt(), 6);
    EXPECT_EQ(status["deviceMask"].toInt(), 14);
    for (const char* scanner : {"left", "right", "front"}) {
        const QJsonObject s = status[scanner].toObject();
        // Each of the three scanners must have delivered more than 10 scans and missed none.
        EXPECT_GT(s["scans"].toInt(), 10) << scanner;
        EXPECT_EQ(s["missed"].toInt(), 0) << scanner;
    }
    EXPECT_EQ(status["left"].toObject()["state"].toInt(), 6);
    EXPECT_EQ(status["front"].toObject()["state"].toInt(), 3);
}

TEST_F(LaneToolTest, StatusCountsTheReconnections)
{
    QProcess lane;
    lane.setWorkingDirectory(dir.path());
    lane.start(kLane, {"status", "--background", "geometry", "--hold", "4", "--no-waits"});
    ASSERT_TRUE(lane.waitForStarted(5000));
    lane.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Standard error is collected until "devices started" appears, so the fault is injected only
    // after the devices are running. A 30 s silence ends the loop, and the assertion below then
    // fails.
    while (!err.contains("devices started") && lane.waitForReadyRead(30000))
        err += lane.readAllStandardError();
    ASSERT_TRUE(err.contains("devices started")) << err.toStdString();
    lanesim.write("fault left drop\n");
    // Makes sure the fault command has actually been written to lanesim before the test waits for
    // the tool's four-second hold to end.
    ASSERT_TRUE(lanesim.waitForBytesWritten(5000));
    ASSERT_TRUE(lane.waitForFinished(30000));
    EXPECT_EQ(lane.exitCode(), 0);
    const QJsonObject status = Json(lane.readAllStandardOutput().trimmed());
    // The left scanner must show exactly one reconnection after the dropped connection. On
    // failure, all of standard error is printed.
    EXPECT_EQ(status["left"].toObject()["reconnections"].toInt(), 1)
        << (err + lane.readAllStandardError()).toStdString();
    EXPECT_EQ(status["right"].toObject()["reconnections"].toInt(), 0);
    EXPECT_EQ(status["distanceSensorReconnections"].toInt(), 0);
}

// One row of the exit table holds the tool's arguments, the exit status expected, and a text that
// must appear on standard error.
struct ExitCase
{
    const char* name;
    QStringList arguments;
    int status;
    // An empty message matches any output, because every string contains the empty string.
    const char* message;
};

TEST(LaneToolExit, DeviceAndUsageErrors)
{
    QTemporaryDir dir;
    // Nobody serves these scanners.
    QSettings ini(dir.filePath("RAR4ezerIdarav.ini"), QSettings::IniFormat);
    for (const char* key : {"TCP/IPLeft", "TCP/IPRight", "TCP/IPFront"})
        ini.setValue(key, "127.0.60.9");
    // Side and front scanners both use port 1 at an address where nothing listens, so every
    // connection attempt fails.
    ini.setValue("TCP/Port", 1);
    ini.setValue("TCP/FrontPort", 1);
    ini.setValue("Connection/Protocol", "ASCII_POLAR");
    ini.sync();
    // Each usage or device error must exit with status 2, and --help with 0.
    const ExitCase cases[] = {
        {"no command", {}, 2, "no command given"},
        {"unknown command", {"drive"}, 2, "unknown command"},
        {"bad mode", {"measure", "--mode", "9"}, 2, "--mode needs"},
        {"bad background", {"status", "--background", "sky"}, 2, "--background needs"},
        {"endless timeout", {"measure", "--timeout", "inf"}, 2, "--timeout needs"},
        {"hold of no length", {"status", "--hold", "nan"}, 2, "--hold needs"},
        {"no devices",
         {"measure", "--no-waits"},
         2,
         "the devices did not start: not connected: left scanner"},
        {"help", {"--help"}, 0, ""},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess lane;
        lane.setWorkingDirectory(dir.path());
        lane.start(kLane, c.arguments);
        ASSERT_TRUE(lane.waitForFinished(30000));
        EXPECT_EQ(lane.exitCode(), c.status);
        const QString err = QString::fromUtf8(lane.readAllStandardError());
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << err.toStdString();
        // A failing run must leave standard output empty, and a successful one must write
        // something to it.
        EXPECT_TRUE(lane.readAllStandardOutput().isEmpty() == (c.status != 0));
    }
}

} // namespace
