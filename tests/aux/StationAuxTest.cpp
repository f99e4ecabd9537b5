// The station's auxiliary devices as the measuring cycle sees them, when they fail: a camera that
// refuses or does not take the login, an LED screen whose port or library is missing or refuses, an
// axle sensor whose port never opened.
#include "devices/aux/StationAux.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/SerialDevices.h"
#include "lanesim/LanesimProcess.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Tcp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

namespace user = config::keys::user;

// Warnings of the auxiliary devices' log, for the tests that count what was said.
QStringList* gWarnings = nullptr;
QtMessageHandler gPrevious = nullptr;

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (gWarnings && type == QtWarningMsg && qstrcmp(context.category, "kestran.aux") == 0)
        gWarnings->append(text);
    gPrevious(type, context, text);
}

class StationAuxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("user")));
        ASSERT_TRUE(config::WriteSetting(config::keys::led::LEDType.id, 0));
        gWarnings = &warnings;
        gPrevious = qInstallMessageHandler(Collect);
    }
    void TearDown() override
    {
        qInstallMessageHandler(gPrevious);
        gWarnings = nullptr;
        qunsetenv("KESTRAN_LED_LIBRARY_REFUSE");
    }

    std::unique_ptr<aux::StationAux> make()
    {
        aux::AuxEnvironment environment;
        environment.status = [this](const QString& text) { statusTexts << text; };
        environment.showPicture = [this](int camera, const QString&) { shown << camera; };
        environment.ledPauses = aux::LedPauses::None();
        environment.cameraWaits = aux::CameraWaits::None();
        return std::make_unique<aux::StationAux>(environment);
    }

    int warningsWith(const QString& part) const
    {
        int n = 0;
        for (const QString& w : warnings)
            n += w.contains(part);
        return n;
    }

    testsupport::WorkingDir dir;
    QStringList statusTexts;
    QList<int> shown;
    QStringList warnings;
};

// An address on loopback with nothing listening.
QString DeadAddress()
{
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.61.4"), 0, 1);
    return QStringLiteral("127.0.61.4:%1").arg(sys::LocalPort(probe.get()));
}

// Camera 1 is down, camera 2 wants another password: both are reported once at start-up with the
// control host's codes, a vehicle leaving takes no picture and says why on the status line.
TEST_F(StationAuxTest, CamerasThatFailAreReportedAndTakeNoPicture)
{
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.61.5"), 0, 1);
    const QString twin = QStringLiteral("127.0.61.5:%1").arg(sys::LocalPort(probe.get()));
    probe.reset();
    QProcess camera;
    ASSERT_TRUE(lanesimtest::StartServing(
        camera, {"camera", "--listen", twin, "--number", "2", "--password", "other"},
        "lanesim camera: serving on " + twin.toLatin1()));
    ASSERT_TRUE(config::WriteSetting(user::FrontCameraIP.id, DeadAddress()));
    ASSERT_TRUE(config::WriteSetting(user::RearCameraIP.id, twin));

    std::unique_ptr<aux::StationAux> devices = make();
    QSignalSpy failed(devices.get(), &aux::StationAux::cameraConnectionFailed);
    devices->start();
    ASSERT_TRUE(testsupport::WaitForCount(failed, 2));
    QList<QList<QVariant>> reports(failed.begin(), failed.end());
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return a[0].toInt() < b[0].toInt(); });
    EXPECT_EQ(reports[0], (QList<QVariant>{
                              1, 2, QStringLiteral("一号相机连接失败，请检查连接是否正常，电源是否开启？")}));
    EXPECT_EQ(reports[1], (QList<QVariant>{
                              2, 3, QStringLiteral("二号相机连接失败，请检查连接是否正常，电源是否开启？")}));

    workflow::UnbuiltPeripherals unbuilt;
    const workflow::Peripherals peripherals = devices->over(unbuilt.peripherals());
    peripherals.cameras->captureVehicle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statusTexts.size() >= 2; }, 10000));
    statusTexts.sort();
    EXPECT_EQ(statusTexts, (QStringList{QStringLiteral("一号相机抓拍失败：无法连接"),
                                        QStringLiteral("二号相机抓拍失败：登录名或口令错误")}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("VMTemp/1.jpg")) ||
                 QFile::exists(QStringLiteral("VMTemp/2.jpg")));
    EXPECT_EQ(lanesimtest::Terminate(camera), 0);
}

// A lane without cameras: no address was ever set, so nothing is reported and nothing is asked for (the
// default addresses are somebody's LAN).
TEST_F(StationAuxTest, CamerasWithoutAnAddressAreNotInstalled)
{
    std::unique_ptr<aux::StationAux> devices = make();
    QSignalSpy failed(devices.get(), &aux::StationAux::cameraConnectionFailed);
    devices->start();
    workflow::UnbuiltPeripherals unbuilt;
    devices->over(unbuilt.peripherals()).cameras->captureVehicle();
    QTest::qWait(50);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(statusTexts.isEmpty());
    EXPECT_EQ(warningsWith(QStringLiteral("is not set: no camera there")), 2);
}

