#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The SICK scanner's CoLa A telegrams as pure functions over bytes: STX, blank-separated ASCII
// tokens, ETX, numbers in hexadecimal. Cutting telegrams out of the stream, their tokens, the
// scan-data and scan-configuration telegrams, the commands the sensor sends and the record of the
// data file. No I/O here.
namespace pacpus {

inline constexpr char kSickStx = 0x02;
inline constexpr char kSickEtx = 0x03;

// The two time words of a block. The socket does not stamp its reads, so they stay 0; they travel
// with the bytes so that a telegram keeps the stamp of the read that began it.
using SickTime = std::array<int, 2>;

// What one read of the socket produced.
struct SickRawBlock
{
    std::string bytes;
    SickTime time{};
};

// The 16-bit channels a scan-data telegram may carry, in the order of the data file.
enum SickChannel { DIST1, DIST2, DIST3, DIST4, DIST5, RSSI1, RSSI2, kSickChannelCount };

// One telegram and what is decoded from it.
struct SickFrame
{
    std::string bytes; // STX through ETX
    SickTime time{};
    std::vector<std::string> tokens;
    int scanFrequency = 0; // 1/100 Hz
    int angularStep = 0;   // of DIST1, 1/10000 degree
    int startAngle = 0;    // of DIST1, 1/10000 degree
    std::array<std::vector<std::uint16_t>, kSickChannelCount> channels;
};

// Cuts STX ... ETX telegrams out of the byte stream. A telegram begins at the last STX before its
// ETX, so that the remains of a broken telegram do not swallow the complete one after them; bytes
// before it are dropped with it. Bytes that hold no STX can never begin a telegram and are dropped
// at once, and a telegram still incomplete after kMaxPendingBytes is given up (no telegram of the
// scanner comes near that size), so that a stream of noise cannot make the buffer grow.
class SickTelegramCutter
{
public:
    static constexpr size_t kMaxPendingBytes = 256 * 1024;

    // Appends the block's bytes and moves every complete telegram into `frames`, oldest first. A
    // telegram carries the time words kept for the incomplete telegram it completes, else the
    // block's; when bytes are left over, the block's time words are kept unless some already are.
    void append(const SickRawBlock& block, std::deque<SickFrame>& frames);
    // Forgets the bytes and time words held, e.g. when the connection is made again.
    void clear();

    const std::string& pending() const { return pending_; }
    const std::optional<SickTime>& pendingTime() const { return pendingTime_; }

private:
    std::string pending_;
    std::optional<SickTime> pendingTime_;
};

// The telegram split at single blanks: two blanks in a row give an empty token; the first token
// keeps the STX and the last the ETX.
std::vector<std::string> SickTokens(std::string_view telegram);

// The number a hexadecimal token stands for. Only "0"-"9" and "A"-"F" are digits; any other
// character (lower-case digits, STX, ETX) is skipped. Wraps past 32 bits.
std::uint32_t SickHex(std::string_view token);

// Whether the sensor examines the telegram: STX followed by "sRA" (an answer to a read) or "sSN"
// (an event such as the subscribed scan data).
bool IsSickReadAnswerOrEvent(std::string_view telegram);

// Decodes the tokens of a scan-data telegram ("LMDscandata"): token 16 the scan frequency, token 18
// the number N of encoders, token 19 + 2N the number M of 16-bit channels, then per channel its
// name, scale factor, scale offset, start angle, angular step, value count n and n values. A value
// is doubled when the scale factor token is exactly "40000000"; a value that does not fit 16 bits
// reads as 65535 (beyond reach), never as a short range. Channels DIST1 ... RSSI2 keep their values,
// others are skipped. False when the channel walk runs past the last token (a cut-off telegram).
bool ParseSickScanData(SickFrame& frame);

// Tokens 2, 4, 5 and 6 of a scan-configuration answer ("LMPscancfg"); a missing token reads as 0.
struct SickScanConfig
{
    int scanFrequency = 0;
    int resolution = 0;
    int startAngle = 0;
    int stopAngle = 0;
};
SickScanConfig ParseSickScanConfig(const std::vector<std::string>& tokens);

// STX text ETX.
std::string SickCommand(std::string_view text);

// The access password as the scanner takes it (eight hexadecimal digits, upper case), or nothing
// when the setting is not one.
std::optional<std::string> SickAccessPassword(std::string_view setting);
// Log in at the authorised-client level.
std::string SickLoginCommand(std::string_view password);
// After the login: output range 90 to 185 degrees at 1/6 degree, store the parameters, back to
// measuring, subscribe to the scan data.
inline constexpr std::array<std::string_view, 4> kSickConfigureCommands{
    "sWN LMPoutputRange 1 683 DBBA0 1C3A90", "sMN mEEwriteall", "sMN Run", "sEN LMDscandata 1"};
inline constexpr std::string_view kSickUnsubscribeCommand = "sEN LMDscandata 0";
// The command text as it may be logged: the password of a login is masked.
std::string LoggableSickCommand(std::string_view text);

// The data-file record of a scan: every value of DIST1, DIST2, DIST3, DIST4, DIST5, RSSI1, RSSI2
// in that order as a little-endian 16-bit number, then the bytes 00 43 54 55.
std::string SickDataRecord(const SickFrame& frame);

} // namespace pacpus
