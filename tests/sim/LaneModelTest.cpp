#include "sim/LaneModel.h"
#include "sim/VehicleKinds.h"

#include "config/ProfileIni.h"
#include "pass/BeamTables.h"
#include "pass/VehicleModes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sim;

namespace {

Lane quietLane()
{
    Lane lane = DefaultLane();
    lane.rangeNoise = 0;
    return lane;
}

// A vehicle made of one box, 2 m wide and 2 m high, 1 m long.
Vehicle boxVehicle()
{
    Vehicle v;
    v.kind = "box";
    v.truth.length = 1000;
    v.truth.width = 2000;
    v.truth.height = 2000;
    v.parts.push_back({0, 1000, Box(-1000, 1000, 0, 2000), {}});
    return v;
}

PassSchedule steady(double speed = 1000)
{
    PassSchedule s;
    s.startTime = 100;
    s.startPosition = -500;
    s.speed = speed;
    s.variation = 0;
    s.bounce = 0;
    return s;
}

// The lane point a range stands for, with the same transform as the engine's conversion.
Point lanePoint(const SideScannerSetup& s, int beam, int range)
{
    const int k = s.startBeam + beam + s.rotation;
    const double sign = s.isLeft ? 1 : -1;
    return {sign * range * engine::BeamCos()[k] - s.offset, s.height - range * engine::BeamSin()[k]};
}

} // namespace

// With nothing in the gate every beam reads exactly the background computed from the detection
// area, so the side and front object tests see nothing.
TEST(LaneModelTest, EmptyLaneReadsTheGeometricBackground)
{
    const LaneModel model(quietLane(), boxVehicle(), steady(), 1);
    const double before = 100; // the box is still 500 mm before the side plane
    for (const bool left : {true, false}) {
        const auto ranges = model.SideScan(left, before);
        const auto& background = model.SideBackgroundOf(left);
        ASSERT_EQ(ranges.size(), background.size());
        for (size_t i = 0; i < ranges.size(); ++i)
            EXPECT_EQ(int(ranges[i]), background[i]) << (left ? "left" : "right") << " beam " << i;
    }

    Lane noisy = DefaultLane();
    const LaneModel withNoise(noisy, boxVehicle(), steady(), 1);
    for (const bool left : {true, false})
        EXPECT_FALSE(DetectSideObject(left ? noisy.left : noisy.right, withNoise.SideBackgroundOf(left),
                                      withNoise.SideScan(left, before), 2));
}

// Every beam of a scan through the box ends on the box, the road or the far lane boundary, the top
// of the box is seen by both scanners, and each scanner sees its own flank of the box.
TEST(LaneModelTest, BoxInThePlaneGivesRangesOnItsSurface)
{
    const Lane lane = quietLane();
    const PassSchedule schedule = steady();
    const LaneModel model(lane, boxVehicle(), schedule, 1);
    const double inside = schedule.TimeAtPosition(500);
    for (const bool left : {true, false}) {
        const SideScannerSetup& s = left ? lane.left : lane.right;
        const auto ranges = model.SideScan(left, inside);
        int onTop = 0, onFlank = 0;
        for (int i = 0; i < s.beamCount(); ++i) {
            const Point p = lanePoint(s, i, ranges[size_t(i)]);
            const bool road = std::fabs(p.y) <= 2;
            const bool boundary = std::fabs(std::fabs(p.x - s.x()) - s.areaX) <= 2;
            const bool top = std::fabs(p.y - 2000) <= 2 && std::fabs(p.x) <= 1001;
            const bool flank = std::fabs(std::fabs(p.x) - 1000) <= 2 && p.y <= 2001;
            EXPECT_TRUE(road || boundary || top || flank) << "beam " << i << " at " << p.x << ", " << p.y;
            onTop += top;
            onFlank += flank && (p.x > 0) == left;
        }
        EXPECT_GT(onTop, 50);
        EXPECT_GT(onFlank, 2);
        EXPECT_TRUE(DetectSideObject(s, model.SideBackgroundOf(left), ranges, 5));
    }
}

