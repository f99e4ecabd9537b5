// The front sensors' angle tables, backgrounds from the lane geometry and object test.
#include "drivers/frontsensors/SweepObjectTest.h"
#include "drivers/frontsensors/SweepTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using namespace frontsensors;

TEST(SweepTables, AnglesAndRounding)
{
    // The SICK table has six entries per degree (index 3 is 0.5 degree, index 540 is 90 degrees),
    // and the RSL table has ten (index 899 is 89.9 degrees).
    EXPECT_EQ(kSickSin[0], 0.0);
    EXPECT_EQ(kSickCos[360], 0.5);       // 60 degrees
    EXPECT_EQ(kSickSin[3], 0.008727);    // 0.5 degree, six decimals
    EXPECT_EQ(kSickSin[540], 1.0);       // 90 degrees
    EXPECT_EQ(kRslSin[899], 0.99999848); // 89.9 degrees, eight decimals
    EXPECT_EQ(kRslCos[600], 0.5);        // 60 degrees
    EXPECT_GE(kSickAngles, 570);
}

// The SICK geometry of the simulated lane: 25 m to the far end of the detection area, 5.5 m to
// the floor. split = trunc(atan(25000 / 5500) * 343.77) = 465: beams before it see the floor,
// the others the far boundary.
TEST(SweepBackground, FloorBeforeTheSplitBoundaryFromIt)
{
    // 343.77 is the number of table indices per radian (six per degree). The background has one
    // entry per beam, 541 here.
    const std::vector<int> b = SweepBackground(25000, 5500, 343.77, 0, 541, 0, kSickSin, kSickCos);
    ASSERT_EQ(b.size(), 541u);
    EXPECT_EQ(b[0], 5500);
    // 5500 / cos 60 = 11000 on the floor side, and beam 540 at sin 90 reaches exactly 25000.
    EXPECT_EQ(b[360], 11000);
    EXPECT_EQ(b[464], 25082); // trunc(5500 / 0.219279)
    EXPECT_EQ(b[465], 25606); // trunc(25000 / 0.976296)
    EXPECT_EQ(b[540], 25000);

    // The RSL 430 at 0.1 degree: split = trunc(atan(25000 / 5500) * 572.958) = 775.
    const std::vector<int> r = SweepBackground(25000, 5500, 572.958, 0, 900, 0, kRslSin, kRslCos);
    // Both sides of the RSL split are computed from the same tables, so the expected values are
    // taken straight from them.
    EXPECT_EQ(r[774], int(5500 / kRslCos[774]));
    EXPECT_EQ(r[775], int(25000 / kRslSin[775]));
}

TEST(SweepBackground, AWindowReachingPastTheTablesGetsNoBackgroundThere)
{
    // An offset of 10 makes entry i use table index i + 10, so b[889] reaches index 899, the last
    // one checked, and entries from 890 on have no angle and stay 0.
    const std::vector<int> b = SweepBackground(25000, 5500, 572.958, 0, 900, 10, kRslSin, kRslCos);
    EXPECT_EQ(b[0], int(5500 / kRslCos[10]));
    EXPECT_EQ(b[889], int(25000 / kRslSin[899]));
    EXPECT_EQ(b[890], 0);
    EXPECT_EQ(b[899], 0);
    // An offset of -1 would put entry 0 before the table, so it gets 0.
    EXPECT_EQ(SweepBackground(1000, 1000, 343.77, 0, 3, -1, kSickSin, kSickCos)[0], 0);
}

TEST(SweepObjectDistance, Cases)
{
    // A plain table: every angle at sin = 0.5, so a contribution is half the range.
    const std::vector<double> half(16, 0.5);
    const std::vector<int> wall(8, 10000);
    struct Case
    {
        const char* name;
        std::vector<std::uint16_t> ranges;
        std::vector<int> background;
        int first, end, minCount;
        // nullopt means no object was found. In the flat-face case 2005 is half of 4010. Being 40
        // mm short of the 10000 wall is within 50 mm, so that value is no candidate. A 0.36-degree
        // arc at 4000 mm is about 25 mm, so 10 mm steps keep the face together and 30 mm steps
        // break it.
        std::optional<int> distance;
    } cases[] = {
        {"no background", {4000, 4000, 4000}, {}, 0, 510, 2, std::nullopt},
        {"a flat face: the two inner values are object values",
         {9000, 4000, 4010, 4020, 4030, 9000},
         wall,
         0,
         6,
         2,
         2005},
        {"one object value is not enough", {9000, 4000, 4010, 4020, 9000}, wall, 0, 5, 2, std::nullopt},
        {"within 50 mm of the background is no candidate",
         {9960, 9960, 9960, 9960},
         wall,
         0,
         4,
         1,
         std::nullopt},
        {"first value: towards its one neighbour", {4000, 4010, 9000}, wall, 0, 3, 1, 2000},
        {"last value of the window: towards its one neighbour",
         {9000, 4010, 4000, 9000},
         wall,
         0,
         3,
         1,
         2000},
        {"the window ends at the values present", {9000, 4010, 4000}, wall, 0, 510, 1, 2000},
        {"values before the window are neighbours, not tested",
         {4000, 4000, 4000, 4000},
         wall,
         2,
         4,
         2,
         2000},
        {"a background that is the smallest int is never behind anything",
         {4000, 4000, 4000},
         {INT_MIN, INT_MIN, INT_MIN},
         0,
         3,
         1,
         std::nullopt},
        {"a range step larger than a 0.36-degree arc breaks the face",
         {9000, 4000, 4030, 4060, 9000},
         wall,
         0,
         5,
         1,
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SweepObjectDistance(c.ranges, c.background, c.first, c.end, c.first, half, c.minCount),
                  c.distance)
            << c.name;
}

TEST(SweepObjectDistance, ValuesWhoseAngleIsOutsideTheTableDoNotCount)
{
    const std::vector<double> sine{0.5, 0.5, 0.5};
    const std::vector<std::uint16_t> ranges{4000, 4000, 4000, 4000, 4000};
    const std::vector<int> background(5, 10000);
    // With offset 0, only range indices 0 to 2 have a sine in the three-entry table. Three values
    // can count, so a minimum of 3 gives 2000 and a minimum of 4 fails.
    EXPECT_EQ(SweepObjectDistance(ranges, background, 0, 5, 0, sine, 3), 2000);
    EXPECT_FALSE(SweepObjectDistance(ranges, background, 0, 5, 0, sine, 4));
    // An offset of -5 puts every index outside the table, so even one value is too many to ask
    // for.
    EXPECT_FALSE(SweepObjectDistance(ranges, background, 0, 5, -5, sine, 1));
}
