// STX/ETX extraction and the measurement telegram's layout, on telegrams written by hand.
#include "drivers/rod4/AsciiCodec.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Leuze::ROD4;

namespace {

// One buffer given to ExtractTelegram: the telegrams it must yield in order, the code of the call
// after them, and the bytes left in the buffer at the end.
struct ExtractionCase
{
    const char* name;
    std::string input;
    std::vector<std::string> telegrams; // in order; then the next call reports `last`
    int last;
    std::string remaining;
};

// Test names show the case, not its bytes.
void PrintTo(const ExtractionCase& c, std::ostream* os)
{
    *os << c.name;
}

class Extraction : public ::testing::TestWithParam<ExtractionCase>
{
};

// Each call updates held through the reference as bytes are consumed, so the final check sees what
// the buffer holds after the last call. Each successful call returns the telegram's length and
// puts its text, without STX and ETX, into text.
TEST_P(Extraction, TakesTelegramsInOrder)
{
    const ExtractionCase& c = GetParam();
    std::vector<char> buffer(c.input.begin(), c.input.end());
    int held = int(buffer.size());
    std::string text;
    for (const std::string& expected : c.telegrams) {
        // ASSERT, because once one length is wrong, every later telegram in the buffer would be
        // misread.
        ASSERT_EQ(ExtractTelegram(buffer.data(), held, text), int(expected.size()));
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(ExtractTelegram(buffer.data(), held, text), c.last);
    EXPECT_EQ(std::string(buffer.data(), size_t(held)), c.remaining);
}

// The cases cover garbage before an STX, which is dropped along with any stray ETX, and a lone
// STX, which is kept for the next read. With no STX at all, all bytes but the last are dropped. An
// STX without an ETX gives kIncompleteTelegram and keeps everything, and a second STX before any
// ETX starts the telegram over from that STX.
INSTANTIATE_TEST_SUITE_P(
    Buffers, Extraction,
    ::testing::Values(
        ExtractionCase{"GarbageBeforeStx",
                       "xy\x03z\x02"
                       "abc\x03",
                       {"abc"},
                       kNoTelegram,
                       ""},
        ExtractionCase{"LoneStx", "\x02", {}, kNoTelegram, "\x02"},
        ExtractionCase{"GarbageThenLoneStx", "abc\x02", {}, kNoTelegram, "\x02"},
        // Dropping stops at one byte: it may be the STX of the next read.
        ExtractionCase{"GarbageOnly", "abc", {}, kNoTelegram, "c"},
        ExtractionCase{"NoEtxYet",
                       "\x02"
                       "0000",
                       {},
                       kIncompleteTelegram,
                       "\x02"
                       "0000"},
        ExtractionCase{"TwoTelegramsInOneRead",
                       "\x02"
                       "A\x03\x02"
                       "BC\x03",
                       {"A", "BC"},
                       kNoTelegram,
                       ""},
        ExtractionCase{"SecondTelegramIncomplete",
                       "\x02"
                       "A\x03\x02"
                       "B",
                       {"A"},
                       kIncompleteTelegram,
                       "\x02"
                       "B"},
        ExtractionCase{"EmptyTelegram", "\x02\x03", {""}, kNoTelegram, ""},
        // The remains of a telegram cut short (a link that dropped) must not swallow the next one.
        ExtractionCase{"BrokenTelegramBeforeComplete",
                       "\x02"
                       "00001\x02"
                       "ok\x03",
                       {"ok"},
                       kNoTelegram,
                       ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is wrapped in STX and ETX and nothing else is added.
TEST(AsciiCodec, FramesCommands)
{
    EXPECT_EQ(FrameCommand("CS 1 265 500 0 0"), "\x02"
                                                "CS 1 265 500 0 0\x03");
}

// The header takes 15 bytes, plus 6 per polar beam or 14 per Cartesian beam, so 235 beams give
// 1425 or 3305 bytes.
TEST(AsciiCodec, LayoutLengths)
{
    EXPECT_EQ(MeasurementTelegramLength(235, TelegramForm::Polar), 15 + 235 * 6);
    EXPECT_EQ(MeasurementTelegramLength(235, TelegramForm::Cartesian), 15 + 235 * 14);
}

// The header is ten digits of scan number, a blank, three digits of status and a blank. Each polar
// beam is a six-byte field, here the ranges 100, 65535 and 0.
TEST(AsciiCodec, ParsesPolarTelegram)
{
    ScanTelegram t;
    ASSERT_TRUE(ParseMeasurementTelegram("0000000042 007   100 65535     0 ", 3, TelegramForm::Polar, t));
    EXPECT_EQ(t.scanNumber, 42);
    EXPECT_EQ(t.blockCount, 1);
    EXPECT_EQ(t.block.status, 7);
    EXPECT_EQ(t.block.beamCount, 3);
    ASSERT_EQ(t.block.beams.size(), 3u);
    EXPECT_EQ(t.block.beams[0].range, 100);
    EXPECT_EQ(t.block.beams[1].range, 65535);
    EXPECT_EQ(t.block.beams[2].range, 0);
    EXPECT_EQ(t.block.beams[0].objectFlag, 0);
}

TEST(AsciiCodec, ParsesCartesianTelegram)
{
    // x and y are kept as the 16-bit words they arrive in: -500 reads 65036.
    ScanTelegram t;
    // Each Cartesian beam is two seven-byte fields, x then y, with x stored in range and y in
    // rawY. -65535 wraps to 1.
    ASSERT_TRUE(ParseMeasurementTelegram("0000000001 000   -500   1200   4500 -65535 ", 2,
                                         TelegramForm::Cartesian, t));
    EXPECT_EQ(t.block.beams[0].range, uint16_t(-500));
    EXPECT_EQ(t.block.beams[0].rawY, 1200);
    EXPECT_EQ(t.block.beams[1].range, 4500);
    EXPECT_EQ(t.block.beams[1].rawY, uint16_t(-65535));
}

// Fields are read by position, not by splitting on blanks. Leading blanks and a sign are allowed,
// a number stops at the first non-digit ("1x3" gives 1), and a field with no digits gives 0.
TEST(AsciiCodec, ReadsFieldsWithBlanksSignsAndStrayCharacters)
{
    ScanTelegram t;
    ASSERT_TRUE(
        ParseMeasurementTelegram("        42   7 -0001 +0012   1x3  abcd ", 4, TelegramForm::Polar, t));
    EXPECT_EQ(t.scanNumber, 42);
    EXPECT_EQ(t.block.status, 7);
    EXPECT_EQ(t.block.beams[0].range, uint16_t(-1));
    EXPECT_EQ(t.block.beams[1].range, 12);
    EXPECT_EQ(t.block.beams[2].range, 1);
    EXPECT_EQ(t.block.beams[3].range, 0);
}

// Zero beams need only the header. 9999999999 kept modulo 2^32 is 1410065407.
TEST(AsciiCodec, ScanCounterWrapsLikeA32BitCounter)
{
    ScanTelegram t;
    ASSERT_TRUE(ParseMeasurementTelegram("9999999999 000 ", 0, TelegramForm::Polar, t));
    EXPECT_EQ(uint32_t(t.scanNumber), uint32_t(9999999999ull % (1ull << 32)));
}

struct LengthCase
{
    const char* name;
    std::string text;
    int beams;
    bool accepted;
};

// Test names show the case, not its bytes.
void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class TelegramLength : public ::testing::TestWithParam<LengthCase>
{
};

// scanNumber is preset to -7, so a refused parse can be told apart from one that wrote into the
// record.
TEST_P(TelegramLength, DropsTelegramsShorterThanTheLayout)
{
    const LengthCase& c = GetParam();
    ScanTelegram t;
    t.scanNumber = -7;
    EXPECT_EQ(ParseMeasurementTelegram(c.text, c.beams, TelegramForm::Polar, t), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(t.scanNumber, -7) << "a refused telegram leaves the record alone";
    }
}

// Two beams need 15 + 2 * 6 = 27 bytes, but 26 are accepted when the final separator is missing,
// and extra beams are ignored. A cut field, a header alone, a command echo, a negative count, or a
// beam count above the scanner's limit is refused, the last even when the text is long enough.
INSTANTIATE_TEST_SUITE_P(
    Texts, TelegramLength,
    ::testing::Values(LengthCase{"Exact", "0000000001 000  4500  4501 ", 2, true},
                      LengthCase{"WithoutLastSeparator", "0000000001 000  4500  4501", 2, true},
                      // A scanner that counts the window's last beam in sends one beam more.
                      LengthCase{"LongerReadsConfiguredBeams", "0000000001 000  4500  4501  4502 ", 2, true},
                      LengthCase{"OneBeamShort", "0000000001 000  4500 ", 2, false},
                      LengthCase{"CutInLastField", "0000000001 000  4500  45", 2, false},
                      LengthCase{"HeaderOnly", "0000000001 000", 1, false}, LengthCase{"Empty", "", 0, false},
                      LengthCase{"CommandEcho", "M+", 235, false},
                      LengthCase{"BeamCountAboveScanner", std::string(15 + 530 * 6, ' '), 530, false},
                      LengthCase{"NegativeBeamCount", "0000000001 000 ", -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the two configured beams are read, from the start of the text; the third field is ignored.
TEST(AsciiCodec, LongerTelegramReadsFirstBeams)
{
    ScanTelegram t;
    ASSERT_TRUE(ParseMeasurementTelegram("0000000001 000  4500  4501  4502 ", 2, TelegramForm::Polar, t));
    ASSERT_EQ(t.block.beams.size(), 2u);
    EXPECT_EQ(t.block.beams[1].range, 4501);
}

} // namespace
