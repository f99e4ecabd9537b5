// The users page alone, as an administrator uses it, on the USERS table of a station folder made by
// `kestran-station init`; accounts it makes log in through the real login dialog.
#include "ui/admin/UsersPage.h"
#include "AdminTestSupport.h"
#include "records/Passwords.h"
#include "startup/SystemForLaser.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "workflow/Session.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using admintest::Choose;
using admintest::Retype;
using admintest::UsersTable;
using ui::UsersPage;

const QString kAdd = QStringLiteral("添加用户");
const QString kDelete = QStringLiteral("删除用户");
const QString kModify = QStringLiteral("修改用户");
const QString kQuery = QStringLiteral("查询用户");

class UsersPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stop here if the station folder could not be made, printing its error; every later step
        // reads or writes the USERS table inside it through the default connection that
        // openDatabase opens.
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        // Log in before any page is made: a page reads the session when it is built and again only
        // on userChanged(), so the list depends on who is logged in at that moment.
        logInAs(1001, "admin", "管理员");
    }

    // Rewrites the shared session in place; a page that already exists sees the change only after
    // its userChanged() is called.
    void logInAs(int id, const QString& name, const QString& permission)
    {
        session.userId = id;
        session.userName = name;
        session.permission = permission;
    }

    // The page holds the fixture's session and dialogs. The fixed 1280 by 700 size is what the
    // screenshot test checks, and show() maps the widget so that isVisible checks and clicks on
    // the list's viewport reach it.
    std::unique_ptr<UsersPage> makePage()
    {
        auto page = std::make_unique<UsersPage>(session, dialogs);
        page->resize(1280, 700);
        page->show();
        return page;
    }

    // The form as a person fills it: the id first in add mode (the id field is disabled when
    // modifying), then the mode, then the rest. An empty permission chooses the blank entry.
    static void fill(UsersPage& page, const QString& mode, const QString& id, const QString& name,
                     const QString& password, const QString& confirmation, const QString& permission)
    {
        // Add mode enables every field, including the id field that modify mode disables, so all
        // values can be typed; the real mode is chosen last and keeps them. For example,
        // fill(kModify, "1009", …) types 1009 while the id field is still editable.
        Choose(page.combox_select, kAdd);
        Retype(page.edit_userid, id);
        Retype(page.edit_username, name);
        Retype(page.edit_pwd, password);
        Retype(page.edit_pwdconfirm, confirmation);
        // The single space is the permission combo's first entry; an empty argument selects it,
        // and the page reads that as no permission chosen.
        Choose(page.combox_permission, permission.isEmpty() ? QStringLiteral(" ") : permission);
        Choose(page.combox_select, mode);
    }

    // A real click rather than a direct call, so the button's connection to the page's submit
    // handler is exercised too.
    static void submit(UsersPage& page) { QTest::mouseClick(page.btn_submit, Qt::LeftButton); }

    // The ids the list shows, in its order.
    static QStringList listed(UsersPage& page)
    {
        // Reads the view's own model rather than page.model(), so rows hidden by the query filter
        // are left out and the order is the one shown.
        QStringList ids;
        const QAbstractItemModel* list = page.userList->model();
        for (int row = 0; row < list->rowCount(); ++row)
            ids << list->index(row, 0).data().toString();
        return ids;
    }

    // Finds the row whose column 0 holds the id and clicks the centre of its column 1 cell, as a
    // person would; the form must fill from the click itself, not from a selection set in code.
    static void clickRowOf(UsersPage& page, const QString& id)
    {
        const QAbstractItemModel* list = page.userList->model();
        for (int row = 0; row < list->rowCount(); ++row) {
            const QModelIndex index = list->index(row, 1);
            if (list->index(row, 0).data().toString() != id)
                continue;
            QTest::mouseClick(page.userList->viewport(), Qt::LeftButton, {},
                              page.userList->visualRect(index).center());
            return;
        }
        // Reached only when no row matched; the failure is non-fatal, so the caller's later checks
        // still run and report what the form holds.
        ADD_FAILURE() << "no row " << id.toStdString();
    }

    // Logs in through the login dialog; the session it fills, or nothing when refused.
    static std::optional<workflow::Session> logIn(const QString& name, const QString& password)
    {
        // A fresh session for each attempt. It is returned only when the dialog ends Accepted, so
        // a refused login yields nullopt whatever the dialog wrote into s.
        workflow::Session s;
        startup::SystemForLaser dialog(s);
        dialog.username->setText(name);
        dialog.passwd->setText(password);
        // The dialog is never exec()'d: the click alone must decide accept or reject, and result()
        // is read straight afterwards.
        QTest::mouseClick(dialog.btn_login, Qt::LeftButton);
        if (dialog.result() != QDialog::Accepted)
            return std::nullopt;
        return s;
    }

    static void insertUser(int id, const QString& name, const QString& permission)
    {
        // Writes a row straight into USERS, bypassing the page's checks, so tests can set up
        // states the page would refuse, such as a permission with a leading blank or an empty one.
        // Every user made this way has the password "pw".
        QSqlQuery insert;
        // Positional values: the table's columns must run id, name, password digest, permission,
        // the same order as the list headers.
        insert.prepare(QStringLiteral("insert into USERS values(?, ?, ?, ?)"));
        insert.addBindValue(id);
        insert.addBindValue(name);
        insert.addBindValue(records::PasswordDigest(QStringLiteral("pw")));
        insert.addBindValue(permission);
        // ASSERT inside a void helper returns only from the helper; the calling test goes on with
        // the failure recorded.
        ASSERT_TRUE(insert.exec());
    }

    testsupport::StationFolder folder;
    // Shared by reference with every page a test makes; logInAs changes it in place.
    workflow::Session session;
    // Its boxes list grows across submits, so tests clear it between cases that count boxes.
    testsupport::ScriptedDialogs dialogs;
};

