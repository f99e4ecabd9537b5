// The simulated LMS511's answers to the CoLa A commands and its scans.
#include "twins/Lms511Device.h"
#include "twins/SickEncoding.h"

#include <gtest/gtest.h>

using namespace twins;

namespace {

// Wraps the text in the sensor's framing with sick::Framed, so each expectation compares whole
// frames, start and end bytes included.
std::string F(const std::string& text)
{
    return sick::Framed(text);
}

} // namespace

TEST(Lms511Device, AnswersTheStartUpCommands)
{
    Lms511Device device({});
    // The steps run in order on one device, so each answer depends on the login state the earlier
    // steps left: the same LMPoutputRange write is refused before the accepted SetAccessMode and
    // answered after it.
    struct Step
    {
        std::string command;
        std::string answer;
    } steps[] = {
        {"sWN LMPoutputRange 1 683 DBBA0 1C3A90", "sFA 1"}, // not logged in
        {"sMN SetAccessMode 03 12345678", "sAN SetAccessMode 0"},
        {"sMN SetAccessMode 03 B19E0C3A", "sAN SetAccessMode 1"},
        {"sWN LMPoutputRange 1 683 DBBA0 1C3A90", "sWA LMPoutputRange"},
        {"sWN LMPoutputRange 1 683 DBBA0 1D4C10", "sFA 3"}, // past 185 degrees
        {"sMN mEEwriteall", "sAN mEEwriteall 1"},
        {"sMN Run", "sAN Run 1"},
        {"sMN mEEwriteall", "sFA 1"}, // Run logged out
        {"sEN LMDscandata 1", "sEA LMDscandata 1"},
        {"sRN LMPscancfg", "sRA LMPscancfg 9C4 1 683 DBBA0 1C3A90"},
        {"sXX nonsense", "sFA 2"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(device.receive(F(s.command)), F(s.answer)) << s.command;
    // Scan output is still on from the earlier "sEN LMDscandata 1", and valueCount follows from
    // the output range accepted while logged in.
    EXPECT_TRUE(device.sending());
    EXPECT_EQ(device.valueCount(), 571);
    EXPECT_EQ(device.receive(F("sEN LMDscandata 0")), F("sEA LMDscandata 0"));
    EXPECT_FALSE(device.sending());
}

TEST(Lms511Device, CommandsArriveInPiecesAndWithNoise)
{
    Lms511Device device({});
    // Bytes before the start byte are dropped, and a command cut short is held until its end byte
    // arrives, so this first read answers nothing.
    EXPECT_EQ(device.receive("junk\x02sEN LMDsc"), "");
    EXPECT_EQ(device.receive("andata 1\x03\n"), F("sEA LMDscandata 1"));
    EXPECT_EQ(device.commands(), std::vector<std::string>{"sEN LMDscandata 1"});
    // Disconnecting turns the scan stream off, so a client that connects again starts with no
    // scans flowing.
    device.disconnected();
    EXPECT_FALSE(device.sending());
}

TEST(Lms511Device, ScansCarryTheRangesOfTheOutputRange)
{
    Lms511Settings settings;
    double firstSeen = 0, stepSeen = 0;
    // The callback records the start angle and step it is handed and writes 1000, 1001, 1002 and
    // so on, so the wire values can be traced back to known inputs.
    settings.ranges = [&](double, double first, double step, std::span<std::uint16_t> ranges) {
        firstSeen = first;
        stepSeen = step;
        for (size_t i = 0; i < ranges.size(); ++i)
            ranges[i] = std::uint16_t(1000 + i);
    };
    settings.doubledScale = true;
    Lms511Device device(settings);
    // Both framed commands arrive in one read; the output range accepted here is the one nextScan
    // asks the callback to fill.
    device.receive(F("sMN SetAccessMode 03 B19E0C3A") + F("sWN LMPoutputRange 1 683 DBBA0 1C3A90"));
    // Halving drops the odd millimetre: 1000, 1001 and 1002 go out as 1F4, 1F4 and 1F5.
    const std::string scan = device.nextScan(0.5);
    EXPECT_DOUBLE_EQ(firstSeen, 0.0) << "90 degrees of the scanner is straight down";
    EXPECT_DOUBLE_EQ(stepSeen, 1.0 / 6.0);
    // Halved on the wire with the scale factor 2.0: 1000 mm goes out as 1F4.
    EXPECT_NE(scan.find(" DIST1 40000000 0 DBBA0 683 23B 1F4 1F4 1F5 "), std::string::npos) << scan;
    EXPECT_NE(scan.find(" RSSI1 3F800000 0 DBBA0 683 23B F5 "), std::string::npos);
    EXPECT_EQ(scan.substr(0, 17), "\x02sSN LMDscandata ");
    // The count of scans goes up once for each nextScan call.
    EXPECT_EQ(device.scansProduced(), 1u);
}
