// The axle-distance sensor against its twin on a pseudo-terminal: a vehicle's tyres cross the sensor
// on the clock, the distance comes from the lane model at the moment each letter arrives.
#include "devices/aux/AxleSensor.h"
#include "drivers/SerialTestSupport.h"
#include "sim/Lane.h"
#include "sim/LaneModel.h"
#include "sim/VehicleKinds.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "twins/AxleTwin.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kPort = 3;

// A vehicle whose first axle reaches the sensor soon, fast, so that a pass takes a second or two.
struct Drive
{
    std::unique_ptr<sim::LaneModel> model;
    double clockToModel = 0;

    Drive(const char* kind, double speed)
    {
        sim::PassSchedule schedule;
        schedule.startTime = 100;
        schedule.speed = speed;
        schedule.variation = 0;
        schedule.startPosition = -200;
        model = std::make_unique<sim::LaneModel>(sim::DefaultLane(), *sim::MakeVehicle(kind), schedule, 1);
        clockToModel = schedule.startTime - (sys::Now() + 0.3);
    }
    // What the front scanner reads now.
    int distance() const { return int(model->TrueFrontDistance(sys::Now() + clockToModel)); }
    double end() const { return model->AxleSensorEvents().back().time - clockToModel; }
};

class AxleSensorTest : public ::testing::Test
{
protected:
    void serve(const Drive& drive, twins::AxleFaults faults = {})
    {
        twins::AxleTwinOptions o;
        o.faults = faults;
        o.source = twins::AxleEventsOf(drive.model->AxleSensorEvents(), drive.clockToModel);
        twin_ = std::make_unique<twins::AxleTwin>(std::move(o));
        std::string error;
        ASSERT_TRUE(twin_->openPty(error)) << error;
        serialtest::MapComPort(kPort, twin_->ptyPath());
        twin_->start();
    }

    testsupport::WorkingDir dir_;
    std::unique_ptr<twins::AxleTwin> twin_;
    aux::AxleSensor sensor_;
};

TEST_F(AxleSensorTest, AxleDistancesOfAPass)
{
    struct Case
    {
        const char* name;
        twins::AxleFaults faults;
    } cases[] = {{"clean", {}},
                 // Three letters in one read: every one of them is a sample.
                 {"letters together", {.together = true}},
                 {"line noise", {.noiseEvery = 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drive drive("B12", 6000);
        serve(drive, c.faults);
        sensor_.setDistanceSource([&drive] { return drive.distance(); });
        ASSERT_TRUE(sensor_.open(kPort, 9600));
        ASSERT_TRUE(sensor_.startSampling());
        ASSERT_TRUE(serialtest::WaitFor([&] { return sys::Now() > drive.end() + 0.2; }, 10.0));
        const std::vector<aux::AxleSample> samples = sensor_.samples();
        const std::vector<int>& stations = drive.model->vehicle().truth.axleStations;
        ASSERT_EQ(samples.size(), 3 * stations.size());
        const std::vector<aux::Axle> axles = aux::FindAxles(samples);
        ASSERT_EQ(axles.size(), stations.size());
        // At 6 m/s the distances only show that the axles come in order; how close they come to the
        // truth at a vehicle's speed is the lane's test (LanesimAuxTest).
        for (size_t i = 0; i + 1 < axles.size(); ++i)
            EXPECT_GT(axles[i].position, axles[i + 1].position) << "axle " << i + 1;
        sensor_.stopSampling();
        sensor_.clearSamples();
        sensor_.close();
        twin_.reset();
    }
}

TEST_F(AxleSensorTest, SamplingRunsFromStartToTheEndOfThePass)
{
    // 2 m/s: the first tyre's "C" comes 130 ms after its "B".
    const Drive drive("H11", 2000);
    serve(drive);
    ASSERT_TRUE(sensor_.open(kPort, 9600));
    sensor_.setDistanceSource([] { return 4321; });
    // A letter that came before the start of measuring is thrown away at the start.
    ASSERT_TRUE(serialtest::WaitFor([&] { return twin_->lettersSent() >= 1; }, 10.0));
    serialtest::WaitFor([] { return false; }, 0.02);
    ASSERT_TRUE(sensor_.startSampling());
    EXPECT_TRUE(sensor_.sampling());
    ASSERT_TRUE(serialtest::WaitFor([&] { return sys::Now() > drive.end() + 0.2; }, 10.0));
    const int sent = twin_->lettersSent();
    EXPECT_EQ(sent, 6);
    EXPECT_EQ(int(sensor_.samples().size()), sent - 1);
    for (const aux::AxleSample& s : sensor_.samples())
        EXPECT_EQ(s.distance, 4321);

    // A failed pass ends sampling too; a closed port cannot start it.
    sensor_.stopSampling();
    EXPECT_FALSE(sensor_.sampling());
    sensor_.close();
    EXPECT_FALSE(sensor_.startSampling());
    EXPECT_FALSE(sensor_.open(0, 9600));
    EXPECT_FALSE(sensor_.open(1025, 9600));
}

TEST_F(AxleSensorTest, LiveAndOfflinePassesAgree)
{
    const Drive drive("H11", 6000);
    serve(drive);
    sensor_.setDistanceSource([&drive] { return drive.distance(); });
    ASSERT_TRUE(sensor_.open(kPort, 9600));
    ASSERT_TRUE(sensor_.startSampling());
    ASSERT_TRUE(serialtest::WaitFor([&] { return sys::Now() > drive.end() + 0.2; }, 10.0));

    const QString front = dir_.file(QStringLiteral("R20240105_174803$F.rec"));
    testsupport::WriteFile(front, "F\t460\t528\t500\r\n");
    bool written = false;
    const std::vector<aux::AxleSample> live = sensor_.finishLivePass(front, &written);
    EXPECT_TRUE(written);
    EXPECT_FALSE(sensor_.sampling());
    EXPECT_TRUE(sensor_.samples().empty());
    ASSERT_EQ(live.size(), 6u);

    aux::AxleContext truck;
    truck.vehicleType = QStringLiteral("H11 重型普通货车");
    const aux::AxleFields liveFields = aux::EvaluateAxles(live, truck);
    ASSERT_TRUE(liveFields.values[0]);
    EXPECT_GT(*liveFields.values[0], 0);

    const std::vector<aux::AxleSample> offline = sensor_.finishOfflinePass(front);
    EXPECT_EQ(offline, live);
    EXPECT_EQ(aux::EvaluateAxles(offline, truck), liveFields);

    // A block that cannot be written is reported.
    sensor_.finishLivePass(dir_.file(QStringLiteral("no/such/dir/F.rec")), &written);
    EXPECT_FALSE(written);
}

} // namespace
