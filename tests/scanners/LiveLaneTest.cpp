// The live cycle end to end in one process: the simulated lane's three scanner twins (the lane server
// of lanesim serve) streaming in real time, the real scanner drivers and the engine, vehicles driven
// through the gate.
#include "config/StationPaths.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "pass/ConsoleOut.h"
#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"
#include "support/LiveTruth.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "twins/LaneServer.h"
#include "twins/Rod4Faults.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace engine;

namespace {

constexpr double kWalkingPace = 1111; // mm/s, 4 km/h
constexpr double kPassTimeoutS = 60;

// The lane for a test: its gantry, its scan rate, the side scanners' protocol and the scanners' waits.
struct LaneSetup
{
    sim::Lane lane = sim::DefaultLane();
    double rateHz = 25;
    scanners::ScannerWaits waits = Waits();
    twins::Rod4Format sideFormat = twins::Rod4Format::AsciiPolar;

    // No fixed waits; a lost link is opened again after a fifth of a second.
    static scanners::ScannerWaits Waits()
    {
        scanners::ScannerWaits w = scanners::ScannerWaits::None();
        w.reconnectFirstMs = 200;
        w.reconnectLongestMs = 1000;
        return w;
    }
};

class LiveLaneTest : public ::testing::Test
{
protected:
    explicit LiveLaneTest(LaneSetup setup = {}) : setup_(std::move(setup)) {}

    void SetUp() override
    {
        SetConsoleSink([](std::string_view) {});
        startLane();
        ASSERT_TRUE(server);
        QString error;
        ASSERT_TRUE(twins::WriteLaneServerIni(dir.file("RAR4ezerIdarav.ini"), *server, &error))
            << error.toStdString();
        for (int mode : {0, 1})
            QDir().mkpath(QStringLiteral("Datas/%1").arg(mode));
        gate::GateWaits waits = gate::GateWaits::None();
        waits.scanners = setup_.waits;
        lane = std::make_unique<gate::GateDevices>(waits);
        kestran = &lane->kestran();
        kestran->SetImageDirectory({});
    }
    void TearDown() override
    {
        lane.reset();
        SetConsoleSink(nullptr);
    }

    // The three scanners on one free port, as the station's settings want them.
    void startLane()
    {
        twins::LaneServerOptions options;
        options.lane = setup_.lane;
        options.rateHz = setup_.rateHz;
        options.sideFormat = setup_.sideFormat;
        // The vehicle appears where the front scanner already sees it, so that a pass takes little time.
        options.approachMm = 1000;
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            uint16_t port = 0;
            {
                sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
                port = sys::LocalPort(probe.get());
            }
            options.scanners = {{{"127.0.60.3", port}, {"127.0.60.4", port}, {"127.0.60.5", port}}};
            auto candidate = std::make_unique<twins::LaneServer>(options, nullptr);
            std::string error;
            if (candidate->Start(error))
                server = std::move(candidate);
        }
    }

