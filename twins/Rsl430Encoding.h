#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// The simulated RSL 430's own datagram encoder, written from the datagram layout and independent of
// the driver's decoder so that a mistake in one shows up against the other.
namespace twins::rsl {

inline constexpr std::uint16_t kMeasurementKind = 6;
inline constexpr int kPart0Values = 490;
inline constexpr int kPart1Values = 411;
inline constexpr int kScanValues = kPart0Values + kPart1Values;

// One datagram, little-endian: u32 total length in bytes, 8 bytes of identification, u16 kind,
// u16 part, u32 scan number, then the values as u16.
std::string Datagram(std::uint16_t kind, std::uint16_t part, std::uint32_t scanNumber,
                     std::span<const std::uint16_t> values);

// A scan's two halves: part 0 with values 0 ... 489, part 1 with values 490 ... 900.
std::array<std::string, 2> ScanDatagrams(std::uint32_t scanNumber,
                                         std::span<const std::uint16_t, kScanValues> ranges);

} // namespace twins::rsl
