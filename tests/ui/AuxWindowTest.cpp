// The lane-exit devices on the station window, against lanesim serve's LED screen and cameras: the
// greeting when the window opens, the pictures of a pass in their places, the kerb mass from the weight
// file, the farewell at the exit, and cameras that do not take the login.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "devices/aux/StationAux.h"
#include "drivers/gate/GateDevices.h"
#include "lanesim/ServeLane.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using lanesimtest::ExpectShown;
using lanesimtest::Lane;
using ui::NoFramMain;
namespace user = config::keys::user;

class AuxWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
    }
    void TearDown() override
    {
        window.reset();
        lane.reset();
    }

    void startLane(const QStringList& more = {})
    {
        lane = std::make_unique<Lane>(QStringList{"--port", QString::number(lanesimtest::FreePort()),
                                                  "--control", "none", "--ini", folder.station(), "--led",
                                                  folder.file(QStringLiteral("ttyLED")), "--camera1",
                                                  "127.0.61.1:0", "--camera2", "127.0.61.2:0"} +
                                      more);
        ASSERT_FALSE(lane->ready().isEmpty());
        ASSERT_TRUE(config::WriteSetting(user::FrontCameraIP.id, lane->ready()["camera1"].toString()));
        ASSERT_TRUE(config::WriteSetting(user::RearCameraIP.id, lane->ready()["camera2"].toString()));
    }

    void makeWindow()
    {
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.ledPauses = aux::LedPauses::None();
        context.cameraWaits = aux::CameraWaits::None();
        context.quitOnExit = false;
        window = std::make_unique<NoFramMain>(context);
        window->show();
    }

    QString status() const { return window->form().lb_InfoLabel->text(); }

    testsupport::StationFolder folder;
    std::unique_ptr<Lane> lane;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    sys::FixedWallClock clock{QDateTime(QDate(2026, 12, 13), QTime(10, 0))};
    std::unique_ptr<NoFramMain> window;
};

// Distinct colours in a picture: a photograph has many, an empty label one.
size_t Colours(const QImage& image)
{
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return seen.size();
}

TEST_F(AuxWindowTest, TheExitDevicesFromOpeningToLeaving)
{
    startLane();
    makeWindow();
    ExpectShown(*lane, "车辆尺寸测量系统", "   欢迎您！  ");
    EXPECT_TRUE(dialogs.boxes.isEmpty()) << "both cameras answer";

    // The vehicle leaves the gate: the cycle asks for both pictures.
    QLabel* front = window->form().widget_FrontImage;
    QLabel* rear = window->form().widget_RearImage;
    EXPECT_FALSE(front->isVisible() || rear->isVisible());
    workflow::UnbuiltPeripherals unbuilt;
    window->auxDevices().over(unbuilt.peripherals()).cameras->captureVehicle();
    ASSERT_TRUE(lane->waitUntil([&] { return front->isVisible() && rear->isVisible(); }, 10))
        << status().toStdString();
    for (QLabel* label : {front, rear}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_GT(Colours(label->grab().toImage()), 20u);
    }
    EXPECT_TRUE(QFile::exists(QStringLiteral("VMTemp/1.jpg")) &&
                QFile::exists(QStringLiteral("VMTemp/2.jpg")));

    // The kerb mass from the weight file: missing, then written by the scale's program.
    const QString weightFile = folder.file(QStringLiteral("Weight.txt"));
    ASSERT_TRUE(config::WriteSetting(user::MeasureWeightFile.id, weightFile));
    QMetaObject::invokeMethod(window.get(), "GetWeight");
    EXPECT_EQ(status(), QStringLiteral("整备质量数据文件不存在！"));
    EXPECT_TRUE(window->form().le_TotalWeight_m->text().isEmpty());
    QFile file(weightFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("15230\r\n") > 0);
    file.close();
    QMetaObject::invokeMethod(window.get(), "GetWeight");
    EXPECT_EQ(window->form().le_TotalWeight_m->text(), QStringLiteral("15230"));

    // Leaving: the screen greets the next driver.
    dialogs.answers = {true};
    QMetaObject::invokeMethod(window.get(), "ExitSystem");
    EXPECT_EQ(dialogs.count("question"), 1);
    ExpectShown(*lane, "车辆尺寸测量系统", "   欢迎您！  ");
}

// Both cameras want a password the station does not have: each is reported once, with the control
// host's status code; the window goes on.
TEST_F(AuxWindowTest, CamerasThatRefuseTheLoginAreReportedOnce)
{
    startLane({"--camera-password", "other"});
    makeWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.count("information") == 2; }, 10000));
    QStringList texts;
    for (const testsupport::ScriptedDialogs::Box& box : dialogs.boxes) {
        EXPECT_EQ(box.title, QStringLiteral("提示"));
        texts << box.text;
    }
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("一号相机连接失败，请检查连接是否正常，电源是否开启？"),
                                  QStringLiteral("二号相机连接失败，请检查连接是否正常，电源是否开启？")}));
    const int code = window->cycle().form().hostStatusCode;
    EXPECT_TRUE(code == 2 || code == 3) << code;

    workflow::UnbuiltPeripherals unbuilt;
    window->auxDevices().over(unbuilt.peripherals()).cameras->captureVehicle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains(QStringLiteral("抓拍失败")); }, 10000));
    EXPECT_TRUE(status().endsWith(QStringLiteral("登录名或口令错误"))) << status().toStdString();
    EXPECT_FALSE(window->form().widget_FrontImage->isVisible());
    EXPECT_EQ(dialogs.count("information"), 2);
}

} // namespace
