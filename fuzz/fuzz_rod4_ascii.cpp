// Any bytes as the stream from an ASCII scanner, arriving in pieces: telegram extraction over the
// protocol's receive buffer, and every extracted telegram parsed as a measurement telegram.
// Byte 0: bit 0 the form (polar / Cartesian), the rest the size of the pieces (1 ... 128);
// bytes 1-2: the configured beam count (-1 ... 531, outside values included on purpose).
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/AsciiRemoteProtocol.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Leuze::ROD4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const TelegramForm form = (data[0] & 1) ? TelegramForm::Cartesian : TelegramForm::Polar;
    const size_t piece = 1 + (data[0] >> 1);
    const int beams = int((data[1] << 8 | data[2]) % 533) - 1;
    data += 3;
    size -= 3;

    std::vector<char> buffer(AsciiRemoteProtocol::kBufferSize);
    int held = 0;
    std::string text;
    ScanTelegram telegram;
    size_t offset = 0;
    while (offset < size) {
        const size_t n = std::min({piece, size - offset, buffer.size() - size_t(held)});
        std::memcpy(buffer.data() + held, data + offset, n);
        held += int(n);
        offset += n;
        for (;;) {
            const int result = ExtractTelegram(buffer.data(), held, text);
            if (held < 0 || held > int(buffer.size()))
                std::abort();
            if (result == kIncompleteTelegram && held == int(buffer.size()))
                held = 0; // as the protocol does with a full buffer
            if (result < 0)
                break;
            if (result != int(text.size()))
                std::abort();
            if (ParseMeasurementTelegram(text, beams, form, telegram) &&
                telegram.block.beams.size() != size_t(beams))
                std::abort();
        }
    }
    return 0;
}
