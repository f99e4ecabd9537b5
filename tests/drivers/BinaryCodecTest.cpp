// The binary telegram decoder on frames written by hand from the wire format (checksums worked out
// on paper: the XOR of every byte between the leading zeros and the checksum).
#include "drivers/rod4/BinaryCodec.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace Leuze::ROD4;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A receive buffer of the protocol's size holding the given bytes.
struct Buffer
{
    explicit Buffer(const Bytes& bytes) : data(1620), held(int(bytes.size()))
    {
        std::copy(bytes.begin(), bytes.end(), data.begin());
    }
    void append(const Bytes& bytes)
    {
        std::copy(bytes.begin(), bytes.end(), data.begin() + held);
        held += int(bytes.size());
    }
    Bytes contents() const { return Bytes(data.begin(), data.begin() + held); }
    int decode(BinaryTelegram& t) { return DecodeBinaryTelegram(data.data(), held, t); }

    Bytes data;
    int held;
};

const Bytes kType14 = {0x00, 0x00, 0x14, 0x01, 0x15, 0x00, 0x00, 0x00};
// Scan 0x01020304, beams 265..266: 4500 and 4001 (whose low bit is the scanner's flag bit).
const Bytes kScan = {0x00, 0x00, 0x23, 0x01, 0x01, 0xFE, 0x02, 0xFE, 0x03, 0xFE, 0x04, 0xFE, 0x01,
                     0x01, 0x09, 0x01, 0x0A, 0x11, 0x94, 0x0F, 0xA1, 0x0F, 0x00, 0x00, 0x00};

TEST(BinaryCodec, DecodesScanTelegram)
{
    Buffer b(kScan);
    BinaryTelegram t;
    ASSERT_EQ(b.decode(t), kBinaryTypeScan);
    EXPECT_EQ(t.type, 0x23);
    EXPECT_EQ(t.flags, 0x01);
    EXPECT_EQ(t.scanNumber, 0x01020304u);
    EXPECT_EQ(t.infoByte, 0x01);
    EXPECT_EQ(t.firstBeam, 265);
    EXPECT_EQ(t.lastBeam, 266);
    EXPECT_EQ(t.checksum, 0x0F);
    EXPECT_EQ(t.valueCount, 2);
    EXPECT_EQ(t.values, (std::vector<uint16_t>{4500, 4000}));
    EXPECT_EQ(b.held, 0);
}

TEST(BinaryCodec, RemovesEscapeAfterTwoZeroDataBytes)
{
    // Data 00 00 FF 12 34: the FF after two zero bytes is an escape, leaving the values 0 and 0x1234.
    const Bytes frame = {0x00, 0x00, 0x23, 0x01, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x07, 0xFE, 0x01,
                         0x01, 0x09, 0x01, 0x0A, 0x00, 0x00, 0xFF, 0x12, 0x34, 0xFE, 0x00, 0x00, 0x00};
    Buffer b(frame);
    BinaryTelegram t;
    ASSERT_EQ(b.decode(t), kBinaryTypeScan);
    EXPECT_EQ(t.scanNumber, 7u);
    EXPECT_EQ(t.values, (std::vector<uint16_t>{0x0000, 0x1234}));
}

TEST(BinaryCodec, ZeroSumCarriesChecksumFF)
{
    // Every byte of these two frames XORs to zero, which is sent as 0xFF.
    const Bytes scan = {0x00, 0x00, 0x23, 0x01, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x01, 0xFE,
                        0x01, 0x00, 0x01, 0x00, 0x01, 0x12, 0x30, 0xFF, 0x00, 0x00, 0x00};
    const Bytes plain = {0x00, 0x00, 0x14, 0x14, 0xFF, 0x00, 0x00, 0x00};
    for (const Bytes& frame : {scan, plain}) {
        Buffer b(frame);
        BinaryTelegram t;
        EXPECT_EQ(b.decode(t), frame[2]);
        EXPECT_EQ(t.checksum, 0xFF);
    }
}

