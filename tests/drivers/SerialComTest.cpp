// The serial link on a pseudo-terminal: the test holds the master side, the link opens the slave
// by its name like a serial port.
#include "drivers/link/SerialCom.h"
#include "support/ReadFd.h"
#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Poll.h"
#include "sys/Tty.h"

#include <gtest/gtest.h>

#include <string>

using Leuze::SerialCom;

namespace {

// Each test gets its own pseudo-terminal pair. SetUp names the slave side but leaves the link
// closed, so every test opens it with the settings it needs.
class SerialComTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT inside SetUp stops the test before it runs when no pseudo-terminal can be had.
        ASSERT_TRUE(sys::OpenPty(pty_));
        link_.setPortName(pty_.slavePath.c_str());
    }

    // Collects from the master side what the link wrote, up to `expected` bytes.
    std::string readMaster(size_t expected) { return testsupport::ReadUntil(pty_.master.get(), expected); }

    sys::PtyPair pty_;
    SerialCom link_;
};

// All 256 byte values in ascending order. char(i) wraps above 127, but the stored bit patterns are
// still 0x00 to 0xFF.
std::string AllByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes;
}

TEST_F(SerialComTest, OpensTheNameAsGivenWithDefaults)
{
    EXPECT_EQ(link_.portName(), pty_.slavePath);
    link_.setPortName(nullptr);
    // The earlier name survives a null, so the open below still finds the pseudo-terminal.
    EXPECT_EQ(link_.portName(), pty_.slavePath) << "a null name is ignored";
    // No baud rate is set here, so the open uses the link's defaults.
    link_.open();
    EXPECT_TRUE(link_.isOpen());
}

TEST_F(SerialComTest, PassesEveryByteUnchangedBothWays)
{
    // Raw 8N1 without flow control: CR, LF, XON/XOFF, 0x00 and 0xFF pass as they are.
    link_.setBaudRate(57600);
    link_.open();
    ASSERT_TRUE(link_.isOpen());
    const std::string bytes = AllByteValues();

    // The whole block must be taken in a single write call.
    EXPECT_EQ(link_.write(bytes.data(), int(bytes.size())), 256);
    EXPECT_EQ(readMaster(256), bytes);

    // The reverse direction: the master writes and the link reads.
    ASSERT_EQ(sys::WriteSome(pty_.master.get(), bytes.data(), 256).count, 256);
    std::string received;
    char buffer[512];
    const double deadline = sys::Now() + 2.0;
    // Either the two-second deadline or a 500 ms wait with nothing to read ends the loop, so lost
    // bytes fail the comparison below instead of hanging the test.
    while (received.size() < 256 && sys::Now() < deadline && link_.waitReadable(500)) {
        const int n = link_.read(buffer, sizeof buffer);
        ASSERT_GE(n, 0);
        received.append(buffer, size_t(n));
    }
    EXPECT_EQ(received, bytes);
}

TEST_F(SerialComTest, ReadReturnsAtOnceWhenNothingWaits)
{
    link_.open();
    char buffer[16];
    const double start = sys::Now();
    // With nothing pending, read returns 0 rather than -1 and does not block.
    EXPECT_EQ(link_.read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(link_.waitReadable(30));
    // The half-second bound covers the immediate read plus the 30 ms wait, so a blocking read
    // would fail here.
    EXPECT_LT(sys::Now() - start, 0.5);
}

TEST_F(SerialComTest, PortIsExclusive)
{
    link_.open();
    ASSERT_TRUE(link_.isOpen());
    SerialCom second;
    second.setPortName(pty_.slavePath.c_str());
    // The first link still holds the slave, so opening it a second time must fail.
    second.open();
    EXPECT_FALSE(second.isOpen());
    link_.close();
    second.open();
    EXPECT_TRUE(second.isOpen()) << "the port is free again once closed";
}

TEST_F(SerialComTest, FailedOpenLeavesPortClosed)
{
    struct Case
    {
        const char* why;
        std::string name;
        int baud;
    };
    // One path that does not exist, and one real pseudo-terminal with a baud rate the link
    // refuses, so each case fails at a different stage of opening.
    for (const Case& c : {Case{"missing device", "/dev/kestran-no-such-port", 57600},
                          Case{"unsupported baud rate", pty_.slavePath, 12345}}) {
        SCOPED_TRACE(c.why);
        SerialCom link;
        link.setPortName(c.name.c_str());
        link.setBaudRate(c.baud);
        link.open();
        EXPECT_FALSE(link.isOpen());
        char buffer[4];
        // A link that failed to open answers -1 to both read and write.
        EXPECT_EQ(link.read(buffer, 4), -1);
        EXPECT_EQ(link.write("x", 1), -1);
    }
}

TEST_F(SerialComTest, WriteGivesUpAfterItsTimeOut)
{
    // Nobody reads the master: the terminal's buffers fill and the write returns what was taken
    // within about a second.
    link_.open();
    // One MiB is far more than the pseudo-terminal buffers hold while the master side is never
    // read, so the write cannot finish.
    const std::string block(1 << 20, 'x');
    const double start = sys::Now();
    const int written = link_.write(block.data(), int(block.size()));
    const double elapsed = sys::Now() - start;
    EXPECT_GT(written, 0);
    EXPECT_LT(written, int(block.size()));
    // An elapsed time of at least 0.95 s shows that the write kept trying until its time-out,
    // rather than returning as soon as the buffer was full.
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LT(elapsed, 3.0);
}

} // namespace
