// The ASCII protocol on a real TCP link to a loopback peer that records every byte.
#include "drivers/rod4/AsciiRemoteProtocol.h"
#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <functional>

using Leuze::ROD4::AsciiRemoteProtocol;
using testsupport::ConnectedLink;

namespace {

// Fixture: a connected link whose peer records every byte, with the protocol attached to that link
// before each test.
class AsciiProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(c_.link.isOpen());
        protocol_.setConnection(&c_.link);
    }

    // Waits for the link like an acquisition loop and polls until a telegram comes.
    bool next(std::string& text, int timeoutMs = 2000)
    {
        // A read is tried first, so telegrams already buffered come out without any wait. The
        // timeout is counted in 20 ms steps rather than by clock.
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            if (protocol_.readTelegram(text))
                return true;
            c_.link.waitReadable(20);
        }
        return false;
    }

    // c_ is declared before protocol_, so it is destroyed after it, and the protocol's pointer to
    // the link never outlives the link.
    ConnectedLink c_;
    AsciiRemoteProtocol protocol_;
};

// send issues one command and returns its result; wire is the text expected between STX and ETX.
struct CommandCase
{
    const char* name;
    std::function<bool(AsciiRemoteProtocol&)> send;
    const char* wire; // empty: refused, nothing sent
};

// Test names show the case, not its bytes.
void PrintTo(const CommandCase& c, std::ostream* os)
{
    *os << c.name;
}

class AsciiCommands : public AsciiProtocolTest, public ::testing::WithParamInterface<CommandCase>
{
};

TEST_P(AsciiCommands, SendsFramedCommandOrNothing)
{
    const CommandCase& c = GetParam();
    // An empty wire means the call must return false and the peer must receive nothing within 50
    // ms.
    const bool expected = c.wire[0] != '\0';
    EXPECT_EQ(c.send(protocol_), expected);
    EXPECT_EQ(c_.peer.receive(50), expected ? "\x02" + std::string(c.wire) + "\x03" : "");
}

