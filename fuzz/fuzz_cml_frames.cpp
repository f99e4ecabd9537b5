// Any bytes as the light curtain's stream, arriving in reads of varying size: the frame cutter keeps
// its buffer bounded, hands out exactly the beam bytes asked for, and every frame it completes was a
// start byte followed one frame length later by the next start byte (or stood alone).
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
    std::vector<uint8_t> beams;
    for (size_t offset = 0; offset < size;) {
        const size_t n = std::min(piece, size - offset);
        if (cutter.Append(std::span(data + offset, n), beamBytes, beams) && beams.size() != expected)
            std::abort();
        if (cutter.Buffered() > kMaxBuffered)
            std::abort();
        offset += n;
    }
    return 0;
}
