// The twin's encoders against telegrams written by hand from the wire format, and against the
// drivers' decoders in round trips, so that a mistake shared by both sides still shows.
#include "twins/Rod4Encoding.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/BinaryCodec.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace twins::rod4;
namespace drv = Leuze::ROD4;

namespace {

using Bytes = std::string;

// Each int is cut to a char, so an expected frame can be written as a list of hex bytes.
Bytes B(std::initializer_list<int> bytes)
{
    Bytes out;
    for (int b : bytes)
        out += char(b);
    return out;
}

TEST(Rod4Encoding, AsciiTelegramsMatchTheLayout)
{
    // In polar form the scan number takes ten digits and the status three, and each range is
    // right-aligned in five characters followed by a space; 65535 and 0 test the edges of the
    // field.
    const std::vector<uint16_t> ranges{100, 65535, 0};
    EXPECT_EQ(AsciiPolarTelegram(42, 7, ranges), "\x02"
                                                 "0000000042 007   100 65535     0 \x03");
    // In Cartesian form x and y alternate beam by beam, each right-aligned in six characters so
    // that a sign fits, as in -65535.
    const std::vector<int> xs{-500, 4500};
    const std::vector<int> ys{1200, -65535};
    EXPECT_EQ(AsciiCartesianTelegram(1, 0, xs, ys), "\x02"
                                                    "0000000001 000   -500   1200   4500 -65535 \x03");
    EXPECT_EQ(Framed("M+"), "\x02M+\x03");
}

TEST(Rod4Encoding, BinaryTelegramsMatchTheWireFormat)
{
    // Checksums worked out by hand: XOR of the bytes between the leading zeros and the checksum.
    const std::vector<uint16_t> values{4500, 4001};
    // Each scan-number byte is followed by a 0xFE filler, so a zero byte of the number never meets
    // another zero. The four fillers cancel in the XOR, and the sum over the remaining bytes gives
    // 0x0F.
    EXPECT_EQ(BinaryScanTelegram(0x01020304, 1, 265, 266, values),
              B({0x00, 0x00, 0x23, 0x01, 0x01, 0xFE, 0x02, 0xFE, 0x03, 0xFE, 0x04, 0xFE, 0x01,
                 0x01, 0x09, 0x01, 0x0A, 0x11, 0x94, 0x0F, 0xA1, 0x0F, 0x00, 0x00, 0x00}));
    // Two zero data bytes are followed by the escape 0xFF.
    const std::vector<uint16_t> zero{0x0000, 0x1234};
    // Tracing the second checksum, the 0xFF escape is part of the XOR; with it the sum comes to
    // 0xFE.
    EXPECT_EQ(BinaryScanTelegram(7, 1, 265, 266, zero),
              B({0x00, 0x00, 0x23, 0x01, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x07, 0xFE, 0x01,
                 0x01, 0x09, 0x01, 0x0A, 0x00, 0x00, 0xFF, 0x12, 0x34, 0xFE, 0x00, 0x00, 0x00}));

    // With no payload the sum is just type XOR flags: 0x14 XOR 0x01 gives 0x15.
    EXPECT_EQ(BinaryPlainTelegram(0x14, {}), B({0x00, 0x00, 0x14, 0x01, 0x15, 0x00, 0x00, 0x00}));
    // Here the flags equal the type, so the XOR is zero and goes out as 0xFF, which keeps the
    // checksum from adding a zero byte next to the trailing zeros.
    EXPECT_EQ(BinaryPlainTelegram(0x14, {}, {.flags = 0x14}),
              B({0x00, 0x00, 0x14, 0x14, 0xFF, 0x00, 0x00, 0x00}))
        << "a zero sum is sent as 0xFF";
    const uint8_t payload[] = {0x12, 0x34, 0xAA, 0xBB, 0x56, 0x78};
    // The sum is 0x53 XOR 0x01 XOR the six payload bytes, 0x4B. With flags 0x03 in the next case,
    // the two extension bytes follow the flags byte and enter the sum, giving 0x4D.
    EXPECT_EQ(BinaryPlainTelegram(0x53, payload),
              B({0x00, 0x00, 0x53, 0x01, 0x12, 0x34, 0xAA, 0xBB, 0x56, 0x78, 0x4B, 0x00, 0x00, 0x00}));
    EXPECT_EQ(
        BinaryPlainTelegram(0x54, payload, {.flags = 0x03, .extension1 = 0x05, .extension2 = 0x06}),
        B({0x00, 0x00, 0x54, 0x03, 0x05, 0x06, 0x12, 0x34, 0xAA, 0xBB, 0x56, 0x78, 0x4D, 0x00, 0x00, 0x00}));
}

TEST(Rod4Encoding, PlainTelegramCannotCarryAFrameEnd)
{
    // The payload holds three zero bytes in a row, which a reader would take as the end of the
    // frame, so the encoder returns no telegram.
    const uint8_t payload[] = {0x01, 0x00, 0x00, 0x00, 0x02, 0x03};
    EXPECT_FALSE(BinaryPlainTelegram(0x53, payload));
}

TEST(Rod4Encoding, ScanDataNeverHoldAFrameEnd)
{
    // Zero values everywhere, and a last-beam number ending in a zero byte right before them.
    const std::vector<uint16_t> zeros(20, 0);
    // 256 and 512 end in a zero low byte, so the last-beam field puts a zero byte just before
    // twenty zero values. 275 is a control case whose low byte is not zero.
    for (uint16_t lastBeam : {uint16_t(256), uint16_t(275), uint16_t(512)}) {
        const Bytes frame = BinaryScanTelegram(0, 1, uint16_t(lastBeam - 19), lastBeam, zeros);
        // The search starts after the two leading zeros, and the first run of three zero bytes
        // found must be the closing one.
        EXPECT_EQ(frame.find(Bytes(3, '\0'), 2), frame.size() - 3) << "last beam " << lastBeam;
    }
}

// ---- Round trips: twin encoders in, driver decoders out.

drv::ScanTelegram ParseFramed(const Bytes& framed, int beams, drv::TelegramForm form)
{
    // The frame is copied into a writable buffer because ExtractTelegram works in place on the
    // buffer and the held count. Any return of zero or more is taken as a telegram found.
    std::vector<char> buffer(framed.begin(), framed.end());
    int held = int(buffer.size());
    std::string text;
    EXPECT_GE(drv::ExtractTelegram(buffer.data(), held, text), 0);
    drv::ScanTelegram t;
    EXPECT_TRUE(drv::ParseMeasurementTelegram(text, beams, form, t));
    return t;
}

TEST(Rod4RoundTrip, AsciiPolarAndCartesian)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> range(0, 65535);
    // The coordinates cover both negative values and values up to 65535. The decoder hands them
    // back cut to 16 bits, which is what the comparisons below expect.
    std::uniform_int_distribution<int> coordinate(-32768, 65535);
    // 0, 1, 235 and 529 beams cover an empty block, a single beam, a partial segment and the full
    // segment. The first two ranges are fixed at 0 and 65535 to test the field's extremes.
    for (int beams : {0, 1, 235, 529}) {
        SCOPED_TRACE(beams);
        std::vector<uint16_t> ranges(static_cast<size_t>(beams));
        std::vector<int> xs(static_cast<size_t>(beams));
        std::vector<int> ys(static_cast<size_t>(beams));
        for (int i = 0; i < beams; ++i) {
            ranges[i] = uint16_t(i == 0 ? 0 : i == 1 ? 65535 : range(random));
            xs[i] = coordinate(random);
            ys[i] = coordinate(random);
        }
        // Numbers above 4000000000 need all ten digits and exceed a signed 32-bit int, so a parser
        // that reads the field as signed would fail here.
        const uint32_t number = 4000000000u + uint32_t(beams);
        const drv::ScanTelegram polar =
            ParseFramed(AsciiPolarTelegram(number, 123, ranges), beams, drv::TelegramForm::Polar);
        EXPECT_EQ(uint32_t(polar.scanNumber), number);
        EXPECT_EQ(polar.block.status, 123);
        const drv::ScanTelegram cartesian =
            ParseFramed(AsciiCartesianTelegram(number, 0, xs, ys), beams, drv::TelegramForm::Cartesian);
        for (int i = 0; i < beams; ++i) {
            ASSERT_EQ(polar.block.beams[i].range, ranges[i]) << i;
            ASSERT_EQ(cartesian.block.beams[i].range, uint16_t(xs[i])) << i;
            ASSERT_EQ(cartesian.block.beams[i].rawY, uint16_t(ys[i])) << i;
        }
    }
}

