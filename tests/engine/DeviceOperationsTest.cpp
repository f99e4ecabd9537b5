// The engine's device operations: initialisation and its device masks, the system state, the
// background commands, measuring on and off, shutdown.
#include "FakeDevices.h"
#include "PassFiles.h"
#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace engine;

namespace {

class DeviceOperationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Engine console output goes to a sink that drops it; TearDown resets the sink to nullptr
        // afterwards.
        SetConsoleSink([](std::string_view) {});
        kestran.SetWaits(ProcessWaits::None());
    }
    void TearDown() override { SetConsoleSink(nullptr); }

    void attach(bool distanceSensor = false, bool lightCurtain = false)
    {
        // The flags choose whether the fake lane supplies a distance sensor and a light curtain;
        // front and side scanners are always present.
        kestran.SetDevices(lane.devices(distanceSensor, lightCurtain), &locks.passage);
    }

    // Sets the engine's stored system state the way the station reaches it.
    void store(int state)
    {
        // States 3 and 4 come only from SystemInit, succeeding or failing depending on whether the
        // left scanner connects; connects is then set back to true so later inits succeed. State 7
        // comes from a ReadBackground that finds no files. Any other state is copied from both
        // side scanners through UpdateSystemState.
        switch (state) {
        case 3:
        case 4:
            lane.left->connects = state == 3;
            kestran.SystemInit();
            lane.left->connects = true;
            break;
        case 7:
            kestran.ReadBackground(); // no background files
            break;
        default:
            lane.left->currentState = lane.right->currentState = state;
            kestran.UpdateSystemState();
            break;
        }
        // Fails the test if the route chosen above did not give the requested state.
        ASSERT_EQ(kestran.SystemState(), state);
    }

    testsupport::WorkingDir dir; // no INI file: every setting at its default
    PassageLocks locks;
    fakes::FakeLane lane;
    // Declared last, the engine is destroyed first, while the lane's devices and the passage lock
    // it points to still exist.
    Kestran kestran;
};

struct MaskCase
{
    const char* name;
    bool front, distanceSensor, left, right;
    bool ok;
    int mask;
};

TEST_F(DeviceOperationsTest, SystemInitDeviceMasks)
{
    const MaskCase cases[] = {
        {"front scanner and both sides", true, false, true, true, true, 14},
        {"distance sensor instead of the front scanner", false, true, true, true, true, 7},
        {"no front scanner, no distance sensor", false, false, true, true, false, 0},
        {"left side missing", true, false, false, true, false, 0},
        {"right side missing with the distance sensor", false, true, true, false, false, 0},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine and lane per case, so device calls and the distance-sensor state of one
        // case cannot reach the next.
        Kestran k;
        k.SetWaits(ProcessWaits::None());
        fakes::FakeLane l;
        // devices(true) always supplies a distance sensor; whether it opens is set per case.
        k.SetDevices(l.devices(true), &locks.passage);
        l.front->connects = c.front;
        l.distanceSensor->opens = c.distanceSensor;
        l.left->connects = c.left;
        l.right->connects = c.right;

        // Failure means state 4, a non-empty error, a disconnect on every scanner and no start on
        // the left one; the mask is checked only on success.
        EXPECT_EQ(k.SystemInit(), c.ok);
        if (c.ok) {
            EXPECT_EQ(k.DeviceMask(), c.mask);
            EXPECT_EQ(k.SystemState(), 3);
            EXPECT_TRUE(k.InitError().isEmpty());
            // The sides take their distance from whichever source runs.
            EXPECT_EQ(l.left->front, c.front ? l.front : nullptr);
            EXPECT_EQ(l.left->distanceSensor, c.front ? nullptr : l.distanceSensor);
            EXPECT_EQ(l.front->calls.contains("start"), c.front);
        } else {
            EXPECT_EQ(k.SystemState(), 4);
            EXPECT_FALSE(k.InitError().isEmpty());
            for (const QStringList* calls : {&l.left->calls, &l.right->calls, &l.front->calls})
                EXPECT_TRUE(calls->contains("disconnect"));
            EXPECT_FALSE(l.left->calls.contains("start"));
        }
    }
}

