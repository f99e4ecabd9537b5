// The distance sensor's readings: which chunks give a reading, extrapolation of chunks cut short,
// and the speed between readings.
#include "drivers/serial/OdsReadings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using serial::OdsReadings;
using serial::ParseOdsLine;

namespace {

struct Chunk
{
    std::string bytes;
    double seconds;
};

// The reader joins the sensor's stream at an unknown place: what comes before the first line end
// may be the tail of a reading and is never taken.
TEST(OdsReadings, SpeedIsTheDropPerSecond)
{
    OdsReadings r;
    EXPECT_FALSE(r.Take("\r\n", 4.9));
    EXPECT_TRUE(r.Take("01000\r\n", 5.0));
    EXPECT_EQ(r.speed(), 0) << "no speed from the first reading";
    EXPECT_TRUE(r.Take("00980\r\n", 5.1));
    EXPECT_EQ(r.distance(), 980);
    EXPECT_NEAR(r.speed(), 200.0, 1e-9);
    EXPECT_TRUE(r.Take("00990\r\n", 5.15));
    EXPECT_NEAR(r.speed(), -200.0, 1e-9) << "a receding vehicle reads negative";
    EXPECT_TRUE(r.Take("00990\r\n", 5.15));
    EXPECT_NEAR(r.speed(), -200.0, 1e-9) << "no time between two readings keeps the speed";
}

TEST(OdsReadings, ChunkCases)
{
    struct Case
    {
        const char* name;
        std::vector<Chunk> chunks;
        std::optional<int> distance; // after the last chunk; nothing: no reading at all
        long long extrapolated;
    };
    const Case cases[] = {
        {"whole readings", {{"\r\n21345\r\n", 1}, {"21300\r\n", 2}}, 21300, 0},
        // Five characters and no line end: cut short, so the trend continues instead.
        {"a five-character chunk", {{"\r\n01000\r\n", 1}, {"00980\r\n", 2}, {"12345", 3}}, 960, 1},
        {"a five-character chunk after one reading", {{"\r\n01000\r\n", 1}, {"12345", 3}}, 1000, 1},
        {"a five-character chunk first", {{"12345", 1}}, std::nullopt, 0},
        // The rest of a reading cut short completes it.
        {"a reading completed later",
         {{"\r\n01000\r\n", 1}, {"00980\r\n", 2}, {"00970", 3}, {"\r\n", 3.01}},
         970,
         1},
        {"a reading split in two small reads", {{"\r\n01000\r\n", 1}, {"009", 2}, {"80\r\n", 2.01}}, 980, 0},
        // The tail of a reading split at its first character is never taken for a reading.
        {"a reading split after its first digit",
         {{"\r\n01000\r\n", 1}, {"2", 2}, {"1345\r\n", 2.01}},
         21345,
         0},
        {"the stream joined mid-reading", {{"345\r\n21300\r\n", 1}}, 21300, 0},
        {"the tail alone when joining", {{"1345\r\n", 1}}, std::nullopt, 0},
        {"several readings in one read: the newest", {{"\r\n21345\r\n21300\r\n21290\r\n", 1}}, 21290, 0},
        {"four bytes without a reading", {{"\r\n01000\r\n", 1}, {"\xff\xfe\r\n", 2}}, 1000, 0},
        // Noise that runs into a reading spoils it: the chunk stands for a lost reading.
        {"noise before a reading",
         {{"\r\n01000\r\n", 1},
          {"00990\r\n", 2},
          {"\xfe\x85"
           "00985\r\n",
           3}},
         980,
         1},
        {"noise inside a reading",
         {{"\r\n01000\r\n", 1},
          {"00990\r\n", 2},
          {"009\x01"
           "85\r\n",
           3}},
         980,
         1},
        {"blanks and a sign", {{"\r\n +01000 \r\n", 1}}, 1000, 0},
        {"a negative reading", {{"\r\n-00015\r\n", 1}}, -15, 0},
        // Two readings whose line end was lost would join into one number; more than six digits are none.
        {"a lost line end", {{"\r\n01000\r\n", 1}, {"00990\r\n", 2}, {"0098000970\r\n", 3}}, 980, 1},
        {"bare line ends", {{"\r\n\r\n\n\r", 1}}, std::nullopt, 0},
        {"a NUL in a reading",
         {{"\r\n01000\r\n", 1}, {"00990\r\n", 2}, {std::string("00\0985\r\n", 8), 3}},
         980,
         1},
    };
    for (const Case& c : cases) {
        OdsReadings r;
        for (const Chunk& chunk : c.chunks)
            r.Take(chunk.bytes, chunk.seconds);
        if (c.distance) {
            EXPECT_GT(r.readings(), 0) << c.name;
            EXPECT_EQ(r.distance(), *c.distance) << c.name;
        } else {
            EXPECT_EQ(r.readings(), 0) << c.name;
        }
        EXPECT_EQ(r.extrapolated(), c.extrapolated) << c.name;
    }
}

TEST(OdsReadings, OverlongLinesAreNoReadings)
{
    OdsReadings r;
    r.Take("\r\n01000\r\n", 1);
    // A line longer than any reading, spread over many reads, then a good reading.
    for (int i = 0; i < 20; ++i)
        r.Take("1234", 2 + i * 0.01);
    EXPECT_EQ(r.distance(), 1000);
    r.Take("\r\n00900\r\n", 3);
    EXPECT_EQ(r.distance(), 900);
}

TEST(OdsReadings, LineSyntax)
{
    struct Case
    {
        const char* line;
        std::optional<int> value;
    } cases[] = {{"21345", 21345},   {"0", 0},        {"  7  ", 7}, {"+12", 12}, {"-12", -12},
                 {"999999", 999999}, {"1000000", {}}, {"", {}},     {"+", {}},   {" - 1", {}},
                 {"12a", {}},        {"1 2", {}},     {"1.5", {}},  {"\t12", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseOdsLine(c.line), c.value) << '"' << c.line << '"';
}

} // namespace
