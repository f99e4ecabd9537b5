// Any bytes as a recorded pass's "F.rec" read back for its axle samples, evaluated for every kind of
// vehicle and start axle: only A, B and C samples come back, and the evaluation never overflows or
// reads past its axles (the sanitizers watch).
// Byte 0: vehicle kind and kingpin flag; byte 1: the start axle.
#include "devices/aux/AxleSamples.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const char* const kTypes[] = {"H11", "Q11", "B12", "G11"};
    static const char* const kStartAxles[] = {"2", "2.5", "3", "3.5", "4", "5", "", "x", "1e308", "-3"};
    aux::AxleContext context;
    context.vehicleType = QString::fromLatin1(kTypes[data[0] & 3]);
    context.kingpinMeasuring = (data[0] & 4) != 0;
    context.kingpinPosition = (data[0] & 8) ? 2000000000 : -5;
    context.axisDistanceCorrection = (data[0] & 16) ? -2000000000 : 0;
    context.startAxle = QString::fromLatin1(kStartAxles[data[1] % 10]);
    const auto samples =
        aux::ParseAxleBlock(QByteArrayView(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)));
    for (const aux::AxleSample& s : samples)
        if (s.letter != 'A' && s.letter != 'B' && s.letter != 'C')
            std::abort();
    const aux::AxleFields fields = aux::EvaluateAxles(samples, context);
    if (fields.status && fields.values[0])
        std::abort();
    return 0;
}
