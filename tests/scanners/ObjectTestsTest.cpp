// The scanners' object tests and the live background build, on literal scans of the simulated gate.
#include "drivers/scanners/ObjectTests.h"
#include "Telegrams.h"
#include "pass/BackgroundFile.h"
#include "pass/BeamTables.h"
#include "pass/Truncate.h"

#include <gtest/gtest.h>

using namespace scanners;
using namespace testscans;

namespace {

class SideObjectTest : public ::testing::Test
{
protected:
    bool detect(Leuze::ROD4::ScanTelegram& t, int minCount = 5)
    {
        return DetectSideObject(t, view, background, minCount, workspace);
    }
    static bool marked(const Leuze::ROD4::ScanTelegram& t, int beam)
    {
        return t.block.beams[size_t(beam)].objectFlag;
    }
    // Marked beams outside [from, to).
    static int markedOutside(const Leuze::ROD4::ScanTelegram& t, int from, int to)
    {
        int n = 0;
        for (int i = 0; i < int(t.block.beams.size()); ++i)
            n += (i < from || i >= to) && marked(t, i);
        return n;
    }

    sim::SideScannerSetup side = sim::DefaultLane().left;
    SideView view{side.isLeft, side.startBeam, side.offset, side.height};
    std::vector<int> background = sim::SideBackground(side);
    std::vector<std::uint16_t> empty = EmptySide(side);
    engine::BeamWorkspace workspace;
};

TEST_F(SideObjectTest, EmptyLaneHasNoObject)
{
    auto t = Telegram(empty);
    EXPECT_FALSE(detect(t));
    EXPECT_EQ(MarkedBeams(t), 0);
    // Every beam still gets its lane point: the first one looks straight down from 5 m.
    EXPECT_EQ(t.block.beams[0].y, 0);
    EXPECT_EQ(t.block.beams[0].x, int16_t(engine::TruncToInt(empty[0] * engine::BeamCos()[265] + 1708)));
}

TEST_F(SideObjectTest, RoofIsMarkedAndNothingElse)
{
    auto t = Telegram(WithRoof(side, 1500, 20, 60, empty));
    EXPECT_TRUE(detect(t));
    EXPECT_GE(MarkedBeams(t), 36);
    EXPECT_EQ(markedOutside(t, 20, 60), 0);
    EXPECT_EQ(t.block.beams[40].y, 1500);
}

TEST_F(SideObjectTest, FewerCandidatesThanTheMinimumIsNoObjectButKeepsTheirFlags)
{
    auto t = Telegram(WithRoof(side, 1500, 100, 103, empty));
    EXPECT_FALSE(detect(t, 5));
    const int candidates = MarkedBeams(t);
    EXPECT_GT(candidates, 0);
    EXPECT_LT(candidates, 5);

    // The lower threshold ("MeasureStart " 1) finds the same candidates an object.
    auto again = Telegram(WithRoof(side, 1500, 100, 103, empty));
    EXPECT_EQ(detect(again, candidates), true);
}

TEST_F(SideObjectTest, ShortRunAboveALongOneIsDropped)
{
    // Walking down from the last beam, the short run is closed by the long one 15 or more beams below.
    auto t = Telegram(WithRoof(side, 1500, 120, 124, WithRoof(side, 1500, 40, 80, empty)));
    EXPECT_TRUE(detect(t));
    EXPECT_EQ(markedOutside(t, 40, 80), 0);
    EXPECT_GE(MarkedBeams(t), 36);
}

struct RunCase
{
    const char* name;
    std::vector<int> valid; // beams valid before the filter
    std::vector<int> kept;  // and after it
};

std::vector<int> Span(int from, int to, int step = 1)
{
    std::vector<int> beams;
    for (int i = from; i < to; i += step)
        beams.push_back(i);
    return beams;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(RunFilterTest, ShortRunsAreDroppedWalkingDown)
{
    const RunCase cases[] = {
        {"a run of five above a long one is dropped", Join({Span(16, 22), Span(37, 42)}), Span(16, 22)},
        {"a run of six stays", Join({Span(16, 22), Span(37, 43)}), Join({Span(16, 22), Span(37, 43)})},
        // 43 ends the top run and keeps its flag without joining 38..42, which are then one short.
        {"the beam that ends a run opens none", Join({Span(16, 22), Span(38, 44), Span(60, 66)}),
         Join({Span(16, 22), {43}, Span(60, 66)})},
        {"six beams 14 apart are one run", Join({Span(16, 22), Span(40, 111, 14)}),
         Join({Span(16, 22), Span(40, 111, 14)})},
        {"five beams 14 apart are one run too short", Join({Span(16, 22), Span(40, 97, 14)}), Span(16, 22)},
        {"the last run of the walk stays whatever its size", Join({Span(16, 18), Span(40, 50)}),
         Join({Span(16, 18), Span(40, 50)})},
        {"beams 0 to 15 are never looked at", Join({Span(0, 3), Span(30, 32)}),
         Join({Span(0, 3), Span(30, 32)})},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::BeamWorkspace beams(120);
        for (int i : c.valid)
            beams[size_t(i)].valid = true;
        DropShortRuns(beams, int(beams.size()));
        std::vector<int> kept;
        for (int i = 0; i < int(beams.size()); ++i)
            if (beams[size_t(i)].valid)
                kept.push_back(i);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(SideObjectTest, EndBeamsUseTheirOneNeighbour)
{
    const int n = int(empty.size());
    auto t = Telegram(WithRoof(side, 2000, 0, 30, empty));
    EXPECT_TRUE(detect(t));
    EXPECT_TRUE(marked(t, 0));
    // The last beam looks almost level across the lane; a vehicle's side there is marked from its one
    // neighbour too.
    auto last = Telegram(WithSideWall(side, 900, n - 12, n, WithRoof(side, 1500, 40, 80, empty)));
    EXPECT_TRUE(detect(last));
    EXPECT_TRUE(marked(last, n - 1));
}

TEST_F(SideObjectTest, RangesAtTheBackgroundAreNoCandidates)
{
    // Closer than the background by 100 mm or less is the background.
    std::vector<std::uint16_t> near = empty;
    for (int i = 20; i < 60; ++i)
        near[size_t(i)] = std::uint16_t(background[size_t(i)] - 100);
    auto t = Telegram(near);
    EXPECT_FALSE(detect(t));
    EXPECT_EQ(MarkedBeams(t), 0);
}

TEST_F(SideObjectTest, WithoutAMatchingBackgroundThereIsNoObject)
{
    auto t = Telegram(WithRoof(side, 1500, 20, 60, empty));
    background.pop_back();
    EXPECT_FALSE(detect(t));
}

class FrontObjectTest : public ::testing::Test
{
protected:
    sim::FrontScannerSetup front = sim::DefaultLane().front;
    std::vector<int> background = sim::FrontBackground(front);
    std::vector<std::uint16_t> empty = EmptyFront(front);
};

TEST_F(FrontObjectTest, NearestUprightSurfaceIsTheDistance)
{
    // Beams 50 to 67 of the window look within 3 degrees of the horizontal and see past the floor.
    auto t = Telegram(WithWall(front, 12000, 50, 68, empty));
    const auto d = DetectFrontObject(t, front.startBeam, front.rotation, background, 3);
    ASSERT_TRUE(d);
    EXPECT_NEAR(*d, 12000, 1);
    EXPECT_GE(MarkedBeams(t), 16);

    auto empty1 = Telegram(empty);
    EXPECT_FALSE(DetectFrontObject(empty1, front.startBeam, front.rotation, background, 3));
}

TEST_F(FrontObjectTest, TooFewObjectBeamsIsNoDistance)
{
    // Of four beams on the surface the two inner ones have both neighbours on it.
    auto t = Telegram(WithWall(front, 12000, 55, 59, empty));
    EXPECT_FALSE(DetectFrontObject(t, front.startBeam, front.rotation, background, 3));
    EXPECT_EQ(MarkedBeams(t), 2);
    auto again = Telegram(WithWall(front, 12000, 55, 59, empty));
    EXPECT_TRUE(DetectFrontObject(again, front.startBeam, front.rotation, background, 2));
}

TEST_F(FrontObjectTest, RotationShiftsTheBeamsLookedUp)
{
    auto t = Telegram(WithWall(front, 12000, 50, 68, empty));
    const auto straight = DetectFrontObject(t, front.startBeam, 0, background, 3);
    auto shifted = Telegram(WithWall(front, 12000, 50, 68, empty));
    const auto rotated = DetectFrontObject(shifted, front.startBeam, -10, background, 3);
    ASSERT_TRUE(straight && rotated);
    EXPECT_LT(*rotated, *straight) << "beams taken 3.6 degrees steeper give a shorter horizontal distance";
}

struct BuildScan
{
    std::vector<std::uint16_t> ranges;
    bool done;
};

TEST(LiveBackgroundTest, MeansOfTheCountedScans)
{
    std::vector<int> sums(3, 0);
    int frames = 0;
    const BuildScan scans[] = {
        {{12000, 4000, 3000}, false}, // a first scan with a far reading does not count at all
        {{1000, 4000, 3000}, false},
        {{1100, 4100, 3000}, false},
        {{1200, 65535, 3000}, false}, // the far reading adds the mean so far
        {{0, 0, 0}, true},            // past the target: the means
    };
    for (const BuildScan& s : scans) {
        auto t = testscans::Telegram(s.ranges);
        EXPECT_EQ(AccumulateBackground(sums, frames, t, 3), s.done);
    }
    EXPECT_EQ(sums, (std::vector<int>{1100, 4050, 3000}));
}

TEST(LiveBackgroundTest, FarReadingInALaterFirstScanStepsBackAgain)
{
    std::vector<int> sums(2, 0);
    int frames = 0;
    for (int i = 0; i < 3; ++i) {
        auto far = testscans::Telegram({20000, 20000});
        EXPECT_FALSE(AccumulateBackground(sums, frames, far, 2));
        EXPECT_EQ(frames, 0);
    }
    auto good = testscans::Telegram({4000, 5000});
    EXPECT_FALSE(AccumulateBackground(sums, frames, good, 2));
    EXPECT_FALSE(AccumulateBackground(sums, frames, good, 2));
    EXPECT_TRUE(AccumulateBackground(sums, frames, good, 2));
    EXPECT_EQ(sums, (std::vector<int>{4000, 5000}));
}

} // namespace
