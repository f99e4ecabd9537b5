// kestran-lane with the lane's serial devices, both as processes against lanesim serve: with the front
// scanner off line the distance sensor gives the distance (device mask 7); with kingpin measurement on
// a semi-trailer pass records "Pin.rec" and reports the kingpin where the lane model put it, whether
// the front scanner or the distance sensor gives the distance.
#include "ProcessLines.h"
#include "support/LiveTruth.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kLane = QStringLiteral(KESTRAN_LANE);
const QString kLanesim = QStringLiteral(KESTRAN_LANESIM);

using testsupport::Json;
using testsupport::ReadLine;

// lanesim serve with the light curtain and the distance sensor, the station's settings for its lane in
// the folder, kingpin measurement switched on in the station's user settings.
class LaneSerialToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        uint16_t port = 0;
        {
            sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
            port = sys::LocalPort(probe.get());
        }
        lanesim.start(kLanesim, {"serve", "--port", QString::number(port), "--control", "none", "--approach",
                                 "1000", "--cml", dir.filePath("ttyCML"), "--ods", dir.filePath("ttyODS"),
                                 "--ini", dir.path()});
        ASSERT_TRUE(lanesim.waitForStarted(5000));
        const QJsonObject ready = Json(ReadLine(lanesim, QProcess::StandardOutput, 10));
        ASSERT_EQ(ready["event"].toString(), "ready");
        EXPECT_EQ(ready["curtain"].toString(), dir.filePath("ttyCML"));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        QSettings user(dir.filePath("config/KestranLane/Kestran.conf"), QSettings::IniFormat);
        user.setValue("V1.0/AxisMeasurePinPos", true);
        user.sync();
        lane.setProcessEnvironment(environment);
        lane.setWorkingDirectory(dir.path());
    }
    void TearDown() override
    {
        if (lane.state() != QProcess::NotRunning) {
            lane.kill();
            lane.waitForFinished(5000);
        }
        lanesim.write("quit\n");
        if (!lanesim.waitForFinished(5000))
            lanesim.kill();
    }

    // One command to lanesim; its reply line (events that come first are kept for vehicle()).
    QByteArray command(const QByteArray& line)
    {
        lanesim.write(line + "\n");
        for (;;) {
            const QByteArray reply = ReadLine(lanesim, QProcess::StandardOutput, 10);
            if (reply.isEmpty() || reply.startsWith("ok") || reply.startsWith("error"))
                return reply;
        }
    }

    // Measures one B12 semi-trailer with kestran-lane; its JSON line and the vehicle's truth.
    void measureSemiTrailer(QJsonObject& live, QJsonObject& truth)
    {
        lane.start(kLane, {"measure", "--type", "B12", "--background", "geometry", "--no-images", "--timeout",
                           "90"});
        ASSERT_TRUE(lane.waitForStarted(5000));
        QByteArray progress;
        while (!progress.contains("waiting for a vehicle")) {
            progress = ReadLine(lane, QProcess::StandardError, 30);
            ASSERT_FALSE(progress.isEmpty()) << "kestran-lane did not start measuring";
            if (progress.contains("device mask"))
                deviceMask = progress.mid(progress.indexOf("device mask") + 12).chopped(1).toInt();
        }
        const QByteArray reply = command("drive B12 1111");
        ASSERT_TRUE(reply.startsWith("ok ")) << reply.toStdString();
        truth = Json(reply.mid(3));
        ASSERT_TRUE(lane.waitForFinished(120000));
        const QByteArray out = lane.readAllStandardOutput().trimmed();
        ASSERT_EQ(lane.exitCode(), 0) << out.toStdString() << "\n"
                                      << lane.readAllStandardError().toStdString();
        live = Json(out);
    }

    void expectKingpinAndTrailer(const QJsonObject& live, const QJsonObject& truth)
    {
        const QString prefix = live["path"].toString();
        EXPECT_TRUE(QFile::exists(dir.filePath(prefix + "Pin.rec")));
        EXPECT_FALSE(live["events"].toArray().contains(QStringLiteral("Processing:无法计算销轴位置！")));
        const int kingpin = live["kingpinPosition"].toInt();
        const int kingpinTruth = truth["kingpinDistance"].toInt();
        std::printf("    kingpin         measured %6d  true %6d  error %5d  (span %d)\n", kingpin,
                    kingpinTruth, kingpin - kingpinTruth, live["kingpinSpan"].toInt());
        EXPECT_NEAR(kingpin, kingpinTruth, 50);
        EXPECT_NEAR(live["kingpinSpan"].toInt(), truth["length"].toInt(), 200)
            << "tractor front to trailer end";
        const QString kind = truth["kind"].toString();
        testsupport::ExpectWithinTolerance(kind, "length", live["length"].toInt(),
                                           truth["trailerLength"].toInt());
        testsupport::ExpectWithinTolerance(kind, "width", live["width"].toInt(),
                                           truth["trailerWidth"].toInt());
        testsupport::ExpectWithinTolerance(kind, "height", live["height"].toInt(),
                                           truth["trailerHeight"].toInt());
        testsupport::ExpectWithinTolerance(
            kind, "outline length", live["outline"].toObject()["length"].toInt(), truth["length"].toInt());
    }

    QTemporaryDir dir;
    QProcess lanesim;
    QProcess lane;
    int deviceMask = 0;
};

TEST_F(LaneSerialToolTest, DistanceSensorStandsInForTheFrontScanner)
{
    ASSERT_EQ(command("stop front"), "ok front=offline");
    QJsonObject live, truth;
    measureSemiTrailer(live, truth);
    EXPECT_EQ(deviceMask, 7);
    EXPECT_TRUE(live["ok"].toBool());
    expectKingpinAndTrailer(live, truth);
}

TEST_F(LaneSerialToolTest, SemiTrailerKingpinWithTheFrontScanner)
{
    QJsonObject live, truth;
    measureSemiTrailer(live, truth);
    EXPECT_EQ(deviceMask, 14);
    EXPECT_TRUE(live["ok"].toBool());
    expectKingpinAndTrailer(live, truth);
}

// A light curtain that cannot be reached is reported the station's way and does not stop the devices.
TEST_F(LaneSerialToolTest, UnreachableLightCurtainOnlyWarns)
{
    QSettings(dir.filePath("RAR4ezerIdarav.ini"), QSettings::IniFormat)
        .setValue("SerialDevices/COM7", dir.filePath("no-such-port"));
    lane.start(kLane, {"status", "--background", "geometry", "--no-waits"});
    ASSERT_TRUE(lane.waitForFinished(60000));
    const QString err = QString::fromUtf8(lane.readAllStandardError());
    EXPECT_EQ(lane.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains(
        QStringLiteral("提示: 光幕串口无法打开,请检查是否被占用，或未正确设置，\n部分功能将无法使用。")))
        << err.toStdString();
    EXPECT_EQ(Json(lane.readAllStandardOutput().trimmed())["deviceMask"].toInt(), 14);
}

} // namespace