    void startWithGeometryBackground()
    {
        ASSERT_TRUE(kestran->SystemInit()) << kestran->InitError().toStdString();
        EXPECT_EQ(kestran->DeviceMask(), 14);
        kestran->BuildBackground(); // the lane's settings ask for the lane geometry
        ASSERT_EQ(kestran->UpdateSystemState(), 6);
        // A vehicle is only seen once the scanners send.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return lane->left()->counters().scans > 0 && lane->right()->counters().scans > 0 &&
                       lane->front()->counters().scans > 0;
            },
            5000));
    }

    // Starts measuring, drives the vehicle through the gate and waits until the evaluation has ended.
    PassReport drive(const char* kind, double speed, const std::function<void()>& duringPass = {})
    {
        const std::optional<sim::Vehicle> vehicle = sim::MakeVehicle(kind);
        EXPECT_TRUE(vehicle);
        kestran->SetMeasureMode(vehicle->mode);
        kestran->UpdateSystemState();
        EXPECT_TRUE(kestran->StartMeasuring());
        QObject context;
        PassReportRecorder recorder(*kestran, &context);
        QSignalSpy in(kestran, &Kestran::VehicleIn);
        twins::VehicleOrder order;
        order.kind = kind;
        order.speed = speed;
        std::string error;
        const std::optional<int> id = server->Drive(order, sys::Now(), error);
        EXPECT_TRUE(id) << error;
        for (const twins::LaneVehicle& v : server->traffic().Vehicles())
            if (id && v.id == *id)
                model = v.model;
        if (duringPass) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return in.count() > 0; }, 10000));
            duringPass();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.ended(); }, int(kPassTimeoutS * 1000)))
            << "the pass did not end";
        // The evaluation holds the passage lock until it returns.
        {
            std::lock_guard passage(lane->locks().passage);
        }
        QCoreApplication::processEvents();
        PassReport report = recorder.finish();
        report.path = kestran->RecordPrefix();
        EXPECT_EQ(in.count(), 1);
        return report;
    }

    // The recorded pass evaluated again by the operator's offline test on a fresh engine.
    PassReport replay(const QString& prefix, int mode)
    {
        Kestran offline;
        offline.SetWaits(ProcessWaits::None());
        offline.SetImageDirectory({});
        offline.SetFrontReference(setup_.lane.front.toSidePlane);
        offline.SetMeasureMode(mode);
        PassReport r = EvaluatePass(offline, prefix);
        r.path = prefix;
        return r;
    }

    void checkAgainstTruth(const PassReport& r)
    {
        testsupport::ExpectLivePassMatchesTruth(r, sim::VehicleTruthJson(*model, 7, false));
    }

    void expectNoScanLost()
    {
        for (const auto counters :
             {lane->left()->counters(), lane->right()->counters(), lane->front()->counters()}) {
            EXPECT_GT(counters.scans, 0u);
            EXPECT_EQ(counters.missed, 0u);
        }
    }

    LaneSetup setup_;
    testsupport::WorkingDir dir;
    std::unique_ptr<twins::LaneServer> server;
    std::shared_ptr<const sim::LaneModel> model; // of the last vehicle driven
    std::unique_ptr<gate::GateDevices> lane;
    Kestran* kestran = nullptr;
};

void expectSameResult(PassReport live, PassReport offline)
{
    // Every evaluation draws its pictures under a name of its own.
    live.imagename.clear();
    offline.imagename.clear();
    EXPECT_EQ(PassReportToJson(live), PassReportToJson(offline));
}

TEST_F(LiveLaneTest, TruckAndCarAreMeasuredAsTheyPass)
{
    startWithGeometryBackground();
    for (const char* kind : {"H11", "K33"}) {
        SCOPED_TRACE(kind);
        const PassReport live = drive(kind, kWalkingPace);
        ASSERT_TRUE(live.scanComplete) << PassReportToJson(live);
        const int mode = sim::MakeVehicle(kind)->mode;
        EXPECT_TRUE(live.path.startsWith(QStringLiteral("Datas//%1//R").arg(mode)));
        for (const char* suffix : {"0.rec", "1.rec", "F.rec"})
            EXPECT_TRUE(QFile::exists(live.path + suffix)) << suffix;
        EXPECT_GT(live.leftProfiles, 50);
        EXPECT_GT(live.rightProfiles, 50);
        // The lane's vehicles drive at the pace with a wobble of 2 %.
        EXPECT_NEAR(std::max(live.leftMaxSpeed, live.rightMaxSpeed), kWalkingPace, 0.05 * kWalkingPace);
        checkAgainstTruth(live);
        expectSameResult(live, replay(live.path, mode));

        // Reading the pass back leaves both side scanners ready for the next vehicle.
        EXPECT_EQ(kestran->UpdateSystemState(), 6);
        EXPECT_EQ(lane->front()->state(), kStateNotMeasuring);
    }
    expectNoScanLost();
}

