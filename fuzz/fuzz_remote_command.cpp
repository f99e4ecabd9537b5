// Any bytes as a command datagram from the control host: a command comes out only for codes 3 ... 11,
// a vehicle command only with its whole form in range, and nothing is read past the datagram (the
// input is copied to a buffer of exactly its size, so the sanitizer sees any overrun).
#include "remote/CommandDatagram.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> datagram(data, data + size);
    const CommandDecode d = DecodeCommand(datagram);
    if (!d.command) {
        if (d.problem == CommandProblem::None)
            std::abort();
        return 0;
    }
    const int code = int(d.command->code);
    if (d.problem != CommandProblem::None || size == 0 || code != int(int8_t(data[0])) || code < 3 ||
        code > 11)
        std::abort();
    if (d.command->code == CommandCode::StartMeasure) {
        const VehicleSelection& v = d.command->vehicle;
        if (size < 6 || v.typeCode.size() != 3 || v.checkType < 0 || v.checkType >= kCheckTypes ||
            v.startAxis < 0 || v.startAxis >= kStartAxes)
            std::abort();
        for (char c : v.typeCode) {
            if (c < 0x20 || c > 0x7E)
                std::abort();
        }
    }
    return 0;
}
