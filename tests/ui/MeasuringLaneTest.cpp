// The measuring screen as the operator (or the control host) drives it through the window, against the
// simulated lane: devices, background, a new serial number, the vehicle's data typed in, the pass
// driven through the gate, the result on the screen and in the 3D view, the saved record.
#include "WindowLane.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "engine/Kestran.h"
#include "resources/Resources.h"
#include "startup/DailyCounter.h"
#include "support/LiveTruth.h"
#include "support/MeasureRow.h"
#include "support/Typing.h"
#include "ui/calibration/BackgroundWorkflow.h"
#include "ui/calibration/CalibrationPage.h"
#include "ui/main/ScannerLamps.h"
#include "views/GLWidget.h"
#include "widgets/QCircularBar.h"
#include "workflow/MeasuringCycle.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>

namespace {

using Lamp = ui::ScannerLamps::Which;
using Colour = ui::ScannerLamps::Colour;

constexpr int kPassTimeoutMs = 90000;

QImage IconImage(const QIcon& icon)
{
    return icon.pixmap(22).toImage();
}

class MeasuringLaneTest : public uitest::WindowLaneTest
{
protected:
    ui::MainForm& screen() { return window->form(); }
    workflow::MeasuringCycle& cycle() { return window->cycle(); }

    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        testsupport::TypeText(field, text);
    }

    // Types the start of a vehicle type's code and takes the completion offered.
    void chooseVehicleType(const QString& typed, const QString& chosen)
    {
        QComboBox* types = screen().cb_VehicleType;
        types->lineEdit()->selectAll();
        QTest::keyClicks(types->lineEdit(), typed);
        QAbstractItemView* popup = types->completer()->popup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }, 2000)) << "no completion offered";
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        ASSERT_EQ(types->currentText(), chosen);
    }

    // Starts the devices and builds the background as the operator does, with the buttons.
    void startDevicesAndBackground()
    {
        click(screen().tb_SystemInit);
        ASSERT_EQ(status(), "系统启动成功！");
        click(screen().tb_BuildBackground);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cycle().backgroundReady(); }, 30000))
            << status().toStdString();
        EXPECT_EQ(status(), calibration::BackgroundWorkflow::kBuilt);
    }

    // The operator's data of a new vehicle with its registered outline.
    void enterVehicle(const QString& typed, const QString& type, int length, int width, int height)
    {
        chooseVehicleType(typed, type);
        screen().cb_CheckType->setFocus();
        QTest::keyClick(screen().cb_CheckType, Qt::Key_Down); // "新车检测"
        ASSERT_EQ(screen().cb_CheckType->currentText(), "新车检测");
        typeInto(screen().le_plateNo, QStringLiteral("豫A12345"));
        typeInto(screen().le_VIN, QStringLiteral("LFV2A21K0A3000001"));
        typeInto(screen().le_VehicleOwner, QStringLiteral("某某运输公司"));
        typeInto(screen().le_CheckNo, QStringLiteral("1"));
        typeInto(screen().le_length, QString::number(length));
        typeInto(screen().le_width, QString::number(width));
        typeInto(screen().le_height, QString::number(height));
    }

    bool waitForPassEnd()
    {
        return QTest::qWaitFor([&] { return !cycle().passOutstanding(); }, kPassTimeoutMs);
    }

    Colour lamp(Lamp which) { return window->lamps().colour(which); }
};

