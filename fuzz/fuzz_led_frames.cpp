// Any bytes as what the LED twin reads from the station, in reads of varying size: frames are cut out
// without reading past the end, a shown text never holds more than the length bytes allow, and the
// decoder keeps less than one frame waiting.
// Byte 0: the read size (1 ... 64).
#include "twins/LedDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = 1 + (data[0] & 63);
    ++data;
    --size;
    twins::led::FrameDecoder decoder;
    for (size_t offset = 0; offset < size; offset += piece) {
        const size_t n = std::min(piece, size - offset);
        for (const twins::led::Decoded& d :
             decoder.Feed(std::string_view(reinterpret_cast<const char*>(data + offset), n))) {
            if (d.ok != d.error.empty())
                std::abort();
            if (d.ok && size_t(d.shown.bytes.size()) > twins::led::FrameDecoder::kMaxTextBytes)
                std::abort();
        }
        if (decoder.Buffered() >= twins::led::FrameDecoder::kMaxFrameSize)
            std::abort();
    }
    return 0;
}
