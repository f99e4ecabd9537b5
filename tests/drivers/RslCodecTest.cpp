// RSL 430 datagrams: the size checks, the two halves of a scan and the scan-number rules.
#include "drivers/frontsensors/RslCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace rsl;

namespace {

// A datagram written from the layout: the length field, eight bytes nobody reads, kind, part,
// scan number, then `bytes` - 20 bytes of values, each value `fill` plus its index.
std::vector<std::uint8_t> Datagram(int bytes, int kind, int part, std::uint32_t number, int fill = 1000)
{
    // A negative `bytes` gives an empty datagram instead of a huge allocation, because the size is
    // clamped to 0 before it is converted to size_t.
    std::vector<std::uint8_t> d(size_t(std::max(bytes, 0)), 0);
    // Values are written little-endian, low byte first, and writing stops at the end of `d`. A
    // 13-byte datagram therefore keeps only the low byte of its kind, and a 15-byte one only the
    // low byte of its part, which is how the "too short" cases are built.
    auto put = [&d](size_t at, std::uint32_t v, int width) {
        for (int i = 0; i < width && at + i < d.size(); ++i)
            d[at + i] = std::uint8_t(v >> (8 * i));
    };
    // The length field holds the whole size, header included, so a wrong size shows up both here
    // and in the buffer length.
    put(0, std::uint32_t(bytes), 4);
    put(12, std::uint32_t(kind), 2);
    put(14, std::uint32_t(part), 2);
    put(16, number, 4);
    // A value is written only when both of its bytes fit. For 1001 bytes the last i is 489 (20 +
    // 978 + 1 = 999 < 1001), so there are 490 values and the odd last byte stays 0.
    for (int i = 0; 20 + 2 * i + 1 < bytes; ++i)
        put(20 + 2 * size_t(i), std::uint32_t(fill + i), 2);
    return d;
}

// One datagram fed to the assembler, the outcome it must produce, and, if set, the part number the
// assembler must report through its error out-parameter.
struct Step
{
    std::vector<std::uint8_t> datagram;
    RslOutcome outcome;
    std::optional<int> errorPart = std::nullopt;
};

// The trailing numbers are the total datagram sizes. 842 = 20 + 2 * 411, and scan indices 490 to
// 900 hold 411 values, which matches the second half filling the places after the first 490.
constexpr int kPart0Bytes = 20 + 2 * kPart0Values; // 1000
constexpr int kPart1Bytes = 20 + 2 * kPart1Values; // 842

} // namespace

