/*
 * Tests filling the measurement report. ReportValues maps each placeholder name to text built from
 * a MeasureRecord and a ReportContext: unit name, time, four option switches, cargo-box height and
 * pictures. FillReport replaces $name$ in an HTML template with the escaped value in a single
 * pass, and ReportComplete and WithinTolerance decide whether a report can be made and whether a
 * value passes. The StoredRecord tests go the other way, turning a saved record into window field
 * texts and back with RecordFromFields. Each case starts from Truck() and AllOn() and changes only
 * the fields it tests.
 */
#include "records/ReportFill.h"
#include "config/Gbk.h"
#include "records/ReportTemplate.h"
#include "records/StoredRecord.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

using records::MeasureRecord;
using records::ReportContext;

// The verdict texts, pass and fail, plus "/" for a value that does not apply.
const QString kPass = QStringLiteral("合格");
const QString kFail = QStringLiteral("不合格");
const QString kNone = QStringLiteral("/");

// A medium truck (a side-board and cargo-box kind) measured close to its standard values.
MeasureRecord Truck()
{
    // For lengths, widths, heights and kerb mass, the _man field holds the standard and the plain
    // field the measured value. For the side boards it is the reverse: Leftfenderheight is the
    // standard and Leftfenderheight_man the measurement.
    MeasureRecord r;
    r.id = QStringLiteral("WW202607010001");
    r.carnumber = QStringLiteral("鄂A12345");
    r.carstyle = QStringLiteral("H21 中型普通货车");
    r.vehicleId = QStringLiteral("LGAX3A136E1012345");
    r.department = QStringLiteral("某某运输公司");
    r.CheckNo = QStringLiteral("2");
    r.time = QStringLiteral("2026-0701 08:05");
    r.length_man = QStringLiteral("8000"), r.width_man = QStringLiteral("2500"),
    r.height_man = QStringLiteral("3000");
    r.length = QStringLiteral("8020"), r.width = QStringLiteral("2495"), r.height = QStringLiteral("3000");
    r.Leftfenderheight = QStringLiteral("600"), r.Rightfenderheight = QStringLiteral("600");
    r.Leftfenderheight_man = QStringLiteral("598"), r.Rightfenderheight_man = QStringLiteral("603");
    r.CargoBoxLength_man = QStringLiteral("5010"), r.CargoBoxWidth_man = QStringLiteral("2295");
    r.zbzl_man = QStringLiteral("10000"), r.zbzl = QStringLiteral("10450");
    r.AxisDis1 = QStringLiteral("4500"), r.AxisDis2 = QStringLiteral("1350");
    return r;
}

ReportContext AllOn()
{
    // All four switches are on, and cargoBoxHeight supplies the BHeight value.
    ReportContext c;
    c.unitName = QStringLiteral("XX检测站");
    c.time = QStringLiteral("2026年07月01日08:05");
    c.switches = {true, true, true, true};
    c.cargoBoxHeight = QStringLiteral("600");
    return c;
}

using Expected = std::vector<std::pair<const char*, QString>>;

struct FillCase
{
    const char* name;
    std::function<void(MeasureRecord&, ReportContext&)> change;
    Expected expected;
};

} // namespace