TEST(BinaryCodec, DecodesPlainTypesAndHeaderExtensions)
{
    Buffer b(Concat(
        {kType14,
         {0x00, 0x00, 0x53, 0x01, 0x12, 0x34, 0xAA, 0xBB, 0x56, 0x78, 0x4B, 0x00, 0x00, 0x00},
         {0x00, 0x00, 0x54, 0x03, 0x05, 0x06, 0x12, 0x34, 0xAA, 0xBB, 0x56, 0x78, 0x4D, 0x00, 0x00, 0x00}}));
    BinaryTelegram t;
    ASSERT_EQ(b.decode(t), kBinaryType14);
    EXPECT_EQ(t.valueCount, 0);

    ASSERT_EQ(b.decode(t), kBinaryType53);
    EXPECT_EQ(t.values, (std::vector<uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(t.valueCount, 1);

    ASSERT_EQ(b.decode(t), kBinaryType54);
    EXPECT_EQ(t.flags, 0x03);
    EXPECT_EQ(t.extension1, 0x05);
    EXPECT_EQ(t.extension2, 0x06);
    EXPECT_EQ(t.values, (std::vector<uint16_t>{0x1234, 0x5678}));
    EXPECT_EQ(b.held, 0);
}

struct Violation
{
    const char* name;
    Bytes frame;
    int expected;
};

// Test names show the case, not its bytes.
void PrintTo(const Violation& c, std::ostream* os)
{
    *os << c.name;
}

class BinaryCodecViolation : public ::testing::TestWithParam<Violation>
{
};

TEST_P(BinaryCodecViolation, EmptiesTheBuffer)
{
    // A good telegram behind the bad one goes too: the decoder cannot tell where the bad one ends.
    Buffer b(Concat({GetParam().frame, kType14}));
    BinaryTelegram t;
    EXPECT_EQ(b.decode(t), GetParam().expected);
    EXPECT_EQ(b.held, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BinaryCodecViolation,
    ::testing::Values(
        Violation{"LastBeam530",
                  {0x00, 0x00, 0x23, 0x01, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x01, 0xFE,
                   0x01, 0x00, 0x01, 0x02, 0x12, 0x11, 0x94, 0xB6, 0x00, 0x00, 0x00},
                  kBinaryNoTelegram},
        Violation{"FirstBeamZero",
                  {0x00, 0x00, 0x23, 0x01, 0x00, 0xFE, 0x00, 0xFE, 0x00, 0xFE, 0x01, 0xFE,
                   0x01, 0x00, 0x00, 0x01, 0x01, 0x11, 0x94, 0xB7, 0x00, 0x00, 0x00},
                  kBinaryNoTelegram},
        Violation{"MissingFiller",
                  {0x00, 0x00, 0x23, 0x01, 0x01, 0xFD, 0x02, 0xFE, 0x03, 0xFE, 0x04, 0xFE, 0x01,
                   0x01, 0x09, 0x01, 0x0A, 0x11, 0x94, 0x0F, 0xA1, 0x0C, 0x00, 0x00, 0x00},
                  kBinaryNoTelegram},
        Violation{"ScanChecksumWrong",
                  {0x00, 0x00, 0x23, 0x01, 0x01, 0xFE, 0x02, 0xFE, 0x03, 0xFE, 0x04, 0xFE, 0x01,
                   0x01, 0x09, 0x01, 0x0A, 0x11, 0x94, 0x0F, 0xA1, 0x0E, 0x00, 0x00, 0x00},
                  kBinaryNoTelegram},
        Violation{"OddDataLength",
                  {0x00, 0x00, 0x23, 0x01, 0x01, 0xFE, 0x02, 0xFE, 0x03, 0xFE, 0x04, 0xFE,
                   0x01, 0x01, 0x09, 0x01, 0x0A, 0x11, 0x94, 0x0F, 0xAE, 0x00, 0x00, 0x00},
                  kBinaryNoTelegram},
        Violation{"InfoByteZero",
                  {0x00, 0x00, 0x23, 0x01, 0x01, 0xFE, 0x02, 0xFE, 0x03, 0xFE, 0x04, 0xFE, 0x00,
                   0x01, 0x09, 0x01, 0x0A, 0x11, 0x94, 0x0F, 0xA1, 0x0E, 0x00, 0x00, 0x00},
                  kBinaryNoTelegram},
        Violation{"UnknownType", {0x00, 0x00, 0x15, 0x01, 0x14, 0x00, 0x00, 0x00}, kBinaryNoTelegram},
        Violation{
            "ExtensionByteZero", {0x00, 0x00, 0x14, 0x02, 0x00, 0x16, 0x00, 0x00, 0x00}, kBinaryNoTelegram},
        Violation{
            "PlainTypeTooLong", {0x00, 0x00, 0x14, 0x01, 0x07, 0x12, 0x00, 0x00, 0x00}, kBinaryNoTelegram},
        // A wrong checksum in the plain types reads as incomplete, as the scanner's software has it.
        Violation{"PlainChecksumWrong", {0x00, 0x00, 0x14, 0x01, 0x16, 0x00, 0x00, 0x00}, kBinaryIncomplete}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinaryCodec, SkipsBytesBeforeFrameStart)
{
    // Neither 41 42 nor a zero followed by the frame's own zeros can start a telegram.
    Buffer b(Concat({{0x41, 0x42, 0x00, 0xFF, 0x00}, kType14}));
    BinaryTelegram t;
    EXPECT_EQ(b.decode(t), kBinaryType14);
    EXPECT_EQ(b.held, 0);
}

TEST(BinaryCodec, GarbageAloneIsNoTelegram)
{
    Buffer b({0x41, 0x42, 0x43, 0x44, 0x45});
    BinaryTelegram t;
    EXPECT_EQ(b.decode(t), kBinaryNoTelegram);
    EXPECT_EQ(b.held, 0);
}

TEST(BinaryCodec, EmptyBufferIsIncomplete)
{
    Buffer b({});
    BinaryTelegram t;
    EXPECT_EQ(b.decode(t), kBinaryIncomplete);
}

TEST(BinaryCodec, KeepsPartialTelegramUntilItCompletes)
{
    // Cut at every position, including within the first three bytes: the start is kept and the
    // telegram decodes once the rest has arrived.
    for (size_t cut = 1; cut < kScan.size(); ++cut) {
        SCOPED_TRACE(cut);
        Buffer b(Bytes(kScan.begin(), kScan.begin() + long(cut)));
        BinaryTelegram t;
        EXPECT_EQ(b.decode(t), kBinaryIncomplete);
        EXPECT_EQ(b.contents(), Bytes(kScan.begin(), kScan.begin() + long(cut)));
        b.append(Bytes(kScan.begin() + long(cut), kScan.end()));
        EXPECT_EQ(b.decode(t), kBinaryTypeScan);
        EXPECT_EQ(t.scanNumber, 0x01020304u);
    }
}

TEST(BinaryCodec, LeavesFollowingBytesForNextDecode)
{
    Buffer b(Concat({kScan, {0x00, 0x00, 0x14}}));
    BinaryTelegram t;
    EXPECT_EQ(b.decode(t), kBinaryTypeScan);
    EXPECT_EQ(b.contents(), (Bytes{0x00, 0x00, 0x14}));
}

} // namespace

namespace {

// A decoded scan telegram as the acquisition's measurement telegram: its window must be the one the
// acquisition asked for.
TEST(BinaryCodec, ScanTelegramForTheAcquisitionWindow)
{
    BinaryTelegram scan;
    scan.type = kBinaryTypeScan;
    scan.scanNumber = 0xFFFFFFF0u;
    scan.firstBeam = 266; // beam 265, counted from 1
    scan.lastBeam = 268;
    scan.values = {4500, 4000, 3998};
    scan.valueCount = 3;
    struct Case
    {
        const char* name;
        uint8_t type;
        int startBeam;
        int beamCount;
        bool taken;
    };
    const Case cases[] = {
        {"the window asked for", kBinaryTypeScan, 265, 3, true},
        // A scanner that counts the window's last beam in sends one more; the window's beams are read.
        {"one beam more than the window", kBinaryTypeScan, 265, 2, true},
        {"fewer beams than the window", kBinaryTypeScan, 265, 4, false},
        {"another window", kBinaryTypeScan, 266, 2, false},
        {"no scan", kBinaryType14, 265, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scan.type = c.type;
        ScanTelegram t;
        t.scanNumber = 77;
        ASSERT_EQ(ScanFromBinaryTelegram(scan, c.startBeam, c.beamCount, t), c.taken);
        if (!c.taken) {
            EXPECT_EQ(t.scanNumber, 77) << "untouched";
            continue;
        }
        EXPECT_EQ(uint32_t(t.scanNumber), 0xFFFFFFF0u);
        ASSERT_EQ(t.block.beams.size(), size_t(c.beamCount));
        EXPECT_EQ(t.block.beamCount, c.beamCount);
        EXPECT_EQ(t.block.beams[0].range, 4500);
        EXPECT_EQ(t.block.beams[1].range, 4000);
    }
}

} // namespace
