// The lane-exit devices on the shared lane: lanesim serve with the LED screen, the axle sensor, the
// weighing device, the distance sensor and two cameras, driven by the station's device objects while
// a truck and a semi-trailer pass.
#include "LanesimProcess.h"
#include "devices/aux/AxleSensor.h"
#include "devices/aux/Cameras.h"
#include "devices/aux/HttpCamera.h"
#include "devices/aux/LedScreen.h"
#include "devices/aux/WeighingDevice.h"
#include "drivers/serial/OdsReader.h"
#include "support/JpegDecode.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using lanesimtest::kLanesim;

// A port free on the scanners' addresses: with the settings written, the side scanners share one.
uint16_t FreePort()
{
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
    return sys::LocalPort(probe.get());
}

QJsonObject Json(const QByteArray& line)
{
    return QJsonDocument::fromJson(line).object();
}

// The lane as a process, its standard output read line by line.
class Lane
{
public:
    explicit Lane(const QStringList& arguments)
    {
        process_.start(kLanesim, QStringList{"serve"} + arguments);
        process_.waitForStarted(5000);
        ready_ = next([](const QJsonObject& o) { return o["event"] == "ready"; }, 10);
    }
    ~Lane()
    {
        command("quit");
        process_.waitForFinished(5000);
    }

    const QJsonObject& ready() const { return ready_; }
    void command(const QByteArray& line) { process_.write(line + "\n"); }

    // The next line that `wanted` accepts (lines read on the way are kept), or an empty object when
    // none comes in time. Runs the event loop meanwhile, for the devices' signals and timers.
    QJsonObject next(const std::function<bool(const QJsonObject&)>& wanted, double seconds = 30)
    {
        const double deadline = sys::Now() + seconds;
        for (;;) {
            while (process_.canReadLine()) {
                const QByteArray line = process_.readLine().trimmed();
                if (line.startsWith("ok ")) {
                    replies_.push_back(line);
                    continue;
                }
                const QJsonObject o = Json(line);
                lines_.push_back(o);
                if (wanted(o))
                    return o;
            }
            if (sys::Now() > deadline || process_.state() != QProcess::Running)
                return {};
            process_.waitForReadyRead(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Reads lines and turns the event loop until `done` holds; whether it does in time.
    bool waitUntil(const std::function<bool()>& done, double seconds)
    {
        next([&](const QJsonObject&) { return done(); }, 0);
        const double deadline = sys::Now() + seconds;
        while (!done() && sys::Now() < deadline && process_.state() == QProcess::Running)
            next([&](const QJsonObject&) { return done(); }, 0.05);
        return done();
    }

    // The LED lines reported since the last call.
    std::vector<QJsonObject> takeLed()
    {
        std::vector<QJsonObject> led;
        for (const QJsonObject& o : lines_)
            if (o["event"] == "led")
                led.push_back(o);
        lines_.clear();
        return led;
    }

private:
    QProcess process_;
    QJsonObject ready_;
    std::vector<QJsonObject> lines_;
    std::vector<QByteArray> replies_;
};

class LanesimAux : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The per-user store of this test only: its defaults give the axle sensor and the weighing
        // device the ports the lane writes into the INI file.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.file(QStringLiteral("user")));
    }

    testsupport::WorkingDir dir_;
};

// The screen shows four frames per message: both lines blanked, line 1, line 2.
void ExpectShown(Lane& lane, const QString& line1, const QString& line2)
{
    lane.next([](const QJsonObject&) { return false; }, 0.3);
    const std::vector<QJsonObject> led = lane.takeLed();
    ASSERT_EQ(led.size(), 4u) << line1.toStdString();
    EXPECT_TRUE(led[0]["blank"].toBool() && led[0]["line"].toInt() == 1);
    EXPECT_TRUE(led[1]["blank"].toBool() && led[1]["line"].toInt() == 2);
    EXPECT_EQ(led[2]["text"].toString(), line1);
    EXPECT_EQ(led[3]["line"].toInt(), 2);
    EXPECT_EQ(led[3]["text"].toString(), line2);
}

TEST_F(LanesimAux, TruckAndSemiTrailerThroughTheExitDevices)
{
    const QString d = dir_.path();
    Lane lane({"--port",     QString::number(FreePort()),
               "--control",  "none",
               "--approach", "500",
               "--ini",      d,
               "--ods",      d + "/ttyODS",
               "--led",      d + "/ttyLED",
               "--axle",     d + "/ttyAXLE",
               "--weight",   d + "/ttyWEIGHT",
               "--camera1",  "127.0.61.1:0",
               "--camera2",  "127.0.61.2:0"});
    ASSERT_FALSE(lane.ready().isEmpty());

    // The station's devices from the settings the lane wrote.
    aux::LedScreen::Options ledOptions = aux::LedScreen::OptionsFromSettings();
    ASSERT_EQ(ledOptions.kind, aux::LedScreen::Kind::Serial);
    ledOptions.pauses = aux::LedPauses::None();
    aux::LedScreen led(ledOptions);
    led.greet();
    ExpectShown(lane, "车辆尺寸测量系统", "   欢迎您！  ");

    serial::OdsReader ods;
    ASSERT_TRUE(ods.start());
    aux::AxleSensor axles;
    ASSERT_TRUE(axles.openFromSettings());
    axles.setDistanceSource([&ods] { return ods.distance(); });
    aux::WeighingDevice scale;
    ASSERT_TRUE(scale.apply(true, true));

    aux::Cameras cameras(
        std::make_unique<aux::HttpCameraClient>(lane.ready()["camera1"].toString(), "camera", "camera"),
        std::make_unique<aux::HttpCameraClient>(lane.ready()["camera2"].toString(), "camera", "camera"),
        dir_.file(QStringLiteral("VMTemp")), aux::CameraWaits{50, 0});
    QSignalSpy cameraFailed(&cameras, &aux::Cameras::connectionFailed);
    QSignalSpy pictures(&cameras, &aux::Cameras::pictureReady);
    cameras.connectCameras();

    struct Pass
    {
        const char* kind;
        const char* plate;
    } passes[] = {{"H11", "豫A12345"}, {"B12", "粤Z1234港"}};
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.kind);
        cameras.newMeasurement();
        axles.clearSamples();
        led.showWaiting(QString::fromUtf8(pass.plate));
        ExpectShown(lane, QStringLiteral("号牌") + QString::fromUtf8(pass.plate),
                    "测量即将开始,请等待测量指令");
        ASSERT_TRUE(axles.startSampling());
        led.showMeasuring(QString::fromUtf8(pass.plate));
        ExpectShown(lane, QStringLiteral("号牌") + QString::fromUtf8(pass.plate), "请注意控制车速!");