// A truck from the devices' start to its saved record, a car too fast for the lane and a car measured
// after it, all through the window's controls: the serial numbers run on, also after the program is
// started again the same day.
TEST_F(MeasuringLaneTest, VehiclesAreMeasuredAndSavedThroughTheWindow)
{
    startLane({"--approach", "1000"});
    // The speed of a pass is sensitive to threads held up on a busy machine (see LiveLaneTest).
    ASSERT_TRUE(config::WriteSetting(config::keys::engine::LimitVelocity.id, 1800));
    makeWindow();
    startDevicesAndBackground();
    for (Lamp which : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(lamp(which), Colour::Green);
    EXPECT_EQ(IconImage(screen().tb_BuildBackground->icon()), IconImage(QIcon(resources::kBackgroundReady)));

    QList<double> gauges;
    QObject::connect(&cycle(), &workflow::MeasuringCycle::FormChanged, window.get(),
                     [&] { gauges << screen().RoundBar6->value(); });
    {
        SCOPED_TRACE("H11");
        click(screen().tb_next);
        EXPECT_EQ(screen().le_Serialnumber->text(), "01202405060001");
        EXPECT_EQ(status(), "进入待检状态，点击“开始测量”按键测量！");
        enterVehicle(QStringLiteral("h11"), QStringLiteral("H11 重型普通货车"), 9600, 2500, 3200);
        click(screen().tb_Start);
        ASSERT_TRUE(cycle().passOutstanding()) << status().toStdString();
        EXPECT_EQ(status(), "系统测量中，请耐心等待...");
        EXPECT_EQ(window->kestran().MeasureMode(), 0);
        // The pass keeps its vehicle type and inspection kind.
        EXPECT_FALSE(screen().cb_VehicleType->isEnabled());
        EXPECT_FALSE(screen().cb_CheckType->isEnabled());
        EXPECT_FALSE(screen().tb_Start->isEnabled());

        gauges.clear();
        const QJsonObject truth = drive("H11", 1111);
        ASSERT_TRUE(waitForPassEnd()) << "the pass did not end";
        ASSERT_EQ(status(), "测量完成，请打印报表");
        const QString kind = QStringLiteral("H11");
        testsupport::ExpectWithinTolerance(kind, "length", screen().le_length_m->text().toInt(),
                                           truth["length"].toInt());
        testsupport::ExpectWithinTolerance(kind, "width", screen().le_width_m->text().toInt(),
                                           truth["width"].toInt());
        testsupport::ExpectWithinTolerance(kind, "height", screen().le_height_m->text().toInt(),
                                           truth["height"].toInt());
        EXPECT_EQ(screen().RoundBar6->value(), 100);
        EXPECT_GT(gauges.size(), 10);
        for (double g : gauges)
            EXPECT_TRUE(g >= 0 && g <= 100) << g;
        EXPECT_TRUE(screen().tb_save->isEnabled() && screen().tb_print->isEnabled());
        EXPECT_FALSE(screen().cb_VehicleType->isEnabled());

        // The pass in the 3D view, from the top: blue points over the grids.
        views::GLWidget& view = *window->view3D();
        EXPECT_GT(view.pointCloud().pointCount(), 10000);
        EXPECT_EQ(view.camera().up, QVector3D(-1, 0, 0));
        EXPECT_NEAR(view.camera().eye.y(), screen().le_length_m->text().toFloat(), 1);
        const QImage picture = view.grabFramebuffer();
        int blue = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                blue += picture.pixelColor(x, y) == QColor(0, 51, 255);
        EXPECT_GT(blue, 1000);

        dialogs.boxes.clear();
        click(screen().tb_save);
        EXPECT_EQ(dialogs.shown(), QStringList{"information|提示|测量记录保存成功"});
        EXPECT_EQ(cycle().form().hostStatusCode, 9);
        const QString serial = screen().le_Serialnumber->text();
        const QString prefix = cycle().lastPass().recordPrefix;
        const std::array<QString, 4>& pictures = cycle().storedRecord().storedImagePaths;
        // What the operator typed and chose, and what the screen shows as measured.
        testsupport::ExpectMeasureRow(serial, {serial,
                                               "豫A12345",
                                               "H11 重型普通货车",
                                               screen().le_length_m->text(),
                                               screen().le_width_m->text(),
                                               screen().le_height_m->text(),
                                               "LFV2A21K0A3000001",
                                               "2024-0506 09:00",
                                               "admin",
                                               "某某运输公司",
                                               "01",
                                               prefix + "0.rec;" + prefix + "1.rec;" + prefix + "F.rec;",
                                               "否",
                                               "9600",
                                               "2500",
                                               "3200",
                                               "",
                                               "",
                                               "",
                                               "",
                                               screen().le_LeftFender_m->text(),
                                               screen().le_RightFender_m->text(),
                                               "",
                                               "",
                                               screen().le_CargoboxLength_m->text(),
                                               screen().le_CargoboxWidth_m->text(),
                                               pictures[2],
                                               pictures[3],
                                               "1",
                                               "01",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "<null>",
                                               "1"});
        for (const QString& view : {pictures[2], pictures[3]})
            EXPECT_GT(QFileInfo(view).size(), 1000) << "a rendered view, archived: " << view.toStdString();
        QFile front(prefix + "F.rec");
        ASSERT_TRUE(front.open(QIODevice::ReadOnly));
        EXPECT_TRUE(front.readAll().endsWith(testsupport::ResultLineBytes(
            {"%" + serial, screen().le_length_m->text(), screen().le_width_m->text(),
             screen().le_height_m->text(), "9600", "2500", "3200", "admin", QStringLiteral("XX检测站"), "01",
             "2024-0506 09:00", "1"})));
    }
    {
        SCOPED_TRACE("K33 over the speed limit");
        click(screen().tb_next);
        EXPECT_EQ(screen().le_Serialnumber->text(), "01202405060002");
        EXPECT_TRUE(screen().le_length_m->text().isEmpty());
        EXPECT_EQ(window->view3D()->pointCloud().pointCount(), 0);
        enterVehicle(QStringLiteral("k33"), QStringLiteral("K33 小型轿车"), 4500, 1700, 1450);
        click(screen().tb_Start);
        ASSERT_TRUE(cycle().passOutstanding());
        dialogs.boxes.clear();
        drive("K33", 2 * 1111);
        ASSERT_TRUE(waitForPassEnd());
        EXPECT_EQ(status(), "测量未完成（超过限定车速），请重新测量");
        EXPECT_EQ(dialogs.shown(),
                  QStringList{"information|提示|测量未完成（车辆超过限定车速），请重新测量"});
        EXPECT_FALSE(screen().tb_save->isEnabled());
        EXPECT_TRUE(screen().tb_next->isEnabled());
    }
    {
        SCOPED_TRACE("K33");
        click(screen().tb_next);
        EXPECT_EQ(screen().le_Serialnumber->text(), "01202405060003");
        enterVehicle(QStringLiteral("k33"), QStringLiteral("K33 小型轿车"), 4500, 1700, 1450);
        click(screen().tb_Start);
        ASSERT_TRUE(cycle().passOutstanding());
        drive("K33", 1111);
        ASSERT_TRUE(waitForPassEnd());
        EXPECT_EQ(status(), "测量完成，请打印报表");
        click(screen().tb_save);
        EXPECT_EQ(cycle().form().hostStatusCode, 9);
    }
    {
        SCOPED_TRACE("the program started again");
        window.reset();
        // The start-up sets the day's counter up before the window exists.
        session.dailyCounter = startup::SetUpDailyCounter(clock.now().date());
        makeWindow();
        startDevicesAndBackground();
        click(screen().tb_next);
        EXPECT_EQ(screen().le_Serialnumber->text(), "01202405060004");
    }
}

// The control host's commands that cannot be carried out leave their status code and the text on the
// status line, and never a box that would stop the unattended lane.
TEST_F(MeasuringLaneTest, UnderRemoteControlRefusalsShowNoBox)
{
    session.remoteControl = true;
    startLane();
    makeWindow();
    const int& code = cycle().form().hostStatusCode;

    QMetaObject::invokeMethod(window.get(), "NewMeasurement");
    EXPECT_EQ(code, 13);
    EXPECT_EQ(status(), "设备未启动，或者环境背景未创建？");
    EXPECT_TRUE(screen().le_Serialnumber->text().isEmpty());

    QMetaObject::invokeMethod(window.get(), "StartMeasure");
    EXPECT_EQ(code, 11);
    EXPECT_EQ(status(), "开始测量前，请选择正确的车型！");

    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    QMetaObject::invokeMethod(window.get(), "VSSystemBuildBackground");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycle().backgroundReady(); }, 30000)) << status().toStdString();
    QMetaObject::invokeMethod(window.get(), "NewMeasurement");
    EXPECT_EQ(screen().le_Serialnumber->text(), "01202405060001");
    // The host's vehicle command sets the type code, then starts.
    screen().cb_VehicleType->setEditText(QStringLiteral("K33"));
    QMetaObject::invokeMethod(window.get(), "StartMeasure");
    ASSERT_TRUE(cycle().passOutstanding()) << status().toStdString();
    EXPECT_EQ(window->kestran().UpdateSystemState(), 9);

    // A new vehicle while one is measured: the pass is given up on every device.
    QMetaObject::invokeMethod(window.get(), "NewMeasurement");
    EXPECT_EQ(code, 14);
    EXPECT_FALSE(cycle().passOutstanding());
    EXPECT_EQ(screen().le_Serialnumber->text(), "01202405060002");
    for (Lamp which : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(lamp(which), Colour::Green);
    gate::GateDevices& devices = window->devices();
    for (const int state : {devices.left()->state(), devices.right()->state(), devices.front()->state()})
        EXPECT_EQ(state, engine::kStateNotMeasuring);

    // The devices stopped: the start is refused.
    QMetaObject::invokeMethod(window.get(), "VSSystemInit");
    ASSERT_FALSE(cycle().systemRunning());
    QMetaObject::invokeMethod(window.get(), "StartMeasure");
    EXPECT_EQ(code, 12);
    EXPECT_EQ(status(), "系统测量遇到问题，请再次尝试启动！");

    EXPECT_TRUE(dialogs.boxes.isEmpty()) << dialogs.shown().join(u'\n').toStdString();
}

