// The RSL 430 receiver: its window setting, and against the RSL 430 twin on loopback UDP the scans
// of the simulated lane and the datagram faults.
#include "drivers/frontsensors/RSL430Socket.h"
#include "SweepLane.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "twins/Rsl430Encoding.h"
#include "twins/Rsl430Twin.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using testsupport::Settle;
using testsupport::WaitForCount;

// The distance the twin's standing box is placed at; every reported distance must lie within
// kTolerance of it.
constexpr int kDistance = 20000;
constexpr int kTolerance = 10;

// Collects the first argument of every emission the spy has recorded, in order, as an int; an
// empty spy gives an empty vector.
std::vector<int> Values(const QSignalSpy& spy)
{
    std::vector<int> values;
    for (const QList<QVariant>& args : spy)
        values.push_back(args.at(0).toInt());
    return values;
}

} // namespace

// Each case gets a fresh working directory, so only its own ini file is seen, and an empty ini
// string writes no file at all. The window end follows FrontEnd: 512.7 becomes 512, 2000 is held
// at 900 and -3 at 0, while a missing key gives 885. Because the start stays at 0, the count
// equals the end.
TEST(RSL430Socket, TheWindowEndsAtFrontEndLimitedTo900)
{
    struct Case
    {
        const char* ini;
        int rangeEnd;
    } cases[] = {
        {"", 885}, // the key absent
        {"[Calibration]\r\nFrontEnd=512.7\r\n", 512},
        {"[Calibration]\r\nFrontEnd=2000\r\n", 900},
        {"[Calibration]\r\nFrontEnd=-3\r\n", 0},
    };
    for (const Case& c : cases) {
        testsupport::WorkingDir dir;
        if (*c.ini)
            dir.write(QStringLiteral("RAR4ezerIdarav.ini"), c.ini);
        RSL430Socket socket(2111);
        EXPECT_EQ(socket.rangeStart(), 0) << c.ini;
        EXPECT_EQ(socket.rangeEnd(), c.rangeEnd) << c.ini;
        EXPECT_EQ(socket.count(), c.rangeEnd) << c.ini;
    }
}

TEST(RSL430Socket, SettersKeepTheWindowInsideTheTables)
{
    testsupport::WorkingDir dir;
    RSL430Socket socket(2111);
    // The setters clamp to 0..900, so -5 becomes 0 and 950 becomes 900.
    socket.setRangeStart(-5);
    socket.setRangeEnd(950);
    EXPECT_EQ(socket.rangeStart(), 0);
    EXPECT_EQ(socket.rangeEnd(), 900);
    // With the end at 900, moving the start to 100 leaves 900 - 100 = 800 values.
    socket.setRangeStart(100);
    EXPECT_EQ(socket.count(), 800);
    EXPECT_FALSE(socket.IsObjectIn(2)) << "no background yet";
    // Building the background widens the window back to all 900 values, whatever the setters left.
    // The first background value equals the lane's front Y.
    ASSERT_TRUE(socket.buildBackground(testsupport::kLaneFrontX, testsupport::kLaneFrontY));
    EXPECT_EQ(socket.rangeStart(), 0);
    EXPECT_EQ(socket.count(), 900);
    EXPECT_EQ(socket.background().size(), 900u);
    EXPECT_EQ(socket.background()[0], testsupport::kLaneFrontY);
}

namespace {

class RslSocketAgainstTwin : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, which is read back with localPort(). The socket
    // must end up bound. Only datagrams from the sender address set here count, and startTwin
    // opens the twin from that same address.
    void SetUp() override
    {
        socket_ = std::make_unique<RSL430Socket>(0);
        socket_->buildBackground(testsupport::kLaneFrontX, testsupport::kLaneFrontY);
        socket_->connectToServer(QStringLiteral("127.0.0.1"), 0);
        socket_->setSenderAddress(QStringLiteral("127.0.60.5"));
        ASSERT_EQ(socket_->state(), QAbstractSocket::BoundState);
    }

    // At 200 scans per second the tests stay short. The scan limit bounds how many scans the twin
    // sends, so after Settle the signal counts can be checked as exact totals.
    void startTwin(std::uint32_t scans, twins::Rsl430Faults faults = {})
    {
        twins::Rsl430TwinOptions options;
        options.rateHz = 200;
        options.scanLimit = scans;
        options.faults = faults;
        options.ranges = testsupport::StandingBox(kDistance);
        twin_ = std::make_unique<twins::Rsl430Twin>(std::move(options));
        std::string error;
        // The twin sends from the address that SetUp made the socket accept, to the port the
        // socket was given.
        ASSERT_TRUE(twin_->open("127.0.60.5", "127.0.0.1", socket_->localPort(), error)) << error;
        twin_->start();
    }

