// The measuring screen of the window without a lane: the vehicle-type list and its completion, and a
// recorded truck replayed with the offline test, shown, turned in the 3D view and saved, with the
// save step's refusals as the operator sees them.
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "support/Typing.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "views/GLWidget.h"
#include "widgets/QCircularBar.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ui::NoFramMain;

class MeasuringScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        window = std::make_unique<NoFramMain>(context);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    ui::MainForm& screen() { return window->form(); }
    QString status() { return screen().lb_InfoLabel->text(); }

    void typeInto(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        testsupport::TypeText(field, text);
    }

    testsupport::StationFolder folder;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
    std::unique_ptr<NoFramMain> window;
};

TEST_F(MeasuringScreenTest, VehicleTypesAreListedAndCompletedWhateverTheCase)
{
    QComboBox* types = screen().cb_VehicleType;
    ASSERT_EQ(types->count(), 166);
    EXPECT_EQ(types->itemText(0), "K10 大型客车");
    EXPECT_EQ(types->itemText(165), "X99 其他");
    EXPECT_EQ(types->maxVisibleItems(), 80);
    QCompleter* completer = types->completer();
    ASSERT_TRUE(completer);
    EXPECT_EQ(completer->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(completer->maxVisibleItems(), 80);
    EXPECT_EQ(completer->model()->rowCount(), 166);

    // The operator types the code in lower case and takes the completion: the engine measures a dump
    // truck.
    QTest::keyClicks(types->lineEdit(), QStringLiteral("h17"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 2000));
    EXPECT_EQ(completer->currentCompletion(), "H17 重型自卸货车");
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    EXPECT_EQ(types->currentText(), "H17 重型自卸货车");
    EXPECT_EQ(window->cycle().form().vehicleType.text, "H17 重型自卸货车");
    EXPECT_EQ(window->kestran().MeasureMode(), 8);

    // A trailer shows the start-axle selector when axle distances are measured; a truck hides it.
    window->cycle().setSettingsSource([] {
        workflow::WorkflowSettings s = workflow::ReadWorkflowSettings();
        s.measureAxles = true;
        return s;
    });
    types->setCurrentIndex(types->findText(QStringLiteral("B11 重型普通半挂车")));
    EXPECT_FALSE(screen().cb_StartAxis->isHidden());
    EXPECT_FALSE(screen().label_StartEndAxis->isHidden());
    EXPECT_EQ(screen().cb_StartAxis->count(), 6);
    types->setCurrentIndex(types->findText(QStringLiteral("H11 重型普通货车")));
    EXPECT_TRUE(screen().cb_StartAxis->isHidden());
}

// A truck recorded on the lane, replayed by the operator's offline test: the result on the screen and
// in the 3D view, saved, a second save of the same serial number declined, and a save the database
// refuses.
TEST_F(MeasuringScreenTest, AnOfflinePassIsShownAndSaved)
{
    const QString source = QStringLiteral(KESTRAN_ENGINE_TEST_DATA "/passes/Datas/0/R20240105_174803$");
    const QString prefix = folder.stationFile(QStringLiteral("Datas/0/R20240105_174803$"));
    for (const char* suffix : {"0.rec", "1.rec", "F.rec"})
        ASSERT_TRUE(QFile::copy(source + suffix, prefix + suffix)) << suffix;
    window->kestran().SetFrontReference(22000); // the gate the pass was recorded in

    QComboBox* types = screen().cb_VehicleType;
    types->setCurrentIndex(types->findText(QStringLiteral("H11 重型普通货车")));
    typeInto(screen().le_Serialnumber, QStringLiteral("01202405060001"));
    typeInto(screen().le_plateNo, QStringLiteral("豫A12345"));
    typeInto(screen().le_VIN, QStringLiteral("LFV2A21K0A3000001"));
    typeInto(screen().le_VehicleOwner, QStringLiteral("某某运输公司"));
    typeInto(screen().le_length, QStringLiteral("9600"));
    typeInto(screen().le_width, QStringLiteral("2500"));
    typeInto(screen().le_height, QStringLiteral("3200"));

    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    dialogs.fileName = prefix + "0.rec";
    QTest::mouseClick(screen().tb_TestOffline, Qt::LeftButton);
    ASSERT_EQ(status(), "测量完成，请打印报表");
    EXPECT_NEAR(screen().le_length_m->text().toInt(), 9600, 96);
    EXPECT_NEAR(screen().le_width_m->text().toInt(), 2500, 50);
    EXPECT_NEAR(screen().le_height_m->text().toInt(), 3200, 50);
    EXPECT_FALSE(screen().le_LeftFender_m->text().isEmpty());
    EXPECT_EQ(screen().RoundBar6->value(), 100);
    EXPECT_TRUE(screen().tb_save->isEnabled());
    EXPECT_TRUE(screen().tb_print->isEnabled());
    EXPECT_FALSE(screen().tb_Start->isEnabled());

    // The pass from the top, then from the side, framed by its extent.
    views::GLWidget& view = *window->view3D();
    EXPECT_GT(view.pointCloud().pointCount(), 10000);
    const auto [width, height, length] = window->kestran().Dimensions();
    EXPECT_EQ(view.camera(), views::PresetCamera(views::CameraPreset::Top, length, height, false));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("pb_widget_3DMaxLeftView")),
                      Qt::LeftButton);
    EXPECT_EQ(view.camera(), views::PresetCamera(views::CameraPreset::Left, length, height, false));
    // Clearing "三维轮廓" takes the points away.
    QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("cb_3d2d")), Qt::LeftButton);
    EXPECT_EQ(view.pointCloud().pointCount(), 0);

    dialogs.boxes.clear();
    QTest::mouseClick(screen().tb_save, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown(), QStringList{"information|提示|测量记录保存成功"});
    QSqlQuery plate;
    ASSERT_TRUE(plate.exec("select carnumber, hpzl, IsNewVehicle from MEASURE where id = '01202405060001'"));
    ASSERT_TRUE(plate.next());
    EXPECT_EQ(plate.value(0).toString(), "豫A12345");
    EXPECT_EQ(plate.value(1).toString(), "01");
    EXPECT_EQ(plate.value(2).toString(), "0");

    // The same serial number again: the operator keeps the stored record.
    dialogs.boxes.clear();
    dialogs.answers = {false};
    typeInto(screen().le_plateNo, QStringLiteral("豫B99999"));
    QTest::mouseClick(screen().tb_save, Qt::LeftButton);
    EXPECT_EQ(dialogs.shown(), QStringList{"question|请确认|流水号已经存在，是否移除该记录？"});
    ASSERT_TRUE(plate.exec("select carnumber from MEASURE where id = '01202405060001'") && plate.next());
    EXPECT_EQ(plate.value(0).toString(), "豫A12345");

    // The database refuses the row: the operator is told, and the stored record is still there.
    QSqlQuery refuse;
    ASSERT_TRUE(refuse.exec("create trigger refuse before insert on MEASURE begin "
                            "select raise(abort, 'refused'); end"));
    dialogs.boxes.clear();
    dialogs.answers = {true};
    QTest::mouseClick(screen().tb_save, Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown().contains("critical|保存|测量记录保存失败"))
        << dialogs.shown().join(u'\n').toStdString();
    EXPECT_EQ(status(), "测量记录保存失败");
    EXPECT_EQ(window->cycle().form().hostStatusCode, 4);
    ASSERT_TRUE(plate.exec("select carnumber from MEASURE where id = '01202405060001'") && plate.next());
    EXPECT_EQ(plate.value(0).toString(), "豫A12345");
}

} // namespace