TEST_F(UsersPageTest, PageStartsInTheAddStateWithTheUsersListed)
{
    const auto page = makePage();
    EXPECT_EQ(page->objectName(), "widget_Users");
    EXPECT_EQ(page->label_7->text(), "用户列表");
    QStringList modes;
    for (int i = 0; i < page->combox_select->count(); ++i)
        modes << page->combox_select->itemText(i);
    // The mode entries in index order; every test selects a mode by this exact text.
    EXPECT_EQ(modes, (QStringList{kAdd, kDelete, kModify, kQuery}));
    QStringList permissions;
    for (int i = 0; i < page->combox_permission->count(); ++i)
        permissions << page->combox_permission->itemText(i);
    // Index 0 is the blank no-permission entry, index 1 the administrator and index 2 the ordinary
    // user; the row-click test relies on index 1.
    EXPECT_EQ(permissions, (QStringList{" ", "管理员", "用户"}));
    QStringList findKeys;
    for (int i = 0; i < page->combox_find->count(); ++i)
        findKeys << page->combox_find->itemText(i);
    EXPECT_EQ(findKeys, (QStringList{"用户ID", "用户名", "权限：管理员", "权限：普通用户"}));
    EXPECT_EQ(page->edit_pwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->edit_pwdconfirm->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page->label_confirm->text(), "确认密码：");
    EXPECT_EQ(page->label_findtext->text(), "查找内容：");
    EXPECT_EQ(page->pwdinfo->text(), "密码输入不一致");
    EXPECT_EQ(page->useridInfo->text(), "用户id不存在");
    EXPECT_EQ(page->btn_submit->text(), "提交");

    // In add mode the id and every form field are editable.
    for (QWidget* w :
         std::initializer_list<QWidget*>{page->edit_userid, page->combox_permission, page->edit_username,
                                         page->edit_pwd, page->edit_pwdconfirm})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The search controls and both inline error labels start hidden until query mode, a password
    // mismatch or an unknown id shows them.
    for (QWidget* w : std::initializer_list<QWidget*>{page->combox_find, page->label_findtext, page->pwdinfo,
                                                      page->useridInfo})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();

    // The table: its headers, the digest hidden, whole rows, nothing edited in place.
    EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005"}));
    // The model has at least these four columns. Column 2 holds the digest and is hidden in the
    // view, though its header still exists.
    const QAbstractItemModel* list = page->userList->model();
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << list->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"ID", "用户名", "密码", "权限"}));
    EXPECT_TRUE(page->userList->isColumnHidden(2));
    EXPECT_EQ(page->userList->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(page->userList->editTriggers(), QAbstractItemView::NoEditTriggers);
    // With OnManualSubmit, changes made through the model reach the table only on an explicit
    // submit, never one field at a time.
    EXPECT_EQ(page->model()->editStrategy(), QSqlTableModel::OnManualSubmit);

    const QImage shot = page->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(1280, 700));
    // A blank or single-colour render would fail this count, so it shows that the widgets were
    // actually painted.
    EXPECT_GT(admintest::DistinctColours(shot), 20);
}

