#pragma once

#include "twins/Rod4RangeSource.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace twins {

enum class Rod4Format { AsciiPolar, AsciiCartesian, Binary };

// The simulated scanner without its transport: it takes the bytes a driver sends, answers the
// commands, and produces the telegram of each scan. Commands (STX text ETX):
//   "M+" / "M-"            start / stop sending scans
//   "DS n"                 delete scan segment n (1..12)
//   "CS n first last a b"  define segment n as beams first .. last-1 (the telegram carries
//                          last - first beams); checked like the scanner does
//   "SB+" / "SB-"          binary output on (and sending) / off (back to ASCII, not sending)
//   "V", "PS 1 SET ..."    accepted
// Every accepted command is answered with its own text, a refused one with "?" and its text.
// Scans carry segment 1's beams (all 529 until the driver changes it); the other segments are
// kept but not sent.
//
// Threads: not thread-safe; the twin's loop owns it.
class Rod4Device
{
public:
    Rod4Device(Rod4Format format, Rod4RangeSource ranges);

    // Bytes from the driver; returns the bytes to send back.
    std::string receive(std::string_view bytes);

    bool sending() const { return sending_; }
    bool binary() const { return binary_; }
    // The next scan's telegram, taken at `time` (s, sys::Now); scans are numbered 1, 2, ... in
    // the order they are produced.
    std::string nextScan(double time = 0.0);
    uint32_t scansProduced() const { return scanNumber_; }
    // Scans taken but never sent (nobody was connected, or the sender fell far behind): the counter
    // moves on as the scanner's does.
    void skipScans(uint32_t count) { scanNumber_ += count; }
    // A well-framed telegram of the current protocol that carries no scan.
    std::string junkTelegram() const;
    const std::vector<std::string>& commands() const { return commands_; }
    // Segment 1 as [first, end); empty when deleted.
    int firstBeam() const;
    int endBeam() const;

private:
    std::string answer(const std::string& command);

    Rod4Format asciiFormat_;
    Rod4RangeSource ranges_;
    bool binary_;
    bool sending_ = false;
    uint32_t scanNumber_ = 0;
    std::array<std::optional<std::pair<int, int>>, 13> segments_{};
    std::string input_;
    std::vector<std::string> commands_;
    Rod4Ranges scanRanges_{};
};

} // namespace twins
