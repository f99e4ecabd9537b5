// The lane-exit devices as the measuring cycle drives them: the real cycle, engine and scanner drivers
// with lanesim serve as the lane, its LED screen, axle sensor, weighing device and two cameras; the
// station's auxiliary devices made from the settings, as the window makes them.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/StationAux.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "lanesim/ServeLane.h"
#include "pass/ConsoleOut.h"
#include "support/JpegDecode.h"
#include "support/ScriptedDialogs.h"
#include "support/SignalWait.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using lanesimtest::ExpectShown;
using lanesimtest::Lane;
using workflow::MeasuringCycle;
namespace user = config::keys::user;

// Upper bound for one pass. waitUntil counts in seconds, hence the division by 1000.
constexpr int kPassTimeoutMs = 90000;

// Wiring in SetUp order: station folder and database, the lanesim lane process, the device
// settings, gate devices, the station's auxiliary devices, then the cycle connected to the
// scanners. Finally the engine is initialised and a background is built before any test runs.
class AuxCycleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(station.ok()) << station.error().toStdString();
        ASSERT_TRUE(station.openDatabase());
        // Engine console output is discarded; TearDown restores the default sink.
        engine::SetConsoleSink([](std::string_view) {});
        const QString d = station.root();
        // lanesim takes a free port and the station's ini. The LED, axle and weight devices become
        // files in the station root, and the cameras get loopback addresses with port 0; the ports
        // actually used come back in ready().
        lane = std::make_unique<Lane>(QStringList{
            "--port", QString::number(lanesimtest::FreePort()), "--control", "none", "--approach", "1000",
            "--ini", station.station(), "--led", d + "/ttyLED", "--axle", d + "/ttyAXLE", "--weight",
            d + "/ttyWEIGHT", "--camera1", "127.0.61.1:0", "--camera2", "127.0.61.2:0"});
        // ready() is lanesim's start-up report; empty means the lane never came up.
        ASSERT_FALSE(lane->ready().isEmpty());
        // The speed of a pass is sensitive to threads held up on a busy machine (see LiveLaneTest).
        ASSERT_TRUE(config::WriteSetting(config::keys::engine::LimitVelocity.id, 1800));
        // What an integrator sets on the settings page for these devices.
        ASSERT_TRUE(config::WriteSetting(user::FrontCameraIP.id, lane->ready()["camera1"].toString()));
        ASSERT_TRUE(config::WriteSetting(user::RearCameraIP.id, lane->ready()["camera2"].toString()));
        ASSERT_TRUE(config::WriteSetting(user::CheckAxisDisatnce.id, true));
        ASSERT_TRUE(config::WriteSetting(user::MeasureWeight.id, true));
        ASSERT_TRUE(config::WriteSetting(user::CheckWeight.id, true));

        // Gate drivers built with no waits.
        gate = std::make_unique<gate::GateDevices>(gate::GateWaits::None());
        session.userName = QStringLiteral("admin");
        session.lineCode = QStringLiteral("01");

        aux::AuxEnvironment environment;
        // Status texts and shown pictures are collected for the test's assertions.
        environment.status = [this](const QString& text) { statusTexts << text; };
        environment.showPicture = [this](int camera, const QString& path) {
            shown << qMakePair(camera, path);
        };
        // Captures the front scanner's pointer from gate, so the devices must be destroyed before
        // gate.
        environment.frontDistance = [front = gate->front()] { return front->distance(); };
        environment.ledPauses = aux::LedPauses::None();
        environment.cameraWaits = aux::CameraWaits{50, 0};
        devices = std::make_unique<aux::StationAux>(environment);
        // The spies exist before start, so a signal emitted during start-up is counted too.
        cameraFailed = std::make_unique<QSignalSpy>(devices.get(), &aux::StationAux::cameraConnectionFailed);
        weights = std::make_unique<QSignalSpy>(devices.get(), &aux::StationAux::weightRead);
        devices->start();
        // start puts the welcome text on the LED screen.
        ExpectShown(*lane, "车辆尺寸测量系统", "   欢迎您！  ");

        // The cycle's peripherals are the station's devices, by over(), on top of the unbuilt
        // peripherals.
        cycle = std::make_unique<MeasuringCycle>(
            MeasuringCycle::Environment{gate->kestran(), &gate->locks().passage, session, dialogs, clock,
                                        devices->over(unbuilt.peripherals())});
        cycle->connectEngine();
        // The six scanner signals are connected to the cycle the way the window connects them.
        QObject::connect(gate->left(), &scanners::ROD4Scanner::Scanning, cycle.get(),
                         &MeasuringCycle::LeftScanning);
        QObject::connect(gate->left(), &scanners::ROD4Scanner::Waiting, cycle.get(),
                         &MeasuringCycle::LeftWaiting);
        QObject::connect(gate->right(), &scanners::ROD4Scanner::Scanning, cycle.get(),
                         &MeasuringCycle::RightScanning);
        QObject::connect(gate->right(), &scanners::ROD4Scanner::Waiting, cycle.get(),
                         &MeasuringCycle::RightWaiting);
        QObject::connect(gate->front(), &scanners::ROD4ScannerFront::Scanning, cycle.get(),
                         &MeasuringCycle::FrontScanning);
        QObject::connect(gate->front(), &scanners::ROD4ScannerFront::Waiting, cycle.get(),
                         &MeasuringCycle::FrontWaiting);
        QObject::connect(gate->front(), &scanners::ROD4ScannerFront::SettingError, cycle.get(),
                         &MeasuringCycle::FrontSettingError);

        engine::Kestran& kestran = gate->kestran();
        // SystemInit must succeed before the cycle is marked running and a background is built;
        // UpdateSystemState must then report 6.
        ASSERT_TRUE(kestran.SystemInit()) << kestran.InitError().toStdString();
        cycle->setSystemRunning(true);
        kestran.BuildBackground();
        ASSERT_EQ(kestran.UpdateSystemState(), 6);
        cycle->setBackgroundReady(MeasuringCycle::BackgroundSource::Built);
        // Waits up to 10 s until each of the three scanners has delivered at least one scan.
        ASSERT_TRUE(lane->waitUntil(
            [&] {
                return gate->left()->counters().scans > 0 && gate->right()->counters().scans > 0 &&
                       gate->front()->counters().scans > 0;
            },
            10));
    }

    // Destroys in reverse order: the cycle before the devices it uses, the devices before gate,
    // whose front scanner their frontDistance function points to, and the lane last.
    void TearDown() override
    {
        cycle.reset();
        devices.reset();
        gate.reset();
        lane.reset();
        engine::SetConsoleSink(nullptr);
    }

    // Selects the type, then check type 1, before filling the form, so those calls cannot clear
    // the fields written after them.
    void enterVehicle(const QString& type, const QString& plate, int length, int width, int height)
    {
        ASSERT_TRUE(cycle->VehicleTypeChange(type));
        ASSERT_TRUE(cycle->CheckTypeChange(1));
        workflow::MeasureForm& f = cycle->form();
        f.plateNo.text = plate;
        f.plateNoType.text = QStringLiteral("01");
        f.vin.text = QStringLiteral("LFV2A21K0A3000001");
        f.checkNo.text = QStringLiteral("1");
        f.standard.length.text = QString::number(length);
        f.standard.width.text = QString::number(width);
        f.standard.height.text = QString::number(height);
    }

    // Sends the vehicle through the gate; its truth as lanesim reports it.
    QJsonObject drive(const char* kind, int speed)
    {
        lane->command(QByteArray("drive ") + kind + ' ' + QByteArray::number(speed));
        return lane->next([](const QJsonObject& o) { return o["event"] == "vehicle"; });
    }

    bool waitForPassEnd()
    {
        // True once the cycle no longer has a pass outstanding, within kPassTimeoutMs (90 s).
        return lane->waitUntil([&] { return !cycle->passOutstanding(); }, kPassTimeoutMs / 1000.0);
    }

    testsupport::StationFolder station;
    std::unique_ptr<Lane> lane;
    std::unique_ptr<gate::GateDevices> gate;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    // A fixed clock, so the time the cycle records is the same on every run.
    sys::FixedWallClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0))};
    workflow::UnbuiltPeripherals unbuilt;
    std::unique_ptr<aux::StationAux> devices;
    std::unique_ptr<MeasuringCycle> cycle;
    std::unique_ptr<QSignalSpy> cameraFailed;
    std::unique_ptr<QSignalSpy> weights;
    QStringList statusTexts;
    // Pairs of camera number and picture path, in the order they were shown.
    QList<QPair<int, QString>> shown;
};

