#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// The serial LED controller's frame: one 67-byte header, the text and a three-byte trailer.
//
//   offset  value
//   0-7     A5 x 8 (sync; A5 never occurs in the escaped text)
//   8       01
//   9-10    00 00
//   11      80
//   12-17   00 x 6
//   18      51
//   19      02
//   20      n + 45      n: byte length of the escaped text
//   21      00
//   22      A3
//   23      06
//   24      01
//   25      n + 40
//   26-27   00 00
//   28      01
//   29      n + 36
//   30-31   00 00
//   32-39   x 00 y 00 width 00 height 00 (the area, pixels)
//   40-43   01 00 00 02
//   44-47   00 x 4
//   48-53   a 02 b 00 c d (display parameters)
//   54      n + 9
//   55-57   00 x 3
//   58-66   "\FO00" mode-digit "\C1" (digit '0', '1', '2' for mode 0, 1, 2; '0' for any other mode)
//   67 ...  the text in GBK, escaped: A5 -> A6 02, A6 -> A6 01, 5A -> 5B 02, 5B -> 5B 01
//   end     FF FF 5A
//
// The length bytes are single bytes, so the escaped text holds at most 210 bytes; a longer text is
// cut before the first character that does not fit, never inside one (half a GBK character would
// spoil the escaping and the frame).
namespace aux {

// Where and how a text is shown: the area and the display parameters of one line.
struct LedArea
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int mode = 0;
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
};

// The screen has two lines, 32 pixels high each.
inline constexpr LedArea kLedLine1{0, 0, 32, 32, 0, 2, 1, 0, 0};
inline constexpr LedArea kLedLine2Greeting{0, 32, 32, 32, 2, 2, 1, 0, 0};
inline constexpr LedArea kLedLine2Waiting{0, 32, 32, 32, 2, 2, 3, 2, 0};
inline constexpr int kLedLine2Top = 32;
// A line is blanked by showing eight full-width blanks in this area at the line's top.
constexpr LedArea LedBlankArea(int y)
{
    return LedArea{0, y, 24, 32, 2, 0, 0, 0, 0};
}

inline constexpr int kLedHeaderSize = 67;
inline constexpr int kLedTrailerSize = 3;
inline constexpr int kLedMaxTextBytes = 255 - 45;

// Eight U+3000.
QString LedBlankText();

// The escaping of the text bytes.
QByteArray EscapeLedBytes(QByteArrayView gbk);

// The text in GBK, escaped, at most maxBytes long: characters that do not fit are left out from the
// first one that does not (`cut` tells whether any were). Characters GBK lacks become '?'.
QByteArray LedTextBytes(const QString& text, int maxBytes = kLedMaxTextBytes, bool* cut = nullptr);

// The whole frame that shows `text` in `area`.
QByteArray EncodeLedFrame(const LedArea& area, const QString& text);

} // namespace aux