// Refused cases: DS outside 1 to 12, a CS segment outside 1 to 12, a first beam not below the
// last, a last beam above 528, a negative first beam, and the fourth or fifth number reaching 8 or
// 12 respectively. PS commands carry the "PS 1 SET" prefix.
INSTANTIATE_TEST_SUITE_P(
    Commands, AsciiCommands,
    ::testing::Values(
        CommandCase{"MOn", [](auto& p) { return p.sendM(true); }, "M+"},
        CommandCase{"MOff", [](auto& p) { return p.sendM(false); }, "M-"},
        CommandCase{"DS1", [](auto& p) { return p.sendDS(1); }, "DS 1"},
        CommandCase{"DS12", [](auto& p) { return p.sendDS(12); }, "DS 12"},
        CommandCase{"CSAsDriversSend", [](auto& p) { return p.sendCS(1, 265, 500, 0, 0); },
                    "CS 1 265 500 0 0"},
        CommandCase{"CSLimits", [](auto& p) { return p.sendCS(12, 0, 528, 7, 11); }, "CS 12 0 528 7 11"},
        CommandCase{"V", [](auto& p) { return p.sendV(); }, "V"},
        CommandCase{"PSMinX", [](auto& p) { return p.sendPSMinX(-100); }, "PS 1 SET MIN X -100"},
        CommandCase{"PSMinY", [](auto& p) { return p.sendPSMinY(5); }, "PS 1 SET MIN Y 5"},
        CommandCase{"PSMaxX", [](auto& p) { return p.sendPSMaxX(6000); }, "PS 1 SET MAX X 6000"},
        CommandCase{"PSMaxY", [](auto& p) { return p.sendPSMaxY(4500); }, "PS 1 SET MAX Y 4500"},
        CommandCase{"PSMaxR", [](auto& p) { return p.sendPSMaxR(30000); }, "PS 1 SET MAX R 30000"},
        CommandCase{"PSMinR", [](auto& p) { return p.sendPSMinR(0); }, "PS 1 SET MIN R 0"},
        CommandCase{"DS0", [](auto& p) { return p.sendDS(0); }, ""},
        CommandCase{"DS13", [](auto& p) { return p.sendDS(13); }, ""},
        CommandCase{"CSEmptyWindow", [](auto& p) { return p.sendCS(1, 300, 300, 0, 0); }, ""},
        CommandCase{"CSLastBeam529", [](auto& p) { return p.sendCS(1, 0, 529, 0, 0); }, ""},
        CommandCase{"CSFirstBeamNegative", [](auto& p) { return p.sendCS(1, -1, 500, 0, 0); }, ""},
        CommandCase{"CSSegment0", [](auto& p) { return p.sendCS(0, 265, 500, 0, 0); }, ""},
        CommandCase{"CSSegment13", [](auto& p) { return p.sendCS(13, 265, 500, 0, 0); }, ""},
        CommandCase{"CSP4Is8", [](auto& p) { return p.sendCS(1, 265, 500, 8, 0); }, ""},
        CommandCase{"CSP5Is12", [](auto& p) { return p.sendCS(1, 265, 500, 0, 12); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Without setConnection, every send and read returns false.
TEST(AsciiProtocol, WithoutConnectionNothingIsSentOrRead)
{
    AsciiRemoteProtocol protocol;
    std::string text;
    EXPECT_FALSE(protocol.sendM(true));
    EXPECT_FALSE(protocol.sendCS(1, 265, 500, 0, 0));
    EXPECT_FALSE(protocol.readTelegram(text));
}

// The garbage before the first STX is dropped. Once the first telegram arrives, the second is
// already buffered, and after it the buffer is empty.
TEST_F(AsciiProtocolTest, TwoTelegramsInOneReadComeOneByOne)
{
    ASSERT_TRUE(c_.peer.send("xx\x02"
                             "A\x03\x02"
                             "B\x03"));
    std::string text;
    ASSERT_TRUE(next(text));
    EXPECT_EQ(text, "A");
    EXPECT_TRUE(protocol_.readTelegram(text)) << "the second one needs no new bytes";
    EXPECT_EQ(text, "B");
    EXPECT_FALSE(protocol_.readTelegram(text));
    EXPECT_EQ(protocol_.bufferedBytes(), 0);
}

// waitReadable ensures the first part has arrived, so the false return means incomplete, not yet
// to arrive.
TEST_F(AsciiProtocolTest, TelegramSplitAcrossReadsIsJoined)
{
    ASSERT_TRUE(c_.peer.send("\x02"
                             "0000000001 0"));
    ASSERT_TRUE(c_.link.waitReadable(2000));
    std::string text;
    EXPECT_FALSE(protocol_.readTelegram(text)) << "incomplete: the poll returns";
    ASSERT_TRUE(c_.peer.send("00  4500 \x03"));
    ASSERT_TRUE(next(text));
    EXPECT_EQ(text, "0000000001 000  4500 ");
}

// The garbage is dropped and only the STX stays, 1 byte, because it starts the telegram that the
// next send completes.
TEST_F(AsciiProtocolTest, LoneStxIsKeptForTheNextRead)
{
    ASSERT_TRUE(c_.peer.send("garbage\x02"));
    ASSERT_TRUE(c_.link.waitReadable(2000));
    std::string text;
    EXPECT_FALSE(protocol_.readTelegram(text));
    EXPECT_EQ(protocol_.bufferedBytes(), 1);
    ASSERT_TRUE(c_.peer.send("ok\x03"));
    ASSERT_TRUE(next(text));
    EXPECT_EQ(text, "ok");
}

// The filler is kBufferSize bytes on its own, so the buffer is full before the second STX can be
// stored.
TEST_F(AsciiProtocolTest, FullBufferWithoutTelegramIsEmptied)
{
    // 7424 bytes after an STX and no ETX: longer than any telegram, so waiting cannot help. Kept,
    // the full buffer would block every later telegram; emptied, the next one comes through.
    ASSERT_TRUE(c_.peer.send("\x02" + std::string(AsciiRemoteProtocol::kBufferSize, '7') +
                             "\x02"
                             "next\x03"));
    std::string text;
    ASSERT_TRUE(next(text));
    EXPECT_EQ(text, "next");
}

// The peer closes right after sending. Both telegrams must still come out of the bytes already
// received, and the link then reports closed.
TEST_F(AsciiProtocolTest, TelegramsReceivedBeforePeerCloseAreDelivered)
{
    ASSERT_TRUE(c_.peer.send("\x02"
                             "A\x03\x02"
                             "B\x03"));
    c_.peer.close();
    std::string text;
    ASSERT_TRUE(next(text));
    EXPECT_EQ(text, "A");
    ASSERT_TRUE(next(text));
    EXPECT_EQ(text, "B");
    // A short 100 ms wait: nothing more comes, and the reads have seen the close.
    EXPECT_FALSE(next(text, 100));
    EXPECT_FALSE(c_.link.isOpen());
}

} // namespace
