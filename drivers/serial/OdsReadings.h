#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace serial {

// Turns what the distance sensor sends into distance readings and a speed. The sensor sends one
// reading per line: the distance in millimetres as decimal digits (blanks and a sign allowed),
// ended by CR LF. Lines are put together across reads, so a reading split over two reads is read
// whole and the tail of a split reading is never taken for a reading of its own; a line with
// anything else in it (line noise) is no reading.
//
// Every read (chunk) that completes at least one reading gives the newest of them. A chunk of more
// than four bytes that completes none stands for a reading that was cut short: it gives the value
// extrapolated from the two readings before, 2 * last - older (the last one again while only one is
// known; nothing before the first). Each reading, taken or extrapolated, moves the speed:
// (previous reading - this one) / seconds since the previous reading.
//
// Threads: one object per reader thread; not thread-safe.
class OdsReadings
{
public:
    static constexpr std::size_t kMaxLineLength = 32;
    static constexpr std::size_t kShortChunk = 4;

    // One chunk as read from the port, taken at `seconds` of the reader's clock. True when it gave
    // a reading.
    bool Take(std::string_view chunk, double seconds);

    int distance() const { return lastReading_; }
    double speed() const { return speed_; }
    // Readings given so far, extrapolated ones included.
    long long readings() const { return readings_; }
    long long extrapolated() const { return extrapolated_; }

private:
    // The newest reading the chunk completes.
    std::optional<int> completeLines(std::string_view chunk);

    std::string line_;
    bool lineStarted_ = false; // a line end has been seen, so line_ holds a line from its start
    bool lineSpoilt_ = false;  // line_ overflowed: the line is no reading
    double speed_ = 0;
    int lastReading_ = 0;
    int olderReading_ = 0;
    std::optional<double> lastTick_;
    long long readings_ = 0;
    long long extrapolated_ = 0;
};

// A reading has at most six digits (up to a kilometre): two readings whose line end was lost are
// no reading, not one large number.
inline constexpr std::size_t kMaxOdsDigits = 6;

// The reading a complete line holds: optional blanks, an optional sign, 1 to 6 digits, optional
// blanks. Nothing for any other text.
std::optional<int> ParseOdsLine(std::string_view line);

} // namespace serial
