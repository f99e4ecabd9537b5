#include "pass/ProfileConversion.h"
#include "pass/BeamTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace engine;

namespace {

SideGeometry Geometry(bool left, int start, int count, int background)
{
    SideGeometry g;
    g.isLeft = left;
    g.startBeam = start;
    g.endBeam = start + count;
    g.offset = left ? -1708 : 1708;
    g.height = 3200;
    g.background.assign(size_t(count), background);
    return g;
}

ScanProfile Convert(const SideGeometry& g, const std::vector<int>& ranges)
{
    ScanProfile profile;
    BeamWorkspace workspace;
    ConvertProfile(ranges.data(), int(ranges.size()), g, profile, workspace);
    return profile;
}

BeamWorkspace Flags(const std::string& pattern)
{
    BeamWorkspace beams(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i)
        beams[i].valid = pattern[i] == '1';
    return beams;
}

std::string Pattern(const BeamWorkspace& beams)
{
    std::string s;
    for (const BeamSample& b : beams)
        s += b.valid ? '1' : '0';
    return s;
}

} // namespace

// Beam 264 points straight down (sin 1, cos 0): the point lies below the scanner's own x.
TEST(ProfileConversion, TransformUsesOffsetHeightAndSide)
{
    ScanProfile left = Convert(Geometry(true, 263, 3, 5000), {1000, 1000, 1000});
    ASSERT_EQ(left.points.size(), 3u);
    EXPECT_EQ(left.points[1].x, 1708);
    EXPECT_EQ(left.points[1].y, 2200);
    EXPECT_EQ(left.top, 2200);
    EXPECT_EQ(left.edge, int(left.points[0].x)); // beam 263 leans outwards on the left side

    ScanProfile right = Convert(Geometry(false, 263, 3, 5000), {1000, 1000, 1000});
    ASSERT_EQ(right.points.size(), 3u);
    EXPECT_EQ(right.points[1].x, -1708);
    EXPECT_EQ(right.edge, int(right.points[0].x)); // mirrored: smallest x
}

TEST(ProfileConversion, OnlyReturnsWellInFrontOfTheBackgroundBecomePoints)
{
    // Background margin is 100 mm: 4900 is not enough, 4899 is.
    EXPECT_TRUE(Convert(Geometry(true, 300, 3, 5000), {4900, 4900, 4900}).points.empty());
    EXPECT_EQ(Convert(Geometry(true, 300, 3, 5000), {4899, 4899, 4899}).points.size(), 3u);
    // A range longer than its background never counts.
    EXPECT_TRUE(Convert(Geometry(true, 300, 3, 5000), {6000, 6000, 6000}).points.empty());
}

TEST(ProfileConversion, SummaryOfAProfileWithoutOrWithOnePoint)
{
    const ScanProfile none = Convert(Geometry(false, 300, 3, 5000), {5000, 5000, 5000});
    EXPECT_EQ(none.edge, 9999);
    EXPECT_EQ(none.top, 0);
    EXPECT_EQ(none.meanY, 0);

    // Two beams, only the first in front of its background: one point, meanY stays 0.
    SideGeometry g = Geometry(true, 300, 2, 5000);
    g.background[1] = 3050;
    const ScanProfile one = Convert(g, {3000, 3000});
    ASSERT_EQ(one.points.size(), 1u);
    EXPECT_EQ(one.meanY, 0);
    EXPECT_EQ(one.top, int(one.points[0].y));
}

TEST(ProfileConversion, ASingleBeamWindowHasNoValidBeam)
{
    EXPECT_TRUE(Convert(Geometry(true, 300, 1, 5000), {3000}).points.empty());
}

TEST(ProfileConversion, RangesBeyondTheWindowAreIgnored)
{
    EXPECT_EQ(Convert(Geometry(true, 300, 3, 5000), {3000, 3000, 3000, 3000, 3000}).points.size(), 3u);
}

