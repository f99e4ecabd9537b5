// lanesim serve as a process: the station's settings it writes, the ready signal, the three
// scanners read by the drivers' links with no scan lost, vehicles from the command line and from
// standard input, the control socket, and a clean end.
#include "LanesimProcess.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "twins/ScannerClient.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>

using testsupport::ScannerClient;

namespace {

using lanesimtest::kLanesim;
using lanesimtest::Terminate;

// A port free on the scanners' addresses (127.0.60.3 is asked; the others are alike).
uint16_t FreePort()
{
    // The probe is closed on return, leaving the port for lanesim to take.
    sys::UniqueFd probe = sys::ListenTcp(*sys::ParseIPv4("127.0.60.3"), 0, 1);
    return sys::LocalPort(probe.get());
}

// The next line of standard output, or an empty one at the deadline or the process's end.
QByteArray ReadLine(QProcess& process, double seconds = 10.0)
{
    const double deadline = sys::Now() + seconds;
    while (!process.canReadLine() && sys::Now() < deadline) {
        // The wait stops early when no data came and the process is no longer running, so a dead
        // lane does not cost the whole wait.
        if (!process.waitForReadyRead(100) && process.state() != QProcess::Running)
            break;
    }
    // Only a whole line is returned, trimmed of its newline.
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

QJsonObject Json(const QByteArray& line)
{
    // Anything that is not a JSON object, the empty line included, gives an empty object.
    return QJsonDocument::fromJson(line).object();
}

// Starts the lane and returns its ready line.
QJsonObject StartServing(QProcess& process, const QStringList& arguments)
{
    // serve is put before the arguments; its first line must be the ready event, and an empty
    // object means it never started.
    process.start(kLanesim, QStringList{"serve"} + arguments);
    if (!process.waitForStarted(5000))
        return {};
    const QJsonObject ready = Json(ReadLine(process));
    EXPECT_EQ(ready["event"].toString(), "ready");
    return ready;
}

// One command on the control socket, its reply line.
std::string Control(const QString& endpoint, const std::string& command)
{
    // The endpoint is address:port as in the ready line; each command opens a new connection.
    const QStringList parts = endpoint.split(':');
    Leuze::TcpSocket link;
    link.setAddress(parts.value(0).toStdString().c_str());
    link.setPort(parts.value(1).toUShort());
    link.open();
    if (!link.isOpen())
        return "(no connection)";
    const std::string line = command + "\n";
    // The markers in parentheses tell a failed connection or send apart from any reply of the
    // lane.
    if (link.write(line.data(), int(line.size())) != int(line.size()))
        return "(not sent)";
    std::string reply;
    const double deadline = sys::Now() + 5.0;
    // Reading goes on until a newline arrives or 5 s pass; a closed connection ends it early.
    while (reply.find('\n') == std::string::npos && sys::Now() < deadline) {
        char buffer[4096];
        const int n = link.read(buffer, sizeof buffer);
        if (n > 0)
            reply.append(buffer, size_t(n));
        else if (!link.isOpen())
            break;
        else
            link.waitReadable(50);
    }
    // Only the first line is returned, without its newline; with no newline the whole text comes
    // back.
    return reply.substr(0, reply.find('\n'));
}

class LanesimServe : public ::testing::TestWithParam<double>
{
};

TEST_P(LanesimServe, NoScanIsLostOnAnyScanner)
{
    // The rate is 25 or 100 scans per second, from the instantiation below.
    const double rate = GetParam();
    QTemporaryDir dir;
    const QString readyFile = dir.filePath("ready.json");
    const uint16_t port = FreePort();
    QProcess lanesim;
    const QJsonObject ready = StartServing(lanesim, {"--port", QString::number(port), "--control",
                                                     "127.0.60.1:0", "--rate", QString::number(rate), "--ini",
                                                     dir.filePath("station"), "--ready-file", readyFile});
    ASSERT_FALSE(ready.isEmpty());
    QFile file(readyFile);
    // The ready file must already exist when the ready line is read, and it must hold the same
    // object.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "written before the ready line";
    EXPECT_EQ(Json(file.readAll()), ready);
    EXPECT_EQ(ready["left"].toString(), QString("127.0.60.3:%1").arg(port));
    EXPECT_EQ(ready["rate"].toDouble(), rate);

    // The clients take everything from the station's settings the lane wrote.
    const QSettings ini(ready["ini"].toString(), QSettings::IniFormat);
    // Address and port come from the TCP group and start and end from Calibration; left and right
    // share the Port key, while front has FrontPort.
    auto client = [&ini](const char* ipKey, const char* portKey, const char* start, const char* end) {
        return std::make_unique<ScannerClient>(ini.value(QString("TCP/") + ipKey).toString().toStdString(),
                                               uint16_t(ini.value(QString("TCP/") + portKey).toUInt()),
                                               ini.value(QString("Calibration/") + start).toInt(),
                                               ini.value(QString("Calibration/") + end).toInt());
    };
    auto left = client("IPLeft", "Port", "LeftStart", "LeftEnd");
    auto right = client("IPRight", "Port", "RightStart", "RightEnd");
    auto front = client("IPFront", "FrontPort", "FrontStart", "FrontEnd");
    ASSERT_TRUE(left->Connect() && right->Connect() && front->Connect());
    const std::vector<ScannerClient*> all{left.get(), right.get(), front.get()};
    // This is 1.5 seconds' worth of scans per scanner: 37 at 25 Hz and 150 at 100 Hz.
    const size_t wanted = size_t(rate * 1.5);
    ASSERT_TRUE(testsupport::ReadScans(all, 10.0, [&] {
        return left->scans.size() >= wanted && right->scans.size() >= wanted && front->scans.size() >= wanted;
    }));
    // Stopping each scanner and reading 0.3 s more collects the scans still in flight, so the
    // counts match the lane's status.
    for (ScannerClient* c : all)
        ASSERT_TRUE(c->SendStop());
    testsupport::ReadScans(all, 0.3, [] { return false; });

    const std::string reply = Control(ready["control"].toString(), "status");
    ASSERT_EQ(reply.substr(0, 3), "ok ") << reply;
    const QJsonObject status = Json(QByteArray::fromStdString(reply.substr(3)));
    const char* names[] = {"left", "right", "front"};
    for (size_t k = 0; k < all.size(); ++k) {
        SCOPED_TRACE(names[k]);
        // produced is the lane's own count; the client must hold exactly the scans 1 to produced,
        // for example 1 to 40 for 40, with no gap and no repeat.
        const qint64 produced = status[names[k]].toObject()["scans"].toInteger();
        std::vector<int> expected(static_cast<size_t>(produced));
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(testsupport::ScanNumbers(*all[k]), expected);
    }

    // quit on the control socket ends the lane with status 0 and removes the ready file.
    EXPECT_EQ(Control(ready["control"].toString(), "quit"), "ok bye");
    ASSERT_TRUE(lanesim.waitForFinished(5000));
    EXPECT_EQ(lanesim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(readyFile)) << "a later run must not find a stale ready file";
}

// Names the two runs 25Hz and 100Hz.
INSTANTIATE_TEST_SUITE_P(Rates, LanesimServe, ::testing::Values(25.0, 100.0),
                         [](const auto& info) { return std::to_string(int(info.param)) + "Hz"; });

TEST(LanesimServeVehicles, FromTheCommandLineAndStandardInput)
{
    QProcess lanesim;
    // --control none starts no control socket, so the ready event has no control key; --after 0.2
    // starts the first vehicle 0.2 s after the ready clock.
    const QJsonObject ready = StartServing(lanesim, {"--port", QString::number(FreePort()), "--control",
                                                     "none", "--approach", "1000", "--vehicle", "K33",
                                                     "--speed", "20000", "--seed", "9", "--after", "0.2"});
    ASSERT_FALSE(ready.isEmpty());
    EXPECT_FALSE(ready.contains("control"));

    const QJsonObject car = Json(ReadLine(lanesim));
    EXPECT_EQ(car["event"].toString(), "vehicle");
    EXPECT_EQ(car["kind"].toString(), "K33");
    EXPECT_EQ(car["seed"].toInt(), 9);
    EXPECT_EQ(car["speed"].toDouble(), 20000);
    EXPECT_EQ(car["frontReference"].toInt(), 22000);
    EXPECT_NEAR(car["startClock"].toDouble() - ready["clock"].toDouble(), 0.2, 0.05);
    EXPECT_NEAR(car["gateClock"].toDouble() - car["startClock"].toDouble(), 0.05, 0.01) << "1 m at 20 m/s";
    EXPECT_TRUE(car.contains("gateLocalTime"));
    // The vehicle's left event carries the same id as its report.
    const QJsonObject gone = Json(ReadLine(lanesim));
    EXPECT_EQ(gone["event"].toString(), "left");
    EXPECT_EQ(gone["id"].toInt(), car["id"].toInt());

    // A second vehicle from standard input gets id 2; the unknown command after it is answered
    // with an error line.
    lanesim.write("drive H11 5000\nbogus\n");
    const QJsonObject truck = Json(ReadLine(lanesim));
    EXPECT_EQ(truck["event"].toString(), "vehicle");
    EXPECT_EQ(truck["id"].toInt(), 2);
    EXPECT_TRUE(truck.contains("cargoInnerLength"));
    // The vehicle report comes first, then the ok reply, which holds the same JSON after its
    // three-character prefix.
    const QByteArray reply = ReadLine(lanesim);
    ASSERT_TRUE(reply.startsWith("ok {")) << reply.constData();
    EXPECT_EQ(Json(reply.mid(3)), truck) << "the reply repeats the report";
    EXPECT_TRUE(ReadLine(lanesim).startsWith("error unknown command"));

    lanesim.closeWriteChannel();
    EXPECT_EQ(Terminate(lanesim), 0) << "the end of the input does not end the lane; a signal does";
}

TEST(LanesimServeOptions, RefusesBadOptions)
{
    const QStringList cases[] = {
        {"--rate", "0"},
        {"--rate", "fast"},
        {"--protocol", "XML"},
        {"--fault", "left:melt"},
        {"--fault", "middle:split"},
        {"--speed", "1111"},
        {"--vehicle", "X99"},
        {"--vehicle", "K33", "--speed", "5"},
        {"--control", "127.0.60.1"},
        {"--control", "0.0.0.0:9100"},
        {"--front", "lane.local"},
        {"--left", "127.0.60.3:99999"},
        {"--port"},
        {"--bogus", "1"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess lanesim;
        // Every case starts from a valid base of port 0 and no control socket, so only the case's
        // own options can cause the refusal.
        lanesim.start(kLanesim, QStringList{"serve", "--port", "0", "--control", "none"} + arguments);
        ASSERT_TRUE(lanesim.waitForFinished(5000));
        EXPECT_EQ(lanesim.exitCode(), 2);
        // Refused options are caught before the ready line, so nothing reaches standard output.
        EXPECT_TRUE(lanesim.readAllStandardOutput().isEmpty()) << "never ready";
    }
}

TEST(LanesimServeOptions, AnAddressInUseEndsWithStatus1)
{
    // taken keeps listening for the whole test, so the lane cannot listen on the front address.
    sys::UniqueFd taken = sys::ListenTcp(*sys::ParseIPv4("127.0.60.5"), 0, 1);
    QProcess lanesim;
    lanesim.start(kLanesim, {"serve", "--port", "0", "--control", "none", "--front",
                             QString("127.0.60.5:%1").arg(sys::LocalPort(taken.get()))});
    ASSERT_TRUE(lanesim.waitForFinished(5000));
    // A busy address ends with status 1, unlike the status 2 of bad options.
    EXPECT_EQ(lanesim.exitCode(), 1);
    EXPECT_TRUE(lanesim.readAllStandardError().contains("front: cannot listen"));
}

} // namespace