TEST_F(DeviceOperationsTest, DistanceSensorLeftRunningMakesMask15)
{
    // The distance sensor only starts when the front scanner fails, and only Shutdown clears it:
    // a second initialisation without one, with the front scanner back, finds all four.
    attach(true);
    lane.front->connects = false;
    // Front down: the distance sensor starts and the mask is 7. With the front back, the second
    // init finds all four (15) but keeps the sensor as the sides' source.
    ASSERT_TRUE(kestran.SystemInit());
    EXPECT_EQ(kestran.DeviceMask(), 7);
    lane.front->connects = true;
    ASSERT_TRUE(kestran.SystemInit());
    EXPECT_EQ(kestran.DeviceMask(), 15);
    EXPECT_FALSE(lane.front->calls.contains("start")) << "the distance sensor stays the source";
    EXPECT_EQ(lane.left->distanceSensor, lane.distanceSensor);

    // Shutdown drops the distance sensor, so the next init with the front scanner gives 14 again.
    kestran.Shutdown();
    EXPECT_FALSE(kestran.DistanceSensorPresent());
    ASSERT_TRUE(kestran.SystemInit());
    EXPECT_EQ(kestran.DeviceMask(), 14);
}

TEST_F(DeviceOperationsTest, DeviceThatDoesNotStartFailsTheInitialisation)
{
    attach();
    // A right scanner that refuses to start fails the init after the left one is ready, and the
    // error names the right scanner.
    lane.right->starts = false;
    EXPECT_FALSE(kestran.SystemInit());
    EXPECT_EQ(kestran.SystemState(), 4);
    EXPECT_FALSE(kestran.RightReady());
    EXPECT_TRUE(kestran.LeftReady());
    EXPECT_TRUE(kestran.InitError().contains("right scanner"));

    lane.right->starts = true;
    lane.front->starts = false;
    // The left's calls are cleared so the check below sees only this second init.
    lane.left->calls.clear();
    EXPECT_FALSE(kestran.SystemInit());
    EXPECT_FALSE(kestran.FrontReady());
    EXPECT_FALSE(lane.left->calls.contains("start")) << "the front scanner starts first";
}

TEST_F(DeviceOperationsTest, BeamWindowOutsideTheTablesIsRejected)
{
    struct WindowCase
    {
        const char* key;
        int value;
        const char* scanner;
    };
    const WindowCase cases[] = {{"LeftEnd", 600, "左侧雷达"},
                                {"RightStart", -3, "右侧雷达"},
                                {"RightRotate", 30, "右侧雷达"}, // 500 - 1 + 30 > 528
                                {"LeftStart", 500, "左侧雷达"},  // not below the end
                                {"FrontEnd", 529, "前置雷达"}};
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case writes a single key, so every other setting keeps its default and only this
        // value can fail the check.
        dir.write("RAR4ezerIdarav.ini",
                  QStringLiteral("[Calibration]\n%1=%2\n").arg(c.key).arg(c.value).toUtf8());
        Kestran k;
        k.SetWaits(ProcessWaits::None());
        fakes::FakeLane l;
        k.SetDevices(l.devices(), &locks.passage);
        QSignalSpy processing(&k, &Kestran::Processing);
        EXPECT_FALSE(k.SystemInit());
        EXPECT_EQ(k.SystemState(), 4);
        EXPECT_TRUE(k.InitError().contains(QString::number(c.value))) << k.InitError().toStdString();
        // Exactly one Processing message, starting with the label in c.scanner, and an error
        // quoting the bad value.
        ASSERT_EQ(processing.count(), 1);
        EXPECT_TRUE(processing[0][0].toString().startsWith(QString::fromUtf8(c.scanner)));
        const fakes::FakeSide* bad = QString(c.key).startsWith("Left")    ? l.left
                                     : QString(c.key).startsWith("Right") ? l.right
                                                                          : nullptr;
        // A bad side window stops that side from starting. A bad front window fails before the
        // front or left scanner starts.
        if (bad)
            EXPECT_FALSE(bad->calls.contains("start"));
        else
            EXPECT_FALSE(l.front->calls.contains("start") || l.left->calls.contains("start"));
    }
}

// "FrontEnd" is also the RSL 430's window end (up to 900): a front sensor without a beam window of its
// own is not held to the beam tables.
TEST_F(DeviceOperationsTest, ASweepingFrontSensorTakesAFrontEndPastTheBeamTables)
{
    dir.write("RAR4ezerIdarav.ini", "[Calibration]\nFrontEnd=885\n");
    attach();
    // The front fake reports no beam window of its own, so 885 is not checked against the tables.
    lane.front->beamWindow = false;
    EXPECT_TRUE(kestran.SystemInit()) << kestran.InitError().toStdString();
    EXPECT_TRUE(lane.front->calls.contains("start"));
}