struct BinaryCase
{
    uint32_t scanNumber;
    uint16_t firstBeam;
    std::vector<uint16_t> values;
    BinaryHeader header;
};

// The seed is fixed, so both binary tests see the same 200 cases on every run.
std::vector<BinaryCase> RandomBinaryCases()
{
    std::mt19937 random(11);
    std::vector<BinaryCase> cases;
    const uint8_t flags[] = {0x01, 0x02, 0x03, 0x81};
    for (int n = 0; n < 200; ++n) {
        BinaryCase c;
        // Scan numbers and values full of zero bytes, to exercise the fillers and the escapes.
        c.scanNumber = random() & (n % 2 ? 0xFF00FF00u : 0x00FF0000u);
        const int count = int(random() % 530);
        // The first beam is chosen so that the last beam never passes 529: with count 529 it is
        // always 1, and with count 0 it ranges over 1 to 529.
        c.firstBeam = uint16_t(1 + random() % (530 - std::max(count, 1)));
        for (int i = 0; i < count; ++i) {
            const uint32_t r = random();
            // About a third of the values are zero, a third have only their high byte set, and a
            // third are random, so runs of zero bytes come up often.
            c.values.push_back(uint16_t(r % 3 == 0 ? 0 : r % 3 == 1 ? (r >> 8) & 0xFF00 : r >> 16));
        }
        // Flags cycle through four values, and the extension bytes are 1 to 255, never zero.
        c.header = {flags[n % 4], uint8_t(1 + random() % 255), uint8_t(1 + random() % 255)};
        cases.push_back(c);
    }
    return cases;
}

