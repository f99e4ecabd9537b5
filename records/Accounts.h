#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>

// The check of an operator's name and password against the USERS table, shared by the login dialog
// and the change of user in the main window.
namespace records {

struct LoginCheck
{
    enum Status { Accepted, UnknownName, WrongPassword, QueryFailed };
    Status status = QueryFailed;
    int userId = 0;     // column "id" of the row, when accepted
    QString permission; // column "permission" of the row, when accepted
    QString error;      // the driver's text, when the query failed
};

// How the password hashing is run: it takes long (a salted digest is made to), and touches nothing but
// its own values, so a window may run it on a worker thread. Empty: on the calling thread.
using HashingRunner = std::function<void(const std::function<void()>& hashing)>;

// Looks the name up exactly as typed ("SELECT * FROM USERS WHERE name = ? ") and compares the
// password with the first row's digest (PasswordMatches: salted, or the unsalted MD5 of older
// databases). An accepted MD5 digest is replaced by a salted one in the same row; when that write
// fails the login still stands and the failure is logged.
// The database is used on the calling thread only.
LoginCheck CheckLogin(const QString& name, const QString& password, const HashingRunner& runHashing = {},
                      const QSqlDatabase& db = QSqlDatabase::database());

} // namespace records
