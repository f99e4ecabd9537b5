// The measuring cycle's rules that need no vehicle on the lane: the real engine without devices (so
// it can never start measuring), a station folder, and the operator played by ScriptedDialogs.
#include "workflow/MeasuringCycle.h"
#include "ScriptedDialogs.h"
#include "Station.h"
#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "engine/Kestran.h"
#include "sys/WallClock.h"
#include "workflow/Session.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <functional>

namespace {

using workflow::MeasuringCycle;
using workflowtest::ScriptedDialogs;

const QDateTime kMorning(QDate(2026, 12, 13), QTime(8, 0, 0));

// A lookup that answers as the test says: nothing, or the vehicle it fills in.
struct ScriptedLookup final : workflow::VehicleLookup
{
    int calls = 0;
    std::function<bool(workflow::MeasureForm&)> answer = [](workflow::MeasureForm&) { return false; };
    bool ok = false;
    bool queryVehicleInfo(workflow::MeasureForm& form) override
    {
        ++calls;
        return answer(form);
    }
    bool vehicleQueryOk() const override { return ok; }
};

// The result file for the control host, as written.
struct RecordingResultFile final : workflow::ResultFile
{
    bool succeeds = true;
    QList<workflow::OutlineResult> written;
    bool write(const workflow::OutlineResult& result) override
    {
        written << result;
        return succeeds;
    }
};

class MeasuringCycleTest : public ::testing::Test
{
protected:
    MeasuringCycleTest()
    {
        session.userName = QStringLiteral("admin");
        session.lineCode = QStringLiteral("01");
        engine.SetWaits(engine::ProcessWaits::None());
        auto lookupOwned = std::make_unique<ScriptedLookup>();
        lookup = lookupOwned.get();
        unbuilt.lookup = std::move(lookupOwned);
        auto resultFileOwned = std::make_unique<RecordingResultFile>();
        resultFile = resultFileOwned.get();
        unbuilt.resultFile = std::move(resultFileOwned);
        cycle = std::make_unique<MeasuringCycle>(
            MeasuringCycle::Environment{engine, nullptr, session, dialogs, clock, unbuilt.peripherals()});
        settings.imageDirectory = QStringLiteral("VMTemp");
        settings.pictureArchive = QStringLiteral("../DataImages");
        settings.commandFolder = QStringLiteral("../command");
        cycle->setSettingsSource([this] { return settings; });
        cycle->connectEngine();
    }

    // The devices were started and a background built.
    void devicesReady()
    {
        cycle->setSystemRunning(true);
        cycle->setBackgroundReady(MeasuringCycle::BackgroundSource::Built);
    }

    static int storedCounter()
    {
        const std::optional<QVariant> stored = config::StoredSetting(config::keys::user::SerialNumber.id);
        return stored ? stored->toInt() : -1;
    }

    workflowtest::Station station;
    workflow::Session session;
    ScriptedDialogs dialogs;
    sys::FixedWallClock clock{kMorning};
    engine::Kestran engine;
    workflow::UnbuiltPeripherals unbuilt;
    ScriptedLookup* lookup = nullptr;
    RecordingResultFile* resultFile = nullptr;
    workflow::WorkflowSettings settings;
    std::unique_ptr<MeasuringCycle> cycle;
};

// The control host gets a status code and never a box; an operator gets the box too.
TEST_F(MeasuringCycleTest, RefusalsLeaveTheirStatusCodeAndShowABoxOnlyToAnOperator)
{
    struct Case
    {
        const char* name;
        std::function<void(MeasuringCycle&)> setUp;
        std::function<void(MeasuringCycle&)> command;
        int code;
        QString status;
        QString box;
    };
    const std::vector<Case> cases = {
        {"new measurement without devices", [](MeasuringCycle&) {},
         [](MeasuringCycle& c) { c.NewMeasurement(); }, 13,
         QStringLiteral("设备未启动，或者环境背景未创建？"),
         QStringLiteral("information|提示|设备未启动，或者环境背景未创建？")},
        {"new measurement without background", [](MeasuringCycle& c) { c.setSystemRunning(true); },
         [](MeasuringCycle& c) { c.NewMeasurement(); }, 13,
         QStringLiteral("设备未启动，或者环境背景未创建？"),
         QStringLiteral("information|提示|设备未启动，或者环境背景未创建？")},
        {"start without a vehicle type",
         [](MeasuringCycle& c) { c.form().vehicleType.text = QStringLiteral("  "); },
         [](MeasuringCycle& c) { c.StartMeasure(); }, 11, QStringLiteral("开始测量前，请选择正确的车型！"),
         QStringLiteral("information|开始测量|开始测量前，请选择正确的车型！")},
        {"start with the devices not ready",
         [](MeasuringCycle& c) { c.form().vehicleType.text = QStringLiteral("H11 重型普通货车"); },
         [](MeasuringCycle& c) { c.StartMeasure(); }, 12,
         QStringLiteral("系统测量遇到问题，请再次尝试启动！"),
         QStringLiteral("information|开始测量|"
                        "设备没有准备就绪，无法开始测量。\n请确保上次测量已完成，测试背景已建立！")},
        {"save with nothing to save", [](MeasuringCycle&) {}, [](MeasuringCycle& c) { c.savedata(); }, 7,
         QStringLiteral("检测信息不全，无法保存，请检查！"), QString()},
    };
    for (const Case& c : cases) {
        for (bool remote : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (remote ? ", remote" : ", local"));
            cycle = std::make_unique<MeasuringCycle>(
                MeasuringCycle::Environment{engine, nullptr, session, dialogs, clock, unbuilt.peripherals()});
            cycle->setSettingsSource([this] { return settings; });
            session.remoteControl = remote;
            dialogs.shown.clear();
            c.setUp(*cycle);
            cycle->form().standard.length.text = QStringLiteral("9600");
            c.command(*cycle);
            EXPECT_EQ(cycle->form().hostStatusCode, c.code);
            EXPECT_EQ(cycle->form().status, c.status);
            EXPECT_EQ(dialogs.shown, remote || c.box.isEmpty() ? QStringList() : QStringList{c.box});
            // A refused command changes no value of the vehicle.
            EXPECT_EQ(cycle->form().standard.length.text, QStringLiteral("9600"));
            EXPECT_FALSE(cycle->passOutstanding());
        }
    }
}

