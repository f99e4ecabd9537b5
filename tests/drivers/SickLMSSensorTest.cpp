// The SICK sensor against the LMS511 twin on loopback TCP: start-up telegrams and the password
// setting, scans of the simulated lane through the stream faults, the bounded data file, stopping,
// and an unreachable scanner.
#include "drivers/frontsensors/SickLMSSensor.h"
#include "LogCapture.h"
#include "SweepLane.h"
#include "drivers/frontsensors/SickSocket.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "twins/Lms511Twin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using pacpus::SickLMSSensor;

namespace {

using testsupport::Settle;
using testsupport::WaitForCount;

// In millimetres, the distance from the sweeping sensor to the front of the standing box, as
// placed by StandingBox.
constexpr int kDistance = 20000;
// Range noise and the truncation of the contributions.
constexpr int kTolerance = 10;
// DIST1 and RSSI1 of 571 values, then the four closing bytes.
constexpr qint64 kRecordBytes = 2 * 571 * 2 + 4;

// The commands the twin must receive from a start-up with the default password, in this order.
const std::vector<std::string> kStartUp{"sMN SetAccessMode 03 B19E0C3A",
                                        "sWN LMPoutputRange 1 683 DBBA0 1C3A90", "sMN mEEwriteall", "sMN Run",
                                        "sEN LMDscandata 1"};

class SickSensorAgainstTwin : public ::testing::Test
{
protected:
    // When no ranges are given, the box stands at kDistance. Port 0 lets the system choose a free
    // port, which makeSensor reads back through twin_->port(), so startTwin must run first. The
    // ASSERT leaves only this helper, not the test.
    void startTwin(twins::Lms511TwinOptions options)
    {
        if (!options.device.ranges)
            options.device.ranges = testsupport::StandingBox(kDistance);
        twin_ = std::make_unique<twins::Lms511Twin>(std::move(options));
        std::string error;
        ASSERT_TRUE(twin_->listenTcp("127.0.60.5", 0, error)) << error;
        twin_->start();
    }

    std::unique_ptr<SickLMSSensor> makeSensor(bool record)
    {
        auto sensor = std::make_unique<SickLMSSensor>(QStringLiteral("FrontLMS511"),
                                                      QStringLiteral("127.0.60.5"), twin_->port(), record);
        // Without this background every scan reports 0, as
        // WithoutABackgroundEveryScanReportsNothing shows.
        sensor->buildBackground(testsupport::kLaneFrontX, testsupport::kLaneFrontY);
        return sensor;
    }

    // At 200 Hz the twin finishes quickly. The scan limit makes it stop after that many scans, so
    // the tests can expect exact counts.
    static twins::Lms511TwinOptions Fast(std::uint32_t scans)
    {
        twins::Lms511TwinOptions o;
        o.rateHz = 200;
        o.scanLimit = scans;
        return o;
    }

    testsupport::WorkingDir dir_;
    std::unique_ptr<twins::Lms511Twin> twin_;
};

void ExpectDistances(const QSignalSpy& spy, int expected)
{
    // The first argument of each Scanning emission is the measured distance.
    for (const QList<QVariant>& args : spy)
        EXPECT_NEAR(args.at(0).toInt(), expected, kTolerance);
}

} // namespace

TEST_F(SickSensorAgainstTwin, ConfiguresTheScannerAndMeasuresTheVehicle)
{
    startTwin(Fast(10));
    auto sensor = makeSensor(false);
    QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
    sensor->startSensor();
    ASSERT_TRUE(WaitForCount(spy, 10));
    // Settling after reaching the count catches extra emissions, since the twin sends no more than
    // its limit.
    Settle();
    EXPECT_EQ(spy.count(), 10) << "one distance per scan";
    ExpectDistances(spy, kDistance);
    EXPECT_EQ(twin_->commands(), kStartUp);
    // 571 values per scan show that the output-range command took effect.
    EXPECT_EQ(twin_->valuesPerScan(), 571) << "the output range was taken";
    EXPECT_NEAR(sensor->distance(), kDistance, kTolerance);
}

