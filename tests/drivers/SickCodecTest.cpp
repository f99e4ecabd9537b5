// CoLa A telegrams: cutting them out of the stream, their tokens and hexadecimal numbers, the scan-
// data channel walk, the scan configuration, the commands and the data-file record.
#include "drivers/frontsensors/SickCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pacpus;

namespace {

// A scan-data telegram as an LMS511 sends it, written from the layout: one encoder (so the channel
// count sits at token 21), DIST1 with three values, a channel the sensor does not keep, RSSI1.
const std::string kScanData =
    "\x02sSN LMDscandata 1 1 89A27F 0 0 343 347 27477BA9 2747813B 0 0 0 0 0 9C4 168 "
    "1 5A 0 3 "
    "DIST1 3F800000 00000000 DBBA0 683 3 1F4 3E8 5DC "
    "FOO1 3F800000 00000000 DBBA0 683 2 1 2 "
    "RSSI1 3F800000 00000000 DBBA0 683 3 FE FE FE "
    "0 0 0 0 0 0\x03";

// Keeps only the raw bytes of each frame, so the cutter's output compares directly with the
// expected strings.
std::vector<std::string> FrameBytes(const std::deque<SickFrame>& frames)
{
    std::vector<std::string> bytes;
    for (const SickFrame& f : frames)
        bytes.push_back(f.bytes);
    return bytes;
}

// Splits the telegram into tokens and runs the scan-data parser on them. `ok` is optional for
// callers that only want the frame.
SickFrame Parsed(const std::string& telegram, bool* ok = nullptr)
{
    SickFrame frame;
    frame.bytes = telegram;
    frame.tokens = SickTokens(telegram);
    const bool parsed = ParseSickScanData(frame);
    if (ok)
        *ok = parsed;
    return frame;
}

} // namespace

TEST(SickCodec, CutsTelegramsOutOfTheStream)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> frames;
        // The bytes the cutter still holds after the last read, waiting for an ETX.
        std::string pending;
    } cases[] = {
        {"one and a half telegrams in one read, the half completed by the next",
         {"\x02sSN A\x03\x02sSN B", " rest\x03"},
         {"\x02sSN A\x03", "\x02sSN B rest\x03"},
         ""},
        {"garbage before the STX goes with the telegram", {"xx\x03yy\x02sRA C\x03"}, {"\x02sRA C\x03"}, ""},
        {"bytes without an STX are dropped at once", {"abc\x03"}, {}, ""},
        {"a half telegram waits", {"zz\x02sSN D"}, {}, "\x02sSN D"},
        {"the remains of a broken telegram do not swallow the next one",
         {"\x02sSN broken", "\x02sSN E\x03"},
         {"\x02sSN E\x03"},
         ""},
        {"two telegrams in one read", {"\x02sRA F\x03\x02sSN G\x03"}, {"\x02sRA F\x03", "\x02sSN G\x03"}, ""},
        {"one byte per read", {"\x02", "s", "S", "N", " ", "H", "\x03"}, {"\x02sSN H\x03"}, ""},
        {"a broken telegram's remains and the next one's start in separate reads",
         {"\x02sSN broken", "\x02sSN", " I\x03\x02sRA", " J\x03"},
         {"\x02sSN I\x03", "\x02sRA J\x03"},
         ""},
        {"the ETX alone in its read", {"\x02sSN K", "\x03"}, {"\x02sSN K\x03"}, ""},
    };
    // Each case starts a fresh cutter, and all of its reads go in order into one deque.
    for (const Case& c : cases) {
        SickTelegramCutter cutter;
        std::deque<SickFrame> frames;
        for (const std::string& read : c.reads)
            cutter.append(SickRawBlock{read, {}}, frames);
        EXPECT_EQ(FrameBytes(frames), c.frames) << c.name;
        EXPECT_EQ(cutter.pending(), c.pending) << c.name;
    }
}

TEST(SickCodec, ATelegramKeepsTheTimeOfTheReadThatBeganIt)
{
    SickTelegramCutter cutter;
    std::deque<SickFrame> frames;
    // The read that carries the STX sets the pending telegram's time.
    cutter.append(SickRawBlock{"\x02sSN A", {1, 2}}, frames);
    EXPECT_EQ(cutter.pendingTime(), (SickTime{1, 2}));
    // This read closes A, which keeps {1, 2}, holds all of B, and begins C. So B gets {3, 4}, and
    // the pending C also takes {3, 4}.
    cutter.append(SickRawBlock{"\x03\x02sSN B\x03\x02sSN C", {3, 4}}, frames);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].time, (SickTime{1, 2}));
    EXPECT_EQ(frames[1].time, (SickTime{3, 4}));
    EXPECT_EQ(cutter.pendingTime(), (SickTime{3, 4}));
    cutter.append(SickRawBlock{" D\x03", {5, 6}}, frames);
    EXPECT_EQ(frames.back().time, (SickTime{3, 4}));
    // After C is completed nothing is pending, so the pending time is empty.
    EXPECT_FALSE(cutter.pendingTime());
}