TEST_F(UsersPageTest, ModesEnableTheirFields)
{
    const auto page = makePage();
    struct Case
    {
        QString mode;
        // id: the id field is enabled; rest: the five name, password and permission widgets are
        // enabled; find: the search controls are visible.
        bool id, rest, find;
    };
    // Add comes last, so leaving query mode must give back every field, and the page ends the loop
    // in add mode.
    const Case cases[] = {{kDelete, true, false, false},
                          {kModify, false, true, false},
                          {kQuery, true, false, true},
                          {kAdd, true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        Choose(page->combox_select, c.mode);
        EXPECT_EQ(page->edit_userid->isEnabled(), c.id);
        for (QWidget* w :
             std::initializer_list<QWidget*>{page->combox_permission, page->edit_username, page->edit_pwd,
                                             page->label_confirm, page->edit_pwdconfirm})
            EXPECT_EQ(w->isEnabled(), c.rest) << w->objectName().toStdString();
        // isVisible works here because the page is shown; the search controls appear only in query
        // mode.
        EXPECT_EQ(page->combox_find->isVisible(), c.find);
        EXPECT_EQ(page->label_findtext->isVisible(), c.find);
    }

    // The search key picks the one field it searches by.
    Choose(page->combox_select, kQuery);
    struct Key
    {
        QString text;
        bool id, name, permission;
    };
    // In query mode each search key enables exactly one of the three inputs. The id key comes
    // last, so the id field is enabled again at the end.
    const Key keys[] = {{"用户名", false, true, false},
                        {"权限：管理员", false, false, true},
                        {"权限：普通用户", false, false, true},
                        {"用户ID", true, false, false}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.text.toStdString());
        Choose(page->combox_find, k.text);
        EXPECT_EQ(page->edit_userid->isEnabled(), k.id);
        EXPECT_EQ(page->edit_username->isEnabled(), k.name);
        EXPECT_EQ(page->combox_permission->isEnabled(), k.permission);
    }
}

