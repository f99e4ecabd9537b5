#pragma once

#include <array>
#include <cstdint>
#include <span>

// The RSL 430's measurement datagrams as pure code over bytes. Layout (little-endian): u32 total
// length, 8 bytes not interpreted, u16 kind (6: measurement data), u16 part (0: first half of a
// scan, 1: second half), u32 scan number, then the u16 ranges: 490 in part 0, 411 in part 1.
namespace rsl {

inline constexpr int kHeaderBytes = 20;
inline constexpr std::uint16_t kMeasurementKind = 6;
inline constexpr int kPart0Values = 490;
inline constexpr int kPart1Values = 411;
inline constexpr int kScanValues = kPart0Values + kPart1Values;
// A scan number this far below the held one is not a late half but a scanner that numbers anew
// (restarted, or its counter wrapped): it starts a new scan instead of being dropped for ever.
inline constexpr std::uint32_t kRenumberGap = 64;

using RslScan = std::array<std::uint16_t, kScanValues>;

// What one datagram did to the scan being put together.
enum class RslOutcome {
    Ignored,   // not a measurement datagram, or too short to say which scan it belongs to
    SizeError, // a half of the wrong size (errorPart tells which); nothing changed
    Dropped,   // a late half of an older scan
    Held,      // the first half of a new scan
    Completed, // the other half of the held scan: the scan is ready for the object test
};

// Puts the two halves of each scan together. The size of a half is checked against the datagram's
// real size, so a copy never reads past it; the length field is not trusted. Parts other than 0
// and 1 are not size-checked; their values are copied to the start of the scan, as far as the
// scan reaches.
class RslScanAssembler
{
public:
    RslOutcome feed(std::span<const std::uint8_t> datagram, int* errorPart = nullptr);

    const RslScan& scan() const { return scan_; }
    std::uint32_t scanNumber() const { return scanNumber_; }

private:
    void copy(std::uint16_t part, std::span<const std::uint8_t> values);

    RslScan scan_{};
    std::uint32_t scanNumber_ = 0;
};

} // namespace rsl