TEST(ReportFill, PlaceholderValues)
{
    // In the base case the difference is measured minus standard, and the percentage is that
    // difference over the standard times 100. Length gives 8020−8000 = 20, which is 0.25 %. The
    // side-board percentage is shown unsigned: −2 of 600 appears as 0.33. CBHei is the mean of the
    // two measured boards, (598+603)/2 = 600.5, and XN is one more than the number of the last
    // axle distance given.
    const FillCase cases[] = {
        {"all switches on: the record's values",
         [](MeasureRecord&, ReportContext&) {},
         {{"dept", "XX检测站"},
          {"serialnumber", "WW202607010001"},
          {"time", "2026年07月01日08:05"},
          {"CheckNo", "2"},
          {"PlateNo", "鄂A12345"},
          {"Company", "某某运输公司"},
          {"VehicleType", "H21 中型普通货车"},
          {"VehicleId", "LGAX3A136E1012345"},
          {"StL", "8000"},
          {"length", "8020"},
          {"DtL", "20"},
          {"perL", "0.25"},
          {"DtW", "-5"},
          {"perW", "-0.20"},
          {"DtH", "0"},
          {"perH", "0.00"},
          {"X1", "4500"},
          {"X2", "1350"},
          {"X3", ""},
          {"X4", ""},
          {"XN", "3"},
          {"StLF", "600"},
          {"LFender", "598"},
          {"DtLF", "-2"},
          {"perLF", "0.33"},
          {"OkLF", kPass},
          {"RFender", "603"},
          {"DtRF", "3"},
          {"perRF", "0.50"},
          {"Blength", "5010"},
          {"BWidth", "2295"},
          {"BHeight", "600"},
          {"StBL", kNone},
          {"OkBH", kNone},
          {"StWt", "10000"},
          {"weight", "10450"},
          {"DtWt", "450"},
          {"perWt", "4.50"},
          {"OkWt", kPass},
          {"LeftFender", "598"},
          {"RightFender", "603"},
          {"CBLen", "5010"},
          {"CBWid", "2295"},
          {"CBHei", "600.5"}}},
        {"all switches off: every optional group is '/', the measured side boards still show",
         [](MeasureRecord& r, ReportContext& c) {
             // With the switches off, each optional group shows "/". The measured side boards
             // still show, with an empty right board read as 0, so CBHei becomes (598+0)/2 = 299.
             c.switches = {};
             r.Rightfenderheight_man.clear();
             r.CargoBoxLength_man = QStringLiteral("0");
             r.CargoBoxWidth_man.clear();
         },
         {{"X1", kNone},      {"X4", kNone},    {"XN", kNone},         {"StLF", kNone},
          {"LFender", kNone}, {"DtLF", kNone},  {"perLF", kNone},      {"OkLF", kNone},
          {"StRF", kNone},    {"OkRF", kNone},  {"Blength", kNone},    {"BWidth", kNone},
          {"BHeight", kNone}, {"StWt", kNone},  {"weight", kNone},     {"DtWt", kNone},
          {"perWt", kNone},   {"OkWt", kNone},  {"LeftFender", "598"}, {"RightFender", "0"},
          {"CBLen", kNone},   {"CBWid", kNone}, {"CBHei", "299"}}},
        {"no side boards measured: the mean height is '/'",
         [](MeasureRecord& r, ReportContext&) {
             // With both boards empty there is nothing to average, so CBHei is "/".
             r.Leftfenderheight_man.clear();
             r.Rightfenderheight_man.clear();
         },
         {{"LeftFender", "0"}, {"RightFender", "0"}, {"CBHei", kNone}}},
        // -0.6 truncates toward zero.
        {"difference truncated, percentage with two decimals",
         [](MeasureRecord& r, ReportContext&) {
             // 4499.4−4500 = −0.6 truncates to 0, and −0.6/4500 = −0.0133 % rounds to −0.01.
             r.length_man = QStringLiteral("4500");
             r.length = QStringLiteral("4499.4");
         },
         {{"DtL", "0"}, {"perL", "-0.01"}, {"OkL", kPass}}},
        {"new vehicle 60 mm and 1.2 % too long fails",
         [](MeasureRecord& r, ReportContext&) {
             // A new vehicle allows 1 % or 50 mm. Here 60 mm is 1.20 %, beyond both.
             r.IsNewVehicle = true;
             r.length_man = QStringLiteral("5000");
             r.length = QStringLiteral("5060");
         },
         {{"perL", "1.20"}, {"OkL", kFail}}},
        {"the same vehicle in use passes",
         [](MeasureRecord& r, ReportContext&) {
             // A vehicle in use allows 2 % or 100 mm, so the same 60 mm passes.
             r.length_man = QStringLiteral("5000");
             r.length = QStringLiteral("5060");
         },
         {{"OkL", kPass}}},
        {"new vehicle exactly 1 % (over 50 mm) passes, 1 mm more fails",
         [](MeasureRecord& r, ReportContext&) {
             // 100 mm at 10000 is exactly 1.00 % and passes. The width is 101 mm short, 1.01 %,
             // over both limits, and fails.
             r.IsNewVehicle = true;
             r.length_man = QStringLiteral("10000");
             r.length = QStringLiteral("10100");
             r.width_man = QStringLiteral("10000");
             r.width = QStringLiteral("9899");
         },
         {{"perL", "1.00"}, {"OkL", kPass}, {"OkW", kFail}}},
        {"new vehicle exactly 50 mm (over 1 %) passes",
         [](MeasureRecord& r, ReportContext&) {
             // 50 mm is 1.67 % of 3000, over the percentage limit, but it meets the 50 mm limit
             // and passes.
             r.IsNewVehicle = true;
             r.height_man = QStringLiteral("3000");
             r.height = QStringLiteral("3050");
         },
         {{"perH", "1.67"}, {"OkH", kPass}}},
        {"in use: 2 % or 100 mm",
         [](MeasureRecord& r, ReportContext&) {
             // These sit on the in-use limits: 200 mm is exactly 2 % and 100 mm exactly 100 mm, so
             // both pass. 101 mm on 2500 is 4.04 %, over both, and fails.
             r.length_man = QStringLiteral("10000");
             r.length = QStringLiteral("10200");
             r.width_man = QStringLiteral("2500");
             r.width = QStringLiteral("2601");
             r.height_man = QStringLiteral("3000");
             r.height = QStringLiteral("3100");
         },
         {{"OkL", kPass}, {"OkW", kFail}, {"OkH", kPass}}},
        // A standard of 0 makes the percentage infinite (or not a number); the difference alone decides.
        {"standard 0",
         [](MeasureRecord& r, ReportContext&) {
             // "x" reads as 0. 40/0 gives inf and 0/0 gives nan, and the 40 mm and 0 mm
             // differences pass on the millimetre limit.
             r.width_man = QStringLiteral("0");
             r.width = QStringLiteral("40");
             r.height_man = QStringLiteral("x");
             r.height = QStringLiteral("0");
         },
         {{"DtW", "40"}, {"perW", "inf"}, {"OkW", kPass}, {"DtH", "0"}, {"perH", "nan"}, {"OkH", kPass}}},
        {"side boards keep 50 mm for vehicles in use",
         [](MeasureRecord& r, ReportContext&) {
             // The left board is 55 mm low, 9.17 %, and fails. The right board is 90 mm high at
             // 5000, only 1.80 %, and passes.
             r.Leftfenderheight = QStringLiteral("600");
             r.Leftfenderheight_man = QStringLiteral("545");
             r.Rightfenderheight = QStringLiteral("5000");
             r.Rightfenderheight_man = QStringLiteral("5090");
         },
         {{"DtLF", "-55"}, {"perLF", "9.17"}, {"OkLF", kFail}, {"perRF", "1.80"}, {"OkRF", kPass}}},
        {"new vehicle side boards: 1 %",
         [](MeasureRecord& r, ReportContext&) {
             // At 1 % for a new vehicle, 90 mm at 6000 (1.50 %) fails.
             r.IsNewVehicle = true;
             r.Rightfenderheight = QStringLiteral("6000");
             r.Rightfenderheight_man = QStringLiteral("6090");
         },
         {{"OkRF", kFail}}},
        {"a kind without side boards or cargo box shows '/' under the switches",
         [](MeasureRecord& r, ReportContext&) { r.carstyle = QStringLiteral("K33 小型轿车"); },
         {{"StLF", kNone}, {"OkRF", kNone}, {"Blength", kNone}, {"BHeight", kNone}, {"CBLen", "5010"}}},
        {"a cargo-box kind without side boards",
         [](MeasureRecord& r, ReportContext&) { r.carstyle = QStringLiteral("H22 中型厢式货车"); },
         {{"StLF", kNone}, {"Blength", "5010"}}},
        {"axle count follows the last distance given",
         [](MeasureRecord& r, ReportContext&) {
             // With four distances given, the fifth axle's count shows: XN is 5.
             r.AxisDis3 = QStringLiteral("1300");
             r.AxisDis4 = QStringLiteral("1310");
         },
         {{"X4", "1310"}, {"XN", "5"}}},
        {"axle count without distances",
         [](MeasureRecord& r, ReportContext&) {
             // A reset and an empty distance both count as absent, leaving two axles.
             r.AxisDis1.reset();
             r.AxisDis2 = QString();
         },
         {{"X1", ""}, {"XN", "2"}}},
        {"kerb mass of a heavy kind: 3 % or 500 kg",
         [](MeasureRecord& r, ReportContext&) { r.zbzl = QStringLiteral("9450"); },
         {{"DtWt", "-550"}, {"perWt", "5.50"}, {"OkWt", kFail}}},
        {"kerb mass of another kind: 3 % or 100 kg",
         [](MeasureRecord& r, ReportContext&) {
             // A kind outside that heavy group allows 3 % or 100 kg. 100 kg passes here although
             // it is 6.67 %, and the next case's 101 kg fails.
             r.carstyle = QStringLiteral("K33 小型轿车");
             r.zbzl_man = QStringLiteral("1500");
             r.zbzl = QStringLiteral("1600");
         },
         {{"OkWt", kPass}}},
        {"kerb mass of another kind over both limits",
         [](MeasureRecord& r, ReportContext&) {
             r.carstyle = QStringLiteral("K33 小型轿车");
             r.zbzl_man = QStringLiteral("1500");
             r.zbzl = QStringLiteral("1601");
         },
         {{"OkWt", kFail}}},
        {"kerb mass on but not measured: nothing to judge",
         [](MeasureRecord& r, ReportContext&) { r.zbzl.reset(); },
         {{"StWt", "10000"}, {"weight", ""}, {"DtWt", kNone}, {"perWt", kNone}, {"OkWt", kNone}}},
    };
    // The cases below 713 without their own changed lines follow the same rules. 9450 is 550 kg
    // and 5.50 % below standard, beyond the heavy kind's 500 kg and 3 %, so it fails. A car kind
    // shows "/" for side boards and the cargo box even with switches on, while CBLen still shows
    // the measured 5010. An unmeasured kerb mass leaves weight empty, with "/" for its difference
    // and verdict.
    for (const FillCase& c : cases) {
        MeasureRecord record = Truck();
        ReportContext context = AllOn();
        c.change(record, context);
        const QHash<QString, QString> values = records::ReportValues(record, context);
        for (const auto& [name, text] : c.expected) {
            ASSERT_TRUE(values.contains(QString::fromLatin1(name))) << c.name << ": " << name;
            // Only the names a case lists are checked; the others may take any value.
            EXPECT_EQ(values.value(QString::fromLatin1(name)), text) << c.name << ": " << name;
        }
    }
}

