// The inspection report of one record filled from the station's template and written as a one-page PDF
// with its four pictures (target: under 1 s), and the record query over 100 000 saved records (target:
// under 200 ms): one day of them, a plate over the whole year, and the first screenful of the query
// page's table over the whole year.
#include "records/LocalDatabase.h"
#include "records/MeasureRecord.h"
#include "records/RecordQuery.h"
#include "records/Report.h"
#include "records/ReportTemplate.h"
#include "records/Statements.h"
#include "records/print/ReportPages.h"
#include "render/Jpeg.h"

#include <QDir>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// firstDay.addDays(n * 365 / kRecords) spreads the rows over days 0 … 364, about 274 per day.
constexpr int kRecords = 100000;

// Setup failures end the whole run with status 1, because no benchmark could measure anything
// useful without the station.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_reports: %s\n", what);
    std::exit(1);
}

records::MeasureRecord Record(int n, const QDate& day)
{
    records::MeasureRecord r;
    r.id = QStringLiteral("01%1%2")
               .arg(day.toString(QStringLiteral("yyyyMMdd")))
               .arg(n % 1000, 4, 10, QLatin1Char('0'));
    // The four-digit part repeats every 1000 rows, so n is appended to keep ids unique. For
    // example, n = 7 on 2025-01-01 gives "01202501010007" followed by "7".
    r.id += QString::number(n); // unique
    static const char* const provinces[] = {"鄂", "湘", "豫", "京", "粤"};
    // The province follows n%5, the letter n%26 and the number 10000+n%90000, so n = 0 gives
    // "鄂A10000". "鄂A" recurs whenever n is a multiple of 130: 770 rows of the 100 000.
    r.carnumber =
        QString::fromUtf8(provinces[n % 5]) + QChar(u'A' + n % 26) + QString::number(10000 + n % 90000);
    r.carstyle = QStringLiteral("H21 中型普通货车");
    // The commas are the comma operator, so all three assignments run as one statement.
    r.length = QString::number(8000 + n % 200), r.width = QStringLiteral("2490"),
    r.height = QStringLiteral("3207");
    r.vehicleId = QStringLiteral("LFV2A21K0A%1").arg(n, 7, 10, QLatin1Char('0'));
    // The date followed by hour n%24 and minute n%60. For n = 7 on 2025-01-01 this gives
    // "2025-0101 07:07".
    r.time =
        day.toString(QStringLiteral("yyyy-MMdd")) +
        QStringLiteral(" %1:%2").arg(n % 24, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0'));
    r.worker = QStringLiteral("admin");
    r.department = QStringLiteral("某某运输公司");
    r.linecode = QStringLiteral("01");
    r.path = QStringLiteral("Datas//0//R20260701_080500$0.rec;Datas//0//R20260701_080500$1.rec;"
                            "Datas//0//R20260701_080500$F.rec;");
    r.isupload = QStringLiteral("否");
    r.length_man = QStringLiteral("8100"), r.width_man = QStringLiteral("2500"),
    r.height_man = QStringLiteral("3200");
    r.CapImg1 = r.CapImg2 = r.CapImg3 = r.CapImg4 = QStringLiteral("../DataImages/x.jpg");
    r.Leftfenderheight = r.Rightfenderheight = QStringLiteral("600");
    r.Leftfenderheight_man = QStringLiteral("598"), r.Rightfenderheight_man = QStringLiteral("603");
    r.CargoBoxLength_man = QStringLiteral("5010"), r.CargoBoxWidth_man = QStringLiteral("2295");
    r.hpzl = QStringLiteral("01");
    r.zbzl_man = QStringLiteral("10000"), r.zbzl = QStringLiteral("10450");
    r.AxisDis1 = QStringLiteral("4500"), r.AxisDis2 = QStringLiteral("1350");
    r.CheckNo = QStringLiteral("1");
    return r;
}

// A station folder whose database holds kRecords records over one year (about 274 a day).
struct Station
{
    QTemporaryDir dir;
    QDate firstDay{2025, 1, 1};
    std::array<QString, 4> pictures;

    // The current folder becomes station/ before the database is opened and the template written.
    // The sibling folders database, html and DataImages sit beside it.
    Station()
    {
        const QDir root(dir.path());
        for (const char* folder : {"station", "database", "html", "DataImages"})
            root.mkpath(QString::fromLatin1(folder));
        QDir::setCurrent(root.filePath(QStringLiteral("station")));
        if (!records::openLocalDatabase())
            fail("cannot open the database");
        QSqlDatabase db = QSqlDatabase::database();
        // All 100 000 inserts run inside one transaction and are committed once. A failed insert
        // exits without committing.
        db.transaction();
        QSqlQuery insert;
        insert.prepare(QString::fromLatin1(records::sql::InsertMeasure));
        for (int n = 0; n < kRecords; ++n) {
            // Values are bound by position, in the order bindValues returns them, to the one
            // prepared statement.
            const QVariantList values = Record(n, firstDay.addDays(n * 365 / kRecords)).bindValues();
            for (int i = 0; i < values.size(); ++i)
                insert.bindValue(i, values[i]);
            if (!insert.exec())
                fail("cannot insert the records");
        }
        db.commit();

        QFile templateFile(QString::fromLatin1(records::kReportTemplatePath));
        if (!templateFile.open(QIODevice::WriteOnly) ||
            templateFile.write(records::DefaultReportTemplate()) <= 0)
            fail("cannot write the template");
        // Camera pictures and result views of the station's sizes.
        const int sizes[][2] = {{1280, 720}, {1280, 720}, {1024, 768}, {1024, 768}};
        // Two 1280×720 and two 1024×768 RGB pictures, three bytes per pixel. Pixel bytes follow
        // p*7/3 + 50i, wrapped to 0 … 255 by the cast.
        for (int i = 0; i < 4; ++i) {
            render::RgbPicture picture{sizes[i][0], sizes[i][1], {}};
            picture.pixels.resize(size_t(picture.width) * size_t(picture.height) * 3);
            for (size_t p = 0; p < picture.pixels.size(); ++p)
                picture.pixels[p] = (unsigned char)(p * 7 / 3 + size_t(i) * 50);
            pictures[size_t(i)] = root.filePath(QStringLiteral("DataImages/%1.jpg").arg(i + 1));
            if (!render::SaveBitmapAsJpeg(picture, pictures[size_t(i)].toStdString()))
                fail("cannot write a picture");
        }
    }
};

// The function-local static builds the folder and database once, on first use by any benchmark,
// and keeps them until the process ends.
Station& station()
{
    static Station s;
    return s;
}

// Each iteration prepares the report of record 7 with all four pictures and overwrites the same
// report.pdf. A template problem or a failed write skips the benchmark with an error.
void BM_ReportFillAndPdf(benchmark::State& state)
{
    Station& s = station();
    records::MeasureRecord record = Record(7, s.firstDay);
    records::ReportContext context = records::StoredReportContext(record, {true, true, true, true});
    context.unitName = records::StationUnitName();
    context.pictures = s.pictures;
    const QString pdf = QDir(s.dir.path()).filePath(QStringLiteral("report.pdf"));
    for (auto _ : state) {
        const records::PreparedReport report = records::PrepareReport(record, context);
        if (report.problem != records::ReportProblem::None || !records::WriteReportPdf(report.html, pdf))
            state.SkipWithError("report not written");
    }
}
BENCHMARK(BM_ReportFillAndPdf)->Unit(benchmark::kMillisecond);

// The query run and every matching row read, as a caller that lists them all does.
void RunQuery(benchmark::State& state, const records::RecordFilter& filter)
{
    // `rows` is reset in every iteration, so the counter shows the row count of the last run.
    int rows = 0;
    for (auto _ : state) {
        QSqlQuery query;
        if (!records::RunRecordQuery(query, filter))
            state.SkipWithError("query failed");
        for (rows = 0; query.next();)
            ++rows;
    }
    state.counters["rows"] = rows;
}

void BM_QueryOneDay(benchmark::State& state)
{
    records::RecordFilter filter;
    // from and to are the same day, day 100, which holds about 274 rows.
    filter.from = filter.to = station().firstDay.addDays(100);
    RunQuery(state, filter);
}
BENCHMARK(BM_QueryOneDay)->Unit(benchmark::kMillisecond);

void BM_QueryPlateOverTheYear(benchmark::State& state)
{
    records::RecordFilter filter;
    // Record gives this prefix to the rows whose n is a multiple of 130.
    filter.plate = QStringLiteral("鄂A");
    filter.from = station().firstDay;
    filter.to = station().firstDay.addDays(365);
    RunQuery(state, filter);
}
BENCHMARK(BM_QueryPlateOverTheYear)->Unit(benchmark::kMillisecond);

// What the query page does: the statement handed to the table model, which reads the first rows.
void BM_QueryPageWholeYear(benchmark::State& state)
{
    Station& s = station();
    records::RecordFilter filter;
    filter.from = s.firstDay;
    filter.to = s.firstDay.addDays(365);
    // The one model is reused: setQuery replaces the previous query. QSqlQueryModel fetches rows
    // lazily, so rowCount counts only those fetched so far.
    QSqlQueryModel model;
    for (auto _ : state) {
        QSqlQuery query;
        if (!records::RunRecordQuery(query, filter))
            state.SkipWithError("query failed");
        model.setQuery(std::move(query));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_QueryPageWholeYear)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Fonts for the report's layout, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The application object exists before benchmark::Initialize, which takes its own flags out of
    // argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