TEST_F(SickSensorAgainstTwin, StreamFaultsLoseOnlyTheTelegramsThatNeverEnd)
{
    struct Case
    {
        const char* name;
        twins::Lms511Faults faults;
        int scans;
    } cases[] = {
        {"telegrams split across reads", {.split = true}, 12},
        {"garbage before every STX", {.garbageEvery = 1}, 12},
        {"split and garbage", {.garbageEvery = 2, .split = true}, 12},
        {"every fourth telegram broken off", {.brokenEvery = 4}, 9},
    };
    for (const Case& c : cases) {
        twins::Lms511TwinOptions options = Fast(12);
        options.faults = c.faults;
        startTwin(options);
        auto sensor = makeSensor(false);
        QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
        sensor->startSensor();
        EXPECT_TRUE(WaitForCount(spy, c.scans)) << c.name;
        Settle();
        EXPECT_EQ(spy.count(), c.scans) << c.name;
        ExpectDistances(spy, kDistance);
        // The sensor is destroyed before the twin it is connected to, and the next case starts a
        // new twin on a new port.
        sensor.reset();
        twin_.reset();
    }
}

TEST_F(SickSensorAgainstTwin, WithoutABackgroundEveryScanReportsNothing)
{
    startTwin(Fast(3));
    // The sensor is built without buildBackground, so it has nothing to compare the ranges
    // against.
    SickLMSSensor sensor(QStringLiteral("FrontLMS511"), QStringLiteral("127.0.60.5"), twin_->port(), false);
    QSignalSpy spy(&sensor, &SickLMSSensor::Scanning);
    sensor.startSensor();
    ASSERT_TRUE(WaitForCount(spy, 3));
    ExpectDistances(spy, 0);
}

TEST_F(SickSensorAgainstTwin, RecordsEveryScanInTheBoundedDataFile)
{
    twins::Lms511TwinOptions options = Fast(5);
    options.device.ranges = twins::ConstantSweep(7000);
    startTwin(options);
    auto sensor = makeSensor(true);
    // Three records of 2288 bytes each. The fourth scan starts a new file, so five scans leave
    // three in the rotated file and two in the current one.
    sensor->setDataFileLimit(3 * kRecordBytes);
    QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
    sensor->startSensor();
    ASSERT_TRUE(sensor->recording());
    ASSERT_TRUE(WaitForCount(spy, 5));
    // Stopping first makes sure both files are complete before their sizes are read.
    sensor->stopSensor();

    const QString current = dir_.file(QStringLiteral("FrontLMS511_data.utc"));
    EXPECT_EQ(QFileInfo(current + ".1").size(), 3 * kRecordBytes) << "the first three scans, rotated out";
    EXPECT_EQ(QFileInfo(current).size(), 2 * kRecordBytes);
    QFile file(current);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every scan of the constant sweep is the same, so the first record of the current file shows
    // the same values as any other scan.
    const QByteArray record = file.read(kRecordBytes);
    // DIST1 7000 mm = 0x1B58, RSSI1 215, little-endian.
    EXPECT_EQ(record.left(4), QByteArray("\x58\x1B\x58\x1B", 4));
    EXPECT_EQ(record.mid(2 * 571, 4), QByteArray("\xD7\x00\xD7\x00", 4));
    EXPECT_EQ(record.right(4), QByteArray("\x00\x43\x54\x55", 4));
}

TEST_F(SickSensorAgainstTwin, RunsOnWhenTheDataFileCannotBeOpened)
{
    // A directory at the data file's path makes opening that file fail.
    ASSERT_TRUE(QDir().mkdir(dir_.file(QStringLiteral("FrontLMS511_data.utc"))));
    startTwin(Fast(3));
    testsupport::LogCapture log;
    auto sensor = makeSensor(true);
    QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
    sensor->startSensor();
    // Recording is off, but the sensor still starts and measures.
    EXPECT_FALSE(sensor->recording());
    EXPECT_TRUE(log.text().contains(QStringLiteral("cannot open the data file"))) << log.text().toStdString();
    ASSERT_TRUE(WaitForCount(spy, 3));
    ExpectDistances(spy, kDistance);
}

