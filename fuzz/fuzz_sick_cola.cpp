// Any bytes as the stream from a SICK scanner, arriving in pieces: telegram cutting, tokens, the
// scan-data channel walk and the scan configuration, the data-file record and the object test over
// DIST1, as the sensor runs them. Byte 0 gives the size of the pieces (1 ... 256).
#include "drivers/frontsensors/SickCodec.h"
#include "drivers/frontsensors/SweepObjectTest.h"
#include "drivers/frontsensors/SweepTables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

using namespace pacpus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const std::vector<int> background = frontsensors::SweepBackground(
        25000, 5500, 343.77, 0, 510, 0, frontsensors::kSickSin, frontsensors::kSickCos);
    const size_t piece = size_t(data[0]) + 1;
    data += 1;
    size -= 1;

    SickTelegramCutter cutter;
    std::deque<SickFrame> frames;
    for (size_t offset = 0; offset < size; offset += piece) {
        const size_t n = std::min(piece, size - offset);
        cutter.append(SickRawBlock{std::string(reinterpret_cast<const char*>(data + offset), n), {}}, frames);
        if (cutter.pending().size() > SickTelegramCutter::kMaxPendingBytes)
            std::abort();
        while (!frames.empty()) {
            SickFrame frame = std::move(frames.front());
            frames.pop_front();
            if (frame.bytes.size() < 2 || frame.bytes.front() != kSickStx || frame.bytes.back() != kSickEtx)
                std::abort();
            if (!IsSickReadAnswerOrEvent(frame.bytes))
                continue;
            frame.tokens = SickTokens(frame.bytes);
            if (frame.tokens.size() <= 5)
                continue;
            ParseSickScanConfig(frame.tokens);
            if (!ParseSickScanData(frame))
                continue;
            size_t values = 0;
            for (const auto& channel : frame.channels)
                values += channel.size();
            if (SickDataRecord(frame).size() != 2 * values + 4)
                std::abort();
            const auto distance = frontsensors::SweepObjectDistance(frame.channels[DIST1], background, 0, 510,
                                                                    0, frontsensors::kSickSin, 2);
            if (distance && *distance < 0)
                std::abort();
        }
    }
    return 0;
}