TEST(SickCodec, ATelegramThatNeverEndsIsGivenUp)
{
    SickTelegramCutter cutter;
    std::deque<SickFrame> frames;
    // An STX followed by kMaxPendingBytes bytes with no ETX makes the cutter give up the pending
    // telegram.
    cutter.append(SickRawBlock{"\x02" + std::string(SickTelegramCutter::kMaxPendingBytes, 'a'), {}}, frames);
    EXPECT_TRUE(cutter.pending().empty());
    // After it gave up, "a\x03" has no STX in front of it and is dropped, and the next telegram is
    // cut normally.
    cutter.append(SickRawBlock{"a\x03\x02sSN A\x03", {}}, frames);
    EXPECT_EQ(FrameBytes(frames), std::vector<std::string>{"\x02sSN A\x03"});
}

TEST(SickCodec, TokensAreSplitAtEverySingleBlank)
{
    // A double blank yields an empty token, and the STX and ETX stay attached to the first and
    // last tokens. An empty string still gives one empty token.
    EXPECT_EQ(SickTokens("\x02sSN  A B\x03"), (std::vector<std::string>{"\x02sSN", "", "A", "B\x03"}));
    EXPECT_EQ(SickTokens(""), std::vector<std::string>{""});
}

TEST(SickCodec, HexadecimalTokensReadOnlyUpperCaseDigits)
{
    struct Case
    {
        const char* token;
        std::uint32_t value;
    } cases[] = {
        {"1F4", 500},      {"1f4", 0x14}, // lower-case digits are skipped, not converted
        {"3E8\x03", 1000}, {"", 0},         {"FFFFFFFF", 0xFFFFFFFF}, {"100000000", 0}, // wraps past 32 bits
        {"-5", 5},         {"0x10", 0x010},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SickHex(c.token), c.value) << c.token;
}

TEST(SickCodec, OnlyReadAnswersAndEventsAreExamined)
{
    // A telegram is examined only when it starts with an STX followed by sRA or sSN. A bare "sSN"
    // without the STX, and "\x02sS", which is too short, both fail.
    EXPECT_TRUE(IsSickReadAnswerOrEvent("\x02sRA LMPscancfg\x03"));
    EXPECT_TRUE(IsSickReadAnswerOrEvent("\x02sSN LMDscandata\x03"));
    EXPECT_FALSE(IsSickReadAnswerOrEvent("\x02sAN Run 1\x03"));
    EXPECT_FALSE(IsSickReadAnswerOrEvent("\x02sEA LMDscandata 1\x03"));
    EXPECT_FALSE(IsSickReadAnswerOrEvent("sSN LMDscandata"));
    EXPECT_FALSE(IsSickReadAnswerOrEvent("\x02sS"));
}

TEST(SickCodec, ScanDataWalksTheChannels)
{
    bool ok = false;
    // The telegram has three channels. DIST1 and RSSI1 are stored, and FOO1 is stepped over by its
    // value count of 2.
    const SickFrame f = Parsed(kScanData, &ok);
    ASSERT_TRUE(ok);
    // 0x9C4 = 2500, 0xDBBA0 = 900000 and 0x683 = 1667. DIST1's 1F4, 3E8 and 5DC are 500, 1000 and
    // 1500, and FE is 254.
    EXPECT_EQ(f.scanFrequency, 2500);
    EXPECT_EQ(f.startAngle, 900000);
    EXPECT_EQ(f.angularStep, 1667);
    EXPECT_EQ(f.channels[DIST1], (std::vector<std::uint16_t>{500, 1000, 1500}));
    EXPECT_EQ(f.channels[RSSI1], (std::vector<std::uint16_t>{254, 254, 254}));
    // Channels that do not appear in the telegram stay empty.
    for (SickChannel c : {DIST2, DIST3, DIST4, DIST5, RSSI2})
        EXPECT_TRUE(f.channels[c].empty()) << c;
}

TEST(SickCodec, TheScaleFactorTwoDoublesTheValues)
{
    struct Case
    {
        const char* scale;
        std::vector<std::uint16_t> dist;
    } cases[] = {
        {"40000000", {1000, 65535}}, // a doubled range past 16 bits reads as out of reach
        {"3F800000", {500, 32768}},
        {"4000000", {500, 32768}},
        {"40000001", {500, 32768}},
    };
    for (const Case& c : cases) {
        const std::string telegram =
            std::string("\x02sSN LMDscandata 1 1 1 0 0 1 1 0 0 0 0 0 0 0 9C4 168 0 1 DIST1 ") + c.scale +
            " 0 DBBA0 683 2 1F4 8000 0 0 0 0 0 0\x03";
        bool ok = false;
        EXPECT_EQ(Parsed(telegram, &ok).channels[DIST1], c.dist) << c.scale;
        EXPECT_TRUE(ok);
    }
}

