/*
 * Checks an operator's login against USERS. CheckLogin reads the row by name and compares the
 * password with its digest through the optional HashingRunner. When it accepts an unsalted digest,
 * it upgrades that digest in place with rehash. The select is finished before that write goes to
 * the same connection.
 */
#include "records/Accounts.h"

#include "records/Log.h"
#include "records/Passwords.h"
#include "records/Statements.h"

#include <QSqlError>
#include <QSqlQuery>

namespace records {
namespace {

// The salted digests name their scheme; anything else is an unsalted MD5 digest.
bool isLegacyDigest(const QString& digest)
{
    return !digest.startsWith(QLatin1String("pbkdf2-"));
}

void run(const HashingRunner& runHashing, const std::function<void()>& hashing)
{
    // With no runner, the hashing runs inline on the calling thread.
    if (runHashing)
        runHashing(hashing);
    else
        hashing();
}

// The row's id, name and permission are written back as they were read.
void rehash(const QSqlDatabase& db, const QVariant& id, const QVariant& name, const QVariant& permission,
            const QString& password, const HashingRunner& runHashing)
{
    QString digest;
    // The salted digest is made from the plain password that was just accepted; this is why an
    // upgrade can only happen inside a successful login.
    run(runHashing, [&] { digest = PasswordDigest(password); });
    QSqlQuery update(db);
    update.prepare(QString::fromLatin1(sql::UpdateUser));
    update.addBindValue(name);
    update.addBindValue(digest);
    update.addBindValue(permission);
    update.addBindValue(id);
    // A failed write is only logged; the caller's result is already Accepted.
    if (!update.exec())
        qCWarning(lcRecords) << "the password of user" << id.toInt()
                             << "stays an unsalted digest:" << update.lastError().text();
}

} // namespace

LoginCheck CheckLogin(const QString& name, const QString& password, const HashingRunner& runHashing,
                      const QSqlDatabase& db)
{
    LoginCheck check;
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(sql::SelectUserByName));
    query.addBindValue(name);
    // status keeps its default QueryFailed, so the caller gets the failure together with the
    // driver's text in error.
    if (!query.exec()) {
        check.error = query.lastError().text();
        qCWarning(lcRecords) << "the user query failed:" << check.error;
        return check;
    }
    if (!query.next()) {
        check.status = LoginCheck::UnknownName;
        return check;
    }
    // Columns by position, as SELECT * returns them: 0 id, 1 name, 2 digest, 3 permission.
    const QString digest = query.value(2).toString();
    bool matches = false;
    run(runHashing, [&] { matches = PasswordMatches(password, digest); });
    if (!matches) {
        check.status = LoginCheck::WrongPassword;
        return check;
    }
    check.status = LoginCheck::Accepted;
    const QVariant id = query.value(0);
    // The stored name, not the typed one, is written back, so the update leaves the name as it
    // was.
    const QVariant storedName = query.value(1);
    const QVariant permission = query.value(3);
    check.userId = id.toInt();
    check.permission = permission.toString();
    query.finish();
    if (isLegacyDigest(digest))
        rehash(db, id, storedName, permission, password, runHashing);
    return check;
}

} // namespace records
