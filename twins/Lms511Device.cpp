/*
 * A simulated scanner that cuts the driver's bytes into STX/ETX commands, records each one and
 * answers it through answer(), which holds the login, the subscription flag and the output range.
 * scan() builds a telegram of distance and remission channels over the current range, filling them
 * from the configured range source at the given time and stamping them with increasing counters.
 * Streamed scans and polled scans both go through scan(). A polled scan reuses the time of the
 * latest scan.
 */
#include "twins/Lms511Device.h"

#include "twins/FramedCommands.h"
#include "twins/SickEncoding.h"

#include <algorithm>
#include <cmath>

namespace twins {

namespace {

// Upper bound on one command passed to TakeFramedCommands.
constexpr size_t kMaxCommandBytes = 4096;
constexpr std::int32_t kLowestAngle = -50000;   // -5 degrees
constexpr std::int32_t kHighestAngle = 1850000; // 185 degrees

// The resolutions the scanner offers are fractions of a degree; 1667 stands for 1/6 degree.
double StepDegrees(std::uint32_t resolution)
{
    switch (resolution) {
    case 1667:
        return 1.0 / 6.0;
    case 3333:
        return 1.0 / 3.0;
    case 6667:
        return 2.0 / 3.0;
    // Other resolutions are taken literally in 1/10000 degree, so 2500 gives 0.25 degrees.
    default:
        return resolution / 10000.0;
    }
}

// A hexadecimal parameter as the scanner reads it (upper-case digits, two's complement).
bool ParseHex(const std::string& token, std::int64_t& value)
{
    // More than eight hex digits would not fit in 32 bits.
    if (token.empty() || token.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (const char c : token) {
        if (c >= '0' && c <= '9')
            v = v * 16 + std::uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + std::uint32_t(c - 'A' + 10);
        else
            return false;
    }
    // Reading the 32 bits as signed makes "FFFF3CB0" equal -50000, the lowest angle allowed.
    value = static_cast<std::int32_t>(v);
    return true;
}

} // namespace

Lms511Device::Lms511Device(Lms511Settings settings) : settings_(std::move(settings))
{
    // Guarantees scan() always has a source to call.
    if (!settings_.ranges)
        settings_.ranges = EmptySweep(25000, 5500);
}

int Lms511Device::valueCount() const
{
    // With the defaults the span is 185 - (-5) = 190 degrees, and 190 / (1/6) = 1140 steps, giving
    // 1141 values including both ends.
    const double span = (stopAngle_ - startAngle_) / 10000.0;
    return static_cast<int>(std::lround(span / StepDegrees(resolution_))) + 1;
}

void Lms511Device::disconnected()
{
    // Only the session state is reset; the output range and both counters carry over to the next
    // client.
    loggedIn_ = false;
    sending_ = false;
    input_.clear();
}

std::string Lms511Device::receive(std::string_view bytes)
{
    std::string replies;
    for (const std::string& command :
         TakeFramedCommands(input_, bytes, sick::kStx, sick::kEtx, kMaxCommandBytes)) {
        // Every complete command is kept, unknown ones included, and the list is never trimmed.
        commands_.push_back(command);
        replies += answer(command);
    }
    return replies;
}

std::string Lms511Device::answer(const std::string& command)
{
    const std::vector<std::string> w = Words(command);
    auto is = [&w](std::string_view kind, std::string_view name) {
        return w.size() >= 2 && w[0] == kind && w[1] == name;
    };
    if (is("sMN", "SetAccessMode")) {
        // Exactly four words, level "03" and the matching password log in; any other SetAccessMode
        // logs the client out.
        loggedIn_ = w.size() == 4 && w[2] == "03" && w[3] == settings_.password;
        return sick::Framed(std::string("sAN SetAccessMode ") + (loggedIn_ ? "1" : "0"));
    }
    if (is("sWN", "LMPoutputRange")) {
        if (!loggedIn_)
            return sick::Framed("sFA 1");
        std::int64_t sector = 0, resolution = 0, start = 0, stop = 0;
        // Sector must be 1, start at least -5 degrees, stop at most 185 degrees, start below stop,
        // and resolution any positive value; on failure the previous range stays.
        if (w.size() != 6 || !ParseHex(w[2], sector) || !ParseHex(w[3], resolution) ||
            !ParseHex(w[4], start) || !ParseHex(w[5], stop) || sector != 1 || resolution <= 0 ||
            start < kLowestAngle || stop > kHighestAngle || start >= stop)
            return sick::Framed("sFA 3");
        resolution_ = std::uint32_t(resolution);
        startAngle_ = std::int32_t(start);
        stopAngle_ = std::int32_t(stop);
        return sick::Framed("sWA LMPoutputRange");
    }
    if (is("sMN", "mEEwriteall"))
        return sick::Framed(loggedIn_ ? "sAN mEEwriteall 1" : "sFA 1");
    if (is("sMN", "Run")) {
        loggedIn_ = false;
        return sick::Framed("sAN Run 1");
    }
    // A malformed subscription, such as a missing or extra argument, falls through to "sFA 2".
    if (is("sEN", "LMDscandata") && w.size() == 3 && (w[2] == "0" || w[2] == "1")) {
        sending_ = w[2] == "1";
        return sick::Framed("sEA LMDscandata " + w[2]);
    }
    if (is("sRN", "LMPscancfg") && w.size() == 2)
        return sick::ScanConfigAnswer(kScanFrequency, 1, resolution_, startAngle_, stopAngle_);
    // A polled scan reuses the time of the latest scan, so it shows the same lane moment under new
    // counters.
    if (is("sRN", "LMDscandata") && w.size() == 2)
        return scan("sRA", lastTime_);
    return sick::Framed("sFA 2");
}

std::string Lms511Device::scan(std::string_view kind, double time)
{
    lastTime_ = time;
    const int count = valueCount();
    std::vector<std::uint16_t> ranges(size_t(std::max(count, 0)));
    // The scanner's 90 degrees point straight down.
    settings_.ranges(time, startAngle_ / 10000.0 - 90.0, StepDegrees(resolution_), ranges);

    // DIST1 starts as a copy of the ranges; doubled scale halves each value, so 12345 is sent as
    // 6172 with scale factor two.
    sick::Channel16 dist{"DIST1", sick::kScaleOne, 0, startAngle_, resolution_, ranges};
    if (settings_.doubledScale) {
        dist.scaleBits = sick::kScaleTwo;
        for (std::uint16_t& v : dist.values)
            v = std::uint16_t(v / 2);
    }
    // Remission falls off with the range; no echo, no remission.
    sick::Channel16 rssi{"RSSI1", sick::kScaleOne, 0, startAngle_, resolution_, ranges};
    for (std::uint16_t& v : rssi.values)
        v = v == 0 ? 0 : std::uint16_t(std::max(20, 250 - v / 200));

    sick::ScanDataHeader header;
    // Pre-increment numbers the first scan 1, and polled scans advance the same counters as
    // streamed ones.
    header.telegramCounter = ++telegramCounter_;
    header.scanCounter = ++scanCounter_;
    // Offset by one second: a scan at 0.04 s reports 1040000 µs and is said to be transmitted 420
    // µs later.
    header.timeSinceStartUs = std::uint32_t(std::llround(time * 1e6)) + 1000000;
    header.transmissionTimeUs = header.timeSinceStartUs + 420;
    header.scanFrequency = kScanFrequency;
    const sick::Channel16 channels[] = {dist, rssi};
    return sick::ScanDataTelegram(kind, header, channels);
}

} // namespace twins
