/*
 * Checks the vehicle judgement by filling a JudgeInput per case and reading the Verdicts that
 * Judge returns for outline dimensions, kerb mass, side boards and the cargo box, plus how
 * FormNumber reads form text. The outline, board and cargo limits pair a percentage with
 * millimetres and differ between new and in-use vehicles. Groups whose switch is left off come
 * back as kNotJudged. Verdicts are compared as integers, either with kPass, kFail and kNotJudged
 * or with 1 and 0.
 */
#include "workflow/Judgement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using workflow::Compared;
using workflow::JudgeInput;
using workflow::kFail;
using workflow::kNotJudged;
using workflow::kPass;

// One length case: the vehicle's kind, the standard and measured length, and the verdict expected
// for both the length and the overall outline.
struct OutlineCase
{
    const char* name;
    bool newVehicle;
    float standard, measured;
    int verdict; // 1 pass, 0 fail
};

// Each case judges the length; width and height stand at their standard values.
TEST(Judgement, OutlineDimensionsFailOnlyWhenBothPercentAndMillimetresAreOut)
{
    // The in-use limits show in the cases as 2 % and 100 mm. Against 2000, a length of 2101 is 101
    // mm and 5.05 %, out on both, so it fails; 2100 at 5 % is within 100 mm and passes. New
    // vehicles use 1 %.
    const std::vector<OutlineCase> cases = {
        {"new, 0.9 % and 90 mm", true, 10000, 10090, 1},
        {"new, 1.2 % and 120 mm", true, 10000, 10120, 0},
        {"in use, 1.2 % and 120 mm", false, 10000, 10120, 1},
        {"in use, 2.1 % and 210 mm", false, 10000, 10210, 0},
        {"new, 1.5 % but only 45 mm", true, 3000, 3045, 1},
        {"new, 51 mm but only 0.51 %", true, 10000, 10051, 1},
        // 100 / 10000 * 100 is exactly 1 in float: not over the limit.
        {"new, exactly 1 % at 100 mm", true, 10000, 10100, 1},
        {"new, exactly 1 % short", true, 10000, 9900, 1},
        {"new, just over 1 % short", true, 10000, 9899, 0},
        // 200 / 10000 * 100 is exactly 2 in float.
        {"in use, exactly 2 % at 200 mm", false, 10000, 10200, 1},
        {"in use, exactly 100 mm at 5 %", false, 2000, 2100, 1},
        {"in use, 101 mm at 5.05 %", false, 2000, 2101, 0},
        {"nothing measured against a standard", true, 4500, 0, 0},
        // An empty standard reads as 0: the deviation in percent is infinite.
        {"no standard, a measured value", true, 0, 4500, 0},
        {"no standard, nothing measured", true, 0, 0, 1},
    };
    for (const OutlineCase& c : cases) {
        JudgeInput in;
        in.newVehicle = c.newVehicle;
        // Width and height equal their standards, so the outline can follow the length verdict
        // alone.
        in.length = {c.standard, c.measured};
        in.width = {2500, 2500};
        in.height = {3000, 3000};
        const workflow::Verdicts v = workflow::Judge(in);
        EXPECT_EQ(v.length, c.verdict) << c.name;
        EXPECT_EQ(v.outline, c.verdict) << c.name;
        // Width is checked as well, to show that an out-of-tolerance length does not spill into
        // the other dimensions.
        EXPECT_EQ(v.width, 1) << c.name;
    }
}

TEST(Judgement, EveryDimensionOutOfToleranceFailsOnItsOwn)
{
    JudgeInput in;
    in.newVehicle = true;
    // Length is off by 200 mm and 2 %, width by 100 mm and 4 %; each fails on its own while height
    // passes.
    in.length = {10000, 10200};
    in.width = {2500, 2600};
    in.height = {3000, 3000};
    const workflow::Verdicts v = workflow::Judge(in);
    EXPECT_EQ(v.length, 0);
    EXPECT_EQ(v.width, 0);
    EXPECT_EQ(v.height, 1);
    EXPECT_EQ(v.outline, 0);
    // Switched-off groups stay unjudged.
    EXPECT_EQ(v.kerbMass, kNotJudged);
    EXPECT_EQ(v.sideBoards, kNotJudged);
    EXPECT_EQ(v.cargoBox, kNotJudged);
}

TEST(Judgement, KerbMassPassesUpToFivePercent)
{
    struct Case
    {
        float standard, measured;
        int verdict;
    } cases[] = {
        {10000, 10500, kPass}, // 500 / 10000 is 0.05f exactly: a double 0.05 would fail it
        {10000, 9500, kPass},  {10000, 10600, kFail}, {10000, 10501, kFail},
        {1000, 1050, kPass},   {0, 0, kFail}, // 0 / 0 is not a number and never at most 0.05
    };
    for (const Case& c : cases) {
        JudgeInput in;
        // Without judgeKerbMass the verdict is kNotJudged however far off the mass is, as the
        // switched-off input below shows with double its standard.
        in.judgeKerbMass = true;
        in.kerbMass = {c.standard, c.measured};
        EXPECT_EQ(workflow::Judge(in).kerbMass, c.verdict) << c.standard << " " << c.measured;
    }
    JudgeInput off;
    off.kerbMass = {10000, 20000};
    EXPECT_EQ(workflow::Judge(off).kerbMass, kNotJudged);
}

