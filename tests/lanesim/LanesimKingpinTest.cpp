// A semi-trailer driven through lanesim cml and lanesim ods on a shared clock: the readers record the
// light curtain with the distance sensor's distance, and the engine finds the kingpin in the recording
// where the lane model put it.
#include "LanesimProcess.h"
#include "drivers/SerialTestSupport.h"
#include "drivers/serial/CmlReader.h"
#include "drivers/serial/OdsReader.h"
#include "engine/Kestran.h"
#include "sim/Lane.h"
#include "sim/VehicleKinds.h"
#include "support/TempDir.h"
#include "sys/Clock.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using lanesimtest::StartServing;
using lanesimtest::Terminate;

// A box semi-trailer at 4 km/h: the distance sensor gives the distance, the light curtain records
// from the first beam it sees blocked until the vehicle is well past the kingpin.
TEST(LanesimKingpin, SemiTrailerKingpinFromTheTwins)
{
    testsupport::WorkingDir dir_;
    const std::optional<sim::Vehicle> vehicle = sim::MakeVehicle("B12");
    ASSERT_TRUE(vehicle && vehicle->truth.kingpinStation);
    const sim::Lane lane = sim::DefaultLane();
    const int kingpinDistance = lane.front.toSidePlane - *vehicle->truth.kingpinStation;

    const QString startAt = QString::number(sys::Now() + 1.5, 'f', 3);
    const QStringList drive = {"--kind", "B12", "--seed", "3", "--speed", "1111", "--start-at", startAt};
    QProcess curtain, sensor;
    ASSERT_TRUE(StartServing(curtain, QStringList{"cml", "--pty", dir_.file("ttyCML")} + drive));
    ASSERT_TRUE(StartServing(sensor, QStringList{"ods", "--pty", dir_.file("ttyODS")} + drive));
    serialtest::MapComPort(7, dir_.file("ttyCML").toStdString());
    serialtest::MapComPort(2, dir_.file("ttyODS").toStdString());

    serial::OdsReader ods;
    ASSERT_TRUE(ods.start());
    serial::CmlReader cml;
    cml.setWaits(serial::CmlWaits::Short());
    cml.setDistanceSensor(&ods); // no front scanner: the sensor stands in
    ASSERT_EQ(cml.initialize(), serial::CmlReader::InitOk);
    ASSERT_TRUE(cml.startReading());
    cml.startRecording(dir_.file("pass$"));
    ASSERT_TRUE(cml.isRecording());
    // Until the kingpin is 1.5 m past the curtain.
    EXPECT_TRUE(serialtest::WaitFor(
        [&] { return ods.readings() > 0 && ods.distance() < kingpinDistance - 1500; }, 15.0));
    cml.stopRecording();
    cml.close();
    ods.stop();
    EXPECT_EQ(Terminate(curtain), 0);
    EXPECT_EQ(Terminate(sensor), 0);

    engine::Kestran kestran;
    ASSERT_TRUE(kestran.ReadPinFile(dir_.file("pass$Pin.rec")));
    std::printf("  kingpin %d, true %d (error %d), span %d\n", kestran.KingpinPosition(), kingpinDistance,
                kestran.KingpinPosition() - kingpinDistance, kestran.KingpinSpan());
    EXPECT_NEAR(kestran.KingpinPosition(), kingpinDistance, 50);
    EXPECT_GT(kestran.KingpinSpan(), 0);
}

} // namespace
