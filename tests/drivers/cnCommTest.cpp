// The serial port class on pseudo-terminals: the test holds the master side, the port opens the
// slave through the port-number mapping of the station's settings.
#include "drivers/serial/cnComm.h"
#include "SerialTestSupport.h"
#include "support/ReadFd.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Io.h"
#include "sys/Poll.h"
#include "sys/Tty.h"

#include <gtest/gtest.h>

#include <termios.h>
#include <thread>

using serial::cnComm;

namespace {

// The COM number that SetUp maps to the pseudo-terminal's slave; tests open the port by this
// number, not by path.
constexpr int kPort = 5;

class cnCommTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh pair. dir_ is constructed before SetUp runs, so the mapping is
        // made with the test already in its own working directory.
        ASSERT_TRUE(sys::OpenPty(pty_));
        serialtest::MapComPort(kPort, pty_.slavePath);
    }

    void toPort(const std::string& bytes)
    {
        // Fails the test unless the master takes every byte in a single write.
        ASSERT_EQ(sys::WriteSome(pty_.master.get(), bytes.data(), int(bytes.size())).count,
                  int(bytes.size()));
    }

    std::string fromPort(size_t expected) { return testsupport::ReadUntil(pty_.master.get(), expected); }

    testsupport::WorkingDir dir_;
    sys::PtyPair pty_;
};

TEST(cnCommSettings, PortSettings)
{
    struct Case
    {
        const char* setting;
        bool ok;
        sys::TtyLine line;
    } cases[] = {
        {"9600,8,n,1", true, {9600, 8, 'n', 1}},
        {"115200,8,n,1", true, {115200, 8, 'n', 1}},
        {"9600,n,8,1", true, {9600, 8, 'n', 1}},
        {" 19200 , 7 , E , 2 ", true, {19200, 7, 'e', 2}},
        {"4800,5,m,1", true, {4800, 5, 'm', 1}},
        {"9600,8,s,2", true, {9600, 8, 's', 2}},
        {"9600,8,n", false, {}},
        {"9600,8,n,1,1", false, {}},
        {"9600,9,n,1", false, {}},
        {"9600,8,x,1", false, {}},
        {"9600,8,n,1.5", false, {}},
        {"9600,8,n,3", false, {}},
        {"fast,8,n,1", false, {}},
        {"9600,8,n,n", false, {}},
        {"", false, {}},
    };
    // From the cases: fields may be padded with spaces, and data bits and parity may swap places.
    // The parity letter comes back in lower case ('E' gives 'e'). Exactly four fields are needed,
    // data bits stop at 8, and stop bits must be 1 or 2; anything else yields no value.
    for (const Case& c : cases) {
        const auto line = serial::ParsePortSetting(c.setting);
        ASSERT_EQ(line.has_value(), c.ok) << c.setting;
        if (!line)
            continue;
        EXPECT_EQ(line->baudRate, c.line.baudRate) << c.setting;
        EXPECT_EQ(line->dataBits, c.line.dataBits) << c.setting;
        EXPECT_EQ(line->parity, c.line.parity) << c.setting;
        EXPECT_EQ(line->stopBits, c.line.stopBits) << c.setting;
    }
    // A null setting yields no value rather than a parse.
    EXPECT_FALSE(serial::ParsePortSetting(nullptr));
}

TEST(cnCommSettings, PortNumbers)
{
    struct Case
    {
        const char* text;
        int port;
    } cases[] = {{"7", 7},       {" 7 ", 7},        {"COM7", 7}, {"com12", 12}, {"\\\\.\\COM3", 3},
                 {"1024", 1024}, {"1025", 0},       {"0", 0},    {"-2", 0},     {"COM", 0},
                 {"7a", 0},      {"/dev/ttyS0", 0}, {"", 0}};
    // Bare numbers, surrounding spaces, a COM prefix in either case and the backslash-dot prefix
    // are accepted. Numbers must lie in 1..1024; trailing letters, paths and empty text give 0.
    for (const Case& c : cases)
        EXPECT_EQ(serial::PortNumberFromText(c.text), c.port) << c.text;
}

TEST_F(cnCommTest, PortNumbersOutsideTheRangeLeaveThePortAlone)
{
    cnComm port;
    ASSERT_TRUE(port.open(kPort, "9600,8,n,1"));
    for (const int number : {0, 1025, -1}) {
        // The number is checked before anything is closed, so a bad number leaves the open port on
        // kPort.
        EXPECT_FALSE(port.open(number, "9600,8,n,1")) << number;
        EXPECT_TRUE(port.isOpen()) << number << ": the open port is not touched";
        EXPECT_EQ(port.portNumber(), kPort);
    }
    cnComm fresh;
    EXPECT_FALSE(fresh.open(0, "9600,8,n,1"));
    EXPECT_FALSE(fresh.open(1025, "9600,8,n,1"));
    EXPECT_FALSE(fresh.isOpen());
    EXPECT_TRUE(fresh.deviceName().empty()) << "no device was even looked up";
}

