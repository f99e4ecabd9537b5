// The main window as an operator meets it: its screen, pages, change of user, keys, 3D area and exit,
// on a station folder made by `kestran-station init`.
#include "drivers/gate/GateDevices.h"
#include "records/Passwords.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "sys/WallClock.h"
#include "ui/main/ChangeUserPanel.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/ScannerLamps.h"
#include "widgets/QCircularBar.h"
#include "workflow/Session.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QValidator>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ui::NoFramMain;
using Page = NoFramMain::Page;

// Fixture for the main window tests: each test gets its own station folder with an open database,
// a session, scripted dialog answers and a fixed clock, and builds windows over them with
// makeWindow.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder's error text is printed on failure, and the database must be open before any
        // window reads its station row or user table.
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        // Every test starts as user 1001 with the administrator permission text. The window keeps
        // a pointer to this session, so a later logInAs changes who the window sees even after it
        // is built, as EscapeClosesEverythingOpen shows.
        logInAs(1001, "admin", "管理员");
    }

    // Writes only the three identity fields of the shared session; remoteControl, unitName and the
    // rest keep their values.
    void logInAs(int id, const QString& name, const QString& permission)
    {
        session.userId = id;
        session.userName = name;
        session.permission = permission;
    }

    // Each window points at the fixture's session, dialogs and clock, with StationPauses::None()
    // and GateWaits::None(). Only animationMs is overridden: PagesSlideInTheirOwnTime passes 300
    // so moves can be watched in flight, while the default 0 lets every other test read final
    // geometries right after a click.
    std::unique_ptr<NoFramMain> makeWindow(int animationMs = 0)
    {
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.pauses.animationMs = animationMs;
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        return std::make_unique<NoFramMain>(context);
    }

    template <typename W = QWidget> static W* child(NoFramMain& window, const char* name)
    {
        // findChild searches recursively by object name, so nested widgets such as the change-user
        // panel's fields are found too.
        W* w = window.findChild<W*>(QString::fromLatin1(name));
        // A missing child records a failure naming it but still returns null, so callers must
        // ASSERT or skip before dereferencing, as the loop in ScreenObjectsWithTheirTextsAndPlaces
        // does.
        EXPECT_TRUE(w) << name;
        return w;
    }

    testsupport::StationFolder folder;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    // The window reads time from this clock, not the system, so serial numbers and stamped times
    // stay the same on every run.
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
};