TEST_F(SickSensorAgainstTwin, LogsInWithThePasswordSettingAndNeverLogsIt)
{
    // The password is given in lower case, and the login below shows it sent in upper case.
    dir_.write(QStringLiteral("RAR4ezerIdarav.ini"), "[SICK]\r\nAccessPassword=0123abcd\r\n");
    twins::Lms511TwinOptions options = Fast(2);
    // The twin accepts only this password, so the 571 values below prove that the login succeeded.
    options.device.password = "0123ABCD";
    startTwin(options);
    testsupport::LogCapture log;
    auto sensor = makeSensor(false);
    QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
    sensor->startSensor();
    ASSERT_TRUE(WaitForCount(spy, 2));
    EXPECT_EQ(twin_->commands().front(), "sMN SetAccessMode 03 0123ABCD");
    EXPECT_EQ(twin_->valuesPerScan(), 571);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral("sMN SetAccessMode 03 ********"))) << text.toStdString();
    // No part of the password may reach the log, in either case.
    EXPECT_FALSE(text.contains(QStringLiteral("0123"), Qt::CaseInsensitive)) << text.toStdString();
}

TEST_F(SickSensorAgainstTwin, APasswordSettingThatIsNoPasswordIsNotSent)
{
    // The inner blank makes the setting invalid, so the login is left out entirely.
    dir_.write(QStringLiteral("RAR4ezerIdarav.ini"), "[SICK]\r\nAccessPassword=B19E 0C3A\r\n");
    startTwin(Fast(1));
    testsupport::LogCapture log;
    auto sensor = makeSensor(false);
    QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
    sensor->startSensor();
    ASSERT_TRUE(WaitForCount(spy, 1));
    // The start-up without its first command: everything except the login.
    EXPECT_EQ(twin_->commands(), std::vector<std::string>(kStartUp.begin() + 1, kStartUp.end()));
    // 1141 values show that the output-range command was refused without the login.
    EXPECT_EQ(twin_->valuesPerScan(), 1141) << "not logged in, the scanner keeps its output range";
    EXPECT_TRUE(log.text().contains(QStringLiteral("not eight hexadecimal digits")));
}

TEST_F(SickSensorAgainstTwin, StopUnsubscribesAndCloses)
{
    // No scan limit is set, so the twin keeps sending until the sensor stops it.
    twins::Lms511TwinOptions options;
    options.rateHz = 100;
    startTwin(options);
    auto sensor = makeSensor(false);
    QSignalSpy spy(sensor.get(), &SickLMSSensor::Scanning);
    sensor->startSensor();
    ASSERT_TRUE(WaitForCount(spy, 3));
    sensor->stopSensor();
    const int seen = spy.count();
    Settle(300);
    EXPECT_EQ(twin_->commands().back(), "sEN LMDscandata 0");
    // No Scanning emission may arrive in the 300 ms after stopping.
    EXPECT_EQ(spy.count(), seen);
    EXPECT_NE(sensor->socket()->state(), QAbstractSocket::ConnectedState);
}

TEST_F(SickSensorAgainstTwin, AnUnreachableScannerOnlyLogs)
{
    std::uint16_t port = 0;
    {
        // Binding a listener yields a free port. The listener closes at the end of this block, so
        // nothing listens there when the sensor connects.
        sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.5"), 0, 1);
        port = sys::LocalPort(probe.get());
    }
    testsupport::LogCapture log;
    SickLMSSensor sensor(QStringLiteral("FrontLMS511"), QStringLiteral("127.0.60.5"), port, false);
    QSignalSpy spy(&sensor, &SickLMSSensor::Scanning);
    sensor.startSensor();
    Settle(300);
    EXPECT_EQ(spy.count(), 0);
    // 0 is QAbstractSocket's ConnectionRefusedError.
    EXPECT_TRUE(log.text().contains(QStringLiteral("socket error number 0"))) << log.text().toStdString();
    sensor.stopSensor();
}
