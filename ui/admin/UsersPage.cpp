/*
 * Manages the accounts in the USERS table through a QSqlTableModel that the list sees only through
 * a QSortFilterProxyModel, so query mode narrows the rows in memory while the other modes show
 * them all. The mode box decides which form fields are enabled, and the find box refines this in
 * query mode. A submit hands the form to records::AddUser, DeleteUser or ModifyUser, and on
 * success clears the form and reads the list again. Refusals and failures go to the message line,
 * and to a dialog unless the session is under remote control; failures also emit host status 4.
 */
#include "ui/admin/UsersPage.h"

#include "records/UserAdministration.h"
#include "ui/admin/Log.h"
#include "ui/admin/PageParts.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QVBoxLayout>

namespace ui {
namespace {

// Column positions in USERS as the model reads them; the password column is loaded but hidden in
// the view.
const QString kUsersTable = QStringLiteral("USERS");
constexpr int kIdColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kPasswordColumn = 2;
constexpr int kPermissionColumn = 3;

// Compared with the mode box's current text in combox_change. applyFilter and userinfosubmit read
// the box by index instead, so the order in which buildForm adds these items must match the Add,
// Delete and Query constants.
const QString kAddMode = QStringLiteral("添加用户");
const QString kDeleteMode = QStringLiteral("删除用户");
const QString kModifyMode = QStringLiteral("修改用户");
const QString kQueryMode = QStringLiteral("查询用户");

// Search keys for query mode; applyFilter treats any key other than the first two as a permission
// search.
const QString kFindId = QStringLiteral("用户ID");
const QString kFindName = QStringLiteral("用户名");
const QString kFindAdministrators = QStringLiteral("权限：管理员");
const QString kFindUsers = QStringLiteral("权限：普通用户");

} // namespace

UsersPage::UsersPage(workflow::Session& session, workflow::Dialogs& dialogs,
                     records::HashingRunner runHashing, const QSqlDatabase& db, QWidget* parent)
    : QWidget(parent), session_(session), dialogs_(dialogs), runHashing_(std::move(runHashing))
{
    setObjectName(QStringLiteral("widget_Users"));
    PaintPageBackground(*this);
    model_ = new QSqlTableModel(this, db);
    // Edits stay in the model until submitAll, which refreshList relies on to read the rows again.
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    filter_ = new QSortFilterProxyModel(this);
    // The form must exist before loadTable and combox_change, which touch the view and the fields.
    buildForm();
    loadTable();
    // The add state: every field enabled, the find widgets and the two notes hidden.
    combox_change(combox_select->currentText());
    // combox_change leaves the two notes alone, so they start hidden here and again on each
    // submit.
    pwdinfo->hide();
    useridInfo->hide();

    // Connected only after the initial state is set, so building the page fires none of these
    // slots.
    connect(combox_select, &QComboBox::currentTextChanged, this, &UsersPage::combox_change);
    connect(combox_find, &QComboBox::currentTextChanged, this, &UsersPage::combox_changeFind);
    connect(userList, &QTableView::clicked, this, &UsersPage::rowclick);
    connect(btn_submit, &QPushButton::clicked, this, &UsersPage::userinfosubmit);
    connect(pb_UsersBack, &QPushButton::clicked, this, &UsersPage::closeRequested);
    // Query mode filters while the operator types.
    connect(edit_userid, &QLineEdit::textChanged, this, &UsersPage::applyFilter);
    connect(edit_username, &QLineEdit::textChanged, this, &UsersPage::applyFilter);
}

void UsersPage::buildForm()
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(40, 24, 40, 24);
    page->addWidget(PageHeading(QStringLiteral("用户管理"), this));

    auto* body = new QHBoxLayout;
    body->setSpacing(40);
    page->addLayout(body, 1);

