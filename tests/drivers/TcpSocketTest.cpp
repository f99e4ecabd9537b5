// The TCP link against real sockets on loopback.
#include "drivers/link/TcpSocket.h"
#include "LoopbackPeer.h"
#include "drivers/link/LinkMessages.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Leuze::TcpSocket;
using testsupport::LoopbackPeer;

namespace {

// Collects the link's texts for the operator while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        previous_ = Leuze::SetLinkMessageHandler([this](std::string_view title, std::string_view text) {
            messages.push_back(std::string(title) + ": " + std::string(text));
        });
    }
    ~MessageCapture() { Leuze::SetLinkMessageHandler(previous_); }
    std::vector<std::string> messages;

private:
    Leuze::LinkMessageHandler previous_;
};

// Both setters are applied before each test calls open(), so the connect goes to the address and
// port given here.
void Aim(TcpSocket& link, const char* address, uint16_t port)
{
    link.setAddress(address);
    link.setPort(port);
}

TEST(TcpSocket, PeerThatNeverAcceptsIsGivenUpAfterConnectTimeout)
{
    // A listener with a backlog of 0 takes one queued connection; Linux then drops further SYNs,
    // so the next connect neither succeeds nor fails.
    sys::UniqueFd listener = sys::ListenTcp(*sys::ParseIPv4("127.0.0.1"), 0, 0);
    // The listener was bound to port 0, so the system picked a free port; LocalPort reads back the
    // one it chose.
    const uint16_t port = sys::LocalPort(listener.get());
    // This connection takes the single slot of the zero backlog, so the link's own connect below
    // is the one left hanging.
    sys::UniqueFd queued = sys::CreateTcpSocket();
    ASSERT_EQ(sys::StartConnect(queued.get(), *sys::ParseIPv4("127.0.0.1"), port),
              sys::ConnectStart::Connected);

    MessageCapture capture;
    TcpSocket link;
    Aim(link, "127.0.0.1", port);
    // The time is taken around open() alone. It must last at least 1 s and end before 3 s, which
    // brackets the link's connect time-out.
    const double start = sys::Now();
    link.open();
    const double elapsed = sys::Now() - start;
    EXPECT_FALSE(link.isOpen());
    EXPECT_GE(elapsed, 1.0);
    EXPECT_LT(elapsed, 3.0);
    // The capture is installed only to show that giving up on a silent peer raises no message.
    EXPECT_TRUE(capture.messages.empty()) << "a time-out is not one of the link's messages";
}

TEST(TcpSocket, RefusedConnectionLeavesLinkClosed)
{
    uint16_t port = 0;
    {
        // The listener closes at the end of this block, so its port is free and nothing listens on
        // it: the connect below is refused.
        sys::UniqueFd listener = sys::ListenTcp(*sys::ParseIPv4("127.0.0.1"), 0, 1);
        port = sys::LocalPort(listener.get());
    }
    TcpSocket link;
    Aim(link, "127.0.0.1", port);
    link.open();
    EXPECT_FALSE(link.isOpen());
}

TEST(TcpSocket, ConnectFailuresGoToTheNotifier)
{
    struct Case
    {
        const char* address;
        const char* why;
    };
    // A broadcast address fails at once (unreachable); a text that is no address never connects.
    for (const Case& c : {Case{"255.255.255.255", "unreachable"}, Case{"scanner-left", "not an address"}}) {
        // Each case runs with a fresh capture and link, so the single expected message belongs to
        // that case alone.
        SCOPED_TRACE(c.why);
        MessageCapture capture;
        TcpSocket link;
        // No listener is set up on 9008; both addresses fail before any port could matter.
        Aim(link, c.address, 9008);
        link.open();
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(capture.messages, std::vector<std::string>{"TcpSocket: Could not connect to host"});
    }
}

