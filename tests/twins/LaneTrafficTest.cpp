// The lane the three scanner twins share: what each scanner sees over time, and the vehicles'
// comings and goings.
#include "twins/LaneTraffic.h"
#include "sim/Lane.h"
#include "sim/LaneModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using twins::LaneScanner;
using twins::LaneTraffic;
using twins::VehicleOrder;

namespace {

constexpr double kStart = 5000.0; // a clock reading; only differences matter

twins::Rod4Ranges Scan(const LaneTraffic& traffic, LaneScanner scanner, double time)
{
    const sim::Lane& lane = traffic.lane();
    twins::Rod4ScanRequest request;
    request.time = time;
    if (scanner == LaneScanner::Front) {
        request.firstBeam = lane.front.startBeam;
        request.endBeam = lane.front.endBeam;
    } else {
        request.firstBeam = lane.left.startBeam;
        request.endBeam = lane.left.endBeam;
    }
    twins::Rod4Ranges ranges{};
    traffic.Fill(scanner, request, ranges);
    return ranges;
}

std::vector<uint16_t> Window(const twins::Rod4Ranges& r, int first, int end)
{
    return {r.begin() + first, r.begin() + end};
}

bool SideSeesObject(const LaneTraffic& traffic, bool isLeft, double time)
{
    const sim::SideScannerSetup& s = isLeft ? traffic.lane().left : traffic.lane().right;
    const auto r = Scan(traffic, isLeft ? LaneScanner::Left : LaneScanner::Right, time);
    return sim::DetectSideObject(s, sim::SideBackground(s), Window(r, s.startBeam, s.endBeam), 5);
}

std::optional<int> FrontDistance(const LaneTraffic& traffic, double time)
{
    const sim::FrontScannerSetup& f = traffic.lane().front;
    const auto r = Scan(traffic, LaneScanner::Front, time);
    return sim::DetectFrontObject(f, sim::FrontBackground(f), Window(r, f.startBeam, f.endBeam));
}

TEST(LaneTraffic, EmptyLaneIsTheBackgroundTheDriversCompute)
{
    const LaneTraffic traffic(sim::DefaultLane(), 4000);
    const sim::SideScannerSetup& left = traffic.lane().left;
    const std::vector<int> background = sim::SideBackground(left);
    const auto r = Scan(traffic, LaneScanner::Left, kStart);
    for (int i = 0; i < left.beamCount(); ++i)
        ASSERT_LE(std::abs(r[left.startBeam + i] - background[i]), traffic.lane().rangeNoise + 1)
            << "beam " << i;
    EXPECT_FALSE(SideSeesObject(traffic, false, kStart));
    EXPECT_FALSE(FrontDistance(traffic, kStart));
}

TEST(LaneTraffic, OnlyTheRequestedBeamsAreFilled)
{
    const LaneTraffic traffic(sim::DefaultLane(), 4000);
    twins::Rod4Ranges r;
    r.fill(7);
    traffic.Fill(LaneScanner::Right, {1, kStart, 300, 310}, r);
    EXPECT_EQ(r[299], 7);
    EXPECT_NE(r[300], 7);
    EXPECT_NE(r[309], 7);
    EXPECT_EQ(r[310], 7);
}

TEST(LaneTraffic, AllScannersFollowOneVehicle)
{
    LaneTraffic traffic(sim::DefaultLane(), 4000);
    std::string error;
    const auto v = traffic.Add({"H11", 2000, 7, {}}, kStart, error);
    ASSERT_TRUE(v) << error;
    EXPECT_NEAR(v->gate - v->start, 2.0, 0.1) << "4 m at 2 m/s";
    EXPECT_GT(v->clear, v->gate);
    EXPECT_GT(v->leave, v->clear);

    // Before it appears and after it has gone, nothing is seen.
    EXPECT_FALSE(SideSeesObject(traffic, true, kStart - 0.1));
    EXPECT_FALSE(FrontDistance(traffic, kStart - 0.1));
    EXPECT_FALSE(FrontDistance(traffic, v->leave + 0.01));

    // In the gate both sides see it at the same moment, and the front scanner reads the distance
    // to its front: Front2Start less what it has driven past the gate.
    const double mid = (v->gate + v->clear) / 2;
    EXPECT_TRUE(SideSeesObject(traffic, true, mid));
    EXPECT_TRUE(SideSeesObject(traffic, false, mid));
    const auto distance = FrontDistance(traffic, mid);
    ASSERT_TRUE(distance);
    EXPECT_NEAR(*distance, traffic.lane().front.toSidePlane - v->model->schedule().FrontPosition(mid), 100);

    // While approaching, the front distance falls.
    const auto early = FrontDistance(traffic, v->start + 1.0);
    ASSERT_TRUE(early);
    EXPECT_GT(*early, *distance + 1000);

    // Gone from the side scanners once its rear has passed.
    EXPECT_FALSE(SideSeesObject(traffic, true, v->clear + 0.2));
}

TEST(LaneTraffic, ReportsEachVehicleOnceWhenItAppearsAndWhenItGoes)
{
    LaneTraffic traffic(sim::DefaultLane(), 4000);
    std::string error;
    const auto first = traffic.Add({"K33", 5000, {}, {}}, kStart, error);
    const auto second = traffic.Add({"K31", 5000, {}, {}}, kStart + 10, error);
    ASSERT_TRUE(first && second) << error;
    EXPECT_EQ(first->seed, 1u) << "the default seed is the vehicle's number";
    EXPECT_EQ(second->seed, 2u);
    EXPECT_EQ(traffic.NextChange(), kStart);

    EXPECT_TRUE(traffic.TakeStarted(kStart - 1).empty());
    ASSERT_EQ(traffic.TakeStarted(kStart).size(), 1u);
    EXPECT_TRUE(traffic.TakeStarted(kStart).empty());
    EXPECT_EQ(traffic.NextChange(), first->leave);

    EXPECT_TRUE(traffic.TakeGone(first->leave - 0.01).empty());
    const auto gone = traffic.TakeGone(first->leave);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].id, first->id);
    EXPECT_EQ(traffic.Vehicles().size(), 1u);
    EXPECT_EQ(traffic.NextChange(), kStart + 10);
}

