// The LMS511 twin's encoders against telegrams written by hand from the CoLa A layout, and against
// the driver's decoder in round trips.
#include "twins/SickEncoding.h"
#include "drivers/frontsensors/SickCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace twins::sick;

// Hex writes uppercase digits without leading zeros. HexSigned writes the 32-bit two's complement,
// so -450000 becomes 2^32 - 450000 = 0xFFF92230.
TEST(SickEncoding, HexadecimalNumbers)
{
    EXPECT_EQ(Hex(0), "0");
    EXPECT_EQ(Hex(0x1B58), "1B58");
    EXPECT_EQ(Hex(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(HexSigned(-450000), "FFF92230");
}

// Worked fields: 1000000 µs is F4240, 900000 is DBBA0 and 1667 is 683. The scales 2 and 1 appear
// as the bits of the IEEE floats, 40000000 and 3F800000, and each channel gives its value count
// before its values.
TEST(SickEncoding, ScanDataMatchesTheLayout)
{
    ScanDataHeader h;
    h.telegramCounter = 7;
    h.scanCounter = 8;
    h.timeSinceStartUs = 1000000;
    h.transmissionTimeUs = 1000420;
    h.encoders = {{0x5A, 0}};
    const Channel16 channels[] = {{"DIST1", kScaleTwo, 0, 900000, 1667, {500, 1000}},
                                  {"RSSI1", kScaleOne, 0, 900000, 1667, {254}}};
    EXPECT_EQ(ScanDataTelegram("sSN", h, channels),
              "\x02sSN LMDscandata 1 1 10A2B3C 0 0 7 8 F4240 F43E4 0 0 0 0 0 9C4 168 1 5A 0 2 "
              "DIST1 40000000 0 DBBA0 683 2 1F4 3E8 RSSI1 3F800000 0 DBBA0 683 1 FE 0 0 0 0 0 0\x03");
    EXPECT_EQ(ScanConfigAnswer(2500, 1, 1667, -450000, 2250000),
              "\x02sRA LMPscancfg 9C4 1 683 FFF92230 225510\x03");
    EXPECT_EQ(Framed("sAN Run 1"), "\x02sAN Run 1\x03");
}

TEST(SickEncoding, RoundTripsThroughTheDriversDecoder)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        // Up to 1141 distances below 32768, so doubling stays inside 16 bits (32767 * 2 = 65534).
        // RSSI values stay below 256.
        std::vector<std::uint16_t> dist(1 + rng() % 1141), rssi(dist.size());
        for (size_t i = 0; i < dist.size(); ++i) {
            dist[i] = std::uint16_t(rng() % 32768);
            rssi[i] = std::uint16_t(rng() % 256);
        }
        const bool doubled = round % 2 == 1;
        ScanDataHeader h;
        h.scanCounter = rng();
        h.encoders.resize(rng() % 3, {rng(), rng()});
        std::vector<Channel16> channels{{"DIST1", doubled ? kScaleTwo : kScaleOne, 0, -50000, 1667, dist},
                                        {"RSSI1", kScaleOne, 0, -50000, 1667, rssi}};
        // Every fifth round puts a DIST2 channel first, and the decoder must still put DIST1 and
        // RSSI1 in their own slots.
        if (round % 5 == 0)
            channels.insert(channels.begin(), Channel16{"DIST2", kScaleOne, 0, 0, 5000, {1, 2, 3}});
        const std::string telegram = ScanDataTelegram("sSN", h, channels);

        pacpus::SickTelegramCutter cutter;
        std::deque<pacpus::SickFrame> frames;
        cutter.append(pacpus::SickRawBlock{telegram, {}}, frames);
        ASSERT_EQ(frames.size(), 1u);
        pacpus::SickFrame& f = frames.front();
        ASSERT_TRUE(pacpus::IsSickReadAnswerOrEvent(f.bytes));
        // Tokens are set from the frame's bytes before the scan data is parsed.
        f.tokens = pacpus::SickTokens(f.bytes);
        ASSERT_TRUE(pacpus::ParseSickScanData(f)) << round;
        std::vector<std::uint16_t> expected = dist;
        if (doubled)
            for (std::uint16_t& v : expected)
                v = std::uint16_t(v * 2);
        EXPECT_EQ(f.channels[pacpus::DIST1], expected) << round;
        EXPECT_EQ(f.channels[pacpus::RSSI1], rssi) << round;
        // The header's frequency is never set here. 2500 is what its default encodes to, shown as
        // 9C4 in the telegram above.
        EXPECT_EQ(f.scanFrequency, 2500);
        EXPECT_EQ(f.startAngle, -50000);
    }
}