// The right scanner only looks down at the lane's right edge, outside the car.
class OneSidedLaneTest : public LiveLaneTest
{
protected:
    static LaneSetup RightSeesOnlyTheEdge()
    {
        LaneSetup setup;
        setup.lane.right.endBeam = 280;
        return setup;
    }
    OneSidedLaneTest() : LiveLaneTest(RightSeesOnlyTheEdge()) {}
};

TEST_F(OneSidedLaneTest, VehicleSeenByOneScannerOnlyOpensAndClosesAPassThatFails)
{
    startWithGeometryBackground();
    const PassReport r = drive("K33", kWalkingPace);
    EXPECT_EQ(r.events.value(0), "VehicleOut");
    EXPECT_GT(r.leftProfiles, 50);
    EXPECT_EQ(r.rightProfiles, 0);
    EXPECT_TRUE(QFile::exists(r.path + "0.rec")) << "the blind side records its header all the same";
    // A side without a profile gives no width: the pass is no measurement.
    EXPECT_EQ(r.events.last(), "DataError");
}

TEST_F(LiveLaneTest, FastVehicleIsOverTheSpeedLimit)
{
    startWithGeometryBackground();
    const PassReport r = drive("K33", 2 * kWalkingPace);
    EXPECT_FALSE(r.scanComplete);
    EXPECT_TRUE(r.events.contains("VehicleSpeedIsOverSpeed"));
    EXPECT_GT(std::max(r.leftMaxSpeed, r.rightMaxSpeed), kestran->SpeedLimit());
    EXPECT_EQ(kestran->SpeedLimit(), 1389.0f);
}

// The side scanners in the protocol setting's default, binary scans.
class BinaryLaneTest : public LiveLaneTest
{
protected:
    static LaneSetup Binary()
    {
        LaneSetup setup;
        setup.sideFormat = twins::Rod4Format::Binary;
        return setup;
    }
    BinaryLaneTest() : LiveLaneTest(Binary()) {}
};

TEST_F(BinaryLaneTest, TruckAndCarAreMeasuredAsWithAsciiScans)
{
    QSettings ini(dir.file("RAR4ezerIdarav.ini"), QSettings::IniFormat);
    ASSERT_EQ(ini.value("Connection/Protocol").toString(), "BINARY");
    startWithGeometryBackground();
    for (const char* kind : {"H11", "K33"}) {
        SCOPED_TRACE(kind);
        const PassReport live = drive(kind, kWalkingPace);
        ASSERT_TRUE(live.scanComplete) << PassReportToJson(live);
        EXPECT_NEAR(std::max(live.leftMaxSpeed, live.rightMaxSpeed), kWalkingPace, 0.05 * kWalkingPace);
        checkAgainstTruth(live);
        expectSameResult(live, replay(live.path, sim::MakeVehicle(kind)->mode));
    }
    expectNoScanLost();
}

// Faults of the scanners' links against what becomes of the pass and of the lane. A link that is lost
// comes back by itself: the next vehicle is measured without anybody starting the devices again.
class LaneFaultTest : public LiveLaneTest
{
protected:
    static LaneSetup QuicklyImpatient()
    {
        LaneSetup setup;
        setup.waits.linkSilenceMs = 800;
        return setup;
    }
    LaneFaultTest() : LiveLaneTest(QuicklyImpatient()) {}

    bool linksUp() const
    {
        return lane->left()->linkUp() && lane->right()->linkUp() && lane->front()->linkUp();
    }
};