TEST_F(MainWindowTest, ScreenObjectsWithTheirTextsAndPlaces)
{
    const auto window = makeWindow();
    // A fixed 1280x720 window; equal minimum and maximum sizes mean it cannot be resized.
    EXPECT_EQ(window->size(), QSize(1280, 720));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowTitle(), "车辆外廓尺寸测量系统");
    EXPECT_FALSE(window->windowIcon().isNull());

    // One expected widget. A default QString is empty and a default QRect is null, so
    // brace-initialised `{}` members skip that check.
    struct Case
    {
        const char* name;
        QString text;   // empty: not checked
        QRect geometry; // null: not checked
    };
    // Every page starts at kPageClosed; the change-user panel instead starts as a strip 1280 wide
    // and 0 high at y 20.
    const QRect closed = NoFramMain::kPageClosed;
    const Case cases[] = {
        {"RoundBar6", {}, {550, 206, 180, 180}},
        {"tb_Start", "开始测量", {580, 235, 120, 120}},
        {"groupBox_Standard", "车辆标准尺寸", {15, 136, 521, 235}},
        {"groupBox_Mesure", "仪器测量结果", {745, 136, 521, 235}},
        {"widget_FrontImage", {}, {11, 426, 360, 270}},
        {"widget_RearImage", {}, {905, 427, 360, 270}},
        {"widget_3D", {}, {378, 427, 520, 270}},
        {"lb_InfoLabel", {}, {10, 699, 611, 18}},
        {"widget_Users", {}, closed},
        {"widget_SystemSetting", {}, closed},
        {"widget_ReportQuery", {}, closed},
        {"widget_PrintPreview", {}, closed},
        {"widget_Calibration", {}, closed},
        {"widget_ChangeUser", {}, {0, 20, 1280, 0}},
        {"tb_QueryVehicleInfo", "获取信息", {}},
        {"tb_next", "下一次测量&N", {}},
        {"tb_save", "保存&S", {}},
        {"tb_print", "打印&P", {}},
        {"tb_SystemInit", "系统启动", {}},
        {"tb_BuildBackground", "创建背景", {}},
        {"tb_ReportQuery", "数据查询", {}},
        {"tb_UserManagement", "用户管理", {}},
        {"tb_SystemSetting", "系统设定", {}},
        {"tb_Aid", "标定辅助", {}},
        {"tb_Exit", "退出系统", {}},
        {"tb_back", "查看上一组检测", {}},
        {"tb_gonext", "查看下一组检测", {}},
        {"tb_TestOffline", "离线测试", {}},
        {"pb_widget_3DFrontView", "前", {}},
        {"pb_widget_3DMaxTopView", "俯", {}},
        {"pb_widget_3DMaxLeftView", "侧", {}},
        {"cb_3d2d", "三维轮廓", {}},
        {"tb_minum", {}, {}},
        {"tb_close", {}, {}},
        {"pb_widget_3DMax", {}, {}},
        {"le_surveyor", "测量员：admin", {}},
    };
    // For each case, the geometry is compared if one is given, then the text is compared by widget
    // kind. A widget that is none of button, group box or label has no text checked, even if the
    // case gives one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* w = child(*window, c.name);
        // child() has already failed the test for a missing name; skipping avoids dereferencing
        // null.
        if (!w)
            continue;
        if (!c.geometry.isNull()) {
            EXPECT_EQ(w->geometry(), c.geometry);
        }
        if (c.text.isEmpty())
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), c.text);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(group->title(), c.text);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(label->text(), c.text);
        }
    }

    // The three scanner lamps show colour only: no text, just a tool tip naming the scanner.
    const struct
    {
        const char* name;
        const char* tip;
    } lamps[] = {
        {"tb_LeftScaner", "左侧雷达"}, {"tb_FrontScaner", "前方雷达"}, {"tb_RightScaner", "右侧雷达"}};
    for (const auto& lamp : lamps) {
        QToolButton* b = child<QToolButton>(*window, lamp.name);
        ASSERT_TRUE(b);
        EXPECT_TRUE(b->text().isEmpty());
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(lamp.tip));
    }

    QComboBox* checkType = child<QComboBox>(*window, "cb_CheckType");
    ASSERT_EQ(checkType->count(), 2);
    EXPECT_EQ(checkType->itemText(0), "在用车检测");
    EXPECT_EQ(checkType->itemText(1), "新车检测");
    QComboBox* plateType = child<QComboBox>(*window, "cb_PlateNoType");
    // 25 plate types: "01" to "24" at indexes 0 to 23, then "99" at index 24.
    ASSERT_EQ(plateType->count(), 25);
    EXPECT_EQ(plateType->itemText(0), "01");
    EXPECT_EQ(plateType->itemText(23), "24");
    EXPECT_EQ(plateType->itemText(24), "99");
    EXPECT_TRUE(child<QComboBox>(*window, "cb_VehicleType")->isEditable());
    EXPECT_EQ(child<QComboBox>(*window, "cb_VehicleType")->maxVisibleItems(), 80);

    // Hidden until they have something to show, or hidden for good.
    for (const char* hidden : {"widget_FrontImage", "widget_RearImage", "tb_TestOffline", "cb_StartAxis"})
        EXPECT_TRUE(child(*window, hidden)->isHidden()) << hidden;
    // The change-user panel's wrong-name and wrong-password markers start hidden and appear only
    // after a refused login.
    EXPECT_TRUE(window->changeUserPanel()->wrongname->isHidden());
    EXPECT_TRUE(window->changeUserPanel()->wrongpwd->isHidden());
}

