/*
 * Builds and runs the statements behind the record search and record browsing on the default
 * connection. RunRecordQuery binds the four filter values from RecordFilterValues in the
 * statement's order. LoadRecord picks one of four browse statements from the step and key, binds
 * the key only when that statement takes one, and turns the first row into a MeasureRecord.
 */
#include "records/RecordQuery.h"

#include "records/Log.h"
#include "records/Statements.h"

#include <QSqlError>

namespace records {

QVariantList RecordFilterValues(const RecordFilter& f)
{
    const QString percent = QStringLiteral("%");
    // Example: plate "A1" and days 2014-07-12 to 2014-07-13 give "%A1%", "2014-0712 00:00" and
    // "2014-0713 24:00". As text, "24:00" sorts after every "hh:mm" of that day, so the last day
    // is included.
    return {percent + f.plate + percent, percent + f.vin + percent,
            f.from.toString(QStringLiteral("yyyy-MMdd")) + QStringLiteral(" 00:00"),
            f.to.toString(QStringLiteral("yyyy-MMdd")) + QStringLiteral(" 24:00")};
}

bool RunRecordQuery(QSqlQuery& query, const RecordFilter& filter, QString* error)
{
    // This is set before exec, so a model taking the query over can scroll backwards through the
    // result.
    query.setForwardOnly(false);
    bool ok = query.prepare(QString::fromLatin1(sql::QueryMeasure));
    if (ok) {
        for (const QVariant& value : RecordFilterValues(filter))
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRecords) << "record query failed:" << query.lastError().text();
        if (error)
            *error = query.lastError().text();
    }
    return ok;
}

BrowseStatement ChooseBrowseStatement(BrowseStep step, const QString& key)
{
    const bool empty = key.isEmpty();
    switch (step) {
    case BrowseStep::Select:
        return empty ? BrowseStatement{sql::BrowseNewest, false} : BrowseStatement{sql::BrowseById, true};
    case BrowseStep::Previous:
        return empty ? BrowseStatement{sql::BrowseNewest, false} : BrowseStatement{sql::BrowsePrevious, true};
    case BrowseStep::Next:
        return empty ? BrowseStatement{sql::BrowseOldest, false} : BrowseStatement{sql::BrowseNext, true};
    }
    return {sql::BrowseNewest, false};
}

BrowseResult LoadRecord(BrowseStep step, const QString& key)
{
    BrowseResult result;
    const BrowseStatement statement = ChooseBrowseStatement(step, key);
    QSqlQuery query;
    bool ok = query.prepare(QString::fromLatin1(statement.text));
    if (ok && statement.bindsKey)
        query.addBindValue(key); // text: serial numbers compare as text
    // exec is skipped when prepare failed.
    ok = ok && query.exec();
    if (!ok) {
        result.error = query.lastError().text();
        qCWarning(lcRecords) << "loading a record failed:" << result.error;
        return result;
    }
    // Finding no row, for example Next on the last record, is still a success; the record is then
    // left empty.
    result.ok = true;
    if (query.next())
        result.record = MeasureRecord::fromRow(query.record());
    return result;
}

void PrepareRecordQueries()
{
    for (const char* statement : {sql::CreateMeasureTimeIndex, sql::MapDatabaseFile}) {
        QSqlQuery query;
        if (!query.exec(QString::fromLatin1(statement)))
            qCWarning(lcRecords) << "record queries not prepared:" << statement << query.lastError().text();
    }
}

} // namespace records