    testsupport::WorkingDir dir_;
    std::unique_ptr<RSL430Socket> socket_;
    std::unique_ptr<twins::Rsl430Twin> twin_;
};

} // namespace

TEST_F(RslSocketAgainstTwin, MeasuresTheVehicle)
{
    QSignalSpy scanning(socket_.get(), &RSL430Socket::Scanning);
    QSignalSpy errors(socket_.get(), &RSL430Socket::SettingError);
    startTwin(10);
    ASSERT_TRUE(WaitForCount(scanning, 10));
    // Settle leaves time for any further datagrams to arrive, so a surplus emission would show in
    // the exact count below.
    Settle();
    EXPECT_EQ(scanning.count(), 10) << "one distance per complete scan";
    for (const int d : Values(scanning))
        EXPECT_NEAR(d, kDistance, kTolerance);
    EXPECT_EQ(errors.count(), 0);
}

// With every fourth first half too long, scans 4, 8 and 12 of 12 are lost, leaving 9 distances and
// 3 errors. With every third second half late, 3 of 11 scans are lost, leaving 8. Swapped halves
// still yield every scan, so the order of the halves within a scan does not matter.
TEST_F(RslSocketAgainstTwin, DatagramFaults)
{
    struct Case
    {
        const char* name;
        twins::Rsl430Faults faults;
        std::uint32_t scans;
        int distances;
        int errors;
    } cases[] = {
        // The scan with the bad first half is lost; its second half starts a scan that the next
        // scan's halves replace.
        {"every fourth first half one value too long", {.wrongSizeEvery = 4}, 12, 9, 3},
        {"every third second half after the next scan", {.lateEvery = 3}, 11, 8, 0},
        {"every second scan's halves swapped", {.swapEvery = 2}, 10, 10, 0},
    };
    for (const Case& c : cases) {
        // Calling SetUp again replaces the socket with a fresh one, so no case sees halves or
        // counts left by the one before.
        SetUp();
        QSignalSpy scanning(socket_.get(), &RSL430Socket::Scanning);
        QSignalSpy errors(socket_.get(), &RSL430Socket::SettingError);
        startTwin(c.scans, c.faults);
        EXPECT_TRUE(WaitForCount(scanning, c.distances)) << c.name;
        Settle();
        EXPECT_EQ(scanning.count(), c.distances) << c.name;
        for (const int d : Values(scanning))
            EXPECT_NEAR(d, kDistance, kTolerance) << c.name;
        EXPECT_EQ(errors.count(), c.errors) << c.name;
        for (const QList<QVariant>& args : errors)
            EXPECT_EQ(args.at(0).toInt(), 0) << c.name;
        // The twin is destroyed before the next case creates its own, so two twins never send at
        // once.
        twin_.reset();
    }
}

// Only the scanner's own datagrams count: anybody else sending to the station's port moves nothing.
TEST_F(RslSocketAgainstTwin, DatagramsFromElsewhereAreDropped)
{
    QSignalSpy scanning(socket_.get(), &RSL430Socket::Scanning);
    // Moving the accepted address away from the twin's makes every datagram it sends foreign: 4
    // scans of two halves each give the 8 counted.
    socket_->setSenderAddress(QStringLiteral("127.0.60.6"));
    startTwin(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket_->foreignDatagrams() == 8; }, 5000));
    EXPECT_EQ(scanning.count(), 0);
}

// A wrong-size half ends the reading of its batch; the datagrams behind it are read later, not lost.
TEST_F(RslSocketAgainstTwin, TheDatagramsBehindAWrongSizeHalfAreReadLater)
{
    QSignalSpy scanning(socket_.get(), &RSL430Socket::Scanning);
    QSignalSpy errors(socket_.get(), &RSL430Socket::SettingError);
    // One value more than a scan holds, all of them 30000, so each datagram below can take any
    // length up to that from it.
    std::vector<std::uint16_t> ranges(twins::rsl::kScanValues + 1, 30000);
    socket_->setSenderAddress(QStringLiteral("127.0.0.1"));
    QUdpSocket sender;
    auto send = [&](const std::string& d) {
        sender.writeDatagram(d.data(), qint64(d.size()), QHostAddress::LocalHost, socket_->localPort());
    };
    // All three datagrams are sent before the wait, so they can arrive as one batch. The first
    // carries one value more than the 411 of the third; it raises the single error, with argument
    // 1, and the two datagrams behind it still form one scan.
    send(twins::rsl::Datagram(6, 1, 1, std::span(ranges).first(412)));
    send(twins::rsl::Datagram(6, 0, 2, std::span(ranges).first(490)));
    send(twins::rsl::Datagram(6, 1, 2, std::span(ranges).first(411)));
    ASSERT_TRUE(WaitForCount(scanning, 1));
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toInt(), 1);
    EXPECT_EQ(Values(scanning), std::vector<int>{0}) << "30 m everywhere is behind the background: no object";
}
