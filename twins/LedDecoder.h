#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The simulated serial LED controller's own reading of the station's frames, independent of the
// station's encoder: eight 0xA5 bytes start a frame; a 67-byte header with the area, the display
// parameters, the mode and three copies of the text length (plus fixed bytes, all checked); the
// escaped text; FF FF 5A. The text is unescaped (A6 02 -> A5, A6 01 -> A6, 5B 02 -> 5A,
// 5B 01 -> 5B) and read as GBK.
namespace twins::led {

struct ShownText
{
    int x = 0, y = 0, width = 0, height = 0;
    int mode = 0; // the digit of "\FO00<d>\C1"
    int a = 0, b = 0, c = 0, d = 0;
    QByteArray bytes; // unescaped GBK
    QString text;

    // The screen's line the area belongs to: 1 at the top, 2 below it (y 32), 0 anywhere else.
    int line() const { return y == 0 ? 1 : y == 32 ? 2 : 0; }
    // Eight full-width blanks: the line is cleared.
    bool blank() const;
};

struct Decoded
{
    bool ok = false;
    ShownText shown;   // when ok
    std::string error; // otherwise: why the bytes from a frame start were thrown away
};

// Cuts frames out of the byte stream as it arrives in reads of any size. Bytes outside frames are
// skipped (and counted); a frame that breaks a rule is reported and reading resumes after its start.
class FrameDecoder
{
public:
    static constexpr size_t kHeaderSize = 67;
    static constexpr size_t kMaxTextBytes = 210;
    static constexpr size_t kMaxFrameSize = kHeaderSize + kMaxTextBytes + 3;

    // Adds one read; the frames (and broken frames) it completed, in order.
    std::vector<Decoded> Feed(std::string_view bytes);
    size_t Buffered() const { return buffer_.size(); }
    long long skippedBytes() const { return skipped_; }

private:
    // One attempt at the buffer's start, which holds a frame start: false when more bytes are needed.
    bool decodeOne(std::vector<Decoded>& out);

    std::string buffer_;
    long long skipped_ = 0;
};

} // namespace twins::led
