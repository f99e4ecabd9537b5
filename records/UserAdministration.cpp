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

UserChange refused(int id, const QString& text)
{
    UserChange change;
    change.status = UserChange::Refused;
    change.id = id;
    change.text = text;
    return change;
}

UserChange failed(int id, const QSqlQuery& query)
{
    UserChange change;
    change.status = UserChange::Failed;
    change.id = id;
    change.error = query.lastError().text();
    change.text = QStringLiteral("数据库操作失败，用户数据未改变：%1").arg(change.error);
    qCWarning(lcRecords).noquote() << "user" << id << ":" << query.lastQuery() << "failed:" << change.error;
    return change;
}

UserChange done(int id)
{
    UserChange change;
    change.status = UserChange::Done;
    change.id = id;
    return change;
}

// The refusals of an id text, or nothing when it parses.
std::optional<QString> idProblem(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("请填写用户ID");
    if (!ParseUserId(text))
        return QStringLiteral("用户ID“%1”无效：须为正整数，不带空格、符号、小数点和前导0").arg(text);
    return std::nullopt;
}

// The refusals of the fields an added or changed account must have.
std::optional<QString> entryProblem(const UserEntry& entry)
{
    if (entry.name.trimmed().isEmpty())
        return QStringLiteral("用户名不能为空");
    if (entry.name != entry.name.trimmed())
        return QStringLiteral("用户名前后不能有空格");
    if (entry.password.isEmpty())
        return QStringLiteral("密码不能为空");
    if (entry.permission != kAdministrator && entry.permission != kOrdinaryUser)
        return QStringLiteral("请选择权限：管理员或用户");
    return std::nullopt;
}

// One lookup; false with `query` holding the error when it failed.
bool lookUp(QSqlQuery& query, const char* statement, const QVariant& value)
{
    // A statement that cannot be prepared keeps the driver's reason (exec would only report the
    // bound values).
    if (!query.prepare(QString::fromLatin1(statement)))
        return false;
    query.addBindValue(value);
    return query.exec();
}

// The id of another account with this name, if there is one; nothing on a failed lookup (then
// `query` holds the error and `failedLookup` is set).
std::optional<int> otherAccountNamed(QSqlQuery& query, const QString& name, int id, bool& failedLookup)
{
    failedLookup = !lookUp(query, sql::SelectUserByName, name);
    if (failedLookup)
        return std::nullopt;
    while (query.next()) {
        if (query.value(0).toInt() != id)
            return query.value(0).toInt();
    }
    return std::nullopt;
}

// The administrators' count, or -1 when the lookup failed.
int administratorCount(QSqlQuery& query)
{
    if (!lookUp(query, sql::SelectUsersByPermission, kAdministrator))
        return -1;
    int count = 0;
    while (query.next())
        ++count;
    return count;
}

QString digestOf(const QString& password, const HashingRunner& runHashing)
{
    QString digest;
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
    const int id = text.toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

UserChange AddUser(const UserEntry& entry, const HashingRunner& runHashing, const QSqlDatabase& db)
{
    if (const std::optional<QString> problem = idProblem(entry.id))
        return refused(0, *problem);
    const int id = *ParseUserId(entry.id);
    if (const std::optional<QString> problem = entryProblem(entry))
        return refused(id, *problem);

    QSqlQuery query(db);
    if (!lookUp(query, sql::SelectUserById, id))
        return failed(id, query);
    if (query.next())
        return refused(id, QStringLiteral("用户id已存在，请填写其他id"));
    bool failedLookup = false;
    if (const std::optional<int> other = otherAccountNamed(query, entry.name, id, failedLookup))
        return refused(
            id, QStringLiteral("用户名“%1”已被用户%2使用，请填写其他用户名").arg(entry.name).arg(*other));
    if (failedLookup)
        return failed(id, query);
    query.finish();

    const QString digest = digestOf(entry.password, runHashing);
    if (!query.prepare(QString::fromLatin1(sql::InsertUser)))
        return failed(id, query);
    query.addBindValue(id);
    query.addBindValue(entry.name);
    query.addBindValue(digest);
    query.addBindValue(entry.permission);
    if (!query.exec())
        return failed(id, query);
    qCInfo(lcRecords).noquote() << "user" << id << "added as" << entry.permission;
    return done(id);
}

UserChange ModifyUser(const UserEntry& entry, const HashingRunner& runHashing, const QSqlDatabase& db)
{
    if (const std::optional<QString> problem = idProblem(entry.id))
        return refused(0, *problem);
    const int id = *ParseUserId(entry.id);
    if (const std::optional<QString> problem = entryProblem(entry))
        return refused(id, *problem);

    QSqlQuery query(db);
    if (!lookUp(query, sql::SelectUserById, id))
        return failed(id, query);
    if (!query.next()) {
        UserChange change;
        change.status = UserChange::UnknownId;
        change.id = id;
        return change;
    }
    const bool wasAdministrator = query.value(3).toString() == kAdministrator;
    bool failedLookup = false;
    if (const std::optional<int> other = otherAccountNamed(query, entry.name, id, failedLookup))
        return refused(
            id, QStringLiteral("用户名“%1”已被用户%2使用，请填写其他用户名").arg(entry.name).arg(*other));
    if (failedLookup)
        return failed(id, query);
    if (wasAdministrator && entry.permission != kAdministrator) {
        if (id == kBuiltInAdministrator)
            return refused(id, QStringLiteral("admin用户必须保持管理员权限"));
        const int administrators = administratorCount(query);
        if (administrators < 0)
            return failed(id, query);
        if (administrators <= 1)
            return refused(id, QStringLiteral("不能取消最后一个管理员的权限"));
    }
    query.finish();

    const QString digest = digestOf(entry.password, runHashing);
    if (!query.prepare(QString::fromLatin1(sql::UpdateUser)))
        return failed(id, query);
    query.addBindValue(entry.name);
    query.addBindValue(digest);
    query.addBindValue(entry.permission);
    query.addBindValue(id);
    if (!query.exec())
        return failed(id, query);
    qCInfo(lcRecords).noquote() << "user" << id << "changed, permission" << entry.permission;
    return done(id);
}

UserChange DeleteUser(const QString& idText, const QSqlDatabase& db)
{
    if (const std::optional<QString> problem = idProblem(idText))
        return refused(0, *problem);
    const int id = *ParseUserId(idText);
    if (id == kBuiltInAdministrator)
        return refused(id, QStringLiteral("admin用户不能删除"));

    QSqlQuery query(db);
    if (!lookUp(query, sql::SelectUserById, id))
        return failed(id, query);
    if (!query.next()) {
        UserChange change;
        change.status = UserChange::UnknownId;
        change.id = id;
        return change;
    }
    if (query.value(3).toString() == kAdministrator) {
        const int administrators = administratorCount(query);
        if (administrators < 0)
            return failed(id, query);
        if (administrators <= 1)
            return refused(id, QStringLiteral("不能删除最后一个管理员"));
    }
    query.finish();

    if (!query.prepare(QString::fromLatin1(sql::DeleteUser)))
        return failed(id, query);
    query.addBindValue(id);
    if (!query.exec())
        return failed(id, query);
    qCInfo(lcRecords).noquote() << "user" << id << "deleted";
    return done(id);
}

} // namespace records
