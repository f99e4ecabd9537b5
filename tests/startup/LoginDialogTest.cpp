// The login dialog against the USERS table of a new station folder.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/Passwords.h"
#include "startup/SystemForLaser.h"
#include "support/StationFolder.h"
#include "workflow/Session.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using startup::SystemForLaser;

// Each test gets a new station folder whose database is opened before the test body runs. It also
// gets a session that the dialog under test fills in with the logged-in user.
class LoginDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the folder failed to set up, the test stops here and prints its error text, before
        // any database call is made.
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
    }
    // Binds by position in the order id, name, digest, permission. An ASSERT inside a void helper
    // only returns from the helper, so after a failed insert the calling test keeps running.
    static void addUser(int id, const char* name, const QString& digest, const char* permission)
    {
        QSqlQuery insert;
        insert.prepare("insert into USERS values(?, ?, ?, ?)");
        insert.addBindValue(id);
        insert.addBindValue(QString::fromUtf8(name));
        insert.addBindValue(digest);
        insert.addBindValue(QString::fromUtf8(permission));
        ASSERT_TRUE(insert.exec());
    }
    // Types the name and password and presses "登录"; whether the dialog accepted.
    static bool attempt(SystemForLaser& dialog, const QString& name, const QString& password)
    {
        dialog.username->setText(name);
        dialog.passwd->setText(password);
        QTest::mouseClick(dialog.btn_login, Qt::LeftButton);
        // result() is read straight after the click, because the click handler runs synchronously.
        // A dialog that has not accepted still reports Rejected, and this includes repeated failed
        // attempts on one dialog.
        return dialog.result() == QDialog::Accepted;
    }

    testsupport::StationFolder folder;
    // This session is used by the tests that build a single dialog. Attempts gives each case its
    // own Session instead.
    workflow::Session session;
};

TEST_F(LoginDialogTest, Layout)
{
    SystemForLaser dialog(session);
    // The size is fixed at 420 × 288, and the minimum equals the maximum, so the dialog cannot be
    // resized.
    EXPECT_EQ(dialog.size(), QSize(420, 288));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(dialog.windowTitle(), "车辆外廓尺寸测量系统");
    EXPECT_FALSE(dialog.windowIcon().isNull());
    EXPECT_EQ(dialog.label_title->text(), "车辆外廓尺寸测量系统");
    EXPECT_EQ(dialog.label_title->styleSheet(),
              "background-color:#0000FF;font-size:32px;font-family:\"微软雅黑\"");
    EXPECT_EQ(dialog.label_2->text(), "用户名：");
    EXPECT_EQ(dialog.label_3->text(), "密  码：");
    EXPECT_EQ(dialog.username->placeholderText(), "请输入用户名");
    EXPECT_EQ(dialog.username->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog.passwd->placeholderText(), "请输入密码");
    EXPECT_EQ(dialog.passwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.wrongname->text(), "用户名不匹配");
    EXPECT_EQ(dialog.wrongpwd->text(), "密码错误");
    EXPECT_EQ(dialog.checkBox->text(), "本地控制模式");
    EXPECT_EQ(dialog.btn_login->text(), "登录");
    EXPECT_EQ(dialog.btn_cancel->text(), "退出");
    EXPECT_TRUE(SystemForLaser::FooterText().startsWith("Kestran "));
    // The error labels, the icon button and the logo widget all start hidden. The object name is
    // printed so a failure shows which widget was visible.
    for (QWidget* hidden : {static_cast<QWidget*>(dialog.wrongname), static_cast<QWidget*>(dialog.wrongpwd),
                            static_cast<QWidget*>(dialog.toolButton_Icon), dialog.widget_Logo})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // A first start knows no control mode: local control.
    EXPECT_TRUE(dialog.checkBox->isChecked());
}

