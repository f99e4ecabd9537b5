// System start and stop of the window against the simulated lane (lanesim serve as a process): the
// lamps follow the scanners, and leaving the program closes the links.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "lanesim/LanesimProcess.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/ScannerLamps.h"
#include "workflow/Session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using ui::NoFramMain;
using Lamp = ui::ScannerLamps::Lamp;
using Colour = ui::ScannerLamps::Colour;

// Each test gets its own station folder and database, a lanesim serve process on a freshly chosen
// port with its control channel off, and a shown window logged in as admin. lanesim takes text
// commands on its standard input.
class LampsLaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        // The scanners share one free port on the lane's addresses.
        QTcpServer probe;
        // Port 0 lets the system pick a free port on 127.0.60.3. The probe is closed at once so
        // lanesim can listen on that same number.
        ASSERT_TRUE(probe.listen(QHostAddress(QStringLiteral("127.0.60.3")), 0));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        ASSERT_TRUE(lanesimtest::StartServing(
            lanesim, {"serve", "--port", port, "--control", "none", "--ini", folder.station()}, "\"ready\""));
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
        makeWindow();
    }
    void makeWindow()
    {
        // The old window is destroyed before the new one is made, so a second call in one test
        // starts from a fresh window with the current session.
        window.reset();
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        window = std::make_unique<NoFramMain>(context);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        // The window goes first. Then lanesim is asked to quit, and it is killed if it has not
        // finished within 5 s.
        lanesim.write("quit\n");
        if (!lanesim.waitForFinished(5000))
            lanesim.kill();
    }

    // lanesim's view of each scanner: whether a station is connected to it.
    QJsonObject laneStatus()
    {
        // Up to 50 tries, each waiting at most 100 ms for a line. Lines other than "ok {...}" are
        // skipped, and mid(3) drops "ok " so the JSON starts at its brace.
        lanesim.write("status\n");
        for (int i = 0; i < 50; ++i) {
            if (!lanesim.canReadLine() && !lanesim.waitForReadyRead(100))
                continue;
            const QByteArray line = lanesim.readLine().trimmed();
            if (line.startsWith("ok {"))
                return QJsonDocument::fromJson(line.mid(3)).object();
        }
        ADD_FAILURE() << "no status from lanesim";
        return {};
    }
    bool connected(const char* scanner)
    {
        // A scanner or field absent from the status reads as false.
        return laneStatus()[QString::fromLatin1(scanner)].toObject()[QStringLiteral("client")].toBool();
    }
    bool linksClosed()
    {
        // Polls for up to 5 s, and each poll sends three status commands, one per scanner.
        return QTest::qWaitFor(
            [&] { return !connected("left") && !connected("right") && !connected("front"); }, 5000);
    }

    Colour colour(Lamp lamp) { return window->lamps().colour(lamp); }
    QString status() const { return window->form().lb_InfoLabel->text(); }

    testsupport::StationFolder folder;
    QProcess lanesim;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
    std::unique_ptr<NoFramMain> window;
};

// The one toggle button both starts and stops. The test checks its text, its checked state and the
// background button after each change.
TEST_F(LampsLaneTest, LampsFollowTheScannersThroughStartBackgroundAndStop)
{
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(colour(lamp), Colour::Red);

    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    EXPECT_EQ(status(), "系统启动成功！");
    EXPECT_TRUE(window->state().systemRunning);
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(colour(lamp), Colour::Green);
    EXPECT_EQ(window->form().tb_SystemInit->text(), "系统关闭");
    EXPECT_TRUE(window->form().tb_SystemInit->isChecked());
    EXPECT_TRUE(window->form().tb_BuildBackground->isEnabled());
    // The station's connections reach lanesim asynchronously, so they are polled rather than
    // checked once.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return connected("left") && connected("right") && connected("front"); }, 5000));

    // Ten seconds of live scans: each side's lamp turns blue and purple in turn with its scans.
    ASSERT_TRUE(window->kestran().BuildBackgroundFromLiveScans());
    std::set<Colour> left, right;
    // Every colour seen on each side lamp is collected while polling, for up to 5 s, until both
    // sides have shown both blue and purple.
    const bool blinked = QTest::qWaitFor(
        [&] {
            left.insert(colour(Lamp::Left));
            right.insert(colour(Lamp::Right));
            return left.count(Colour::Blue) && left.count(Colour::Purple) && right.count(Colour::Blue) &&
                   right.count(Colour::Purple);
        },
        5000);
    EXPECT_TRUE(blinked);
    EXPECT_TRUE(left.count(Colour::Blue) && left.count(Colour::Purple));
    EXPECT_TRUE(right.count(Colour::Blue) && right.count(Colour::Purple));
    // The front lamp does not blink with the side scans and stays green.
    EXPECT_EQ(colour(Lamp::Front), Colour::Green);

    // The same button stops the devices.
    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    EXPECT_EQ(status(), "系统已关闭！");
    EXPECT_FALSE(window->state().systemRunning);
    EXPECT_EQ(window->form().tb_SystemInit->text(), "系统启动");
    EXPECT_FALSE(window->form().tb_SystemInit->isChecked());
    EXPECT_FALSE(window->form().tb_BuildBackground->isEnabled());
    QTest::qWait(200); // notifications still queued from before the stop
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(colour(lamp), Colour::Red);
    // Stopping must also close all three connections as lanesim sees them.
    EXPECT_TRUE(linksClosed());
}

