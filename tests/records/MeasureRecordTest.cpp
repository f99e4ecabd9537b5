/*
 * Tests that a MeasureRecord survives a round trip through the MEASURE table. bindValues gives one
 * value per column in insert order, insert stores them, and fromRow rebuilds a record from the row
 * read by id. The cases cover a record with every column set, the optional kerb mass and axle
 * fields left absent (stored as NULL), and numeric text that must read back exactly as typed. The
 * fixture's insert comes from StationDatabase, and row() fetches by id through SelectMeasureById.
 */
#include "records/MeasureRecord.h"
#include "records/LocalDatabase.h"
#include "records/Statements.h"
#include "support/StationDatabase.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

class MeasureRecordRow : public testsupport::StationDatabase
{
protected:
    // This uses EXPECT rather than ASSERT because ASSERT cannot return from a function that
    // returns a value. On failure the returned record is still handed to the caller, which then
    // fails its own comparisons.
    static QSqlRecord row(const QString& id)
    {
        QSqlQuery query;
        query.prepare(QString::fromLatin1(records::sql::SelectMeasureById));
        query.addBindValue(id);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        EXPECT_TRUE(query.next());
        return query.record();
    }
};

// Every column gets a distinct, non-empty value, so a dropped, swapped or truncated column shows
// up when the whole bind list is compared. The time uses the stored "yyyy-MMdd HH:mm" form, and
// path is a semicolon-terminated list of three record files.
records::MeasureRecord FullRecord()
{
    records::MeasureRecord r;
    r.id = QStringLiteral("01202612130001");
    r.carnumber = QStringLiteral("豫A12345");
    r.carstyle = QStringLiteral("H11 重型普通货车");
    r.length = QStringLiteral("9581"), r.width = QStringLiteral("2490"), r.height = QStringLiteral("3207");
    r.vehicleId = QStringLiteral("LFV2A21K0A3000001");
    r.time = QStringLiteral("2026-1213 09:30");
    r.worker = QStringLiteral("admin");
    r.department = QStringLiteral("某某运输公司");
    r.linecode = QStringLiteral("01");
    r.path = QStringLiteral("Datas//0//R20261213_093001$0.rec;Datas//0//R20261213_093001$1.rec;"
                            "Datas//0//R20261213_093001$F.rec;");
    r.isupload = QStringLiteral("否");
    r.length_man = QStringLiteral("9600"), r.width_man = QStringLiteral("2500");
    r.height_man = QStringLiteral("3200");
    r.CapImg1 = QStringLiteral("../DataImages/20261213_093001$_1.jpg");
    r.CapImg2 = QStringLiteral("../DataImages/20261213_093001$_2.jpg");
    r.Leftfenderheight = QStringLiteral("550"), r.Rightfenderheight = QStringLiteral("550");
    r.Leftfenderheight_man = QStringLiteral("548"), r.Rightfenderheight_man = QStringLiteral("551");
    r.CargoBoxLength = QStringLiteral("7000"), r.CargoBoxWidth = QStringLiteral("2300");
    r.CargoBoxLength_man = QStringLiteral("6990"), r.CargoBoxWidth_man = QStringLiteral("2310");
    r.CapImg3 = QStringLiteral("../DataImages/20261213_093001$_111.jpg");
    r.CapImg4 = QStringLiteral("../DataImages/20261213_093001$_222.jpg");
    r.IsNewVehicle = true;
    r.hpzl = QStringLiteral("01");
    r.zbzl_man = QStringLiteral("10000"), r.zbzl = QStringLiteral("10450");
    r.AxisDis1_man = QStringLiteral("5000"), r.AxisDis1 = QStringLiteral("4990");
    r.AxisDis2_man = QStringLiteral("1350"), r.AxisDis2 = QStringLiteral("1352");
    r.AxisDis3_man = QStringLiteral("0"), r.AxisDis3 = QStringLiteral("0");
    r.AxisDis4_man = QStringLiteral("0"), r.AxisDis4 = QStringLiteral("0");
    r.CheckNo = QStringLiteral("1");
    return r;
}

} // namespace

TEST_F(MeasureRecordRow, BindsFortyOneValuesThatReadBackUnchanged)
{
    const records::MeasureRecord written = FullRecord();
    // One bound value per column: kMeasureColumns is the 41 in the test's name.
    EXPECT_EQ(written.bindValues().size(), records::sql::kMeasureColumns);
    ASSERT_TRUE(insert(written));

    const records::MeasureRecord read = records::MeasureRecord::fromRow(row(written.id));
    // Comparing the bind lists checks all 41 values and their order in a single step.
    EXPECT_EQ(read.bindValues(), written.bindValues());
}

// Kerb mass and axle distances switched off: columns 30–39 hold NULL, not empty text or 0.
TEST_F(MeasureRecordRow, AbsentMassAndAxlesAreNull)
{
    records::MeasureRecord written = FullRecord();
    // reset() empties these optional fields, which bindValues must turn into NULL.
    for (auto* column : {&written.zbzl_man, &written.zbzl, &written.AxisDis1_man, &written.AxisDis1,
                         &written.AxisDis2_man, &written.AxisDis2, &written.AxisDis3_man, &written.AxisDis3,
                         &written.AxisDis4_man, &written.AxisDis4})
        column->reset();
    ASSERT_TRUE(insert(written));

    const QSqlRecord stored = row(written.id);
    // Columns 30 to 39 are the ten fields reset above, in insert order.
    for (int column = 30; column <= 39; ++column)
        EXPECT_TRUE(stored.value(column).isNull()) << "column " << column;
    const records::MeasureRecord read = records::MeasureRecord::fromRow(stored);
    EXPECT_FALSE(read.zbzl.has_value());
    EXPECT_FALSE(read.AxisDis4.has_value());
    // CheckNo follows those columns and must keep its value.
    EXPECT_EQ(read.CheckNo, QStringLiteral("1"));
}

// Numeric columns come back as numbers; a measured 9581.5 must not turn into "9581.5000001" or "9.5815e+03".
TEST_F(MeasureRecordRow, NumbersReadBackAsTheyWereTyped)
{
    records::MeasureRecord written = FullRecord();
    // "9581.5" catches a floating-point round trip that adds digits. "12345678" catches a
    // six-significant-digit conversion, which would write it as 1.23457e+07.
    written.length = QStringLiteral("9581.5");
    written.width = QStringLiteral("12345678");
    ASSERT_TRUE(insert(written));
    const records::MeasureRecord read = records::MeasureRecord::fromRow(row(written.id));
    EXPECT_EQ(read.length, QStringLiteral("9581.5"));
    EXPECT_EQ(read.width, QStringLiteral("12345678"));
}
