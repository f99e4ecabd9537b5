// The measuring cycle against the real engine and scanner drivers, with lanesim serve as the lane:
// vehicles are driven through the gate the way an operator measures them, from a new serial number
// to the saved record.
#include "apps/ProcessLines.h"
#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"
#include "support/LiveTruth.h"
#include "support/MeasureRow.h"
#include "support/ScriptedDialogs.h"
#include "support/SignalWait.h"
#include "support/StationFolder.h"
#include "sys/Tcp.h"
#include "sys/WallClock.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testsupport::Json;
using testsupport::ReadLine;
using workflow::Lamp;
using workflow::MeasuringCycle;

// The lanesim executable from the build tree; startLane runs it as a child process in serve mode,
// and TearDown asks it to quit.
const QString kLanesim = QStringLiteral(KESTRAN_BINARY_DIR "/apps/lanesim/lanesim");
// The fixed clock reads this time, so with line code "01" the first serial number of the day is
// "01" + "20261213" + "0001", and records carry "2026-1213 10:00".
const QDateTime kToday(QDate(2026, 12, 13), QTime(10, 0, 0));
// Upper bound for waitForPassEnd, while the Qt event loop keeps running.
constexpr int kPassTimeoutMs = 90000;

class LaneCycleTest : public ::testing::Test
{
protected:
    // The order matters: lanesim writes the station's settings when it starts, and GateDevices is
    // built from those settings, so startLane must come before the devices.
    void SetUp() override
    {
        ASSERT_TRUE(station.ok()) << station.error().toStdString();
        ASSERT_TRUE(station.openDatabase());
        // Engine console output is dropped during the test; TearDown clears the sink again.
        engine::SetConsoleSink([](std::string_view) {});
        startLane();
        // The speed of a pass is sensitive to threads held up on a busy machine (see LiveLaneTest).
        ASSERT_TRUE(config::WriteSetting(config::keys::engine::LimitVelocity.id, 1800));

        // The station's devices as the settings lanesim wrote describe them.
        lane = std::make_unique<gate::GateDevices>(gate::GateWaits::None());
        // The engine is owned by the gate devices, so this pointer is only valid while lane lives.
        kestran = &lane->kestran();
        session.userName = QStringLiteral("admin");
        session.lineCode = QStringLiteral("01");
        // makeCycle needs kestran, lane and session to be set before it runs.
        makeCycle();

        // What the window's system start and background slots do.
        ASSERT_TRUE(kestran->SystemInit()) << kestran->InitError().toStdString();
        // The cycle is told by hand what the window's start slot would report, since no window
        // exists here.
        cycle->setSystemRunning(true);
        kestran->BuildBackground(); // from the lane geometry, as lanesim's settings ask
        // The test pins the engine state reported after the background is built; StartMeasure
        // later moves it to 9.
        ASSERT_EQ(kestran->UpdateSystemState(), 6);
        cycle->setBackgroundReady(MeasuringCycle::BackgroundSource::Built);
        // Waits up to 10 s until each of the three scanners has delivered at least one scan, so
        // the lane is live before any vehicle is driven.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return lane->left()->counters().scans > 0 && lane->right()->counters().scans > 0 &&
                       lane->front()->counters().scans > 0;
            },
            10000));
    }

    void TearDown() override
    {
        // The cycle holds the engine and the passage lock of lane, so it goes first, then the
        // devices, then the lane process.
        cycle.reset();
        lane.reset();
        lanesim.write("quit\n");
        // If lanesim does not finish within 5 s after "quit", it is killed so the next test starts
        // without a leftover process.
        if (!lanesim.waitForFinished(5000))
            lanesim.kill();
        engine::SetConsoleSink(nullptr);
    }

    void startLane()
    {
        // Binding port 0 lets the system choose a free port; the probe socket closes at the end of
        // the block so lanesim can bind that port.
        uint16_t port = 0;
        {
            sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
            port = sys::LocalPort(probe.get());
        }
        lanesim.start(kLanesim, {"serve", "--port", QString::number(port), "--control", "none", "--approach",
                                 "1000", "--ini", station.station()});
        ASSERT_TRUE(lanesim.waitForStarted(5000));
        // lanesim's first stdout line must be a JSON object with event "ready" before any device
        // connects.
        ASSERT_EQ(Json(ReadLine(lanesim, QProcess::StandardOutput, 10))["event"].toString(), "ready");
    }

    // The window's wiring: the engine's and the scanners' signals reach the cycle's slots.
    void makeCycle()
    {
        // makeCycle is called again by tests; assigning the unique_ptr destroys the previous
        // cycle, and the new one takes the peripherals currently held in unbuilt.
        cycle = std::make_unique<MeasuringCycle>(MeasuringCycle::Environment{
            *kestran, &lane->locks().passage, session, dialogs, clock, unbuilt.peripherals()});
        cycle->connectEngine();
        QObject::connect(lane->left(), &scanners::ROD4Scanner::Scanning, cycle.get(),
                         &MeasuringCycle::LeftScanning);
        QObject::connect(lane->left(), &scanners::ROD4Scanner::Waiting, cycle.get(),
                         &MeasuringCycle::LeftWaiting);
        QObject::connect(lane->right(), &scanners::ROD4Scanner::Scanning, cycle.get(),
                         &MeasuringCycle::RightScanning);
        QObject::connect(lane->right(), &scanners::ROD4Scanner::Waiting, cycle.get(),
                         &MeasuringCycle::RightWaiting);
        QObject::connect(lane->front(), &scanners::ROD4ScannerFront::Scanning, cycle.get(),
                         &MeasuringCycle::FrontScanning);
        QObject::connect(lane->front(), &scanners::ROD4ScannerFront::Waiting, cycle.get(),
                         &MeasuringCycle::FrontWaiting);
        QObject::connect(lane->front(), &scanners::ROD4ScannerFront::SettingError, cycle.get(),
                         &MeasuringCycle::FrontSettingError);
        // What the window sees while the pass runs.
        QObject::connect(cycle.get(), &MeasuringCycle::FormChanged, cycle.get(), [this] {
            const workflow::MeasureForm& f = cycle->form();
            if (cycle->passOutstanding()) {
                gauges << f.gauge;
                blinked = blinked || f.leftLamp == Lamp::Purple;
            }
        });
    }

    // The operator's data of a vehicle, with its registered outline.
    void enterVehicle(const QString& type, int length, int width, int height)
    {
        // Both changes must be accepted, which they are only while no pass is outstanding.
        ASSERT_TRUE(cycle->VehicleTypeChange(type));
        ASSERT_TRUE(cycle->CheckTypeChange(1)); // a new vehicle
        workflow::MeasureForm& f = cycle->form();
        // These fixed values reappear in the stored row and the result line that the first test
        // expects.
        f.plateNo.text = QStringLiteral("豫A12345");
        f.plateNoType.text = QStringLiteral("01");
        f.vin.text = QStringLiteral("LFV2A21K0A3000001");
        f.vehicleOwner.text = QStringLiteral("某某运输公司");
        f.checkNo.text = QStringLiteral("1");
        f.standard.length.text = QString::number(length);
        f.standard.width.text = QString::number(width);
        f.standard.height.text = QString::number(height);
    }

    // Sends the vehicle through the gate; its truth as lanesim reports it.
    QJsonObject drive(const char* kind, int speed)
    {
        // Sends "drive <kind> <speed>" and skips the other events lanesim reports until the
        // "vehicle" event arrives.
        lanesim.write(QByteArray("drive ") + kind + ' ' + QByteArray::number(speed) + '\n');
        while (true) {
            const QByteArray line = ReadLine(lanesim, QProcess::StandardOutput, 10);
            EXPECT_FALSE(line.isEmpty()) << "no vehicle report from lanesim";
            // An empty line (ReadLine gave up) also returns, so a silent lanesim fails the test
            // instead of looping forever.
            if (line.isEmpty() || Json(line)["event"].toString() == "vehicle")
                return Json(line);
        }
    }

    bool waitForPassEnd()
    {
        // Polls until the cycle no longer has a pass outstanding, whether the pass ended well or
        // failed.
        return QTest::qWaitFor([&] { return !cycle->passOutstanding(); }, kPassTimeoutMs);
    }

    // Declared first, so the station folder is destroyed after every other member.
    testsupport::StationFolder station;
    QProcess lanesim;
    std::unique_ptr<gate::GateDevices> lane;
    engine::Kestran* kestran = nullptr;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    // A fixed clock makes serial numbers and timestamps predictable.
    sys::FixedWallClock clock{kToday};
    workflow::UnbuiltPeripherals unbuilt;
    std::unique_ptr<MeasuringCycle> cycle;
    QList<int> gauges;
    bool blinked = false;
};

