// The link on real loopback sockets: the test plays the control host, a recording station stands in
// for the window's operations and fields.
#include "remote/RemoteLink.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "support/SignalWait.h"
#include "support/TempDir.h"
#include "sys/Clock.h"
#include "sys/Tcp.h"
#include "sys/Udp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace remote;

namespace {

// A single object serves as both the operations and the status source. It records each operation's
// name in call order and returns the fields the test sets as status. It also runs during, so a
// test can act from inside an operation.
class RecordingStation : public StationOperations, public StatusSource
{
public:
    std::vector<std::string> calls;
    StatusFields fields;
    std::function<void(const std::string&)> during; // runs inside each operation

    void VSSystemInit() override { call("VSSystemInit"); }
    void VSSystemSystemShutdown() override { call("VSSystemSystemShutdown"); }
    void VSSystemBuildBackground() override { call("VSSystemBuildBackground"); }
    void NewMeasurement() override { call("NewMeasurement"); }
    // The selection is folded into the recorded name: type K33, check 1, axle 0 records
    // "StartMeasureFor K33 1 0".
    void StartMeasureFor(const VehicleSelection& v) override
    {
        call("StartMeasureFor " + v.typeCode + " " + std::to_string(v.checkType) + " " +
             std::to_string(v.startAxis));
    }
    void savedata() override { call("savedata"); }
    void goback() override { call("goback"); }
    void gonext() override { call("gonext"); }
    void ExitSystem() override { call("ExitSystem"); }
    // Returns the fields as they are when asked, so a change the test makes shows in the next
    // status sent.
    StatusFields hostStatus() override { return fields; }

private:
    // The name is recorded before during runs, so anything during records comes after it.
    void call(const std::string& name)
    {
        calls.push_back(name);
        if (during)
            during(name);
    }
};

// Turns the event loop in slices of up to 20 ms until done holds or the time runs out. done is
// asked once more at the end, so a condition met in the last slice still counts. Socket work the
// link does on this thread's event loop can only happen while this loop turns.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const double deadline = sys::Now() + timeoutMs / 1000.0;
    while (!done() && sys::Now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The control host's end: a socket on a loopback address of its own choosing.
struct Host
{
    // Bound to port 0, so the system chooses the port, and the constructor reads back which one.
    sys::UniqueFd fd;
    uint16_t port = 0;
    // received and fromPorts run in step: entry i of each belongs to the same datagram.
    std::vector<std::vector<uint8_t>> received;
    std::vector<uint16_t> fromPorts;

    explicit Host(const char* address = "127.0.0.1")
        : fd(sys::BindUdp(*sys::ParseIPv4(address), 0)), port(sys::LocalPort(fd.get()))
    {
    }

    void send(uint16_t stationPort, std::vector<uint8_t> bytes)
    {
        sys::SendDatagram(fd.get(), *sys::ParseIPv4("127.0.0.1"), stationPort, bytes.data(),
                          int(bytes.size()));
    }

    // Takes datagrams in a loop and stops at the first result other than Done.
    void receive()
    {
        uint8_t buffer[256];
        uint16_t from = 0;
        for (;;) {
            const sys::IoResult r = sys::ReceiveDatagram(fd.get(), buffer, sizeof buffer, nullptr, &from);
            if (r.status != sys::IoStatus::Done)
                return;
            // Keeps at most the 256 bytes the buffer holds, even when count reports more.
            received.emplace_back(buffer, buffer + std::min<int>(r.count, int(sizeof buffer)));
            fromPorts.push_back(from);
        }
    }

    // Each poll drains the socket, and the count includes datagrams received before this call.
    bool waitForStatuses(size_t count)
    {
        return WaitUntil([&] {
            receive();
            return received.size() >= count;
        });
    }
};

// Member order matters: host is built before link and before the constructor body, which reads
// host.port. The link is given station both as its operations and as its status source.
struct Fixture
{
    RecordingStation station;
    Host host;
    // Kept in a unique_ptr so a test can release it and let the link delete itself.
    std::unique_ptr<RemoteLink> link = std::make_unique<RemoteLink>(station, station);
    LinkStart started;

    explicit Fixture(LinkSettings settings = {})
    {
        if (settings.localIp.isEmpty()) {
            settings = LinkSettings{QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), host.port};
        }
        started = link->start(settings);
    }

    // Sends the datagrams and waits until `commands` of them have run.
    bool run(const std::vector<std::vector<uint8_t>>& datagrams, int commands)
    {
        // The spy is attached before anything is sent, so a command that completes at once is
        // still counted.
        QSignalSpy done(link.get(), &RemoteLink::commandDone);
        for (const auto& d : datagrams)
            host.send(link->localPort(), d);
        return testsupport::WaitForCount(done, commands);
    }
};

TEST(RemoteLink, RunsTheOperationOfEachCommand)
{
    Fixture f;
    ASSERT_TRUE(f.started.listening && f.started.sending) << f.started.problem.toStdString();
    EXPECT_TRUE(f.started.problem.isEmpty());
    // One datagram for each of the nine codes; the calls must come in the order sent, and the
    // vehicle command gives K33, check 1, axle 0.
    ASSERT_TRUE(f.run({{3}, {4}, {5}, {6}, {7, 0x4B, 0x33, 0x33, 0x01, 0x00}, {8}, {9}, {10}, {11}}, 9));
    const std::vector<std::string> expected = {"VSSystemInit",
                                               "VSSystemSystemShutdown",
                                               "VSSystemBuildBackground",
                                               "NewMeasurement",
                                               "StartMeasureFor K33 1 0",
                                               "savedata",
                                               "goback",
                                               "gonext",
                                               "ExitSystem"};
    EXPECT_EQ(f.station.calls, expected);
}

TEST(RemoteLink, CallsNothingForADatagramThatIsNoCommand)
{
    Fixture f;
    // Each of these is ignored; the init behind them shows they have all been read.
    ASSERT_TRUE(f.run({{0x00},
                       {0x0C},
                       {0xFF},
                       {},
                       {0x07},
                       {0x07, 'K', '3', '3', 0x01},
                       {0x07, 'K', '3', '3', 0x02, 0x00},
                       {0x07, 'K', '3', '3', 0x00, 0x06},
                       {0x07, 'K', 0x01, '3', 0x00, 0x00},
                       {0x03}},
                      1));
    // Gives any late work time to run, so an operation wrongly started by a refused datagram would
    // still appear in calls.
    testsupport::Settle(100);
    EXPECT_EQ(f.station.calls, std::vector<std::string>{"VSSystemInit"});
}

TEST(RemoteLink, TakesCommandsOnlyFromTheControlHost)
{
    Fixture f;
    Host stranger("127.0.0.2");
    stranger.send(f.link->localPort(), {11});
    stranger.send(f.link->localPort(), {4});
    // Both are counted as refused; neither Close nor Shutdown appears in calls.
    ASSERT_TRUE(WaitUntil([&] { return f.link->refusedDatagrams() == 2; }));
    // The control host may send from any port of its address.
    Host otherPort;
    otherPort.send(f.link->localPort(), {6});
    f.host.send(f.link->localPort(), {3});
    ASSERT_TRUE(WaitUntil([&] { return f.station.calls.size() == 2; }));
    EXPECT_EQ(f.station.calls, (std::vector<std::string>{"NewMeasurement", "VSSystemInit"}));
}

TEST(RemoteLink, SendsTheStatusOfTheMomentFromItsListeningPort)
{
    Fixture f;
    // These fields are set before any status is awaited; three statuses arrive without any command
    // being sent.
    f.station.fields.systemState = 3;
    f.station.fields.hostStatusCode = 1;
    f.station.fields.serialNumber = QStringLiteral("KS202601150001");
    ASSERT_TRUE(f.host.waitForStatuses(3));
    // After the change, the test waits until the newest datagram equals the encoding of the new
    // fields. This shows each status is built from the fields when it is sent.
    f.station.fields.systemState = 9;
    f.station.fields.length = QStringLiteral("9012");
    const StatusDatagram expected = EncodeStatus(f.station.fields);
    ASSERT_TRUE(WaitUntil([&] {
        f.host.receive();
        return std::vector<uint8_t>(expected.begin(), expected.end()) == f.host.received.back();
    }));
    for (size_t i = 0; i < f.host.received.size(); ++i) {
        // Every status has the fixed size and comes from the link's listening port, not from
        // another socket.
        EXPECT_EQ(f.host.received[i].size(), size_t(kStatusSize));
        EXPECT_EQ(f.host.fromPorts[i], f.link->localPort());
    }
    // At least as many as received, since more may be sent before the host reads them.
    EXPECT_GE(f.link->statusDatagramsSent(), qint64(f.host.received.size()));
}

TEST(RemoteLink, KeepsSendingWhileBothCoresAreBusy)
{
    // Other threads computing (the engine evaluates a pass on a scanner thread) leave this thread's
    // event loop free to send. Counted only: how fast is for bench_remote to say.
    std::atomic<bool> stop{false};
    // volatile keeps the loop from being optimised away, and stop is read on every pass, so
    // setting it ends both threads.
    auto spin = [&stop] {
        volatile double x = 0;
        while (!stop)
            x = x + std::sqrt(x + 1.0);
    };
    std::thread one(spin);
    std::thread two(spin);
    // The link is started only once both threads are spinning.
    Fixture f;
    const bool arrived = f.host.waitForStatuses(15);
    // The threads are stopped and joined before the check, so they never outlive the test, even
    // when it fails.
    stop = true;
    one.join();
    two.join();
    EXPECT_TRUE(arrived) << f.host.received.size() << " status datagrams";
}

TEST(RemoteLink, RunsACommandThatArrivesDuringAnotherAfterIt)
{
    Fixture f;
    // The first operation keeps the event loop turning (as a pause that keeps the window alive
    // does) while the host sends the next command; the status goes on meanwhile.
    bool nested = false;
    qint64 sentDuring = 0;
    // Acts only on the first VSSystemInit; nested stops it from acting twice. It sends Save, then
    // turns the event loop until three more statuses are sent. The expected calls show savedata
    // runs only after VSSystemInit returns, not inside it.
    f.station.during = [&](const std::string& name) {
        if (name != "VSSystemInit" || nested)
            return;
        nested = true;
        f.host.send(f.link->localPort(), {8});
        const qint64 before = f.link->statusDatagramsSent();
        WaitUntil([&] { return f.link->statusDatagramsSent() >= before + 3; });
        sentDuring = f.link->statusDatagramsSent() - before;
        f.station.calls.push_back("VSSystemInit returns");
    };
    // Two completions are awaited: the init and the save sent from inside it.
    ASSERT_TRUE(f.run({{3}}, 2));
    EXPECT_EQ(f.station.calls,
              (std::vector<std::string>{"VSSystemInit", "VSSystemInit returns", "savedata"}));
    EXPECT_GE(sentDuring, 3);
}

TEST(RemoteLink, DropsWhatWaitsBehindTheExitAndMayBeDeletedByIt)
{
    Fixture f;
    // The QPointer turns null when the link is deleted, so the test can see the deletion without
    // touching freed memory.
    QPointer<RemoteLink> link(f.link.get());
    f.station.during = [&](const std::string& name) {
        if (name == "ExitSystem")
            f.link.release()->deleteLater(); // the window closes and takes the link with it
    };
    f.host.send(link->localPort(), {11});
    // This init waits behind the exit and must never run.
    f.host.send(link->localPort(), {3});
    ASSERT_TRUE(WaitUntil([&] { return link.isNull(); }));
    EXPECT_EQ(f.station.calls, std::vector<std::string>{"ExitSystem"});
}

TEST(RemoteLink, ReportsAFailedBindAndStillSendsTheStatus)
{
    Host host;
    // Keeping this socket bound holds the port, so the link's bind on it fails.
    const sys::UniqueFd taken = sys::BindUdp(*sys::ParseIPv4("127.0.0.1"), 0);
    const uint16_t takenPort = sys::LocalPort(taken.get());
    Fixture f(LinkSettings{QStringLiteral("127.0.0.1"), takenPort, QStringLiteral("127.0.0.1"), host.port});
    EXPECT_FALSE(f.started.listening);
    EXPECT_TRUE(f.started.sending);
    EXPECT_FALSE(f.link->listening());
    // A link that is not listening reports port 0.
    EXPECT_EQ(f.link->localPort(), 0);
    EXPECT_TRUE(f.started.problem.contains(QStringLiteral("127.0.0.1:%1").arg(takenPort)));
    EXPECT_TRUE(f.started.problem.contains(QStringLiteral("无法接收控制主机指令")));
    // Statuses still reach the host although no commands can be received.
    EXPECT_TRUE(host.waitForStatuses(2));
}

TEST(RemoteLink, WithoutAControlHostAddressSendsNothingAndTakesNothing)
{
    for (const QString& address : {QString(), QStringLiteral("controlhost"), QStringLiteral("127.0.0.300")}) {
        SCOPED_TRACE(address.toStdString());
        RecordingStation station;
        RemoteLink link(station, station);
        const LinkStart started = link.start(LinkSettings{QStringLiteral("127.0.0.1"), 0, address, 7788});
        EXPECT_TRUE(started.listening);
        EXPECT_FALSE(started.sending);
        EXPECT_TRUE(started.problem.contains(QStringLiteral("无法发送状态数据")));
        Host host;
        host.send(link.localPort(), {3});
        ASSERT_TRUE(WaitUntil([&] { return link.refusedDatagrams() == 1; }));
        EXPECT_TRUE(station.calls.empty());
        EXPECT_EQ(link.statusDatagramsSent(), 0);
    }
}

TEST(RemoteLink, ReadsItsAddressesFromTheUserSettings)
{
    testsupport::WorkingDir dir;
    // Points user-scope QSettings at the temporary directory, so the test neither reads nor
    // changes real user settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.file(QStringLiteral("user")));
    // With nothing stored, the defaults are returned.
    const LinkSettings defaults = ReadLinkSettings();
    EXPECT_EQ(defaults.localIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(defaults.localPort, 9966);
    EXPECT_EQ(defaults.serverIp, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(defaults.serverPort, 7788);

    namespace user = config::keys::user;
    // Values are written through config by key id, ports as text, and read back as numbers.
    ASSERT_TRUE(config::WriteSetting(user::LocalIP.id, QStringLiteral("127.0.0.5")));
    ASSERT_TRUE(config::WriteSetting(user::LocalPort.id, QStringLiteral("9967")));
    ASSERT_TRUE(config::WriteSetting(user::ServerIP.id, QStringLiteral("127.0.0.6")));
    ASSERT_TRUE(config::WriteSetting(user::ServerPort.id, QStringLiteral("7789")));
    const LinkSettings set = ReadLinkSettings();
    EXPECT_EQ(set.localIp, QStringLiteral("127.0.0.5"));
    EXPECT_EQ(set.localPort, 9967);
    EXPECT_EQ(set.serverIp, QStringLiteral("127.0.0.6"));
    EXPECT_EQ(set.serverPort, 7789);
}

// Dispatch is tested without sockets: each code must call one operation and nothing else.
TEST(Dispatch, CallsExactlyTheOperationOfTheCode)
{
    const struct
    {
        CommandCode code;
        const char* call;
    } cases[] = {
        {CommandCode::SystemInit, "VSSystemInit"},
        {CommandCode::SystemShutdown, "VSSystemSystemShutdown"},
        {CommandCode::BuildBackground, "VSSystemBuildBackground"},
        {CommandCode::NewMeasurement, "NewMeasurement"},
        {CommandCode::StartMeasure, "StartMeasureFor H11 0 5"},
        {CommandCode::Save, "savedata"},
        {CommandCode::Back, "goback"},
        {CommandCode::Next, "gonext"},
        {CommandCode::Close, "ExitSystem"},
    };
    for (const auto& c : cases) {
        // A fresh station for each case, so calls holds only that case's operation.
        RecordingStation station;
        // Every case carries the same selection, but only StartMeasure passes it on to the
        // recorded name.
        Dispatch(HostCommand{c.code, {"H11", 0, 5}}, station);
        EXPECT_EQ(station.calls, std::vector<std::string>{c.call}) << int(c.code);
    }
}

} // namespace
