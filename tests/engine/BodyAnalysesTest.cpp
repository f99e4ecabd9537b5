#include "ProfileLists.h"
#include "engine/Kestran.h"

#include <gtest/gtest.h>

using namespace engine;
using testpass::Column;
using testpass::Profile;

namespace {

class BodyAnalysesTest : public ::testing::Test
{
protected:
    ProfileList& left() { return kestran.LeftProfiles(); }
    ProfileList& right() { return kestran.RightProfiles(); }
    int distance(int i) const { return 20000 - 40 * i; }

    Kestran kestran;
};

// An open cargo box seen from both sides: the cab (first 1.5 m) is high, the boards are at
// `board` with the scanner's points of the far board and floor below them.
ProfileList CargoBox(int count, bool isLeft, int board, int (*distance)(int))
{
    ProfileList list;
    const double x = isLeft ? 1200 : -1200;
    for (int i = 0; i < count; ++i) {
        std::vector<ProfilePoint> points;
        if (20000 - 40 * i > 18500) {
            points = Column(x, 1500, 10); // cab up to 2400
        } else {
            points = Column(x, board - 400, 5); // board side: meanY board - 200, top board
            for (int k = 0; k < 5; ++k)         // floor, 1000 to 1040 high across the box
                points.push_back({x * 0.5 - (isLeft ? 1 : -1) * 200.0 * k, 1000.0 + 10 * k});
        }
        list.push_back(Profile(distance(i), points, isLeft));
    }
    return list;
}

int Distance(int i)
{
    return 20000 - 40 * i;
}

} // namespace

TEST_F(BodyAnalysesTest, TooFewProfilesLeaveTheResultsAlone)
{
    left() = CargoBox(199, true, 1600, Distance);
    right() = CargoBox(250, false, 1600, Distance);
    EXPECT_FALSE(kestran.AnalyseSideBoards(20));
    EXPECT_FALSE(kestran.AnalyseBoxTrailer(20));
    EXPECT_FALSE(kestran.AnalyseFlatTrailer(20, 800));
    EXPECT_EQ(kestran.LeftResult(), 0);
    EXPECT_EQ(kestran.RightResult(), 0);
    EXPECT_TRUE(kestran.AnalyseCargoFloor()); // needs no minimum
}

TEST_F(BodyAnalysesTest, SideBoardsAreTheMeanTopOfTheLowFlatProfiles)
{
    left() = CargoBox(250, true, 1600, Distance);
    right() = CargoBox(250, false, 1700, Distance);
    // A load in the middle of the left list is higher than the boards and must not count.
    for (int i = 100; i < 130; ++i)
        left()[i] = Profile(Distance(i), Column(1200, 2000, 8));
    ASSERT_TRUE(kestran.AnalyseSideBoards(20));
    // Each scanner looks over its own side at the far board: the left list gives the right result.
    EXPECT_EQ(kestran.RightResult(), 1600);
    EXPECT_EQ(kestran.LeftResult(), 1700);
    EXPECT_FALSE(left()[0].body);   // cab
    EXPECT_FALSE(left()[110].body); // load
    EXPECT_FALSE(left()[249].body); // rear 0.5 m
    EXPECT_TRUE(left()[60].body);
}

TEST_F(BodyAnalysesTest, EqualDistancesCopyThePreviousSlope)
{
    left() = CargoBox(250, true, 1600, Distance);
    right() = CargoBox(250, false, 1600, Distance);
    for (int i = 60; i < 120; ++i)
        left()[i].meanY += (i - 60) * 4; // a ramp gives non-zero slopes
    left()[81].distance = left()[80].distance;
    kestran.AnalyseSideBoards(20);
    EXPECT_NE(left()[79].slope, 0.0f);
    EXPECT_FLOAT_EQ(left()[80].slope, left()[79].slope);
}

