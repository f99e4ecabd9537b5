// The simulated light curtain's encoders and device against frames written by hand from the wire
// format, and against the reader's frame cutter in round trips.
#include "drivers/serial/CmlFrames.h"
#include "twins/CmlDevice.h"
#include "twins/CmlEncoding.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace twins;

namespace {

std::string S(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += char(b);
    return out;
}

template <size_t N> std::string S(const std::array<std::uint8_t, N>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> U(const std::string& s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(CmlEncoding, TheStationsConfigurationFramesCarryTheirCrc)
{
    // Rebuilt from their contents with the twin's CRC: the last two bytes must come out the same.
    for (const auto frame : serial::cml::ConfigurationFrames()) {
        const std::string bytes(frame.begin(), frame.end());
        EXPECT_EQ(cml::ModbusFrame(std::uint8_t(bytes[0]), std::uint8_t(bytes[1]),
                                   U(bytes.substr(2, bytes.size() - 4))),
                  bytes);
    }
    // A textbook example: read 2 holding registers from 0x0000 of slave 1 is 01 03 00 00 00 02 C4 0B.
    EXPECT_EQ(cml::ModbusFrame(1, 3, U(S({0, 0, 0, 2}))),
              S({0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
}

TEST(CmlEncoding, CurtainFrameLayout)
{
    const std::string beams = S({0xFF, 0x00, 0x81});
    std::string expected = S({0x20, 0x07, 0x03, 0xFF, 0x00, 0x81});
    expected.resize(34, '\0');
    EXPECT_EQ(cml::CurtainFrame(7, U(beams)), expected);
    EXPECT_EQ(cml::CurtainFrame(1, U(std::string(40, '\x55'))).size(), 34u)
        << "beams that do not fit are left out";
    EXPECT_EQ(cml::CurtainFrame(1, U(std::string(40, '\x55')))[2], 31);
}

TEST(CmlEncoding, FramesRoundTripThroughTheReadersCutter)
{
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> sent;
    std::string stream;
    for (int i = 0; i < 500; ++i) {
        std::vector<std::uint8_t> beams(12);
        for (auto& b : beams)
            b = std::uint8_t(random() % 3 == 0 ? 0xFF : random());
        sent.push_back(beams);
        stream += cml::CurtainFrame(1, beams);
    }
    // Cut into random reads; each decoded frame must be one that was sent, in order.
    serial::cml::FrameCutter cutter;
    std::vector<std::uint8_t> beams;
    size_t next = 0;
    int decoded = 0;
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min<size_t>(1 + random() % 80, stream.size() - at);
        if (cutter.Append(U(stream.substr(at, n)), 12, beams)) {
            while (next < sent.size() && sent[next] != beams)
                ++next;
            ASSERT_LT(next, sent.size()) << "a frame that was never sent";
            ++next;
            ++decoded;
        }
        at += n;
    }
    EXPECT_GT(decoded, 150) << "of 500 frames in reads of up to 80 bytes";
}

TEST(CmlDevice, AnswersTheConfigurationAndSwitchesTheOutputOn)
{
    CmlDevice device;
    EXPECT_FALSE(device.outputOn());
    const std::string output = S(serial::cml::kConfigureOutput);
    const std::string serialSetup = S(serial::cml::kConfigureSerial);
    const std::string on = S(serial::cml::kOutputOn);

    // Answers worked out by hand (CRC of the six bytes before it).
    EXPECT_EQ(device.receive(output), S({0x01, 0x10, 0x00, 0x48, 0x00, 0x08, 0x41, 0xD9}));
    EXPECT_EQ(device.registers().at(0x48), 0x0102);
    EXPECT_EQ(device.registers().at(0x4F), 0x0F10);
    // In pieces: answered once complete.
    EXPECT_EQ(device.receive(serialSetup.substr(0, 6)), "");
    EXPECT_EQ(device.receive(serialSetup.substr(6)), S({0x01, 0x10, 0x00, 0x84, 0x00, 0x02, 0x01, 0xE1}));
    EXPECT_EQ(device.registers().at(0x84), 0x0600);
    EXPECT_EQ(device.receive(on), on) << "a coil write is echoed";
    EXPECT_TRUE(device.outputOn());
    EXPECT_EQ(device.requestsAnswered(), 3);

    const std::string off = cml::ModbusFrame(1, 0x05, U(S({0, 0, 0, 0})));
    EXPECT_EQ(device.receive(off), off);
    EXPECT_FALSE(device.outputOn());
}

TEST(CmlDevice, SkipsWhatIsNoRequest)
{
    CmlDevice device;
    std::string on = S(serial::cml::kOutputOn);
    std::string bad = on;
    bad[7] = char(bad[7] ^ 1);
    // Noise, a request with a broken CRC, the end-of-pass bytes and a good request, all in one read.
    const std::string stream =
        S({0x55, 0xAA}) + bad + std::string(30, '\x04') + S(serial::cml::kConfigureOutput) + on;
    const std::string answers = device.receive(stream);
    EXPECT_TRUE(device.outputOn());
    EXPECT_EQ(device.requestsRejected(), 1);
    EXPECT_EQ(device.requestsAnswered(), 2);
    EXPECT_EQ(device.endOfPassBytes(), 30);
    EXPECT_EQ(answers.substr(answers.size() - 8), on);
    // A function the curtain does not know: exception 01.
    EXPECT_EQ(device.receive(cml::ModbusFrame(1, 0x03, U(S({0, 0, 0, 1})))),
              cml::ModbusFrame(1, 0x83, U(S({0x01}))));
}

} // namespace
