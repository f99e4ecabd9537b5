// The light curtain and the distance sensor of the simulated lane: what they see of the vehicles on
// it, and the lane server serving them to the station's readers through the settings it writes.
#include "drivers/serial/CmlReader.h"
#include "drivers/serial/OdsReader.h"
#include "sim/Lane.h"
#include "sim/VehicleKinds.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Sleep.h"
#include "sys/Tcp.h"
#include "twins/LaneServer.h"
#include "twins/LaneTraffic.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <bitset>

using twins::LaneTraffic;

namespace {

constexpr double kStart = 5000.0; // a clock reading; only differences matter

twins::VehicleOrder Order(const char* kind, double speed)
{
    twins::VehicleOrder order;
    order.kind = kind;
    order.speed = speed;
    return order;
}

// Counts the cleared bits over all bytes; a set bit is a clear beam. 0xFF counts 0 and 0x0F counts
// 4.
int Blocked(const std::vector<uint8_t>& beams)
{
    int blocked = 0;
    for (const uint8_t b : beams)
        blocked += 8 - int(std::bitset<8>(b).count());
    return blocked;
}

TEST(LaneSerialTwins, CurtainAndSensorFollowTheVehicles)
{
    // Traffic with 4000 mm of approach, so at kStart the vehicle is still short of the curtain.
    LaneTraffic traffic(sim::DefaultLane(), 4000);
    const sim::Lane& lane = traffic.lane();
    EXPECT_EQ(Blocked(traffic.CurtainBeams(kStart)), 0);
    EXPECT_EQ(traffic.SensorDistance(kStart), lane.front.areaX) << "nothing in front: the far end";

    std::string error;
    const auto semi = traffic.Add(Order("B12", 1000), kStart, error);
    ASSERT_TRUE(semi) << error;
    // The time at which the kingpin reaches the gate, from the vehicle's own schedule.
    const int kingpin = *semi->model->vehicle().truth.kingpinStation;
    const double atKingpin = semi->model->schedule().TimeAtPosition(kingpin);
    EXPECT_EQ(Blocked(traffic.CurtainBeams(atKingpin)), lane.curtain.beams())
        << "the coupling blocks them all";
    // The sensor reads the distance to the nearest front: the side plane minus the kingpin's
    // station, within 1 mm.
    EXPECT_NEAR(traffic.SensorDistance(atKingpin), lane.front.toSidePlane - kingpin, 1);
    EXPECT_EQ(Blocked(traffic.CurtainBeams(kStart + 1)), 0) << "still before the gate";

    // A car behind the semi-trailer: the sensor sees the nearer front, the curtain both vehicles.
    const auto car = traffic.Add(Order("K33", 1000), atKingpin, error);
    ASSERT_TRUE(car) << error;
    // The car, nearer the sensor than the semi-trailer, gives the reading, within 30 mm.
    EXPECT_NEAR(traffic.SensorDistance(atKingpin + 1), lane.front.toSidePlane - kingpin - 1000, 30);
    // One second after it was added the car blocks no beam yet, so the curtain matches the
    // semi-trailer's bytes alone.
    EXPECT_EQ(Blocked(traffic.CurtainBeams(atKingpin + 1)),
              Blocked(semi->model->LightCurtainBytes(atKingpin + 1)));
}

TEST(LaneSerialTwins, ServedToTheReadersThroughTheLanesSettings)
{
    testsupport::WorkingDir dir;
    twins::LaneServerOptions options;
    uint16_t port = 0; // the settings have one port for both side scanners
    {
        // The probe gets a free port from the system and closes at the end of the block, so all
        // three scanners can share that port.
        const sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
        port = sys::LocalPort(probe.get());
    }
    options.scanners = {{{"127.0.60.3", port}, {"127.0.60.4", port}, {"127.0.60.5", port}}};
    options.curtainLink = dir.file("ttyCML").toStdString();
    options.sensorLink = dir.file("ttyODS").toStdString();
    twins::LaneServer server(options, {});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(server.curtain() && server.sensor());
    QString iniError;
    // The readers find their serial links only through the settings written here.
    ASSERT_TRUE(twins::WriteLaneServerIni(dir.file("RAR4ezerIdarav.ini"), server, &iniError))
        << iniError.toStdString();

    serial::OdsReader ods;
    ASSERT_TRUE(ods.start());
    serial::CmlReader cml;
    // Short waits keep the test quick.
    cml.setWaits(serial::CmlWaits::Short());
    EXPECT_EQ(cml.initialize(), serial::CmlReader::InitOk);
    // 96 clear beams: the lane is empty.
    EXPECT_EQ(cml.beamStates(), std::string(96, '1'));
    const double deadline = sys::Now() + 3;
    // Waits up to 3 s for three distance readings before reading the value.
    while (ods.readings() < 3 && sys::Now() < deadline)
        sys::SleepMs(10);
    // An empty lane reads the far end of the front area.
    EXPECT_EQ(ods.distance(), options.lane.front.areaX);

    const QJsonObject status = server.Status();
    EXPECT_TRUE(status["curtain"].toObject()["outputOn"].toBool());
    EXPECT_GT(status["sensor"].toObject()["readings"].toInt(), 0);
    EXPECT_EQ(server.Description()["curtain"].toString(), dir.file("ttyCML"));
    // The readers are closed before the server is stopped.
    cml.close();
    ods.stop();
    server.Stop();
}

} // namespace
