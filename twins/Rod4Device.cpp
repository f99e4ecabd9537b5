/*
 * Turns the driver's framed commands into replies and device state, and builds each scan's
 * telegram. receive logs and answers every complete STX…ETX command in order, and answer updates
 * the sending and binary flags and the segment table. nextScan asks the range source for a full
 * scan and encodes segment 1's beams as binary, ASCII polar or ASCII cartesian. A Binary format
 * starts in binary mode but keeps polar as the ASCII form that "SB-" returns to.
 */
#include "twins/Rod4Device.h"

#include "twins/FramedCommands.h"
#include "twins/Rod4Encoding.h"

#include <cmath>
#include <sstream>

namespace twins {

namespace {

constexpr size_t kMaxCommandBytes = 4096;

// The integers after a command's name; false when the text holds anything else.
bool Integers(std::string_view text, std::vector<int>& values)
{
    // Reading stops at the first token that is not an integer, so eof is reached only when all of
    // the text was integers: "3 7" gives {3, 7} and true, "3 x" gives {3} and false, and empty
    // text gives {} and true, which the callers' size checks then refuse.
    std::istringstream in{std::string(text)};
    values.clear();
    int value = 0;
    while (in >> value)
        values.push_back(value);
    return in.eof();
}

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

Rod4Device::Rod4Device(Rod4Format format, Rod4RangeSource ranges)
    : asciiFormat_(format == Rod4Format::Binary ? Rod4Format::AsciiPolar : format),
      ranges_(ranges ? std::move(ranges) : EmptyLaneRanges(6000, 4500)), binary_(format == Rod4Format::Binary)
{
    // Index 0 is never used, so segment n lives at segments_[n]; segment 1 starts as [0, 529),
    // every beam.
    segments_[1] = std::pair{0, kRod4Beams};
}

int Rod4Device::firstBeam() const
{
    // A deleted segment 1 yields first 0 and end 0, so scans carry no beams.
    return segments_[1] ? segments_[1]->first : 0;
}

int Rod4Device::endBeam() const
{
    return segments_[1] ? segments_[1]->second : 0;
}

std::string Rod4Device::receive(std::string_view bytes)
{
    std::string replies;
    for (const std::string& command :
         TakeFramedCommands(input_, bytes, rod4::kStx, rod4::kEtx, kMaxCommandBytes)) {
        commands_.push_back(command);
        replies += answer(command);
    }
    return replies;
}

std::string Rod4Device::answer(const std::string& command)
{
    std::vector<int> p;
    bool accepted = true;
    if (command == "M+") {
        sending_ = true;
    } else if (command == "M-") {
        sending_ = false;
    } else if (command == "SB+") {
        binary_ = true;
        sending_ = true;
    } else if (command == "SB-") {
        binary_ = false;
        sending_ = false;
    } else if (command.starts_with("DS ")) {
        // Deleting a segment that was never defined is still accepted.
        accepted = Integers(std::string_view(command).substr(3), p) && p.size() == 1 && InRange(p[0], 1, 12);
        if (accepted)
            segments_[p[0]].reset();
    } else if (command.starts_with("CS ")) {
        // "CS 1 10 110 0 0" sets segment 1 to [10, 110), 100 beams; the last two numbers are only
        // range-checked, not kept.
        accepted = Integers(std::string_view(command).substr(3), p) && p.size() == 5 &&
                   InRange(p[0], 1, 12) && p[1] >= 0 && p[1] < p[2] && p[2] <= 528 && InRange(p[3], 0, 7) &&
                   InRange(p[4], 0, 11);
        if (accepted)
            segments_[p[0]] = std::pair{p[1], p[2]};
    } else {
        // Any other text is refused and echoed with "?" in front.
        accepted = command == "V" || command.starts_with("PS 1 SET ");
    }
    return rod4::Framed(accepted ? command : "?" + command);
}

std::string Rod4Device::junkTelegram() const
{
    // Type 0x14 with no payload; value_or yields an empty string if no telegram could be built.
    if (binary_)
        return rod4::BinaryPlainTelegram(0x14, {}).value_or(std::string());
    return rod4::Framed("?junk");
}

std::string Rod4Device::nextScan(double time)
{
    ++scanNumber_;
    const int first = firstBeam();
    const int count = endBeam() - first;
    // The source may fill the whole array, but only the [first, end) window is encoded.
    ranges_(Rod4ScanRequest{scanNumber_, time, first, endBeam()}, scanRanges_);
    const std::span<const uint16_t> window(scanRanges_.data() + first, static_cast<size_t>(count));
    // Segment [0, 529) goes out as beams 1..529; an empty segment [0, 0) goes out as 1..1 with no
    // values.
    if (binary_) {
        // Beam numbers on the binary wire count from 1 and include the last beam.
        return rod4::BinaryScanTelegram(scanNumber_, 0x01, uint16_t(first + 1),
                                        uint16_t(first + std::max(count, 1)), window);
    }
    if (asciiFormat_ == Rod4Format::AsciiPolar)
        return rod4::AsciiPolarTelegram(scanNumber_, 0, window);
    // x and y are truncated toward zero: beam 264 lies at 90 degrees, so a 4500 mm range gives x 0
    // and y 4500.
    std::vector<int> xs(window.size());
    std::vector<int> ys(window.size());
    for (int i = 0; i < count; ++i) {
        const double angle = Rod4BeamAngle(first + i);
        xs[i] = static_cast<int>(window[i] * std::cos(angle));
        ys[i] = static_cast<int>(window[i] * std::sin(angle));
    }
    return rod4::AsciiCartesianTelegram(scanNumber_, 0, xs, ys);
}

} // namespace twins