// The end-beam test divides by a table entry; a zero entry must give a bound that never limits, so the
// other bound decides. Beam 264 has cos 0 (second bound of a window starting at 263), beam 14 has sin 0.
TEST(ProfileConversion, ZeroTableEntryNeverLimitsTheEndBeamTest)
{
    const int bound263 = int(3000 * 0.00628 / BeamSin()[263]); // 18
    for (const int step : {bound263 - 1, bound263}) {
        SideGeometry g = Geometry(true, 263, 2, 5000);
        g.background[1] = 3050; // beam 1 is not a candidate; only beam 0's own test matters
        const ScanProfile p = Convert(g, {3000 + step, 3000});
        EXPECT_EQ(p.points.size(), step < bound263 ? 1u : 0u) << "step " << step;
    }

    const int bound15 = int(3000 * 0.00628 / BeamCos()[15]);
    for (const int step : {bound15 - 1, bound15}) {
        SideGeometry g = Geometry(true, 14, 2, 5000);
        g.background[1] = 3050;
        const ScanProfile p = Convert(g, {3000 + step, 3000});
        EXPECT_EQ(p.points.size(), step < bound15 ? 1u : 0u) << "step " << step;
    }
}

// A middle beam is valid when it lies between its neighbours along their line.
TEST(ProfileConversion, MiddleBeamMustLieBetweenItsNeighbours)
{
    // Beams around 139 look at 45 degrees: with a floor-like line of points all three are valid; a point
    // pulled close to the scanner projects outside the segment and is dropped.
    SideGeometry g = Geometry(true, 138, 3, 10000);
    auto floorRange = [&](int beam) { return int(g.height / BeamSin()[beam]); };
    const std::vector<int> line = {floorRange(138), floorRange(139), floorRange(140)};
    EXPECT_EQ(Convert(g, line).points.size(), 3u);
    std::vector<int> spike = line;
    spike[1] = 200;
    const ScanProfile p = Convert(g, spike);
    for (const ProfilePoint& point : p.points)
        EXPECT_NE(point.y, int(g.height - 200 * BeamSin()[139]));
}

std::string Z(int count)
{
    return std::string(size_t(count), '0');
}

struct RunCase
{
    const char* name;
    std::string before;
    std::string after;
};

class RunFilterTest : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(RunFilterTest, DropsShortRunsExceptTheLastOne)
{
    BeamWorkspace beams = Flags(GetParam().before);
    RemoveShortRuns(beams, int(beams.size()));
    EXPECT_EQ(Pattern(beams), GetParam().after);
}

// Patterns are beam 0 first. The walk goes from the highest beam down to 16; a beam 15 or more below the
// previous valid one starts a new run.
INSTANTIATE_TEST_SUITE_P(
    Runs, RunFilterTest,
    ::testing::Values(RunCase{"five_removed", Z(16) + "11111" + Z(17) + "11111" + "0",
                              Z(16) + "11111" + Z(17) + "00000" + "0"},
                      RunCase{"six_stays", Z(16) + "11111" + Z(17) + "111111",
                              Z(16) + "11111" + Z(17) + "111111"},
                      RunCase{"last_run_kept_whatever_its_size", Z(16) + "1" + Z(22) + "111111",
                              Z(16) + "1" + Z(22) + "111111"},
                      RunCase{"gap_of_fourteen_joins", Z(16) + "1" + Z(14) + "111" + Z(13) + "111",
                              Z(16) + "1" + Z(14) + "111" + Z(13) + "111"},
                      RunCase{"gap_of_fifteen_splits", Z(16) + "1" + Z(14) + "111" + Z(14) + "111",
                              Z(16) + "1" + Z(14) + "000" + Z(14) + "000"},
                      RunCase{"beams_up_to_15_never_examined", "1010101010101010" + Z(16) + "11",
                              "1010101010101010" + Z(16) + "11"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrayPointFilter, DropsPointsFarFromTheirNeighbours)
{
    BeamWorkspace beams(8);
    for (int i = 0; i < 8; ++i) {
        beams[i].valid = true;
        beams[i].x = i * 10;
        beams[i].y = 1000;
    }
    beams[3].x = 2000; // far off the line: its own and its predecessors' neighbour distances grow
    RemoveStrayPoints(beams, 8);
    EXPECT_FALSE(beams[3].valid);
    EXPECT_TRUE(beams[7].valid); // the last beam has no neighbour: distance 0
    EXPECT_EQ(beams[7].neighbourDistance, 0);
    // Beam 6 sees only beam 7: 10 / 2 = 5.
    EXPECT_EQ(beams[6].neighbourDistance, 5);
}

TEST(StrayPointFilter, NotAppliedToThreeBeamsOrFewer)
{
    BeamWorkspace beams(3);
    for (int i = 0; i < 3; ++i)
        beams[i] = BeamSample{0, true, i == 1 ? 9000 : i, 0, 0};
    RemoveStrayPoints(beams, 3);
    EXPECT_TRUE(beams[1].valid);
}