TEST_F(DeviceOperationsTest, SettingsReachTheDevices)
{
    dir.write("RAR4ezerIdarav.ini", "[Calibration]\nLeftStart=270\nLeftEnd=490\nLeftRotate=2\nFrontX=7000\n"
                                    "FrontY=1500\nFront2Start=23000\n[LED]\nLimitVelocity=2000\n");
    attach();
    ASSERT_TRUE(kestran.SystemInit());
    EXPECT_EQ(lane.left->startBeam, 270);
    EXPECT_EQ(lane.left->endBeam, 490);
    EXPECT_EQ(lane.left->rotation, 2);
    // RightStart is not in the file, so 265 is the right scanner's default start beam.
    EXPECT_EQ(lane.right->startBeam, 265);
    EXPECT_TRUE(lane.front->calls.contains("geometry:7000,1500"));
    EXPECT_EQ(lane.front->idle, 23000);
    // Front2Start reaches both the front scanner's idle value and the engine's front reference.
    EXPECT_EQ(kestran.FrontReference(), 23000);
    EXPECT_EQ(kestran.SpeedLimit(), 2000.0f);
}

TEST_F(DeviceOperationsTest, LightCurtainProblemsOnlyWarn)
{
    const struct
    {
        int result;
        const char* text;
    } cases[] = {{1, "光幕串口无法打开！"}, {2, "光幕线程无法打开！"}, {3, "光幕无数据！"}, {0, nullptr}};
    for (const auto& c : cases) {
        Kestran k;
        k.SetWaits(ProcessWaits::None());
        fakes::FakeLane l;
        k.SetDevices(l.devices(false, true), &locks.passage);
        k.SetKingpinEnabled(true);
        // Result codes 1 to 3 each give one Processing text and one DeviceWarning with the title
        // given; the init still succeeds. Code 0 gives neither signal.
        l.lightCurtain->initResult = c.result;
        QSignalSpy processing(&k, &Kestran::Processing);
        QSignalSpy warning(&k, &Kestran::DeviceWarning);
        EXPECT_TRUE(k.SystemInit());
        ASSERT_EQ(processing.count(), c.text ? 1 : 0);
        ASSERT_EQ(warning.count(), c.text ? 1 : 0);
        if (c.text) {
            EXPECT_EQ(processing[0][0].toString(), QString::fromUtf8(c.text));
            EXPECT_EQ(warning[0][0].toString(), QString::fromUtf8("提示"));
        }
    }
}

struct StateCase
{
    int left, right, stored, expected;
};

TEST_F(DeviceOperationsTest, SystemStateFollowsTheSideScannersInOrder)
{
    // The same engine carries its stored state from case to case, which is why store sets it
    // before each one.
    attach();
    // Stopped before building, building before ready, both ready before measuring, measuring before
    // stopped; anything else keeps the stored state.
    const StateCase cases[] = {{1, 9, 6, 1}, {5, 1, 6, 1}, {5, 6, 3, 5}, {9, 5, 6, 5},
                               {6, 6, 9, 6}, {6, 9, 6, 9}, {8, 9, 6, 9}, {8, 6, 9, 8},
                               {3, 6, 3, 3}, {2, 3, 4, 4}, {3, 3, 7, 7}};
    for (const StateCase& c : cases) {
        // store runs before the side states are set, because its default branch overwrites them.
        store(c.stored);
        lane.left->currentState = c.left;
        lane.right->currentState = c.right;
        EXPECT_EQ(kestran.UpdateSystemState(), c.expected) << c.left << " " << c.right << " " << c.stored;
    }
}

