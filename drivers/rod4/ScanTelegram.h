#pragma once

#include <cstdint>
#include <vector>

namespace Leuze::ROD4 {

// One beam of a parsed measurement telegram. The parser fills range (and rawY); the object test
// of the side scanner fills the rest.
struct TelegramBeam
{
    uint16_t range = 0;     // polar: the range in mm; Cartesian: the raw x, as a 16-bit word
    uint16_t rawY = 0;      // Cartesian: the raw y, as a 16-bit word; 0 for polar telegrams
    uint8_t objectFlag = 0; // cleared by the parser
    int16_t x = 0;          // lane coordinates computed by the object test
    int16_t y = 0;
    int32_t neighbourSpacing = 0;
};

struct ScanBlock
{
    uint16_t status = 0;    // the three-digit status value, kept but not interpreted
    uint16_t beamCount = 0; // the driver's configured beam count
    std::vector<TelegramBeam> beams;
};

// One ASCII measurement telegram. A telegram always carries one block; the object is meant to be
// parsed into again and again so that its beam storage is reused from scan to scan.
struct ScanTelegram
{
    int scanNumber = 0;
    uint16_t blockCount = 1;
    ScanBlock block;
};

} // namespace Leuze::ROD4