// Every placeholder the station's template has gets a value; none is left standing.
TEST(ReportFill, EveryPlaceholderHasAValue)
{
    const char* names[] = {
        "dept",      "serialnumber", "time",       "CheckNo",     "PlateNo", "Company", "VehicleType",
        "VehicleId", "StL",          "StW",        "StH",         "length",  "width",   "height",
        "DtL",       "DtW",          "DtH",        "perL",        "perW",    "perH",    "X1",
        "X2",        "X3",           "X4",         "XN",          "StLF",    "LFender", "DtLF",
        "perLF",     "StRF",         "RFender",    "DtRF",        "perRF",   "OkLF",    "OkRF",
        "StBL",      "DtBL",         "perBL",      "OkBL",        "StBW",    "DtBW",    "perBW",
        "OkBW",      "StBH",         "DtBH",       "perBH",       "OkBH",    "Blength", "BWidth",
        "BHeight",   "StWt",         "weight",     "DtWt",        "perWt",   "OkWt",    "OkL",
        "OkW",       "OkH",          "LeftFender", "RightFender", "CBLen",   "CBWid",   "CBHei",
        "CapImg1",   "CapImg2",      "CapImg3",    "CapImg4"};
    const QHash<QString, QString> values = records::ReportValues(Truck(), AllOn());
    for (const char* name : names)
        EXPECT_TRUE(values.contains(QString::fromLatin1(name))) << name;
    // Equal sizes mean ReportValues adds no name beyond the 67 listed.
    EXPECT_EQ(values.size(), int(std::size(names)));
}