TEST_F(DeviceOperationsTest, MeasuringStartsAndStopsOnlyFromItsStates)
{
    attach(false, true);
    kestran.SetKingpinEnabled(true);
    for (int stored : {1, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(stored);
        store(stored);
        const int sides = lane.left->state();
        // Starting is allowed from stored states 6, 8 and 9, stopping only from 6 and 8. The three
        // allowed starts explain the three light-curtain reads counted at the end.
        const bool mayStart = stored == 6 || stored == 8 || stored == 9;
        // The front is set to acquiring so that a start shows as its move to measuring.
        lane.front->currentState = kStateAcquiring;
        EXPECT_EQ(kestran.StartMeasuring(), mayStart);
        EXPECT_EQ(lane.left->state(), mayStart ? kStateMeasuring : sides);
        EXPECT_EQ(lane.front->state(), mayStart ? kStateMeasuring : kStateAcquiring);

        // The state is stored again because a successful start has changed it.
        store(stored);
        const bool mayStop = stored == 6 || stored == 8;
        const int before = lane.right->state();
        EXPECT_EQ(kestran.StopMeasuring(), mayStop);
        EXPECT_EQ(lane.right->state(), mayStop ? kStateNotMeasuring : before);
    }
    EXPECT_EQ(lane.lightCurtain->calls.count("read"), 3) << "once per start";
}

TEST_F(DeviceOperationsTest, BackgroundFromGeometryOrLiveScans)
{
    dir.write("RAR4ezerIdarav.ini", "[Calibration]\nLeftX=6500\nLeftY=4000\n");
    Kestran k; // reads the detection areas when made
    k.SetWaits(ProcessWaits::None());
    fakes::FakeLane l;
    k.SetDevices(l.devices(), &locks.passage);
    ASSERT_TRUE(k.SystemInit());

    // Live scans: only from state 3.
    EXPECT_TRUE(k.BuildBackground());
    EXPECT_EQ(k.SystemState(), 5);
    EXPECT_TRUE(l.left->calls.contains("reset"));
    l.left->calls.clear();
    EXPECT_TRUE(k.BuildBackground());
    EXPECT_FALSE(l.left->calls.contains("reset"));

    // With HaveBK the lane geometry, whatever the state.
    dir.write("RAR4ezerIdarav.ini", "[Calibration]\nHaveBK=1\n");
    // The file is rewritten mid-test and HaveBK takes effect here. The left still gets LeftX/LeftY
    // read when the engine was made, and the right gets 6000,4500, which were never in the file.
    EXPECT_TRUE(k.BuildBackground());
    EXPECT_TRUE(l.left->calls.contains("geometry:6500,4000"));
    EXPECT_TRUE(l.right->calls.contains("geometry:6000,4500"));
    // Geometry set by call overrides both; the right now gets 3,4.
    k.SetBackgroundGeometry(1, 2, 3, 4);
    k.BuildBackground();
    EXPECT_TRUE(l.right->calls.contains("geometry:3,4"));
}

TEST_F(DeviceOperationsTest, ReadBackgroundNeedsBothFiles)
{
    attach();
    dir.write("Background/Left.bkg", "265\t500\n");
    // Both scanners are asked to load their file even though only the left one exists; the failure
    // leaves state 7.
    EXPECT_FALSE(kestran.ReadBackground());
    EXPECT_EQ(kestran.SystemState(), 7);
    EXPECT_TRUE(lane.left->calls.contains("load:Background/Left.bkg"));
    EXPECT_TRUE(lane.right->calls.contains("load:Background/Right.bkg"));
    dir.write("Background/Right.bkg", "265\t500\n");
    EXPECT_TRUE(kestran.ReadBackground());
    // With both files present the engine reaches state 6.
    EXPECT_EQ(kestran.SystemState(), 6);
}

TEST_F(DeviceOperationsTest, ShutdownStopsEveryDevice)
{
    attach(true, true);
    kestran.SetKingpinEnabled(true);
    // The front fails so that the distance sensor is running and Shutdown has it to stop too.
    lane.front->connects = false;
    ASSERT_TRUE(kestran.SystemInit());
    ASSERT_TRUE(lane.distanceSensor->running);
    EXPECT_TRUE(kestran.Shutdown());
    EXPECT_FALSE(lane.distanceSensor->running);
    for (const QStringList* calls : {&lane.left->calls, &lane.right->calls, &lane.front->calls}) {
        EXPECT_TRUE(calls->contains("stop"));
        EXPECT_TRUE(calls->contains("disconnect"));
    }
    EXPECT_TRUE(lane.lightCurtain->calls.contains("stopReading"));
    EXPECT_TRUE(lane.lightCurtain->calls.contains("close"));
    EXPECT_FALSE(kestran.LeftReady() || kestran.RightReady() || kestran.DistanceSensorPresent());
    // With every device stopped, UpdateSystemState reports 1.
    EXPECT_EQ(kestran.UpdateSystemState(), 1);
}

TEST_F(DeviceOperationsTest, RecordedGeometryGoesBackToItsScanner)
{
    attach();
    testpass::SideFile right;
    right.isLeft = false;
    right.offset = 1708;
    right.height = 5000;
    right.background = {4100, 4200, 4300, 4400, 4500};
    dir.write("pass$0.rec", right.bytes());
    // A side file marked not left goes only to the right scanner, with offset, height and
    // background passed on unchanged.
    ASSERT_TRUE(kestran.ReadSideFile("pass$0.rec"));
    ASSERT_TRUE(lane.right->recorded);
    EXPECT_FALSE(lane.left->recorded);
    EXPECT_EQ(lane.right->recorded->offset, 1708);
    EXPECT_EQ(lane.right->recorded->height, 5000);
    EXPECT_EQ(lane.right->recorded->background, right.background);
}

} // namespace
