#include "ProfileLists.h"
#include "engine/Kestran.h"

#include <gtest/gtest.h>

using namespace engine;
using testpass::Column;
using testpass::Profile;

namespace {

class OutlineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kestran.SetWaits(ProcessWaits::None());
        kestran.SetMeasureStartOverride(0);
    }
    ProfileList& left() { return kestran.LeftProfiles(); }
    ProfileList& right() { return kestran.RightProfiles(); }

    Kestran kestran;
};

// A body profile: ten points low enough (y <= 1000) to count as body for the mirror trimming.
ScanProfile Body(int distance, bool isLeft = true)
{
    return Profile(distance, Column(isLeft ? 1200 : -1200, 100, 10), isLeft);
}

} // namespace

TEST_F(OutlineTest, LeadingJumpIsDroppedOnlyFromLongLists)
{
    // The third profile is 600 mm farther than the first: a jump of the distance source at the start.
    for (const auto& [count, kept] : {std::pair{100, 100}, {101, 99}}) {
        left().clear();
        for (int i = 0; i < count; ++i)
            left().push_back(Body(i == 2 ? 10600 : 10000 - i));
        right() = {Body(10000, false)};
        kestran.SetMeanEdges(1200, -1200);
        kestran.TrimMirrorProfiles();
        EXPECT_EQ(int(left().size()), kept) << count;
    }
}

TEST_F(OutlineTest, MirrorOnlyProfilesAreTrimmedFromTheLeadingEnd)
{
    // Centre band is |x| <= 600 around 0 here; mirror points sit far out and high.
    kestran.SetMeanEdges(1200, -1200);
    auto mirrorWith = [](int inBand, bool isLeft) {
        std::vector<ProfilePoint> points = Column(isLeft ? 1500 : -1500, 2000, 5);
        for (int i = 0; i < inBand; ++i)
            points.push_back({0, 2500.0 + i});
        return points;
    };
    left() = {Profile(9000, mirrorWith(6, true)), Profile(8900, mirrorWith(7, true)), Body(8800)};
    right() = {Profile(9000, mirrorWith(0, false), false), Profile(8900, mirrorWith(1, false), false),
               Body(8800, false)};
    kestran.TrimMirrorProfiles();
    ASSERT_EQ(left().size(), 2u); // six in the band: trimmed; seven: body
    EXPECT_EQ(left().front().distance, 8900);
    ASSERT_EQ(right().size(), 2u); // one point in the band keeps a right profile
    EXPECT_EQ(right().front().distance, 8900);

    // An increasing list is trimmed from its end.
    left() = {Body(8800), Profile(9000, mirrorWith(0, true))};
    kestran.TrimMirrorProfiles();
    EXPECT_EQ(left().size(), 1u);
}

TEST_F(OutlineTest, MeasureStartOneSkipsTrimmingButNotMarking)
{
    kestran.SetMeasureStartOverride(1);
    kestran.SetMeanEdges(1200, -1200);
    left() = {Profile(9000, Column(2500, 2000, 3))};
    for (int i = 1; i < 40; ++i)
        left().push_back(Body(9000 - 100 * i));
    right() = {Body(9000, false)};
    kestran.TrimMirrorProfiles();
    EXPECT_EQ(left().size(), 40u);
    kestran.MarkMirrorZone(true);
    EXPECT_TRUE(left()[0].excluded);
    ASSERT_EQ(kestran.LeftMirrorProfiles().size(), 1u);
    EXPECT_EQ(kestran.LeftMirrorProfiles()[0].distance, 9000);
}

TEST_F(OutlineTest, MirrorZoneMarksWideProfilesNearTheFront)
{
    // Distances 9000 .. 5100; the cut lies span/8 = 487 behind the widest early profile.
    for (int i = 0; i < 40; ++i) {
        const bool mirror = i == 3 || i == 4;
        left().push_back(Profile(9000 - 100 * i, Column(mirror ? 1500 : 1200, 500, 10)));
    }
    right() = {Body(9000, false)};
    kestran.MarkMirrorZone(true);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(left()[i].excluded, i == 3 || i == 4) << i;
    EXPECT_EQ(kestran.LeftMirrorProfiles().size(), 2u);

    // Marking again starts a fresh mirror list.
    kestran.MarkMirrorZone(true);
    EXPECT_EQ(kestran.LeftMirrorProfiles().size(), 2u);
}

TEST_F(OutlineTest, OutlineTakesWidthFromBodyAndHeightFromEverything)
{
    left() = {Profile(9000, Column(1300, 500, 5)), Profile(8000, Column(1250, 500, 30))};
    left()[0].excluded = true; // a mirror: wider, but excluded
    left().push_back(Profile(6000, {}));
    right() = {Profile(8500, Column(-1240, 500, 5), false), Profile(0, Column(-1100, 500, 5), false)};
    kestran.SetFrontReference(21000);
    kestran.ComputeOutline(false);
    const auto [width, height, length] = kestran.Dimensions();
    EXPECT_FLOAT_EQ(width, 1250 + 1240);
    EXPECT_FLOAT_EQ(height, 500 + 2900);
    EXPECT_FLOAT_EQ(length, 3000);
    EXPECT_EQ(kestran.FrontLength(), 21000 - 8500); // zero distances are not the nearest

    right().clear();
    kestran.ComputeOutline(false);
    EXPECT_EQ(kestran.FrontLength(), 21000 - 30000);
    left().clear();
    kestran.ComputeOutline(false);
    EXPECT_FLOAT_EQ(std::get<2>(kestran.Dimensions()), -30000);
}

TEST_F(OutlineTest, DumpTruckWidthOnlyFromTheRearHalf)
{
    // The tipper body (rear half) is narrower than the cab.
    left() = {Profile(9000, Column(1300, 500, 5)), Profile(8000, Column(1200, 500, 5)),
              Profile(5000, Column(1150, 500, 5))};
    right() = {Profile(9000, Column(-1300, 500, 5), false), Profile(5000, Column(-1150, 500, 5), false)};
    kestran.ComputeOutline(true);
    EXPECT_FLOAT_EQ(std::get<0>(kestran.Dimensions()), 1150 + 1150);
    kestran.ComputeOutline(false);
    EXPECT_FLOAT_EQ(std::get<0>(kestran.Dimensions()), 1300 + 1300);
}

TEST_F(OutlineTest, CarWindowExcludesTheWidestStretchOfTheFrontHalf)
{
    // A profile every 80 mm from 9000; the mirrors stick out at profiles 13 to 15.
    for (int i = 0; i < 50; ++i) {
        const int d = 9000 - 80 * i;
        const bool mirror = i >= 13 && i <= 15;
        left().push_back(Profile(d, Column(mirror ? 1100 : 900, 600, 8)));
        right().push_back(Profile(d, Column(mirror ? -1100 : -900, 600, 8), false));
    }
    kestran.MarkCarMirrorZone();
    for (int i = 0; i < 50; ++i) {
        // Windows hold five profiles (320 mm); the first one with all three mirrors starts at 11 (later
        // equal means do not replace it), and three more profiles on each side are excluded: 8 .. 18.
        const bool expected = i >= 8 && i <= 18;
        EXPECT_EQ(left()[i].excluded, expected) << i;
        EXPECT_EQ(right()[i].excluded, expected) << i;
    }
    kestran.ComputeOutline(false);
    EXPECT_FLOAT_EQ(std::get<0>(kestran.Dimensions()), 1800);
}
