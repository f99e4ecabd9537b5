/*
 * Reads and writes name/value pairs of CaliParameter on the default connection. Both functions go
 * through execWithName, which prepares a statement and binds the name as :pn.
 */
#include "records/CaliParameter.h"

#include "records/Log.h"
#include "records/Statements.h"

#include <QSqlError>
#include <QSqlQuery>

namespace records {
namespace {

bool execWithName(QSqlQuery& query, const char* statement, const QString& paraname)
{
    if (!query.prepare(QString::fromLatin1(statement)))
        return false;
    query.bindValue(QStringLiteral(":pn"), paraname);
    return query.exec();
}

} // namespace

QString getParameterDB(const QString& paraname, const QString& dv)
{
    QSqlQuery query;
    // A failed select gives dv without storing anything.
    if (!execWithName(query, sql::SelectParameter, paraname)) {
        qCWarning(lcRecords) << query.lastError().text();
        return dv;
    }
    if (query.next())
        return query.value(1).toString();
    // The first read of a name stores the default; dv is returned even when that store fails.
    setParameterDB(paraname, dv);
    return dv;
}

bool setParameterDB(const QString& paraname, const QString& v)
{
    QSqlQuery query;
    if (!execWithName(query, sql::SelectParameter, paraname)) {
        qCWarning(lcRecords) << query.lastError().text();
        return false;
    }
    const bool exists = query.next();
    // Clears the select's state so the same query object can be prepared again.
    query.clear();
    // An existing row is updated, a missing one inserted.
    if (!query.prepare(QString::fromLatin1(exists ? sql::UpdateParameter : sql::InsertParameter))) {
        qCWarning(lcRecords) << query.lastError().text();
        return false;
    }
    query.bindValue(QStringLiteral(":pn"), paraname);
    query.bindValue(QStringLiteral(":pv"), v);
    if (!query.exec()) {
        qCWarning(lcRecords) << query.lastError().text();
        return false;
    }
    return true;
}

} // namespace records
