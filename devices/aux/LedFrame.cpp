/*
 * Turns a text into the serial LED controller's frame. Each character is converted to GBK and
 * escaped on its own, and the result is cut to the byte limit at a character boundary.
 * EncodeLedFrame then writes the fixed header, with the text's length folded into its length
 * bytes, followed by the text and the trailer.
 */
#include "devices/aux/LedFrame.h"

#include "config/Gbk.h"

namespace aux {

namespace {

constexpr std::uint8_t kSync = 0xA5;
constexpr std::uint8_t kEscapeA = 0xA6;
constexpr std::uint8_t kFrameEnd = 0x5A;
constexpr std::uint8_t kEscapeB = 0x5B;

// Keeps only the low eight bits, so a value above 255 wraps: 300 becomes 44.
char Byte(int value)
{
    return char(std::uint8_t(value));
}

} // namespace

QString LedBlankText()
{
    return QString(8, QChar(0x3000));
}

QByteArray EscapeLedBytes(QByteArrayView gbk)
{
    QByteArray out;
    // Leaves room for one escape per eight bytes; more escapes only make the array grow.
    out.reserve(gbk.size() + gbk.size() / 8);
    // After this escaping neither A5 nor 5A is left in the text, so the sync bytes and the
    // trailer's final 5A cannot be mistaken for text.
    for (const char ch : gbk) {
        switch (std::uint8_t(ch)) {
        case kSync:
            out.append(Byte(kEscapeA)).append('\x02');
            break;
        case kEscapeA:
            out.append(Byte(kEscapeA)).append('\x01');
            break;
        case kFrameEnd:
            out.append(Byte(kEscapeB)).append('\x02');
            break;
        case kEscapeB:
            out.append(Byte(kEscapeB)).append('\x01');
            break;
        default:
            out.append(ch);
        }
    }
    return out;
}

QByteArray LedTextBytes(const QString& text, int maxBytes, bool* cut)
{
    if (cut)
        *cut = false;
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        // One character at a time, a surrogate pair being one.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // Escaping each character before the size check counts escaped bytes. With 209 bytes taken
        // and a limit of 210, a two-byte character is left out, together with every character
        // after it.
        const QByteArray bytes = EscapeLedBytes(config::ToGbk(text.mid(i, length)));
        if (out.size() + bytes.size() > maxBytes) {
            if (cut)
                *cut = true;
            break;
        }
        out += bytes;
        i += length;
    }
    return out;
}

QByteArray EncodeLedFrame(const LedArea& area, const QString& text)
{
    const QByteArray body = LedTextBytes(text);
    const int n = int(body.size());
    QByteArray frame(kLedHeaderSize, '\0');
    for (int i = 0; i < 8; ++i)
        frame[i] = Byte(kSync);
    frame[8] = 0x01;
    frame[11] = Byte(0x80);
    frame[18] = 0x51;
    frame[19] = 0x02;
    // With at most 210 text bytes (the default limit), n + 45 is at most 255 and fits this byte.
    frame[20] = Byte(n + 45);
    frame[22] = Byte(0xA3);
    frame[23] = 0x06;
    frame[24] = 0x01;
    frame[25] = Byte(n + 40);
    frame[28] = 0x01;
    frame[29] = Byte(n + 36);
    frame[32] = Byte(area.x);
    frame[34] = Byte(area.y);
    frame[36] = Byte(area.width);
    frame[38] = Byte(area.height);
    frame[40] = 0x01;
    frame[43] = 0x02;
    frame[48] = Byte(area.a);
    frame[49] = 0x02;
    frame[50] = Byte(area.b);
    frame[52] = Byte(area.c);
    frame[53] = Byte(area.d);
    frame[54] = Byte(n + 9);
    const char modeDigit = area.mode >= 0 && area.mode <= 2 ? char('0' + area.mode) : '0';
    const char tail[] = {'\\', 'F', 'O', '0', '0', modeDigit, '\\', 'C', '1'};
    for (int i = 0; i < 9; ++i)
        frame[58 + i] = tail[i];
    frame += body;
    frame.append(Byte(0xFF)).append(Byte(0xFF)).append(Byte(kFrameEnd));
    return frame;
}

} // namespace aux
