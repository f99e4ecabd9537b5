#pragma once

#include "records/Accounts.h"

#include <QSqlDatabase>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QSqlTableModel;
class QTableView;

namespace workflow {
class Dialogs;
struct Session;
} // namespace workflow

namespace ui {

// The users page (widget_Users): the list of the USERS table and the form that adds, deletes and
// changes accounts by the rules of records/UserAdministration.h, or, in query mode, filters the list
// in memory. Only administrators see rows: the list stays empty for anyone else and fills when an
// administrator takes over (userChanged).
//
// Refusals and failures are told in the page's message line and, outside remote control mode, in a
// box; a failed statement or list refresh also leaves status code 4 for the control host, a good
// refresh code 1.
//
// User-interface thread only; the password hashing runs through the runner given.
class UsersPage : public QWidget
{
    Q_OBJECT
public:
    UsersPage(workflow::Session& session, workflow::Dialogs& dialogs, records::HashingRunner runHashing = {},
              const QSqlDatabase& db = QSqlDatabase::database(), QWidget* parent = nullptr);

    // The modes of combox_select, in its order.
    enum Mode { Add, Delete, Modify, Query };

    QLabel* label_7 = nullptr;
    QTableView* userList = nullptr;
    QComboBox* combox_select = nullptr;
    QLineEdit* edit_userid = nullptr;
    QComboBox* combox_permission = nullptr;
    QLineEdit* edit_username = nullptr;
    QLineEdit* edit_pwd = nullptr;
    QLabel* label_confirm = nullptr;
    QLineEdit* edit_pwdconfirm = nullptr;
    QComboBox* combox_find = nullptr;
    QLabel* label_findtext = nullptr;
    QLabel* pwdinfo = nullptr;
    QLabel* useridInfo = nullptr;
    QPushButton* btn_submit = nullptr;
    QLabel* lb_UserMessage = nullptr; // the outcome of the last submit
    QPushButton* pb_UsersBack = nullptr;

    QSqlTableModel* model() const { return model_; }
    // What the list shows (the model, filtered in query mode).
    QSortFilterProxyModel* listModel() const { return filter_; }

public slots:
    void combox_change(const QString& text);
    void combox_changeFind(const QString& text);
    void rowclick(const QModelIndex& index);
    void userinfosubmit();
    // Another user took over: the list fills for an administrator and empties for anyone else.
    void userChanged();

signals:
    void closeRequested();
    // The status code for the control host: 1 after a good refresh of the list, 4 after a failure.
    void hostStatusCodeChanged(int code);

private:
    void buildForm();
    // Sets the model to the USERS table with its headers; reads the rows only for an administrator.
    void loadTable();
    bool refreshList();
    void clearForm();
    void applyFilter();
    void tell(const QString& text);
    void refuse(const QString& text);
    void fail(const QString& text);

    workflow::Session& session_;
    workflow::Dialogs& dialogs_;
    records::HashingRunner runHashing_;
    QSqlTableModel* model_ = nullptr;
    QSortFilterProxyModel* filter_ = nullptr;
    QList<QWidget*> findWidgets_;
};

} // namespace ui
