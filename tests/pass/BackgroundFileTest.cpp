// The side scanners' background files and the background computed from the lane's geometry.
#include "pass/BackgroundFile.h"
#include "pass/BeamTables.h"
#include "pass/Devices.h"
#include "pass/Truncate.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

TEST(BackgroundFileTest, NamesPerSide)
{
    // Each side has its own fixed file name under Background, the left scanner's passed as true.
    EXPECT_EQ(BackgroundFilePath(true), "Background/Left.bkg");
    EXPECT_EQ(BackgroundFilePath(false), "Background/Right.bkg");
}

TEST(BackgroundFileTest, WrittenTextReadsBack)
{
    const std::vector<int> values{4500, 4501, -6000};
    // The text puts start and end beam on the first line, then every value followed by a TAB, the
    // last one included, with CRLF line ends; parsing that text returns the same window and
    // values.
    const std::string text = BackgroundFileText(265, 268, values);
    EXPECT_EQ(text, "265\t268\r\n4500\t4501\t-6000\t\r\n");
    const auto file = ParseBackgroundFile(text);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->startBeam, 265);
    EXPECT_EQ(file->endBeam, 268);
    EXPECT_EQ(file->values, values);
}

// A parse input, the name shown by SCOPED_TRACE, and the values the parse should give.
struct ParseCase
{
    const char* name;
    const char* text;
    std::optional<std::vector<int>> values; // nothing: refused
};

// The end beam is not counted: 265 to 270 is a window of five beams, so five values are expected
// whatever the second line holds.
TEST(BackgroundFileTest, SecondLineIsFittedToTheWindow)
{
    const ParseCase cases[] = {
        {"short second line is zero-filled", "265\t270\n1\t2\t3\t\n", std::vector<int>{1, 2, 3, 0, 0}},
        {"no second line at all", "265\t270\n", std::vector<int>{0, 0, 0, 0, 0}},
        {"values beyond the window are ignored", "265\t267\r\n7\t8\t9\t10\t\r\n", std::vector<int>{7, 8}},
        {"last value without its TAB", "265\t267\n7\t8", std::vector<int>{7, 8}},
        {"beams are read as numbers and truncated", "265.9\t267.2\n7\t8\t\n", std::vector<int>{7, 8}},
        {"no TAB on the first line", "265 500\n1\t\n", std::nullopt},
        {"empty window", "300\t300\n", std::nullopt},
        {"reversed window", "500\t265\n", std::nullopt},
        {"more beams than a scan has", "0\t600\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = ParseBackgroundFile(c.text);
        // An ASSERT here leaves the whole test, so cases after a failing one go unchecked.
        ASSERT_EQ(file.has_value(), c.values.has_value());
        if (file) {
            EXPECT_EQ(file->values, *c.values);
        }
    }
    // A window of 265 to 500 holds 235 beams and reads no more values than that.
    std::string longLine = "265\t500\n";
    for (int i = 0; i < 300; ++i)
        longLine += std::to_string(i) + "\t";
    const auto file = ParseBackgroundFile(longLine);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->values.size(), 235u);
    EXPECT_EQ(file->values.back(), 234);
}

TEST(BackgroundFileTest, GeometrySplitsFloorAndBoundary)
{
    // The side scanners' default detection area and the front scanner's.
    EXPECT_EQ(GeometryBackgroundSplit(6000, 4500, 265), 147);
    // The split is the index of the first beam that meets the far boundary before the floor; the
    // checks below show it for the side scanners' area.
    EXPECT_EQ(GeometryBackgroundSplit(5500, 1900, 280), 182);

    const std::vector<int> side = GeometryBackground(6000, 4500, 265, 235, 0);
    ASSERT_EQ(side.size(), 235u);
    const auto& sine = BeamSin();
    const auto& cosine = BeamCos();
    // Floor beams carry the positive range to the floor, boundary beams the negated range to the
    // far boundary.
    EXPECT_EQ(side[146], TruncToInt(4500 / sine[265 + 146]));    // still the floor
    EXPECT_EQ(side[147], -TruncToInt(6000 / cosine[265 + 147])); // the far boundary
    // Truncation leaves the first floor beam's range at exactly the floor height, 4500.
    EXPECT_EQ(side[0], 4500);

    // The rotation shifts the beams looked up, not the split.
    const std::vector<int> rotated = GeometryBackground(6000, 4500, 265, 235, 3);
    EXPECT_EQ(rotated[146], TruncToInt(4500 / sine[265 + 146 + 3]));
    EXPECT_EQ(rotated[147], -TruncToInt(6000 / cosine[265 + 147 + 3]));
}

TEST(BackgroundFileTest, BeamWindowsTheScannerTakes)
{
    // A window is refused when it is empty or reversed, when start plus rotation falls below 0,
    // when the end passes 528, or when end minus 1 plus rotation passes 528.
    EXPECT_FALSE(BeamWindowProblem(265, 500, 0));
    EXPECT_FALSE(BeamWindowProblem(0, 528, 0));
    EXPECT_FALSE(BeamWindowProblem(5, 500, -5));
    EXPECT_TRUE(BeamWindowProblem(0, 529, 0)) << "the scanner's window ends at 528";
    EXPECT_TRUE(BeamWindowProblem(-1, 500, 0));
    EXPECT_TRUE(BeamWindowProblem(300, 300, 0));
    // Start 4 with rotation -5 looks up beam -1.
    EXPECT_TRUE(BeamWindowProblem(4, 500, -5));
    EXPECT_FALSE(BeamWindowProblem(265, 528, 1)) << "beam 527 looked up at 528";
    EXPECT_TRUE(BeamWindowProblem(265, 528, 2));
}

} // namespace
