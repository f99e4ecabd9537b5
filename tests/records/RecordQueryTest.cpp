/*
 * Tests how saved records are searched and browsed. RunRecordQuery filters MEASURE by plate, VIN
 * and a day range using bound values, and each answer is compared with what the sqlite3 shell
 * returns for a hand-written where clause on the same file. The shell must therefore be on the
 * path. RecordFilterValues exposes the four bound values, a reopened old file gets its time index
 * back, and LoadRecord with ChooseBrowseStatement steps through records in the text order of their
 * serial numbers.
 */
#include "records/RecordQuery.h"
#include "records/LocalDatabase.h"
#include "records/Statements.h"
#include "support/StationDatabase.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// A station folder with a real database: the two demonstration records and the rows a test adds.
class RecordDatabase : public testsupport::StationDatabase
{
protected:
    // Stores a minimal record with only an id, plate, VIN, time and kind set; every other column
    // is left empty.
    static void insert(const QString& id, const QString& plate, const QString& vin, const QString& time)
    {
        records::MeasureRecord r;
        r.id = id, r.carnumber = plate, r.vehicleId = vin, r.time = time;
        r.carstyle = QStringLiteral("H11 重型普通货车");
        ASSERT_TRUE(StationDatabase::insert(r));
    }

    static QStringList ids(const records::RecordFilter& filter)
    {
        QSqlQuery query;
        QString error;
        EXPECT_TRUE(records::RunRecordQuery(query, filter, &error)) << error.toStdString();
        QStringList out;
        while (query.next())
            out << query.value(0).toString();
        return out;
    }

    // What the sqlite3 shell answers for the same question, asked in its own words.
    QStringList sqlite3(const QString& where) const
    {
        // The database file and the statement are separate arguments, so the shell needs no
        // quoting. Its output is one id per line, and SkipEmptyParts drops the empty piece left by
        // the final newline.
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"),
                    {databaseFile(), QStringLiteral("select id from MEASURE where ") + where + u';'});
        EXPECT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
        return QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
};

records::RecordFilter Filter(const char* from, const char* to, const char* plate = "", const char* vin = "")
{
    records::RecordFilter f;
    // Dates must be ISO text; anything else gives an invalid QDate.
    f.from = QDate::fromString(QString::fromLatin1(from), Qt::ISODate);
    f.to = QDate::fromString(QString::fromLatin1(to), Qt::ISODate);
    f.plate = QString::fromUtf8(plate);
    f.vin = QString::fromUtf8(vin);
    return f;
}

} // namespace

TEST_F(RecordDatabase, QueryAnswersAsSqlite3Does)
{
    insert(QStringLiteral("A1"), QStringLiteral("鄂A12345"), QStringLiteral("LFV2A21K0A3000001"),
           QStringLiteral("2014-0712 00:00"));
    insert(QStringLiteral("A2"), QStringLiteral("鄂a67890"), QStringLiteral("LFV2A21K0A3000002"),
           QStringLiteral("2014-0712 23:59"));
    insert(QStringLiteral("A3"), QStringLiteral("湘鄂A001"), QStringLiteral("LSVAM4187C2184801"),
           QStringLiteral("2014-0713 00:00"));
    insert(QStringLiteral("A4"), QStringLiteral("鄂B12345"), QStringLiteral("LFV2A21K0A3000004"),
           QStringLiteral("2014-0711 23:59"));
    insert(QStringLiteral("A5"), QStringLiteral("鄂A 7"), QStringLiteral("X' or '1'='1"),
           QStringLiteral("2014-0712 12:00"));

    // Times are stored as "yyyy-MMdd HH:mm", so the end bound "24:00" sorts after every "23:59" of
    // that day and before the next day's "00:00". On 2014-07-12 this admits A1, A2 and A5 but
    // neither A3 (07-13 00:00) nor A4 (07-11 23:59). SQLite's like ignores case only for ASCII, so
    // "鄂A" also finds "鄂a67890" and the inner "湘鄂A001". The "_" in "鄂_1" stays a wildcard,
    // matching both "鄂A12345" and "鄂B12345".
    const struct
    {
        const char* name;
        records::RecordFilter filter;
        const char* where;
    } cases[] = {
        {"one day, both ends of it", Filter("2014-07-12", "2014-07-12"),
         "time >= '2014-0712 00:00' and time <= '2014-0712 24:00'"},
        {"a Chinese character and a letter", Filter("2014-07-01", "2014-07-31", "鄂A"),
         "carnumber like '%鄂A%' and time >= '2014-0701 00:00' and time <= '2014-0731 24:00'"},
        {"part of a VIN", Filter("2014-01-01", "2014-12-31", "", "A300000"),
         "vehicleId like '%A300000%' and time >= '2014-0101 00:00' and time <= '2014-1231 24:00'"},
        {"wildcards of like stay the operator's", Filter("2014-01-01", "2014-12-31", "鄂_1"),
         "carnumber like '%鄂_1%' and time >= '2014-0101 00:00' and time <= '2014-1231 24:00'"},
        {"the demonstration records' days", Filter("2014-07-12", "2014-11-02"),
         "time >= '2014-0712 00:00' and time <= '2014-1102 24:00'"},
        {"end before start", Filter("2014-07-13", "2014-07-12"), "0"},
    };
    for (const auto& c : cases) {
        const QStringList expected = sqlite3(QString::fromUtf8(c.where));
        EXPECT_EQ(ids(c.filter), expected) << c.name;
        // Every case except the deliberately empty "0" must find at least one row, so two empty
        // answers can never agree by accident.
        EXPECT_FALSE(expected.isEmpty() && qstrcmp(c.where, "0") != 0)
            << c.name << ": a case that finds nothing";
    }

    // A quote is a character of the filter: the injection finds nothing and is no error; the VIN that
    // holds the same text is found.
    EXPECT_EQ(ids(Filter("2014-01-01", "2014-12-31", "' or '1'='1")), QStringList());
    // The quoted text is matched as plain characters: it is no plate, but it is A5's VIN.
    EXPECT_EQ(ids(Filter("2014-01-01", "2014-12-31", "", "' or '1'='1")), QStringList{QStringLiteral("A5")});
}