TEST_F(MainWindowTest, ValueFieldsTakeUpToSixDigits)
{
    const auto window = makeWindow();
    // Thirteen value fields; each is checked together with its "_m" twin, 26 edits in all.
    const char* names[] = {"le_length",      "le_width",          "le_height",        "le_LeftFender",
                           "le_RightFender", "le_CargoboxLength", "le_CargoboxWidth", "le_CargoboxHeight",
                           "le_TotalWeight", "le_AxisDis1",       "le_AxisDis2",      "le_AxisDis3",
                           "le_AxisDis4"};
    for (const char* name : names) {
        for (const QString& suffix : {QString(), QStringLiteral("_m")}) {
            const QByteArray full = QByteArray(name) + suffix.toLatin1();
            SCOPED_TRACE(full.constData());
            QLineEdit* field = child<QLineEdit>(*window, full.constData());
            ASSERT_TRUE(field);
            ASSERT_TRUE(field->validator());
            // The validator refuses the letter and the minus sign and stops at six digits:
            // 1,2,3,4,5,6 are kept and 7,8 refused, giving "123456".
            QTest::keyClicks(field, QStringLiteral("12a34-5678"));
            EXPECT_EQ(field->text(), "123456");
        }
    }
}

TEST_F(MainWindowTest, StationRowGivesUnitNameAndLineCode)
{
    // QSqlQuery with no connection argument uses the default connection that openDatabase left
    // open. The window reads unit name and line code from the SETTING row with id '2014'.
    QSqlQuery update;
    ASSERT_TRUE(
        update.exec("update SETTING set dept = '滨江机动车检测站', linecode = 'KX' where id = '2014'"));
    const auto window = makeWindow();
    EXPECT_EQ(session.unitName, "滨江机动车检测站");
    EXPECT_EQ(session.lineCode, "KX");
    EXPECT_EQ(child<QLabel>(*window, "lb_UnitName")->text(), "滨江机动车检测站");
}

// With no SETTING row at all, construction leaves an earlier unitName untouched, while lineCode
// ends empty.
TEST_F(MainWindowTest, MissingStationRowLeavesUnitNameAndLineCodeEmpty)
{
    QSqlQuery remove;
    ASSERT_TRUE(remove.exec("delete from SETTING"));
    session.unitName = "old";
    const auto window = makeWindow();
    EXPECT_EQ(session.unitName, "old");
    EXPECT_TRUE(session.lineCode.isEmpty());
}