TEST_F(UsersPageTest, AddedUserLogsInIsChangedAndDeleted)
{
    const auto page = makePage();
    // Counts the status codes sent to the host; each successful write emits one code, 1, so add,
    // modify and delete give three in all.
    QSignalSpy codes(page.get(), &UsersPage::hostStatusCodeChanged);

    // Add.
    fill(*page, kAdd, "1006", "李工", "口令-2024", "口令-2024", "用户");
    submit(*page);
    // Success raises no box; the outcome goes only to the message label.
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(page->lb_UserMessage->text(), "已添加用户1006");
    EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005", "1006"}));
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(codes.last().at(0).toInt(), 1);
    QSqlQuery row;
    // typeof(id) is SQLite's storage class for the value. "integer" shows the id was bound as a
    // number, not as the typed text.
    ASSERT_TRUE(row.exec("select id, name, permission, password, typeof(id) from USERS where id = 1006"));
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(1).toString(), "李工");
    EXPECT_EQ(row.value(2).toString(), "用户");
    EXPECT_EQ(row.value(4).toString(), "integer");
    // A salted digest, never the password.
    const QString digest = row.value(3).toString();
    // The stored value carries the digest scheme's prefix and no part of the password.
    // PasswordMatches confirms the same password still matches it.
    EXPECT_TRUE(digest.startsWith("pbkdf2-sha256$")) << digest.toStdString();
    EXPECT_FALSE(digest.contains("口令"));
    EXPECT_TRUE(records::PasswordMatches("口令-2024", digest));
    // A successful add clears the form, passwords included.
    EXPECT_TRUE(page->edit_userid->text().isEmpty());
    EXPECT_TRUE(page->edit_pwd->text().isEmpty());

    // The new account logs in by its name through the real dialog; the same name with a different
    // password is refused.
    std::optional<workflow::Session> user = logIn("李工", "口令-2024");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, 1006);
    EXPECT_EQ(user->permission, "用户");
    EXPECT_FALSE(logIn("李工", "口令-2025"));

    // Modify: the row is picked from the list, then changed.
    Choose(page->combox_select, kModify);
    // Clicking the row copies its id, name and permission into the form. In modify mode the id
    // field is disabled, so the id stays 1006.
    clickRowOf(*page, "1006");
    EXPECT_EQ(page->edit_userid->text(), "1006");
    EXPECT_EQ(page->edit_username->text(), "李工");
    EXPECT_EQ(page->combox_permission->currentText(), "用户");
    Retype(page->edit_username, "李工长");
    Retype(page->edit_pwd, "new-secret");
    Retype(page->edit_pwdconfirm, "new-secret");
    Choose(page->combox_permission, "管理员");
    submit(*page);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(page->lb_UserMessage->text(), "已修改用户1006");
    EXPECT_TRUE(page->edit_userid->text().isEmpty());
    EXPECT_TRUE(page->edit_username->text().isEmpty());
    // After the change the permission combo is back at index 0, the blank entry.
    EXPECT_EQ(page->combox_permission->currentIndex(), 0);
    // The old name with the old password is now refused. The new name with the new password logs
    // in, and the permission change to administrator has taken effect.
    EXPECT_FALSE(logIn("李工", "口令-2024"));
    user = logIn("李工长", "new-secret");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userId, 1006);
    EXPECT_TRUE(user->isAdministrator());
    const QAbstractItemModel* list = page->userList->model();
    // Row 3 is the fourth row, after the three seed rows, and shows the changed name and
    // permission.
    EXPECT_EQ(list->index(3, 1).data().toString(), "李工长");
    EXPECT_EQ(list->index(3, 3).data().toString(), "管理员");

    // Delete.
    fill(*page, kDelete, "1006", "", "", "", "");
    submit(*page);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(page->lb_UserMessage->text(), "已删除用户1006");
    EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005"}));
    EXPECT_FALSE(logIn("李工长", "new-secret"));
    // Add, modify and delete each sent one code 1.
    EXPECT_EQ(codes.count(), 3);
    EXPECT_EQ(codes.last().at(0).toInt(), 1);
}

