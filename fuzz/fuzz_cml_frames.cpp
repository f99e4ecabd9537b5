// Any bytes as the light curtain's stream, arriving in reads of equal size: the frame cutter keeps its
// buffer bounded and hands out exactly the beam bytes asked for, and each completed frame is dated by
// the read that brought its first byte, with only the reads still needed kept.
// Byte 0: the read size (1 ... 256); byte 1: the beam-byte count (-8 ... 247, outside values included
// on purpose).
#include "drivers/serial/CmlFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

using namespace serial::cml;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + data[0];
    const int beamBytes = int(data[1]) - 8;
    data += 2;
    size -= 2;
    const size_t expected = size_t(std::clamp(beamBytes, 0, kMaxBeamBytes));

    FrameCutter cutter;
    ReadArrivals arrivals;
    std::vector<uint8_t> beams;
    int read = 0;
    for (size_t offset = 0; offset < size;) {
        const size_t n = std::min(piece, size - offset);
        arrivals.Add(n, {0.0, read++});
        if (cutter.Append(std::span(data + offset, n), beamBytes, beams)) {
            if (beams.size() != expected || cutter.FrameOffset() >= offset + n)
                std::abort();
            // Dated by the read that holds the frame's first byte.
            if (uint64_t(arrivals.At(cutter.FrameOffset()).distance) != cutter.FrameOffset() / piece)
                std::abort();
        }
        arrivals.DropBefore(cutter.BufferOffset());
        if (cutter.Buffered() > kMaxBuffered || arrivals.Kept() > cutter.Buffered() + 1)
            std::abort();
        offset += n;
    }
    return 0;
}
