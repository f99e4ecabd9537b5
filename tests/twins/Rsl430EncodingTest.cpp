// The RSL 430 twin's datagram encoder against bytes written by hand from the layout, and against
// the driver's assembler in round trips.
#include "twins/Rsl430Encoding.h"
#include "drivers/frontsensors/RslCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace twins::rsl;

// Datagram(6, 1, 0x01020304, values) gives 24 bytes: the 4-byte size, 8 bytes the encoder fills,
// two 2-byte fields, the 4-byte scan number and 2 bytes per value. Every number is written low
// byte first, so 0x1234 becomes 34 12.
TEST(Rsl430Encoding, DatagramMatchesTheLayout)
{
    const std::uint16_t values[] = {0x1234, 5};
    const std::string d = Datagram(6, 1, 0x01020304, values);
    const std::string expected("\x18\x00\x00\x00"                 // 24 bytes
                               "\x01\x00\x43\x04\x00\x00\x00\x01" // not interpreted
                               "\x06\x00"                         // measurement data
                               "\x01\x00"                         // second half
                               "\x04\x03\x02\x01"                 // scan number
                               "\x34\x12\x05\x00",
                               24);
    EXPECT_EQ(d, expected);
}

// One assembler serves all 20 scans, so each completed scan must leave it ready for the next.
// Every third scan number sends the second half first, and in either order the first half must be
// held and the second must complete the scan.
TEST(Rsl430Encoding, TheHalvesHaveTheirSizesAndRoundTrip)
{
    std::mt19937 rng(11);
    rsl::RslScanAssembler assembler;
    for (std::uint32_t number = 1; number <= 20; ++number) {
        std::array<std::uint16_t, kScanValues> ranges{};
        for (std::uint16_t& r : ranges)
            r = std::uint16_t(rng());
        const auto halves = ScanDatagrams(number, ranges);
        EXPECT_EQ(halves[0].size(), 1000u);
        EXPECT_EQ(halves[1].size(), 842u);
        const bool swapped = number % 3 == 0;
        auto feed = [&](const std::string& d) {
            return assembler.feed(std::span(reinterpret_cast<const std::uint8_t*>(d.data()), d.size()));
        };
        EXPECT_EQ(feed(halves[swapped ? 1 : 0]), rsl::RslOutcome::Held);
        EXPECT_EQ(feed(halves[swapped ? 0 : 1]), rsl::RslOutcome::Completed);
        EXPECT_TRUE(std::equal(ranges.begin(), ranges.end(), assembler.scan().begin())) << number;
    }
}
