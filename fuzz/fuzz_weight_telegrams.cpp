// Any bytes as the weighing device's stream, in reads of varying size: a weight is six digits
// (0 ... 999999), and less than a telegram is kept between reads.
// Byte 0: the read size (1 ... 32).
#include "devices/aux/Weight.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = 1 + (data[0] & 31);
    ++data;
    --size;
    aux::WeightFramer framer;
    for (size_t offset = 0; offset < size; offset += piece) {
        const size_t n = std::min(piece, size - offset);
        const auto weight =
            framer.Take(QByteArrayView(reinterpret_cast<const char*>(data + offset), qsizetype(n)));
        if (weight && (*weight < 0 || *weight > 999999))
            std::abort();
        if (framer.Buffered() >= aux::kWeightTelegramSize)
            std::abort();
    }
    // The weight file's first line.
    const auto line =
        aux::ParseWeightLine(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (line && (line->isEmpty() || line->size() > 6))
        std::abort();
    return 0;
}
