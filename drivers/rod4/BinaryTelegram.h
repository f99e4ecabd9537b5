#pragma once

#include <cstdint>
#include <vector>

namespace Leuze::ROD4 {

// Telegram type bytes the binary decoder knows. 0x23 carries a scan.
inline constexpr uint8_t kBinaryType14 = 0x14;
inline constexpr uint8_t kBinaryTypeScan = 0x23;
inline constexpr uint8_t kBinaryType53 = 0x53;
inline constexpr uint8_t kBinaryType54 = 0x54;

// One decoded binary telegram.
struct BinaryTelegram
{
    uint8_t type = 0;
    uint8_t flags = 0;      // its low two bits give the header length
    uint8_t extension1 = 0; // present when flags & 3 >= 2
    uint8_t extension2 = 0; // present when flags & 3 == 3
    uint8_t checksum = 0;   // as received
    // Scan telegrams (0x23) only:
    uint32_t scanNumber = 0;
    uint8_t infoByte = 0;
    uint16_t firstBeam = 0;
    uint16_t lastBeam = 0;
    // 0x23: one value per beam (the low bit of each value is a flag bit of the scanner and reads 0).
    // 0x53/0x54: two values, of which valueCount counts one, as the scanner's own software does.
    uint16_t valueCount = 0;
    std::vector<uint16_t> values;
};

} // namespace Leuze::ROD4
