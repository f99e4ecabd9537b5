// The distance-sensor reader against the simulated sensor over a pseudo-terminal.
#include "drivers/serial/OdsReader.h"
#include "SerialTestSupport.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"
#include "twins/OdsTwin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using serial::OdsReader;

namespace {

constexpr int kPort = 2;

class OdsReaderTest : public ::testing::Test
{
protected:
    void serve(twins::OdsTwinOptions options)
    {
        twin_ = std::make_unique<twins::OdsTwin>(std::move(options));
        std::string error;
        ASSERT_TRUE(twin_->openPty(error)) << error;
        serialtest::MapComPort(kPort, twin_->ptyPath());
        twin_->start();
    }

    testsupport::WorkingDir dir_;
    std::unique_ptr<twins::OdsTwin> twin_;
    OdsReader reader_;
};

TEST_F(OdsReaderTest, FollowsAnApproachingVehicleDespiteFaults)
{
    struct Case
    {
        const char* name;
        twins::OdsFaults faults;
    } cases[] = {{"clean", {}},
                 {"readings cut short", {.shortEvery = 3}},
                 {"line noise", {.noiseEvery = 4}},
                 {"split readings", {.split = true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1 m/s towards the sensor from 22 m.
        const double t0 = sys::Now();
        twins::OdsTwinOptions options;
        options.faults = c.faults;
        options.distance = [t0](double now) { return int(22000 - 1000 * (now - t0)); };
        serve(options);
        ASSERT_TRUE(reader_.start());
        EXPECT_TRUE(reader_.isOpen());
        ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.readings() >= 25; }, 5.0));
        // A reading or two behind the sensor, more on a busy machine.
        EXPECT_NEAR(reader_.distance(), twin_->lastDistance(), 300);
        // The speed of one step is coarse (1 mm readings, irregular reads); averaged it is right.
        const int d0 = reader_.distance();
        const double s0 = sys::Now();
        ASSERT_TRUE(serialtest::WaitFor([&] { return sys::Now() - s0 > 0.5; }, 2.0));
        EXPECT_NEAR((d0 - reader_.distance()) / (sys::Now() - s0), 1000, 250);
        EXPECT_TRUE(std::isfinite(reader_.speed()));
        reader_.stop();
        EXPECT_FALSE(reader_.running());
        EXPECT_FALSE(reader_.isOpen());
        twin_.reset();
    }
}

TEST_F(OdsReaderTest, SpeedOfAConstantApproach)
{
    const double t0 = sys::Now();
    twins::OdsTwinOptions options;
    options.rateHz = 20;
    options.distance = [t0](double now) { return int(20000 - 2000 * (now - t0)); };
    serve(options);
    ASSERT_TRUE(reader_.start());
    ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.readings() >= 3; }, 5.0));
    // 100 mm per reading at 20 readings per second; each speed sees the jitter of its two reads, their
    // middle does not.
    std::vector<double> speeds;
    for (int i = 0; i < 40; ++i) {
        speeds.push_back(reader_.speed());
        sys::SleepMs(25);
    }
    std::nth_element(speeds.begin(), speeds.begin() + 20, speeds.end());
    EXPECT_NEAR(speeds[20], 2000, 600);
}

TEST_F(OdsReaderTest, SilentSensorAndMissingPort)
{
    twins::OdsTwinOptions options;
    options.faults.silent = true;
    serve(options);
    ASSERT_TRUE(reader_.start());
    serialtest::WaitFor([] { return false; }, 0.2);
    EXPECT_EQ(reader_.readings(), 0);
    EXPECT_EQ(reader_.distance(), 0);
    reader_.stop();

    serialtest::MapComPort(kPort, "/dev/kestran-no-such-port");
    EXPECT_FALSE(reader_.start());
    EXPECT_FALSE(reader_.isOpen());
    EXPECT_FALSE(reader_.running());
}

// A sensor that falls silent is lost: no reading stands for it until it sends again, and its port is
// opened again by itself.
TEST_F(OdsReaderTest, SilentSensorIsLostAndComesBack)
{
    serve({});
    serial::SerialLinkWaits waits;
    waits.silenceMs = 300;
    waits.reconnectFirstMs = 100;
    waits.reconnectLongestMs = 200;
    reader_.setLinkWaits(waits);
    ASSERT_TRUE(reader_.start());
    ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.readings() > 2; }, 5.0));
    EXPECT_TRUE(reader_.linkUp());
    EXPECT_EQ(reader_.readingAt(sys::Now()), 25000);

    twins::OdsFaults silent;
    silent.silent = true;
    twin_->setFaults(silent);
    ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.linkLosses() == 1; }, 5.0));
    EXPECT_FALSE(reader_.reading()) << "a lost sensor reads nothing";
    EXPECT_FALSE(reader_.readingAt(sys::Now()));

    twin_->setFaults({});
    ASSERT_TRUE(serialtest::WaitFor([&] { return reader_.reconnections() >= 1 && reader_.linkUp(); }, 5.0));
    const long long before = reader_.readings();
    EXPECT_TRUE(serialtest::WaitFor([&] { return reader_.readings() > before + 2; }, 5.0));
}

TEST_F(OdsReaderTest, ConfiguredPortAndBaudRate)
{
    serve({});
    serialtest::MapComPort(9, twin_->ptyPath());
    serialtest::SetIni("ODS", "ComPort", "COM9");
    serialtest::SetIni("ODS", "Baudrate", "57600");
    ASSERT_TRUE(reader_.start());
    EXPECT_TRUE(serialtest::WaitFor([&] { return reader_.distance() == 25000; }, 2.0));
    // A rate the port cannot take keeps the port at 115200 and reading.
    reader_.stop();
    serialtest::SetIni("ODS", "Baudrate", "fast");
    ASSERT_TRUE(reader_.start());
    EXPECT_TRUE(serialtest::WaitFor([&] { return reader_.readings() > 2; }, 2.0));
}

} // namespace