    auto* listColumn = new QVBoxLayout;
    label_7 = new QLabel(QStringLiteral("用户列表"), this);
    label_7->setObjectName(QStringLiteral("label_7"));
    userList = new QTableView(this);
    userList->setObjectName(QStringLiteral("userList"));
    userList->setAccessibleName(label_7->text());
    userList->setModel(filter_);
    userList->setSelectionBehavior(QAbstractItemView::SelectRows);
    userList->setSelectionMode(QAbstractItemView::SingleSelection);
    userList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    userList->verticalHeader()->hide();
    userList->horizontalHeader()->setStretchLastSection(true);
    // One row at a time: the corner button has nothing to select.
    userList->setCornerButtonEnabled(false);
    // The first button child of the view is taken as its corner button.
    if (auto* corner = userList->findChild<QAbstractButton*>())
        corner->setAccessibleName(QStringLiteral("全选"));
    label_7->setBuddy(userList);
    listColumn->addWidget(label_7);
    listColumn->addWidget(userList, 1);
    body->addLayout(listColumn, 3);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(12);
    int row = 0;
    combox_select = new QComboBox(this);
    combox_select->setObjectName(QStringLiteral("combox_select"));
    combox_select->addItems({kAddMode, kDeleteMode, kModifyMode, kQueryMode});
    AddRow(*form, row++, Labelled(QStringLiteral("功能选择："), combox_select, this));

    combox_find = new QComboBox(this);
    combox_find->setObjectName(QStringLiteral("combox_find"));
    combox_find->addItems({kFindId, kFindName, kFindAdministrators, kFindUsers});
    label_findtext = Labelled(QStringLiteral("查找内容："), combox_find, this);
    label_findtext->setObjectName(QStringLiteral("label_findtext"));
    AddRow(*form, row++, label_findtext);
    // Shown only in query mode by combox_change.
    findWidgets_ = {combox_find, label_findtext};

    edit_userid = new QLineEdit(this);
    edit_userid->setObjectName(QStringLiteral("edit_userid"));
    AddRow(*form, row, Labelled(QStringLiteral("用户ID："), edit_userid, this));
    useridInfo = Note(QStringLiteral("用户id不存在"), "useridInfo", this);
    form->addWidget(useridInfo, row++, 2);

    combox_permission = new QComboBox(this);
    combox_permission->setObjectName(QStringLiteral("combox_permission"));
    // Index 0 is a blank entry: userinfosubmit sends an empty permission for it, and clearForm
    // returns to it.
    combox_permission->addItems({QStringLiteral(" "), QStringLiteral("管理员"), QStringLiteral("用户")});
    // A new account is an ordinary user unless said otherwise (and the box is never blank to a
    // screen reader, which reads its current text).
    combox_permission->setCurrentIndex(2);
    AddRow(*form, row++, Labelled(QStringLiteral("权限："), combox_permission, this));

    edit_username = new QLineEdit(this);
    edit_username->setObjectName(QStringLiteral("edit_username"));
    AddRow(*form, row++, Labelled(QStringLiteral("用户名："), edit_username, this));

    edit_pwd = new QLineEdit(this);
    edit_pwd->setObjectName(QStringLiteral("edit_pwd"));
    edit_pwd->setEchoMode(QLineEdit::Password);
    AddRow(*form, row++, Labelled(QStringLiteral("密码："), edit_pwd, this));

    edit_pwdconfirm = new QLineEdit(this);
    edit_pwdconfirm->setObjectName(QStringLiteral("edit_pwdconfirm"));
    edit_pwdconfirm->setEchoMode(QLineEdit::Password);
    label_confirm = Labelled(QStringLiteral("确认密码："), edit_pwdconfirm, this);
    label_confirm->setObjectName(QStringLiteral("label_confirm"));
    AddRow(*form, row, label_confirm);
    pwdinfo = Note(QStringLiteral("密码输入不一致"), "pwdinfo", this);
    form->addWidget(pwdinfo, row++, 2);

    btn_submit = new QPushButton(QStringLiteral("提交"), this);
    btn_submit->setObjectName(QStringLiteral("btn_submit"));
    btn_submit->setMinimumSize(110, 34);
    form->addWidget(btn_submit, row++, 1, Qt::AlignLeft);

    lb_UserMessage = new QLabel(this);
    lb_UserMessage->setObjectName(QStringLiteral("lb_UserMessage"));
    lb_UserMessage->setWordWrap(true);
    form->addWidget(lb_UserMessage, row++, 0, 1, 3);
    form->setRowStretch(row, 1);
    form->setColumnMinimumWidth(2, 120);
    form->setColumnStretch(1, 1);
    body->addLayout(form, 2);

    pb_UsersBack = BackButton("pb_UsersBack", this);
    page->addWidget(pb_UsersBack, 0, Qt::AlignRight);
}

