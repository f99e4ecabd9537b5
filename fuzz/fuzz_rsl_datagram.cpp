// Any bytes as a sequence of RSL 430 datagrams: each is preceded by its size (two bytes, big-endian)
// and handed to the scan assembler; every completed scan runs the object test, as the receiver does.
#include "drivers/frontsensors/RslCodec.h"
#include "drivers/frontsensors/SweepObjectTest.h"
#include "drivers/frontsensors/SweepTables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<int> background = frontsensors::SweepBackground(
        25000, 5500, 572.958, 0, 900, 0, frontsensors::kRslSin, frontsensors::kRslCos);
    rsl::RslScanAssembler assembler;
    size_t offset = 0;
    while (offset + 2 <= size) {
        const size_t length =
            std::min<size_t>(size_t(data[offset]) << 8 | data[offset + 1], size - offset - 2);
        offset += 2;
        // A copy of its own, so that a read past the datagram is caught.
        const std::vector<uint8_t> datagram(data + offset, data + offset + length);
        offset += length;
        int part = -1;
        const rsl::RslOutcome outcome = assembler.feed(datagram, &part);
        if (outcome == rsl::RslOutcome::SizeError && part != 0 && part != 1)
            std::abort();
        if (outcome != rsl::RslOutcome::Completed)
            continue;
        const auto distance = frontsensors::SweepObjectDistance(assembler.scan(), background, 0, 885, 0,
                                                                frontsensors::kRslSin, 2);
        if (distance && *distance < 0)
            std::abort();
    }
    return 0;
}