// Every refusal says why and writes nothing. The built-in administrator stays an administrator under
// every spelling of its id, because ids are parsed strictly and bound as integers.
TEST_F(UsersPageTest, RefusalsWriteNothing)
{
    const auto page = makePage();
    // Box means exactly one information box whose text starts with text. The other two outcomes
    // show an inline label and raise no box.
    enum Outcome { Box, PasswordsDiffer, NoSuchId };
    struct Case
    {
        const char* name;
        QString mode, id, user, password, confirmation, permission;
        Outcome outcome;
        QString text; // the box's text, or how it starts
    };
    // %1 gets the id exactly as typed, blanks included, so the message names what was refused.
    const QString badId = QStringLiteral("用户ID“%1”无效");
    // "beyond int": 99999999999 exceeds 2147483647, the largest 32-bit int, so it must be refused
    // rather than wrapped. "name of another id" uses "test", the name of seed user 1004. "testg"
    // is 1005's own name, so reusing it in modify cases is accepted.
    const Case cases[] = {
        {"add: id taken", kAdd, "1004", "new", "pw", "pw", "用户", Box, "用户id已存在，请填写其他id"},
        {"add: no id", kAdd, "", "new", "pw", "pw", "用户", Box, "请填写用户ID"},
        {"add: letters", kAdd, "abc", "new", "pw", "pw", "用户", Box, badId.arg("abc")},
        {"add: leading zero", kAdd, "01001", "new", "pw", "pw", "用户", Box, badId.arg("01001")},
        {"add: leading blank", kAdd, " 1001", "new", "pw", "pw", "用户", Box, badId.arg(" 1001")},
        {"add: trailing blank", kAdd, "1001 ", "new", "pw", "pw", "用户", Box, badId.arg("1001 ")},
        {"add: decimal", kAdd, "1001.0", "new", "pw", "pw", "用户", Box, badId.arg("1001.0")},
        {"add: negative", kAdd, "-7", "new", "pw", "pw", "用户", Box, badId.arg("-7")},
        {"add: beyond int", kAdd, "99999999999", "new", "pw", "pw", "用户", Box, badId.arg("99999999999")},
        {"add: empty password", kAdd, "1010", "new", "", "", "用户", Box, "密码不能为空"},
        {"add: passwords differ", kAdd, "1010", "new", "pw", "wp", "用户", PasswordsDiffer, ""},
        {"add: empty name", kAdd, "1010", "", "pw", "pw", "用户", Box, "用户名不能为空"},
        {"add: blank name", kAdd, "1010", "  ", "pw", "pw", "用户", Box, "用户名不能为空"},
        {"add: blank after the name", kAdd, "1010", "new ", "pw", "pw", "用户", Box, "用户名前后不能有空格"},
        {"add: name of another id", kAdd, "1010", "test", "pw", "pw", "用户", Box,
         "用户名“test”已被用户1004使用，请填写其他用户名"},
        {"add: no permission", kAdd, "1010", "new", "pw", "pw", "", Box, "请选择权限：管理员或用户"},
        {"delete: built-in administrator", kDelete, "1001", "", "", "", "", Box, "admin用户不能删除"},
        {"delete: leading zero", kDelete, "01001", "", "", "", "", Box, badId.arg("01001")},
        {"delete: leading blank", kDelete, " 1001", "", "", "", "", Box, badId.arg(" 1001")},
        {"delete: trailing blank", kDelete, "1001 ", "", "", "", "", Box, badId.arg("1001 ")},
        {"delete: decimal", kDelete, "1001.0", "", "", "", "", Box, badId.arg("1001.0")},
        {"delete: no id", kDelete, "", "", "", "", "", Box, "请填写用户ID"},
        {"delete: unknown id", kDelete, "4242", "", "", "", "", NoSuchId, ""},
        {"modify: demote the built-in administrator", kModify, "1001", "admin", "pw", "pw", "用户", Box,
         "admin用户必须保持管理员权限"},
        {"modify: leading zero", kModify, "01001", "admin", "pw", "pw", "用户", Box, badId.arg("01001")},
        {"modify: leading blank", kModify, " 1001", "admin", "pw", "pw", "用户", Box, badId.arg(" 1001")},
        {"modify: trailing blank", kModify, "1001 ", "admin", "pw", "pw", "用户", Box, badId.arg("1001 ")},
        {"modify: decimal", kModify, "1001.0", "admin", "pw", "pw", "用户", Box, badId.arg("1001.0")},
        {"modify: unknown id", kModify, "4242", "new", "pw", "pw", "用户", NoSuchId, ""},
        {"modify: passwords differ", kModify, "1005", "testg", "pw", "wp", "用户", PasswordsDiffer, ""},
        {"modify: empty password", kModify, "1005", "testg", "", "", "用户", Box, "密码不能为空"},
        {"modify: empty name", kModify, "1005", "", "pw", "pw", "用户", Box, "用户名不能为空"},
        {"modify: name of another id", kModify, "1005", "test", "pw", "pw", "用户", Box,
         "用户名“test”已被用户1004使用，请填写其他用户名"},
        {"modify: no permission", kModify, "1005", "testg", "pw", "pw", "", Box, "请选择权限：管理员或用户"},
    };
    // One snapshot of the whole table is taken before the loop, so a write by any case shows up as
    // a difference.
    const QStringList before = UsersTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.boxes.clear();
        // fill types the id in add mode first, so modify cases get their id even though modify
        // mode disables the field.
        fill(*page, c.mode, c.id, c.user, c.password, c.confirmation, c.permission);
        submit(*page);
        EXPECT_EQ(UsersTable(), before);
        EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005"}));
        // An earlier case may have shown a label, so each submit must hide whichever label does
        // not apply: pwdinfo only for differing passwords, useridInfo only for unknown ids.
        EXPECT_EQ(page->pwdinfo->isVisible(), c.outcome == PasswordsDiffer);
        EXPECT_EQ(page->useridInfo->isVisible(), c.outcome == NoSuchId);
        if (c.outcome != Box) {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
            continue;
        }
        ASSERT_EQ(dialogs.boxes.size(), 1);
        EXPECT_EQ(dialogs.boxes[0].kind, "information");
        EXPECT_EQ(dialogs.boxes[0].title, "提示");
        // startsWith, since the box may go on past the expected opening; the message label repeats
        // the whole box text.
        EXPECT_TRUE(dialogs.boxes[0].text.startsWith(c.text)) << dialogs.boxes[0].text.toStdString();
        EXPECT_EQ(page->lb_UserMessage->text(), dialogs.boxes[0].text);
    }
}