TEST(ReportFill, ValuesAreEscapedAndSubstitutedOnce)
{
    MeasureRecord record = Truck();
    record.department = QStringLiteral("<b>$dept$</b>&");
    record.carnumber = QStringLiteral("鄂A\"'$length$");
    // Values are HTML-escaped, including both kinds of quote inside the attribute. A "$dept$" or
    // "$length$" arriving inside a value is not expanded again, because scanning resumes after the
    // inserted text.
    const QString html = records::FillReport(
        QStringLiteral("<p>$Company$</p><p title=\"$PlateNo$\">$dept$</p>"), record, AllOn());
    EXPECT_EQ(html, QStringLiteral("<p>&lt;b&gt;$dept$&lt;/b&gt;&amp;</p>"
                                   "<p title=\"鄂A&quot;&#39;$length$\">XX检测站</p>"));
}

TEST(ReportFill, TemplateScan)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* filled;
    } cases[] = {
        {"doubled dollars around a name", "$$CheckNo$$", "$2$"},
        {"a lone dollar before a placeholder", "5$ and $CheckNo$", "5$ and 2"},
        {"an unknown name stays", "$foo$CheckNo$", "$foo2"},
        {"an unterminated placeholder", "x $CheckNo", "x $CheckNo"},
        {"empty name", "$$", "$$"},
        {"adjacent placeholders", "$CheckNo$$XN$", "23"},
        {"text only", "<p>检测报告</p>", "<p>检测报告</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(records::FillReport(QString::fromUtf8(c.text), Truck(), AllOn()),
                  QString::fromUtf8(c.filled))
            << c.name;
}

