/*
 * Builds the byte strings of the simulated scanner's telegrams. ASCII telegrams are STX,
 * fixed-width printf fields and ETX. Binary telegrams are two zero bytes, type, flags and optional
 * extension bytes from AppendHeader, then a payload, then the XOR checksum and three closing zeros
 * from Close. BinaryScanTelegram inserts escape bytes so that its data never hold three zeros.
 * BinaryPlainTelegram refuses payloads that would hold them.
 */
#include "twins/Rod4Encoding.h"

#include <algorithm>
#include <cstdio>

namespace twins::rod4 {

namespace {

// With the default flags 0x01 no extension byte follows, so the header is four bytes.
void AppendHeader(std::string& out, uint8_t type, const BinaryHeader& header)
{
    out.append(2, '\0');
    out += char(type);
    out += char(header.flags);
    if ((header.flags & 3) >= 2)
        out += char(header.extension1);
    if ((header.flags & 3) == 3)
        out += char(header.extension2);
}

// Appends the checksum over out[2, end) and the closing zeros.
void Close(std::string& out)
{
    // A zero sum is sent as 0xFF, so the checksum byte is never zero.
    uint8_t sum = 0;
    for (size_t i = 2; i < out.size(); ++i)
        sum ^= uint8_t(out[i]);
    out += char(sum == 0 ? 0xFF : sum);
    out.append(3, '\0');
}

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

std::string Framed(std::string_view text)
{
    std::string out(1, kStx);
    out += text;
    out += kEtx;
    return out;
}

std::string AsciiPolarTelegram(uint32_t scanNumber, int status, std::span<const uint16_t> ranges)
{
    std::string out;
    // 17 is STX, 10 digits, blank, 3 digits, blank and ETX; each range takes 5 characters plus a
    // blank.
    out.reserve(17 + ranges.size() * 6);
    char field[32];
    // The largest uint32_t has 10 digits, so the counter always fills exactly its field; clamping
    // keeps status at 3 digits.
    std::snprintf(field, sizeof field, "%c%010u %03d ", kStx, unsigned(scanNumber), Clamp(status, 0, 999));
    out += field;
    for (uint16_t range : ranges) {
        std::snprintf(field, sizeof field, "%5u ", unsigned(range));
        out += field;
    }
    out += kEtx;
    return out;
}

std::string AsciiCartesianTelegram(uint32_t scanNumber, int status, std::span<const int> xs,
                                   std::span<const int> ys)
{
    std::string out;
    // Beams beyond the shorter of the two spans are ignored.
    const size_t beams = std::min(xs.size(), ys.size());
    out.reserve(17 + beams * 14);
    char field[40];
    std::snprintf(field, sizeof field, "%c%010u %03d ", kStx, unsigned(scanNumber), Clamp(status, 0, 999));
    out += field;
    for (size_t i = 0; i < beams; ++i) {
        // -99999 and 999999 are the widest values that still fit 6 characters.
        std::snprintf(field, sizeof field, "%6d %6d ", Clamp(xs[i], -99999, 999999),
                      Clamp(ys[i], -99999, 999999));
        out += field;
    }
    out += kEtx;
    return out;
}

std::string BinaryScanTelegram(uint32_t scanNumber, uint8_t infoByte, uint16_t firstBeam, uint16_t lastBeam,
                               std::span<const uint16_t> values, BinaryHeader header)
{
    std::string out;
    out.reserve(32 + values.size() * 3);
    AppendHeader(out, 0x23, header);
    // Each counter byte is followed by 0xFE, so the counter's 8 bytes never hold two zeros in a
    // row.
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += char((scanNumber >> shift) & 0xFF);
        out += char(0xFE);
    }
    out += char(infoByte);
    out += char(firstBeam >> 8);
    out += char(firstBeam & 0xFF);
    out += char(lastBeam >> 8);
    out += char(lastBeam & 0xFF);

    // After two zero data bytes an escape 0xFF follows, so that the data never hold three zeros.
    // The escape only works from the third data byte on: when the last-beam number ends in a zero
    // byte, the first value's flag bit is set instead so that it cannot form a frame end with it.
    const bool lastBeamEndsInZero = (lastBeam & 0xFF) == 0;
    // zeros counts consecutive zero data bytes: value 0x0000 is sent as 00 00 FF, and 0x0100
    // followed by 0x0000 is sent as 01 00 00 FF 00.
    int zeros = 0;
    auto data = [&](uint8_t byte) {
        out += char(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
        if (zeros == 2) {
            out += char(0xFF);
            zeros = 0;
        }
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const uint8_t high = uint8_t(values[i] >> 8);
        uint8_t low = uint8_t(values[i] & 0xFF);
        // For example, last beam 256 ends in 01 00, and a zero first value would add 00 00; it is
        // sent as 00 01 instead.
        if (i == 0 && lastBeamEndsInZero && high == 0 && low == 0)
            low = 0x01;
        data(high);
        data(low);
    }
    Close(out);
    return out;
}

std::optional<std::string> BinaryPlainTelegram(uint8_t type, std::span<const uint8_t> payload,
                                               BinaryHeader header)
{
    std::string out;
    AppendHeader(out, type, header);
    for (uint8_t byte : payload)
        out += char(byte);
    // The search starts after the two leading zeros and covers header and payload only, since
    // Close has not run yet.
    if (out.find(std::string(3, '\0'), 2) != std::string::npos)
        return std::nullopt;
    Close(out);
    return out;
}

} // namespace twins::rod4
