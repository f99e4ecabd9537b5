// The lane-exit devices of the lane server: their commands and status, the settings written for them,
// and the lane model's axles and masses behind the axle sensor and the scale.
#include "config/SettingsFormats.h"
#include "sim/VehicleKinds.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "twins/HttpRequest.h"
#include "twins/LaneServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using twins::LaneServer;

namespace {

// Checks that the reply starts with "ok " and parses the rest as a JSON object; min keeps substr
// from throwing on a reply shorter than three characters, and text that isn't a JSON object gives
// an empty object.
QJsonObject JsonAfterOk(const std::string& reply)
{
    EXPECT_EQ(reply.substr(0, 3), "ok ") << reply;
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(std::min<size_t>(3, reply.size()))))
        .object();
}

TEST(LaneExitDevices, CommandsStatusAndSettings)
{
    testsupport::WorkingDir dir;
    twins::LaneServerOptions o;
    // Port 0 lets the system choose each scanner's port.
    o.scanners = {{{"127.0.60.3", 0}, {"127.0.60.4", 0}, {"127.0.60.5", 0}}};
    o.ledLink = dir.file("ttyLED").toStdString();
    o.axleLink = dir.file("ttyAXLE").toStdString();
    o.weightLink = dir.file("ttyWEIGHT").toStdString();
    // Only cameras 1 and 2 are set up, so camera(3) is null: the index counts from 1 over
    // cameras[0] and cameras[1].
    o.cameras[0] = twins::LaneEndpoint{"127.0.61.1", 0};
    o.cameras[1] = twins::LaneEndpoint{"127.0.61.2", 0};
    LaneServer server(o, {});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_TRUE(server.led() && server.axle() && server.weight() && server.camera(1) && server.camera(2));
    EXPECT_EQ(server.camera(3), nullptr);

    const QJsonObject description = server.Description();
    EXPECT_EQ(description["led"].toString(), dir.file("ttyLED"));
    EXPECT_EQ(description["camera1"].toString(),
              QStringLiteral("127.0.61.1:%1").arg(server.camera(1)->port()));

    // The reply lists the faults in a fixed order, garbage before slow, whatever order the command
    // gave.
    EXPECT_EQ(server.Execute("fault camera1 slow:200 garbage"), "ok camera1 garbage slow:200");
    EXPECT_TRUE(server.camera(1)->faults().garbage);
    EXPECT_EQ(server.Execute("fault camera1 none"), "ok camera1 none");
    // rfind(…, 0) == 0 tests that the reply starts with "error": an unknown fault and a slow delay
    // that is no number are both refused.
    EXPECT_EQ(server.Execute("fault camera2 bogus").rfind("error", 0), 0u);
    EXPECT_EQ(server.Execute("fault camera2 slow:x").rfind("error", 0), 0u);
    EXPECT_EQ(server.Execute("stop camera2"), "ok camera2=offline");
    QJsonObject status = JsonAfterOk(server.Execute("status"));
    EXPECT_FALSE(status["camera2"].toObject()["online"].toBool());
    EXPECT_TRUE(status["camera1"].toObject()["online"].toBool());
    EXPECT_EQ(server.Execute("start camera2"), "ok camera2=online");
    status = JsonAfterOk(server.Execute("status"));
    EXPECT_TRUE(status["camera2"].toObject()["online"].toBool());
    // Nothing was sent to the LED or the axle sensor, so both counters are still 0; the scale
    // reports a mass even with no vehicle on it.
    EXPECT_EQ(status["led"].toObject()["frames"].toInt(), 0);
    EXPECT_EQ(status["axle"].toObject()["letters"].toInt(), 0);
    EXPECT_TRUE(status["weight"].toObject().contains("mass"));

    const QString ini = dir.file("RAR4ezerIdarav.ini");
    // The settings are read back with the station's own INI format: the LED on its port, each
    // serial device under its COM name.
    ASSERT_TRUE(twins::WriteLaneAuxIni(ini, server));
    QSettings settings(ini, config::StationIniFormat());
    EXPECT_EQ(settings.value("LED/LEDType").toInt(), 2);
    EXPECT_EQ(settings.value("LED/LEDPort").toInt(), twins::kLaneLedPort);
    EXPECT_EQ(settings.value("SerialDevices/COM4").toString(), dir.file("ttyLED"));
    EXPECT_EQ(settings.value("SerialDevices/COM3").toString(), dir.file("ttyAXLE"));
    EXPECT_EQ(settings.value("SerialDevices/COM5").toString(), dir.file("ttyWEIGHT"));
}

