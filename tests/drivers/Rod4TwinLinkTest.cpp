// The real links and protocols against the scanner's twin: on loopback TCP and on a
// pseudo-terminal, with the commands the drivers send at start-up and the twin's faults.
#include "drivers/link/SerialCom.h"
#include "drivers/link/TcpSocket.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/AsciiRemoteProtocol.h"
#include "drivers/rod4/ROD4BinaryProtocol.h"
#include "sys/Clock.h"
#include "twins/Rod4Twin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Leuze;
using namespace Leuze::ROD4;

namespace {

// The beam window sent with CS: 500 - 265 gives 235 beams per scan, which is also the count the
// parser is given.
constexpr int kStartBeam = 265;
constexpr int kEndBeam = 500;
constexpr int kBeams = kEndBeam - kStartBeam;

// Fills the reference ranges from EmptyLaneRanges(6000, 4500). The array is value-initialised
// first, so no entry is left unset.
twins::Rod4Ranges LaneRanges()
{
    twins::Rod4Ranges r{};
    twins::EmptyLaneRanges(6000, 4500)({}, r);
    return r;
}

// What the side and front scanners send before they read scans.
bool StartUp(AsciiRemoteProtocol& p)
{
    // The sequence is M- first, then DS for segments 1 to 12, then the CS window, then M+. Each
    // result is folded into ok, so short-circuiting sends no command after the first one that
    // fails.
    bool ok = p.sendM(false);
    for (int segment = 1; segment <= 12; ++segment)
        ok = ok && p.sendDS(segment);
    return ok && p.sendCS(1, kStartBeam, kEndBeam, 0, 0) && p.sendM(true);
}

// Holds the same commands as text, in the form the twin records them. The order must match StartUp
// exactly, or the command checks fail.
std::vector<std::string> StartUpCommands()
{
    std::vector<std::string> c{"M-"};
    for (int segment = 1; segment <= 12; ++segment)
        c.push_back("DS " + std::to_string(segment));
    c.push_back("CS 1 265 500 0 0");
    c.push_back("M+");
    return c;
}

// Reads measurement telegrams like an acquisition loop: poll the protocol, and when it has
// nothing, sleep on the link. Other telegrams (the twin's answers to commands) are skipped.
// Stops after `count` scans, when the link closes, or at the deadline.
std::vector<ScanTelegram> ReadScans(AsciiRemoteProtocol& p, TelegramForm form, size_t count,
                                    double timeoutS = 5.0)
{
    std::vector<ScanTelegram> scans;
    std::string text;
    ScanTelegram t;
    const double deadline = sys::Now() + timeoutS;
    // The loop is bounded twice, by the count and by the deadline, so a twin that stops sending
    // ends it after timeoutS.
    while (scans.size() < count && sys::Now() < deadline) {
        if (p.readTelegram(text)) {
            if (ParseMeasurementTelegram(text, kBeams, form, t))
                scans.push_back(t);
            // Goes round again without waiting, because more telegrams may already be buffered;
            // only an empty read leads to the wait below.
            continue;
        }
        // A closed link ends the read at once rather than at the deadline; this is how a dropped
        // connection yields just the scans before it.
        if (!p.connection()->isOpen())
            break;
        // Waits until data arrives or 50 ms pass, so the loop does not spin while the stream is
        // idle.
        p.connection()->waitReadable(50);
    }
    return scans;
}

std::vector<int> Numbers(const std::vector<ScanTelegram>& scans)
{
    std::vector<int> n;
    for (const ScanTelegram& s : scans)
        n.push_back(s.scanNumber);
    return n;
}

// Expected scan numbers: for example, Consecutive(11, 5) is 11, 12, 13, 14, 15.
std::vector<int> Consecutive(int first, size_t count)
{
    std::vector<int> n(count);
    for (size_t i = 0; i < count; ++i)
        n[i] = first + int(i);
    return n;
}

class TwinOverTcp : public ::testing::Test
{
protected:
    // Port 0 lets the twin pick a free port, which port() reports. Both protocols share the one
    // link, so ASCII commands and binary reads travel over the same connection.
    void startTwin(twins::Rod4TwinOptions options)
    {
        twin_ = std::make_unique<twins::Rod4Twin>(std::move(options));
        std::string error;
        ASSERT_TRUE(twin_->listenTcp("127.0.60.3", 0, error)) << error;
        twin_->start();
        link_.setAddress("127.0.60.3");
        link_.setPort(twin_->port());
        link_.open();
        ASSERT_TRUE(link_.isOpen());
        ascii_.setConnection(&link_);
        binary_.setConnection(&link_);
    }

