// The lane server in-process: three scanner twins over one lane, read by the drivers' own links and
// ASCII protocol, driven by the lane's text commands.
#include "twins/LaneServer.h"
#include "config/Gbk.h"
#include "config/SettingsFormats.h"
#include "sim/Lane.h"
#include "sim/LaneModel.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "sys/Wake.h"
#include "twins/LaneControl.h"
#include "twins/ScannerClient.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <unistd.h>

using testsupport::ScannerClient;
using twins::LaneScanner;
using twins::LaneServer;

namespace {

// Checks that the reply starts with "ok " and parses the rest as a JSON object; min keeps substr
// from throwing on a reply shorter than three characters, and anything that isn't a JSON object
// gives an empty object.
QJsonObject JsonAfterOk(const std::string& reply)
{
    EXPECT_EQ(reply.substr(0, 3), "ok ") << reply;
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.substr(std::min<size_t>(3, reply.size()))))
        .object();
}

class LaneServerOverTcp : public ::testing::Test
{
protected:
    // All three scanners take one port; 0 lets the system choose one for each. rateHz is the
    // number of scans per second.
    void start(double rateHz, uint16_t port = 0)
    {
        options_.scanners = {{{"127.0.60.3", port}, {"127.0.60.4", port}, {"127.0.60.5", port}}};
        options_.rateHz = rateHz;
        // The vehicle appears where the front scanner already sees it, so that a pass takes little time.
        options_.approachMm = 1000;
        // The event callback may run on a server thread, so events_ is kept under eventsMutex_;
        // events() returns a copy taken under the lock.
        server_ = std::make_unique<LaneServer>(options_, [this](const std::string& line) {
            std::lock_guard lock(eventsMutex_);
            events_.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(server_->Start(error)) << error;
    }

    // A client reading the scanner's window as the station's settings for this lane give it.
    std::unique_ptr<ScannerClient> client(LaneScanner s) const
    {
        // Each client reads only the window of beams the lane's settings give its scanner.
        const sim::Lane& lane = options_.lane;
        const auto& e = server_->endpoint(s);
        if (s == LaneScanner::Front)
            return std::make_unique<ScannerClient>(e.address, e.port, lane.front.startBeam,
                                                   lane.front.endBeam);
        const sim::SideScannerSetup& side = s == LaneScanner::Left ? lane.left : lane.right;
        return std::make_unique<ScannerClient>(e.address, e.port, side.startBeam, side.endBeam);
    }

    std::vector<std::string> events()
    {
        std::lock_guard lock(eventsMutex_);
        return events_;
    }

    twins::LaneServerOptions options_;
    std::unique_ptr<LaneServer> server_;
    std::mutex eventsMutex_;
    std::vector<std::string> events_;
};

// When each side scanner first and last saw an object (arrival times), and whether its last scan is
// the empty lane again.
struct SideView
{
    // -1 means no scan showed an object.
    double first = -1, last = -1;
    int objectScans = 0;
    bool endsOnBackground = false;
};

// Counts the scans in which DetectSideObject finds an object and keeps the first and last arrival
// times. The lane counts as empty again only if the last scan has as many ranges as the background
// and each lies within noise + 1 of it.
SideView ViewOf(const ScannerClient& c, const sim::SideScannerSetup& setup, int noise)
{
    const std::vector<int> background = sim::SideBackground(setup);
    SideView v;
    for (const auto& s : c.scans) {
        if (!sim::DetectSideObject(setup, background, s.ranges, 5))
            continue;
        ++v.objectScans;
        if (v.first < 0)
            v.first = s.arrived;
        v.last = s.arrived;
    }
    if (!c.scans.empty()) {
        const auto& r = c.scans.back().ranges;
        v.endsOnBackground = r.size() == background.size();
        for (size_t i = 0; i < r.size() && v.endsOnBackground; ++i)
            v.endsOnBackground = std::abs(int(r[i]) - background[i]) <= noise + 1;
    }
    return v;
}

TEST_F(LaneServerOverTcp, ThreeScannersSeeTheVehicleTogether)
{
    start(100);
    auto left = client(LaneScanner::Left);
    auto right = client(LaneScanner::Right);
    auto front = client(LaneScanner::Front);
    ASSERT_TRUE(left->Connect() && right->Connect() && front->Connect());
    const std::vector<ScannerClient*> all{left.get(), right.get(), front.get()};
    // At least five scans from each scanner show that all three links run before the vehicle is
    // driven.
    ASSERT_TRUE(testsupport::ReadScans(all, 5.0, [&] {
        return left->scans.size() >= 5 && right->scans.size() >= 5 && front->scans.size() >= 5;
    }));

    // Kind, speed and seed; the reply is the vehicle's JSON report with the times it reaches the
    // gate, clears it and leaves.
    const QJsonObject vehicle = JsonAfterOk(server_->Execute("drive K33 5000 3"));
    EXPECT_EQ(vehicle["event"].toString(), "vehicle");
    EXPECT_EQ(vehicle["kind"].toString(), "K33");
    EXPECT_EQ(vehicle["length"].toInt(), 4700);
    const double gate = vehicle["gateClock"].toDouble();
    const double clear = vehicle["clearClock"].toDouble();
    const double leave = vehicle["leaveClock"].toDouble();
    // Reads on until 0.3 s after the vehicle has left, so the empty lane after it is in the scans.
    ASSERT_TRUE(testsupport::ReadScans(all, 10.0, [&] { return sys::Now() > leave + 0.3; }));

    const int noise = options_.lane.rangeNoise;
    const SideView l = ViewOf(*left, options_.lane.left, noise);
    const SideView r = ViewOf(*right, options_.lane.right, noise);
    ASSERT_GT(l.objectScans, 50) << "about 0.9 s in the gate at 100 scans per second";
    ASSERT_GT(r.objectScans, 50);
    // Arrival times carry the delivery's delay, about the same for every scanner.
    EXPECT_NEAR(l.first, r.first, 0.15) << "both sides see the front arrive together";
    // Each side sees the front first at about the gate time and last at about the clear time.
    EXPECT_NEAR(l.first, gate, 0.25);
    EXPECT_NEAR(l.last, r.last, 0.15);
    EXPECT_NEAR(l.last, clear, 0.25);
    EXPECT_TRUE(l.endsOnBackground) << "the empty lane after the vehicle";
    EXPECT_TRUE(r.endsOnBackground);

    // The front scanner's distance as its driver derives it: far while the vehicle approaches, about
    // Front2Start when the sides first see it, smaller while it drives on, none once it has gone.
    const sim::FrontScannerSetup& f = options_.lane.front;
    const std::vector<int> frontBackground = sim::FrontBackground(f);
    std::vector<std::pair<double, int>> distances;
    for (const auto& s : front->scans) {
        if (const auto d = sim::DetectFrontObject(f, frontBackground, s.ranges))
            distances.emplace_back(s.arrived, *d);
    }
    ASSERT_GT(distances.size(), 50u);
    // The distance falls by more than 4000 mm from the first detection to the last.
    EXPECT_GT(distances.front().second, distances.back().second + 4000);
    // The front reading whose arrival is nearest to the moment the left side first saw the
    // vehicle.
    const auto atGate =
        std::min_element(distances.begin(), distances.end(), [&](const auto& a, const auto& b) {
            return std::fabs(a.first - l.first) < std::fabs(b.first - l.first);
        });
    // At that moment the front should be near the side plane, within 600 mm.
    EXPECT_NEAR(atGate->second, f.toSidePlane, 600);
    // The last front scan shows no object.
    EXPECT_FALSE(sim::DetectFrontObject(f, frontBackground, front->scans.back().ranges));

    const auto e = events();
    ASSERT_EQ(e.size(), 1u) << "the vehicle; its going is reported by the next Tick";
    // Tick reports the going of a vehicle whose leave time has passed, as a second event named
    // "left".
    server_->Tick(sys::Now());
    const auto after = events();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(after[1])).object()["event"].toString(),
              "left");
}

