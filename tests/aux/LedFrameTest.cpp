// The serial LED frame, byte for byte, and read back by the LED twin's own decoder.
#include "devices/aux/LedFrame.h"
#include "twins/LedDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using aux::EncodeLedFrame;
using aux::LedArea;

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// The header of a frame whose escaped text is n bytes long, written out from the frame's table.
QByteArray Header(int n, const LedArea& a)
{
    QByteArray h = Hex("A5A5A5A5A5A5A5A5 01 0000 80 000000000000 51 02");
    h.append(char(n + 45)).append('\0');
    h += Hex("A3 06 01");
    h.append(char(n + 40));
    h += Hex("0000 01");
    h.append(char(n + 36));
    h += Hex("0000");
    for (const int v : {a.x, a.y, a.width, a.height})
        h.append(char(v)).append('\0');
    h += Hex("01000002 00000000");
    h.append(char(a.a)).append('\x02').append(char(a.b)).append('\0').append(char(a.c)).append(char(a.d));
    h.append(char(n + 9));
    h += Hex("000000");
    h += QByteArray("\\FO00") + char('0' + (a.mode >= 0 && a.mode <= 2 ? a.mode : 0)) + "\\C1";
    return h;
}

const QByteArray kTrailer = Hex("FFFF5A");

TEST(LedFrame, GoldenFrames)
{
    struct Case
    {
        const char* name;
        LedArea area;
        QString text;
        const char* escapedText; // hex
    } cases[] = {
        // 功 is B9 A6 in GBK: its second byte is the escape byte itself.
        {"A6 in a character", aux::kLedLine1, QStringLiteral("功"), "B9A601"},
        // 豫 is D4 A5: A5 is the sync byte and must never appear in the text.
        {"plate starting with 豫", aux::kLedLine1, QStringLiteral("号牌豫A12345"),
         "BAC5C5C6D4A60241 3132333435"},
        // 粤 (D4 C1) needs nothing; the Z of a cross-border plate is 5A, the trailer's last byte.
        {"plate starting with 粤", aux::kLedLine1, QStringLiteral("号牌粤Z1234港"),
         "BAC5C5C6D4C15B02 31323334B8DB"},
        {"5B is escaped too", aux::kLedLine2Greeting, QStringLiteral("[1]"), "5B01315D"},
        {"waiting set", aux::kLedLine2Waiting, QStringLiteral("测量即将开始,请等待测量指令"),
         "B2E2C1BFBCB4BDABBFAACABC2CC7EBB5C8B4FDB2E2C1BFD6B8C1EE"},
        {"blank line 2", aux::LedBlankArea(32), aux::LedBlankText(), "A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1A1"},
        // Only modes 0, 1 and 2 have a digit of their own.
        {"mode 7 is sent as 0", LedArea{0, 0, 32, 32, 7, 2, 1, 0, 0}, QStringLiteral("1"), "31"},
        {"empty text", aux::kLedLine1, QString(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = Hex(c.escapedText);
        const QByteArray expected = Header(int(text.size()), c.area) + text + kTrailer;
        EXPECT_EQ(EncodeLedFrame(c.area, c.text).toHex(' '), expected.toHex(' '));
    }
}

TEST(LedFrame, TheFourEscapes)
{
    EXPECT_EQ(aux::EscapeLedBytes(Hex("A5A65A5B00FF")), Hex("A602A6015B025B0100FF"));
    EXPECT_EQ(aux::EscapeLedBytes(QByteArrayView()), QByteArray());
}

TEST(LedFrame, LongTextsAreCutBeforeACharacter)
{
    struct Case
    {
        const char* name;
        QString text;
        int expectedBytes;
        bool cut;
    } cases[] = {
        // 70 characters of three escaped bytes fill the 210 bytes exactly.
        {"exactly full", QString(70, QChar(0x529F)), 210, false},
        {"one character more", QString(71, QChar(0x529F)), 210, true},
        // 1 + 69 * 3 = 208: the next 功 would need 211, so the frame ends two bytes short.
        {"no half character", QStringLiteral("A") + QString(80, QChar(0x529F)), 208, true},
        {"plain", QString(300, u'x'), 210, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool cut = false;
        const QByteArray bytes = aux::LedTextBytes(c.text, aux::kLedMaxTextBytes, &cut);
        EXPECT_EQ(bytes.size(), c.expectedBytes);
        EXPECT_EQ(cut, c.cut);
        const QByteArray frame = EncodeLedFrame(aux::kLedLine1, c.text);
        ASSERT_EQ(frame.size(), aux::kLedHeaderSize + c.expectedBytes + aux::kLedTrailerSize);
        EXPECT_EQ(quint8(frame[20]), c.expectedBytes + 45);
        // The twin reads the frame whole, and the text is a prefix of what was asked for.
        twins::led::FrameDecoder decoder;
        const auto decoded = decoder.Feed(std::string_view(frame.constData(), size_t(frame.size())));
        ASSERT_EQ(decoded.size(), 1u);
        ASSERT_TRUE(decoded[0].ok) << decoded[0].error;
        EXPECT_TRUE(c.text.startsWith(decoded[0].shown.text));
    }
}

TEST(LedFrame, TwinReadsWhatTheStationWrites)
{
    // Every byte value as text bytes would be GBK-invalid; use the characters the station shows.
    const QString texts[] = {QStringLiteral("车辆尺寸测量系统"),
                             QStringLiteral("   欢迎您！  "),
                             QStringLiteral("号牌豫A12345"),
                             QStringLiteral("整车长:12000mm,宽:2550mm,高:3999mm."),
                             QStringLiteral("功[Z]"),
                             aux::LedBlankText()};
    std::string stream = "\x01\x02noise";
    for (const QString& t : texts)
        stream += EncodeLedFrame(aux::kLedLine2Waiting, t).toStdString() + "\xA5\xA5";
    // In reads of seven bytes: frames cut anywhere, a stray start run between them.
    twins::led::FrameDecoder decoder;
    std::vector<twins::led::Decoded> decoded;
    for (size_t i = 0; i < stream.size(); i += 7)
        for (auto& d : decoder.Feed(std::string_view(stream).substr(i, 7)))
            decoded.push_back(std::move(d));
    ASSERT_EQ(decoded.size(), std::size(texts));
    for (size_t i = 0; i < decoded.size(); ++i) {
        ASSERT_TRUE(decoded[i].ok) << decoded[i].error;
        const twins::led::ShownText& s = decoded[i].shown;
        EXPECT_EQ(s.text, texts[i]);
        EXPECT_EQ(s.line(), 2);
        EXPECT_EQ(s.mode, 2);
        EXPECT_EQ((std::array{s.x, s.y, s.width, s.height, s.a, s.b, s.c, s.d}),
                  (std::array{0, 32, 32, 32, 2, 3, 2, 0}));
    }
    EXPECT_TRUE(decoded.back().shown.blank());
}

TEST(LedFrame, TwinRejectsBrokenFramesAndReadsOn)
{
    const QByteArray good = EncodeLedFrame(aux::kLedLine1, QStringLiteral("好"));
    struct Case
    {
        const char* name;
        QByteArray frame;
    } cases[] = {
        {"length bytes disagree", QByteArray(good).replace(25, 1, "\x01")},
        {"wrong trailer", good.left(good.size() - 1) + QByteArray(1, '\0')},
        {"unescaped 5A in the text", good.left(67) + "\x5A" + good.mid(68)},
        {"escape without 01 or 02", good.left(67) + "\xA6\x03" + good.mid(69)},
        {"fixed byte changed", QByteArray(good).replace(11, 1, "\x81")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        twins::led::FrameDecoder decoder;
        const QByteArray stream = c.frame + good;
        const auto decoded = decoder.Feed(std::string_view(stream.constData(), size_t(stream.size())));
        ASSERT_GE(decoded.size(), 2u);
        EXPECT_FALSE(decoded.front().ok);
        EXPECT_TRUE(decoded.back().ok);
        EXPECT_EQ(decoded.back().shown.text, QStringLiteral("好"));
    }
}

} // namespace
