/*
 * Turns raw serial chunks into distance readings and a speed. completeLines gathers bytes into
 * lines across chunks and parses each finished line with ParseOdsLine. Take then uses the newest
 * value, or an extrapolated one for a long chunk with no complete line. Every value it accepts
 * moves the speed and shifts the two remembered readings.
 */
#include "drivers/serial/OdsReadings.h"

#include <algorithm>
#include <climits>

namespace serial {

std::optional<int> ParseOdsLine(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '+' || line[i] == '-'))
        negative = line[i++] == '-';
    const std::size_t firstDigit = i;
    int value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        // A seventh digit rejects the line, so "1234567" gives nothing, and at most 999999 cannot
        // overflow an int.
        if (i - firstDigit >= kMaxOdsDigits)
            return std::nullopt;
        value = value * 10 + (line[i++] - '0');
    }
    // No digits, as in "", "  " or "-", is no reading.
    if (i == firstDigit)
        return std::nullopt;
    while (i < line.size() && line[i] == ' ')
        ++i;
    // Anything after the trailing blanks, such as "12a", rejects the line.
    if (i != line.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<int> OdsReadings::completeLines(std::string_view chunk)
{
    std::optional<int> newest;
    for (const char c : chunk) {
        if (c == '\r' || c == '\n') {
            // Before the first line end the bytes may start mid-line, so they are dropped; the
            // empty line between CR and LF is skipped as well.
            if (lineStarted_ && !lineSpoilt_ && !line_.empty())
                if (const std::optional<int> value = ParseOdsLine(line_))
                    newest = value;
            line_.clear();
            lineStarted_ = true;
            lineSpoilt_ = false;
            continue;
        }
        // An overlong line keeps its first 32 bytes but is marked spoilt, so its line end yields
        // no reading.
        if (line_.size() < kMaxLineLength)
            line_ += c;
        else
            lineSpoilt_ = true;
    }
    return newest;
}

bool OdsReadings::Take(std::string_view chunk, double seconds)
{
    const std::optional<int> reading = completeLines(chunk);
    int value = 0;
    if (reading) {
        value = *reading;
    } else if (chunk.size() > kShortChunk && readings_ > 0) {
        // With last 1000 and older 1010 this gives 990; with a single earlier reading it repeats
        // that reading.
        const long long next = readings_ > 1 ? 2LL * lastReading_ - olderReading_ : lastReading_;
        value = int(std::clamp<long long>(next, INT_MIN, INT_MAX));
        ++extrapolated_;
    } else {
        return false;
    }
    // Needs an earlier tick and advancing time; 1010 then 1000 mm 0.1 s later gives a speed of
    // 100, positive while the distance shrinks.
    if (lastTick_ && seconds > *lastTick_)
        speed_ = (double(lastReading_) - value) / (seconds - *lastTick_);
    lastTick_ = seconds;
    olderReading_ = lastReading_;
    lastReading_ = value;
    ++readings_;
    return true;
}

} // namespace serial