// The background from live scans through the window's button: the building text with the measuring
// buttons disabled, then both lamps green, the success text and icon, both files and the engine
// waiting; files that cannot be read leave no background, and no measurement can be prepared.
TEST_F(MeasuringLaneTest, BackgroundFromLiveScansAndAFailedRead)
{
    startLane({"--rate", "100"});
    QSettings(QStringLiteral("RAR4ezerIdarav.ini"), QSettings::IniFormat).setValue("Calibration/HaveBK", 0);
    makeWindow();
    click(screen().tb_SystemInit);
    ASSERT_EQ(status(), "系统启动成功！");

    click(screen().tb_BuildBackground);
    EXPECT_EQ(status(), calibration::BackgroundWorkflow::kBuilding);
    for (QToolButton* button : {screen().tb_next, screen().tb_Start, screen().tb_save})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_EQ(IconImage(screen().tb_BuildBackground->icon()), IconImage(QIcon(resources::kNoBackground)));
    EXPECT_EQ(window->kestran().UpdateSystemState(), engine::kStateBuildingBackground);

    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == calibration::BackgroundWorkflow::kBuilt; }, 30000));
    EXPECT_EQ(lamp(Lamp::Left), Colour::Green);
    EXPECT_EQ(lamp(Lamp::Right), Colour::Green);
    EXPECT_TRUE(screen().tb_next->isEnabled() && screen().tb_Start->isEnabled());
    EXPECT_EQ(IconImage(screen().tb_BuildBackground->icon()), IconImage(QIcon(resources::kBackgroundReady)));
    EXPECT_TRUE(QFileInfo::exists(folder.stationFile(QStringLiteral("Background/Left.bkg"))));
    EXPECT_TRUE(QFileInfo::exists(folder.stationFile(QStringLiteral("Background/Right.bkg"))));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->kestran().UpdateSystemState() == engine::kStateBackgroundReady; }, 5000));

    ASSERT_TRUE(QFile::remove(folder.stationFile(QStringLiteral("Background/Left.bkg"))));
    ASSERT_TRUE(QFile::remove(folder.stationFile(QStringLiteral("Background/Right.bkg"))));
    QMetaObject::invokeMethod(window.get(), "VSSystemReadBackground");
    EXPECT_EQ(status(), calibration::BackgroundWorkflow::kReadFailed);
    EXPECT_EQ(IconImage(screen().tb_BuildBackground->icon()), IconImage(QIcon(resources::kNoBackground)));
    dialogs.boxes.clear();
    click(screen().tb_next);
    EXPECT_EQ(dialogs.shown(), QStringList{"information|提示|设备未启动，或者环境背景未创建？"});
    EXPECT_TRUE(screen().le_Serialnumber->text().isEmpty());
}

