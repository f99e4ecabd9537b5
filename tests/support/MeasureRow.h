#pragma once

// A saved record read back from the local database (the default connection), column by column.
#include "records/Statements.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

// The MEASURE row of the serial number against the expected texts of its 41 columns in table order,
// "<null>" standing for a null.
inline void ExpectMeasureRow(const QString& serialNumber, const QStringList& expected)
{
    QSqlQuery query;
    query.prepare(QString::fromLatin1(records::sql::SelectMeasureById));
    query.addBindValue(serialNumber);
    ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    ASSERT_TRUE(query.next()) << "no record " << serialNumber.toStdString();
    const QSqlRecord row = query.record();
    ASSERT_EQ(row.count(), records::sql::kMeasureColumns);
    ASSERT_EQ(expected.size(), records::sql::kMeasureColumns);
    for (int i = 0; i < expected.size(); ++i) {
        const QString got = row.value(i).isNull() ? QStringLiteral("<null>") : row.value(i).toString();
        EXPECT_EQ(got, expected[i]) << "column " << i << " " << row.fieldName(i).toStdString();
    }
}

} // namespace testsupport
