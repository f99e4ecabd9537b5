// Any bytes as the distance sensor's stream, arriving in reads of varying size and at varying times:
// readings never exceed six digits, the speed stays a number, and a chunk gives a reading only when it
// completes a valid line or stands for a reading cut short.
// Byte 0: the read size (1 ... 64); byte 1: the clock step per read in milliseconds (0 ... 255).
#include "drivers/serial/OdsReadings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t piece = 1 + (data[0] & 63);
    const double step = data[1] / 1000.0;
    data += 2;
    size -= 2;

    serial::OdsReadings readings;
    double seconds = 0;
    long long extrapolated = 0;
    for (size_t offset = 0; offset < size; offset += piece, seconds += step) {
        const size_t n = std::min(piece, size - offset);
        const bool gave =
            readings.Take(std::string_view(reinterpret_cast<const char*>(data + offset), n), seconds);
        if (!std::isfinite(readings.speed()))
            std::abort();
        if (readings.extrapolated() != extrapolated) {
            // Only a chunk of more than four bytes stands for a lost reading.
            if (!gave || n <= serial::OdsReadings::kShortChunk || readings.extrapolated() != extrapolated + 1)
                std::abort();
            extrapolated = readings.extrapolated();
        } else if (gave && std::abs(readings.distance()) > 999999) {
            std::abort();
        }
    }
    return 0;
}