TEST_F(BodyAnalysesTest, CargoFloorIsTheUpperHalfOfTheInnerBand)
{
    left() = CargoBox(250, true, 1600, Distance);
    right() = CargoBox(250, false, 1600, Distance);
    ASSERT_TRUE(kestran.AnalyseCargoFloor());
    // Floor points average 1020; the mean of those above that is the floor.
    EXPECT_EQ(kestran.ResultBase(), 1035);
    EXPECT_EQ(kestran.CargoBoxWidth(), 2400);
    // Floor samples start behind the cab (profile 38); the last six cannot be compared five ahead.
    EXPECT_EQ(kestran.CargoBoxLength(), Distance(38) - Distance(249 - 6));
}

namespace {

// A trailer side whose profile tops jump about, except for a flat deck of `deckCount` profiles from
// profile `deckStart` on; the deck is also wider than what lies before it.
ProfileList TrailerSide(bool isLeft, int deckStart, int deckCount, int deckTop)
{
    ProfileList list;
    const double sign = isLeft ? 1 : -1;
    for (int i = 0; i < 250; ++i) {
        const bool deck = i >= deckStart && i < deckStart + deckCount;
        const int top = deck ? deckTop : 1000 + 700 * ((7 * i) % 5);
        const double x = sign * (deck ? 1250 : 800);
        list.push_back(Profile(Distance(i), {{x, 1200}, {x, double(top)}}, isLeft));
    }
    return list;
}

} // namespace

struct DeckCase
{
    const char* name;
    int deckCount;
    int gap;
    bool found;
};

class FlatDeckTest : public BodyAnalysesTest, public ::testing::WithParamInterface<DeckCase>
{
};

// The run of a deck profile holds while the profile eight places on (the first more than 300 mm away) is
// on the deck too, so a deck of n profiles gives a run of 40 * (n - 9) mm.
TEST_P(FlatDeckTest, DeckMustBeLongerThanTheGap)
{
    const DeckCase c = GetParam();
    left() = TrailerSide(true, 60, c.deckCount, 1234);
    right() = TrailerSide(false, 60, c.deckCount, 1234);
    kestran.SetDimensions(0, 0, float(Distance(0) - Distance(249)));
    EXPECT_EQ(kestran.AnalyseFlatTrailer(20, c.gap), c.found);
    if (!c.found) {
        EXPECT_EQ(kestran.CargoBoxWidth(), 0);
        return;
    }
    // The full width begins at the profile before the widening; the body runs from there to the end.
    EXPECT_FALSE(left()[58].body);
    EXPECT_TRUE(left()[59].body);
    EXPECT_EQ(kestran.CargoBoxLength(), Distance(59) - Distance(249));
    EXPECT_EQ(kestran.CargoBoxWidth(), 2500);
    EXPECT_EQ(kestran.LeftResult(), 3800);
}