TEST(RecordQuery, FilterValues)
{
    // The bound values are, in order, the plate pattern, the VIN pattern, and the start and end
    // times. An empty VIN becomes "%%", which matches every non-NULL value.
    EXPECT_EQ(records::RecordFilterValues(Filter("2014-07-02", "2014-12-31", "鄂A")),
              (QVariantList{QStringLiteral("%鄂A%"), QStringLiteral("%%"), QStringLiteral("2014-0702 00:00"),
                            QStringLiteral("2014-1231 24:00")}));
}

// The day-range query uses the index on the save time, also in a database made before the index existed.
TEST_F(RecordDatabase, QueryIndexIsMadeForOldFiles)
{
    // The index is dropped and the connection closed, so the reopen must create the index again
    // for an existing file.
    QSqlQuery(QStringLiteral("drop index MEASURE_TIME"));
    TearDown();
    ASSERT_TRUE(records::openLocalDatabase());
    QSqlQuery plan;
    ASSERT_TRUE(plan.prepare(QStringLiteral("explain query plan ") +
                             QString::fromLatin1(records::sql::QueryMeasure)));
    for (const QVariant& value : records::RecordFilterValues(Filter("2014-07-12", "2014-07-12")))
        plan.addBindValue(value);
    ASSERT_TRUE(plan.exec());
    QString detail;
    while (plan.next())
        detail += plan.value(3).toString();
    EXPECT_TRUE(detail.contains(QStringLiteral("MEASURE_TIME"))) << detail.toStdString();
}

// Serial numbers are compared as text: browsing follows their text order, not the order of insertion.
TEST_F(RecordDatabase, BrowsingFollowsTheTextOrderOfSerialNumbers)
{
    for (const char* id : {"WW3", "WW10", "WW2"})
        insert(QString::fromLatin1(id), QStringLiteral("鄂A1"), QStringLiteral("V"),
               QStringLiteral("2014-0712 09:00"));
    // Text order puts WW10 before WW2, and the demonstration ids WW2014… fall between WW2 and WW3.
    const QStringList order = {QStringLiteral("WW10"), QStringLiteral("WW2"),
                               QStringLiteral("WW201405220900"), QStringLiteral("WW201411020900"),
                               QStringLiteral("WW3")};

    auto load = [](records::BrowseStep step, const QString& key) {
        const records::BrowseResult result = records::LoadRecord(step, key);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return result.record ? result.record->id : QStringLiteral("<none>");
    };
    using records::BrowseStep;
    // Forward from an empty serial field starts at the oldest, backward at the newest.
    QStringList forward, backward;
    // An empty key steps to the first record. Each id found then becomes the key for the next
    // step, until LoadRecord returns no record.
    for (QString key;;) {
        const QString id = load(BrowseStep::Next, key);
        if (id == u"<none>")
            break;
        forward << id;
        key = id;
    }
    for (QString key;;) {
        const QString id = load(BrowseStep::Previous, key);
        if (id == u"<none>")
            break;
        // Prepending while walking backwards from the newest record rebuilds the forward order, so
        // both walks are compared with the same list.
        backward.prepend(id);
        key = id;
    }
    EXPECT_EQ(forward, order);
    EXPECT_EQ(backward, order);

    EXPECT_EQ(load(BrowseStep::Select, QStringLiteral("WW2")), QStringLiteral("WW2"));
    // Select with an empty key gives the newest record, which is the last in text order.
    EXPECT_EQ(load(BrowseStep::Select, QString()), QStringLiteral("WW3"));
    // The quoted key is bound as a value and matches no serial number.
    EXPECT_EQ(load(BrowseStep::Select, QStringLiteral("nope' or '1'='1")), QStringLiteral("<none>"));
    // A key that is no record still finds its neighbours.
    EXPECT_EQ(load(BrowseStep::Next, QStringLiteral("WW1")), QStringLiteral("WW10"));

    // A broken table is an error, not an empty answer.
    QSqlQuery(QStringLiteral("alter table MEASURE rename to MEASURE_OLD"));
    const records::BrowseResult broken = records::LoadRecord(BrowseStep::Next, QString());
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.error.isEmpty());
}

TEST(RecordBrowse, StatementChoice)
{
    using records::BrowseStep;
    namespace sql = records::sql;
    // An empty key picks a statement that needs no binding: newest for Select and Previous, oldest
    // for Next. A non-empty key picks the statement that compares against it and binds it.
    const struct
    {
        BrowseStep step;
        const char* key;
        const char* statement;
        bool binds;
    } cases[] = {
        {BrowseStep::Select, "", sql::BrowseNewest, false},
        {BrowseStep::Select, "A", sql::BrowseById, true},
        {BrowseStep::Previous, "", sql::BrowseNewest, false},
        {BrowseStep::Previous, "A", sql::BrowsePrevious, true},
        {BrowseStep::Next, "", sql::BrowseOldest, false},
        {BrowseStep::Next, "A", sql::BrowseNext, true},
    };
    for (const auto& c : cases) {
        const records::BrowseStatement s = records::ChooseBrowseStatement(c.step, QString::fromLatin1(c.key));
        EXPECT_STREQ(s.text, c.statement);
        EXPECT_EQ(s.bindsKey, c.binds);
    }
}
