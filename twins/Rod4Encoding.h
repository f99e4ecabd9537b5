#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The simulated scanner's own telegram encoders, written from the wire format and independent of
// the drivers' decoders so that a mistake in one shows up against the other.
namespace twins::rod4 {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;

// STX text ETX.
std::string Framed(std::string_view text);

// Measurement telegrams, framed: scan counter (10 digits, zero-padded), status (3 digits), then per
// beam a 5-character range or a 6-character x and y, right-aligned with blanks; every field is
// followed by one blank.
std::string AsciiPolarTelegram(uint32_t scanNumber, int status, std::span<const uint16_t> ranges);
std::string AsciiCartesianTelegram(uint32_t scanNumber, int status, std::span<const int> xs,
                                   std::span<const int> ys);

// Flags byte and the header extension bytes it announces (flags & 3 >= 2: one, == 3: two).
struct BinaryHeader
{
    uint8_t flags = 0x01;
    uint8_t extension1 = 0x01;
    uint8_t extension2 = 0x01;
};

// Binary scan telegram (type 0x23) with 1-based inclusive beam numbers. Values are sent high byte
// first; their low bit is a flag bit of the scanner that readers ignore.
std::string BinaryScanTelegram(uint32_t scanNumber, uint8_t infoByte, uint16_t firstBeam, uint16_t lastBeam,
                               std::span<const uint16_t> values, BinaryHeader header = {});

// Telegram of a type without escapes (0x14: no payload; 0x53/0x54: six bytes). Nothing when the
// payload would contain a frame end (three zero bytes), which such telegrams cannot carry.
std::optional<std::string> BinaryPlainTelegram(uint8_t type, std::span<const uint8_t> payload,
                                               BinaryHeader header = {});

} // namespace twins::rod4