TEST_F(MainWindowTest, EveryControlHasAnAccessibleName)
{
    const auto window = makeWindow();
    // findChildren is recursive, so controls inside group boxes and pages are counted too.
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    int controls = 0;
    for (QWidget* w : widgets) {
        const bool control =
            qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
        // A spin box's inner editor and a combo box's own line edit are skipped: they sit inside
        // another control that carries the name.
        if (!control || w->objectName() == QLatin1String("qt_spinbox_lineedit") ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        ++controls;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(accessible) << w->objectName().toStdString();
        // The name is trimmed first, so a name made only of blanks also fails.
        EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    // More than 60 counted controls shows the walk really covered the whole form and did not pass
    // on an almost empty tree.
    EXPECT_GT(controls, 60);
}

// --- pages and the change of user ---

struct AdminPage
{
    // Object name of the header button that opens the page.
    const char* button;
    Page page;
    // The code the window stores as pendingAdminPage when an ordinary user clicks the button and
    // must log in first.
    int pendingCode;
};

// The three pages reserved for administrators, shared by the opening tests and the change-of-user
// tests.
const AdminPage kAdminPages[] = {
    {"tb_UserManagement", Page::Users, NoFramMain::kPendingUsers},
    {"tb_SystemSetting", Page::SystemSetting, NoFramMain::kPendingSystemSetting},
    {"tb_Aid", Page::Calibration, NoFramMain::kPendingCalibration},
};

TEST_F(MainWindowTest, AdministratorTogglesTheAdministratorPages)
{
    const auto window = makeWindow();
    for (const AdminPage& p : kAdminPages) {
        SCOPED_TRACE(p.button);
        QToolButton* button = child<QToolButton>(*window, p.button);
        // An administrator opens the page directly at kPageOpen; no change-user panel appears.
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(window->pageOpen(p.page));
        EXPECT_EQ(window->page(p.page)->geometry(), NoFramMain::kPageOpen);
        EXPECT_FALSE(window->changeUserOpen());
        // The page covers the header: it is closed by the window's slot (or Escape).
        QMetaObject::invokeMethod(button, "click");
        EXPECT_FALSE(window->pageOpen(p.page));
        EXPECT_EQ(window->page(p.page)->geometry(), NoFramMain::kPageClosed);
    }
}

TEST_F(MainWindowTest, PagesForEveryone)
{
    // User 1004 holds the ordinary permission text, yet report query and print preview still open
    // for them.
    logInAs(1004, "test", "用户");
    const auto window = makeWindow();
    // pageOpening is emitted once per opening, so the two pages give count 2, the second carrying
    // PrintPreview as its argument.
    QSignalSpy opening(window.get(), &NoFramMain::pageOpening);
    for (const auto& [button, page] :
         {std::pair{"tb_ReportQuery", Page::ReportQuery}, std::pair{"tb_Preview", Page::PrintPreview}}) {
        QTest::mouseClick(child<QToolButton>(*window, button), Qt::LeftButton);
        EXPECT_TRUE(window->pageOpen(page)) << button;
        EXPECT_EQ(window->page(page)->geometry(), NoFramMain::kPageOpen);
        // The placeholder's own way back.
        QTest::mouseClick(window->page(page)->findChild<QPushButton*>("pb_PageBack"), Qt::LeftButton);
        EXPECT_FALSE(window->pageOpen(page));
        EXPECT_EQ(window->page(page)->geometry(), NoFramMain::kPageClosed);
    }
    ASSERT_EQ(opening.count(), 2);
    EXPECT_EQ(opening[1][0].value<Page>(), Page::PrintPreview);
    EXPECT_FALSE(window->changeUserOpen());
}

TEST_F(MainWindowTest, UserAsksForAnAdministratorPageAndAnAdministratorTakesOver)
{
    // A fresh window per page, so each pending code starts from kPendingNone.
    for (const AdminPage& p : kAdminPages) {
        SCOPED_TRACE(p.button);
        logInAs(1004, "test", "用户");
        const auto window = makeWindow();
        QSignalSpy changed(window.get(), &NoFramMain::UserChanged);
        QTest::mouseClick(child<QToolButton>(*window, p.button), Qt::LeftButton);
        EXPECT_FALSE(window->pageOpen(p.page));
        EXPECT_TRUE(window->changeUserOpen());
        EXPECT_EQ(window->changeUserPanel()->geometry(), NoFramMain::kChangeUserOpen);
        // The refused click remembers which page was asked for, to open it after an administrator
        // logs in.
        EXPECT_EQ(window->pendingAdminPage(), p.pendingCode);

        ui::ChangeUserPanel& panel = *window->changeUserPanel();
        QTest::keyClicks(panel.username, QStringLiteral("admin"));
        QTest::keyClicks(panel.passwd, QStringLiteral("kestran-admin"));
        QTest::mouseClick(panel.pb_ChangeUser, Qt::LeftButton);

        // A good administrator login emits UserChanged once, rewrites the session and the surveyor
        // label, slides the panel shut and clears the typed password.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(session.userId, 1001);
        EXPECT_EQ(session.userName, "admin");
        EXPECT_TRUE(session.isAdministrator());
        EXPECT_EQ(child<QLabel>(*window, "le_surveyor")->text(), "测量员：admin");
        EXPECT_FALSE(window->changeUserOpen());
        EXPECT_EQ(panel.geometry(), NoFramMain::kChangeUserClosed);
        EXPECT_TRUE(panel.passwd->text().isEmpty());
        // The page asked for opens by itself; a later click toggles it shut.
        EXPECT_TRUE(window->pageOpen(p.page));
        EXPECT_EQ(window->pendingAdminPage(), NoFramMain::kPendingNone);
        QMetaObject::invokeMethod(child<QToolButton>(*window, p.button), "click");
        EXPECT_FALSE(window->pageOpen(p.page));
    }
}

TEST_F(MainWindowTest, ChangeOfUserRefusals)
{
    QSqlQuery legacy;
    // An account of an older database: unsalted MD5 of "secret".
    ASSERT_TRUE(
        legacy.exec("insert into USERS values(1007, 'old', '5ebe2294ecd0e0f08eab7690d2a6ee69', '用户')"));
    logInAs(1004, "test", "用户");
    const auto window = makeWindow();
    ui::ChangeUserPanel& panel = *window->changeUserPanel();
    struct Case
    {
        const char* name;
        QString user;
        QString password;
        bool wrongName;
        bool wrongPassword;
    };
    // Names must match exactly: a different case or a trailing blank counts as an unknown name and
    // flags only the name. A known name with a wrong or empty password flags only the password.
    const Case cases[] = {
        {"unknown name", "nobody", "kestran-admin", true, false},
        {"name differs in case", "Admin", "kestran-admin", true, false},
        {"name with a blank", "admin ", "kestran-admin", true, false},
        {"wrong password", "admin", "kestran-user", false, true},
        {"empty password", "admin", "", false, true},
        // A user who may not open the page either: the panel comes back with the page still pending.
        {"another user", "old", "secret", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(child<QToolButton>(*window, "tb_UserManagement"), Qt::LeftButton);
        ASSERT_TRUE(window->changeUserOpen());
        panel.username->setText(c.user);
        panel.passwd->setText(c.password);
        // Each case reopens the panel with the same button, so the pending page stays
        // kPendingUsers throughout.
        QTest::mouseClick(panel.pb_ChangeUser, Qt::LeftButton);
        EXPECT_EQ(!panel.wrongname->isHidden(), c.wrongName);
        EXPECT_EQ(!panel.wrongpwd->isHidden(), c.wrongPassword);
        EXPECT_TRUE(window->changeUserOpen());
        EXPECT_EQ(window->pendingAdminPage(), NoFramMain::kPendingUsers);
        EXPECT_FALSE(window->pageOpen(Page::Users));
        // The widgetChangeUserInOut slot toggles the panel shut so the next case's click opens it
        // again.
        QMetaObject::invokeMethod(window.get(), "widgetChangeUserInOut");
        EXPECT_FALSE(window->changeUserOpen());
    }
    // Only the last case logs in; the refusals before it never touched the session.
    EXPECT_EQ(session.userName, "old");
    // The legacy digest was replaced by a salted one at the good login.
    QSqlQuery row;
    ASSERT_TRUE(row.exec("select password from USERS where id = 1007") && row.next());
    EXPECT_TRUE(row.value(0).toString().startsWith("pbkdf2-sha256$"));
    // The replaced value still accepts the same password, so the account keeps working after the
    // upgrade.
    EXPECT_TRUE(records::PasswordMatches("secret", row.value(0).toString()));
}

// --- keys ---

TEST_F(MainWindowTest, EscapeWithNothingOpenChangesNothing)
{
    const auto window = makeWindow();
    // Escape with nothing open leaves the 3D view, all kPageCount pages and the change-user panel
    // at their resting geometries.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->view3D()->geometry(), NoFramMain::kView3DGeometry);
    for (int i = 0; i < NoFramMain::kPageCount; ++i)
        EXPECT_EQ(window->page(Page(i))->geometry(), NoFramMain::kPageClosed);
    EXPECT_EQ(window->changeUserPanel()->geometry(), NoFramMain::kChangeUserClosed);
}

TEST_F(MainWindowTest, EscapeClosesEverythingOpen)
{
    const auto window = makeWindow();
    // The 3D view is maximised and two pages are opened, so one Escape must undo three separate
    // states at once.
    QMetaObject::invokeMethod(window.get(), "widget3DResize");
    EXPECT_EQ(window->view3D()->geometry(), NoFramMain::kView3DMaximised);
    QMetaObject::invokeMethod(window.get(), "widgetReportQueryInOut");
    QMetaObject::invokeMethod(window.get(), "widgetUsersInOut");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->view3DMaximised());
    EXPECT_EQ(window->view3D()->geometry(), NoFramMain::kView3DGeometry);
    for (int i = 0; i < NoFramMain::kPageCount; ++i) {
        EXPECT_FALSE(window->pageOpen(Page(i)));
        EXPECT_EQ(window->page(Page(i))->geometry(), NoFramMain::kPageClosed);
    }

    // The change-user panel with its pending page, also when Escape reaches the window from a field.
    logInAs(1004, "test", "用户");
    // As an ordinary user, asking for calibration opens the change-user panel with that page
    // pending.
    QMetaObject::invokeMethod(window.get(), "widgetCalibrationInOut");
    ASSERT_TRUE(window->changeUserOpen());
    QTest::keyClick(window->changeUserPanel()->username, Qt::Key_Escape);
    EXPECT_FALSE(window->changeUserOpen());
    EXPECT_EQ(window->changeUserPanel()->geometry(), NoFramMain::kChangeUserClosed);
    // Escape also drops the pending page, so a later administrator login will not open calibration
    // by itself.
    EXPECT_EQ(window->pendingAdminPage(), NoFramMain::kPendingNone);
    // The flags were reset: the next click opens again.
    logInAs(1001, "admin", "管理员");
    QMetaObject::invokeMethod(window.get(), "widgetReportQueryInOut");
    EXPECT_TRUE(window->pageOpen(Page::ReportQuery));
}

TEST_F(MainWindowTest, ControlAltTShowsAndHidesTheOfflineTest)
{
    const auto window = makeWindow();
    QWidget* offline = child(*window, "tb_TestOffline");
    // Ctrl+Alt+T toggles the hidden offline-test button; Ctrl+T alone, in between, leaves it
    // shown.
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(offline->isHidden());
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(offline->isHidden());
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(offline->isHidden());
}

TEST_F(MainWindowTest, PagesSlideInTheirOwnTime)
{
    // Page animations last 300 ms; the window must be shown and exposed so they run on the event
    // loop.
    const auto window = makeWindow(300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QMetaObject::invokeMethod(window.get(), "widgetReportQueryInOut");
    QMetaObject::invokeMethod(window.get(), "widget3DResize");
    // Both move at once, each with its own animation: they pass places between start and end.
    QWidget* page = window->page(Page::ReportQuery);
    // Once the page has left its closed place, neither it nor the 3D view has reached its end:
    // both were moving together. Each wait gives up after 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->geometry() != NoFramMain::kPageClosed; }, 2000));
    EXPECT_NE(page->geometry(), NoFramMain::kPageOpen);
    EXPECT_NE(window->view3D()->geometry(), NoFramMain::kView3DGeometry);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->page(Page::ReportQuery)->geometry() == NoFramMain::kPageOpen; }, 2000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window->view3D()->geometry() == NoFramMain::kView3DMaximised; }, 2000));
}

