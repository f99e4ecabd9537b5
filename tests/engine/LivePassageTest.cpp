// The passage state of the live cycle: object-in histories, the edges of a passage and what they do to
// the devices, the profile lists.
#include "FakeDevices.h"
#include "PassFiles.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "pass/ConsoleOut.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

using namespace engine;

namespace {

class LivePassageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Processing is run with ProcessWaits::None so that the tests do not pause.
        kestran.SetWaits(ProcessWaits::None());
        // The lane's pointers keep reaching the fakes after the DeviceSet has moved into the
        // engine.
        kestran.SetDevices(lane.devices(), &locks.passage);
    }

    // One measuring scan of a side: its object flag into the engine, as the scanner's thread does.
    bool scan(fakes::FakeSide& side, bool object)
    {
        side.object = object;
        // UpdatePassage is called under the passage mutex, as the scanner's thread would call it.
        std::lock_guard passage(locks.passage);
        // The result is true while the passage is open after this scan, and false once it has
        // closed or never opened.
        return kestran.UpdatePassage(side, Kestran::kPassageWindow);
    }

    testsupport::WorkingDir dir;
    PassageLocks locks;
    fakes::FakeLane lane;
    Kestran kestran;
};

TEST_F(LivePassageTest, OneObjectScanKeepsThePassageOpenFor29FurtherScans)
{
    QSignalSpy in(&kestran, &Kestran::VehicleIn);
    EXPECT_FALSE(scan(*lane.left, false));
    EXPECT_TRUE(scan(*lane.left, true));
    EXPECT_EQ(in.count(), 1);
    // The object leaves the window of the left history on its 29th object-free scan.
    for (int i = 1; i <= 28; ++i)
        ASSERT_TRUE(scan(*lane.left, false)) << "further scan " << i;
    // One object scan followed by 28 empty scans still counts as in; the 29th empty scan is the
    // one that closes the passage.
    EXPECT_FALSE(scan(*lane.left, false));
    EXPECT_TRUE(kestran.VehicleWasIn()) << "the falling edge lasts until the next scan";
    EXPECT_FALSE(scan(*lane.left, false));
    EXPECT_FALSE(kestran.VehicleWasIn());
    EXPECT_EQ(in.count(), 1);
}

TEST_F(LivePassageTest, EitherSideKeepsThePassageOpen)
{
    // The right side never sees the vehicle: the left alone opens and closes the passage.
    EXPECT_TRUE(scan(*lane.left, true));
    // Forty empty scans on the right neither open nor close anything, because only a side that has
    // seen the object holds the passage.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(scan(*lane.right, false));
    // The loop runs 28 times; the 29th empty left scan on the next line closes the passage.
    for (int i = 1; i < 29; ++i)
        ASSERT_TRUE(scan(*lane.left, false));
    EXPECT_FALSE(scan(*lane.left, false));

    // With both sides seeing it, the side that saw it last decides.
    EXPECT_TRUE(scan(*lane.left, true));
    EXPECT_TRUE(scan(*lane.right, true));
    // Here 29 empty left scans are not enough, because the right side saw the object after the
    // left did.
    for (int i = 0; i < 29; ++i)
        ASSERT_TRUE(scan(*lane.left, false));
    for (int i = 1; i < 29; ++i)
        ASSERT_TRUE(scan(*lane.right, false));
    EXPECT_FALSE(scan(*lane.right, false));
}

TEST_F(LivePassageTest, RisingEdgeNamesThePassAndStartsTheRecordings)
{
    // The measure mode becomes the directory in the prefix; mode 3 gives "Datas//3//R…".
    kestran.SetMeasureMode(3);
    scan(*lane.left, true);
    const QString prefix = kestran.RecordPrefix();
    EXPECT_TRUE(prefix.startsWith("Datas//3//R")) << prefix.toStdString();
    EXPECT_TRUE(prefix.endsWith("$"));
    // The rising edge resets the distance extremes to 0 for the largest and 25000 for the
    // smallest.
    EXPECT_EQ(kestran.LargestDistance(), 0);
    EXPECT_EQ(kestran.SmallestDistance(), 25000);
    // Each of the three scanners got exactly one record call, all with the same prefix.
    for (const QStringList* calls : {&lane.left->calls, &lane.right->calls, &lane.front->calls})
        EXPECT_EQ(calls->filter("record:"), QStringList{"record:" + prefix});

    // A new vehicle type during the passage does not move its files.
    kestran.SetMeasureMode(1);
    // An object scan while the passage is already open is not a new rising edge, so nothing is
    // renamed or restarted.
    scan(*lane.right, true);
    EXPECT_EQ(kestran.RecordPrefix(), prefix);
    EXPECT_EQ(lane.left->calls.filter("record:").size(), 1);
}

