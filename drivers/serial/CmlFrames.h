#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

// The light curtain's wire format. At start-up the station writes three Modbus RTU frames that set
// the curtain up and switch its output on; from then on the curtain sends one 34-byte frame per scan:
//
//   byte 0       0x20, the frame start
//   byte 1       the curtain's address
//   byte 2       the number of beam bytes that follow
//   bytes 3 ...  the beam bytes, lowest beams first, most significant bit first; a set bit is a free
//                beam, a clear bit an interrupted one
//   the rest     zeros
//
// At the end of every pass the station sends the single byte 0x04 thirty times.
namespace serial::cml {

inline constexpr int kFrameSize = 34;
inline constexpr std::uint8_t kFrameStart = 0x20;
inline constexpr int kBeamOffset = 3;
inline constexpr int kMaxBeamBytes = kFrameSize - kBeamOffset;
// Frames that never complete are dropped once more than this many bytes wait.
inline constexpr std::size_t kMaxBuffered = 4 * kFrameSize;
inline constexpr std::uint8_t kEndOfPass = 0x04;

// Write multiple registers (8 from 0x0048, data 0x01 ... 0x10), write 2 registers from 0x0084
// (06 00 00 00), write single coil 0x0000 on; each with its CRC-16, low byte first.
inline constexpr std::array<std::uint8_t, 25> kConfigureOutput = {
    0x01, 0x10, 0x00, 0x48, 0x00, 0x08, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
    0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x60, 0x80};
inline constexpr std::array<std::uint8_t, 13> kConfigureSerial = {0x01, 0x10, 0x00, 0x84, 0x00, 0x02, 0x04,
                                                                  0x06, 0x00, 0x00, 0x00, 0xFA, 0xB4};
inline constexpr std::array<std::uint8_t, 8> kOutputOn = {0x01, 0x05, 0x00, 0x00, 0xFF, 0x00, 0x8C, 0x3A};

// The three frames in the order they are sent.
std::array<std::span<const std::uint8_t>, 3> ConfigurationFrames();

// Cuts the curtain's byte stream into frames. A frame counts as complete once the start of the next
// one has arrived exactly one frame length after it (or when exactly one frame is buffered), so a
// frame whose data happen to hold the start byte is skipped rather than decoded out of step.
class FrameCutter
{
public:
    // Adds the bytes of one read. True when a frame was completed: its first `beamBytes` beam bytes
    // (0 ... kMaxBeamBytes; more are cut to that) are then in `beams`.
    bool Append(std::span<const std::uint8_t> bytes, int beamBytes, std::vector<std::uint8_t>& beams);
    std::size_t Buffered() const { return buffer_.size(); }
    // Positions in the whole stream handed to Append (0 is its first byte): where the frame last
    // completed began, and where the bytes still buffered begin. A reader that remembers when each
    // read arrived can tell from them when a frame arrived.
    std::uint64_t FrameOffset() const { return frameOffset_; }
    std::uint64_t BufferOffset() const { return dropped_; }

private:
    void drop(std::size_t count);

    std::vector<std::uint8_t> buffer_;
    std::uint64_t dropped_ = 0;
    std::uint64_t frameOffset_ = 0;
};

// When each read of the stream arrived (the clock and the distance then), so that a completed frame is
// dated by the read that brought its first byte rather than by the later read that showed it complete.
class ReadArrivals
{
public:
    struct Stamp
    {
        double time = 0;
        int distance = 0;
    };

    // The next read, `count` bytes long.
    void Add(std::size_t count, Stamp stamp);
    // The read that brought the byte at this stream position (the oldest kept one for earlier positions).
    Stamp At(std::uint64_t offset) const;
    // Forgets the reads that lie wholly before this stream position.
    void DropBefore(std::uint64_t offset);
    std::size_t Kept() const { return reads_.size(); }

private:
    struct Read
    {
        std::uint64_t offset;
        Stamp stamp;
    };
    std::deque<Read> reads_;
    std::uint64_t end_ = 0;
};

} // namespace serial::cml
