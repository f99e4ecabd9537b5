#include "engine/Kestran.h"
#include "pass/ConsoleOut.h"
#include "pass/RecordFormat.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// A light-curtain recording: one record per 10 mm of travel from 20000 down; the records in
// [blockedFrom, blockedTo] have every one of the 96 beams interrupted.
QByteArray PinFile(int records, int blockedFrom, int blockedTo)
{
    std::string text;
    for (int i = 0; i < records; ++i) {
        const bool blocked = i >= blockedFrom && i <= blockedTo;
        std::uint8_t bytes[12];
        std::fill(std::begin(bytes), std::end(bytes), blocked ? 0x00 : 0xFF);
        AppendPinLine(text, 100.0 + i * 0.01, 20000 - 10 * i, bytes, 12);
    }
    return QByteArray::fromStdString(text);
}

class KingpinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetConsoleSink([](std::string_view) {});
    }
    void TearDown() override { SetConsoleSink(nullptr); }
    bool read(const QByteArray& content)
    {
        dir.write("Pin.rec", content);
        return kestran.ReadPinFile(dir.file("Pin.rec"));
    }

    testsupport::WorkingDir dir;
    Kestran kestran;
};

} // namespace

// Smoothing over five records keeps a blocked stretch of records f..t as the run f+1 .. t-1, so the
// travel of a run of n blocked records is 10 * (n - 3) mm. Only 300 < travel < 1000 is a kingpin.
TEST_F(KingpinTest, BlockedRunMustTravelBetween300And1000)
{
    struct Case
    {
        const char* name;
        int blockedRecords;
        bool found;
    } cases[] = {
        {"exactly_300", 33, false}, {"310", 34, true}, {"990", 102, true}, {"exactly_1000", 103, false}};
    for (const Case& c : cases) {
        const int from = 50, to = from + c.blockedRecords - 1;
        EXPECT_EQ(read(PinFile(300, from, to)), c.found) << c.name;
        // Every record of the run is fully blocked: the position is the mean distance of the run.
        const int a = from + 1, b = to - 1;
        EXPECT_EQ(kestran.KingpinPosition(), c.found ? (20000 - 10 * a + 20000 - 10 * b) / 2 : 0) << c.name;
        // The span runs from the first to the last five blocked records in a row.
        EXPECT_EQ(kestran.KingpinSpan(), 10 * (to - from)) << c.name;
    }
}

TEST_F(KingpinTest, PartlyBlockedRunsUseTheMiddleRecord)
{
    // 84 beams blocked: above the smoothing threshold (70), below the position threshold (85).
    std::string text;
    for (int i = 0; i < 200; ++i) {
        std::uint8_t bytes[12];
        std::fill(std::begin(bytes), std::end(bytes), 0xFF);
        if (i >= 50 && i < 100)
            std::fill(std::begin(bytes), std::begin(bytes) + 10, 0x00), bytes[10] = 0x0F;
        AppendPinLine(text, 100.0 + i * 0.01, 20000 - 10 * i, bytes, 12);
    }
    ASSERT_TRUE(read(QByteArray::fromStdString(text)));
    EXPECT_EQ(kestran.KingpinPosition(), 20000 - 10 * ((51 + 98) / 2));
}

TEST_F(KingpinTest, ShortOrMissingFilesGiveNoPosition)
{
    EXPECT_FALSE(read(PinFile(10, 0, 9)));
    EXPECT_EQ(kestran.KingpinPosition(), 0);
    EXPECT_FALSE(read(""));
    EXPECT_FALSE(read(QByteArray(5000, '\0')));
    EXPECT_FALSE(kestran.ReadPinFile(dir.file("absent.rec")));
    EXPECT_EQ(kestran.KingpinPosition(), 0);
}