    // At 200 scans per second, tens of scans fit well inside the five-second deadlines.
    static twins::Rod4TwinOptions Fast(twins::Rod4Format format = twins::Rod4Format::AsciiPolar)
    {
        twins::Rod4TwinOptions o;
        o.format = format;
        o.rateHz = 200;
        return o;
    }

    std::unique_ptr<twins::Rod4Twin> twin_;
    TcpSocket link_;
    AsciiRemoteProtocol ascii_;
    ROD4BinaryProtocol binary_;
};

TEST_F(TwinOverTcp, PolarScansFollowTheStartUpCommands)
{
    startTwin(Fast());
    ASSERT_TRUE(StartUp(ascii_));
    // Numbering starts at 1 with no gaps, and beam i of each scan must equal the lane range of
    // beam 265 + i.
    const auto scans = ReadScans(ascii_, TelegramForm::Polar, 40);
    ASSERT_EQ(scans.size(), 40u);
    EXPECT_EQ(Numbers(scans), Consecutive(1, 40));
    const twins::Rod4Ranges lane = LaneRanges();
    for (const ScanTelegram& s : scans) {
        ASSERT_EQ(s.block.beams.size(), size_t(kBeams));
        for (int i = 0; i < kBeams; ++i)
            ASSERT_EQ(s.block.beams[i].range, lane[kStartBeam + i]) << "beam " << kStartBeam + i;
    }
    EXPECT_EQ(twin_->commands(), StartUpCommands());
}

TEST_F(TwinOverTcp, CartesianScansHoldThePointsOfTheRanges)
{
    startTwin(Fast(twins::Rod4Format::AsciiCartesian));
    ASSERT_TRUE(StartUp(ascii_));
    const auto scans = ReadScans(ascii_, TelegramForm::Cartesian, 5);
    ASSERT_EQ(scans.size(), 5u);
    const twins::Rod4Ranges lane = LaneRanges();
    for (int i = 0; i < kBeams; ++i) {
        // Cartesian points arrive as signed 16-bit values in the range and rawY fields. Each
        // point's distance from the origin must match the lane range within 2.
        const double x = int16_t(scans[0].block.beams[i].range);
        const double y = int16_t(scans[0].block.beams[i].rawY);
        EXPECT_NEAR(std::hypot(x, y), lane[kStartBeam + i], 2.0) << "beam " << kStartBeam + i;
    }
}

TEST_F(TwinOverTcp, BinaryScansAfterSB)
{
    startTwin(Fast());
    ASSERT_TRUE(StartUp(ascii_));
    // SB switches the stream to binary telegrams after the ASCII start-up.
    ASSERT_TRUE(binary_.sendBinaryOutput(true));
    const twins::Rod4Ranges lane = LaneRanges();
    std::vector<uint32_t> numbers;
    const double deadline = sys::Now() + 5.0;
    while (numbers.size() < 30 && sys::Now() < deadline) {
        const auto t = binary_.readTelegram();
        if (!t)
            continue;
        ASSERT_EQ(t->type, kBinaryTypeScan);
        // Binary telegrams number the 235 beams from 266 to 500, one above kStartBeam at the low
        // end.
        EXPECT_EQ(t->firstBeam, kStartBeam + 1);
        EXPECT_EQ(t->lastBeam, kEndBeam);
        ASSERT_EQ(t->valueCount, kBeams);
        for (int i = 0; i < kBeams; ++i)
            ASSERT_EQ(t->values[i], lane[kStartBeam + i] & 0xFFFE) << "beam " << kStartBeam + i;
        numbers.push_back(t->scanNumber);
    }
    ASSERT_EQ(numbers.size(), 30u);
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1) << "no scan may be lost";
}

struct FaultCase
{
    const char* name;
    twins::Rod4Faults faults;
    bool binary;
};

// Test names show the case, not its bytes.
void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.name;
}

class TwinFaults : public TwinOverTcp, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(TwinFaults, NoScanIsLost)
{
    twins::Rod4TwinOptions options =
        Fast(GetParam().binary ? twins::Rod4Format::Binary : twins::Rod4Format::AsciiPolar);
    options.faults = GetParam().faults;
    startTwin(options);
    ASSERT_TRUE(StartUp(ascii_));
    std::vector<int> numbers;
    if (GetParam().binary) {
        // A 1 ms round wait makes a read that finds no whole telegram give up sooner. The loop
        // then tries again until it has 60 scans or hits the deadline.
        binary_.setRoundWaitMs(1);
        const double deadline = sys::Now() + 5.0;
        while (numbers.size() < 60 && sys::Now() < deadline) {
            if (const auto t = binary_.readTelegram())
                numbers.push_back(int(t->scanNumber));
        }
    } else {
        numbers = Numbers(ReadScans(ascii_, TelegramForm::Polar, 60));
    }
    // Garbage and split writes must cost no scan: exactly scans 1 to 60, in order.
    EXPECT_EQ(numbers, Consecutive(1, 60));
}

