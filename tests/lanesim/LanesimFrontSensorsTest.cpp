// lanesim lms511 and rsl430 as processes: the front sensors' drivers measure a vehicle of the
// simulated lane through them, and bad options are refused with exit status 2.
#include "LanesimProcess.h"
#include "drivers/frontsensors/RSL430Socket.h"
#include "drivers/frontsensors/SickLMSSensor.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using lanesimtest::kLanesim;
using lanesimtest::StartServing;
using lanesimtest::Terminate;
using testsupport::WaitForCount;

std::uint16_t FreeTcpPort(const char* address)
{
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4(address), 0, 1);
    return sys::LocalPort(probe.get());
}

} // namespace

// A truck 3 m past the side plane at the first scan, 19 m from the sensor, driving on at 1 m/s:
// 100 scans per second see it 10 mm nearer each time.
TEST(LanesimFrontSensors, TheSickSensorFollowsAnApproachingTruck)
{
    testsupport::WorkingDir dir;
    const std::uint16_t port = FreeTcpPort("127.0.60.5");
    QProcess lanesim;
    ASSERT_TRUE(
        StartServing(lanesim,
                     {"lms511", "--listen", QStringLiteral("127.0.60.5:%1").arg(port), "--rate", "100",
                      "--lane", "vehicle:H11", "--start", "3000", "--speed", "1000", "--fault", "split"},
                     "lanesim lms511: serving on"));
    pacpus::SickLMSSensor sensor(QStringLiteral("FrontLMS511"), QStringLiteral("127.0.60.5"), port, false);
    sensor.buildBackground(25000, 5500);
    QSignalSpy spy(&sensor, &pacpus::SickLMSSensor::Scanning);
    sensor.startSensor();
    ASSERT_TRUE(WaitForCount(spy, 30, 10000));
    sensor.stopSensor();
    // Scan k is taken k / 100 s into the stream.
    for (int k = 0; k < 30; ++k)
        EXPECT_NEAR(spy.at(k).at(0).toInt(), 19000 - 10 * k, 15) << "scan " << k;
    EXPECT_EQ(Terminate(lanesim), 0);
}

TEST(LanesimFrontSensors, TheRslSensorReceivesWhatItIsSent)
{
    testsupport::WorkingDir dir;
    RSL430Socket socket(0);
    socket.buildBackground(25000, 5500);
    socket.connectToServer(QStringLiteral("127.0.0.1"), 0);
    socket.setSenderAddress(QStringLiteral("127.0.60.5")); // lanesim rsl430's --from
    QSignalSpy scanning(&socket, &RSL430Socket::Scanning);
    QSignalSpy errors(&socket, &RSL430Socket::SettingError);
    QProcess lanesim;
    ASSERT_TRUE(StartServing(lanesim,
                             {"rsl430", "--to", QStringLiteral("127.0.0.1:%1").arg(socket.localPort()),
                              "--rate", "100", "--lane", "vehicle:K33", "--start", "3000", "--speed", "1000",
                              "--fault", "wrong-size:5"},
                             "lanesim rsl430: sending to"));
    ASSERT_TRUE(WaitForCount(scanning, 12, 10000));
    EXPECT_EQ(Terminate(lanesim), 0);
    EXPECT_GE(errors.count(), 2);
    // The car's front, 19 m away at the first scan, nearer by 10 mm per scan.
    for (const QList<QVariant>& args : scanning) {
        EXPECT_GT(args.at(0).toInt(), 18700);
        EXPECT_LT(args.at(0).toInt(), 19015);
    }
}

TEST(LanesimFrontSensors, RefusesBadOptions)
{
    for (const QStringList& args :
         {QStringList{"lms511", "--fault", "sometimes"}, QStringList{"lms511", "--lane", "vehicle:XYZ"},
          QStringList{"lms511", "--listen", "127.0.60.5"}, QStringList{"rsl430", "--fault", "late"},
          QStringList{"rsl430", "--to", "127.0.0.1:70000"},
          QStringList{"rsl430", "--lane", "constant:70000"}}) {
        QProcess lanesim;
        lanesim.start(kLanesim, args);
        ASSERT_TRUE(lanesim.waitForFinished(5000));
        EXPECT_EQ(lanesim.exitCode(), 2) << args.join(' ').toStdString();
    }
}

// lanesim serve with a sweeping front sensor announces it and writes the station's settings for it.
TEST(LanesimFrontSensors, ServeAnnouncesTheFrontSensor)
{
    testsupport::WorkingDir dir;
    const std::uint16_t port = FreeTcpPort("127.0.60.3");
    QProcess lanesim;
    ASSERT_TRUE(StartServing(lanesim,
                             {"serve", "--port", QString::number(port), "--control", "none", "--front-sensor",
                              "lms511", "--sensor", "127.0.60.5:0", "--ini", dir.path()},
                             "\"event\":\"ready\""));
    QSettings ini(dir.file("RAR4ezerIdarav.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("LidarType/Front").toInt(), 2);
    const int sensorPort = ini.value("TCP/FrontPort").toInt();
    EXPECT_GT(sensorPort, 0);
    pacpus::SickLMSSensor sensor(QStringLiteral("FrontLMS511"), QStringLiteral("127.0.60.5"), sensorPort,
                                 false);
    sensor.buildBackground(25000, 5500);
    QSignalSpy spy(&sensor, &pacpus::SickLMSSensor::Scanning);
    sensor.startSensor();
    ASSERT_TRUE(WaitForCount(spy, 3, 10000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0) << "the empty lane";
    sensor.stopSensor();
    lanesim.write("quit\n");
    EXPECT_TRUE(lanesim.waitForFinished(5000));
    EXPECT_EQ(lanesim.exitCode(), 0);

    QProcess bad;
    bad.start(kLanesim, {"serve", "--front-sensor", "lms512"});
    ASSERT_TRUE(bad.waitForFinished(5000));
    EXPECT_EQ(bad.exitCode(), 2);
}
