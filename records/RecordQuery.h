#pragma once

#include "records/MeasureRecord.h"

#include <QDate>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

// Finding saved measurements again: the record query by plate, VIN and save day, and the browsing from
// one record to the previous or next by serial number. Both run on the application's default
// connection; every value is bound, so a quote in a filter is just a character.
namespace records {

struct RecordFilter
{
    QString plate; // part of the plate number; empty matches every plate
    QString vin;   // part of the VIN
    QDate from;    // first save day, included
    QDate to;      // last save day, included
};

// The four values bound to sql::QueryMeasure: "%plate%", "%vin%", "<from> 00:00", "<to> 24:00".
QVariantList RecordFilterValues(const RecordFilter& filter);

// Prepares and runs the query on `query` (made on the default connection by the caller, so that a model
// can take it over). False, with the driver's error, when the statement fails.
bool RunRecordQuery(QSqlQuery& query, const RecordFilter& filter, QString* error = nullptr);

// Loading one record: the table's selected row, or the neighbour of the record on screen. Serial
// numbers are compared as text, so previous and next follow their text order.
enum class BrowseStep {
    Select,   // the record with the key; the newest when the key is empty
    Previous, // the greatest key below; the newest when the key is empty
    Next,     // the smallest key above; the oldest when the key is empty
};

struct BrowseStatement
{
    const char* text;
    bool bindsKey;
};
BrowseStatement ChooseBrowseStatement(BrowseStep step, const QString& key);

struct BrowseResult
{
    bool ok = false;                     // the statement ran
    std::optional<MeasureRecord> record; // the row, when there is one
    QString error;                       // the driver's error when it did not run
};
BrowseResult LoadRecord(BrowseStep step, const QString& key);

// Makes sure the index behind the day-range query exists and lets whole-table queries read the file
// mapped; run once after the database is open. A failure costs speed only and is logged.
void PrepareRecordQueries();

} // namespace records
