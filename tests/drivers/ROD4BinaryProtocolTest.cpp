// The binary reader on a real TCP link to a loopback peer that sends hand-written frames.
#include "drivers/rod4/ROD4BinaryProtocol.h"
#include "LoopbackPeer.h"
#include "sys/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using Leuze::ROD4::ROD4BinaryProtocol;
using testsupport::ConnectedLink;

namespace {

// Type 0x14 (checksum 0x15) and a scan telegram numbered 0x01020304 with the values 4500 and 4000.
const std::string kType14("\x00\x00\x14\x01\x15\x00\x00\x00", 8);
const std::string
    kScan("\x00\x00\x23\x01\x01\xFE\x02\xFE\x03\xFE\x04\xFE\x01\x01\x09\x01\x0A\x11\x94\x0F\xA1\x0F"
          "\x00\x00\x00",
          25);

class BinaryProtocolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(c_.link.isOpen());
        protocol_.setConnection(&c_.link);
    }

    ConnectedLink c_;
    ROD4BinaryProtocol protocol_;
};

TEST_F(BinaryProtocolTest, SendsBinaryOutputCommands)
{
    EXPECT_TRUE(protocol_.sendBinaryOutput(true));
    EXPECT_TRUE(protocol_.sendBinaryOutput(false));
    EXPECT_EQ(c_.peer.receive(50), "\x02SB+\x03\x02SB-\x03");
    ROD4BinaryProtocol unconnected;
    EXPECT_FALSE(unconnected.sendBinaryOutput(true));
}

TEST_F(BinaryProtocolTest, ReadsTelegramsOfOneWriteOneByOne)
{
    ASSERT_TRUE(c_.peer.send("\x02SB+\x03" + kScan + kType14));
    const auto scan = protocol_.readTelegram();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->scanNumber, 0x01020304u);
    EXPECT_EQ(scan->values, (std::vector<uint16_t>{4500, 4000}));
    const auto plain = protocol_.readTelegram();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, 0x14);
}

TEST_F(BinaryProtocolTest, WaitsForTheRestOfATelegram)
{
    // The first two bytes alone, then the rest a little later: the start must survive the wait.
    ASSERT_TRUE(c_.peer.send(kScan.substr(0, 2)));
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        c_.peer.send(kScan.substr(2));
    });
    const auto scan = protocol_.readTelegram();
    later.join();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->scanNumber, 0x01020304u);
}

TEST_F(BinaryProtocolTest, StalledStreamGivesUpWithoutSpinning)
{
    // Half a telegram and then silence: the reader sleeps in rounds on the link and gives up.
    ASSERT_TRUE(c_.peer.send(kScan.substr(0, 10)));
    ASSERT_TRUE(c_.link.waitReadable(2000));
    const double cpu = testsupport::ThreadCpuSeconds();
    const double start = sys::Now();
    EXPECT_FALSE(protocol_.readTelegram());
    const double elapsed = sys::Now() - start;
    EXPECT_GE(elapsed, 0.9) << "1000 rounds of 1 ms";
    EXPECT_LT(testsupport::ThreadCpuSeconds() - cpu, elapsed / 4);
    EXPECT_EQ(protocol_.bufferedBytes(), 10) << "the start is kept for when the stream resumes";

    ASSERT_TRUE(c_.peer.send(kScan.substr(10)));
    const auto scan = protocol_.readTelegram();
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->scanNumber, 0x01020304u);
}

TEST_F(BinaryProtocolTest, FullBufferWithoutTelegramIsEmptied)
{
    // A frame start followed by more bytes than any telegram has and no frame end. Kept, the full
    // buffer would block every later telegram; emptied, the next one comes through.
    protocol_.setRoundWaitMs(0);
    ASSERT_TRUE(c_.peer.send(std::string("\x00\x00\x23\x01", 4) +
                             std::string(ROD4BinaryProtocol::kBufferSize, '\x11') + kType14));
    std::unique_ptr<Leuze::ROD4::BinaryTelegram> t;
    for (int i = 0; i < 100 && !t; ++i)
        t = protocol_.readTelegram();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, 0x14);
}

// The acquisition's poll: what has come, never a wait; the answers to commands in between are no
// telegrams, and a telegram cut in two comes whole once its rest is there.
TEST_F(BinaryProtocolTest, PollTakesWhatHasComeAndNeverWaits)
{
    Leuze::ROD4::BinaryTelegram t;
    EXPECT_FALSE(protocol_.pollTelegram(t));
    ASSERT_TRUE(c_.peer.send("\x02SB+\x03" + kScan + kType14 + kScan.substr(0, 7)));
    ASSERT_TRUE(c_.link.waitReadable(2000));
    std::vector<int> types;
    for (int i = 0; i < 50 && types.size() < 2; ++i) {
        while (protocol_.pollTelegram(t))
            types.push_back(t.type);
        c_.link.waitReadable(20);
    }
    EXPECT_EQ(types, (std::vector<int>{0x23, 0x14}));
    EXPECT_EQ(protocol_.bufferedBytes(), 7);
    EXPECT_FALSE(protocol_.pollTelegram(t));

    ASSERT_TRUE(c_.peer.send(kScan.substr(7)));
    ASSERT_TRUE(c_.link.waitReadable(2000));
    bool whole = false;
    for (int i = 0; i < 50 && !whole; ++i) {
        whole = protocol_.pollTelegram(t);
        c_.link.waitReadable(20);
    }
    ASSERT_TRUE(whole);
    EXPECT_EQ(t.scanNumber, 0x01020304u);
    EXPECT_EQ(t.values, (std::vector<uint16_t>{4500, 4000}));
}

TEST_F(BinaryProtocolTest, ClosedLinkEndsTheReadAtOnce)
{
    c_.peer.close();
    const double start = sys::Now();
    for (int i = 0; i < 3 && c_.link.isOpen(); ++i)
        EXPECT_FALSE(protocol_.readTelegram());
    EXPECT_FALSE(c_.link.isOpen());
    EXPECT_FALSE(protocol_.readTelegram());
    EXPECT_LT(sys::Now() - start, 0.5);
}

} // namespace
