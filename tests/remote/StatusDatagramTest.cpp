// The status datagram against golden bytes written from the layout, offset by offset.
#include "remote/StatusDatagram.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace remote;

namespace {

// Golden bytes as hex, blanks and line breaks allowed.
QByteArray Golden(const char* hex)
{
    // Blanks and line breaks are removed first, so only hex digit pairs reach fromHex.
    return QByteArray::fromHex(QByteArray(hex).replace(' ', "").replace('\n', ""));
}

QByteArray Encoded(const StatusFields& fields)
{
    const StatusDatagram d = EncodeStatus(fields);
    // The encoded datagram is copied into a QByteArray so that it can be compared as hex text with
    // the golden bytes.
    return QByteArray(reinterpret_cast<const char*>(d.data()), qsizetype(d.size()));
}

StatusFields Truck()
{
    StatusFields f;
    f.systemState = 8;
    f.hostStatusCode = 9;
    f.serialNumber = QStringLiteral("KS202601150001"); // 14 characters
    f.length = QStringLiteral("9012");
    f.width = QStringLiteral("2496");
    f.height = QStringLiteral("3510");
    f.leftFender = QStringLiteral("612");
    f.rightFender = QStringLiteral("608");
    f.cargoboxWidth = QStringLiteral("2300");
    f.cargoboxLength = QStringLiteral("6200");
    f.kerbMass = QStringLiteral("8500");
    f.axisDis1 = QStringLiteral("4500");
    f.axisDis2 = QStringLiteral("1300");
    return f;
}

struct GoldenCase
{
    const char* name;
    StatusFields fields;
    const char* golden;
};

TEST(StatusDatagram, MatchesGoldenBytes)
{
    // Besides its 25-character serial, this case changes the state, the code and the left fender,
    // so one golden string checks the cut serial, a negative field and both leading bytes
    // together.
    StatusFields longSerial = Truck();
    longSerial.systemState = 9;
    longSerial.hostStatusCode = 1;
    longSerial.serialNumber = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"); // 25 characters
    // A negative text is expected to be encoded as a signed 32-bit value, in the same
    // two's-complement form the integer test reads back.
    longSerial.leftFender = QStringLiteral("-15");

    StatusFields emptyMass = Truck();
    // The golden strings for the empty and the non-numeric kerb mass are identical, so both are
    // expected to encode the mass as 0.
    emptyMass.kerbMass.clear();

    StatusFields textMass = Truck();
    textMass.kerbMass = QStringLiteral("八千五");

    const GoldenCase cases[] = {
        {"serial of 14 characters: offsets 16 to 21 stay zero", Truck(),
         "08 09"
         "4b 53 32 30 32 36 30 31 31 35 30 30 30 31 00 00 00 00 00 00"
         "34 23 00 00  c0 09 00 00  b6 0d 00 00  64 02 00 00  60 02 00 00"
         "fc 08 00 00  00 00 00 00  38 18 00 00  34 21 00 00"
         "94 11 00 00  14 05 00 00  00 00 00 00  00 00 00 00"
         "00 00 00 00 00 00 00 00"},
        {"serial of 25 characters: its first 19 bytes and a zero", longSerial,
         "09 01"
         "41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 00"
         "34 23 00 00  c0 09 00 00  b6 0d 00 00  f1 ff ff ff  60 02 00 00"
         "fc 08 00 00  00 00 00 00  38 18 00 00  34 21 00 00"
         "94 11 00 00  14 05 00 00  00 00 00 00  00 00 00 00"
         "00 00 00 00 00 00 00 00"},
        {"empty kerb mass", emptyMass,
         "08 09"
         "4b 53 32 30 32 36 30 31 31 35 30 30 30 31 00 00 00 00 00 00"
         "34 23 00 00  c0 09 00 00  b6 0d 00 00  64 02 00 00  60 02 00 00"
         "fc 08 00 00  00 00 00 00  38 18 00 00  00 00 00 00"
         "94 11 00 00  14 05 00 00  00 00 00 00  00 00 00 00"
         "00 00 00 00 00 00 00 00"},
        {"non-numeric kerb mass", textMass,
         "08 09"
         "4b 53 32 30 32 36 30 31 31 35 30 30 30 31 00 00 00 00 00 00"
         "34 23 00 00  c0 09 00 00  b6 0d 00 00  64 02 00 00  60 02 00 00"
         "fc 08 00 00  00 00 00 00  38 18 00 00  00 00 00 00"
         "94 11 00 00  14 05 00 00  00 00 00 00  00 00 00 00"
         "00 00 00 00 00 00 00 00"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray golden = Golden(c.golden);
        // The length is checked first, so a typo in the hex string fails here rather than as a
        // confusing byte mismatch.
        ASSERT_EQ(golden.size(), kStatusSize);
        // Comparing spaced hex texts makes a failure show the differing bytes one by one.
        EXPECT_EQ(Encoded(c.fields).toHex(' '), golden.toHex(' '));
    }
}

TEST(StatusDatagram, ReadsFieldTextsAsDecimalIntegers)
{
    const struct
    {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"4500", 4500},
        {"-7", -7},
        {"+12", 12},
        {" 42 ", 42}, // blanks around the number are allowed
        {"", 0},
        {"12.5", 0}, // a decimal text is not an integer
        {"4500mm", 0},
        {"0x10", 0}, // decimal only
        {"2147483647", 2147483647},
        {"2147483648", 0}, // beyond 32 bits
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StatusFields f;
        // axisDis4 serves as the probe field: whatever its text encodes to is read back from bytes
        // 70 to 73.
        f.axisDis4 = QString::fromUtf8(c.text);
        const StatusDatagram d = EncodeStatus(f);
        // The four bytes are put together low byte first, at 70, so the field is expected in
        // little-endian order.
        const std::uint32_t u = std::uint32_t(d[70]) | std::uint32_t(d[71]) << 8 |
                                std::uint32_t(d[72]) << 16 | std::uint32_t(d[73]) << 24;
        // Casting back to int32 restores the sign: "-7" comes back as -7, and "2147483648", which
        // does not fit, is expected as 0 rather than as a wrapped value.
        EXPECT_EQ(std::int32_t(u), c.value);
    }
}

TEST(StatusDatagram, CutsAGbkSerialBetweenCharacters)
{
    StatusFields f;
    // Ten two-byte characters: 20 bytes. The nineteenth byte is the lead byte of the tenth character,
    // which is left out whole.
    f.serialNumber = QString(10, QChar(u'京'));
    const StatusDatagram d = EncodeStatus(f);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(d[size_t(2 + 2 * i)], 0xBE);
        EXPECT_EQ(d[size_t(3 + 2 * i)], 0xA9);
    }
    // Bytes 20 and 21 are both expected to be zero: the dropped character leaves nothing behind.
    for (int i = 20; i < 22; ++i)
        EXPECT_EQ(d[size_t(i)], 0) << i;

    // One ASCII character first: then nine whole characters fill exactly 19 bytes.
    f.serialNumber = QStringLiteral("A") + QString(10, QChar(u'京'));
    const StatusDatagram e = EncodeStatus(f);
    EXPECT_EQ(e[2], 'A');
    EXPECT_EQ(e[19], 0xBE);
    EXPECT_EQ(e[20], 0xA9);
    EXPECT_EQ(e[21], 0);
}

TEST(StatusDatagram, SendsTheLowByteOfStateAndCode)
{
    StatusFields f;
    // Both values exceed a byte, so only their low bytes, 0x06 and 0x0E, are expected in the first
    // two positions.
    f.systemState = 0x106;
    f.hostStatusCode = 0x20E;
    const StatusDatagram d = EncodeStatus(f);
    EXPECT_EQ(d[0], 0x06);
    EXPECT_EQ(d[1], 0x0E);
}

} // namespace
