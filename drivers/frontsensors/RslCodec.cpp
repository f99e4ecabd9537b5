/*
 * Assembles RSL 430 scans from their two measurement datagrams. feed() sorts each datagram by
 * kind, part, size and scan number. copy() writes the little-endian ranges of parts 0 and 1 into
 * one array, at offsets 0 and 490.
 */
#include "drivers/frontsensors/RslCodec.h"

#include <algorithm>

namespace rsl {
namespace {

std::uint16_t U16(std::span<const std::uint8_t> bytes, size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> bytes, size_t at)
{
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
           std::uint32_t(bytes[at + 3]) << 24;
}

} // namespace

RslOutcome RslScanAssembler::feed(std::span<const std::uint8_t> datagram, int* errorPart)
{
    // Sixteen bytes are needed to read the part word at offset 14.
    if (datagram.size() < 16 || U16(datagram, 12) != kMeasurementKind)
        return RslOutcome::Ignored;
    const std::uint16_t part = U16(datagram, 14);
    if (part == 0 || part == 1) {
        // Integer division, so a half with one odd byte more still passes.
        const long long values = (static_cast<long long>(datagram.size()) - kHeaderBytes) / 2;
        if (values != (part == 0 ? kPart0Values : kPart1Values)) {
            if (errorPart)
                *errorPart = part;
            return RslOutcome::SizeError;
        }
    } else if (datagram.size() < size_t(kHeaderBytes)) {
        return RslOutcome::Ignored;
    }
    const std::uint32_t number = U32(datagram, 16);
    const std::span<const std::uint8_t> values = datagram.subspan(kHeaderBytes);
    if (number == scanNumber_) {
        copy(part, values);
        return RslOutcome::Completed;
    }
    // E.g. with 100 held, number 40 (gap 60) is dropped, while number 30 (gap 70) starts a new
    // scan.
    if (number < scanNumber_ && scanNumber_ - number <= kRenumberGap)
        return RslOutcome::Dropped;
    scanNumber_ = number;
    // The other half keeps the previous scan's values until its own half arrives.
    copy(part, values);
    return RslOutcome::Held;
}

void RslScanAssembler::copy(std::uint16_t part, std::span<const std::uint8_t> values)
{
    const size_t first = part == 1 ? kPart0Values : 0;
    const size_t count = std::min(values.size() / 2, scan_.size() - first);
    for (size_t i = 0; i < count; ++i)
        scan_[first + i] = U16(values, 2 * i);
}

} // namespace rsl