// Picture paths become file:// URLs: a relative path is taken from the station's folder, and characters
// that mean something in a URL or in HTML are encoded.
TEST(ReportFill, PicturesAreFileUrls)
{
    ReportContext context = AllOn();
    // A relative path is resolved against pictureBase and ".." collapsed, so
    // "/srv/lane/station/../DataImages" becomes "/srv/lane/DataImages". A space, "#", quotes,
    // angle brackets and non-ASCII characters are percent-encoded, a "$" stays, and an empty path
    // gives empty text.
    context.pictureBase = QStringLiteral("/srv/lane/station");
    context.pictures = {QStringLiteral("../DataImages/20260701_080500$_1.jpg"),
                        QStringLiteral("/tmp/a b/车#1.jpg"), QStringLiteral("/tmp/x\"><script>.jpg"),
                        QString()};
    const QHash<QString, QString> values = records::ReportValues(Truck(), context);
    EXPECT_EQ(values.value(QStringLiteral("CapImg1")),
              QStringLiteral("file:///srv/lane/DataImages/20260701_080500$_1.jpg"));
    EXPECT_EQ(values.value(QStringLiteral("CapImg2")), QStringLiteral("file:///tmp/a%20b/%E8%BD%A6%231.jpg"));
    EXPECT_EQ(values.value(QStringLiteral("CapImg3")), QStringLiteral("file:///tmp/x%22%3E%3Cscript%3E.jpg"));
    EXPECT_EQ(values.value(QStringLiteral("CapImg4")), QString());
}