// An older database may lack the built-in administrator: whoever is the last administrator stays one.
TEST_F(UsersPageTest, LastAdministratorIsNeitherDemotedNorDeleted)
{
    QSqlQuery remove;
    // Without 1001, user 1009 is the only administrator, so the refusals below must come from
    // counting administrators, not from the id 1001.
    ASSERT_TRUE(remove.exec("delete from USERS where id = 1001"));
    insertUser(1009, "chief", "管理员");
    const auto page = makePage();
    const QStringList before = UsersTable();

    fill(*page, kModify, "1009", "chief", "pw", "pw", "用户");
    submit(*page);
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].text, "不能取消最后一个管理员的权限");
    fill(*page, kDelete, "1009", "", "", "", "");
    submit(*page);
    ASSERT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(dialogs.boxes[1].text, "不能删除最后一个管理员");
    EXPECT_EQ(UsersTable(), before);

    // With a second administrator either may go.
    insertUser(1010, "deputy", "管理员");
    // With 1010 also an administrator, demoting 1009 succeeds without a box. That leaves 1010 as
    // the only administrator, so deleting it is refused in turn.
    fill(*page, kModify, "1009", "chief", "pw", "pw", "用户");
    submit(*page);
    EXPECT_EQ(dialogs.boxes.size(), 2);
    EXPECT_EQ(page->lb_UserMessage->text(), "已修改用户1009");
    fill(*page, kDelete, "1010", "", "", "", "");
    submit(*page);
    ASSERT_EQ(dialogs.boxes.size(), 3);
    EXPECT_EQ(dialogs.boxes[2].text, "不能删除最后一个管理员");
}

TEST_F(UsersPageTest, RowClickCopiesTheRowAndLeavesThePasswords)
{
    // The permission is stored with a leading blank, which no combo entry matches.
    insertUser(1011, "odd", " 管理员");
    const auto page = makePage();
    // Typed passwords must survive a row click: the click fills only the id, name and permission.
    Retype(page->edit_pwd, "typed");
    Retype(page->edit_pwdconfirm, "typed too");

    clickRowOf(*page, "1001");
    EXPECT_EQ(page->edit_userid->text(), "1001");
    EXPECT_EQ(page->edit_username->text(), "admin");
    // Index 1 is the administrator entry.
    EXPECT_EQ(page->combox_permission->currentIndex(), 1);
    EXPECT_EQ(page->edit_pwd->text(), "typed");
    EXPECT_EQ(page->edit_pwdconfirm->text(), "typed too");

    // Matched exactly: a permission with a blank in front matches no entry.
    clickRowOf(*page, "1011");
    EXPECT_EQ(page->edit_userid->text(), "1011");
    // -1 means no entry is selected at all, not the blank entry at index 0.
    EXPECT_EQ(page->combox_permission->currentIndex(), -1);
}