TEST_F(cnCommTest, OpensTheMappedDeviceInTheGivenFormat)
{
    cnComm port;
    // A pseudo-terminal keeps 8 data bits without parity whatever it is asked; the stop bits and the
    // rate show.
    ASSERT_TRUE(port.open(kPort, "19200,7,e,2"));
    // state() reports the 7 data bits and even parity as asked, while termios is read from the
    // master to check what the pseudo-terminal does keep.
    EXPECT_EQ(port.deviceName(), pty_.slavePath);
    EXPECT_TRUE(port.monitorRunning());
    EXPECT_EQ(port.state().dataBits, 7);
    EXPECT_EQ(port.state().parity, 'e');
    termios t{};
    ASSERT_EQ(::tcgetattr(pty_.master.get(), &t), 0);
    // CSTOPB set means two stop bits.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B19200));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "raw";

    // setState reconfigures the open port: one stop bit clears CSTOPB and the speed follows.
    EXPECT_TRUE(port.setState(115200, 8, 'n', 1));
    ASSERT_EQ(::tcgetattr(pty_.master.get(), &t), 0);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_EQ(::cfgetispeed(&t), speed_t(B115200));
    // 12345 is no standard rate, so the call fails and state() still holds 115200.
    EXPECT_FALSE(port.setState(12345, 8, 'n', 1)) << "a rate the port cannot take";
    EXPECT_EQ(port.state().baudRate, 115200) << "the previous format stays";

    port.setBufferSizes(10240, 4800);
    EXPECT_EQ(port.queueSizes(), std::make_pair(10240, 4800));
}

TEST_F(cnCommTest, FailedOpensLeaveThePortClosed)
{
    struct Case
    {
        const char* why;
        int port;
        const char* setting;
    } cases[] = {{"unsupported data bits", kPort, "9600,9,n,1"},
                 {"unsupported baud rate", kPort, "12345,8,n,1"},
                 {"no setting", kPort, nullptr},
                 {"missing device", 6, "9600,8,n,1"}};
    // Port 6 is mapped to a path with no device behind it, so that case fails only at the device
    // open.
    serialtest::MapComPort(6, "/dev/kestran-no-such-port");
    for (const Case& c : cases) {
        cnComm port;
        EXPECT_FALSE(port.open(c.port, c.setting)) << c.why;
        EXPECT_FALSE(port.isOpen()) << c.why;
        EXPECT_FALSE(port.monitorRunning()) << c.why;
        char buffer[8];
        // After a failed open, read and write return 0 instead of touching a closed descriptor,
        // and no monitor thread is left running.
        EXPECT_EQ(port.read(buffer, sizeof buffer, 20), 0) << c.why;
        EXPECT_EQ(port.write("x", 1), 0) << c.why;
    }
}

TEST_F(cnCommTest, PortIsExclusive)
{
    cnComm first;
    ASSERT_TRUE(first.open(kPort, "9600,8,n,1"));
    cnComm second;
    EXPECT_FALSE(second.open(kPort, "9600,8,n,1"));
    first.close();
    EXPECT_TRUE(second.open(kPort, "9600,8,n,1")) << "free again once closed";
}

TEST_F(cnCommTest, ReadsWhatHasArrivedWithoutWaiting)
{
    for (const bool monitor : {true, false}) {
        SCOPED_TRACE(monitor ? "with monitor" : "without monitor");
        // The constructor flag decides whether a monitor thread runs; every check below must hold
        // in both modes.
        cnComm port(monitor);
        ASSERT_TRUE(port.open(kPort, "9600,8,n,1"));
        // The buffer starts filled with 'x', so the NUL that an empty read writes at buffer[0] can
        // be seen.
        char buffer[8] = "xxxxxxx";
        const double start = sys::Now();
        EXPECT_EQ(port.read(buffer, sizeof buffer, 20), 0);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_FALSE(port.waitReceive(30));
        // The 20 ms read and the 30 ms wait together must end well under a second.
        EXPECT_LT(sys::Now() - start, 1.0);

        // Every byte value passes; a read takes at most size - 1 bytes and ends them with a NUL.
        std::string bytes;
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        toPort(bytes);
        std::string received;
        // All 256 values pass through an 8-byte buffer. Each read gives 0..7 bytes with a NUL at
        // buffer[n], so it takes at least 37 reads; the loop stops early only if a 2 s wait finds
        // nothing.
        while (received.size() < bytes.size() && port.waitReceive(2000)) {
            const int n = port.read(buffer, sizeof buffer, 20);
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 7);
            EXPECT_EQ(buffer[n], '\0');
            received.append(buffer, size_t(n));
        }
        EXPECT_EQ(received, bytes);
        EXPECT_EQ(port.read(buffer, 1, 20), 0) << "room for the NUL only";

        // The written bytes include zeros; write takes a length, so they must arrive intact.
        EXPECT_EQ(port.write("\x01\x05\x00\x00", 4), 4);
        EXPECT_EQ(fromPort(4), std::string("\x01\x05\x00\x00", 4));
    }
}

TEST_F(cnCommTest, WaitReceiveWakesOnArrivalAndOnClose)
{
    cnComm port;
    ASSERT_TRUE(port.open(kPort, "9600,8,n,1"));
    // The bytes arrive about 100 ms into the 5 s wait, so a wake-up well under 2 s comes from the
    // arrival, not the time-out.
    std::thread late([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        toPort("abc");
    });
    double start = sys::Now();
    EXPECT_TRUE(port.waitReceive(5000));
    EXPECT_LT(sys::Now() - start, 2.0);
    // receiveNotices counts the monitor's wake-ups, so a non-zero value shows the wait was ended
    // by it.
    EXPECT_GT(port.receiveNotices(), 0u) << "woken by the monitor";
    late.join();
    char buffer[16];
    EXPECT_EQ(port.read(buffer, sizeof buffer, 20), 3);

    // woke starts true, so only a false return from the waiter can pass the check below.
    bool woke = true;
    std::thread waiter([&] { woke = port.waitReceive(5000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    start = sys::Now();
    // The waiter has been blocked for about 50 ms. close must end its 5 s wait with false within 2
    // s and stop the monitor.
    port.close();
    waiter.join();
    EXPECT_FALSE(woke);
    EXPECT_LT(sys::Now() - start, 2.0) << "close ends the wait";
    EXPECT_FALSE(port.monitorRunning());
}

} // namespace