// The calibration page through the window's "标定辅助" button while the devices run: a typed offset
// goes into the INI file and into the running left scanner at once, and "返回" slides the page shut.
TEST_F(MeasuringLaneTest, CalibrationPageEditsReachTheIniAndTheRunningScanner)
{
    startLane();
    makeWindow();
    click(screen().tb_SystemInit);
    ASSERT_EQ(status(), "系统启动成功！");

    click(screen().tb_Aid);
    ASSERT_TRUE(window->pageOpen(ui::NoFramMain::Page::Calibration));
    auto* page = qobject_cast<calibration::CalibrationPage*>(window->page(ui::NoFramMain::Page::Calibration));
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->geometry() == ui::NoFramMain::kPageOpen; }, 5000));

    QSpinBox* offset = page->spinBox(QStringLiteral("sb_LeftScannerOffsetX"));
    ASSERT_TRUE(offset);
    offset->setFocus();
    offset->selectAll();
    QTest::keyClicks(offset, QStringLiteral("-1650"));
    QTest::keyClick(offset, Qt::Key_Return);
    EXPECT_EQ(QSettings(QStringLiteral("RAR4ezerIdarav.ini"), QSettings::IniFormat)
                  .value("Calibration/OffsetLeft")
                  .toInt(),
              -1650);
    EXPECT_EQ(window->devices().left()->offset(), -1650);
    EXPECT_TRUE(window->cycle().systemRunning());

    click(page->findChild<QPushButton*>(QStringLiteral("pb_PageBack")));
    EXPECT_FALSE(window->pageOpen(ui::NoFramMain::Page::Calibration));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->isHidden(); }, 5000));
}

} // namespace
