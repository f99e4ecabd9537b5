#pragma once

#include "twins/SweepRangeSource.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twins {

struct Lms511Settings
{
    std::string password = "B19E0C3A"; // for "sMN SetAccessMode 03 ..."
    bool doubledScale = false;         // DIST1 sent halved with the scale factor 2.0
    SweepRangeSource ranges;           // empty: an empty lane 25 m long seen from 5.5 m
};

// The simulated LMS511 without its transport: it takes the bytes a driver sends, answers the
// CoLa A commands (STX text ETX; an answer to each) and produces the scan-data telegrams.
//   "sMN SetAccessMode 03 PW"  "sAN SetAccessMode 1" with the right password, else "... 0"
//   "sWN LMPoutputRange 1 RES START STOP"  "sWA LMPoutputRange" (logged in; angles in 1/10000 deg)
//   "sMN mEEwriteall"          "sAN mEEwriteall 1" (logged in)
//   "sMN Run"                  "sAN Run 1"; logs out
//   "sEN LMDscandata 1|0"      "sEA LMDscandata 1|0"; starts / stops the scan stream
//   "sRN LMPscancfg"           "sRA LMPscancfg FREQ 1 RES START STOP"
//   "sRN LMDscandata"          one scan as "sRA LMDscandata ..."
// A command that needs the login without it is answered "sFA 1", a bad parameter "sFA 3", an
// unknown command "sFA 2". Scans carry DIST1 and RSSI1 over the output range (190 degrees at 1/6
// degree until the driver changes it); the scanner's 90 degrees point straight down.
//
// Threads: not thread-safe; the twin's loop owns it.
class Lms511Device
{
public:
    static constexpr std::uint32_t kScanFrequency = 2500; // 25 Hz, in 1/100 Hz

    explicit Lms511Device(Lms511Settings settings);

    // Bytes from the driver; returns the bytes to send back.
    std::string receive(std::string_view bytes);

    // The client went: its login, its subscription and any half-received command go with it.
    void disconnected();

    bool sending() const { return sending_; }
    // The scan-data event of the scan taken `time` s after streaming began.
    std::string nextScan(double time) { return scan("sSN", time); }
    std::uint32_t scansProduced() const { return scanCounter_; }
    const std::vector<std::string>& commands() const { return commands_; }
    int valueCount() const;
    std::int32_t startAngle() const { return startAngle_; }
    std::uint32_t resolution() const { return resolution_; }

private:
    std::string answer(const std::string& command);
    std::string scan(std::string_view kind, double time);

    Lms511Settings settings_;
    bool loggedIn_ = false;
    bool sending_ = false;
    std::uint32_t resolution_ = 1667;
    std::int32_t startAngle_ = -50000;
    std::int32_t stopAngle_ = 1850000;
    std::uint32_t scanCounter_ = 0;
    std::uint32_t telegramCounter_ = 0;
    double lastTime_ = 0.0;
    std::string input_;
    std::vector<std::string> commands_;
};

} // namespace twins