// A truck measured from a new serial number to its result, then replayed offline, then a car too fast
// for the lane: the screen says each step, the pictures are taken after the truck left, the axle
// distances come from the sensor and are recorded with the pass, the scale weighs the truck.
TEST_F(AuxCycleTest, TheExitDevicesFollowTheCycle)
{
    workflow::MeasureForm& form = cycle->form();
    EXPECT_EQ(cameraFailed->count(), 0);

    cycle->NewMeasurement();
    // The plate is the new vehicle's, empty until its data are there.
    ExpectShown(*lane, "号牌", "测量即将开始,请等待测量指令");
    const QString plate = QStringLiteral("豫A12345");
    enterVehicle(QStringLiteral("H11 重型普通货车"), plate, 9600, 2500, 3200);
    cycle->StartMeasure();
    // StartMeasure must leave a pass outstanding; if it does not, the form's status says why.
    ASSERT_TRUE(cycle->passOutstanding()) << form.status.toStdString();
    ExpectShown(*lane, QStringLiteral("号牌") + plate, "请注意控制车速!");

    // 1111 is below the 1800 limit set in SetUp.
    const QJsonObject truth = drive("H11", 1111);
    ASSERT_FALSE(truth.isEmpty());
    ASSERT_TRUE(waitForPassEnd()) << "the pass did not end";
    ASSERT_EQ(form.status, QStringLiteral("测量完成，请打印报表"));

    // The result: the verdict is not shown with [Calibration] NotShowResult at its default 1.
    ExpectShown(*lane, "  测量结果:  ",
                QStringLiteral("整车长:%1mm,宽:%2mm,高:%3mm.")
                    .arg(form.measured.length.text, form.measured.width.text, form.measured.height.text));

    // Axle distances: a plain truck shows the differences of its axles.
    const QJsonArray stations = truth["axles"].toArray();
    // The differences need at least two axle positions.
    ASSERT_GE(stations.size(), 2);
    // Up to four differences of consecutive positions, each within 100 mm of the field.
    for (qsizetype i = 0; i + 1 < stations.size() && i < 4; ++i) {
        const int distance = stations[i + 1].toInt() - stations[i].toInt();
        EXPECT_NEAR(form.measured.axisDis[size_t(i)].text.toInt(), distance, 100)
            << "axle distance " << i + 1;
    }
    // Live values kept to compare with the offline replay below.
    const std::array<QString, 4> liveAxles = {form.measured.axisDis[0].text, form.measured.axisDis[1].text,
                                              form.measured.axisDis[2].text, form.measured.axisDis[3].text};
    const QString prefix = cycle->lastPass().recordPrefix;
    // The F.rec of the pass holds the sensor's block, and it must yield as many axles as lanesim
    // drove.
    const std::vector<aux::AxleSample> recorded = aux::ReadAxleBlock(prefix + QStringLiteral("F.rec"));
    EXPECT_EQ(aux::FindAxles(recorded).size(), size_t(stations.size()))
        << "the samples recorded with the pass";

    // The pictures: both cameras, taken after the truck left the gate, shown.
    ASSERT_TRUE(lane->waitUntil([&] { return shown.size() == 2; }, 10))
        << statusTexts.join('\n').toStdString();
    // Camera n's picture is entry n - 1, saved as VMTemp/n.jpg. Its JPEG comment carries the
    // camera's clock, which must not be earlier than the moment lanesim reports the truck cleared.
    for (int n = 1; n <= 2; ++n) {
        const QString path = shown[n - 1].second;
        EXPECT_EQ(shown[n - 1].first, n);
        EXPECT_TRUE(path.endsWith(QStringLiteral("VMTemp/%1.jpg").arg(n))) << path.toStdString();
        ASSERT_TRUE(testsupport::DecodeJpeg(path)) << n;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray comment = testsupport::JpegComment(file.readAll()).value_or("");
        const QByteArray expected = "kestran-camera camera=" + QByteArray::number(n) + " clock=";
        ASSERT_TRUE(comment.startsWith(expected)) << comment.toStdString();
        EXPECT_GE(comment.mid(expected.size()).toDouble(), truth["clearClock"].toDouble())
            << "camera " << n << " took its picture before the truck left";
    }

    // The scale weighed the truck while it stood on it.
    bool weighed = false;
    // Each weightRead emission's first argument is a reading; one equal to the truck's kerb mass
    // is enough.
    for (const QList<QVariant>& read : *weights)
        weighed = weighed || read[0].toInt() == truth["kerbMass"].toInt();
    EXPECT_TRUE(weighed) << "the truck's mass " << truth["kerbMass"].toInt() << " in " << weights->count()
                         << " readings";

    {
        SCOPED_TRACE("offline replay");
        // Overwriting the axle fields with "x" shows that the replay fills them again from the
        // recorded block.
        for (workflow::Field& f : form.measured.axisDis)
            f.text = QStringLiteral("x");
        // The scripted dialog answers OfflineTest's file question with the truck's "0.rec".
        dialogs.fileName = prefix + QStringLiteral("0.rec");
        cycle->OfflineTest();
        EXPECT_EQ(form.status, QStringLiteral("测量完成，请打印报表"));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(form.measured.axisDis[i].text, liveAxles[i]) << "axle distance " << i + 1;
        ExpectShown(*lane, "  测量结果:  ",
                    QStringLiteral("整车长:%1mm,宽:%2mm,高:%3mm.")
                        .arg(form.measured.length.text, form.measured.width.text, form.measured.height.text));
    }

    {
        SCOPED_TRACE("B12");
        cycle->NewMeasurement();
        ExpectShown(*lane, QStringLiteral("号牌") + form.plateNo.text, "测量即将开始,请等待测量指令");
        enterVehicle(QStringLiteral("B12 重型厢式半挂车"), QStringLiteral("粤A54321"), 12000, 2550, 3900);
        // With the start axle counted from the second axle, each field is the next axle gap plus
        // 300.
        form.startAxis.index = 0; // counted from the second axle
        cycle->StartMeasure();
        ASSERT_TRUE(cycle->passOutstanding()) << form.status.toStdString();
        ExpectShown(*lane, QStringLiteral("号牌粤A54321"), "请注意控制车速!");
        const QJsonObject trailer = drive("B12", 1111);
        ASSERT_TRUE(waitForPassEnd());
        ASSERT_EQ(form.status, QStringLiteral("测量完成，请打印报表"));
        lane->takeLed();
        // A semi-trailer from its second axle: d[1] + 300, then d[2] + 300.
        const QJsonArray at = trailer["axles"].toArray();
        ASSERT_GE(at.size(), 4);
        // For example, axles at 15000 and 13600 would give 1400 + 300 = 1700, within 100 mm.
        EXPECT_NEAR(form.measured.axisDis[0].text.toInt(), at[2].toInt() - at[1].toInt() + 300, 100);
        EXPECT_NEAR(form.measured.axisDis[1].text.toInt(), at[3].toInt() - at[2].toInt() + 300, 100);
    }
    // Waits 0.3 s with a predicate that matches nothing, so that late lanesim output arrives
    // before takeLed.
    lane->next([](const QJsonObject&) { return false; }, 0.3);
    lane->takeLed();

    {
        SCOPED_TRACE("over the speed limit");
        cycle->NewMeasurement();
        // NewMeasurement removes the previous vehicle's pictures.
        EXPECT_FALSE(QFile::exists(shown[0].second)) << "the last vehicle's pictures are gone";
        // The plate field keeps its text until the operator enters the next vehicle's.
        ExpectShown(*lane, QStringLiteral("号牌") + form.plateNo.text, "测量即将开始,请等待测量指令");
        enterVehicle(QStringLiteral("K33 小型轿车"), QStringLiteral("粤B12345"), 4500, 1700, 1450);
        cycle->StartMeasure();
        ASSERT_TRUE(cycle->passOutstanding());
        ExpectShown(*lane, QStringLiteral("号牌粤B12345"), "请注意控制车速!");
        // 2222 is above the 1800 limit, so the pass must end as too fast.
        drive("K33", 2 * 1111);
        ASSERT_TRUE(waitForPassEnd());
        EXPECT_EQ(form.status, QStringLiteral("测量未完成（超过限定车速），请重新测量"));
        ExpectShown(*lane, "  测量不成功:  ", "超过限定车速");
    }

    // farewell brings back the welcome screen. No camera connection failed at any point of the
    // test.
    devices->farewell();
    ExpectShown(*lane, "车辆尺寸测量系统", "   欢迎您！  ");
    EXPECT_EQ(cameraFailed->count(), 0);
}

} // namespace