// A truck from a new serial number to its saved record, a car too fast for the lane, and a car
// measured after it: the serial numbers run on, also after the program is started again the same day.
TEST_F(LaneCycleTest, VehiclesAreMeasuredAndSavedWithConsecutiveSerialNumbers)
{
    // This reference belongs to the current cycle; the restart block below reads cycle->form()
    // instead, because makeCycle replaces the cycle.
    workflow::MeasureForm& form = cycle->form();
    {
        SCOPED_TRACE("H11");
        cycle->NewMeasurement();
        EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130001"));
        EXPECT_EQ(form.status, QStringLiteral("进入待检状态，点击“开始测量”按键测量！"));
        EXPECT_EQ(form.leftLamp, Lamp::Green);
        enterVehicle(QStringLiteral("H11 重型普通货车"), 9600, 2500, 3200);
        cycle->StartMeasure();
        ASSERT_TRUE(cycle->passOutstanding()) << form.status.toStdString();
        EXPECT_EQ(form.status, QStringLiteral("系统测量中，请耐心等待..."));
        // The engine state goes from the 6 seen in SetUp to 9 once the start is accepted.
        EXPECT_EQ(kestran->UpdateSystemState(), 9);
        // Type, inspection kind and the start button are locked for the whole pass.
        EXPECT_FALSE(form.vehicleType.enabled || form.checkType.enabled || form.start.enabled);

        // The truth is what lanesim reports of the vehicle it drove; the measured outline is
        // compared against it within a tolerance.
        const QJsonObject truth = drive("H11", 1111);
        ASSERT_TRUE(waitForPassEnd()) << "the pass did not end";
        ASSERT_EQ(form.status, QStringLiteral("测量完成，请打印报表"));
        const QString kind = QStringLiteral("H11");
        testsupport::ExpectWithinTolerance(kind, "length", form.measured.length.text.toInt(),
                                           truth["length"].toInt());
        testsupport::ExpectWithinTolerance(kind, "width", form.measured.width.text.toInt(),
                                           truth["width"].toInt());
        testsupport::ExpectWithinTolerance(kind, "height", form.measured.height.text.toInt(),
                                           truth["height"].toInt());
        EXPECT_EQ(form.gauge, 100);
        EXPECT_TRUE(blinked);
        for (int g : gauges)
            EXPECT_TRUE(g >= 0 && g <= 100) << g;
        EXPECT_TRUE(cycle->lastPass().recordPrefix.startsWith(QStringLiteral("Datas//0//R")));
        EXPECT_TRUE(form.save.enabled);

        // A host status code of 9 marks a successful save; the stored row is then compared column
        // by column.
        cycle->savedata();
        ASSERT_EQ(form.hostStatusCode, 9) << form.status.toStdString();
        const QString prefix = cycle->lastPass().recordPrefix;
        const std::array<QString, 4>& pictures = cycle->storedRecord().storedImagePaths;
        testsupport::ExpectMeasureRow(
            form.serialNumber.text,
            {"01202612130001", "豫A12345", "H11 重型普通货车", form.measured.length.text,
             form.measured.width.text, form.measured.height.text, "LFV2A21K0A3000001", "2026-1213 10:00",
             "admin", "某某运输公司", "01", prefix + "0.rec;" + prefix + "1.rec;" + prefix + "F.rec;", "否",
             "9600", "2500", "3200",
             // No cameras yet: no camera pictures; the engine's two result views.
             "", "", "", "", form.measured.leftFender.text, form.measured.rightFender.text, "", "",
             form.measured.cargoBoxLength.text, form.measured.cargoBoxWidth.text, pictures[2], pictures[3],
             "1", "01", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
             "<null>", "<null>", "1"});
        // The engine's two rendered views end in "_111.jpg" and "_222.jpg", and each must be
        // larger than 1000 bytes.
        for (int view : {2, 3}) {
            EXPECT_TRUE(pictures[size_t(view)].endsWith(view == 2 ? "_111.jpg" : "_222.jpg"));
            EXPECT_GT(QFileInfo(pictures[size_t(view)]).size(), 1000) << "a rendered view, archived";
        }
        // The front record file gets the result line appended, with the serial number prefixed by
        // "%".
        QFile front(prefix + "F.rec");
        ASSERT_TRUE(front.open(QIODevice::ReadOnly));
        EXPECT_TRUE(front.readAll().endsWith(testsupport::ResultLineBytes(
            {"%01202612130001", form.measured.length.text, form.measured.width.text,
             form.measured.height.text, "9600", "2500", "3200", "admin", QStringLiteral("XX检测站"), "01",
             "2026-1213 10:00", "1"})));
    }
    {
        SCOPED_TRACE("K33 over the speed limit");
        cycle->NewMeasurement();
        EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130002"));
        enterVehicle(QStringLiteral("K33 小型轿车"), 4500, 1700, 1450);
        cycle->StartMeasure();
        ASSERT_TRUE(cycle->passOutstanding());
        // Cleared so that the box list holds only what this pass shows.
        dialogs.boxes.clear();
        // Twice the speed of the good passes, which the cycle must report as over the speed limit.
        drive("K33", 2 * 1111);
        ASSERT_TRUE(waitForPassEnd());
        EXPECT_EQ(form.status, QStringLiteral("测量未完成（超过限定车速），请重新测量"));
        EXPECT_EQ(dialogs.shown(),
                  QStringList{QStringLiteral("information|提示|测量未完成（车辆超过限定车速），请重新测量")});
        // A failed pass cannot be saved but still uses up its serial number: the next vehicle gets
        // 0003.
        EXPECT_FALSE(form.save.enabled);
        EXPECT_TRUE(form.next.enabled);
    }
    {
        SCOPED_TRACE("K33");
        cycle->NewMeasurement();
        EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130003"));
        enterVehicle(QStringLiteral("K33 小型轿车"), 4500, 1700, 1450);
        cycle->StartMeasure();
        ASSERT_TRUE(cycle->passOutstanding());
        const QJsonObject truth = drive("K33", 1111);
        ASSERT_TRUE(waitForPassEnd());
        EXPECT_EQ(form.status, QStringLiteral("测量完成，请打印报表"));
        testsupport::ExpectWithinTolerance(QStringLiteral("K33"), "width", form.measured.width.text.toInt(),
                                           truth["width"].toInt());
        cycle->savedata();
        EXPECT_EQ(form.hostStatusCode, 9);
    }
    {
        SCOPED_TRACE("the program started again");
        // The start-up takes the day's counter from where the last run left it.
        session.dailyCounter = config::SettingInt(config::keys::user::SerialNumber);
        makeCycle();
        // The new cycle knows nothing of the running devices, so it is told again; the engine and
        // the background stay as they were.
        cycle->setSystemRunning(true);
        cycle->setBackgroundReady(MeasuringCycle::BackgroundSource::Built);
        cycle->NewMeasurement();
        EXPECT_EQ(cycle->form().serialNumber.text, QStringLiteral("01202612130004"));
    }
}

