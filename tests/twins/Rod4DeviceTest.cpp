// The simulated scanner's answers to commands and the scans it produces.
#include "twins/Rod4Device.h"
#include "twins/Rod4Encoding.h"

#include <gtest/gtest.h>

#include <cmath>

using twins::Rod4Device;
using twins::Rod4Format;
using twins::rod4::Framed;

namespace {

// Every beam of scan n reads n, so that a telegram shows which scan it came from.
twins::Rod4RangeSource NumberedRanges()
{
    // The whole array is filled whatever window is requested, so any beam outside the segment that
    // reached a telegram would still read the scan number.
    return
        [](const twins::Rod4ScanRequest& scan, twins::Rod4Ranges& r) { r.fill(uint16_t(scan.scanNumber)); };
}

TEST(Rod4Device, AnswersCommands)
{
    // A refused command is echoed back with a leading '?'; an accepted one is echoed unchanged.
    struct Case
    {
        const char* command;
        const char* answer;
    };
    const Case cases[] = {
        {"M+", "M+"},
        {"M-", "M-"},
        {"DS 3", "DS 3"},
        {"DS 13", "?DS 13"},
        {"DS x", "?DS x"},
        {"CS 1 265 500 0 0", "CS 1 265 500 0 0"},
        {"CS 1 300 300 0 0", "?CS 1 300 300 0 0"},
        {"CS 1 0 529 0 0", "?CS 1 0 529 0 0"},
        {"CS 1 0 500 8 0", "?CS 1 0 500 8 0"},
        {"SB+", "SB+"},
        {"SB-", "SB-"},
        {"V", "V"},
        {"PS 1 SET MAX R 30000", "PS 1 SET MAX R 30000"},
        {"XYZ", "?XYZ"},
    };
    Rod4Device device(Rod4Format::AsciiPolar, NumberedRanges());
    // All cases share one device, so an accepted CS or M+ stays in effect for the cases after it.
    for (const Case& c : cases)
        EXPECT_EQ(device.receive(Framed(c.command)), Framed(c.answer)) << c.command;
}

TEST(Rod4Device, JoinsCommandsAcrossReadsAndIgnoresStrayBytes)
{
    Rod4Device device(Rod4Format::AsciiPolar, NumberedRanges());
    // The stray "zz" before the start byte is dropped, and the half-received CS is held until its
    // end byte arrives in the next read.
    EXPECT_EQ(device.receive("zz\x02"
                             "CS 1 26"),
              "");
    // The "xx" between frames is skipped, and the two answers come back joined in the order the
    // commands arrived.
    EXPECT_EQ(device.receive("5 270 0 0\x03xx\x02M+\x03"), Framed("CS 1 265 270 0 0") + Framed("M+"));
    EXPECT_EQ(device.commands(), (std::vector<std::string>{"CS 1 265 270 0 0", "M+"}));
    // M+ has switched sending on, and the CS window 265 to 270 is now the device's first and end
    // beam.
    EXPECT_TRUE(device.sending());
    EXPECT_EQ(device.firstBeam(), 265);
    EXPECT_EQ(device.endBeam(), 270);
}

TEST(Rod4Device, ScansCarrySegmentOneInTheChosenForm)
{
    Rod4Device device(Rod4Format::AsciiPolar, NumberedRanges());
    // Before any CS the segment spans all 529 beams: 2 frame bytes, 15 characters of scan number
    // and status, and 6 characters for each beam.
    EXPECT_EQ(device.nextScan().size(), 2 + 15 + 529 * 6u) << "all beams until configured";
    // With DS 1 followed by CS 1 265 268, scan 2 carries three beams, 265 to 267, so the end beam
    // is not sent.
    device.receive(Framed("DS 1") + Framed("CS 1 265 268 0 0"));
    EXPECT_EQ(device.nextScan(), "\x02"
                                 "0000000002 000     2     2     2 \x03");
    device.receive(Framed("DS 1"));
    EXPECT_EQ(device.nextScan(), "\x02"
                                 "0000000003 000 \x03")
        << "a deleted segment sends no beams";

    // In binary form the single beam of window 265 to 266 is reported with 266 as both its first
    // and last beam number, and it carries scan number 4.
    device.receive(Framed("CS 1 265 266 0 0") + Framed("SB+"));
    EXPECT_TRUE(device.binary());
    EXPECT_EQ(device.nextScan(), twins::rod4::BinaryScanTelegram(4, 1, 266, 266, std::vector<uint16_t>{4}));
    device.receive(Framed("SB-"));
    EXPECT_FALSE(device.sending());
    EXPECT_EQ(device.nextScan()[0], '\x02');
    // Five scans were produced even though sending was never switched on, so nextScan counts every
    // call.
    EXPECT_EQ(device.scansProduced(), 5u);
}

TEST(Rod4Device, AsksItsRangesForTheScansTimeAndWindow)
{
    std::vector<twins::Rod4ScanRequest> asked;
    Rod4Device device(Rod4Format::AsciiPolar,
                      [&asked](const twins::Rod4ScanRequest& scan, twins::Rod4Ranges& r) {
                          asked.push_back(scan);
                          r.fill(1);
                      });
    // Scan numbers count from 1, and the window passed to the range source is the whole 0 to 529
    // before any CS and exactly the CS bounds afterwards.
    device.nextScan(12.5);
    device.receive(Framed("CS 1 460 528 0 0"));
    device.nextScan(12.54);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].scanNumber, 1u);
    EXPECT_EQ(asked[0].time, 12.5);
    EXPECT_EQ(asked[0].firstBeam, 0);
    EXPECT_EQ(asked[0].endBeam, 529);
    EXPECT_EQ(asked[1].scanNumber, 2u);
    EXPECT_EQ(asked[1].time, 12.54);
    EXPECT_EQ(asked[1].firstBeam, 460);
    EXPECT_EQ(asked[1].endBeam, 528);
}

TEST(Rod4Device, EmptyLaneSeesRoadAndFarWall)
{
    twins::Rod4Ranges r{};
    // The source is called with a default request, so these ranges depend only on the wall
    // distance and the mounting height.
    twins::EmptyLaneRanges(6000, 4500)({}, r);
    EXPECT_EQ(r[264], 4500) << "straight down: the mounting height";
    EXPECT_EQ(r[10], 0) << "above the horizon: no echo";
    // Beam 500 points 5.04 deg below the horizontal towards the far side: the wall 6000 mm across.
    EXPECT_NEAR(r[500], 6000 / std::cos(5.04 * 3.14159265358979 / 180), 1.0);
}

} // namespace