TEST(TcpSocket, ExchangesBytesBothWays)
{
    LoopbackPeer peer;
    TcpSocket link;
    Aim(link, "127.0.0.1", peer.port());
    link.open();
    ASSERT_TRUE(link.isOpen());
    // The link's open() already returned because the kernel completes the handshake into the
    // listen queue; accept hands the test the server end.
    ASSERT_TRUE(peer.accept());

    EXPECT_EQ(link.write("\x02M+\x03", 4), 4);
    EXPECT_EQ(peer.receive(), "\x02M+\x03");

    char buffer[64];
    // With nothing sent, read returns 0 at once rather than blocking. That is the same value as
    // the peer's close in PeerCloseClosesLink, and isOpen tells the two apart.
    EXPECT_EQ(link.read(buffer, sizeof buffer), 0) << "nothing has arrived";
    EXPECT_FALSE(link.waitReadable(20));
    // The payload holds a NUL and 0xFF, so a link that treated data as a C string would cut it
    // short.
    ASSERT_TRUE(peer.send(std::string("\x00\xFF\x02zz", 5)));
    ASSERT_TRUE(link.waitReadable(2000));
    ASSERT_EQ(link.read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), std::string("\x00\xFF\x02zz", 5));
    // A zero-length read returns 0 and must leave the link open.
    EXPECT_EQ(link.read(buffer, 0), 0);
    EXPECT_TRUE(link.isOpen()) << "a read with no room is not the peer's close";
}

TEST(TcpSocket, PeerCloseClosesLink)
{
    LoopbackPeer peer;
    TcpSocket link;
    Aim(link, "127.0.0.1", peer.port());
    link.open();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(peer.send("last"));
    // Data and the close are both queued before the link reads, so the order of delivery is
    // tested.
    peer.close();

    char buffer[64];
    ASSERT_TRUE(link.waitReadable(2000));
    EXPECT_EQ(link.read(buffer, sizeof buffer), 4) << "bytes before the close are still delivered";
    ASSERT_TRUE(link.waitReadable(2000));
    // The second read sees end of stream: it returns 0 and closes the link.
    EXPECT_EQ(link.read(buffer, sizeof buffer), 0);
    EXPECT_FALSE(link.isOpen());
    // Once closed, both read and write return 0 rather than -1.
    EXPECT_EQ(link.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(link.write("x", 1), 0);
}

TEST(TcpSocket, ResetByPeerFailsAndCloses)
{
    LoopbackPeer peer;
    TcpSocket link;
    Aim(link, "127.0.0.1", peer.port());
    link.open();
    ASSERT_TRUE(peer.accept());
    peer.close(true);

    char buffer[16];
    ASSERT_TRUE(link.waitReadable(2000));
    // Unlike the orderly close, a reset makes the read fail with -1, and the link closes all the
    // same.
    EXPECT_EQ(link.read(buffer, sizeof buffer), -1);
    EXPECT_FALSE(link.isOpen());
}

TEST(TcpSocket, ReopenReplacesConnection)
{
    LoopbackPeer peer;
    TcpSocket link;
    Aim(link, "127.0.0.1", peer.port());
    link.open();
    ASSERT_TRUE(peer.accept());
    // Opening an already open link replaces the connection. The peer sees the old one end (empty
    // receive) and then accepts the new one.
    link.open();
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(peer.receive(), "") << "the first connection was closed";
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(link.write("V", 1), 1);
    EXPECT_EQ(peer.receive(), "V");
}

TEST(TcpSocket, WaitingForDataSleeps)
{
    // A reader that waits must sleep in poll, open or closed: the thread's CPU time stays far
    // below the time waited.
    LoopbackPeer peer;
    TcpSocket link;
    Aim(link, "127.0.0.1", peer.port());
    link.open();
    ASSERT_TRUE(peer.accept());
    // Never opened, so its wait must still sleep the full 200 ms rather than return at once.
    TcpSocket closed;

    for (TcpSocket* l : {&link, &closed}) {
        const double cpu = testsupport::ThreadCpuSeconds();
        const double start = sys::Now();
        EXPECT_FALSE(l->waitReadable(200));
        EXPECT_GE(sys::Now() - start, 0.19);
        // Waiting at least 0.19 s of the 0.2 s asked while spending under 0.02 s of CPU, a tenth
        // of the wait, rules out a busy loop.
        EXPECT_LT(testsupport::ThreadCpuSeconds() - cpu, 0.02);
    }
}

} // namespace
