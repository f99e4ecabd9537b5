#pragma once

// A station folder in a temporary directory with its local database open as the application's default
// connection: "station/" is the working directory, "database/database.db" its sibling, and the user
// settings store lives in "user/". Tests of the records and of the pages that show them derive from it.
#include "records/LocalDatabase.h"
#include "records/MeasureRecord.h"
#include "records/Statements.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace testsupport {

class StationDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root_.file(QStringLiteral("user")));
        QDir(root_.path()).mkpath(QStringLiteral("station"));
        QDir(root_.path()).mkpath(QStringLiteral("database"));
        QDir::setCurrent(root_.file(QStringLiteral("station")));
        ASSERT_TRUE(records::openLocalDatabase());
    }
    void TearDown() override
    {
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    }

    // The save step's insert of one MEASURE row.
    static bool insert(const records::MeasureRecord& record)
    {
        QSqlQuery query;
        query.prepare(QString::fromLatin1(records::sql::InsertMeasure));
        for (const QVariant& value : record.bindValues())
            query.addBindValue(value);
        const bool ok = query.exec();
        EXPECT_TRUE(ok) << query.lastError().text().toStdString();
        return ok;
    }
    QString databaseFile() const { return root_.file(QStringLiteral("database/database.db")); }

    WorkingDir root_;
};

} // namespace testsupport