TEST(SickCodec, ATelegramCutShortIsRefused)
{
    // Every prefix that ends before the last channel's last value is refused; from there on the
    // trailing tokens are optional.
    const std::vector<std::string> tokens = SickTokens(kScanData);
    // DIST1 starts at token 22 and takes 9 tokens, FOO1 takes 8 and RSSI1 takes 9. The last RSSI1
    // value is therefore token 47.
    const size_t lastValue = 22 + 9 + 8 + 9 - 1;
    ASSERT_EQ(tokens[lastValue], "FE");
    for (size_t n = 6; n <= tokens.size(); ++n) {
        SickFrame f;
        f.tokens.assign(tokens.begin(), tokens.begin() + long(n));
        // Parsing succeeds exactly when the prefix contains token 47, that is for 48 tokens or
        // more.
        EXPECT_EQ(ParseSickScanData(f), n > lastValue) << n << " tokens";
    }
}

TEST(SickCodec, HugeCountsDoNotReachPastTheTokens)
{
    const std::string head = "\x02sSN LMDscandata 1 1 1 0 0 1 1 0 0 0 0 0 0 0 9C4 168 ";
    // A count of FFFFFFFF in each of three places: the encoder count, the channel count and a
    // channel's value count. Each one must fail rather than index past the tokens.
    for (const std::string& rest :
         {std::string("FFFFFFFF 1 2 3\x03"), std::string("0 FFFFFFFF DIST1 3F800000 0 0 683 1 5 0\x03"),
          std::string("0 1 DIST1 3F800000 0 0 683 FFFFFFFF 5 0\x03")}) {
        // ok starts true, so the false must come from the parser itself.
        bool ok = true;
        Parsed(head + rest, &ok);
        EXPECT_FALSE(ok) << rest;
    }
}

TEST(SickCodec, ScanConfigurationFields)
{
    const SickScanConfig c =
        ParseSickScanConfig(SickTokens("\x02sRA LMPscancfg 9C4 1 683 FFF92230 225510\x03"));
    EXPECT_EQ(c.scanFrequency, 2500);
    EXPECT_EQ(c.resolution, 1667);
    // FFF92230 read as a signed 32-bit number is -450000, and 225510 is 2250000.
    EXPECT_EQ(c.startAngle, -450000);
    EXPECT_EQ(c.stopAngle, 2250000);
    // When the stop-angle token is missing, the stop angle is 0.
    EXPECT_EQ(ParseSickScanConfig(SickTokens("\x02sRA LMPscancfg 9C4 1 683\x03")).stopAngle, 0);
}

TEST(SickCodec, CommandsAndThePassword)
{
    EXPECT_EQ(SickCommand("sMN Run"), "\x02sMN Run\x03");
    EXPECT_EQ(SickLoginCommand("B19E0C3A"), "sMN SetAccessMode 03 B19E0C3A");
    EXPECT_EQ(SickAccessPassword("b19e0c3a"), "B19E0C3A");
    // Rejected, in order: empty, seven digits, nine digits, a non-hexadecimal G, an inner blank,
    // and a trailing ETX.
    for (const char* bad : {"", "B19E0C3", "B19E0C3A0", "B19E0C3G", "B19E 0C3", "B19E0C3A\x03"})
        EXPECT_FALSE(SickAccessPassword(bad)) << bad;
    // The eight password digits are masked in the logged form, and other commands pass through
    // unchanged.
    EXPECT_EQ(LoggableSickCommand("sMN SetAccessMode 03 B19E0C3A"), "sMN SetAccessMode 03 ********");
    EXPECT_EQ(LoggableSickCommand("sEN LMDscandata 1"), "sEN LMDscandata 1");
}

TEST(SickCodec, TheDataRecordHoldsTheChannelsInFileOrder)
{
    SickFrame f;
    f.channels[RSSI1] = {0xFE};
    f.channels[DIST1] = {0x1234, 5};
    f.channels[DIST2] = {1};
    // DIST1's values come first, then DIST2's, then RSSI1's, each as a 16-bit little-endian number
    // (0x1234 becomes 34 12), followed by the four closing bytes.
    const std::string expected("\x34\x12\x05\x00\x01\x00\xFE\x00\x00\x43\x54\x55", 12);
    EXPECT_EQ(SickDataRecord(f), expected);
    // An empty frame gives only the four closing bytes.
    EXPECT_EQ(SickDataRecord(SickFrame{}), std::string("\x00\x43\x54\x55", 4));
}