// --- 3D view ---

TEST_F(MainWindowTest, ThreeDViewMaximisesAndRestores)
{
    const auto window = makeWindow();
    QPushButton* maximise = child<QPushButton>(*window, "pb_widget_3DMax");
    // The same button toggles between kView3DMaximised and kView3DGeometry.
    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_TRUE(window->view3DMaximised());
    EXPECT_EQ(window->view3D()->geometry(), NoFramMain::kView3DMaximised);
    QTest::mouseClick(maximise, Qt::LeftButton);
    EXPECT_FALSE(window->view3DMaximised());
    EXPECT_EQ(window->view3D()->geometry(), NoFramMain::kView3DGeometry);
}

TEST_F(MainWindowTest, FirstFrontViewBeforeAnyMeasurement)
{
    const auto window = makeWindow();
    QTest::mouseClick(child<QPushButton>(*window, "pb_widget_3DFrontView"), Qt::LeftButton);
    // Before any measurement the front view looks from (0,1,10) at (0,1,0).
    EXPECT_EQ(window->camera3D().eye, QVector3D(0, 1, 10));
    EXPECT_EQ(window->camera3D().centre, QVector3D(0, 1, 0));
    // Top and side views of no pass look from the construction camera, not from inside their target.
    QTest::mouseClick(child<QPushButton>(*window, "pb_widget_3DMaxTopView"), Qt::LeftButton);
    EXPECT_EQ(window->camera3D(), ui::ConstructionCamera());
    // After these dimensions the left view must equal LeftViewCamera built from the third and
    // second of them, 9600 and 3600.
    window->kestran().SetDimensions(2500, 3600, 9600);
    QTest::mouseClick(child<QPushButton>(*window, "pb_widget_3DMaxLeftView"), Qt::LeftButton);
    EXPECT_EQ(window->camera3D(), ui::LeftViewCamera(9600, 3600));
}

