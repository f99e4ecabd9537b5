// The front scanner: sensor kinds and links, its distance while measuring and at rest, the front
// recording and its log.
#include "Telegrams.h"
#include "config/Gbk.h"
#include "drivers/SweepLane.h"
#include "drivers/scanners/ROD4ScannerFront.h"
#include "pass/BackgroundFile.h"
#include "pass/BeamTables.h"
#include "pass/Truncate.h"
#include "support/TempDir.h"
#include "twins/Lms511Twin.h"
#include "twins/Rod4Twin.h"
#include "twins/Rsl430Twin.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace scanners;
using namespace testscans;

namespace {

// Every test works in its own WorkingDir. makeScanner writes the ini and builds a fresh scanner,
// and configure then applies the default lane's front setup in the order the engine uses.
class FrontScannerTest : public ::testing::Test
{
protected:
    // Without an address of its own the front scanner is pointed at a loopback port nobody serves.
    void makeScanner(const QString& ini = {})
    {
        // The check is a plain substring search for "[TCP]", so an ini that has that section must
        // supply every TCP key itself.
        const QString tcp =
            ini.contains("[TCP]") ? QString() : QStringLiteral("[TCP]\nIPFront=127.0.60.5\nFrontPort=1\n");
        dir.write("RAR4ezerIdarav.ini", (tcp + ini).toUtf8());
        // Replacing the pointer destroys any earlier scanner, so a test that calls makeScanner
        // twice starts its second part from scratch.
        front = std::make_unique<ROD4ScannerFront>();
        front->setWaits(ScannerWaits::None());
    }

    // The simulated gate's front scanner, configured as the engine does it.
    void configure()
    {
        front->setStartBeam(setup.startBeam);
        front->setEndBeam(setup.endBeam);
        front->setRotation(setup.rotation);
        // A fatal assertion inside a helper returns only from the helper, so the calling test goes
        // on after a failed background build.
        ASSERT_TRUE(front->buildBackgroundFromGeometry(setup.areaX, setup.areaY));
        front->setIdleDistance(setup.toSidePlane);
    }

    // A front scanner's twin at 200 scans per second on a free port of 127.0.60.5.
    std::unique_ptr<twins::Rod4Twin> startTwin()
    {
        twins::Rod4TwinOptions o;
        o.rateHz = 200;
        auto twin = std::make_unique<twins::Rod4Twin>(o);
        std::string error;
        // Port 0 lets the system choose a free port, and twin->port() then reports it for the ini.
        EXPECT_TRUE(twin->listenTcp("127.0.60.5", 0, error)) << error;
        twin->start();
        return twin;
    }

    QString log() const
    {
        QFile file(dir.file("FrontDebuginfo.txt"));
        // The log is stored in GBK. A missing log gives an empty string, so every contains() check
        // on it then fails.
        return file.open(QIODevice::ReadOnly) ? config::FromGbk(file.readAll()) : QString();
    }

