// The lane server with a sweeping front sensor in place of the ROD4 front scanner: the SICK and
// RSL 430 drivers follow a vehicle driven through the lane, and the station's settings lead to the
// sensor.
#include "drivers/frontsensors/RSL430Socket.h"
#include "drivers/frontsensors/SickLMSSensor.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "twins/LaneServer.h"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using twins::LaneFrontSensor;
using twins::LaneServer;

namespace {

struct Reading
{
    int distance;
    double clock;
};

// Collects the object distances the sensor publishes, with the clock at their arrival, until
// `count` of them are in or the time is up.
template <typename Sensor> std::vector<Reading> Follow(Sensor& sensor, size_t count, double seconds = 15)
{
    std::vector<Reading> readings;
    QObject::connect(&sensor, &Sensor::Scanning, [&readings](int d) {
        if (d > 0)
            readings.push_back({d, sys::Now()});
    });
    QSignalSpy spy(&sensor, &Sensor::Scanning);
    const double deadline = sys::Now() + seconds;
    while (readings.size() < count && sys::Now() < deadline)
        spy.wait(50);
    return readings;
}

twins::VehicleOrder Truck()
{
    twins::VehicleOrder truck;
    truck.kind = "H11";
    truck.speed = 2000;
    return truck;
}

class LaneWithFrontSensor : public ::testing::Test
{
protected:
    void start(LaneFrontSensor sensor, uint16_t stationPort = 0)
    {
        uint16_t port = 0;
        {
            sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
            port = sys::LocalPort(probe.get());
        }
        options_.scanners = {{{"127.0.60.3", port}, {"127.0.60.4", port}, {"127.0.60.5", 0}}};
        options_.approachMm = 1000;
        options_.frontSensor = sensor;
        options_.sweepSensor = {"127.0.60.5", 0};
        options_.station = {"127.0.0.1", stationPort};
        server_ = std::make_unique<LaneServer>(options_, nullptr);
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }

    // Every reading is the vehicle's true distance from the sensor when its scan was taken: at most
    // 20 mm less than at its arrival, and more only by what the vehicle drove while the scan was on
    // its way (300 mm: 150 ms at 2 m/s); and nearer each time.
    void expectFollowing(const std::vector<Reading>& readings) const
    {
        const auto vehicles = server_->traffic().Vehicles();
        ASSERT_EQ(vehicles.size(), 1u);
        for (size_t i = 0; i < readings.size(); ++i) {
            const double truth = vehicles[0].model->TrueSweepDistance(readings[i].clock);
            EXPECT_GE(readings[i].distance, truth - 20) << "reading " << i;
            EXPECT_LE(readings[i].distance, truth + 300) << "reading " << i;
            if (i > 0) {
                EXPECT_LE(readings[i].distance, readings[i - 1].distance + 10) << "reading " << i;
            }
        }
    }

    testsupport::WorkingDir dir_;
    twins::LaneServerOptions options_;
    std::unique_ptr<LaneServer> server_;
};

} // namespace

TEST_F(LaneWithFrontSensor, TheSickSensorFollowsAVehicle)
{
    start(LaneFrontSensor::Lms511);
    pacpus::SickLMSSensor sensor(QStringLiteral("FrontLMS511"),
                                 QString::fromStdString(options_.sweepSensor.address),
                                 server_->options().sweepSensor.port, false);
    sensor.buildBackground(options_.lane.sweep.areaX, options_.lane.sweep.height);
    sensor.startSensor();
    std::string error;
    ASSERT_TRUE(server_->Drive(Truck(), sys::Now(), error)) << error;
    const std::vector<Reading> readings = Follow(sensor, 20);
    ASSERT_EQ(readings.size(), 20u);
    expectFollowing(readings);
}

TEST_F(LaneWithFrontSensor, TheRslSensorFollowsAVehicle)
{
    RSL430Socket sensor(0);
    sensor.buildBackground(options_.lane.sweep.areaX, options_.lane.sweep.height);
    sensor.connectToServer(QStringLiteral("127.0.0.1"), 0);
    sensor.setSenderAddress(QStringLiteral("127.0.60.5"));
    start(LaneFrontSensor::Rsl430, sensor.localPort());
    std::string error;
    ASSERT_TRUE(server_->Drive(Truck(), sys::Now(), error)) << error;
    const std::vector<Reading> readings = Follow(sensor, 20);
    ASSERT_EQ(readings.size(), 20u);
    expectFollowing(readings);
}

TEST_F(LaneWithFrontSensor, SettingsLeadToTheSensor)
{
    struct Case
    {
        LaneFrontSensor sensor;
        int lidarType;
    } cases[] = {{LaneFrontSensor::Lms511, 2}, {LaneFrontSensor::Rsl430, 3}};
    for (const Case& c : cases) {
        start(c.sensor, 2111);
        dir_.write("RAR4ezerIdarav.ini", "[Calibration]\nFrontEnd=528\n");
        QString error;
        ASSERT_TRUE(twins::WriteLaneServerIni(dir_.file("RAR4ezerIdarav.ini"), *server_, &error))
            << error.toStdString();
        QSettings ini(dir_.file("RAR4ezerIdarav.ini"), QSettings::IniFormat);
        EXPECT_EQ(ini.value("LidarType/Front").toInt(), c.lidarType);
        EXPECT_EQ(ini.value("TCP/IPFront").toString(), "127.0.60.5");
        EXPECT_EQ(ini.value("TCP/FrontPort").toInt(),
                  c.sensor == LaneFrontSensor::Lms511 ? server_->options().sweepSensor.port : 2111);
        EXPECT_EQ(ini.value("Calibration/FrontX").toInt(), 25000);
        EXPECT_EQ(ini.value("Calibration/FrontY").toInt(), 5500);
        EXPECT_FALSE(ini.contains("Calibration/FrontEnd")) << "the RSL 430 tests its whole window";
        EXPECT_EQ(server_->Description()["frontSensor"].toString(),
                  QLatin1String(twins::LaneFrontSensorName(c.sensor)));
        server_.reset();
    }
}
