/*
 * Tests how Kestran reads one side scanner's pass file. The file has a header (side flag, start
 * and end beam, offset, height, optional rotation), then a line of background values, then one
 * line per scan (side, time, distance, ranges). Each test builds a file with SideFile or raw
 * bytes, writes it to the working directory and calls ReadSideFile. It then checks the geometry,
 * the profile lists, the speed, the pass length and the mean edge. Console output is collected in
 * a string so that rejected files can be checked for a message.
 */
#include "PassFiles.h"
#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace engine;
using testpass::Ranges;
using testpass::SideFile;

namespace {

// Each test gets a fresh Kestran and its own working directory. Every console line Kestran prints
// is appended to `console` with a newline.
class SideFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures the fixture, so TearDown must clear the sink before the fixture is
        // destroyed.
        SetConsoleSink([this](std::string_view line) { console += std::string(line) + "\n"; });
    }
    void TearDown() override { SetConsoleSink(nullptr); }

    // Every call overwrites the same file, so the second read in PassLengthAndMeanEdge reads
    // whatever SideFile holds at that moment.
    bool read(const SideFile& f)
    {
        dir.write("pass$1.rec", f.bytes());
        return kestran.ReadSideFile(dir.file("pass$1.rec"));
    }
    bool readRaw(const QByteArray& bytes)
    {
        dir.write("raw.rec", bytes);
        return kestran.ReadSideFile(dir.file("raw.rec"));
    }

    testsupport::WorkingDir dir;
    Kestran kestran;
    std::string console;
};

} // namespace

// The end beam is exclusive here: start 270 and end 280 give ten beams, and the test expects ten
// background values, each equal to the height.
TEST_F(SideFileTest, HeaderGeometryIsTakenFromTheFile)
{
    SideFile f;
    f.isLeft = false;
    f.start = 270;
    f.end = 280;
    f.offset = 1600;
    f.height = 5000;
    f.rotation = 2;
    ASSERT_TRUE(read(f));
    const SideGeometry& g = kestran.RightGeometry();
    EXPECT_FALSE(g.isLeft);
    EXPECT_EQ(g.startBeam, 270);
    EXPECT_EQ(g.endBeam, 280);
    EXPECT_EQ(g.beamCount(), 10);
    EXPECT_EQ(g.offset, 1600);
    EXPECT_EQ(g.height, 5000);
    EXPECT_EQ(g.rotation, 2);
    EXPECT_EQ(g.background, std::vector<int>(10, 5000));
}

TEST_F(SideFileTest, HeaderWithoutRotationReadsZero)
{
    // The header has five fields, so rotation is absent. The second line holds three background
    // values for beams 265 to 267.
    ASSERT_TRUE(readRaw("1\t265\t268\t-1708\t3200\r\n4000.7\t4000\t4000\t\r\n"));
    EXPECT_EQ(kestran.LeftGeometry().rotation, 0);
    // Background values are parsed as floating numbers and truncated.
    EXPECT_EQ(kestran.LeftGeometry().background, (std::vector<int>{4000, 4000, 4000}));
}

// Windows the beam tables cannot convert make the file unreadable, whatever the rest holds.
TEST_F(SideFileTest, RejectsWindowsOutsideTheTables)
{
    // Each case must both fail and print something, so a silent rejection also fails the test.
    struct Case
    {
        const char* name;
        QByteArray header;
    } cases[] = {
        {"start_equals_end", "1\t300\t300\t0\t3200\t0\r\n"},
        {"start_after_end", "1\t300\t290\t0\t3200\t0\r\n"},
        {"end_past_528", "1\t500\t530\t0\t3200\t0\r\n"},
        {"rotation_pushes_past_528", "1\t500\t529\t0\t3200\t1\r\n"},
        {"rotation_pushes_below_0", "1\t0\t10\t0\t3200\t-1\r\n"},
        {"empty_file", ""},
        {"binary", QByteArray("\x00\xff\x13\x37", 4)},
    };
    for (const Case& c : cases) {
        console.clear();
        EXPECT_FALSE(readRaw(c.header)) << c.name;
        EXPECT_FALSE(console.empty()) << c.name;
    }
    // These two files are the accepted limits. End 529 with rotation 0 passes where 530 fails or
    // 529 with rotation 1 fails, and start 1 with rotation -1 passes where start 0 fails.
    EXPECT_TRUE(readRaw("1\t500\t529\t0\t3200\t0\r\n"));
    EXPECT_TRUE(readRaw("1\t1\t10\t0\t3200\t-1\r\n"));
}