    testsupport::WorkingDir dir;
    sim::FrontScannerSetup setup = sim::DefaultLane().front;
    std::unique_ptr<ROD4ScannerFront> front;
};

TEST_F(FrontScannerTest, DefaultsBeforeTheEngineConfiguresIt)
{
    makeScanner();
    EXPECT_EQ(front->state(), engine::kStateIdle);
    EXPECT_EQ(front->lidarType(), ROD4ScannerFront::kLidarRod4);
    EXPECT_EQ(front->startBeam(), 265);
    EXPECT_EQ(front->endBeam(), 510);
    // The beam count is the end beam minus the start beam: 510 - 265 = 245.
    EXPECT_EQ(front->beamCount(), 245);
    EXPECT_TRUE(QFile::exists(dir.file("FrontDebuginfo.txt")));
}

TEST_F(FrontScannerTest, OnlyAnOpenRod4LinkConnects)
{
    // Nobody listens on the port; a serial link is never opened, whatever the sensor kind; kind 1
    // does not exist.
    const char* inis[] = {"", "[Connection]\nType=SERIAL\n",
                          "[Connection]\nType=SERIAL\n[LidarType]\nFront=2\n", "[LidarType]\nFront=1\n"};
    for (const char* ini : inis) {
        SCOPED_TRACE(ini);
        makeScanner(ini);
        EXPECT_FALSE(front->connectScanner());
        EXPECT_FALSE(front->connected());
        configure();
        EXPECT_FALSE(front->startAcquisition()) << "no thread without an open link";
        // Each ini is checked for both failures: the connection fails and acquisition does not
        // start.
        EXPECT_EQ(front->state() == engine::kStateAcquiring, false);
    }
}

TEST_F(FrontScannerTest, AcquisitionAgainstTheTwin)
{
    const auto twin = startTwin();
    makeScanner(QStringLiteral("[TCP]\nIPFront=127.0.60.5\nFrontPort=%1\n[Calibration]\nHeightFront=500\n"
                               "FrontFilterNum=2\n")
                    .arg(twin->port()));
    ASSERT_TRUE(front->connectScanner());
    EXPECT_EQ(front->state(), engine::kStateConnected);
    EXPECT_EQ(front->frontHeight(), 500);
    EXPECT_EQ(front->filterCount(), 2);
    configure();
    ASSERT_TRUE(front->startAcquisition());
    // qWaitFor keeps the event loop running while it polls, for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return front->counters().scans >= 10; }, 5000));
    front->stopAcquisition();
    EXPECT_EQ(front->acquisitionResult(), 0);
    // Index 13 is the fourteenth command the twin received.
    EXPECT_EQ(twin->commands()[13], "CS 1 460 528 0 0");
    front->disconnectScanner();
    EXPECT_TRUE(log().contains("关闭连接"));
}

TEST_F(FrontScannerTest, BinaryScansWhenSoConfigured)
{
    const auto twin = startTwin();
    makeScanner(
        QStringLiteral("[TCP]\nIPFront=127.0.60.5\nFrontPort=%1\n[Connection]\nFrontProtocol=BINARY\n")
            .arg(twin->port()));
    ASSERT_TRUE(front->connectScanner());
    configure();
    ASSERT_TRUE(front->startAcquisition());
    EXPECT_TRUE(QTest::qWaitFor([&] { return front->counters().scans >= 10; }, 5000));
    front->stopAcquisition();
    EXPECT_EQ(front->acquisitionResult(), 0);
    EXPECT_EQ(twin->commands()[13], "CS 1 460 528 0 0");
    // With the binary protocol, an "SB+" command follows the CS command.
    EXPECT_EQ(twin->commands()[14], "SB+");
    EXPECT_EQ(front->counters().missed, 0u);
}

TEST_F(FrontScannerTest, SideScansGetTheDistanceOfTheirOwnTime)
{
    makeScanner("[Calibration]\nFrontFilterNum=3\n");
    front->connectScanner();
    configure();
    front->startMeasuring();
    const std::vector<std::uint16_t> empty = EmptyFront(setup);
    auto wallAt = [&](int distance) { return Telegram(WithWall(setup, distance, 40, 68, empty)); };
    EXPECT_EQ(front->distanceAt(10.0), setup.toSidePlane) << "nothing measured yet: the rest distance";
    auto first = wallAt(12000);
    front->processScan(first, 10.0);
    auto second = wallAt(11960);
    front->processScan(second, 10.04);
    // d0 and d1 are the readings recorded for the two scan times.
    const int d0 = front->distanceAt(10.0), d1 = front->distanceAt(10.04);
    EXPECT_NEAR(d0, 12000, 2);
    EXPECT_NEAR(d1, 11960, 2);
    // 10.02 lies midway between the two readings, so linear interpolation gives their average.
    EXPECT_NEAR(front->distanceAt(10.02), (d0 + d1) / 2, 1) << "between the readings";
    // Past the last reading, the distance is extrapolated from the last two: 11960 + (11960 -
    // 12000) = 11920.
    EXPECT_NEAR(front->distanceAt(10.08), d1 + (d1 - d0), 1) << "the next reading is not there yet";
    EXPECT_EQ(front->distance(), d1) << "what is published stays the last reading";

    front->stopMeasuring();
    auto rest = Telegram(empty);
    front->processScan(rest, 10.08);
    // After measuring stops and a rest scan arrives, even a time that once had a reading gives
    // back the rest distance.
    EXPECT_EQ(front->distanceAt(10.04), setup.toSidePlane) << "a new pass starts without the old readings";
}

TEST_F(FrontScannerTest, MeasuredDistanceAndItsGlitches)
{
    makeScanner("[Calibration]\nFrontFilterNum=3\n");
    front->connectScanner(); // reads the filter count; nobody to connect to
    configure();
    QSignalSpy scanning(front.get(), &ROD4ScannerFront::Scanning);
    QSignalSpy waiting(front.get(), &ROD4ScannerFront::Waiting);
    const std::vector<std::uint16_t> empty = EmptyFront(setup);

    // Before measuring, scans say nothing.
    front->processTelegram(PolarText(WithWall(setup, 12000, 40, 68, empty), 1));
    EXPECT_EQ(scanning.count(), 0);
    EXPECT_EQ(front->distance(), setup.toSidePlane);

    front->startMeasuring();
    front->processTelegram(PolarText(WithWall(setup, 12000, 40, 68, empty), 2));
    ASSERT_EQ(scanning.count(), 1);
    EXPECT_NEAR(scanning[0][0].toInt(), 12000, 1);
    const int measured = front->distance();

    // Nothing in front: the distance stays, nothing is published.
    front->processTelegram(PolarText(empty, 3));
    EXPECT_EQ(scanning.count(), 1);
    EXPECT_EQ(front->distance(), measured);

    // Something 150 mm ahead is a glitch: the previous distance is published again.
    front->processTelegram(PolarText(WithWall(setup, 150, 40, 68, empty), 4));
    ASSERT_EQ(scanning.count(), 2);
    EXPECT_EQ(scanning[1][0].toInt(), measured);

    front->stopMeasuring();
    front->processTelegram(PolarText(empty, 5));
    // The first scan after stopping emits Waiting once and puts the distance back to the rest
    // value.
    EXPECT_EQ(waiting.count(), 1);
    EXPECT_EQ(front->distance(), setup.toSidePlane);
}

TEST_F(FrontScannerTest, RecordingHoldsTheScansThatSawTheVehicle)
{
    makeScanner("[Calibration]\nHeightFront=500\n");
    front->connectScanner();
    configure();
    front->startMeasuring();
    QDir().mkpath("Datas/0");
    // The recording file takes this prefix with "F.rec" appended, so the folder has to exist
    // beforehand.
    front->startRecording("Datas//0//R20240101_120000$");
    const std::vector<std::uint16_t> empty = EmptyFront(setup);
    const std::vector<std::uint16_t> wall = WithWall(setup, 9000, 40, 68, empty);
    front->processTelegram(PolarText(wall, 1));
    front->processTelegram(PolarText(empty, 2));
    front->stopMeasuring();
    front->processTelegram(PolarText(empty, 3)); // closes the recording

    QFile file("Datas/0/R20240101_120000$F.rec");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting on '\n' leaves an empty last element after the final line end, which makes four
    // parts for three lines.
    ASSERT_EQ(lines.size(), 4); // header, background, one scan, and the end after the last line end
    // Lines end in "\r\n", so each split line keeps a trailing '\r'. The header holds the two beam
    // limits and the front height from the ini.
    EXPECT_EQ(lines[0], "460\t528\t500\r");
    EXPECT_EQ(lines[1].count('\t'), setup.beamCount());
    const QList<QByteArray> fields = lines[2].split('\t');
    EXPECT_NEAR(fields[1].toInt(), 9000, 1);
    EXPECT_EQ(fields[2].toInt(), wall[0]);
    // A scan line holds two leading fields, one range per beam starting with wall[0], and one more
    // field after the last tab.
    EXPECT_EQ(fields.size(), 2 + setup.beamCount() + 1);
}

TEST_F(FrontScannerTest, GeometryBackgroundAndItsAbsence)
{
    makeScanner();
    front->setStartBeam(280);
    front->setEndBeam(500);
    ASSERT_TRUE(front->buildBackgroundFromGeometry(5500, 1900));
    const std::vector<int> b = front->background();
    // The window 280 to 500 gives 220 background values.
    ASSERT_EQ(b.size(), 220u);
    EXPECT_EQ(b, engine::GeometryBackground(5500, 1900, 280, 220, 0));
    EXPECT_EQ(b[181], engine::TruncToInt(1900 / engine::BeamSin()[280 + 181])) << "the floor up to 181";
    EXPECT_EQ(b[182], -engine::TruncToInt(5500 / engine::BeamCos()[280 + 182])) << "the boundary from 182";
    EXPECT_TRUE(log().contains("系统背景成功创建"));

    // A fresh scanner has no background, so detection fails and the failure is logged.
    makeScanner();
    front->startMeasuring();
    auto t = Telegram(std::vector<std::uint16_t>(245, 3000));
    EXPECT_FALSE(front->detectObject(t, 3));
    EXPECT_TRUE(log().contains("系统背景未成功创建"));
}

TEST_F(FrontScannerTest, OtherSensorsDistancesFollowTheStates)
{
    makeScanner();
    front->setIdleDistance(21000);
    QSignalSpy scanning(front.get(), &ROD4ScannerFront::Scanning);
    QSignalSpy waiting(front.get(), &ROD4ScannerFront::Waiting);
    front->SickLMSScanning(5000); // state 1: ignored
    EXPECT_EQ(front->distance(), 21000);
    front->startMeasuring();
    front->SickLMSScanning(5000);
    front->SickLMSScanning(0);
    // A zero distance from the other sensor is accepted and published like any other reading.
    EXPECT_EQ(front->distance(), 0);
    ASSERT_EQ(scanning.count(), 2);
    EXPECT_EQ(scanning[1][0].toInt(), 0);
    front->stopMeasuring();
    front->SickLMSScanning(4000);
    // After stopping, the reading from the other sensor is ignored and the idle distance set
    // earlier is kept.
    EXPECT_EQ(front->distance(), 21000);
    EXPECT_EQ(waiting.count(), 1);

    QSignalSpy error(front.get(), &ROD4ScannerFront::SettingError);
    front->RSLSettingError(7);
    ASSERT_EQ(error.count(), 1);
    EXPECT_EQ(error[0][0].toInt(), 7);
}

// The sweeping sensors' own background and the ROD4 window the engine passes all the same.
class SweepFrontTest : public FrontScannerTest
{
protected:
    // Pointing the user settings at a path inside the working folder keeps the test from reading
    // any real store.
    void SetUp() override
    {
        // V1.0/LocalIP comes from the user's store: a store of the test's own, without the key.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file("user"));
    }
    void configureSweep()
    {
        front->setStartBeam(setup.startBeam);
        front->setEndBeam(setup.endBeam);
        front->setRotation(setup.rotation);
        // The sweep setup takes its height in place of the ROD4 area's second coordinate.
        ASSERT_TRUE(front->buildBackgroundFromGeometry(sweep.areaX, sweep.height));
        front->setIdleDistance(sweep.toSidePlane);
    }
    sim::FrontSweepSetup sweep = sim::DefaultLane().sweep;
};

TEST_F(SweepFrontTest, TheSensorKindsConnectEvenWhenNobodyIsThere)
{
    makeScanner("[LidarType]\nFront=2\n");
    ASSERT_TRUE(front->connectScanner());
    EXPECT_EQ(front->state(), engine::kStateConnected);
    ASSERT_NE(front->sickSensor(), nullptr);
    configureSweep();
    EXPECT_EQ(front->sickSensor()->background().size(), size_t(pacpus::SickLMSSensor::kCount));
    EXPECT_TRUE(front->startAcquisition());
    QSignalSpy scanning(front.get(), &ROD4ScannerFront::Scanning);
    front->startMeasuring();
    EXPECT_FALSE(scanning.wait(300)) << "an unreachable sensor stays silent";
    front->disconnectScanner();
    EXPECT_TRUE(log().contains("关闭连接"));

    // FrontPort=0 makes the RSL sensor bind any free port. The twin later sends to that port
    // through localPort().
    makeScanner("[LidarType]\nFront=3\n[TCP]\nFrontPort=0\n");
    ASSERT_TRUE(front->connectScanner());
    ASSERT_NE(front->rslSensor(), nullptr);
    EXPECT_EQ(front->rslSensor()->state(), QAbstractSocket::BoundState) << "bound to the default 127.0.0.1";
    configureSweep();
    // The RSL sensor keeps its own 900-value background, whatever the ROD4 window is.
    EXPECT_EQ(front->rslSensor()->background().size(), 900u);
    EXPECT_TRUE(front->startAcquisition());
    front->disconnectScanner();
    EXPECT_EQ(front->rslSensor()->state(), QAbstractSocket::UnconnectedState) << "the port is given back";
}

TEST_F(SweepFrontTest, FrontEndIsTheRslWindowEndToo)
{
    makeScanner("[LidarType]\nFront=3\n[TCP]\nFrontPort=0\n");
    ASSERT_TRUE(front->connectScanner());
    // Sensor kind 3 does not use the beam window, so a window that runs past the beam tables is
    // still accepted.
    EXPECT_FALSE(front->usesBeamWindow());
    front->setStartBeam(460);
    front->setEndBeam(885);
    EXPECT_TRUE(front->buildBackgroundFromGeometry(sweep.areaX, sweep.height));
    EXPECT_TRUE(front->background().empty()) << "no ROD4 background past the beam tables";
    EXPECT_EQ(front->rslSensor()->background().size(), 900u);

    makeScanner();
    EXPECT_TRUE(front->usesBeamWindow());
    front->setStartBeam(460);
    front->setEndBeam(885);
    // For the default ROD4 kind, the same window 460 to 885 makes the background build fail.
    EXPECT_FALSE(front->buildBackgroundFromGeometry(sweep.areaX, sweep.height));
}

TEST_F(SweepFrontTest, TheSickSensorGivesTheFrontDistance)
{
    twins::Lms511TwinOptions o;
    o.rateHz = 100;
    o.device.ranges = testsupport::StandingBox(12000);
    twins::Lms511Twin twin(o);
    std::string error;
    ASSERT_TRUE(twin.listenTcp("127.0.60.5", 0, error)) << error;
    twin.start();
    makeScanner(
        QStringLiteral("[LidarType]\nFront=2\n[TCP]\nIPFront=127.0.60.5\nFrontPort=%1\n").arg(twin.port()));
    ASSERT_TRUE(front->connectScanner());
    configureSweep();
    ASSERT_TRUE(front->startAcquisition());
    QSignalSpy scanning(front.get(), &ROD4ScannerFront::Scanning);
    QSignalSpy waiting(front.get(), &ROD4ScannerFront::Waiting);
    EXPECT_TRUE(QTest::qWaitFor([&] { return front->counters().scans >= 3; }, 5000));
    EXPECT_EQ(scanning.count(), 0) << "not measuring yet";

    front->startMeasuring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanning.count() >= 3; }, 5000));
    for (const QList<QVariant>& args : scanning)
        EXPECT_NEAR(args[0].toInt(), 12000, 10);
    EXPECT_NEAR(front->distance(), 12000, 10);

    front->stopMeasuring();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.count() >= 1; }, 5000));
    EXPECT_EQ(front->distance(), sweep.toSidePlane);
    EXPECT_EQ(front->counters().missed, 0u);

    front->disconnectScanner();
    // Disconnecting is expected to switch the twin's scan data off, which shows up as the last
    // command the twin received.
    EXPECT_TRUE(QTest::qWaitFor([&] { return twin.commands().back() == "sEN LMDscandata 0"; }, 2000));
}