TEST_F(LoginDialogTest, Attempts)
{
    // An account of an older database: unsalted MD5 of "secret"; a name twice, the first row counts.
    addUser(1007, "old", "5ebe2294ecd0e0f08eab7690d2a6ee69", "用户");
    // Both "twice" rows hold salted digests. Only the first row (id 1010) is expected to count:
    // the second row's password is rejected as a wrong password, not as an unknown name.
    addUser(1010, "twice", records::PasswordDigest("first"), "管理员");
    addUser(1011, "twice", records::PasswordDigest("second"), "用户");
    addUser(1012, "李工", records::PasswordDigest("密码123"), "用户");
    struct Case
    {
        const char* name;
        QString user;
        QString password;
        bool accepted;
        bool wrongName;
        bool wrongPassword;
        int id;
        const char* permission;
    };
    // Accounts 1001 and 1004 are the seed accounts of a new station folder; they are not added by
    // addUser. Rejected cases carry id 0 and an empty permission, which are never checked.
    const Case cases[] = {
        {"seed administrator", "admin", "kestran-admin", true, false, false, 1001, "管理员"},
        {"seed user", "test", "kestran-user", true, false, false, 1004, "用户"},
        {"legacy MD5 account", "old", "secret", true, false, false, 1007, "用户"},
        {"Chinese name and password", "李工", "密码123", true, false, false, 1012, "用户"},
        {"first of two rows", "twice", "first", true, false, false, 1010, "管理员"},
        {"second of two rows", "twice", "second", false, false, true, 0, ""},
        {"unknown name", "nobody", "kestran-admin", false, true, false, 0, ""},
        {"name is exact", " admin", "kestran-admin", false, true, false, 0, ""},
        {"name is case-sensitive", "ADMIN", "kestran-admin", false, true, false, 0, ""},
        {"wrong password", "admin", "kestran-user", false, false, true, 0, ""},
        {"empty password", "admin", "", false, false, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new Session and dialog for each case, so labels and session fields left by one case
        // cannot affect the next.
        workflow::Session s;
        SystemForLaser dialog(s);
        EXPECT_EQ(attempt(dialog, c.user, c.password), c.accepted);
        // Each failure shows exactly one label: an unknown name shows only wrongname, and a known
        // name with a bad password shows only wrongpwd.
        EXPECT_EQ(!dialog.wrongname->isHidden(), c.wrongName);
        EXPECT_EQ(!dialog.wrongpwd->isHidden(), c.wrongPassword);
        if (!c.accepted)
            continue;
        EXPECT_EQ(s.userId, c.id);
        EXPECT_EQ(s.userName, c.user);
        EXPECT_EQ(s.permission, QString::fromUtf8(c.permission));
        // After a successful login the password field is emptied.
        EXPECT_TRUE(dialog.passwd->text().isEmpty());
    }
    // The legacy digest was replaced by a salted one at the good login, and still logs in.
    QSqlQuery row;
    // This runs after the loop, so the "legacy MD5 account" case has already logged in once and
    // should have rewritten row 1007.
    ASSERT_TRUE(row.exec("select password from USERS where id = 1007") && row.next());
    EXPECT_TRUE(row.value(0).toString().startsWith("pbkdf2-sha256$"));
    workflow::Session again;
    SystemForLaser dialog(again);
    // A second login with the same password shows that the rewritten digest verifies.
    EXPECT_TRUE(attempt(dialog, "old", "secret"));
}

TEST_F(LoginDialogTest, ErrorLabelsStayUntilAGoodLogin)
{
    SystemForLaser dialog(session);
    EXPECT_FALSE(attempt(dialog, "nobody", "x"));
    EXPECT_FALSE(attempt(dialog, "admin", "x"));
    // A failed name followed by a failed password leaves both labels visible. A later failure does
    // not hide the label of an earlier one.
    EXPECT_FALSE(dialog.wrongname->isHidden());
    EXPECT_FALSE(dialog.wrongpwd->isHidden());
    EXPECT_TRUE(attempt(dialog, "admin", "kestran-admin"));
    EXPECT_TRUE(dialog.wrongname->isHidden());
    EXPECT_TRUE(dialog.wrongpwd->isHidden());
}

TEST_F(LoginDialogTest, ControlModeIsStoredAndShownAtTheNextStart)
{
    // The value is stored before any dialog exists. Under it, the login is expected to leave
    // platformConnected false.
    config::WriteSetting(config::keys::user::ConnectNetmode.id, false);
    {
        SystemForLaser dialog(session);
        // A first start shows the box checked (see Layout), so one click unchecks it.
        QTest::mouseClick(dialog.checkBox, Qt::LeftButton); // unchecked: remote control
        EXPECT_TRUE(attempt(dialog, "admin", "kestran-admin"));
        EXPECT_TRUE(session.remoteControl);
        EXPECT_FALSE(session.platformConnected);
        EXPECT_TRUE(session.commandFile); // its default
        // Remote control is stored as "0".
        EXPECT_EQ(config::SettingText(config::keys::user::Netmode), "0");
    }
    {
        workflow::Session next;
        // The next dialog reads the stored mode. Its box is unchecked, and the session is already
        // marked remote at construction, before any login.
        SystemForLaser dialog(next);
        EXPECT_FALSE(dialog.checkBox->isChecked());
        EXPECT_TRUE(next.remoteControl);
        // Checks the box again, asking for local control.
        QTest::mouseClick(dialog.checkBox, Qt::LeftButton);
        // A failed attempt stores nothing.
        EXPECT_FALSE(attempt(dialog, "admin", "wrong"));
        EXPECT_EQ(config::SettingText(config::keys::user::Netmode), "0");
        EXPECT_TRUE(attempt(dialog, "admin", "kestran-admin"));
        EXPECT_FALSE(next.remoteControl);
        // After a successful login, local control is stored as "1".
        EXPECT_EQ(config::SettingText(config::keys::user::Netmode), "1");
    }
}

TEST_F(LoginDialogTest, ExitRejects)
{
    SystemForLaser dialog(session);
    // The spy is connected before the click so that the emitted rejected signal is counted.
    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog.show();
    QTest::mouseClick(dialog.btn_cancel, Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