TEST_F(LivePassageTest, FallingEdgeStopsRecordingAndMeasuring)
{
    // The devices are put into measuring first so that the switch to kStateNotMeasuring at the
    // falling edge can be seen.
    for (auto* side : {lane.left, lane.right})
        side->startMeasuring();
    lane.front->startMeasuring();
    scan(*lane.left, true);
    // One object scan plus 28 empty ones still leaves the passage open, so no recording has been
    // stopped yet.
    for (int i = 0; i < 28; ++i)
        scan(*lane.left, false);
    EXPECT_FALSE(lane.left->calls.contains("stopRecording"));
    EXPECT_EQ(lane.left->state(), kStateMeasuring);

    EXPECT_FALSE(scan(*lane.left, false));
    for (const QStringList* calls : {&lane.left->calls, &lane.right->calls, &lane.front->calls})
        EXPECT_EQ(calls->count("stopRecording"), 1);
    EXPECT_EQ(lane.left->state(), kStateNotMeasuring);
    EXPECT_EQ(lane.right->state(), kStateNotMeasuring);
    EXPECT_EQ(lane.front->state(), kStateNotMeasuring);
}

TEST_F(LivePassageTest, KingpinPassesRecordAndStopTheLightCurtain)
{
    // A separate engine and lane are used, because the fixture's lane was built without a light
    // curtain.
    Kestran withCurtain;
    fakes::FakeLane curtainLane;
    withCurtain.SetDevices(curtainLane.devices(false, true), &locks.passage);
    withCurtain.SetKingpinEnabled(true);
    curtainLane.left->object = true;
    withCurtain.UpdatePassage(*curtainLane.left, Kestran::kPassageWindow);
    curtainLane.left->object = false;
    for (int i = 0; i < 29; ++i)
        withCurtain.UpdatePassage(*curtainLane.left, Kestran::kPassageWindow);
    // The curtain's full call list in order: one record call at the rising edge, then
    // stopRecording and running:0 at the falling edge.
    EXPECT_EQ(curtainLane.lightCurtain->calls,
              (QStringList{"record:" + withCurtain.RecordPrefix(), "stopRecording", "running:0"}));
}

TEST_F(LivePassageTest, FirstProfileOfAPassageEmptiesThePreviousLists)
{
    lane.left->profile.points = {{100, 200}, {110, 210}};
    lane.left->profile.edge = 110;
    lane.left->profile.distance = 15000;
    lane.right->profile.points = {{-100, 200}};

    // A profile is appended only when UpdatePassage reports the passage as open, as the live loop
    // does.
    auto appendScan = [&](fakes::FakeSide& side) {
        std::lock_guard passage(locks.passage);
        side.object = true;
        if (kestran.UpdatePassage(side, Kestran::kPassageWindow))
            kestran.AppendCurrentProfile(side.isLeft());
    };
    appendScan(*lane.left);
    appendScan(*lane.right);
    // The scans go left, right, left, so the lists end up with two left profiles and one right
    // profile.
    appendScan(*lane.left);
    ASSERT_EQ(kestran.LeftProfiles().size(), 2u);
    ASSERT_EQ(kestran.RightProfiles().size(), 1u);
    EXPECT_EQ(kestran.LeftProfiles()[0].points.size(), 2u);
    EXPECT_EQ(kestran.LeftProfiles()[0].edge, 110);
    EXPECT_EQ(kestran.LeftProfiles()[0].distance, 15000);
    // Profiles taken from the right scanner carry side = false.
    EXPECT_FALSE(kestran.RightProfiles()[0].side);

    // The passage ends; its lists stay until the first profile of the next one.
    for (int i = 0; i < 29; ++i) {
        scan(*lane.left, false);
        scan(*lane.right, false);
    }
    EXPECT_EQ(kestran.LeftProfiles().size(), 2u);
    // The first append of the next passage empties both lists before adding to them, so the left
    // list is cleared even though only the right side scanned.
    appendScan(*lane.right);
    EXPECT_TRUE(kestran.LeftProfiles().empty());
    EXPECT_EQ(kestran.RightProfiles().size(), 1u);
}