TEST(ReportFill, CompletenessAndTolerance)
{
    EXPECT_TRUE(records::ReportComplete(Truck()));
    // Clearing any one of these ten fields makes the report incomplete.
    for (QString MeasureRecord::*field :
         {&MeasureRecord::length, &MeasureRecord::width, &MeasureRecord::height, &MeasureRecord::length_man,
          &MeasureRecord::width_man, &MeasureRecord::height_man, &MeasureRecord::carnumber,
          &MeasureRecord::department, &MeasureRecord::carstyle, &MeasureRecord::vehicleId}) {
        MeasureRecord r = Truck();
        (r.*field).clear();
        EXPECT_FALSE(records::ReportComplete(r));
    }
    // The serial number and the check count are not required.
    MeasureRecord r = Truck();
    r.id.clear();
    r.CheckNo.clear();
    EXPECT_TRUE(records::ReportComplete(r));

    // The arguments are measured value, standard, percent limit and millimetre limit, and a value
    // passes when either limit holds. 25 on 2500 is exactly 1 % and passes, while 25.5 is not.
    // With a standard of 0 only the 50 mm limit can decide.
    EXPECT_TRUE(records::WithinTolerance(2525, 2500, 1, 0));
    EXPECT_FALSE(records::WithinTolerance(2525.5f, 2500, 1, 0));
    EXPECT_TRUE(records::WithinTolerance(-50, 0, 1, 50));
    EXPECT_FALSE(records::WithinTolerance(-51, 0, 1, 50));
}

TEST(StoredRecord, TimesPathsAndFields)
{
    EXPECT_EQ(records::StoredRecordTime(QStringLiteral("2014-0712 23:59")),
              QStringLiteral("2014年07月12日23:59"));
    // Only the stored "yyyy-MMdd HH:mm" form converts; a date with a dash between month and day
    // gives empty text.
    EXPECT_EQ(records::StoredRecordTime(QStringLiteral("2014-07-12 23:59")), QString());
    EXPECT_EQ(records::StoredRecordTime(QString()), QString());

    MeasureRecord r = Truck();
    r.path = QStringLiteral("Datas//0//R20260701_080500$0.rec;Datas//0//R20260701_080500$1.rec;x$F.rec;");
    // The pass file is the first entry of the semicolon-separated path list.
    EXPECT_EQ(records::StoredPassFile(r), QStringLiteral("Datas//0//R20260701_080500$0.rec"));
    r.path.clear();
    EXPECT_EQ(records::StoredPassFile(r), QString());

    r.CapImg1 = QStringLiteral("1"), r.CapImg2 = QStringLiteral("2"), r.CapImg3 = QStringLiteral("3"),
    r.CapImg4 = QStringLiteral("4");
    const records::StoredRecordState state = records::StoredStateOf(r);
    EXPECT_TRUE(state.showingStoredRecord);
    EXPECT_EQ(state.storedRecordTime, QStringLiteral("2026年07月01日08:05"));
    // Image paths keep CapImg1 to CapImg4 order, so index 3 is CapImg4.
    EXPECT_EQ(state.storedImagePaths[3], QStringLiteral("4"));

    r.hpzl = QStringLiteral(" 01 ");
    r.zbzl.reset();
    const QList<records::FieldText> fields = records::StoredRecordFields(r);
    auto text = [&fields](const char* name) {
        for (const records::FieldText& f : fields) {
            if (qstrcmp(f.objectName, name) == 0)
                return f.text;
        }
        ADD_FAILURE() << name;
        return QString();
    };
    // In the window the plain field shows the standard and the "_m" field the measurement. For
    // side boards that means Leftfenderheight, then Leftfenderheight_man.
    EXPECT_EQ(text("le_length"), QStringLiteral("8000"));
    EXPECT_EQ(text("le_length_m"), QStringLiteral("8020"));
    EXPECT_EQ(text("le_LeftFender"), QStringLiteral("600"));
    EXPECT_EQ(text("le_LeftFender_m"), QStringLiteral("598"));
    // The plate type is trimmed, and an absent kerb mass becomes empty text.
    EXPECT_EQ(text("cb_PlateNoType"), QStringLiteral("01"));
    EXPECT_EQ(text("le_TotalWeight_m"), QString());
    EXPECT_EQ(text("le_AxisDis2_m"), QStringLiteral("1350"));
    EXPECT_EQ(text("le_CheckNo"), QStringLiteral("2"));
    // The kind first: its change empties the standard side-board and cargo-box fields.
    int kind = -1, board = -1;
    for (int i = 0; i < fields.size(); ++i) {
        if (qstrcmp(fields[i].objectName, "cb_VehicleType") == 0)
            kind = i;
        if (qstrcmp(fields[i].objectName, "le_LeftFender") == 0)
            board = i;
    }
    // The kind must be filled before the side-board fields, otherwise setting it would empty the
    // values just written.
    EXPECT_LT(kind, board);
    // Index 0 is a vehicle in use and 1 a new vehicle.
    EXPECT_EQ(records::CheckTypeIndex(r), 0);
    r.IsNewVehicle = true;
    EXPECT_EQ(records::CheckTypeIndex(r), 1);
    // Platform mode adds the cargo-box height to the inputs locked while a stored record is shown.
    EXPECT_EQ(records::StoredRecordLockedInputs(false).size(), 19);
    const QList<const char*> platformLocked = records::StoredRecordLockedInputs(true);
    EXPECT_TRUE(std::any_of(platformLocked.begin(), platformLocked.end(),
                            [](const char* name) { return qstrcmp(name, "le_CargoboxHeight") == 0; }));
}