TEST_F(MeasuringCycleTest, NewMeasurementPreparesTheFormForTheNextVehicle)
{
    devicesReady();
    // What the last vehicle left behind.
    workflow::MeasureForm& form = cycle->form();
    form.plateNo.text = QStringLiteral("豫A12345");
    form.standard.length.text = QStringLiteral("9600");
    form.measured.length.text = QStringLiteral("9581");
    form.measured.axisDis[3].text = QStringLiteral("1300");
    form.save.enabled = true;
    form.gauge = 100;
    testsupport::WriteFile(station.file(QStringLiteral("VMTemp/1.jpg")), "the last vehicle");
    cycle->setShowingStoredRecord(true);
    engine.SetMeasureMode(8);

    cycle->NewMeasurement();
    EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130001"));
    EXPECT_EQ(storedCounter(), 2);
    EXPECT_TRUE(form.standard.length.text.isEmpty());
    EXPECT_TRUE(form.measured.length.text.isEmpty());
    EXPECT_TRUE(form.measured.axisDis[3].text.isEmpty());
    EXPECT_EQ(form.plateNo.text, QStringLiteral("豫A12345")) << "vehicle data are fetched anew, not cleared";
    EXPECT_EQ(form.vehicleType.text, QStringLiteral("K10 大型客车"));
    EXPECT_EQ(engine.MeasureMode(), 0);
    EXPECT_FALSE(form.save.enabled);
    EXPECT_TRUE(form.start.enabled);
    EXPECT_EQ(form.gauge, 0);
    EXPECT_FALSE(QFile::exists(station.file(QStringLiteral("VMTemp/1.jpg"))));
    EXPECT_FALSE(cycle->showingStoredRecord());
    EXPECT_EQ(form.view.preset, workflow::View3D::Preset::Front);
    EXPECT_FALSE(form.view.cloud);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    cycle->NewMeasurement();
    EXPECT_EQ(form.serialNumber.text, QStringLiteral("01202612130002"));
    EXPECT_EQ(storedCounter(), 3);

    // The platform hands out the serial number and fills the standard values.
    session.platformConnected = true;
    form.serialNumber.text = QStringLiteral("PLATFORM-SERIAL");
    cycle->NewMeasurement();
    EXPECT_EQ(form.serialNumber.text, QStringLiteral("PLATFORM-SERIAL"));
    EXPECT_EQ(storedCounter(), 3);
    EXPECT_FALSE(form.standard.length.enabled);
    EXPECT_FALSE(form.vehicleOwner.enabled);
    EXPECT_FALSE(form.standard.axisDis[0].enabled);
    EXPECT_TRUE(form.standard.totalWeight.enabled);
    EXPECT_TRUE(form.checkNo.enabled);
}

