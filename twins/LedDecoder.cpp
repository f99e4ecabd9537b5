#include "twins/LedDecoder.h"

#include <QStringDecoder>

#include <algorithm>

namespace twins::led {

namespace {

constexpr unsigned char kStart = 0xA5;
constexpr size_t kStartRun = 8;

unsigned char At(const std::string& b, size_t i)
{
    return static_cast<unsigned char>(b[i]);
}

// The position of the first run of eight start bytes from `from`, or npos.
size_t FindStart(const std::string& b, size_t from)
{
    size_t run = 0;
    for (size_t i = from; i < b.size(); ++i) {
        run = At(b, i) == kStart ? run + 1 : 0;
        if (run == kStartRun)
            return i + 1 - kStartRun;
    }
    return std::string::npos;
}

// How many start bytes end the buffer (a run that may grow into a frame start).
size_t TrailingStarts(const std::string& b)
{
    size_t n = 0;
    while (n < b.size() && At(b, b.size() - 1 - n) == kStart)
        ++n;
    return std::min(n, kStartRun - 1);
}

struct Fixed
{
    size_t offset;
    unsigned char value;
};

// Every header byte that does not depend on the text or the area.
constexpr Fixed kFixed[] = {
    {8, 0x01},  {9, 0x00},  {10, 0x00}, {11, 0x80}, {12, 0x00}, {13, 0x00}, {14, 0x00}, {15, 0x00},
    {16, 0x00}, {17, 0x00}, {18, 0x51}, {19, 0x02}, {21, 0x00}, {22, 0xA3}, {23, 0x06}, {24, 0x01},
    {26, 0x00}, {27, 0x00}, {28, 0x01}, {30, 0x00}, {31, 0x00}, {33, 0x00}, {35, 0x00}, {37, 0x00},
    {39, 0x00}, {40, 0x01}, {41, 0x00}, {42, 0x00}, {43, 0x02}, {44, 0x00}, {45, 0x00}, {46, 0x00},
    {47, 0x00}, {49, 0x02}, {51, 0x00}, {55, 0x00}, {56, 0x00}, {57, 0x00}, {58, '\\'}, {59, 'F'},
    {60, 'O'},  {61, '0'},  {62, '0'},  {64, '\\'}, {65, 'C'},  {66, '1'},
};

} // namespace

bool ShownText::blank() const
{
    return text == QString(8, QChar(0x3000));
}

std::vector<Decoded> FrameDecoder::Feed(std::string_view bytes)
{
    buffer_.append(bytes);
    std::vector<Decoded> out;
    for (;;) {
        const size_t start = FindStart(buffer_, 0);
        if (start == std::string::npos) {
            // Keep a run of start bytes at the end: the rest of the run may be in the next read.
            const size_t keep = TrailingStarts(buffer_);
            skipped_ += (long long)(buffer_.size() - keep);
            buffer_.erase(0, buffer_.size() - keep);
            break;
        }
        skipped_ += (long long)start;
        buffer_.erase(0, start);
        if (!decodeOne(out))
            break;
    }
    return out;
}

bool FrameDecoder::decodeOne(std::vector<Decoded>& out)
{
    const std::string& b = buffer_;
    auto reject = [&](std::string why) {
        out.push_back(Decoded{false, {}, std::move(why)});
        buffer_.erase(0, 1); // look for the next frame start after this one
        return true;
    };
    if (b.size() < kHeaderSize)
        return false;
    // A longer run of start bytes: the frame starts with the last eight of them, the others are noise.
    if (At(b, kStartRun) == kStart) {
        buffer_.erase(0, 1);
        ++skipped_;
        return true;
    }
    for (const Fixed& f : kFixed)
        if (At(b, f.offset) != f.value)
            return reject("header byte " + std::to_string(f.offset) + " is " +
                          std::to_string(At(b, f.offset)));
    const int n = int(At(b, 20)) - 45;
    if (n < 0)
        return reject("length byte 20 below 45");
    if (At(b, 25) != n + 40 || At(b, 29) != n + 36 || At(b, 54) != n + 9)
        return reject("the three length bytes disagree");
    const unsigned char modeDigit = At(b, 63);
    if (modeDigit < '0' || modeDigit > '2')
        return reject("mode digit is no 0, 1 or 2");
    const size_t total = kHeaderSize + size_t(n) + 3;
    if (b.size() < total)
        return false;
    if (At(b, total - 3) != 0xFF || At(b, total - 2) != 0xFF || At(b, total - 1) != 0x5A)
        return reject("no FF FF 5A after the text");

    ShownText shown;
    shown.x = At(b, 32);
    shown.y = At(b, 34);
    shown.width = At(b, 36);
    shown.height = At(b, 38);
    shown.a = At(b, 48);
    shown.b = At(b, 50);
    shown.c = At(b, 52);
    shown.d = At(b, 53);
    shown.mode = modeDigit - '0';
    for (size_t i = kHeaderSize; i < kHeaderSize + size_t(n); ++i) {
        const unsigned char c = At(b, i);
        if (c == 0xA5 || c == 0x5A)
            return reject("an unescaped byte in the text");
        if (c != 0xA6 && c != 0x5B) {
            shown.bytes.append(char(c));
            continue;
        }
        if (i + 1 >= kHeaderSize + size_t(n))
            return reject("the text ends inside an escape");
        const unsigned char e = At(b, ++i);
        if (e != 0x01 && e != 0x02)
            return reject("an escape that is no 01 or 02");
        if (c == 0xA6)
            shown.bytes.append(char(e == 0x01 ? 0xA6 : 0xA5));
        else
            shown.bytes.append(char(e == 0x01 ? 0x5B : 0x5A));
    }
    QStringDecoder gbk("GBK");
    shown.text = gbk.decode(shown.bytes);
    if (gbk.hasError())
        return reject("the text is no GBK");
    out.push_back(Decoded{true, std::move(shown), {}});
    buffer_.erase(0, total);
    return true;
}

} // namespace twins::led