// What a loaded record puts into the window reads back as the same record for its report.
TEST(StoredRecord, FieldsReadBackAsTheRecord)
{
    MeasureRecord r = Truck();
    r.IsNewVehicle = true;
    r.AxisDis1_man = QStringLiteral("4480");
    QHash<QString, QString> window;
    for (const records::FieldText& field : records::StoredRecordFields(r))
        window.insert(QString::fromLatin1(field.objectName), field.text);
    const MeasureRecord back = records::RecordFromFields(
        [&window](const char* name) { return window.value(QString::fromLatin1(name)); },
        records::CheckTypeIndex(r));

    // The window shows no save time, so the expected record has it cleared; every other column
    // must come back unchanged.
    MeasureRecord shown = r; // the columns the window does not show stay empty
    shown.time.clear();
    EXPECT_EQ(back.bindValues(), shown.bindValues());
    EXPECT_EQ(records::FillReport(QStringLiteral("$OkL$ $XN$ $OkWt$"), back, AllOn()),
              records::FillReport(QStringLiteral("$OkL$ $XN$ $OkWt$"), r, AllOn()));
}

// The template a station folder starts with holds every placeholder, each filled.
TEST(ReportFill, DefaultTemplateIsFilledCompletely)
{
    // The built-in template is stored as GBK bytes and decoded before use.
    const QString text = config::FromGbk(records::DefaultReportTemplate());
    ASSERT_FALSE(text.isEmpty());
    const QHash<QString, QString> values = records::ReportValues(Truck(), AllOn());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        EXPECT_TRUE(text.contains(u'$' + it.key() + u'$')) << it.key().toStdString();
    const QString filled = records::FillReport(text, Truck(), AllOn());
    // No "$" may remain. This holds only because neither Truck() nor AllOn() puts a dollar into
    // any value.
    EXPECT_FALSE(filled.contains(u'$')) << filled.toStdString();
    EXPECT_TRUE(filled.contains(QStringLiteral("机动车外廓尺寸检测报告")));
}