TEST_F(SweepFrontTest, TheRslSensorGivesTheFrontDistanceAndItsSettingErrors)
{
    makeScanner("[LidarType]\nFront=3\n[TCP]\nIPFront=127.0.60.5\nFrontPort=0\n");
    ASSERT_TRUE(front->connectScanner());
    configureSweep();
    ASSERT_TRUE(front->startAcquisition());
    front->startMeasuring();
    QSignalSpy scanning(front.get(), &ROD4ScannerFront::Scanning);
    QSignalSpy errors(front.get(), &ROD4ScannerFront::SettingError);

    twins::Rsl430TwinOptions o;
    o.rateHz = 100;
    o.scanLimit = 6;
    // With six scans and every third of the wrong size, two scans are rejected and four are
    // counted, which matches the counts expected below.
    o.faults.wrongSizeEvery = 3;
    o.ranges = testsupport::StandingBox(12000);
    twins::Rsl430Twin twin(o);
    std::string error;
    ASSERT_TRUE(twin.open("127.0.60.5", "127.0.0.1", front->rslSensor()->localPort(), error)) << error;
    twin.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanning.count() >= 4 && errors.count() >= 2; }, 5000));
    for (const QList<QVariant>& args : scanning)
        EXPECT_NEAR(args[0].toInt(), 12000, 10);
    // The first setting error is expected to carry the code 0.
    EXPECT_EQ(errors[0][0].toInt(), 0);
    EXPECT_EQ(front->counters().scans, 4u);
}

} // namespace
