/*
 * Builds the twin's RSL 430 datagrams byte by byte in little-endian order: Datagram writes the
 * 20-byte header followed by the values, and ScanDatagrams splits one 901-value scan into its two
 * numbered parts.
 */
#include "twins/Rsl430Encoding.h"

namespace twins::rsl {

namespace {

void PutU16(std::string& out, std::uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void PutU32(std::string& out, std::uint32_t v)
{
    // Low half first, each half low byte first, so 0x12345678 goes out as 78 56 34 12.
    PutU16(out, std::uint16_t(v & 0xFFFF));
    PutU16(out, std::uint16_t(v >> 16));
}

} // namespace

std::string Datagram(std::uint16_t kind, std::uint16_t part, std::uint32_t scanNumber,
                     std::span<const std::uint16_t> values)
{
    std::string out;
    // The header is 4 + 8 + 2 + 2 + 4 = 20 bytes, so part 0 with 490 values is 20 + 980 = 1000
    // bytes and one extra value makes 1002.
    const auto length = std::uint32_t(20 + 2 * values.size());
    out.reserve(length);
    PutU32(out, length);
    // Protocol version and device identification; receivers do not look at them.
    out.append("\x01\x00\x43\x04\x00\x00\x00\x01", 8);
    PutU16(out, kind);
    PutU16(out, part);
    PutU32(out, scanNumber);
    for (const std::uint16_t v : values)
        PutU16(out, v);
    return out;
}

std::array<std::string, 2> ScanDatagrams(std::uint32_t scanNumber,
                                         std::span<const std::uint16_t, kScanValues> ranges)
{
    return {Datagram(kMeasurementKind, 0, scanNumber, ranges.first(kPart0Values)),
            Datagram(kMeasurementKind, 1, scanNumber, ranges.subspan(kPart0Values))};
}

} // namespace twins::rsl
