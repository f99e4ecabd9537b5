/*
 * Builds each ASCII command as text, frames it with FrameCommand and writes it in one call. On the
 * receive side, whatever the connection delivers is appended to a fixed buffer, and
 * ExtractTelegram cuts telegrams off its front and shifts the rest down. held_ counts the valid
 * bytes at the buffer's start and is shared by readTelegram, readMore and ExtractTelegram.
 */
#include "drivers/rod4/AsciiRemoteProtocol.h"

#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/Log.h"

#include <cstdio>

namespace Leuze::ROD4 {

namespace {

// Segment numbers run from 1 to kSegments; kLastBeam is the largest lastBeam that sendCS accepts.
constexpr int kSegments = 12;
constexpr int kLastBeam = 528;

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// Fills one integer into a command pattern; the longest pattern here with any int stays well below
// the 47 characters snprintf keeps.
std::string Format(const char* format, int value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

AsciiRemoteProtocol::AsciiRemoteProtocol() : buffer_(new char[kBufferSize]) {}

AsciiRemoteProtocol::~AsciiRemoteProtocol() = default;

bool AsciiRemoteProtocol::send(std::string_view command)
{
    if (connection_ == nullptr)
        return false;
    const std::string framed = FrameCommand(command);
    const int length = static_cast<int>(framed.size());
    // A short write counts as failure; nothing is retried, and bytes already written are not taken
    // back.
    return connection_->write(framed.data(), length) == length;
}

bool AsciiRemoteProtocol::sendM(bool on)
{
    return send(on ? "M+" : "M-");
}

bool AsciiRemoteProtocol::sendDS(int segment)
{
    if (!InRange(segment, 1, kSegments))
        return false;
    return send(Format("DS %d", segment));
}

bool AsciiRemoteProtocol::sendCS(int segment, int firstBeam, int lastBeam, int p4, int p5)
{
    // For example, "CS 1 0 528 0 0" passes, while firstBeam == lastBeam or a lastBeam of 529 is
    // refused before anything is written.
    if (!InRange(segment, 1, kSegments) || firstBeam < 0 || firstBeam >= lastBeam || lastBeam > kLastBeam ||
        !InRange(p4, 0, 7) || !InRange(p5, 0, 11))
        return false;
    char text[80];
    std::snprintf(text, sizeof text, "CS %d %d %d %d %d", segment, firstBeam, lastBeam, p4, p5);
    return send(text);
}

bool AsciiRemoteProtocol::sendV()
{
    return send("V");
}

bool AsciiRemoteProtocol::sendPSMinX(int value)
{
    return send(Format("PS 1 SET MIN X %d", value));
}

bool AsciiRemoteProtocol::sendPSMinY(int value)
{
    return send(Format("PS 1 SET MIN Y %d", value));
}

bool AsciiRemoteProtocol::sendPSMaxX(int value)
{
    return send(Format("PS 1 SET MAX X %d", value));
}

bool AsciiRemoteProtocol::sendPSMaxY(int value)
{
    return send(Format("PS 1 SET MAX Y %d", value));
}

bool AsciiRemoteProtocol::sendPSMaxR(int value)
{
    return send(Format("PS 1 SET MAX R %d", value));
}

bool AsciiRemoteProtocol::sendPSMinR(int value)
{
    return send(Format("PS 1 SET MIN R %d", value));
}

// One read into the free part of the buffer; false when the read failed or brought nothing.
bool AsciiRemoteProtocol::readMore()
{
    const int n = connection_->read(buffer_.get() + held_, kBufferSize - held_);
    if (n > 0)
        held_ += n;
    return n > 0;
}

bool AsciiRemoteProtocol::readTelegram(std::string& text)
{
    if (connection_ == nullptr)
        return false;
    // A full buffer skips this read and goes straight to extraction, which may free room; a read
    // of 0 bytes is not an error, so telegrams already buffered still come out.
    if (held_ < kBufferSize) {
        const int n = connection_->read(buffer_.get() + held_, kBufferSize - held_);
        if (n < 0)
            return false;
        held_ += n;
    }
    for (;;) {
        const int result = ExtractTelegram(buffer_.get(), held_, text);
        if (result >= 0)
            return true;
        if (result == kNoTelegram)
            return false;
        // Only reached with kIncompleteTelegram: an STX without an ETX that fills all kBufferSize
        // bytes can never complete, so everything is discarded.
        if (held_ == kBufferSize) {
            qCWarning(lcRod4, "receive buffer full without a complete telegram; %d bytes dropped", held_);
            held_ = 0;
            return false;
        }
        // Reading goes on only while bytes keep coming; an empty read ends the poll and leaves the
        // partial telegram for the next call.
        if (!readMore())
            return false;
    }
}

} // namespace Leuze::ROD4