// The control host asks for a new vehicle while one is measured: every device stops measuring, so the
// vehicle that then drives through is not recorded; an operator who answers No keeps the pass.
TEST_F(LaneCycleTest, ANewMeasurementDuringAPassStopsEveryDevice)
{
    workflow::MeasureForm& form = cycle->form();
    cycle->NewMeasurement();
    enterVehicle(QStringLiteral("K33 小型轿车"), 4500, 1700, 1450);
    cycle->StartMeasure();
    // Without remote control, the operator is asked first.
    ASSERT_EQ(kestran->UpdateSystemState(), 9);
    // The pass keeps the type and inspection kind it was started with (a command of the host could
    // otherwise change them).
    EXPECT_FALSE(cycle->VehicleTypeChange(QStringLiteral("H11 重型普通货车")));
    EXPECT_FALSE(cycle->CheckTypeChange(0));
    EXPECT_EQ(form.vehicleType.text, QStringLiteral("K33 小型轿车"));
    EXPECT_EQ(form.checkType.index, 1);
    EXPECT_EQ(kestran->MeasureMode(), 1);

    // The scripted operator answers No, so the pass, its serial number and its type stay
    // unchanged.
    dialogs.answers = {false};
    cycle->NewMeasurement();
    EXPECT_EQ(dialogs.shown().last(), QStringLiteral("question|请确认|当前测量没有完成，是否结束当前测量？"));
    EXPECT_TRUE(cycle->passOutstanding());
    EXPECT_EQ(kestran->UpdateSystemState(), 9);
    EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130001"));
    EXPECT_EQ(form.vehicleType.text, QStringLiteral("K33 小型轿车"));

    // With remote control, no question is asked: the pass is dropped with host code 14, and the
    // next serial number is prepared at once.
    session.remoteControl = true;
    dialogs.boxes.clear();
    cycle->NewMeasurement();
    EXPECT_EQ(form.hostStatusCode, 14);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_FALSE(cycle->passOutstanding());
    EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130002"));
    // Each scanner must be back in the not-measuring state, or the following drive would be
    // recorded.
    for (const int state : {lane->left()->state(), lane->right()->state(), lane->front()->state()})
        EXPECT_EQ(state, engine::kStateNotMeasuring);

    // The spy is attached before the drive, so any VehicleIn the engine emits for this car is
    // counted.
    QSignalSpy vehicleIn(kestran, &engine::Kestran::VehicleIn);
    drive("K33", 1111);
    // Until the car has left the lane.
    bool left = false;
    // drive returns at the "vehicle" event; the loop keeps reading until lanesim reports that the
    // car has left.
    while (!left) {
        const QByteArray line = ReadLine(lanesim, QProcess::StandardOutput, 30);
        ASSERT_FALSE(line.isEmpty()) << "the car did not leave";
        left = Json(line)["event"].toString() == "left";
    }
    // Lets signals still queued from the pass be delivered before they are counted.
    testsupport::Settle(300);
    EXPECT_EQ(vehicleIn.count(), 0) << "a vehicle was recorded without a start";
    EXPECT_FALSE(cycle->passOutstanding());

    // Measuring starts again as usual.
    enterVehicle(QStringLiteral("K33 小型轿车"), 4500, 1700, 1450);
    cycle->StartMeasure();
    EXPECT_TRUE(cycle->passOutstanding());
    EXPECT_EQ(kestran->UpdateSystemState(), 9);
}

