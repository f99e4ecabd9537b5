// System start and stop of the window against the simulated lane (lanesim serve as a process): the
// lamps follow the scanners, and leaving the program closes the links.
#include "WindowLane.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "engine/Kestran.h"
#include "ui/main/ScannerLamps.h"
#include "workflow/MeasuringCycle.h"

#include <QSettings>
#include <QToolButton>

#include <set>

namespace {

using ui::NoFramMain;
using Lamp = ui::ScannerLamps::Which;
using Colour = ui::ScannerLamps::Colour;

class LampsLaneTest : public uitest::WindowLaneTest
{
protected:
    void SetUp() override
    {
        WindowLaneTest::SetUp();
        startLane();
        makeWindow();
    }

    bool connected(const char* scanner)
    {
        return laneStatus()[QString::fromLatin1(scanner)].toObject()[QStringLiteral("client")].toBool();
    }
    bool linksClosed()
    {
        return QTest::qWaitFor(
            [&] { return !connected("left") && !connected("right") && !connected("front"); }, 5000);
    }

    Colour colour(Lamp lamp) { return window->lamps().colour(lamp); }
};

TEST_F(LampsLaneTest, LampsFollowTheScannersThroughStartBackgroundAndStop)
{
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(colour(lamp), Colour::Red);

    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    EXPECT_EQ(status(), "系统启动成功！");
    EXPECT_TRUE(window->cycle().systemRunning());
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(colour(lamp), Colour::Green);
    EXPECT_EQ(window->form().tb_SystemInit->text(), "系统关闭");
    EXPECT_TRUE(window->form().tb_SystemInit->isChecked());
    EXPECT_TRUE(window->form().tb_BuildBackground->isEnabled());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return connected("left") && connected("right") && connected("front"); }, 5000));

    // Ten seconds of live scans: each side's lamp turns blue and purple in turn with its scans.
    ASSERT_TRUE(window->kestran().BuildBackgroundFromLiveScans());
    std::set<Colour> left, right;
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
    EXPECT_EQ(colour(Lamp::Front), Colour::Green);

    // The same button stops the devices.
    QTest::mouseClick(window->form().tb_SystemInit, Qt::LeftButton);
    EXPECT_EQ(status(), "系统已关闭！");
    EXPECT_FALSE(window->cycle().systemRunning());
    EXPECT_EQ(window->form().tb_SystemInit->text(), "系统启动");
    EXPECT_FALSE(window->form().tb_SystemInit->isChecked());
    EXPECT_FALSE(window->form().tb_BuildBackground->isEnabled());
    QTest::qWait(200); // notifications still queued from before the stop
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(colour(lamp), Colour::Red);
    EXPECT_TRUE(linksClosed());
}

TEST_F(LampsLaneTest, ScannerThatDoesNotAnswerStaysRed)
{
    lanesim.write("stop left\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !laneStatus()["left"].toObject()["online"].toBool(); }, 5000));
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    EXPECT_EQ(status(), "系统启动遇到问题，请再次尝试启动！");
    EXPECT_FALSE(window->cycle().systemRunning());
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
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote control" : "local control");
        session.remoteControl = remote;
        dialogs.boxes.clear();
        makeWindow();
        QMetaObject::invokeMethod(window.get(), "VSSystemInit");
        EXPECT_TRUE(window->cycle().systemRunning());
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
        QMetaObject::invokeMethod(window.get(), "VSSystemInit");
        EXPECT_FALSE(window->cycle().systemRunning());
    }
}

TEST_F(LampsLaneTest, ShutdownCommandStopsTheDevices)
{
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    ASSERT_TRUE(window->cycle().systemRunning());
    QMetaObject::invokeMethod(window.get(), "VSSystemSystemShutdown");
    EXPECT_EQ(status(), "系统已关闭！");
    EXPECT_FALSE(window->cycle().systemRunning());
    EXPECT_TRUE(window->form().tb_SystemInit->isEnabled());
    EXPECT_TRUE(linksClosed());
}

TEST_F(LampsLaneTest, LeavingTheProgramClosesTheLinks)
{
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return connected("left") && connected("right") && connected("front"); }, 5000));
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
    ASSERT_TRUE(window->cycle().systemRunning());
    window->close();
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_TRUE(linksClosed());
}

} // namespace