// The search runs over the rows in memory: what is typed never reaches a statement.
TEST_F(UsersPageTest, QueryModeFiltersTheListAndSubmitsNothing)
{
    // "Tester" matches "tes" only if case is ignored. User 2002 has an empty permission and still
    // counts under the ordinary-user key.
    insertUser(2001, "Tester", "用户");
    insertUser(2002, "odd", "");
    const auto page = makePage();
    const QStringList before = UsersTable();
    Choose(page->combox_select, kQuery);
    struct Case
    {
        const char* name;
        QString key, id, user;
        QStringList shown;
    };
    // "100" matches 1001, 1004 and 1005 but not 2001, so ids match by their leading digits. "tes"
    // matches test, testg and Tester. ".*" and the quote text match nothing, since the search is
    // literal, not a pattern or a statement.
    const Case cases[] = {
        {"id prefix", "用户ID", "100", "", {"1001", "1004", "1005"}},
        {"whole id", "用户ID", "2001", "", {"2001"}},
        {"empty id shows all", "用户ID", "", "", {"1001", "1004", "1005", "2001", "2002"}},
        {"name part, any case", "用户名", "", "tes", {"1004", "1005", "2001"}},
        {"statement text is just text", "用户名", "", "' or 1=1 --", {}},
        {"pattern text is just text", "用户名", "", ".*", {}},
        {"administrators", "权限：管理员", "", "", {"1001"}},
        {"everyone else", "权限：普通用户", "", "", {"1004", "1005", "2001", "2002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(page->combox_find, c.key);
        // Only the field the key enables is typed. A disabled field keeps its text from an earlier
        // case, so the filter must read only the chosen key's field.
        if (page->edit_userid->isEnabled())
            Retype(page->edit_userid, c.id);
        if (page->edit_username->isEnabled())
            Retype(page->edit_username, c.user);
        EXPECT_EQ(listed(*page), c.shown);
        // Submitting in query mode raises no box and writes nothing.
        submit(*page);
        EXPECT_TRUE(dialogs.boxes.isEmpty());
        EXPECT_EQ(UsersTable(), before);
    }
    // Back in another mode the list is whole again.
    Choose(page->combox_select, kDelete);
    // Leaving query mode drops the filter and lists every row again.
    EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005", "2001", "2002"}));
}

TEST_F(UsersPageTest, FailedStatementShowsABoxAndCodeFour)
{
    QSqlQuery trigger;
    // This SQLite trigger aborts every insert into USERS with the message 'disk full', so the
    // page's add statement fails inside the database with that text.
    ASSERT_TRUE(trigger.exec("create trigger refuse_users before insert on USERS "
                             "begin select raise(abort, 'disk full'); end"));
    // Both control modes give the same label and code 4. Only local control adds a warning box.
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote control" : "local control");
        session.remoteControl = remote;
        dialogs.boxes.clear();
        // A new page for each pass, made after remoteControl is set, with its own spy so that the
        // code count starts at zero.
        const auto page = makePage();
        QSignalSpy codes(page.get(), &UsersPage::hostStatusCodeChanged);
        const QStringList before = UsersTable();
        fill(*page, kAdd, "1006", "new", "pw", "pw", "用户");
        submit(*page);
        EXPECT_EQ(UsersTable(), before);
        ASSERT_EQ(codes.count(), 1);
        // A failed write sends 4, where a success sends 1.
        EXPECT_EQ(codes[0].at(0).toInt(), 4);
        EXPECT_TRUE(page->lb_UserMessage->text().startsWith("数据库操作失败"))
            << page->lb_UserMessage->text().toStdString();
        // The label carries the database's own error text, and no success message.
        EXPECT_TRUE(page->lb_UserMessage->text().contains("disk full"));
        EXPECT_FALSE(page->lb_UserMessage->text().contains("已添加"));
        if (remote) {
            EXPECT_TRUE(dialogs.boxes.isEmpty());
        } else {
            ASSERT_EQ(dialogs.boxes.size(), 1);
            EXPECT_EQ(dialogs.boxes[0].kind, "warning");
            EXPECT_EQ(dialogs.boxes[0].text, page->lb_UserMessage->text());
        }
    }
}

// A page made for an ordinary user shows no rows, and keeps its table: once an administrator takes
// over, the list fills and a refresh after adding works.
TEST_F(UsersPageTest, ListFillsWhenAnAdministratorTakesOver)
{
    // The page is made while ordinary user 1004 is logged in.
    logInAs(1004, "test", "用户");
    const auto page = makePage();
    EXPECT_TRUE(listed(*page).isEmpty());
    // The model is bound to USERS even with no rows shown, so a later refresh has a table to
    // select from.
    EXPECT_EQ(page->model()->tableName(), "USERS");

    logInAs(1001, "admin", "管理员");
    // userChanged() makes the page read the session again; without it the list would stay empty.
    page->userChanged();
    EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005"}));
    QSignalSpy codes(page.get(), &UsersPage::hostStatusCodeChanged);
    fill(*page, kAdd, "1007", "night", "pw", "pw", "用户");
    submit(*page);
    EXPECT_TRUE(dialogs.boxes.isEmpty());
    EXPECT_EQ(listed(*page), (QStringList{"1001", "1004", "1005", "1007"}));
    ASSERT_EQ(codes.count(), 1);
    // The add after the takeover writes and reports code 1, as in the other tests.
    EXPECT_EQ(codes[0].at(0).toInt(), 1);

    // And back: an ordinary user sees nothing again.
    logInAs(1004, "test", "用户");
    page->userChanged();
    // Back with an ordinary user, userChanged() empties the list again.
    EXPECT_TRUE(listed(*page).isEmpty());
}

} // namespace
