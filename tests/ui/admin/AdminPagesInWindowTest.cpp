// The users and settings pages mounted in the main window, reached as an operator reaches them.
#include "AdminTestSupport.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "config/SerialDevices.h"
#include "devices/aux/StationAux.h"
#include "devices/aux/WeighingDevice.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "twins/WeightTwin.h"
#include "ui/admin/SystemSettingPage.h"
#include "ui/admin/UsersPage.h"
#include "ui/main/ChangeUserPanel.h"
#include "ui/main/NoFramMain.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using admintest::Choose;
using admintest::Retype;
using ui::NoFramMain;

// Builds no window of its own: each test logs in first and then calls makeWindow, so the window is
// built with that login. The window keeps pointers to the session, dialogs and clock, and the
// clock stands at 2026-03-02 09:30.
class AdminPagesInWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
    }

    // Writes into the fixture's session, which the window shares by pointer; changes the window
    // makes to it, such as lineCode, can be read back here.
    void logInAs(int id, const QString& name, const QString& permission)
    {
        session.userId = id;
        session.userName = name;
        session.permission = permission;
    }

    // The caller owns the window. Declared in a test body, it is destroyed before the fixture
    // members it points to.
    std::unique_ptr<NoFramMain> makeWindow()
    {
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        auto window = std::make_unique<NoFramMain>(context);
        window->show();
        return window;
    }

    testsupport::StationFolder folder;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    sys::FixedWallClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 30))};
};

TEST_F(AdminPagesInWindowTest, PagesTakeTheirPlaces)
{
    logInAs(1001, "admin", "管理员");
    const auto window = makeWindow();
    EXPECT_TRUE(qobject_cast<ui::UsersPage*>(window->page(NoFramMain::Page::Users)));
    EXPECT_TRUE(qobject_cast<ui::SystemSettingPage*>(window->page(NoFramMain::Page::SystemSetting)));
    EXPECT_EQ(window->page(NoFramMain::Page::Users)->objectName(), "widget_Users");
    EXPECT_EQ(window->page(NoFramMain::Page::SystemSetting)->objectName(), "widget_SystemSetting");
    // Each page's way back slides it shut.
    for (const auto& [button, page, back] :
         {std::tuple{"tb_UserManagement", NoFramMain::Page::Users, "pb_UsersBack"},
          std::tuple{"tb_SystemSetting", NoFramMain::Page::SystemSetting, "pb_SettingBack"}}) {
        // Failures in the loop are labelled with the button name.
        SCOPED_TRACE(button);
        QTest::mouseClick(window->findChild<QToolButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(window->pageOpen(page));
        EXPECT_EQ(window->page(page)->geometry(), NoFramMain::kPageOpen);
        QTest::mouseClick(window->page(page)->findChild<QPushButton*>(back), Qt::LeftButton);
        EXPECT_FALSE(window->pageOpen(page));
        EXPECT_EQ(window->page(page)->geometry(), NoFramMain::kPageClosed);
    }
}

// Every control of both pages tells a screen reader what it is: a button its text (or, for "...", its
// purpose), a field, list or choice its accessible name.
TEST_F(AdminPagesInWindowTest, EveryControlHasAName)
{
    logInAs(1001, "admin", "管理员");
    const auto window = makeWindow();
    for (const NoFramMain::Page which : {NoFramMain::Page::Users, NoFramMain::Page::SystemSetting}) {
        QWidget* page = window->page(which);
        SCOPED_TRACE(page->objectName().toStdString());
        int controls = 0;
        for (QAbstractButton* button : page->findChildren<QAbstractButton*>()) {
            // Buttons owned by a tab bar or a scroll area are Qt's own parts, not controls of the
            // page.
            if (button->parent()->inherits("QTabBar") || button->parent()->inherits("QAbstractScrollArea"))
                continue;
            ++controls;
            const QString name =
                button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
            // The accessible name is preferred and the text is the fallback; a name that is blank
            // or only "..." fails.
            EXPECT_FALSE(name.trimmed().isEmpty() || name == "...") << button->objectName().toStdString();
        }
        for (QWidget* control : page->findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(control) && !qobject_cast<QComboBox*>(control) &&
                !qobject_cast<QAbstractItemView*>(control))
                continue;
            // A combo box's own list and a table's headers speak through their owner.
            if (control->inherits("QComboBoxListView") || control->inherits("QHeaderView"))
                continue;
            ++controls;
            EXPECT_FALSE(control->accessibleName().isEmpty())
                << control->metaObject()->className() << " " << control->objectName().toStdString();
        }
        // At least ten controls must be counted on each page, so a search that finds nothing
        // cannot pass.
        EXPECT_GE(controls, 10);
    }
}