TEST(LaneExitDevices, AxlesAndMassesOfTheLane)
{
    // A lane model with 500 mm of approach, the figure used in the timing check below.
    twins::LaneTraffic traffic(sim::DefaultLane(), 500);
    std::string error;
    const double start = 1000;
    ASSERT_TRUE(traffic.Add({"H11", 2000, 1, {}}, start, error)) << error;
    // The scale weighs nothing before the vehicle's start and its full 7800 just after, so the
    // mass is there from the moment it is added.
    EXPECT_EQ(traffic.ScaleMass(start - 1), 0);
    EXPECT_EQ(traffic.ScaleMass(start + 1), 7800);

    const std::vector<sim::AxleSensorEvent> events = traffic.AxleEvents(start, start + 100);
    std::string letters;
    for (const sim::AxleSensorEvent& e : events)
        letters += e.letter;
    // Three letters for each axle in the order B, C, A, two axles in all, and the events come
    // sorted by time.
    EXPECT_EQ(letters, "BCABCA");
    EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                               [](const auto& a, const auto& b) { return a.time < b.time; }));
    EXPECT_DOUBLE_EQ(traffic.NextAxleEvent(start), events.front().time);
    // An event at exactly the start of the span is not returned again, so reading on from the last
    // event's time gives nothing new.
    EXPECT_TRUE(traffic.AxleEvents(events.back().time, start + 100).empty());
    // The first tyre's "A" when its axle (1400 mm behind the front) is over the sensor in the side plane:
    // the front has come 500 + 1400 mm at about 2 m/s.
    EXPECT_NEAR(events[2].time - start, 1.9 / 2.0, 0.05);

    // Every vehicle kind must make a model with at least two axles, axle stations in ascending
    // order and a positive kerb mass.
    for (const std::string& kind : sim::VehicleKinds()) {
        SCOPED_TRACE(kind);
        const auto v = sim::MakeVehicle(kind);
        ASSERT_TRUE(v);
        EXPECT_GE(v->truth.axleStations.size(), 2u);
        EXPECT_TRUE(std::is_sorted(v->truth.axleStations.begin(), v->truth.axleStations.end()));
        EXPECT_GT(v->truth.kerbMass, 0);
    }
}

TEST(LaneExitDevices, CameraRequestHeads)
{
    using twins::http::ParseRequest;
    using twins::http::ParseStatus;
    const std::string head = "GET /snapshot.jpg HTTP/1.1\r\nHost: a\r\nAccept: x\r\nAccept: y\r\n\r\n";
    const auto ok = ParseRequest(head + "rest");
    ASSERT_EQ(ok.status, ParseStatus::Complete);
    EXPECT_EQ(ok.request.target, "/snapshot.jpg");
    // Repeated headers are joined with ", ", and the lookup ignores case.
    EXPECT_EQ(ok.request.header("accept"), "x, y");
    // consumed ends at the blank line, so the "rest" after the head stays with the caller.
    EXPECT_EQ(ok.consumed, head.size());
    EXPECT_EQ(ParseRequest("GET / HTTP/1.1\r\nHost: a\r\n").status, ParseStatus::Incomplete);
    // 9000 bytes with no line end are Bad, not Incomplete: the head's size is bounded.
    EXPECT_EQ(ParseRequest(std::string(9000, 'a')).status, ParseStatus::Bad);
    for (const char* bad : {"GET /\r\n\r\n", "GET / HTTP/2\r\n\r\n", "G T / HTTP/1.1\r\n\r\n",
                            "GET / HTTP/1.1\r\nNo colon\r\n\r\n", "GET / HTTP/1.1\r\nA\x01: b\r\n\r\n"})
        EXPECT_EQ(ParseRequest(bad).status, ParseStatus::Bad) << bad;

    // Quoted values lose their quotes and escapes; unquoted tokens are kept as they stand.
    const auto digest = twins::http::ParseDigest(R"(Digest username="a\"b", nc=00000001, qop=auth)");
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->at("username"), "a\"b");
    EXPECT_EQ(digest->at("nc"), "00000001");
    EXPECT_FALSE(twins::http::ParseDigest(R"(Basic YTpi)"));
    // A quoted value with no closing quote fails the whole header.
    EXPECT_FALSE(twins::http::ParseDigest(R"(Digest username="open)"));
}

} // namespace