TEST_F(LaneServerOverTcp, CommandsAnswerOneLineEach)
{
    start(25);
    struct Case
    {
        const char* command;
        const char* reply; // the reply starts with this
    };
    // The order matters: "stop front" comes before "start front", and a second start answers the
    // same as the first. "fault all none" clears the faults set just before it.
    const Case cases[] = {
        {"", ""},
        {"help", "ok commands:"},
        {"drive", "error usage"},
        {"drive X99", "error unknown kind X99"},
        {"drive K33 fast", "error speed is not a number"},
        {"drive K33 50", "error speed must be"},
        {"drive K33 1111 -1", "error seed"},
        {"drive B12 1111 1 21500", "error a vehicle of 21500 mm"},
        {"drive K33 1111 1 4000 5", "error usage"},
        {"fault left split garbage:3", "ok left=garbage:3 split"},
        {"fault all none", "ok left=none right=none front=none"},
        {"fault middle split", "error no scanner middle"},
        {"fault left melt", "error unknown fault melt"},
        {"fault left", "error usage"},
        {"stop", "error usage"},
        {"stop middle", "error no scanner middle"},
        {"stop front", "ok front=offline"},
        {"start front", "ok front=online"},
        {"start front", "ok front=online"},
        {"status now", "error unknown command"},
        {"frobnicate", "error unknown command (help lists them): frobnicate"},
    };
    for (const Case& c : cases) {
        const std::string reply = server_->Execute(c.command);
        // Only the reply's start is compared, so the empty command checks no more than that its
        // reply is one line.
        EXPECT_EQ(reply.substr(0, std::strlen(c.reply)), c.reply) << c.command << " -> " << reply;
        EXPECT_EQ(reply.find('\n'), std::string::npos);
    }
    EXPECT_TRUE(events().empty()) << "no vehicle was driven";
    EXPECT_FALSE(server_->quitRequested());
    // quitRequested turns true only after "quit".
    EXPECT_EQ(server_->Execute("quit"), "ok bye");
    EXPECT_TRUE(server_->quitRequested());
}