TEST_F(MeasuringCycleTest, TheVehicleTypeSetsTheEnginesModeAndTheForm)
{
    settings.measureCargoBox = settings.measureSideBoards = true;
    workflow::MeasureForm& form = cycle->form();
    form.standard.leftFender.text = QStringLiteral("600");
    form.standard.cargoBoxLength.text = QStringLiteral("7000");

    EXPECT_TRUE(cycle->VehicleTypeChange(QStringLiteral("H17 重型自卸货车")));
    EXPECT_EQ(engine.MeasureMode(), 8);
    EXPECT_EQ(cycle->vehicleKind(), 8);
    EXPECT_TRUE(form.cargoBoxShown && form.sideBoardsShown);
    EXPECT_TRUE(form.standard.leftFender.enabled && form.measured.cargoBoxHeight.enabled);
    EXPECT_TRUE(form.standard.leftFender.text.isEmpty());
    EXPECT_TRUE(form.standard.cargoBoxLength.text.isEmpty());

    EXPECT_TRUE(cycle->VehicleTypeChange(QStringLiteral("B12 重型厢式半挂车")));
    EXPECT_EQ(engine.MeasureMode(), 3);
    EXPECT_FALSE(form.cargoBoxShown || form.sideBoardsShown);
    EXPECT_FALSE(form.standard.cargoBoxLength.enabled);

    // Fetched data bring the type before the values that belong to it: those stay.
    lookup->answer = [](workflow::MeasureForm& f) {
        f.vehicleType.text = QStringLiteral("H11 重型普通货车");
        f.standard.cargoBoxLength.text = QStringLiteral("7090");
        f.standard.leftFender.text = QStringLiteral("600");
        return true;
    };
    EXPECT_TRUE(cycle->QueryVehicleInfo());
    EXPECT_EQ(engine.MeasureMode(), 0);
    EXPECT_TRUE(form.cargoBoxShown);
    EXPECT_EQ(form.standard.cargoBoxLength.text, QStringLiteral("7090"));
    EXPECT_EQ(form.standard.leftFender.text, QStringLiteral("600"));
}

// The last pass's result or failure, arriving after the operator moved on, never lands in the form.
TEST_F(MeasuringCycleTest, AResultOrAFailureWithoutAPassIsDropped)
{
    devicesReady();
    cycle->NewMeasurement();
    const workflow::MeasureForm before = cycle->form();
    cycle->ScanComplete(9600, 2500, 3200, 600, 600, 2440, 7090, "{an old pass}");
    cycle->FileReadFailed();
    cycle->VehicleSpeedIsOverSpeed();
    cycle->DataError();
    const workflow::MeasureForm& after = cycle->form();
    EXPECT_TRUE(after.measured.length.text.isEmpty());
    EXPECT_FALSE(after.save.enabled);
    EXPECT_TRUE(after.vehicleType.enabled);
    EXPECT_TRUE(after.start.enabled);
    EXPECT_EQ(after.status, before.status);
    EXPECT_TRUE(cycle->resultImageName().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// Every tick of the automatic cycle tries the lookup, but the vehicle gets one serial number.
TEST_F(MeasuringCycleTest, TheAutomaticCycleTakesOneSerialNumberPerVehicle)
{
    devicesReady();
    cycle->StartAutoCheck();
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("information|提示|系统开始侦听控制指令")});
    EXPECT_TRUE(cycle->autoCheckRunning());
    cycle->StopAutoCheck();
    dialogs.shown.clear();

    cycle->AutoCheckTimer();
    cycle->AutoCheckTimer();
    cycle->AutoCheckTimer();
    EXPECT_EQ(lookup->calls, 3);
    EXPECT_EQ(cycle->form().serialNumber.text, QStringLiteral("01202612130001"));
    EXPECT_EQ(storedCounter(), 2);

    // The vehicle's data arrive, but the devices refuse the start: the cycle does not stop for good,
    // and the ticks keep to the same vehicle and number.
    lookup->answer = [](workflow::MeasureForm& f) {
        f.vehicleType.text = QStringLiteral("H11 重型普通货车");
        f.standard.length.text = QStringLiteral("9600");
        return true;
    };
    cycle->AutoCheckTimer();
    EXPECT_EQ(cycle->form().hostStatusCode, 12);
    EXPECT_FALSE(cycle->autoCheckBusy());
    EXPECT_EQ(cycle->form().status, QStringLiteral("系统测量遇到问题，请再次尝试启动！"));
    cycle->AutoCheckTimer();
    EXPECT_EQ(lookup->calls, 5);
    EXPECT_EQ(cycle->form().serialNumber.text, QStringLiteral("01202612130001"));
    // No box ever stood in the way of the ticks, although no control host drives this station.
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // The control host's station is told nothing modal when the cycle starts.
    session.remoteControl = true;
    cycle->StartAutoCheck();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    cycle->StopAutoCheck();
}