// --- exit ---

TEST_F(MainWindowTest, DecliningTheExitLeavesEverything)
{
    const auto window = makeWindow();
    window->show();
    QSignalSpy exiting(window.get(), &NoFramMain::Exiting);
    // The scripted question box answers no: one question with that title and text, the window
    // stays visible and Exiting is never emitted.
    dialogs.answers = {false};
    QTest::mouseClick(child<QToolButton>(*window, "tb_Exit"), Qt::LeftButton);
    ASSERT_EQ(dialogs.count("question"), 1);
    EXPECT_EQ(dialogs.boxes[0].title, "请确认");
    EXPECT_EQ(dialogs.boxes[0].text, "您确认要退出本系统吗？");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(exiting.count(), 0);
}

TEST_F(MainWindowTest, ExitAsksOnceThroughEitherWay)
{
    const auto window = makeWindow();
    window->show();
    QSignalSpy exiting(window.get(), &NoFramMain::Exiting);
    // A yes to the question hides the window and emits Exiting once.
    dialogs.answers = {true};
    QTest::mouseClick(child<QToolButton>(*window, "tb_close"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(exiting.count(), 1);
    // A later close of the window (the platform's, or a second click) asks nothing more.
    window->show();
    // A second close after a confirmed exit neither asks again nor emits Exiting again.
    window->close();
    EXPECT_EQ(dialogs.count("question"), 1);
    EXPECT_EQ(exiting.count(), 1);
}

TEST_F(MainWindowTest, RemoteControlExitsWithoutAsking)
{
    // Under remote control the ExitSystem slot exits with no box at all.
    session.remoteControl = true;
    const auto window = makeWindow();
    window->show();
    QSignalSpy exiting(window.get(), &NoFramMain::Exiting);
    QMetaObject::invokeMethod(window.get(), "ExitSystem");
    EXPECT_EQ(dialogs.boxes.size(), 0);
    EXPECT_EQ(exiting.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

// --- lamps, gauge, picture ---

TEST_F(MainWindowTest, LampsBlinkOnScansAndTurnGreenWhenWaiting)
{
    const auto window = makeWindow();
    using Lamp = ui::ScannerLamps::Lamp;
    using Colour = ui::ScannerLamps::Colour;
    ui::ScannerLamps& lamps = window->lamps();
    // All three lamps start red.
    for (Lamp lamp : {Lamp::Left, Lamp::Front, Lamp::Right})
        EXPECT_EQ(lamps.colour(lamp), Colour::Red);
    // Each scan of a lamp alternates it between blue and purple, starting with blue, and leaves
    // the other lamps as they were.
    lamps.leftScanned();
    EXPECT_EQ(lamps.colour(Lamp::Left), Colour::Blue);
    lamps.leftScanned();
    EXPECT_EQ(lamps.colour(Lamp::Left), Colour::Purple);
    lamps.leftScanned();
    EXPECT_EQ(lamps.colour(Lamp::Left), Colour::Blue);
    EXPECT_EQ(lamps.colour(Lamp::Right), Colour::Red);
    lamps.frontScanned();
    // A waiting scanner's lamp turns green.
    lamps.rightWaiting();
    EXPECT_EQ(lamps.colour(Lamp::Front), Colour::Blue);
    EXPECT_EQ(lamps.colour(Lamp::Right), Colour::Green);
}

TEST_F(MainWindowTest, GaugeConfiguredForTheProgress)
{
    const auto window = makeWindow();
    QCircularBar* gauge = child<QCircularBar>(*window, "RoundBar6");
    // The arc runs from 210 to -30 degrees with a 6-pixel bar, starts at 20 in green, and has no
    // threshold mark, number or label.
    EXPECT_EQ(gauge->startAngle(), 210);
    EXPECT_EQ(gauge->endAngle(), -30);
    EXPECT_EQ(gauge->barSize(), 6);
    EXPECT_EQ(gauge->value(), 20);
    EXPECT_EQ(gauge->foreground(), QColor(0, 240, 0));
    EXPECT_EQ(gauge->threshold(), 80);
    EXPECT_FALSE(gauge->isThresholdEnabled());
    EXPECT_FALSE(gauge->isNumericIndicatorEnabled());
    EXPECT_TRUE(gauge->label().isEmpty());
}

TEST_F(MainWindowTest, ScreenShowsTheBackgroundAndTheForm)
{
    const auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // grab() renders the widget into a picture of its own 1280x720 size.
    const QImage shot = window->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1280, 720));
    // The header is dark blue, the working area light; the 3D area is dark.
    const QColor header = shot.pixelColor(600, 10);
    EXPECT_GT(header.blue(), header.red() + 40);
    const QColor work = shot.pixelColor(640, 410);
    // Working area (640,410) has lightness above 150, while (400,600), inside the 3D area from 378
    // to 898 across and 427 to 697 down, has lightness below 40.
    EXPECT_GT(work.lightness(), 150);
    EXPECT_LT(shot.pixelColor(400, 600).lightness(), 40);
}

} // namespace