// The lambda names each instance after its case, for example
// Streams/TwinFaults.NoScanIsLost/AsciiSplit.
INSTANTIATE_TEST_SUITE_P(
    Streams, TwinFaults,
    ::testing::Values(FaultCase{"AsciiGarbage", {.garbageEvery = 1}, false},
                      FaultCase{"AsciiSplit", {.split = true}, false},
                      FaultCase{"AsciiSplitAndGarbage", {.garbageEvery = 3, .split = true}, false},
                      FaultCase{"BinaryGarbage", {.garbageEvery = 1}, true},
                      FaultCase{"BinarySplit", {.split = true}, true},
                      FaultCase{"BinarySplitAndGarbage", {.garbageEvery = 3, .split = true}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwinOverTcp, DroppedConnectionClosesLinkAndReconnectResumes)
{
    twins::Rod4TwinOptions options = Fast();
    options.faults.dropEvery = 10;
    startTwin(options);
    ASSERT_TRUE(StartUp(ascii_));
    // Although 100 scans are asked for, the read stops when the link closes at the drop on scan
    // 10, leaving scans 1 to 9.
    const auto before = ReadScans(ascii_, TelegramForm::Polar, 100);
    EXPECT_EQ(Numbers(before), Consecutive(1, 9)) << "scan 10 was cut off with the connection";
    EXPECT_FALSE(link_.isOpen());

    // The scanner keeps sending to the next client; the half telegram left in the receive buffer
    // must not cost the first whole one after it.
    twin_->setFaults({});
    // Reopening the same TcpSocket makes a second connection. Numbering goes on at 11, so scan 10
    // is the only scan lost, and the twin counts 2 accepted connections.
    link_.open();
    ASSERT_TRUE(link_.isOpen());
    EXPECT_EQ(Numbers(ReadScans(ascii_, TelegramForm::Polar, 5)), Consecutive(11, 5));
    EXPECT_EQ(twin_->connectionsAccepted(), 2);
}

TEST_F(TwinOverTcp, StalledStreamResumesWithoutLoss)
{
    twins::Rod4TwinOptions options = Fast();
    // Every fifth scan is held for 500 ms partway through its telegram.
    options.faults.stallEvery = 5;
    options.faults.stallMs = 500;
    startTwin(options);
    ASSERT_TRUE(StartUp(ascii_));
    EXPECT_EQ(Numbers(ReadScans(ascii_, TelegramForm::Polar, 4)), Consecutive(1, 4));
    // Scan 5 stops halfway: the reader polls and sleeps on the link meanwhile.
    const double start = sys::Now();
    const auto resumed = ReadScans(ascii_, TelegramForm::Polar, 4);
    // The 0.3 s bound sits below the 500 ms stall, because part of the stall may pass before start
    // is taken.
    EXPECT_GE(sys::Now() - start, 0.3);
    EXPECT_EQ(Numbers(resumed), Consecutive(5, 4));
}

TEST(TwinOverPty, SerialLinkReadsScans)
{
    twins::Rod4TwinOptions options;
    options.rateHz = 200;
    // The scans come over a pseudo-terminal at 57600 baud, with split writes and garbage on every
    // second scan; the reader must still see scans 1 to 30 in order.
    options.faults.split = true;
    options.faults.garbageEvery = 2;
    twins::Rod4Twin twin(options);
    std::string error;
    ASSERT_TRUE(twin.openPty(error)) << error;
    twin.start();

    SerialCom link;
    link.setPortName(twin.ptyPath().c_str());
    link.setBaudRate(57600);
    link.open();
    ASSERT_TRUE(link.isOpen());
    AsciiRemoteProtocol protocol;
    protocol.setConnection(&link);
    ASSERT_TRUE(StartUp(protocol));
    EXPECT_EQ(Numbers(ReadScans(protocol, TelegramForm::Polar, 30)), Consecutive(1, 30));
    EXPECT_EQ(twin.commands(), StartUpCommands());
    // Measurement is switched off again while the twin still runs, and that send must succeed.
    EXPECT_TRUE(protocol.sendM(false));
    twin.stop();
}

} // namespace