TEST_F(LaneServerOverTcp, StatusCountsScansPerScanner)
{
    start(100);
    auto left = client(LaneScanner::Left);
    ASSERT_TRUE(left->Connect());
    ASSERT_TRUE(testsupport::ReadScans({left.get()}, 5.0, [&] { return left->scans.size() >= 20; }));
    // Stops the scanner from sending; scans already on their way still arrive.
    ASSERT_TRUE(left->SendStop());
    // The scans sent before the scanner took the stop arrive; then nothing more.
    testsupport::ReadScans({left.get()}, 0.3, [] { return false; });

    const QJsonObject status = JsonAfterOk(server_->Execute("status"));
    const QJsonObject l = status["left"].toObject();
    // The count in the status equals what the client received, so the server counts only scans it
    // has sent.
    EXPECT_EQ(l["scans"].toInteger(), qint64(left->scans.size()));
    EXPECT_TRUE(l["client"].toBool());
    EXPECT_FALSE(l["sending"].toBool());
    EXPECT_TRUE(l["online"].toBool());
    EXPECT_EQ(l["connections"].toInt(), 1);
    EXPECT_EQ(l["faults"].toString(), "none");
    EXPECT_EQ(status["right"].toObject()["scans"].toInteger(), 0) << "nobody asked the right scanner";
    // Scan numbers run 1, 2, 3… with no gap.
    std::vector<int> expected(left->scans.size());
    std::iota(expected.begin(), expected.end(), 1);
    EXPECT_EQ(testsupport::ScanNumbers(*left), expected);
}

