// Any bytes as the stream from a scanner in binary output, arriving in pieces into the reader's
// 1620-byte buffer and decoded telegram by telegram; every scan telegram is also taken as the
// acquisition's measurement telegram of the window it names. Byte 0 gives the size of the pieces.
#include "drivers/rod4/BinaryCodec.h"
#include "drivers/rod4/ROD4BinaryProtocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Leuze::ROD4;

namespace {

void Check(int result, const BinaryTelegram& t)
{
    if (result != t.type)
        std::abort();
    if (result == kBinaryTypeScan) {
        if (t.valueCount != t.values.size() || t.firstBeam < 1 || t.lastBeam < t.firstBeam ||
            t.lastBeam > 529)
            std::abort();
        ScanTelegram scan;
        const int beams = t.lastBeam - t.firstBeam + 1;
        const bool taken = ScanFromBinaryTelegram(t, t.firstBeam - 1, beams, scan);
        if (taken != (t.values.size() >= size_t(beams)) ||
            (taken && scan.block.beams.size() != size_t(beams)))
            std::abort();
    } else if (result == kBinaryType53 || result == kBinaryType54) {
        if (t.values.size() != 2)
            std::abort();
    } else if (result != kBinaryType14) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = 1 + data[0] * 7;
    ++data;
    --size;

    std::vector<uint8_t> buffer(ROD4BinaryProtocol::kBufferSize);
    int held = 0;
    BinaryTelegram telegram;
    size_t offset = 0;
    while (offset < size) {
        const size_t n = std::min({piece, size - offset, buffer.size() - size_t(held)});
        std::memcpy(buffer.data() + held, data + offset, n);
        held += int(n);
        offset += n;
        for (;;) {
            const int before = held;
            const int result = DecodeBinaryTelegram(buffer.data(), held, telegram);
            if (held < 0 || held > before)
                std::abort();
            if (result == kBinaryIncomplete) {
                if (held == int(buffer.size()))
                    held = 0; // as the reader does with a full buffer
                break;
            }
            if (result == kBinaryNoTelegram) {
                if (held != 0)
                    std::abort();
                break;
            }
            Check(result, telegram);
        }
    }
    return 0;
}