TEST(Judgement, SideBoardsJudgeTheLeftFirstAndTheRightByItsMillimetres)
{
    struct Case
    {
        const char* name;
        bool newVehicle;
        Compared left, right;
        int verdict;
    };
    // A board fails only when both measures are out: 60 mm at 10 % fails, while 50 mm at 10 %
    // passes. 100 mm at 2 % fails a new vehicle but passes an in-use one.
    const std::vector<Case> cases = {
        {"both exact", true, {600, 600}, {600, 600}, kPass},
        {"left 1 % (new)", true, {5000, 5050}, {600, 600}, kPass},
        {"left off by 60 mm and 10 %", true, {600, 660}, {600, 600}, kFail},
        {"left off by 10 % but only 50 mm", true, {500, 550}, {600, 600}, kPass},
        {"right off by 10 % and 60 mm", true, {600, 600}, {600, 660}, kFail},
        {"right off by 10 % but 50 mm", true, {600, 600}, {500, 550}, kPass},
        {"right 2 % of an in-use vehicle", false, {600, 600}, {5000, 5100}, kPass},
        {"right 2 % of a new vehicle, 100 mm", true, {600, 600}, {5000, 5100}, kFail},
        {"left 2 % of an in-use vehicle, 100 mm", false, {5000, 5100}, {600, 600}, kPass},
    };
    for (const Case& c : cases) {
        JudgeInput in;
        in.newVehicle = c.newVehicle;
        in.judgeSideBoards = true;
        in.leftBoard = c.left;
        in.rightBoard = c.right;
        EXPECT_EQ(workflow::Judge(in).sideBoards, c.verdict) << c.name;
    }
}

TEST(Judgement, CargoBoxStopsAtTheFirstFailingQuantity)
{
    struct Case
    {
        const char* name;
        bool newVehicle;
        Compared length, width, height;
        bool heightMeasured;
        int l, w, h, all;
    };
    // Length, width and height are judged in that order. After the first failure the rest stay
    // kNotJudged, and the box verdict is kFail.
    const std::vector<Case> cases = {
        {"all three pass", true, {7000, 7000}, {2300, 2300}, {600, 600}, true, kPass, kPass, kPass, kPass},
        {"length fails: nothing else judged",
         true,
         {7000, 7200},
         {2300, 2000},
         {600, 600},
         true,
         kFail,
         kNotJudged,
         kNotJudged,
         kFail},
        {"width fails", true, {7000, 7000}, {2300, 2400}, {600, 600}, true, kPass, kFail, kNotJudged, kFail},
        {"height fails", true, {7000, 7000}, {2300, 2300}, {600, 700}, true, kPass, kPass, kFail, kFail},
        {"in use: 100 mm is within",
         false,
         {7000, 7100},
         {2300, 2400},
         {600, 700},
         true,
         kPass,
         kPass,
         kPass,
         kPass},
        {"new: 100 mm and 1.4 % is out",
         true,
         {7000, 7100},
         {2300, 2300},
         {600, 600},
         true,
         kFail,
         kNotJudged,
         kNotJudged,
         kFail},
        // Nothing measures the box's height: an empty measured height is no failure.
        {"height not measured",
         true,
         {7000, 7000},
         {2300, 2300},
         {600, 0},
         false,
         kPass,
         kPass,
         kNotJudged,
         kPass},
    };
    for (const Case& c : cases) {
        JudgeInput in;
        in.newVehicle = c.newVehicle;
        in.judgeCargoBox = true;
        in.cargoLength = c.length;
        in.cargoWidth = c.width;
        in.cargoHeight = c.height;
        // With cargoHeightMeasured false the height is left unjudged, so its measured 0 against
        // 600 does not fail the box.
        in.cargoHeightMeasured = c.heightMeasured;
        const workflow::Verdicts v = workflow::Judge(in);
        EXPECT_EQ(v.cargoLength, c.l) << c.name;
        EXPECT_EQ(v.cargoWidth, c.w) << c.name;
        EXPECT_EQ(v.cargoHeight, c.h) << c.name;
        EXPECT_EQ(v.cargoBox, c.all) << c.name;
    }
}

TEST(Judgement, FormTextsReadAsNumbersWithEmptyAsZero)
{
    EXPECT_EQ(workflow::FormNumber(QStringLiteral("10500")), 10500.0f);
    EXPECT_EQ(workflow::FormNumber(QString()), 0.0f);
    EXPECT_EQ(workflow::FormNumber(QStringLiteral(" 42 ")), 42.0f);
    // Surrounding spaces are accepted, but a trailing letter makes the whole entry read as 0, the
    // same as an empty one.
    EXPECT_EQ(workflow::FormNumber(QStringLiteral("4a")), 0.0f);
}

} // namespace