TEST_F(LivePassageTest, LostSideNoLongerHoldsThePassage)
{
    scan(*lane.left, true);
    scan(*lane.right, false);
    std::lock_guard passage(locks.passage);
    // The right side never saw the object, so losing the left side closes the passage.
    // SideLinkLost returns false and stops the recordings.
    EXPECT_FALSE(kestran.SideLinkLost(*lane.left));
    EXPECT_TRUE(kestran.VehicleWasIn()) << "the loss is the passage's falling edge";
    EXPECT_EQ(lane.left->calls.count("stopRecording"), 1);
}

// A live passage from its rising edge on the left to its falling edge, evaluated as the scanner's
// thread does; `during` runs while the vehicle is in the gate, `files` writes the pass's files.
PassReport LivePass(Kestran& kestran, fakes::FakeLane& lane, PassageLocks& locks,
                    const std::function<void()>& during,
                    const std::function<void(const QString&)>& files = {})
{
    // A QObject owned by this function, passed to the PassReportRecorder; the recorder is built
    // from the engine and this context and is finished to give the report.
    QObject context;
    PassReportRecorder recorder(kestran, &context);
    // The lock is held for the whole pass, including ProcessPass.
    std::lock_guard passage(locks.passage);
    lane.left->object = true;
    kestran.UpdatePassage(*lane.left, Kestran::kPassageWindow);
    if (during)
        during();
    // The files are written under the engine's own prefix, so ProcessPass reads them from where
    // the pass recorded.
    if (files)
        files(kestran.RecordPrefix());
    lane.left->object = false;
    // Twenty-nine empty scans after the single object scan close the passage.
    for (int i = 0; i < 29; ++i)
        kestran.UpdatePassage(*lane.left, Kestran::kPassageWindow);
    kestran.ProcessPass();
    return recorder.finish();
}

TEST_F(LivePassageTest, PassThatCannotBeTrustedEndsWithDataError)
{
    struct Case
    {
        const char* name;
        std::function<void(fakes::FakeLane&)> before; // before the rising edge
        std::function<void(fakes::FakeLane&)> during; // during the passage
        const char* text;
    };
    const Case cases[] = {
        {"a side lost its link",
         {},
         [](fakes::FakeLane& l) { ++l.left->losses; },
         "左侧雷达连接中断，测量不成功！"},
        {"a side lost and came back",
         {},
         [](fakes::FakeLane& l) { ++l.right->losses; },
         "右侧雷达连接中断，测量不成功！"},
        {"the front scanner lost its link",
         {},
         [](fakes::FakeLane& l) { ++l.front->losses; },
         "前置雷达连接中断，测量不成功！"},
        {"a side was not connected at the rising edge",
         [](fakes::FakeLane& l) { l.right->up = false; },
         {},
         "右侧雷达连接中断，测量不成功！"},
        {"a recording could not be written",
         {},
         [](fakes::FakeLane& l) { l.front->recordingSound = false; },
         "测量数据无法保存，测量不成功！"},
    };
    // Each case gets its own engine and lane so that losses and flags do not carry over between
    // cases; only the mutex is shared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kestran kestran;
        fakes::FakeLane lane;
        kestran.SetWaits(ProcessWaits::None());
        kestran.SetDevices(lane.devices(), &locks.passage);
        // Runs before the rising edge, for example to leave a side disconnected when the passage
        // opens.
        if (c.before)
            c.before(lane);
        // Runs between the rising and falling edges, where link losses and recording failures
        // count against the pass.
        const PassReport r = LivePass(kestran, lane, locks, [&] {
            if (c.during)
                c.during(lane);
        });
        // A failed pass reports VehicleOut, then a Processing event with its message, then
        // DataError, in that order.
        EXPECT_EQ(r.events,
                  (QStringList{"VehicleOut", "Processing:" + QString::fromUtf8(c.text), "DataError"}));
        EXPECT_FALSE(r.scanComplete);
        EXPECT_FALSE(kestran.PassFault().isEmpty());
    }
}

