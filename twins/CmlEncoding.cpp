/*
 * Builds the bytes the simulated light curtain puts on the wire: the Modbus RTU checksum, Modbus
 * replies that carry it, and fixed-length scan frames. ModbusFrame runs its own assembled bytes
 * through ModbusCrc, so the checksum covers the address, function and data.
 */
#include "twins/CmlEncoding.h"

#include <algorithm>

namespace twins::cml {

uint16_t ModbusCrc(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0xFFFF;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::string ModbusFrame(uint8_t address, uint8_t function, std::span<const uint8_t> data)
{
    std::string frame;
    frame += char(address);
    frame += char(function);
    frame.append(reinterpret_cast<const char*>(data.data()), data.size());
    const uint16_t crc = ModbusCrc(std::span(reinterpret_cast<const uint8_t*>(frame.data()), frame.size()));
    frame += char(crc & 0xFF);
    frame += char(crc >> 8);
    return frame;
}

std::string CurtainFrame(uint8_t address, std::span<const uint8_t> beams)
{
    std::string frame(kFrameLength, '\0');
    // Only 31 beam bytes fit after the three header bytes; the count byte records how many were
    // copied.
    const size_t count = std::min(beams.size(), size_t(kFrameLength - 3));
    frame[0] = char(0x20);
    frame[1] = char(address);
    frame[2] = char(count);
    std::copy_n(beams.begin(), count, frame.begin() + 3);
    return frame;
}

} // namespace twins::cml