void ExpectDecoded(const BinaryCase& c, const drv::BinaryTelegram& t)
{
    EXPECT_EQ(t.scanNumber, c.scanNumber);
    EXPECT_EQ(t.firstBeam, c.firstBeam);
    // An empty value list is still sent with a last beam equal to the first beam.
    EXPECT_EQ(t.lastBeam, c.firstBeam + std::max<int>(int(c.values.size()), 1) - 1);
    EXPECT_EQ(t.flags, c.header.flags);
    ASSERT_EQ(t.valueCount, c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i)
        ASSERT_EQ(t.values[i], c.values[i] & 0xFFFE) << i;
}

Bytes Encode(const BinaryCase& c)
{
    const uint16_t last = uint16_t(c.firstBeam + std::max<int>(int(c.values.size()), 1) - 1);
    return BinaryScanTelegram(c.scanNumber, 0x5A, c.firstBeam, last, c.values, c.header);
}

TEST(Rod4RoundTrip, BinaryScanTelegrams)
{
    for (const BinaryCase& c : RandomBinaryCases()) {
        const Bytes frame = Encode(c);
        // 1620 bytes is the buffer size that the stream test below also uses.
        ASSERT_LE(frame.size(), 1620u) << "fits the reader's buffer";
        std::vector<uint8_t> buffer(frame.begin(), frame.end());
        int held = int(buffer.size());
        drv::BinaryTelegram t;
        // The decoder returns 0x23, the byte that follows the leading zeros in a scan frame, and a
        // whole frame on its own must leave nothing held.
        ASSERT_EQ(drv::DecodeBinaryTelegram(buffer.data(), held, t), 0x23);
        EXPECT_EQ(held, 0);
        ExpectDecoded(c, t);
    }
}

TEST(Rod4RoundTrip, BinaryStreamInRandomPieces)
{
    // Telegrams back to back, with the odd stray non-zero byte between them, arriving in pieces
    // of any size (a few bytes included) as reads deliver them: every telegram comes out in order.
    const std::vector<BinaryCase> cases = RandomBinaryCases();
    Bytes stream;
    for (size_t i = 0; i < cases.size(); ++i) {
        stream += Encode(cases[i]);
        // After every fifth telegram, stray bytes are added that hold no zero, including a start
        // byte and an end byte.
        if (i % 5 == 0)
            stream += "\x41\x02\x03";
    }
    std::mt19937 random(3);
    std::vector<uint8_t> buffer(1620);
    int held = 0;
    size_t offset = 0;
    size_t decoded = 0;
    drv::BinaryTelegram t;
    while (decoded < cases.size()) {
        // "No telegram" is the stray bytes going; a lost telegram shows as the wrong one decoded next.
        if (drv::DecodeBinaryTelegram(buffer.data(), held, t) == 0x23) {
            SCOPED_TRACE(decoded);
            ExpectDecoded(cases[decoded], t);
            // The test stops at the first mismatch, because after one telegram is lost every later
            // comparison would be shifted by one.
            ASSERT_FALSE(HasFailure());
            ++decoded;
            continue;
        }
        ASSERT_LT(offset, stream.size())
            << "stream ended with " << cases.size() - decoded << " telegrams undecoded";
        const size_t piece =
            std::min({size_t(1 + random() % 700), stream.size() - offset, size_t(1620 - held)});
        std::copy_n(stream.begin() + long(offset), piece, buffer.begin() + held);
        held += int(piece);
        offset += piece;
    }
}

} // namespace
