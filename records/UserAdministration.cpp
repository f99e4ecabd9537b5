/*
 * Implements adding, changing and deleting operator accounts. Each entry point first checks the
 * submitted texts without touching the database. It then looks the account up and checks name
 * clashes and the administrator rules on one QSqlQuery, finishes that query, and only then runs
 * its single writing statement. Every check returns an optional UserChange that is empty to go on
 * and otherwise is the result to return, so nothing is written unless all checks passed. Failures
 * also log the statement and the driver's error.
 */
#include "records/UserAdministration.h"

#include "records/Log.h"
#include "records/Passwords.h"
#include "records/Statements.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace records {
namespace {

const QString kAdministrator = QStringLiteral("管理员");
const QString kOrdinaryUser = QStringLiteral("用户");

UserChange outcome(UserChange::Status status, int id, const QString& text = {})
{
    UserChange change;
    change.status = status;
    change.id = id;
    change.text = text;
    return change;
}

// Both the operator text and the log carry the driver's error, and lastQuery names the statement
// that failed.
UserChange failed(int id, const QSqlQuery& query)
{
    UserChange change = outcome(UserChange::Failed, id);
    change.error = query.lastError().text();
    change.text = QStringLiteral("数据库操作失败，用户数据未改变：%1").arg(change.error);
    qCWarning(lcRecords).noquote() << "user" << id << ":" << query.lastQuery() << "failed:" << change.error;
    return change;
}

// The refusal of an id text; else its id.
std::optional<UserChange> checkId(const QString& text, int& id)
{
    // An empty or malformed id is refused with id 0, since no id has been parsed yet.
    if (text.isEmpty())
        return outcome(UserChange::Refused, 0, QStringLiteral("请填写用户ID"));
    const std::optional<int> parsed = ParseUserId(text);
    if (!parsed)
        return outcome(UserChange::Refused, 0,
                       QStringLiteral("用户ID“%1”无效：须为正整数，不带空格、符号、小数点和前导0").arg(text));
    id = *parsed;
    return std::nullopt;
}

// The refusal of an account to add or change, before anything is looked up; else its id.
std::optional<UserChange> checkEntry(const UserEntry& entry, int& id)
{
    // The id is checked first, so a refusal for the name, password or permission already carries
    // the parsed id.
    if (std::optional<UserChange> refusal = checkId(entry.id, id))
        return refusal;
    QString problem;
    // A name of blanks only counts as empty; " op1" is refused for the blank at its start.
    if (entry.name.trimmed().isEmpty())
        problem = QStringLiteral("用户名不能为空");
    else if (entry.name != entry.name.trimmed())
        problem = QStringLiteral("用户名前后不能有空格");
    else if (entry.password.isEmpty())
        problem = QStringLiteral("密码不能为空");
    else if (entry.permission != kAdministrator && entry.permission != kOrdinaryUser)
        problem = QStringLiteral("请选择权限：管理员或用户");
    if (problem.isEmpty())
        return std::nullopt;
    return outcome(UserChange::Refused, id, problem);
}

// One statement with its bound values; false with `query` holding the error when it failed. A
// statement that cannot be prepared keeps the driver's reason (exec would only report the values).
bool run(QSqlQuery& query, const char* statement, const QVariantList& values)
{
    if (!query.prepare(QString::fromLatin1(statement)))
        return false;
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec();
}

// The row of an id: refused as unknown when there is none, failed when the lookup failed; else
// `query` stands on the row.
std::optional<UserChange> findAccount(QSqlQuery& query, int id)
{
    // On success `query` stands on the row, so callers can read its columns, such as the
    // permission in column 3.
    if (!run(query, sql::SelectUserById, {id}))
        return failed(id, query);
    if (!query.next())
        return outcome(UserChange::UnknownId, id);
    return std::nullopt;
}

// The refusal when another account has this name (the login would only ever find the first).
std::optional<UserChange> checkNameFree(QSqlQuery& query, const QString& name, int id)
{
    if (!run(query, sql::SelectUserByName, {name}))
        return failed(id, query);
    while (query.next()) {
        // Column 0 is the id; a row with the caller's own id is skipped, so a changed account may
        // keep its name.
        const int other = query.value(0).toInt();
        if (other != id)
            return outcome(UserChange::Refused, id,
                           QStringLiteral("用户名“%1”已被用户%2使用，请填写其他用户名").arg(name).arg(other));
    }
    return std::nullopt;
}

// The refusal when `id`, an administrator, is the last one.
std::optional<UserChange> checkNotLastAdministrator(QSqlQuery& query, int id, const QString& refusal)
{
    if (!run(query, sql::SelectUsersByPermission, {kAdministrator}))
        return failed(id, query);
    int administrators = 0;
    // Counts the administrators with the target included, since callers only ask about an
    // administrator: with two the target may go, with one it may not.
    while (query.next())
        ++administrators;
    if (administrators <= 1)
        return outcome(UserChange::Refused, id, refusal);
    return std::nullopt;
}

QString digestOf(const QString& password, const HashingRunner& runHashing)
{
    QString digest;
    // The lambda writes `digest` by reference, so runHashing has to run it before returning for
    // the digest to be set.
    const auto hashing = [&] { digest = PasswordDigest(password); };
    if (runHashing)
        runHashing(hashing);
    else
        hashing();
    return digest;
}

} // namespace

