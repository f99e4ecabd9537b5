#pragma once

#include <cstdint>
#include <span>
#include <string>

// The simulated light curtain's own encoders, written from the wire format and independent of the
// reader's frame cutter so that a mistake in one shows up against the other.
namespace twins::cml {

inline constexpr int kFrameLength = 34;

// Modbus RTU CRC-16 (polynomial 0xA001 reflected, start value 0xFFFF).
uint16_t ModbusCrc(std::span<const uint8_t> bytes);

// Address, function, data and the CRC, low byte first.
std::string ModbusFrame(uint8_t address, uint8_t function, std::span<const uint8_t> data);

// One scan: 0x20, the address, the number of beam bytes, the beam bytes (a set bit is a free beam),
// zeros up to 34 bytes. Beam bytes that do not fit are left out.
std::string CurtainFrame(uint8_t address, std::span<const uint8_t> beams);

} // namespace twins::cml