TEST(LaneTraffic, TwoVehiclesAreSeenTogether)
{
    LaneTraffic traffic(sim::DefaultLane(), 4000);
    std::string error;
    const auto truck = traffic.Add({"H11", 2000, 1, {}}, kStart, error);
    ASSERT_TRUE(truck) << error;
    // A car appears 1 m behind the truck's rear; half a second later the truck still spans the gate
    // and the car is 1 m further behind. The car is the later one: taking its scan alone would show
    // an empty gate and a far front distance.
    const double length = truck->model->vehicle().length();
    const auto car = traffic.Add({"K33", 2000, 2, {}}, kStart + (length + 1000) / 2000, error);
    ASSERT_TRUE(car) << error;
    const double t = car->start + 0.5;
    ASSERT_LT(truck->gate, t);
    ASSERT_LT(t, truck->clear);
    EXPECT_TRUE(SideSeesObject(traffic, true, t));
    EXPECT_TRUE(SideSeesObject(traffic, false, t));
    const auto distance = FrontDistance(traffic, t);
    ASSERT_TRUE(distance);
    EXPECT_NEAR(*distance, traffic.lane().front.toSidePlane - truck->model->schedule().FrontPosition(t), 100);
}

TEST(LaneTraffic, RefusesWhatItCannotDrive)
{
    LaneTraffic traffic(sim::DefaultLane(), 4000);
    const VehicleOrder orders[] = {
        {"X99", 1111, {}, {}},
        {"K33", 10, {}, {}},
        {"K33", 1e6, {}, {}},
        {"K33", std::nan(""), {}, {}},
        {"B12", 1111, {}, 2000},
        // Longer than the room between the gate and the front scanner.
        {"B12", 1111, {}, 21500},
    };
    for (const VehicleOrder& o : orders) {
        std::string error;
        EXPECT_FALSE(traffic.Add(o, kStart, error)) << o.kind << " " << o.speed;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(traffic.Vehicles().empty());
}

} // namespace
