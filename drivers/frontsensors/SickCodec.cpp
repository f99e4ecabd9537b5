/*
 * Implements the CoLa A helpers on plain strings. A cutter keeps an unfinished telegram and its
 * time words between socket reads. Splitting and hex reading turn tokens into numbers, and a token
 * walker fills a SickFrame from scan data. The rest frames and masks commands and encodes data
 * records.
 */
#include "drivers/frontsensors/SickCodec.h"

#include <algorithm>

namespace pacpus {
namespace {

// Indexed like SickChannel: ChannelOf casts the position to the enum, so the two orders must
// match.
constexpr std::array<std::string_view, kSickChannelCount> kChannelNames{"DIST1", "DIST2", "DIST3", "DIST4",
                                                                        "DIST5", "RSSI1", "RSSI2"};
// The IEEE 754 bits of 2.0f: the scanner halves long ranges to fit them into 16 bits.
constexpr std::string_view kDoubledScale = "40000000";
constexpr std::string_view kMaskedPassword = "********";

std::optional<SickChannel> ChannelOf(std::string_view name)
{
    for (size_t i = 0; i < kChannelNames.size(); ++i) {
        if (kChannelNames[i] == name)
            return static_cast<SickChannel>(i);
    }
    return std::nullopt;
}

// An index past the end reads as 0, so a short configuration answer still parses.
int HexInt(const std::vector<std::string>& tokens, size_t index)
{
    return index < tokens.size() ? static_cast<int>(SickHex(tokens[index])) : 0;
}

} // namespace

void SickTelegramCutter::append(const SickRawBlock& block, std::deque<SickFrame>& frames)
{
    // What was held has no ETX after its STX (it would have been cut): the search for an ETX goes on
    // where the new bytes begin, and the bytes taken are erased once, so that a telegram arriving in
    // many small reads costs no more than one arriving whole.
    size_t searched = pending_.size();
    pending_.append(block.bytes);
    size_t taken = 0;
    for (;;) {
        const size_t stx = pending_.find(kSickStx, taken);
        if (stx == std::string::npos) {
            taken = pending_.size();
            break;
        }
        // Starting at `searched` skips bytes already known to hold no ETX, and stx + 1 keeps the
        // ETX after the STX.
        const size_t etx = pending_.find(kSickEtx, std::max(stx + 1, searched));
        if (etx == std::string::npos) {
            taken = stx;
            break;
        }
        // The last STX before the ETX starts the telegram. E.g. held STX a b, block c ETX STX d:
        // the frame is STX a b c ETX with the held time words, and STX d stays pending with the
        // block's time words.
        const size_t start = pending_.rfind(kSickStx, etx);
        SickFrame frame;
        frame.bytes.assign(pending_, start, etx - start + 1);
        frame.time = pendingTime_.value_or(block.time);
        // Only the first telegram can complete held bytes; later ones in the same block take the
        // block's own time words.
        pendingTime_.reset();
        frames.push_back(std::move(frame));
        taken = etx + 1;
        searched = taken;
    }
    pending_.erase(0, taken);
    // Checked after erasing, so only an unfinished telegram over the limit is given up.
    if (pending_.size() > kMaxPendingBytes)
        pending_.clear();
    if (pending_.empty())
        pendingTime_.reset();
    else if (!pendingTime_)
        pendingTime_ = block.time;
}

void SickTelegramCutter::clear()
{
    pending_.clear();
    pendingTime_.reset();
}

std::vector<std::string> SickTokens(std::string_view telegram)
{
    std::vector<std::string> tokens;
    size_t from = 0;
    for (;;) {
        const size_t blank = telegram.find(' ', from);
        // With no blank left, blank - from overshoots and substr takes the rest; an empty telegram
        // yields one empty token.
        tokens.emplace_back(telegram.substr(from, blank - from));
        if (blank == std::string_view::npos)
            break;
        from = blank + 1;
    }
    return tokens;
}

// E.g. "1A" gives 26, while "1a" gives 1 because the lower-case digit is skipped.
std::uint32_t SickHex(std::string_view token)
{
    std::uint32_t value = 0;
    for (const char c : token) {
        if (c >= '0' && c <= '9')
            value = value * 16 + std::uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            value = value * 16 + std::uint32_t(c - 'A' + 10);
    }
    return value;
}

bool IsSickReadAnswerOrEvent(std::string_view telegram)
{
    if (telegram.size() < 4 || telegram[0] != kSickStx)
        return false;
    const std::string_view kind = telegram.substr(1, 3);
    return kind == "sRA" || kind == "sSN";
}

bool ParseSickScanData(SickFrame& frame)
{
    const std::vector<std::string>& t = frame.tokens;
    const size_t n = t.size();
    // Cleared first, so a frame rejected below carries no channel values.
    for (auto& channel : frame.channels)
        channel.clear();
    if (n < 20)
        return false;
    frame.scanFrequency = static_cast<int>(SickHex(t[16]));
    // 64-bit positions: the counts come from outside and may be anything up to 2^32 - 1.
    std::uint64_t pos = 19 + 2 * std::uint64_t(SickHex(t[18]));
    if (pos >= n)
        return false;
    const std::uint64_t channelCount = SickHex(t[pos++]);
    bool distSeen = false;
    for (std::uint64_t j = 0; j < channelCount; ++j) {
        if (pos + 6 > n)
            return false;
        const std::string& name = t[pos];
        const std::uint64_t factor = t[pos + 1] == kDoubledScale ? 2 : 1;
        const int startAngle = static_cast<int>(SickHex(t[pos + 3]));
        const int angularStep = static_cast<int>(SickHex(t[pos + 4]));
        const std::uint64_t count = SickHex(t[pos + 5]);
        pos += 6;
        // pos + 6 <= n was checked, so n - pos cannot wrap.
        if (count > n - pos)
            return false;
        // Channels with other names store nothing, but the pos step below still skips their
        // values.
        if (const auto channel = ChannelOf(name)) {
            std::vector<std::uint16_t>& values = frame.channels[*channel];
            values.resize(count);
            // E.g. token "8000" doubled is 65536, which is stored as 65535.
            for (std::uint64_t i = 0; i < count; ++i)
                values[i] =
                    static_cast<std::uint16_t>(std::min<std::uint64_t>(SickHex(t[pos + i]) * factor, 65535));
            // Start angle and step are taken from the first DIST1 channel only.
            if (*channel == DIST1 && !distSeen) {
                frame.startAngle = startAngle;
                frame.angularStep = angularStep;
                distSeen = true;
            }
        }
        pos += count;
    }
    // The number of 8-bit channels follows; the front test has no use for them.
    return true;
}

SickScanConfig ParseSickScanConfig(const std::vector<std::string>& tokens)
{
    return SickScanConfig{HexInt(tokens, 2), HexInt(tokens, 4), HexInt(tokens, 5), HexInt(tokens, 6)};
}

std::string SickCommand(std::string_view text)
{
    std::string framed;
    framed.reserve(text.size() + 2);
    framed += kSickStx;
    framed += text;
    framed += kSickEtx;
    return framed;
}

std::optional<std::string> SickAccessPassword(std::string_view setting)
{
    if (setting.size() != 8)
        return std::nullopt;
    std::string password(setting);
    for (char& c : password) {
        // A lower-case digit such as b is raised to B; any character that is not a hex digit
        // rejects the setting.
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    }
    return password;
}

std::string SickLoginCommand(std::string_view password)
{
    return "sMN SetAccessMode 03 " + std::string(password);
}

std::string LoggableSickCommand(std::string_view text)
{
    constexpr std::string_view login = "sMN SetAccessMode ";
    if (!text.starts_with(login))
        return std::string(text);
    const std::string_view rest = text.substr(login.size());
    const size_t blank = rest.find(' ');
    if (blank == std::string_view::npos)
        return std::string(text);
    // Keeps the access level and its blank, then puts the mask in place of the rest, so "sMN
    // SetAccessMode 03 " plus a password logs as the level and eight asterisks. Text with no blank
    // after the level is returned unchanged.
    return std::string(login) + std::string(rest.substr(0, blank + 1)) + std::string(kMaskedPassword);
}

std::string SickDataRecord(const SickFrame& frame)
{
    std::string record;
    for (const auto& channel : frame.channels) {
        for (const std::uint16_t value : channel) {
            // Low byte first; empty channels add nothing.
            record += static_cast<char>(value & 0xFF);
            record += static_cast<char>(value >> 8);
        }
    }
    // The explicit length keeps the leading NUL byte, which would otherwise end the literal.
    record.append("\x00\x43\x54\x55", 4);
    return record;
}

} // namespace pacpus