// The control host's commands, as the lookup finds them: one vehicle per command.
struct CommandLookup final : workflow::VehicleLookup
{
    // One-shot flag: each true lets exactly one query succeed, and the query clears it, so later
    // ticks find nothing.
    bool commandWaiting = false;
    bool queryVehicleInfo(workflow::MeasureForm& form) override
    {
        if (!commandWaiting)
            return false;
        commandWaiting = false;
        form.vehicleType.text = QStringLiteral("K33 小型轿车");
        form.plateNo.text = QStringLiteral("豫A12345");
        form.standard.length.text = QStringLiteral("4500");
        return true;
    }
    // Always reports the vehicle query as not ok.
    bool vehicleQueryOk() const override { return false; }
};

// Unattended: the automatic cycle prepares each vehicle once, measures it when its command is there,
// and goes on after a failed pass as after a good one.
TEST_F(LaneCycleTest, TheAutomaticCycleMeasuresOneVehicleAfterAnother)
{
    // The lookup is moved into unbuilt before makeCycle, so the new cycle gets it; the reference
    // stays valid because unbuilt owns the object for the whole test.
    auto commands = std::make_unique<CommandLookup>();
    CommandLookup& lookup = *commands;
    unbuilt.lookup = std::move(commands);
    makeCycle();
    cycle->setSystemRunning(true);
    cycle->setBackgroundReady(MeasuringCycle::BackgroundSource::Built);
    // Set before StartAutoCheck so that no start box is shown; the final check expects no box at
    // all.
    session.remoteControl = true;
    workflow::MeasureForm& form = cycle->form();
    cycle->StartAutoCheck();

    struct Vehicle
    {
        const char* serial;
        int speed;
        const char* ended;
    };
    // An over-speed pass first, then a good one, to show that the cycle goes on after a failure.
    for (const Vehicle& v : {Vehicle{"01202612130001", 2 * 1111, "测量未完成（超过限定车速），请重新测量"},
                             Vehicle{"01202612130002", 1111, "测量完成，请打印报表"}}) {
        const QString serial = QString::fromLatin1(v.serial);
        SCOPED_TRACE(v.serial);
        // Ticks without a command keep to one serial number.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.serialNumber.text == serial; }, 5000));
        QTest::qWait(1200);
        EXPECT_EQ(form.serialNumber.text, serial);
        EXPECT_FALSE(cycle->autoCheckBusy());

        // Releases one command; the next tick must fill the form and start a pass within 5 s.
        lookup.commandWaiting = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return cycle->passOutstanding(); }, 5000))
            << form.status.toStdString();
        EXPECT_TRUE(cycle->autoCheckBusy());
        EXPECT_EQ(kestran->UpdateSystemState(), 9);
        drive("K33", v.speed);
        ASSERT_TRUE(waitForPassEnd());
        EXPECT_EQ(form.status, QString::fromUtf8(v.ended));
        // The busy flag clears when the pass ends, whatever its outcome.
        EXPECT_FALSE(cycle->autoCheckBusy());
    }
    // After the second vehicle, the cycle prepares the third serial number on its own.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.serialNumber.text == QLatin1String("01202612130003"); }, 5000));
    cycle->StopAutoCheck();
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