// The body rises and falls on its springs: the top of the box seen by a side scanner moves by the
// bounce either way over a bounce period, the road does not.
TEST(LaneModelTest, BodyRisesAndFallsOnItsSprings)
{
    const Lane lane = quietLane();
    PassSchedule schedule = steady(100);
    schedule.bounce = 4;
    const LaneModel model(lane, boxVehicle(), schedule, 1);
    const SideScannerSetup& s = lane.left;
    const double inside = schedule.TimeAtPosition(500);
    double lowest = 1e9, highest = -1e9;
    for (int step = 0; step < 20; ++step) {
        const double t = inside + step * schedule.bouncePeriod / 20;
        const auto ranges = model.SideScan(true, t);
        for (int i = 0; i < s.beamCount(); ++i) {
            const Point p = lanePoint(s, i, ranges[size_t(i)]);
            if (std::fabs(p.x) < 500 && p.y > 1000) {
                lowest = std::min(lowest, p.y);
                highest = std::max(highest, p.y);
            }
            if (std::fabs(p.x) > 1500 && p.y < 1000) {
                EXPECT_NEAR(p.y, 0, 2) << "beam " << i;
            }
        }
    }
    EXPECT_NEAR(lowest, 2000 - schedule.bounce, 1.5);
    EXPECT_NEAR(highest, 2000 + schedule.bounce, 1.5);
}

// The front scanner's reading follows the vehicle's front: Front2Start when the front reaches the
// side plane, falling by the distance driven; the schedule's inverse agrees with it.
TEST(LaneModelTest, FrontDistanceFollowsTheSchedule)
{
    const Lane lane = DefaultLane();
    const PassSchedule schedule = PassSchedule{};
    const LaneModel model(lane, *MakeVehicle("H11"), schedule, 5);
    for (const double position : {0.0, 1000.0, 4000.0, 9000.0}) {
        const double t = schedule.TimeAtPosition(position);
        EXPECT_NEAR(schedule.FrontPosition(t), position, 0.01);
        const double reading = model.FrontDistance(t);
        // The reading comes from the latest front scan, at most one scan period old.
        const double now = lane.front.toSidePlane - position;
        EXPECT_GE(reading, now - lane.rangeNoise - 1);
        EXPECT_LE(reading, now + 1.1 * schedule.speed * lane.scanPeriod + lane.rangeNoise + 1);
    }
    const double t0 = schedule.TimeAtPosition(0), t1 = schedule.TimeAtPosition(4000);
    EXPECT_NEAR(4000 / (t1 - t0), schedule.speed, schedule.speed * schedule.variation + 1);
}

// A seed fixes every reading; another seed changes the noise only.
TEST(LaneModelTest, ReadingsAreDeterminedByTheSeed)
{
    const PassSchedule schedule;
    const LaneModel a(DefaultLane(), *MakeVehicle("K33"), schedule, 42);
    const LaneModel b(DefaultLane(), *MakeVehicle("K33"), schedule, 42);
    const LaneModel c(DefaultLane(), *MakeVehicle("K33"), schedule, 43);
    const double t = schedule.TimeAtPosition(2000);
    EXPECT_EQ(a.SideScan(true, t), b.SideScan(true, t));
    EXPECT_EQ(a.FrontScan(t), b.FrontScan(t));
    EXPECT_NE(a.SideScan(true, t), c.SideScan(true, t));
    int largest = 0;
    const auto x = a.SideScan(false, t), y = c.SideScan(false, t);
    for (size_t i = 0; i < x.size(); ++i)
        largest = std::max(largest, std::abs(int(x[i]) - int(y[i])));
    EXPECT_LE(largest, 2 * DefaultLane().rangeNoise);
}