TEST_F(LampsLaneTest, ScannerThatDoesNotAnswerStaysRed)
{
    // lanesim takes the left scanner offline, and the test waits until its status says so, so the
    // start meets a scanner that does not answer.
    lanesim.write("stop left\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !laneStatus()["left"].toObject()["online"].toBool(); }, 5000));
    // The slot is called by name. The failed start leaves the lamps of the two answering scanners
    // green while the left one stays red, and it closes every link.
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    EXPECT_EQ(status(), "系统启动遇到问题，请再次尝试启动！");
    EXPECT_FALSE(window->state().systemRunning);
    EXPECT_EQ(colour(Lamp::Left), Colour::Red);
    EXPECT_EQ(colour(Lamp::Right), Colour::Green);
    EXPECT_EQ(colour(Lamp::Front), Colour::Green);
    EXPECT_EQ(window->form().tb_SystemInit->text(), "系统启动");
    EXPECT_FALSE(window->form().tb_BuildBackground->isEnabled());
    EXPECT_TRUE(linksClosed());
}

TEST_F(LampsLaneTest, LightCurtainProblemIsShownAndTheDevicesStart)
{
    // Kingpin measurement on, the light curtain's port a device that is not there.
    ASSERT_TRUE(config::WriteSetting(config::keys::user::AxisMeasurePinPos.id, true));
    QSettings(QStringLiteral("RAR4ezerIdarav.ini"), QSettings::IniFormat)
        .setValue("SerialDevices/COM7", folder.file("station/no-light-curtain"));
    // The same start runs under local and remote control. Only local control shows the
    // light-curtain dialog, and both start the devices.
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote control" : "local control");
        session.remoteControl = remote;
        dialogs.boxes.clear();
        makeWindow();
        QMetaObject::invokeMethod(window.get(), "VSSystemInit");
        EXPECT_TRUE(window->state().systemRunning);
        EXPECT_EQ(status(), "系统启动成功！");
        if (remote) {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1);
            EXPECT_EQ(dialogs.boxes[0].kind, "information");
            EXPECT_EQ(dialogs.boxes[0].title, "提示");
            EXPECT_EQ(dialogs.boxes[0].text,
                      "光幕串口无法打开,请检查是否被占用，或未正确设置，\n部分功能将无法使用。");
        }
        // A second call toggles the system off, so the next round starts from stopped.
        QMetaObject::invokeMethod(window.get(), "VSSystemInit");
        EXPECT_FALSE(window->state().systemRunning);
    }
}

TEST_F(LampsLaneTest, ShutdownCommandStopsTheDevices)
{
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    ASSERT_TRUE(window->state().systemRunning);
    // After the shutdown slot the start button stays usable.
    QMetaObject::invokeMethod(window.get(), "VSSystemSystemShutdown");
    EXPECT_EQ(status(), "系统已关闭！");
    EXPECT_FALSE(window->state().systemRunning);
    EXPECT_TRUE(window->form().tb_SystemInit->isEnabled());
    EXPECT_TRUE(linksClosed());
}

TEST_F(LampsLaneTest, LeavingTheProgramClosesTheLinks)
{
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return connected("left") && connected("right") && connected("front"); }, 5000));
    // The scripted answer true confirms the single exit question, after which the window hides.
    dialogs.answers = {true};
    QMetaObject::invokeMethod(window.get(), "ExitSystem");
    EXPECT_EQ(dialogs.count("question"), 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(linksClosed());
}

TEST_F(LampsLaneTest, LeavingUnderRemoteControlAlsoClosesTheLinks)
{
    session.remoteControl = true;
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    ASSERT_TRUE(window->state().systemRunning);
    // Closing under remote control asks nothing, yet the links still close.
    window->close();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_TRUE(linksClosed());
}

} // namespace
