/*
 * Cuts the curtain's byte stream into frames and keeps stream positions so each frame can be dated
 * by the read that brought its first byte. FrameCutter's buffer index i is stream position
 * dropped_ + i; ReadArrivals keeps the position where each read began. The caller adds each read
 * to both, looks up the stamp at FrameOffset when a frame completes, then drops arrivals before
 * BufferOffset.
 */
#include "drivers/serial/CmlFrames.h"

#include <algorithm>
#include <iterator>

namespace serial::cml {

namespace {

constexpr std::size_t kNone = std::size_t(-1);

// Position of the last frame start before `end`, or kNone.
std::size_t LastStartBefore(const std::vector<std::uint8_t>& buffer, std::size_t end)
{
    // Counts down from end - 1 to 0 without unsigned underflow; end 0 gives kNone at once.
    for (std::size_t i = end; i-- > 0;)
        if (buffer[i] == kFrameStart)
            return i;
    return kNone;
}

} // namespace

std::array<std::span<const std::uint8_t>, 3> ConfigurationFrames()
{
    return {std::span<const std::uint8_t>(kConfigureOutput), std::span<const std::uint8_t>(kConfigureSerial),
            std::span<const std::uint8_t>(kOutputOn)};
}

bool FrameCutter::Append(std::span<const std::uint8_t> bytes, int beamBytes, std::vector<std::uint8_t>& beams)
{
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // A negative count gives 0 bytes, one above 31 gives 31, so the copy never runs past the
    // frame.
    const std::size_t count = std::size_t(std::clamp(beamBytes, 0, kMaxBeamBytes));
    bool complete = false;
    auto take = [&](std::size_t frame) {
        const auto first = buffer_.begin() + std::ptrdiff_t(frame + kBeamOffset);
        beams.assign(first, first + std::ptrdiff_t(count));
        frameOffset_ = dropped_ + frame;
        complete = true;
    };

    const std::size_t last = LastStartBefore(buffer_, buffer_.size());
    // Example: starts at 5 and 39 in a 50-byte buffer are 34 apart, so the frame at 5 is taken and
    // bytes 0 to 38 are dropped, leaving the next start at index 0. Starts at any other distance
    // wait for the overflow rule below; so do bytes with no start at all.
    if (last != kNone && last > 0) {
        const std::size_t previous = LastStartBefore(buffer_, last);
        if (previous != kNone && last - previous == std::size_t(kFrameSize)) {
            take(previous);
            drop(last);
        }
    } else if (last == 0) {
        if (buffer_.size() == std::size_t(kFrameSize)) {
            take(0);
            drop(buffer_.size());
        } else if (buffer_.size() > std::size_t(kFrameSize)) {
            drop(buffer_.size());
        }
    }

    if (buffer_.size() > kMaxBuffered) {
        // Nothing before the last frame start can complete a frame any more.
        const std::size_t start = LastStartBefore(buffer_, buffer_.size());
        // Beyond 136 bytes the tail from the last start is kept only while it is still shorter
        // than a frame; otherwise everything goes.
        drop(start == kNone || buffer_.size() - start > std::size_t(kFrameSize) ? buffer_.size() : start);
    }
    return complete;
}

void FrameCutter::drop(std::size_t count)
{
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(count));
    // Stream positions stay valid across drops because dropped_ grows by what the buffer loses.
    dropped_ += count;
}

void ReadArrivals::Add(std::size_t count, Stamp stamp)
{
    reads_.push_back({end_, stamp});
    end_ += count;
}

ReadArrivals::Stamp ReadArrivals::At(std::uint64_t offset) const
{
    if (reads_.empty())
        return {};
    auto read = reads_.begin();
    // Example: reads at 0, 20 and 40 with offset 35 give the read at 20; an offset before the
    // first kept read gives that first read.
    while (std::next(read) != reads_.end() && std::next(read)->offset <= offset)
        ++read;
    return read->stamp;
}

void ReadArrivals::DropBefore(std::uint64_t offset)
{
    // The read holding `offset` stays, and at least one read is always kept.
    while (reads_.size() > 1 && reads_[1].offset <= offset)
        reads_.pop_front();
}

} // namespace serial::cml