TEST(RslCodec, DatagramsAndWhatTheyDo)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // What scanNumber() must report after the last step. It is 0 in every case whose datagrams
        // were all ignored or rejected for size before anything was held.
        std::uint32_t heldNumber;
    } cases[] = {
        {"both halves in order complete the scan",
         {{Datagram(kPart0Bytes, 6, 0, 5), RslOutcome::Held},
          {Datagram(kPart1Bytes, 6, 1, 5), RslOutcome::Completed}},
         5},
        {"a part-0 datagram of 1001 bytes still carries 490 values",
         {{Datagram(kPart0Bytes + 1, 6, 0, 5), RslOutcome::Held}},
         5},
        {"a part-0 datagram of 1002 bytes is the wrong size",
         {{Datagram(kPart0Bytes + 2, 6, 0, 5), RslOutcome::SizeError, 0}},
         0},
        {"a short part 0", {{Datagram(kPart0Bytes - 2, 6, 0, 5), RslOutcome::SizeError, 0}}, 0},
        {"a part 1 of the wrong size",
         {{Datagram(kPart0Bytes, 6, 0, 5), RslOutcome::Held},
          {Datagram(kPart1Bytes + 2, 6, 1, 5), RslOutcome::SizeError, 1}},
         5},
        {"a header alone is a half of the wrong size",
         {{Datagram(20, 6, 1, 5), RslOutcome::SizeError, 1}},
         0},
        {"other kinds are ignored", {{Datagram(kPart0Bytes, 5, 0, 5), RslOutcome::Ignored}}, 0},
        {"too short to say its kind", {{Datagram(13, 6, 0, 5), RslOutcome::Ignored}}, 0},
        {"too short to say its part", {{Datagram(15, 6, 0, 5), RslOutcome::Ignored}}, 0},
        {"the second half first starts the scan, the first half completes it",
         {{Datagram(kPart1Bytes, 6, 1, 9), RslOutcome::Held},
          {Datagram(kPart0Bytes, 6, 0, 9), RslOutcome::Completed}},
         9},
        {"a late half of an older scan is dropped",
         {{Datagram(kPart0Bytes, 6, 0, 8), RslOutcome::Held},
          {Datagram(kPart1Bytes, 6, 1, 8), RslOutcome::Completed},
          {Datagram(kPart1Bytes, 6, 1, 7), RslOutcome::Dropped}},
         8},
        {"a newer first half replaces an incomplete scan",
         {{Datagram(kPart0Bytes, 6, 0, 8), RslOutcome::Held},
          {Datagram(kPart0Bytes, 6, 0, 10), RslOutcome::Held}},
         10},
        {"a scanner that numbers anew is followed",
         {{Datagram(kPart0Bytes, 6, 0, 100000), RslOutcome::Held},
          {Datagram(kPart0Bytes, 6, 0, 1), RslOutcome::Held}},
         1},
        {"other parts are not size-checked",
         {{Datagram(30, 6, 2, 4), RslOutcome::Held}, {Datagram(24, 6, 3, 4), RslOutcome::Completed}},
         4},
        {"other parts need a scan number", {{Datagram(19, 6, 2, 4), RslOutcome::Ignored}}, 0},
    };
    // Each case gets a fresh assembler, so no scan number or partial scan carries over from one
    // case into the next.
    for (const Case& c : cases) {
        RslScanAssembler assembler;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // Starting at -1 makes a step that never writes the part visible, but the value is
            // compared only in steps that name an expected part.
            int errorPart = -1;
            EXPECT_EQ(assembler.feed(c.steps[i].datagram, &errorPart), c.steps[i].outcome)
                << c.name << ", step " << i;
            if (c.steps[i].errorPart) {
                EXPECT_EQ(errorPart, *c.steps[i].errorPart) << c.name << ", step " << i;
            }
        }
        // The number after the last step shows which scan won. An older late half (7 after 8)
        // leaves 8, and a scanner that restarts its numbering (100000, then 1) moves the assembler
        // to 1.
        EXPECT_EQ(assembler.scanNumber(), c.heldNumber) << c.name;
    }
}

TEST(RslCodec, TheHalvesFillTheirPlaces)
{
    RslScanAssembler assembler;
    // The second half arrives first, with fill 5000, and the first half completes scan 3 with fill
    // 1000, so each half's place can be told apart by its values.
    assembler.feed(Datagram(kPart1Bytes, 6, 1, 3, 5000));
    assembler.feed(Datagram(kPart0Bytes, 6, 0, 3, 1000));
    const RslScan& scan = assembler.scan();
    EXPECT_EQ(scan[0], 1000);
    // 1489 = 1000 + 489 is the last of part 0's 490 values, and index 490 is part 1's first value.
    EXPECT_EQ(scan[489], 1489);
    EXPECT_EQ(scan[490], 5000);
    // 5410 = 5000 + 410 is part 1's 411th and last value, at index 490 + 410.
    EXPECT_EQ(scan[900], 5410);

    // A late half leaves the scan as it is; an oversized other part fills only as far as the scan.
    assembler.feed(Datagram(kPart1Bytes, 6, 1, 2, 7000));
    // `scan` is a reference to the assembler's scan, so it shows later feeds. The half numbered 2
    // is older than the held scan 3, so it is dropped and index 490 keeps 5000.
    EXPECT_EQ(scan[490], 5000);
    // Part 7 with 5000 values and fill 0 carries the held scan number 3. Its values land from
    // index 0 on, so afterwards scan[i] equals i.
    assembler.feed(Datagram(20 + 2 * 5000, 6, 7, 3, 0));
    EXPECT_EQ(scan[0], 0);
    EXPECT_EQ(scan[900], 900);
}