void UsersPage::loadTable()
{
    // setTable empties the model but keeps it on the table; clear() would forget the table and every
    // later refresh would fail ("No table name given"). It also changes the columns without telling
    // the filter, which takes the model again afterwards.
    filter_->setSourceModel(nullptr);
    model_->setTable(kUsersTable);
    model_->setHeaderData(kIdColumn, Qt::Horizontal, QStringLiteral("ID"));
    model_->setHeaderData(kNameColumn, Qt::Horizontal, QStringLiteral("用户名"));
    model_->setHeaderData(kPasswordColumn, Qt::Horizontal, QStringLiteral("密码"));
    model_->setHeaderData(kPermissionColumn, Qt::Horizontal, QStringLiteral("权限"));
    // Only an administrator's session reads rows; otherwise the table is set but the list stays
    // empty.
    if (session_.isAdministrator() && !model_->select())
        qCWarning(lcAdmin) << "the users cannot be read:" << model_->lastError().text();
    filter_->setSourceModel(model_);
    // Hidden again on every load, after the filter takes the model back.
    userList->hideColumn(kPasswordColumn);
    userList->resizeColumnsToContents();
}

void UsersPage::userChanged()
{
    // Runs loadTable again, so the session's administrator state decides afresh whether rows are
    // read.
    loadTable();
}

// --- mode and search key ---

void UsersPage::combox_change(const QString& text)
{
    // Example: in modify mode the ID is disabled while name, password and permission are enabled;
    // in delete mode only the ID is enabled; query enables the ID here, then the find key narrows
    // it.
    const bool query = text == kQueryMode;
    const bool idEnabled = text != kModifyMode;
    const bool fieldsEnabled = text == kAddMode || text == kModifyMode;
    edit_userid->setEnabled(idEnabled);
    for (QWidget* w : std::initializer_list<QWidget*>{combox_permission, edit_username, edit_pwd,
                                                      label_confirm, edit_pwdconfirm})
        w->setEnabled(fieldsEnabled);
    for (QWidget* w : findWidgets_)
        w->setVisible(query);
    // In query mode the find key overrides the enabled states just set, leaving only its own field
    // usable.
    if (query)
        combox_changeFind(combox_find->currentText());
    applyFilter();
}

void UsersPage::combox_changeFind(const QString& text)
{
    // Exactly one search field is enabled for each key; both permission keys share the permission
    // box.
    edit_userid->setEnabled(text == kFindId);
    edit_username->setEnabled(text == kFindName);
    combox_permission->setEnabled(text == kFindAdministrators || text == kFindUsers);
    applyFilter();
}

// The list in query mode shows the rows that match the search key; outside it every row. The typed
// text only ever meets the rows in memory, never a statement.
void UsersPage::applyFilter()
{
    // An empty expression lets every row through.
    if (combox_select->currentIndex() != Query) {
        filter_->setFilterRegularExpression(QRegularExpression());
        return;
    }
    const QString key = combox_find->currentText();
    QRegularExpression pattern;
    if (key == kFindId) {
        filter_->setFilterKeyColumn(kIdColumn);
        // A prefix match on the escaped text: typing 1 keeps IDs 1, 10 and 12.
        pattern.setPattern(u'^' + QRegularExpression::escape(edit_userid->text()));
    } else if (key == kFindName) {
        filter_->setFilterKeyColumn(kNameColumn);
        // Any part of the name matches, case-insensitively.
        pattern.setPattern(QRegularExpression::escape(edit_username->text()));
        pattern.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
    } else {
        filter_->setFilterKeyColumn(kPermissionColumn);
        // anchoredPattern makes the administrator search match the whole cell; the other search
        // uses a negative lookahead on the same anchored text, so any other value, blank included,
        // counts as a user.
        const QString administrator = QRegularExpression::anchoredPattern(workflow::Session::kAdministrator);
        // Only the exact text grants administrator rights: every other account is an ordinary user.
        pattern.setPattern(key == kFindAdministrators ? administrator
                                                      : QStringLiteral("^(?!%1)").arg(administrator));
    }
    filter_->setFilterRegularExpression(pattern);
}

// --- the list ---