std::optional<int> ParseUserId(const QString& text)
{
    // Anchored as a whole: "$" alone would also take a text that ends in a line break.
    static const QRegularExpression canonical(
        QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,9}")));
    if (!canonical.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern admits up to ten digits, so toInt still rejects what overflows an int:
    // "2147483647" parses, while "2147483648" matches the pattern but gives nullopt.
    const int id = text.toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

UserChange AddUser(const UserEntry& entry, const HashingRunner& runHashing, const QSqlDatabase& db)
{
    int id = 0;
    if (std::optional<UserChange> refusal = checkEntry(entry, id))
        return *refusal;
    QSqlQuery query(db);
    std::optional<UserChange> found = findAccount(query, id);
    // Here an empty result means the id was found, so the add is refused; only UnknownId lets it
    // go on.
    if (!found)
        return outcome(UserChange::Refused, id, QStringLiteral("用户id已存在，请填写其他id"));
    if (found->status == UserChange::Failed)
        return *found;
    if (std::optional<UserChange> refusal = checkNameFree(query, entry.name, id))
        return *refusal;
    // Releases the lookup's result before the same query object runs the insert.
    query.finish();

    if (!run(query, sql::InsertUser,
             {id, entry.name, digestOf(entry.password, runHashing), entry.permission}))
        return failed(id, query);
    qCInfo(lcRecords).noquote() << "user" << id << "added as" << entry.permission;
    return outcome(UserChange::Done, id);
}

UserChange ModifyUser(const UserEntry& entry, const HashingRunner& runHashing, const QSqlDatabase& db)
{
    int id = 0;
    if (std::optional<UserChange> refusal = checkEntry(entry, id))
        return *refusal;
    QSqlQuery query(db);
    if (std::optional<UserChange> missing = findAccount(query, id))
        return *missing;
    // Read while the query still stands on the account's row, before checkNameFree reuses the
    // query.
    const bool demoted = query.value(3).toString() == kAdministrator && entry.permission != kAdministrator;
    if (std::optional<UserChange> refusal = checkNameFree(query, entry.name, id))
        return *refusal;
    // The built-in administrator gets its own refusal before any count, so it stays an
    // administrator even when others exist.
    if (demoted && id == kBuiltInAdministrator)
        return outcome(UserChange::Refused, id, QStringLiteral("admin用户必须保持管理员权限"));
    if (demoted) {
        if (std::optional<UserChange> refusal =
                checkNotLastAdministrator(query, id, QStringLiteral("不能取消最后一个管理员的权限")))
            return *refusal;
    }
    query.finish();

    if (!run(query, sql::UpdateUser,
             {entry.name, digestOf(entry.password, runHashing), entry.permission, id}))
        return failed(id, query);
    qCInfo(lcRecords).noquote() << "user" << id << "changed, permission" << entry.permission;
    return outcome(UserChange::Done, id);
}

UserChange DeleteUser(const QString& idText, const QSqlDatabase& db)
{
    int id = 0;
    if (std::optional<UserChange> refusal = checkId(idText, id))
        return *refusal;
    // Refused before any lookup, so the built-in id is refused even when it has no row.
    if (id == kBuiltInAdministrator)
        return outcome(UserChange::Refused, id, QStringLiteral("admin用户不能删除"));
    QSqlQuery query(db);
    if (std::optional<UserChange> missing = findAccount(query, id))
        return *missing;
    if (query.value(3).toString() == kAdministrator) {
        if (std::optional<UserChange> refusal =
                checkNotLastAdministrator(query, id, QStringLiteral("不能删除最后一个管理员")))
            return *refusal;
    }
    query.finish();

    if (!run(query, sql::DeleteUser, {id}))
        return failed(id, query);
    qCInfo(lcRecords).noquote() << "user" << id << "deleted";
    return outcome(UserChange::Done, id);
}

} // namespace records