TEST_F(LaneServerOverTcp, StoppedScannerComesBackCountingOn)
{
    start(100);
    auto left = client(LaneScanner::Left);
    ASSERT_TRUE(left->Connect());
    ASSERT_TRUE(testsupport::ReadScans({left.get()}, 5.0, [&] { return left->scans.size() >= 5; }));

    EXPECT_EQ(server_->Execute("stop left"), "ok left=offline");
    // Stopping the scanner closes the client's link too.
    ASSERT_TRUE(testsupport::ReadScans({left.get()}, 5.0, [&] { return !left->isOpen(); }))
        << "the link goes down with the scanner";
    EXPECT_FALSE(left->Reopen()) << "nobody listens while the scanner is off line";
    EXPECT_FALSE(JsonAfterOk(server_->Execute("status"))["left"].toObject()["online"].toBool());
    // The last number before the stop, for the counting-on check.
    const int lastBefore = left->scans.back().number;

    EXPECT_EQ(server_->Execute("start left"), "ok left=online");
    ASSERT_TRUE(left->Reopen());
    const size_t before = left->scans.size();
    // Scans come again after the reopen alone, with no new start-up from the client.
    ASSERT_TRUE(testsupport::ReadScans({left.get()}, 5.0, [&] { return left->scans.size() >= before + 5; }))
        << "the scanner kept its configuration: no start-up needed";
    const auto numbers = testsupport::ScanNumbers(*left);
    EXPECT_GT(numbers[before], lastBefore) << "it counts on";
    // After the restart the numbers run on by one with no gap.
    for (size_t i = before + 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    // Two connections: the first one and the reopen.
    EXPECT_EQ(server_->twin(LaneScanner::Left).connectionsAccepted(), 2);
}

TEST_F(LaneServerOverTcp, DroppedLinkLosesOneScanAndReconnects)
{
    start(100);
    auto front = client(LaneScanner::Front);
    ASSERT_TRUE(front->Connect());
    ASSERT_TRUE(testsupport::ReadScans({front.get()}, 5.0, [&] { return front->scans.size() >= 5; }));

    // A bare "drop" is answered as "drop:once".
    EXPECT_EQ(server_->Execute("fault front drop"), "ok front=drop:once");
    ASSERT_TRUE(testsupport::ReadScans({front.get()}, 5.0, [&] { return !front->isOpen(); }));
    // The last whole scan before the link was cut.
    const int lastBefore = front->scans.back().number;
    EXPECT_EQ(JsonAfterOk(server_->Execute("status"))["front"].toObject()["faults"].toString(), "none")
        << "a single drop is used up";

    ASSERT_TRUE(front->Reopen());
    const size_t before = front->scans.size();
    ASSERT_TRUE(
        testsupport::ReadScans({front.get()}, 5.0, [&] { return front->scans.size() >= before + 5; }));
    // The scan after lastBefore was cut and is lost; the next one arrives first after the
    // reconnect.
    EXPECT_EQ(front->scans[before].number, lastBefore + 2) << "only the scan cut in half is lost";
}

TEST_F(LaneServerOverTcp, ControlLoopServesSocketAndInput)
{
    start(25);
    twins::LaneControl control(*server_, [this](const std::string& line) {
        std::lock_guard lock(eventsMutex_);
        events_.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(control.Listen({"127.0.60.1", 0}, error)) << error;
    // A pipe gives the loop an input besides the socket.
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    sys::WakeEvent stop;
    // Run serves the socket and the input on its own thread until the stop descriptor is signalled
    // or "quit" arrives.
    std::thread loop([&] { control.Run(stop.fd(), input[0]); });

    Leuze::TcpSocket link;
    link.setAddress("127.0.60.1");
    link.setPort(control.port());
    link.open();
    ASSERT_TRUE(link.isOpen());
    std::string pending;
    // Keeps partial reads in pending and returns one line without its '\n'; after 5 s, or once the
    // link has closed, it returns "(no line)".
    auto readLine = [&]() -> std::string {
        const double deadline = sys::Now() + 5.0;
        while (sys::Now() < deadline) {
            if (const size_t end = pending.find('\n'); end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            char buffer[4096];
            const int n = link.read(buffer, sizeof buffer);
            if (n > 0)
                pending.append(buffer, size_t(n));
            else if (!link.isOpen())
                break;
            else
                link.waitReadable(50);
        }
        return "(no line)";
    };
    // CRLF and LF both end a command, and the empty line is answered with nothing.
    const std::string commands = "status\r\nfault left split\n\nstop right\n";
    ASSERT_EQ(link.write(commands.data(), int(commands.size())), int(commands.size()));
    EXPECT_EQ(readLine().substr(0, 11), "ok {\"clock\"");
    EXPECT_EQ(readLine(), "ok left=split");
    EXPECT_EQ(readLine(), "ok right=offline") << "the empty line got no reply";

    // A vehicle from the input: the reply and the reports go to the output, its going reported when due.
    const std::string drive = "drive K33 20000\n";
    // A command from the input: its reply goes to the event output, not the socket.
    ASSERT_EQ(::write(input[1], drive.data(), drive.size()), ssize_t(drive.size()));
    // True if any event so far starts with the given text.
    auto has = [this](const char* start) {
        const auto e = events();
        return std::any_of(e.begin(), e.end(),
                           [start](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    const double deadline = sys::Now() + 5.0;
    // Waits up to 5 s for the report of the vehicle's going, which comes last.
    while (!has("{\"clock\"") && sys::Now() < deadline)
        link.waitReadable(20);
    EXPECT_TRUE(has("ok {"));
    EXPECT_TRUE(has("{\"approach\"")) << "the vehicle report";
    EXPECT_TRUE(has("{\"clock\"")) << "the report of its going";

    ::close(input[1]); // the end of the input does not end the loop
    // quit over the socket is answered and then ends the loop.
    ASSERT_EQ(link.write("quit\n", 5), 5);
    EXPECT_EQ(readLine(), "ok bye");
    loop.join();
    ::close(input[0]);
    EXPECT_TRUE(server_->quitRequested());
}

TEST_F(LaneServerOverTcp, StopDescriptorEndsTheControlLoop)
{
    start(25);
    // -1: the loop has no input descriptor.
    twins::LaneControl control(*server_, {});
    sys::WakeEvent stop;
    std::thread loop([&] { control.Run(stop.fd(), -1); });
    // Only the stop descriptor ends the loop here, so no quit is recorded.
    stop.Signal();
    loop.join();
    EXPECT_FALSE(server_->quitRequested());
}

TEST_F(LaneServerOverTcp, SettingsMatchTheServedLane)
{
    // A free port from the system, shared by all three scanners, since the settings hold one port
    // for both sides.
    uint16_t port = 0;
    {
        sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
        port = sys::LocalPort(probe.get());
    }
    start(25, port);
    testsupport::WorkingDir dir;
    // The station's file is GBK text; a name the operator typed stays what it was.
    const QByteArray unit = config::ToGbk(QStringLiteral("车辆外廓尺寸测量系统"));
    // An existing file with a key that must stay, an address that must be replaced and a GBK name
    // that must stay GBK.
    dir.write("RAR4ezerIdarav.ini",
              "[LED]\nLimitVelocity=1389\n[TCP]\nIPLeft=192.168.60.3\n[Station]\nUnit=" + unit + "\n");
    QString error;
    ASSERT_TRUE(twins::WriteLaneServerIni(dir.file("RAR4ezerIdarav.ini"), *server_, &error))
        << error.toStdString();

    // Plain IniFormat is enough for the ASCII keys; the GBK name is checked with the station's
    // format below.
    QSettings ini(dir.file("RAR4ezerIdarav.ini"), QSettings::IniFormat);
    EXPECT_EQ(ini.value("TCP/IPLeft").toString(), "127.0.60.3");
    EXPECT_EQ(ini.value("TCP/IPRight").toString(), "127.0.60.4");
    EXPECT_EQ(ini.value("TCP/IPFront").toString(), "127.0.60.5");
    EXPECT_EQ(ini.value("TCP/Port").toInt(), port);
    EXPECT_EQ(ini.value("TCP/FrontPort").toInt(), port) << "the front scanner's port, not the station's 2111";
    EXPECT_EQ(ini.value("Connection/Type").toString(), "TCP");
    EXPECT_EQ(ini.value("Connection/Protocol").toString(), "ASCII_POLAR");
    // 0 for the lane's default front scanner; the sweeping sensors write 2 and 3.
    EXPECT_EQ(ini.value("LidarType/Front").toInt(), 0);
    EXPECT_EQ(ini.value("Calibration/FrontStart").toInt(), options_.lane.front.startBeam);
    EXPECT_EQ(ini.value("Calibration/Front2Start").toInt(), options_.lane.front.toSidePlane);
    EXPECT_EQ(ini.value("LED/LimitVelocity").toInt(), 1389) << "other keys stay";
    QFile file(dir.file("RAR4ezerIdarav.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains(unit)) << "GBK stays GBK";
    EXPECT_FALSE(text.contains(QStringLiteral("车辆外廓尺寸测量系统").toUtf8()));
    // The station's format decodes the GBK bytes back to the same name.
    EXPECT_EQ(QSettings(dir.file("RAR4ezerIdarav.ini"), config::StationIniFormat()).value("Station/Unit"),
              QStringLiteral("车辆外廓尺寸测量系统"));

    ASSERT_TRUE(twins::WriteLaneServerIni(dir.file("new.ini"), *server_, &error)) << error.toStdString();
    // 0x0077 masks the group and other permission bits of Qt's flags; none may be set on a newly
    // created file.
    EXPECT_EQ(QFile::permissions(dir.file("new.ini")) & 0x0077, QFileDevice::Permissions())
        << "a new file is its owner's only: it holds passwords";
}

// With port 0 the system gives left and right different ports, but the settings hold one port for
// both sides, so writing them fails with a message.
TEST(LaneServerSettings, SidePortsMustAgree)
{
    twins::LaneServerOptions options;
    options.scanners = {{{"127.0.60.3", 0}, {"127.0.60.4", 0}, {"127.0.60.5", 0}}};
    LaneServer server(options, {});
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    ASSERT_NE(server.endpoint(LaneScanner::Left).port, server.endpoint(LaneScanner::Right).port);
    testsupport::WorkingDir dir;
    QString message;
    EXPECT_FALSE(twins::WriteLaneServerIni(dir.file("RAR4ezerIdarav.ini"), server, &message));
    EXPECT_TRUE(message.contains("different ports"));
}

TEST(LaneServerSettings, AnAddressInUseIsReported)
{
    // A listener already holds the right scanner's address and port.
    sys::UniqueFd taken = sys::ListenTcp(*sys::ParseIPv4("127.0.60.4"), 0, 1);
    twins::LaneServerOptions options;
    options.scanners = {{{"127.0.60.3", 0}, {"127.0.60.4", sys::LocalPort(taken.get())}, {"127.0.60.5", 0}}};
    LaneServer server(options, {});
    std::string error;
    EXPECT_FALSE(server.Start(error));
    // The error starts with the scanner's name and the address it could not take.
    EXPECT_EQ(error.rfind("right: cannot listen on 127.0.60.4:", 0), 0u) << error;
    EXPECT_FALSE(server.online(LaneScanner::Left)) << "what was started is taken down again";
}

} // namespace