// Whatever the screen cannot do, the cycle goes on: a missing port is said once in the log and never
// on the status line; a missing library once on the status line; a refusal of the library is the
// answer of the call it refused.
TEST_F(StationAuxTest, AnLedScreenThatCannotShowIsSaidOnce)
{
    struct Case
    {
        const char* name;
        int ledType;
        QString port; // [SerialDevices] COM9
        QString library;
        const char* refuseAfterGreeting;
        QStringList statusAtStart;
        std::optional<QString> answer; // of each workflow call
        std::optional<QString> resultAnswer;
        int portWarnings;
    };
    const QString absent = dir.file(QStringLiteral("absent"));
    const Case cases[] = {
        // The serial screen's verdict goes to the status line, whether or not the port is there.
        {"serial port missing", 2, absent, {}, nullptr, {}, std::nullopt, QStringLiteral("测量结果:合格"), 1},
        {"library missing",
         1,
         {},
         absent + QStringLiteral(".so"),
         nullptr,
         {QStringLiteral("LED屏控制库无法加载，LED屏不显示")},
         std::nullopt,
         std::nullopt,
         0},
        {"library refuses the text",
         1,
         {},
         QStringLiteral(KESTRAN_LED_LIBRARY_TWIN),
         "User_AddText",
         {},
         QStringLiteral("Led文本数据提交失败！"),
         QStringLiteral("Led文本数据提交失败！"),
         0},
        {"library refuses to send",
         1,
         {},
         QStringLiteral(KESTRAN_LED_LIBRARY_TWIN),
         "User_SendToScreen",
         {},
         QStringLiteral("Led数据发送失败！"),
         QStringLiteral("Led数据发送失败！"),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statusTexts.clear();
        warnings.clear();
        qunsetenv("KESTRAN_LED_LIBRARY_REFUSE");
        ASSERT_TRUE(config::WriteSetting(config::keys::led::LEDType.id, c.ledType));
        ASSERT_TRUE(config::WriteSetting(config::keys::led::LEDPort.id, 9));
        ASSERT_TRUE(
            config::WriteSetting({config::Store::Ini, config::kSerialDevicesSection, "COM9"}, c.port));
        ASSERT_TRUE(config::WriteSetting(config::keys::led::LibraryPath.id, c.library));

        std::unique_ptr<aux::StationAux> devices = make();
        devices->start();
        EXPECT_EQ(statusTexts, c.statusAtStart);
        if (c.refuseAfterGreeting)
            qputenv("KESTRAN_LED_LIBRARY_REFUSE", c.refuseAfterGreeting);

        workflow::UnbuiltPeripherals unbuilt;
        workflow::LedScreen& led = *devices->over(unbuilt.peripherals()).led;
        EXPECT_EQ(led.showWaiting(QStringLiteral("豫A12345")), c.answer);
        EXPECT_EQ(led.showMeasuring(QStringLiteral("豫A12345")), c.answer);
        EXPECT_EQ(led.showResult({QStringLiteral("整车长:9600mm,宽:2500mm,高:3200mm."), true}),
                  c.resultAnswer);
        EXPECT_EQ(led.showOverSpeed(), c.answer);
        devices->farewell();
        EXPECT_EQ(statusTexts, c.statusAtStart) << "said again";
        EXPECT_EQ(warningsWith(QStringLiteral("cannot be opened")), c.portWarnings);
    }
}

// The axle sensor at the result: what was recorded with the pass is evaluated, live and offline; a
// port that never opened gives no values and leaves the fields as they are.
TEST_F(StationAuxTest, AxleDistancesComeFromTheSamplesOfThePass)
{
    std::unique_ptr<aux::StationAux> devices = make();
    workflow::UnbuiltPeripherals unbuilt;
    workflow::AxleSensor& axles = *devices->over(unbuilt.peripherals()).axles;

    axles.startSampling(); // no port: nothing is sampled
    workflow::AxleSensor::Pass pass;
    pass.recordPrefix = dir.file(QStringLiteral("R1$"));
    pass.vehicleType = QStringLiteral("H11 重型普通货车");
    pass.startAxle = QStringLiteral("2");
    workflow::AxleSensor::Result live = axles.evaluatePass(pass);
    EXPECT_EQ(live.measured, (std::array<std::optional<QString>, 4>{}));
    EXPECT_TRUE(live.status.isEmpty());

    // A recorded semi-trailer's samples read back offline: axles at 9000, 7600, 6300, 5000.
    const std::vector<aux::AxleSample> samples = {{9050, 'B'}, {9020, 'C'}, {9000, 'A'}, {7650, 'B'},
                                                  {7620, 'C'}, {7600, 'A'}, {6350, 'B'}, {6320, 'C'},
                                                  {6300, 'A'}, {5050, 'B'}, {5020, 'C'}, {5000, 'A'}};
    pass.recordPrefix = dir.file(QStringLiteral("R2$"));
    ASSERT_TRUE(aux::AppendAxleBlock(pass.recordPrefix + QStringLiteral("F.rec"), samples));
    pass.offline = true;
    pass.vehicleType = QStringLiteral("B12 重型厢式半挂车");
    const workflow::AxleSensor::Result offline = axles.evaluatePass(pass);
    EXPECT_EQ(offline.measured[0], QStringLiteral("1600"));
    EXPECT_EQ(offline.measured[1], QStringLiteral("1600"));
    EXPECT_FALSE(offline.measured[2]);

    // Kingpin measured and a start axle that does not fit: said, nothing shown.
    pass.kingpin = true;
    pass.kingpinPosition = 8000;
    const workflow::AxleSensor::Result unfit = axles.evaluatePass(pass);
    EXPECT_EQ(unfit.status, QStringLiteral("车轮定位参数输入错误，必须大于2"));
    EXPECT_EQ(unfit.measured, (std::array<std::optional<QString>, 4>{}));
}

} // namespace