TEST(GaugeProgress, FollowsTheVehicleIntoTheGateWithinItsScale)
{
    struct Case
    {
        int length, distance, frontReference, progress;
    } cases[] = {
        {10000, 22000, 22000, 20},  // the front at the side plane: a fifth of the way
        {10000, 17000, 22000, 60},  // half the length through
        {10000, 12000, 22000, 100}, // the whole length through
        {10000, 2000, 22000, 100},  // further than the standard length: not above 100
        {10000, 32000, 22000, 0},   // still before the plane: not below 0
        {3000, 22001, 22000, 20},   // 3001 * 80 / 3000 truncates to 80
        {3000, 18999, 22000, 100},  // -1 * 80 / 3000 truncates toward zero
        {0, 22000, 22000, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(workflow::GaugeProgress(c.length, c.distance, c.frontReference), c.progress)
            << c.length << " " << c.distance;
}

// The operator's offline test replays a recorded truck through the same result handling as a live
// pass, and the result can be saved.
TEST_F(MeasuringCycleTest, OfflineTestShowsARecordedPassThatCanBeSaved)
{
    const QString source = QStringLiteral(KESTRAN_ENGINE_TEST_DATA "/passes/Datas/0/R20240105_174803$");
    const QString prefix = QStringLiteral("Datas/0/R20240105_174803$");
    for (const char* suffix : {"0.rec", "1.rec", "F.rec"})
        ASSERT_TRUE(QFile::copy(source + suffix, station.file(prefix + suffix))) << suffix;
    engine.SetFrontReference(22000);
    devicesReady();
    cycle->NewMeasurement();
    workflow::MeasureForm& form = cycle->form();
    ASSERT_TRUE(cycle->VehicleTypeChange(QStringLiteral("H11 重型普通货车")));
    form.plateNo.text = QStringLiteral("豫A12345");
    form.vin.text = QStringLiteral("LFV2A21K0A3000001");
    form.vehicleOwner.text = QStringLiteral("某某运输公司");
    form.standard.length.text = QStringLiteral("9600");
    form.standard.width.text = QStringLiteral("2500");
    form.standard.height.text = QStringLiteral("3200");

    dialogs.fileToOpen = station.file(prefix + "0.rec");
    session.commandFile = true;
    cycle->OfflineTest();
    EXPECT_EQ(form.status, QStringLiteral("测量完成，请打印报表"));
    // The control host's result file gets what the form shows.
    ASSERT_EQ(resultFile->written.size(), 1);
    EXPECT_EQ(resultFile->written[0].measuredLength, form.measured.length.text);
    EXPECT_EQ(resultFile->written[0].standardHeight, QStringLiteral("3200"));
    EXPECT_EQ(resultFile->written[0].lengthVerdict, 1);
    EXPECT_FALSE(cycle->passOutstanding());
    EXPECT_TRUE(cycle->lastPass().offline);
    EXPECT_EQ(cycle->lastPass().recordPrefix, station.file(prefix));
    EXPECT_NEAR(form.measured.length.text.toInt(), 9600, 96);
    EXPECT_NEAR(form.measured.width.text.toInt(), 2500, 50);
    EXPECT_NEAR(form.measured.height.text.toInt(), 3200, 50);
    EXPECT_FALSE(form.measured.leftFender.text.isEmpty());
    EXPECT_EQ(cycle->verdicts().outline, 1);
    EXPECT_EQ(form.gauge, 100);
    EXPECT_TRUE(form.save.enabled && form.print.enabled);
    EXPECT_FALSE(form.start.enabled);
    EXPECT_TRUE(form.vehicleType.enabled) << "the offline test hands the type back to the operator";
    ASSERT_TRUE(form.view.cloud);
    EXPECT_GT(form.view.cloud->left.size(), 100u);
    EXPECT_EQ(form.view.preset, workflow::View3D::Preset::Top);

    cycle->savedata();
    EXPECT_EQ(form.hostStatusCode, 9) << form.status.toStdString();
    EXPECT_TRUE(cycle->showingStoredRecord());
    QFile front(station.file(prefix + "F.rec"));
    ASSERT_TRUE(front.open(QIODevice::ReadOnly));
    EXPECT_TRUE(front.readAll().endsWith(workflowtest::ResultLineBytes(
        {"%01202612130001", form.measured.length.text, form.measured.width.text, form.measured.height.text,
         "9600", "2500", "3200", "admin", QStringLiteral("XX检测站"), "01", "2026-1213 08:00", "0"})));

    // A result file that cannot be written is said; the result stays on the screen.
    resultFile->succeeds = false;
    dialogs.shown.clear();
    cycle->OfflineTest();
    EXPECT_EQ(form.status, QStringLiteral("系统无法写入测量结果数据！"));
    EXPECT_EQ(dialogs.shown.last(), QStringLiteral("warning|警告|系统无法写入测量结果数据！"));
    EXPECT_TRUE(form.save.enabled);

    // A cancelled dialog leaves nothing to read.
    dialogs.fileToOpen.clear();
    cycle->OfflineTest();
    EXPECT_EQ(form.status, QStringLiteral("测量未完成（FE），请重新测量"));
    EXPECT_FALSE(cycle->passOutstanding());
}

} // namespace