TEST_F(LivePassageTest, LinkLostWhileTheGateIsEmptyDoesNotFailTheNextPass)
{
    // The losses happen before the rising edge, so they must not count against the pass that
    // follows.
    ++lane.left->losses;
    lane.front->losses = 3;
    // Datas/0 is created so that the default mode's pass can get as far as reading its files.
    QDir().mkpath("Datas/0");
    const PassReport r = LivePass(kestran, lane, locks, {});
    EXPECT_FALSE(r.dataError) << r.events.join(", ").toStdString();
    EXPECT_TRUE(r.fileReadFailed) << "the fakes record nothing; the pass got as far as reading it";
}

// What a live pass's files show is checked too: a side without profiles, an outline no vehicle has.
// The same files evaluated offline give what they always gave.
TEST_F(LivePassageTest, LivePassWithoutDataOrOutlineFails)
{
    SetConsoleSink([](std::string_view) {});
    QDir().mkpath("Datas/0");
    struct Case
    {
        const char* name;
        int rightScans;
        int speed; // mm/s; 0: the distance never changes
        const char* text;
    };
    const Case cases[] = {
        {"the right side saw nothing", 0, 1000, "右侧雷达未扫描到车辆，测量不成功！"},
        {"the distance never moved", 40, 0, "测量结果超出合理范围，测量不成功！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Kestran kestran;
        fakes::FakeLane lane;
        kestran.SetWaits(ProcessWaits::None());
        kestran.SetImageDirectory({});
        kestran.SetDevices(lane.devices(), &locks.passage);
        QString prefix;
        const PassReport r = LivePass(kestran, lane, locks, {}, [&](const QString& p) {
            prefix = p;
            testpass::SideFile left, right;
            left.end = right.end = 275;
            right.isLeft = false;
            right.offset = 1708;
            for (int i = 0; i < 40; ++i) {
                // A worked example: speed 1000 at i = 10 gives 20000 − 400 = 19600 mm. Speed 0
                // keeps every scan at 20000.
                const int distance = 20000 - int(c.speed * i * 0.04);
                left.scan(100.0 + i * 0.04, distance, testpass::Ranges(10, 3000));
                // With rightScans = 0 the right file holds no scans at all.
                if (i < c.rightScans)
                    right.scan(100.0 + i * 0.04, distance, testpass::Ranges(10, 3000));
            }
            // The left side's recording goes to prefix + "1.rec" and the right side's to prefix +
            // "0.rec".
            dir.write(p + "1.rec", left.bytes());
            dir.write(p + "0.rec", right.bytes());
        });
        EXPECT_EQ(r.events.last(), "DataError");
        EXPECT_TRUE(r.events.contains("Processing:" + QString::fromUtf8(c.text)))
            << r.events.join(", ").toStdString();

        // A fresh engine with no devices evaluates the same prefix offline; these checks pass
        // there, so the failures come from the live-only checks.
        Kestran offline;
        offline.SetWaits(ProcessWaits::None());
        offline.SetImageDirectory({});
        const PassReport replayed = EvaluatePass(offline, prefix);
        EXPECT_FALSE(replayed.dataError);
        EXPECT_TRUE(replayed.scanComplete);
    }
    SetConsoleSink(nullptr);
}

TEST_F(LivePassageTest, ResetPassageEmptiesTheHistories)
{
    scan(*lane.left, true);
    // The reset clears the history and the prefix while the vehicle is still counted as in.
    kestran.ResetPassage();
    EXPECT_FALSE(kestran.IsVehicleIn());
    EXPECT_TRUE(kestran.RecordPrefix().isEmpty());
    // The object scan before the reset no longer counts: one empty scan leaves the gate empty.
    EXPECT_FALSE(scan(*lane.left, false));
    EXPECT_FALSE(kestran.VehicleWasIn());
}

} // namespace