TEST_F(SideFileTest, MissingFileSaysSoAndKeepsTheLists)
{
    SideFile f;
    f.scan(1.0, 9000, Ranges(5, 3000));
    ASSERT_TRUE(read(f));
    ASSERT_EQ(kestran.LeftProfiles().size(), 1u);
    // The console is cleared after the good read, so the comparison below sees only the message
    // for the missing file.
    console.clear();
    EXPECT_FALSE(kestran.ReadSideFile(dir.file("absent$1.rec")));
    EXPECT_EQ(console, "can not open the file\n");
    EXPECT_EQ(kestran.LeftProfiles().size(), 1u);
}

TEST_F(SideFileTest, LinesAreProfilesOfTheirOwnSide)
{
    SideFile f; // a right file whose second line claims the left side
    f.isLeft = false;
    f.offset = 1708;
    // The raw line splits into four fields (the last one empty), which
    // TheLastFieldOfALineIsNeverARange shows is skipped. So only the first two scans land, one in
    // each list.
    f.scan(1.0, 9000, Ranges(5, 3000)).scan(1.1, 8900, Ranges(5, 3000), true).rawLine("0\t1.2\t8800\t");
    ASSERT_TRUE(read(f));
    ASSERT_EQ(kestran.RightProfiles().size(), 1u);
    ASSERT_EQ(kestran.LeftProfiles().size(), 1u);
    // Converted with the right scanner's geometry, stored in the left list.
    EXPECT_LT(kestran.LeftProfiles()[0].points[0].x, 0);
    EXPECT_TRUE(kestran.LeftProfiles()[0].side);
}

TEST_F(SideFileTest, TheLastFieldOfALineIsNeverARange)
{
    SideFile f;
    // Split on TAB, this line gives eight fields with an empty last one. The next line ends on
    // "3000", which is dropped as the last field.
    f.rawLine("1\t1.0\t9000\t3000\t3000\t3000\t3000\t3000\t"); // five ranges, trailing TAB
    f.rawLine("1\t1.1\t8900\t3000\t3000\t3000\t3000\t3000");   // no final TAB: four ranges
    f.rawLine("1\t1.2\t8800\t3000");                           // four fields: skipped
    ASSERT_TRUE(read(f));
    ASSERT_EQ(kestran.LeftProfiles().size(), 2u);
    EXPECT_EQ(kestran.LeftProfiles()[0].points.size(), 5u);
    EXPECT_EQ(kestran.LeftProfiles()[1].points.size(), 4u);
    EXPECT_EQ(kestran.LeftProfiles()[1].time, 1.1);
    EXPECT_EQ(kestran.LeftProfiles()[1].distance, 8900);
}

TEST_F(SideFileTest, OverlongAndTruncatedLinesAreReadWithinTheWindow)
{
    SideFile f; // five-beam window
    // The line holds 10000 ranges, but only the five beams of the window become points.
    std::string overlong = "1\t1.0\t9000\t";
    for (int i = 0; i < 10000; ++i)
        overlong += "3000\t";
    f.rawLine(overlong);
    f.rawLine("1\t1.1\t8900\t3000\t30"); // cut off in the middle of a range
    ASSERT_TRUE(read(f));
    ASSERT_EQ(kestran.LeftProfiles().size(), 2u);
    EXPECT_EQ(kestran.LeftProfiles()[0].points.size(), 5u);
    EXPECT_TRUE(kestran.LeftProfiles()[1].points.empty()); // a single range has no valid beam
}

TEST_F(SideFileTest, GarbledFieldsReadAsZero)
{
    SideFile f;
    // "abc" and "x9000" do not parse, so time and distance read as 0. The profile is still kept.
    f.rawLine("1\tabc\tx9000\t3000\t3000\tzz\t3000\t3000\t");
    ASSERT_TRUE(read(f));
    ASSERT_EQ(kestran.LeftProfiles().size(), 1u);
    EXPECT_EQ(kestran.LeftProfiles()[0].time, 0.0);
    EXPECT_EQ(kestran.LeftProfiles()[0].distance, 0);
}