// The users page was made for an ordinary user; after an administrator takes over it lists the users
// and an account added there shows up at once, without any error box.
TEST_F(AdminPagesInWindowTest, AdministratorTakesOverAndAddsAUser)
{
    logInAs(1004, "test", "用户");
    const auto window = makeWindow();
    // An ordinary user's click on user management opens the change-user panel, not the page.
    QTest::mouseClick(window->findChild<QToolButton*>("tb_UserManagement"), Qt::LeftButton);
    ASSERT_TRUE(window->changeUserOpen());
    ui::ChangeUserPanel& panel = *window->changeUserPanel();
    QTest::keyClicks(panel.username, QStringLiteral("admin"));
    QTest::keyClicks(panel.passwd, QStringLiteral("kestran-admin"));
    QTest::mouseClick(panel.pb_ChangeUser, Qt::LeftButton);
    // Signing in as the administrator opens the users page straight away.
    ASSERT_TRUE(window->pageOpen(NoFramMain::Page::Users));

    auto* page = qobject_cast<ui::UsersPage*>(window->page(NoFramMain::Page::Users));
    ASSERT_TRUE(page);
    // Three accounts at first; after the submit the new one is the fourth row, index 3.
    EXPECT_EQ(page->userList->model()->rowCount(), 3);
    Retype(page->edit_userid, "1020");
    Retype(page->edit_username, "夜班");
    Retype(page->edit_pwd, "night-shift");
    Retype(page->edit_pwdconfirm, "night-shift");
    Choose(page->combox_permission, "用户");
    QTest::mouseClick(page->btn_submit, Qt::LeftButton);

    EXPECT_TRUE(dialogs.boxes.isEmpty());
    const QAbstractItemModel* list = page->userList->model();
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->index(3, 0).data().toString(), "1020");
    EXPECT_EQ(list->index(3, 1).data().toString(), "夜班");
    EXPECT_EQ(window->cycle().form().hostStatusCode, 1);
}

TEST_F(AdminPagesInWindowTest, SettingsReachTheWindowAndItsEngine)
{
    logInAs(1001, "admin", "管理员");
    const auto window = makeWindow();
    QTest::mouseClick(window->findChild<QToolButton*>("tb_SystemSetting"), Qt::LeftButton);
    auto* page = qobject_cast<ui::SystemSettingPage*>(window->page(NoFramMain::Page::SystemSetting));
    ASSERT_TRUE(page);

    // Tab 2 holds the speed limit, and retyping it is enough: no confirm button is pressed.
    page->tabWidget_Setting->setCurrentIndex(2);
    Retype(page->edit_LimitVelocity, "1250");
    EXPECT_FLOAT_EQ(window->kestran().SpeedLimit(), 1250.0f);
    // The value also reaches the station settings under LED/LimitVelocity.
    EXPECT_EQ(admintest::StationGet(folder.root(), "LED/LimitVelocity"), "1250");

    // On tab 0 the department and line code take effect only when the confirm button is clicked.
    page->tabWidget_Setting->setCurrentIndex(0);
    Retype(page->edit_department, "城西检测站");
    Retype(page->edit_linecode, "CX");
    QTest::mouseClick(page->btnTab2_confirm, Qt::LeftButton);
    EXPECT_EQ(session.lineCode, "CX");
    EXPECT_EQ(window->findChild<QLabel*>("lb_UnitName")->text(), "城西检测站");
}

// With kerb-mass measuring and automatic reading on, the window reads the weighing device from its start
// and shows the weight on the settings page; switching either off stops it.
TEST_F(AdminPagesInWindowTest, WeighingDeviceReadsFromTheStart)
{
    // A simulated scale whose weight function returns 2310 whatever it is given.
    twins::WeightTwin twin(twins::WeightTwinOptions{20.0, {}, [](double) { return 2310; }});
    std::string error;
    ASSERT_TRUE(twin.openPty(error)) << error;
    twin.start();
    // The pty path is stored under COM9 in the serial devices section, and port 9 below selects
    // that entry.
    ASSERT_TRUE(config::WriteSetting({config::Store::Ini, config::kSerialDevicesSection, "COM9"},
                                     QString::fromStdString(twin.ptyPath())));
    ASSERT_TRUE(config::WriteSetting(config::keys::user::WeightComPort.id, 9));
    // Both switches are on before the window is built, so the reading starts with the window.
    ASSERT_TRUE(config::WriteSetting(config::keys::user::MeasureWeight.id, true));
    ASSERT_TRUE(config::WriteSetting(config::keys::user::CheckWeight.id, true));

    logInAs(1001, "admin", "管理员");
    const auto window = makeWindow();
    aux::WeighingDevice* scale = &window->auxDevices().weighing();
    EXPECT_TRUE(scale->reading());
    auto* page = qobject_cast<ui::SystemSettingPage*>(window->page(NoFramMain::Page::SystemSetting));
    ASSERT_TRUE(page);
    // Waits up to 5 seconds for the page to show the scale's 2310.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->edit_Weight->text() == "2310"; }, 5000))
        << page->edit_Weight->text().toStdString();

    QTest::mouseClick(window->findChild<QToolButton*>("tb_SystemSetting"), Qt::LeftButton);
    page->tabWidget_Setting->setCurrentIndex(2);
    // The click lands at the box's left edge, halfway down, which switches automatic reading off.
    QTest::mouseClick(page->cb_MeasureWeightAuto, Qt::LeftButton, {},
                      QPoint(6, page->cb_MeasureWeightAuto->height() / 2));
    // With one switch off, the window stops reading the scale.
    EXPECT_FALSE(scale->reading());
}

} // namespace