        // At the lane's usual 4 km/h.
        lane.command(QByteArray("drive ") + pass.kind + " 1111 7");
        const QJsonObject vehicle = lane.next([](const QJsonObject& o) { return o["event"] == "vehicle"; });
        ASSERT_FALSE(vehicle.isEmpty());
        // The scale weighs the vehicle on the lane.
        const int kerbMass = vehicle["kerbMass"].toInt();
        EXPECT_GT(kerbMass, 0);
        EXPECT_TRUE(lane.waitUntil([&] { return scale.lastWeight() == kerbMass; }, 5));

        // The vehicle leaves; the pictures are taken when its rear has passed the gate.
        const double clear = vehicle["clearClock"].toDouble();
        ASSERT_TRUE(lane.waitUntil([&] { return sys::Now() > clear; }, 30));
        const int picturesBefore = int(pictures.count());
        cameras.captureBoth();
        ASSERT_TRUE(lane.next([](const QJsonObject& o) { return o["event"] == "left"; }, 30).size() > 0);

        const QString front = dir_.file(QStringLiteral("%1$F.rec").arg(pass.kind));
        const std::vector<aux::AxleSample> live = axles.finishLivePass(front);
        const std::vector<aux::Axle> found = aux::FindAxles(live);
        const QJsonArray stations = vehicle["axles"].toArray();
        ASSERT_EQ(found.size(), size_t(stations.size()));
        std::printf("  %s axle distances:", pass.kind);
        std::vector<int> truth;
        for (size_t i = 0; i + 1 < found.size(); ++i) {
            truth.push_back(stations[qsizetype(i + 1)].toInt() - stations[qsizetype(i)].toInt());
            const int measured = found[i].position - found[i + 1].position;
            std::printf(" %d (true %d)", measured, truth.back());
            EXPECT_NEAR(measured, truth.back(), 100) << "axle distance " << i + 1;
        }
        std::printf("\n");

        // What the window shows, live and again offline from the recorded pass.
        aux::AxleContext context;
        context.vehicleType = QString::fromLatin1(pass.kind);
        context.startAxle = QStringLiteral("2");
        const aux::AxleFields fields = aux::EvaluateAxles(live, context);
        if (QByteArray(pass.kind) == "H11") {
            ASSERT_TRUE(fields.values[0]);
            EXPECT_NEAR(*fields.values[0], truth[0], 100);
        } else {
            // A semi-trailer counted from its second axle: d[1] + 300, then d[2] + 300.
            ASSERT_TRUE(fields.values[0] && fields.values[1]);
            EXPECT_NEAR(*fields.values[0], truth[1] + 300, 100);
            EXPECT_NEAR(*fields.values[1], truth[2] + 300, 100);
        }
        EXPECT_EQ(aux::EvaluateAxles(axles.finishOfflinePass(front), context), fields);

        ASSERT_TRUE(testsupport::WaitForCount(pictures, picturesBefore + 2));
        for (int n = 1; n <= 2; ++n) {
            ASSERT_TRUE(testsupport::DecodeJpeg(cameras.picturePath(n))) << n;
            QFile file(cameras.picturePath(n));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray comment = testsupport::JpegComment(file.readAll()).value_or("");
            const QByteArray prefix = "kestran-camera camera=" + QByteArray::number(n) + " clock=";
            ASSERT_TRUE(comment.startsWith(prefix)) << comment.toStdString();
            EXPECT_GE(comment.mid(prefix.size()).toDouble(), clear)
                << "camera " << n << " took its picture before the vehicle left";
        }

        led.showResult(
            {vehicle["length"].toInt(), vehicle["width"].toInt(), vehicle["height"].toInt(), 0, true, true});
        ExpectShown(lane, "测量结果:合格",
                    QStringLiteral("整车长:%1mm,宽:%2mm,高:%3mm.")
                        .arg(vehicle["length"].toInt())
                        .arg(vehicle["width"].toInt())
                        .arg(vehicle["height"].toInt()));
    }
    EXPECT_EQ(cameraFailed.count(), 0);

    led.showOverSpeed();
    ExpectShown(lane, "  测量不成功:  ", "超过限定车速");
    led.farewell();
    ExpectShown(lane, "车辆尺寸测量系统", "   欢迎您！  ");
    ods.stop();
}

} // namespace