TEST_F(SideFileTest, SpeedSamplesNeedMoreThanHalfASecond)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, int>> scans; // time, distance
        // Expected speed in mm/s. For example, one_sample gives 1000 mm over 1.0 s, while 10.0 to
        // 10.5 s is not more than half a second, so it gives 0.
        float speed;
    } cases[] = {
        {"all_within_half_a_second", {{10.0, 9000}, {10.2, 8800}, {10.5, 8000}}, 0.0f},
        {"one_sample", {{10.0, 9000}, {10.2, 8800}, {11.0, 8000}}, 1000.0f},
        // Reference moves on after each sample: 0->2 (1000 mm/s), then 1->3 (4000/1.0)
        {"reference_advances", {{10.0, 9000}, {10.4, 8900}, {11.0, 8000}, {11.4, 4900}}, 4000.0f},
        {"reversing_counts_by_magnitude", {{10.0, 8000}, {11.0, 9389}}, 1389.0f},
    };
    for (const Case& c : cases) {
        SideFile f;
        for (const auto& [time, distance] : c.scans)
            f.scan(time, distance, Ranges(5, 3000));
        ASSERT_TRUE(read(f)) << c.name;
        EXPECT_FLOAT_EQ(kestran.LeftMaxSpeed(), c.speed) << c.name;
    }
}

TEST_F(SideFileTest, PassLengthAndMeanEdge)
{
    SideFile f;
    f.scan(1.0, 0, Ranges(5, 3000)).scan(2.0, 7000, Ranges(5, 3000)).scan(3.0, 6000, Ranges(5, 2500));
    ASSERT_TRUE(read(f));
    // A zero distance counts for the smallest one.
    EXPECT_EQ(kestran.SmallestDistance(), 0);
    EXPECT_EQ(kestran.LargestDistance(), 7000);
    // Pass length is largest minus smallest distance: 7000 - 0.
    EXPECT_FLOAT_EQ(kestran.PassLength(), 7000.0f);
    const auto& list = kestran.LeftProfiles();
    // The third scan's ranges differ (2500), so the three edges are not all equal and the mean is
    // a real check.
    EXPECT_EQ(kestran.LeftMeanEdge(), (list[0].edge + list[1].edge + list[2].edge) / 3);

    // Reading the same pass again gives the same mean: nothing carries over.
    ASSERT_TRUE(read(f));
    // `list` is a reference to the left profile list, so after the second read it refers to the
    // profiles just read again.
    EXPECT_EQ(kestran.LeftMeanEdge(), (list[0].edge + list[1].edge + list[2].edge) / 3);

    SideFile flat;
    flat.scan(1.0, 5000, Ranges(5, 3000)).scan(2.0, 5000, Ranges(5, 3000));
    ASSERT_TRUE(read(flat));
    // Both scans are at 5000, so largest minus smallest is 0.
    EXPECT_FLOAT_EQ(kestran.PassLength(), 0.0f);
}

TEST_F(SideFileTest, ReadingResetsTheResultFields)
{
    SideFile f;
    f.scan(1.0, 9000, Ranges(5, 3000));
    // The lists are grown to 250 entries before the read, so the check shows the result fields are
    // reset even when lists were stale.
    kestran.LeftProfiles().resize(250);
    kestran.RightProfiles().resize(250);
    ASSERT_TRUE(read(f));
    EXPECT_EQ(kestran.LeftResult(), 0);
    EXPECT_EQ(kestran.CargoBoxLength(), 0);
}

TEST(FillMissingDistances, FillsOnlyTheEndsOfAPass)
{
    Kestran kestran;
    // The two leading zeros take the first nonzero distance (5000) and the trailing zero takes the
    // last (4700). The zero at index 4, between nonzero values, stays 0.
    const std::vector<int> before = {0, 0, 5000, 4900, 0, 4700, 0};
    const std::vector<int> after = {5000, 5000, 5000, 4900, 0, 4700, 4700};
    for (int d : before) {
        kestran.LeftProfiles().push_back(ScanProfile{});
        kestran.LeftProfiles().back().distance = d;
    }
    // The right list has no nonzero distance to copy from, so every entry stays 0.
    kestran.RightProfiles().resize(3); // all zero: nothing to fill from
    kestran.FillMissingDistances();
    std::vector<int> result;
    for (const ScanProfile& p : kestran.LeftProfiles())
        result.push_back(p.distance);
    EXPECT_EQ(result, after);
    for (const ScanProfile& p : kestran.RightProfiles())
        EXPECT_EQ(p.distance, 0);
}