TEST_F(LaneFaultTest, FaultsDuringAPass)
{
    struct Case
    {
        const char* name;
        twins::LaneScanner scanner;
        const char* fault; // nullptr: the scanner's link is taken down for a second
        bool completes;
    };
    const Case cases[] = {
        {"link drop mid-pass", twins::LaneScanner::Left, "drop", false},
        {"stall shorter than the watchdog", twins::LaneScanner::Right, "stall:once:400", true},
        {"framed junk instead of scans", twins::LaneScanner::Right, "junk", false},
        {"distance source lost mid-pass", twins::LaneScanner::Front, nullptr, false},
    };
    startWithGeometryBackground();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int lossesBefore =
            lane->left()->linkLosses() + lane->right()->linkLosses() + lane->front()->linkLosses();
        const PassReport r = drive("K33", kWalkingPace, [&] {
            QTest::qWait(1500);
            if (c.fault) {
                std::string reply = server->Execute(std::string("fault ") +
                                                    twins::LaneScannerName(c.scanner) + " " + c.fault);
                EXPECT_EQ(reply.substr(0, 2), "ok") << reply;
            } else {
                server->TakeOffline(c.scanner);
                QTest::qWait(1000);
                std::string error;
                EXPECT_TRUE(server->BringOnline(c.scanner, error)) << error;
            }
            if (std::string(c.fault ? c.fault : "") == "junk") {
                // Lost after the watchdog, while the vehicle is still in the gate.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !lane->right()->linkUp(); }, 5000));
                server->Execute("fault right none");
            }
        });
        const int losses =
            lane->left()->linkLosses() + lane->right()->linkLosses() + lane->front()->linkLosses();
        if (c.completes) {
            EXPECT_TRUE(r.scanComplete) << PassReportToJson(r);
            EXPECT_EQ(losses, lossesBefore);
            checkAgainstTruth(r);
        } else {
            EXPECT_FALSE(r.scanComplete);
            EXPECT_EQ(r.events.value(0), "VehicleOut");
            EXPECT_EQ(r.events.last(), "DataError") << PassReportToJson(r);
            EXPECT_GT(losses, lossesBefore);
        }
        // The links come back by themselves; the next vehicle is measured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return linksUp(); }, 15000));
        const PassReport next = drive("K33", kWalkingPace);
        EXPECT_TRUE(next.scanComplete) << PassReportToJson(next);
        checkAgainstTruth(next);
    }
    EXPECT_GE(lane->left()->reconnections(), 1);
    EXPECT_GE(lane->right()->reconnections(), 1);
    EXPECT_GE(lane->front()->reconnections(), 1);
}

class FastLaneTest : public LiveLaneTest
{
protected:
    FastLaneTest() : LiveLaneTest(LaneSetup{sim::DefaultLane(), 500}) {}
};

TEST_F(FastLaneTest, BackgroundFromLiveScansIsSavedAndReadBack)
{
    ASSERT_TRUE(kestran->SystemInit());
    QSignalSpy leftOk(lane->left(), &scanners::ROD4Scanner::BackgroundOK);
    QSignalSpy rightOk(lane->right(), &scanners::ROD4Scanner::BackgroundOK);
    kestran->BuildBackgroundFromLiveScans();
    EXPECT_EQ(kestran->SystemState(), 5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kestran->UpdateSystemState() == 6; }, 10000));
    EXPECT_EQ(leftOk.count(), 1);
    EXPECT_EQ(rightOk.count(), 1);
    // The empty lane's range noise averages out to within a millimetre.
    for (const auto& [scanner, setup] :
         {std::pair{lane->left(), setup_.lane.left}, std::pair{lane->right(), setup_.lane.right}}) {
        const std::vector<int> live = scanner->background();
        const std::vector<int> geometry = sim::SideBackground(setup);
        ASSERT_EQ(live.size(), geometry.size());
        for (size_t i = 0; i < live.size(); ++i)
            ASSERT_NEAR(live[i], geometry[i], 2) << "beam " << i;
    }
    const std::vector<int> built = lane->right()->background();

    // Started again, the scanners take the saved backgrounds.
    kestran->Shutdown();
    ASSERT_TRUE(kestran->SystemInit());
    EXPECT_EQ(kestran->UpdateSystemState(), 3);
    EXPECT_TRUE(kestran->ReadBackground());
    EXPECT_EQ(kestran->UpdateSystemState(), 6);
    EXPECT_EQ(lane->right()->background(), built);
    expectNoScanLost();
}

} // namespace
