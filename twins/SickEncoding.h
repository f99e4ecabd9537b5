#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The simulated SICK scanner's own CoLa A encoders, written from the telegram layout and
// independent of the driver's decoder so that a mistake in one shows up against the other.
namespace twins::sick {

inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;

// Scale-factor bits (IEEE 754 single) of 1.0 and of 2.0 (values halved on the wire).
inline constexpr std::uint32_t kScaleOne = 0x3F800000;
inline constexpr std::uint32_t kScaleTwo = 0x40000000;

// STX text ETX.
std::string Framed(std::string_view text);

// Upper-case hexadecimal without leading zeros; negative numbers as their 32-bit two's complement.
std::string Hex(std::uint32_t value);
std::string HexSigned(std::int32_t value);

// One 16-bit output channel: angles in 1/10000 degree, values as they go on the wire (already
// divided by the scale factor).
struct Channel16
{
    std::string name;
    std::uint32_t scaleBits = kScaleOne;
    std::uint32_t offsetBits = 0;
    std::int32_t startAngle = 0;
    std::uint32_t angularStep = 0;
    std::vector<std::uint16_t> values;
};

// The header tokens of a scan-data telegram, in telegram order.
struct ScanDataHeader
{
    std::uint32_t version = 1;
    std::uint32_t deviceNumber = 1;
    std::uint32_t serialNumber = 0x10A2B3C;
    std::uint32_t telegramCounter = 0;
    std::uint32_t scanCounter = 0;
    std::uint32_t timeSinceStartUs = 0;
    std::uint32_t transmissionTimeUs = 0;
    std::uint32_t scanFrequency = 2500;                            // 1/100 Hz
    std::uint32_t measurementFrequency = 0x168;                    // 100 Hz
    std::vector<std::pair<std::uint32_t, std::uint32_t>> encoders; // position, speed
};

// A framed scan-data telegram: the kind ("sSN" for the subscribed event, "sRA" for the answer to a
// poll), "LMDscandata", version, device number, serial number, two status words, telegram and scan
// counters, two times, two input and two output words, a reserved word, the scan and measurement
// frequencies, the encoders (count, then position and speed of each), the 16-bit channels (count,
// then name, scale factor, offset, start angle, step, value count and values of each), no 8-bit
// channel, and the flags for position, name, comment, time and event data, all 0.
std::string ScanDataTelegram(std::string_view kind, const ScanDataHeader& header,
                             std::span<const Channel16> channels);

// "sRA LMPscancfg": scan frequency, number of sectors, resolution, start and stop angle.
std::string ScanConfigAnswer(std::uint32_t frequency, std::uint32_t sectors, std::uint32_t resolution,
                             std::int32_t startAngle, std::int32_t stopAngle);

} // namespace twins::sick