// The curtain sees the coupling: all beams blocked where the fifth wheel carries the trailer,
// only the tractor frame and the trailer's underside in front of it, nothing behind the vehicle.
TEST(LaneModelTest, LightCurtainSeesTheCoupling)
{
    const Lane lane = DefaultLane();
    const PassSchedule schedule;
    const Vehicle semi = *MakeVehicle("B12");
    const LaneModel model(lane, semi, schedule, 1);
    auto blocked = [&](double station) {
        int count = 0;
        for (const std::uint8_t byte : model.LightCurtainBytes(schedule.TimeAtPosition(station)))
            for (int bit = 0; bit < 8; ++bit)
                count += !(byte & (1 << bit));
        return count;
    };
    const int kingpin = *semi.truth.kingpinStation;
    EXPECT_EQ(blocked(kingpin), lane.curtain.beams());
    EXPECT_LT(blocked(kingpin - 700), 70);
    EXPECT_EQ(blocked(-100), 0);
    EXPECT_EQ(blocked(semi.length() + 100), 0);

    const auto frame = model.LightCurtainFrame(schedule.TimeAtPosition(kingpin));
    ASSERT_EQ(frame.size(), size_t(kLightCurtainFrameSize));
    EXPECT_EQ(frame[0], kLightCurtainFrameStart);
    for (int i = 0; i < lane.curtain.rayBytes; ++i)
        EXPECT_EQ(frame[size_t(kLightCurtainBeamOffset + i)], 0) << "beam byte " << i;
}

TEST(LaneModelTest, VehiclesCarryTheModeOfTheirTypeCode)
{
    for (const std::string& kind : VehicleKinds()) {
        const auto v = MakeVehicle(kind);
        ASSERT_TRUE(v) << kind;
        EXPECT_EQ(v->mode, engine::ModeForTypeCode(kind));
        EXPECT_GT(v->truth.length, 0);
    }
    EXPECT_FALSE(MakeVehicle("Z99"));
}

// Station folders prepared for the simulated lane get the gantry the passes are recorded with.
TEST(LaneModelTest, IniFileCarriesTheGantry)
{
    testsupport::WorkingDir dir;
    const QString ini = dir.file("RAR4ezerIdarav.ini");
    dir.write("RAR4ezerIdarav.ini", "[LED]\nLimitVelocity=1389\n");
    const Lane lane = DefaultLane();
    ASSERT_TRUE(WriteLaneIni(ini, lane));
    auto read = [&](const char* key) { return config::ProfileIntFrom(ini, "Calibration", key, -1); };
    EXPECT_EQ(read("HeightLeft"), 5000);
    EXPECT_EQ(read("OffsetLeft"), -1708);
    EXPECT_EQ(read("OffsetRight"), 1708);
    EXPECT_EQ(read("LeftStart"), 265);
    EXPECT_EQ(read("RightEnd"), 500);
    EXPECT_EQ(read("LeftX"), lane.left.areaX);
    EXPECT_EQ(read("RightY"), 5000);
    EXPECT_EQ(read("Front2Start"), lane.front.toSidePlane);
    EXPECT_EQ(read("HeightFront"), lane.front.height);
    EXPECT_EQ(read("HaveBK"), 1);
    EXPECT_EQ(config::ProfileStringFrom(ini, "LED", "LimitVelocity", ""), "1389");
}

// The sweeping front sensor hangs 5.5 m above the lane centre: straight down it sees the road, level
// the far end of the detection area, and in between the upright front of the vehicle.
TEST(LaneModelTest, FrontSweepSeesTheRoadTheFarEndAndTheVehicleFront)
{
    const Lane lane = quietLane();
    PassSchedule still = steady(0);
    still.startPosition = lane.sweep.toSidePlane - 20000;
    const LaneModel model(lane, boxVehicle(), still, 1);
    EXPECT_DOUBLE_EQ(model.TrueSweepDistance(100), 20000);
    std::uint16_t r[4] = {};
    // 0 and 45 degrees: the road; 76 degrees: the box's front, 513 mm above the road
    // (5500 - 20000 / tan 76 deg); 90 degrees: the far end, 25 m ahead.
    model.FrontSweepScan(100, 0, 45, std::span(r, 2));
    EXPECT_EQ(r[0], 5500);
    EXPECT_EQ(r[1], 7778);
    model.FrontSweepScan(100, 76, 14, std::span(r, 2));
    EXPECT_EQ(r[0], 20612);
    EXPECT_EQ(r[1], 25000);
    // Before the box reaches the detection area the 76-degree beam ends on the road.
    PassSchedule far = still;
    far.startPosition = lane.sweep.toSidePlane - 30000;
    LaneModel(lane, boxVehicle(), far, 1).FrontSweepScan(100, 76, 1, std::span(r, 1));
    EXPECT_EQ(r[0], 22734);
}