INSTANTIATE_TEST_SUITE_P(Decks, FlatDeckTest,
                         ::testing::Values(DeckCase{"flatbed_840", 30, 800, true},
                                           DeckCase{"flatbed_800_is_too_short", 29, 800, false},
                                           DeckCase{"container_520", 22, 500, true},
                                           DeckCase{"container_480_too_short", 21, 500, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyAnalysesTest, BoxTrailerStartsAtTheSteepestRise)
{
    // Low tractor part, then the box: mean height jumps up between profiles 69 and 70.
    for (int i = 0; i < 250; ++i) {
        const int y = i < 70 ? 800 : 2500;
        left().push_back(Profile(Distance(i), Column(1250, y, 10)));
        right().push_back(Profile(Distance(i), Column(-1240, y, 10), false));
    }
    kestran.SetDimensions(0, 0, float(Distance(0) - Distance(249)));
    ASSERT_TRUE(kestran.AnalyseBoxTrailer(20));
    EXPECT_FALSE(left()[69].body);
    EXPECT_TRUE(left()[70].body);
    EXPECT_EQ(kestran.LeftResult(), 3400);
    EXPECT_EQ(kestran.CargoBoxWidth(), 1250 + 1240);
    EXPECT_EQ(kestran.CargoBoxLength(), Distance(70) - Distance(249));
}

TEST_F(BodyAnalysesTest, ProfilesWithoutPointsAddNoEdge)
{
    // A right profile without points keeps its sentinel edge 9999, which is no width.
    for (int i = 0; i < 250; ++i) {
        const int y = i < 70 ? 800 : 2500;
        left().push_back(Profile(Distance(i), Column(1250, y, 10)));
        right().push_back(
            Profile(Distance(i), i == 200 ? std::vector<ProfilePoint>{} : Column(-1240, y, 10), false));
    }
    kestran.SetDimensions(0, 0, float(Distance(0) - Distance(249)));
    ASSERT_TRUE(kestran.AnalyseBoxTrailer(20));
    EXPECT_EQ(kestran.CargoBoxWidth(), 1250 + 1240);
}

namespace {

// A stake trailer behind a tractor: the tractor (first 60 profiles) shows a roof at 2500 between the
// walls, the trailer a floor at `floor(i)` and stakes 2200 high at the sides.
void StakeTrailer(ProfileList& left, ProfileList& right, int (*floor)(int))
{
    for (int i = 0; i < 250; ++i) {
        const bool trailer = i >= 60;
        const double y = trailer ? floor(i) : 2500;
        std::vector<ProfilePoint> l = Column(1250, 1400, 9), r = Column(-1240, 1400, 9);
        for (int k = -4; k <= 4; ++k) {
            l.push_back({200.0 * k, y});
            r.push_back({200.0 * k, y});
        }
        left.push_back(Profile(Distance(i), l));
        right.push_back(Profile(Distance(i), r, false));
    }
}

} // namespace

TEST_F(BodyAnalysesTest, StakeTrailerStartsWhereTheFloorRunsFlat)
{
    StakeTrailer(left(), right(), [](int) { return 1200; });
    kestran.SetDimensions(0, 0, float(Distance(0) - Distance(249)));
    ASSERT_TRUE(kestran.AnalyseStakeTrailer());
    // The flat floor starts at profile 60; the run is accepted 520 mm later.
    EXPECT_FALSE(left()[59].body);
    EXPECT_TRUE(left()[60].body);
    EXPECT_FALSE(right()[59].body);
    EXPECT_TRUE(right()[60].body);
    EXPECT_EQ(kestran.CargoBoxLength(), Distance(60) - Distance(249) + 80);
    EXPECT_EQ(kestran.CargoBoxWidth(), 1250 + 1240);
    EXPECT_EQ(kestran.LeftResult(), 2200);
    EXPECT_EQ(kestran.RightResult(), 2200);
    EXPECT_EQ(left()[100].meanY, 1200); // kept profiles carry their floor height
}

TEST_F(BodyAnalysesTest, StakeTrailerWithoutAFlatStretchHasNoLength)
{
    // A floor that rises and falls by 150 mm from profile to profile is never flat enough.
    StakeTrailer(left(), right(), [](int i) { return 1200 + 150 * (i % 2); });
    kestran.SetDimensions(0, 0, float(Distance(0) - Distance(249)));
    ASSERT_TRUE(kestran.AnalyseStakeTrailer());
    EXPECT_EQ(kestran.CargoBoxLength(), 0);
    EXPECT_TRUE(left()[0].body);
    EXPECT_EQ(kestran.CargoBoxWidth(), 1250 + 1240);
}

TEST_F(BodyAnalysesTest, StakeTrailerNeedsFloorPoints)
{
    for (int i = 0; i < 250; ++i) {
        left().push_back(Profile(Distance(i), Column(1250, 1400, 9)));
        right().push_back(Profile(Distance(i), Column(-1240, 1400, 9), false));
    }
    EXPECT_FALSE(kestran.AnalyseStakeTrailer());
    EXPECT_EQ(kestran.CargoBoxLength(), 0);
}