void UsersPage::rowclick(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The index comes from the proxy, so cells are read through index.model() with the proxy's row
    // number rather than from model_.
    const QAbstractItemModel* m = index.model();
    edit_userid->setText(m->index(index.row(), kIdColumn).data().toString());
    // The entry whose text is the row's exactly; none when no entry matches.
    combox_permission->setCurrentIndex(
        combox_permission->findText(m->index(index.row(), kPermissionColumn).data().toString()));
    edit_username->setText(m->index(index.row(), kNameColumn).data().toString());
}

bool UsersPage::refreshList()
{
    QSqlDatabase db = model_->database();
    // Not every driver opens a transaction, so commit and rollback run only when one was begun.
    const bool transaction = db.transaction();
    // The records calls write the database themselves; with manual submit, a successful submitAll
    // selects the table again, which is what refreshes the list here.
    if (model_->submitAll()) {
        if (transaction)
            db.commit();
        userList->resizeColumnsToContents();
        emit hostStatusCodeChanged(1);
        return true;
    }
    // Taken before the rollback so the message reports the submit's own error.
    const QString error = model_->lastError().text();
    if (transaction)
        db.rollback();
    qCWarning(lcAdmin) << "the user list cannot be read again:" << error;
    emit hostStatusCodeChanged(4);
    lb_UserMessage->setText(QStringLiteral("用户列表无法刷新：%1").arg(error));
    if (!session_.remoteControl)
        dialogs_.warning(QStringLiteral("Cached Table"),
                         QStringLiteral("The database reported an error: %1").arg(error));
    return false;
}

// --- submit ---

void UsersPage::clearForm()
{
    edit_userid->clear();
    edit_username->clear();
    edit_pwd->clear();
    edit_pwdconfirm->clear();
    // The blank permission entry, so a leftover permission is not carried into the next account.
    combox_permission->setCurrentIndex(0);
    pwdinfo->hide();
    useridInfo->hide();
}

void UsersPage::tell(const QString& text)
{
    lb_UserMessage->setText(text);
}

void UsersPage::refuse(const QString& text)
{
    // An information dialog for a refused change; fail below uses a warning and emits status 4.
    tell(text);
    if (!session_.remoteControl)
        dialogs_.information(QStringLiteral("提示"), text);
}

void UsersPage::fail(const QString& text)
{
    tell(text);
    emit hostStatusCodeChanged(4);
    if (!session_.remoteControl)
        dialogs_.warning(QStringLiteral("提示"), text);
}

void UsersPage::userinfosubmit()
{
    const int mode = combox_select->currentIndex();
    // Nothing to submit in query mode or when the mode box has no current item.
    if (mode == Query || mode < 0)
        return;
    // The notes tell about this submit, not an earlier one.
    pwdinfo->hide();
    useridInfo->hide();
    tell(QString());
    // Deleting needs no password, so only add and modify check the confirmation.
    if (mode != Delete && edit_pwd->text() != edit_pwdconfirm->text()) {
        pwdinfo->show();
        tell(pwdinfo->text());
        return;
    }
    // A blank permission entry becomes an empty string rather than the blank text.
    const records::UserEntry entry{edit_userid->text(), edit_username->text(), edit_pwd->text(),
                                   combox_permission->currentIndex() > 0 ? combox_permission->currentText()
                                                                         : QString()};
    records::UserChange change;
    QString doneText;
    switch (mode) {
    case Add:
        change = records::AddUser(entry, runHashing_, model_->database());
        doneText = QStringLiteral("已添加用户%1");
        break;
    case Delete:
        change = records::DeleteUser(entry.id, model_->database());
        doneText = QStringLiteral("已删除用户%1");
        break;
    // Every mode left after the returns above is Modify.
    default:
        change = records::ModifyUser(entry, runHashing_, model_->database());
        doneText = QStringLiteral("已修改用户%1");
        break;
    }
    switch (change.status) {
    case records::UserChange::Refused:
        refuse(change.text);
        return;
    // The ID matched no account: the note beside the ID field says so.
    case records::UserChange::UnknownId:
        useridInfo->show();
        tell(useridInfo->text());
        return;
    case records::UserChange::Failed:
        fail(change.text);
        return;
    case records::UserChange::Done:
        break;
    }
    // The form is cleared even when the refresh that follows fails.
    clearForm();
    // The done message, filled with the ID the change reports, is shown only once the list has
    // been read again; a failed refresh leaves its own message.
    if (refreshList())
        tell(doneText.arg(change.id));
}

} // namespace ui
