// The report-query and print-preview pages as the operator uses them: a window's fields, a real station
// database, the real print dialog printing to PDF.
#include "records/LocalDatabase.h"
#include "records/MeasureRecord.h"
#include "records/ReportTemplate.h"
#include "records/Statements.h"
#include "render/Jpeg.h"
#include "support/PdfTools.h"
#include "support/StationDatabase.h"
#include "support/StoredTruck.h"
#include "sys/WallClock.h"
#include "ui/records/PrintPreviewPage.h"
#include "ui/records/RecordBrowser.h"
#include "ui/records/RecordForm.h"
#include "ui/records/ReportQueryPage.h"
#include "ui/records/ReportSource.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Message boxes answered by the test: every box is noted.
class NotedDialogs final : public workflow::Dialogs
{
public:
    // Each box is kept as its title and text joined by a bar, so a test can compare one string per
    // box, or the whole list in order, against what the page showed.
    void information(const QString& title, const QString& text) override { boxes << title + u'|' + text; }
    void warning(const QString& title, const QString& text) override { boxes << title + u'|' + text; }
    void critical(const QString& title, const QString& text) override { boxes << title + u'|' + text; }
    // The question is noted like the other boxes and always answered no, so any code that asks
    // takes its declining branch.
    bool question(const QString& title, const QString& text) override
    {
        boxes << title + u'|' + text;
        return false;
    }
    // The file and folder pickers answer an empty path without showing anything.
    QString openFileName(const QString&, const QString&, const QString&) override { return QString(); }
    QString existingFolder(const QString&, const QString&) override { return QString(); }

    // Boxes in the order they were raised; tests check the whole list, its last entry, or that it
    // stayed empty.
    QStringList boxes;
};

// The 3D view's side of browsing: what it was asked to show.
class NotedPassView final : public ui::StoredPassView
{
public:
    // Only the number of profiles per side is kept, enough to tell that a real stored pass was
    // read from the copied sample files.
    void showPass(const engine::ProfileList& left, const engine::ProfileList& right) override
    {
        ++shown;
        leftProfiles = left.size();
        rightProfiles = right.size();
    }
    // Counted separately from showPass, so a test can tell a cleared view from one left untouched.
    void clearPass() override { ++cleared; }

    // Both counters start at zero for each test; their sum shows whether the view was touched at
    // all.
    int shown = 0, cleared = 0;
    size_t leftProfiles = 0, rightProfiles = 0;
};

// Object names of the line edits the window creates; the tests reach each field by these names
// through field().
const char* const kLineEdits[] = {"le_Serialnumber",
                                  "le_plateNo",
                                  "le_VIN",
                                  "le_VehicleOwner",
                                  "le_CheckNo",
                                  "le_length",
                                  "le_width",
                                  "le_height",
                                  "le_length_m",
                                  "le_width_m",
                                  "le_height_m",
                                  "le_LeftFender",
                                  "le_RightFender",
                                  "le_LeftFender_m",
                                  "le_RightFender_m",
                                  "le_CargoboxLength",
                                  "le_CargoboxWidth",
                                  "le_CargoboxHeight",
                                  "le_CargoboxLength_m",
                                  "le_CargoboxWidth_m",
                                  "le_CargoboxHeight_m",
                                  "le_TotalWeight",
                                  "le_TotalWeight_m",
                                  "le_AxisDis1",
                                  "le_AxisDis2",
                                  "le_AxisDis3",
                                  "le_AxisDis4",
                                  "le_AxisDis1_m",
                                  "le_AxisDis2_m",
                                  "le_AxisDis3_m",
                                  "le_AxisDis4_m"};

// The main window's vehicle and result fields under their object names, and the picture labels at the
// camera views' size.
class StationWindow : public QWidget
{
public:
    StationWindow()
    {
        resize(1280, 720);
        // Each name becomes its own QLineEdit child, owned and deleted by the window.
        for (const char* name : kLineEdits)
            (new QLineEdit(this))->setObjectName(QLatin1String(name));
        // Editable, so the current text can be set to a vehicle type that is not one of the three
        // items.
        auto* kind = combo("cb_VehicleType", {"K33 小型轿车", "H11 重型普通货车", "H21 中型普通货车"});
        kind->setEditable(true);
        QStringList plateTypes;
        // Plate types are two-digit, zero-padded numbers: t = 1 gives "01", t = 24 gives "24".
        for (int t = 1; t <= 24; ++t)
            plateTypes << QStringLiteral("%1").arg(t, 2, 10, QLatin1Char('0'));
        // The << appends "99" to plateTypes itself before addItems reads it, giving 25 items with
        // "01" first.
        combo("cb_PlateNoType", {})->addItems(plateTypes << QStringLiteral("99"));
        combo("cb_CheckType", {"在用车检测", "新车检测"});
        // Both picture labels start hidden at 360 by 270; selecting a stored record is expected to
        // show them and fill them at that size.
        for (const char* name : {"widget_FrontImage", "widget_RearImage"}) {
            auto* label = new QLabel(this);
            label->setObjectName(QLatin1String(name));
            label->resize(360, 270);
            label->hide();
        }
        // Checked at start, so browsing sends passes to the 3D view until a test unchecks it.
        auto* view = new QCheckBox(QStringLiteral("三维轮廓"), this);
        view->setObjectName(QStringLiteral("cb_3d2d"));
        view->setChecked(true);
    }
    // findChild searches the whole tree under the window and returns nullptr when no child has
    // that name and type.
    template <typename Widget = QLineEdit> Widget* field(const char* name) const
    {
        return findChild<Widget*>(QLatin1String(name));
    }

private:
    // Items are read as UTF-8, so the Chinese literals arrive as the texts the stored records
    // carry.
    QComboBox* combo(const char* name, std::initializer_list<const char*> items)
    {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        for (const char* item : items)
            box->addItem(QString::fromUtf8(item));
        return box;
    }
};

// Typing as the operator does: Latin characters from the keyboard, Chinese ones committed by the input
// method.
void Type(QWidget* input, const QString& text)
{
    // ASCII characters go through as key clicks; anything else arrives as an input method commit
    // of that single character. "鄂A" is therefore one commit followed by one key click for 'A'.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(input, char(c.unicode()));
        } else {
            // A commit event is how a line edit receives text that no key on the keyboard
            // produces.
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(input, &commit);
        }
    }
}

// The copied sample pass files are named by this prefix plus a side suffix.
const QString kPassPrefix = testsupport::kStoredTruckPass;

// The stored truck with a department that must be escaped in the report, and its kerb mass and first
// axle distance.
records::MeasureRecord StoredTruck(const QString& id, const QString& time)
{
    // Starts from the shared stored truck and overrides only what these tests check.
    records::MeasureRecord r = testsupport::StoredTruck(id, time);
    // Markup and an ampersand in the department: the HTML report must escape them, while the
    // printed PDF must still show the raw text.
    r.department = QStringLiteral("<b>$dept$</b>&");
    // The comma operator sets both fields in one statement; the measured mass 10450 is what
    // le_TotalWeight_m and the PDF are expected to show.
    r.zbzl_man = QStringLiteral("10000"), r.zbzl = QStringLiteral("10450");
    r.AxisDis1_man = QStringLiteral("5000"), r.AxisDis1 = QStringLiteral("4990");
    return r;
}

class RecordPages : public testsupport::StationDatabase
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, so root_ and the database exist before folders and rows are
        // added.
        StationDatabase::SetUp();
        const QDir root(root_.path());
        // mkpath creates missing parents too; the pictures written below need VMTemp and
        // DataImages to exist.
        for (const char* folder : {"station/Datas/0", "station/VMTemp", "html", "DataImages"})
            root.mkpath(QString::fromLatin1(folder));
        // The report template is written where the preview page reads it; one test removes it to
        // see the refusal.
        testsupport::WriteFile(QString::fromLatin1(records::kReportTemplatePath),
                               records::DefaultReportTemplate());
        // Each side's sample pass file is copied under the stored truck's pass name; an ASSERT
        // failing here ends SetUp and the test fails.
        for (const char* side : {"0.rec", "1.rec", "F.rec"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAN_SAMPLES "/Datas/0/R20240105_174803$") +
                                        QLatin1String(side),
                                    kPassPrefix + QLatin1String(side)));
        // Ids out of their text order.
        for (const auto& [id, time] :
             {std::pair{"WW20260701003", "2026-0701 23:59"}, std::pair{"WW20260701001", "2026-0701 00:00"},
              std::pair{"WW20260701002", "2026-0702 00:00"}})
            store(StoredTruck(QString::fromLatin1(id), QString::fromLatin1(time)));
        // Live pictures for the preview: VMTemp/1.jpg, and the two files built from the fixed
        // prefix that source_ returns.
        writePicture(QStringLiteral("VMTemp/1.jpg"), 200);
        for (int i = 1; i <= 2; ++i)
            writePicture(QStringLiteral("VMTemp/R20260701_103000$_%1.jpg").arg(i), 100 + i);
    }
    // One flat shade over a 160 by 120 RGB buffer, 57600 bytes; the shade only tells the pictures
    // apart.
    static void writePicture(const QString& path, int shade)
    {
        render::RgbPicture picture{160, 120, std::vector<unsigned char>(160 * 120 * 3, (unsigned char)shade)};
        ASSERT_TRUE(render::SaveBitmapAsJpeg(picture, path.toStdString()));
    }
    // After inserting, each CapImg path gets a picture whose shade comes from the digit before
    // ".jpg": "..._4.jpg" gives right(5) "4.jpg", left(1) "4", so 40 + 50 × 4 = 240. A non-digit
    // there gives 0 and shade 40.
    void store(const records::MeasureRecord& r)
    {
        ASSERT_TRUE(insert(r));
        for (const QString& picture : {r.CapImg1, r.CapImg2, r.CapImg3, r.CapImg4})
            writePicture(picture, 40 + 50 * int(picture.right(5).left(1).toInt()));
    }
    // The sqlite3 command-line tool reads the database file on its own, an answer independent of
    // the page's SQL; empty lines are dropped and a run that does not finish within 10 s fails the
    // check.
    QStringList sqlite3(const QString& statement) const
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {databaseFile(), statement});
        EXPECT_TRUE(shell.waitForFinished(10000));
        return QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    // QSqlQueryModel fetches rows in batches, so fetchMore runs until nothing is left before ids
    // are read from column 0.
    QStringList tableIds() const
    {
        QStringList ids;
        QSqlQueryModel* model = queryPage_.model();
        while (model->canFetchMore())
            model->fetchMore();
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->index(row, 0).data().toString();
        return ids;
    }
    // Runs `answer` on the print dialog once it is open, from the dialog's own event loop.
    void whenPrintDialogOpens(std::function<void(QPrintDialog*)> answer)
    {
        // The print dialog blocks in its own event loop, which still fires timers; the timer is
        // parented to the window so it dies with the fixture if no dialog ever appears.
        auto* poll = new QTimer(&window_);
        poll->setInterval(20);
        // Stopping and deleteLater come before the answer, so a dialog that stays open across
        // another tick is not answered twice.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                answer(dialog);
            }
        });
        poll->start();
    }
    // Prints through the real dialog as the operator does: to a PDF file, or cancelled.
    bool printTo(const QString& pdf, QString* title = nullptr)
    {
        // An empty pdf means the operator cancels; the title is read first either way.
        whenPrintDialogOpens([pdf, title](QPrintDialog* dialog) {
            if (title)
                *title = dialog->windowTitle();
            if (pdf.isEmpty()) {
                dialog->reject();
                return;
            }
            // The file name box and the Ok button are found inside Qt's own print dialog widgets;
            // the ASSERT only ends the lambda.
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(file, nullptr);
            file->setText(pdf);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // printHtml opens the dialog and returns only after the timer's answer has closed it.
        return previewPage_.printHtml();
    }

    // The fixed clock makes today 2026-07-01 10:30, the default query date and the live report
    // time. Members are built in declaration order, and each page below takes the ones above it,
    // so this order must hold.
    sys::FixedWallClock clock_{QDateTime(QDate(2026, 7, 1), QTime(10, 30))};
    workflow::Session session_;
    NotedDialogs dialogs_;
    NotedPassView passView_;
    StationWindow window_;
    ui::RecordForm form_{&window_};
    records::StoredRecordState stored_;
    ui::RecordBrowser browser_{form_, stored_, session_, &passView_};
    ui::ReportQueryPage queryPage_{browser_, clock_, &window_};
    ui::WindowReportSource source_{
        form_, stored_, {true, true, true, true}, clock_, [] { return QStringLiteral("R20260701_103000$"); }};
    ui::PrintPreviewPage previewPage_{dialogs_, session_, source_, &window_};
};

} // namespace

TEST_F(RecordPages, QueryTableShowsTheFilteredRows)
{
    auto* start = queryPage_.findChild<QDateEdit*>(QStringLiteral("datestart"));
    auto* end = queryPage_.findChild<QDateEdit*>(QStringLiteral("dateend"));
    auto* plate = queryPage_.findChild<QLineEdit*>(QStringLiteral("platenumberquery"));
    auto* vin = queryPage_.findChild<QLineEdit*>(QStringLiteral("vinquery"));
    auto* query = queryPage_.findChild<QPushButton*>(QStringLiteral("pb_Query"));
    // Every later step uses these controls; a missing one ends the test here.
    ASSERT_TRUE(start && end && plate && vin && query);
    // The dates start at today; today is one day, including 23:59 and not the next day.
    EXPECT_EQ(start->date(), QDate(2026, 7, 1));
    // Times are compared as text: "2026-0701 23:59" is within "2026-0701 24:00", while "2026-0702
    // 00:00" is past it because '2' sorts after '1'. So two of the three rows fall on today.
    EXPECT_EQ(end->date(), QDate(2026, 7, 1));
    QTest::mouseClick(query, Qt::LeftButton);
    // QStringList equality is order-sensitive, so the table must list the ids in the same order
    // sqlite3 gives them.
    EXPECT_EQ(tableIds(), sqlite3(QStringLiteral("select id from MEASURE where time >= '2026-0701 00:00' and "
                                                 "time <= '2026-0701 24:00'")));
    EXPECT_EQ(tableIds().size(), 2);

    QTableView* table = queryPage_.table();
    for (const ui::ReportQueryPage::Column& c : ui::ReportQueryPage::kColumns) {
        EXPECT_EQ(queryPage_.model()->headerData(c.index, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.header));
        EXPECT_EQ(table->columnWidth(c.index), c.width) << c.header;
    }
    // Of the 41 columns, column 8 and columns 10 to 25 are hidden, 17 in all.
    for (int column = 0; column < 41; ++column)
        EXPECT_EQ(table->isColumnHidden(column), column == 8 || (column >= 10 && column <= 25)) << column;
    EXPECT_EQ(queryPage_.model()->headerData(26, Qt::Horizontal).toString(), QStringLiteral("CapImg3"));
    EXPECT_EQ(queryPage_.model()->headerData(40, Qt::Horizontal).toString(), QStringLiteral("CheckNo"));
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);

    // Typed filters over a longer range, against what sqlite3 answers.
    start->setDate(QDate(2014, 1, 1));
    // Typed rather than set, so the filter text goes through keystrokes and input method commits
    // as an operator's would.
    end->setDate(QDate(2026, 12, 31));
    Type(plate, QStringLiteral("鄂A"));
    Type(vin, QStringLiteral("A30"));
    QTest::mouseClick(query, Qt::LeftButton);
    EXPECT_EQ(tableIds(), sqlite3(QStringLiteral("select id from MEASURE where carnumber like '%鄂A%' and "
                                                 "vehicleId like '%A30%' and time >= '2014-0101 00:00' and "
                                                 "time <= '2026-1231 24:00'")));
    EXPECT_EQ(tableIds().size(), 3);

    // The quotes are expected to be matched as part of the plate text, so no row matches.
    plate->setText(QStringLiteral("' or '1'='1"));
    QTest::mouseClick(query, Qt::LeftButton);
    EXPECT_EQ(tableIds(), QStringList());

    // Reset clears the plate and brings both dates back to today, but leaves the VIN filter as
    // typed.
    QTest::mouseClick(queryPage_.findChild<QPushButton*>(QStringLiteral("pb_QueryReset")), Qt::LeftButton);
    EXPECT_EQ(plate->text(), QString());
    EXPECT_EQ(vin->text(), QStringLiteral("A30"));
    EXPECT_EQ(start->date(), QDate(2026, 7, 1));
    EXPECT_EQ(end->date(), QDate(2026, 7, 1));

    // Every control can be found by its accessible name (Qt's own inner parts aside).
    for (QWidget* control : queryPage_.findChildren<QWidget*>()) {
        // Qt's own inner widgets carry names starting with "qt_" and are skipped.
        if (control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        if (qobject_cast<QPushButton*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QDateEdit*>(control) || qobject_cast<QTableView*>(control)) {
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }
}

TEST_F(RecordPages, SelectedRowFillsTheWindow)
{
    QSignalSpy closing(&queryPage_, &ui::ReportQueryPage::closeRequested);
    // The end date moves to the next day so the query returns all three records, including 001 at
    // midnight.
    queryPage_.findChild<QDateEdit*>(QStringLiteral("dateend"))->setDate(QDate(2026, 7, 2));
    queryPage_.Query();
    const QStringList ids = tableIds();
    // The row is found by id, since the test does not rely on the table's order.
    const int row = int(ids.indexOf(QStringLiteral("WW20260701001")));
    ASSERT_GE(row, 0);
    queryPage_.table()->selectRow(row);
    // Selecting fills the window and asks once for the query page to close.
    QTest::mouseClick(queryPage_.findChild<QPushButton*>(QStringLiteral("pb_QuerySelect")), Qt::LeftButton);
    EXPECT_EQ(closing.count(), 1);

    const records::MeasureRecord expected =
        StoredTruck(QStringLiteral("WW20260701001"), QStringLiteral("2026-0701 00:00"));
    EXPECT_EQ(window_.field("le_Serialnumber")->text(), expected.id);
    EXPECT_EQ(window_.field("le_plateNo")->text(), expected.carnumber);
    EXPECT_EQ(window_.field<QComboBox>("cb_VehicleType")->currentText(), expected.carstyle);
    EXPECT_EQ(window_.field("le_length_m")->text(), QStringLiteral("9560"));
    EXPECT_EQ(window_.field("le_length")->text(), QStringLiteral("9500"));
    EXPECT_EQ(window_.field("le_LeftFender")->text(), QStringLiteral("550"));
    EXPECT_EQ(window_.field("le_LeftFender_m")->text(), QStringLiteral("548"));
    EXPECT_EQ(window_.field("le_CargoboxWidth_m")->text(), QStringLiteral("2310"));
    EXPECT_EQ(window_.field("le_TotalWeight_m")->text(), QStringLiteral("10450"));
    EXPECT_EQ(window_.field("le_AxisDis1")->text(), QStringLiteral("5000"));
    EXPECT_EQ(window_.field("le_AxisDis2_m")->text(), QString()); // NULL
    EXPECT_EQ(window_.field("le_VehicleOwner")->text(), expected.department);
    EXPECT_EQ(window_.field<QComboBox>("cb_CheckType")->currentIndex(), 1);
    EXPECT_EQ(window_.field<QComboBox>("cb_PlateNoType")->currentText(), QStringLiteral("01"));

    EXPECT_TRUE(stored_.showingStoredRecord);
    // The stored "2026-0701 00:00" comes back in the report's year, month and day form.
    EXPECT_EQ(stored_.storedRecordTime, QStringLiteral("2026年07月01日00:00"));
    EXPECT_EQ(stored_.storedImagePaths[2], expected.CapImg3);
    // The inputs listed as locked are disabled while a stored record is shown; le_CargoboxHeight
    // is not among them.
    for (const char* input : records::StoredRecordLockedInputs(false))
        EXPECT_FALSE(window_.field<QWidget>(input)->isEnabled()) << input;
    EXPECT_TRUE(window_.field<QWidget>("le_CargoboxHeight")->isEnabled());
    for (const char* name : {"widget_FrontImage", "widget_RearImage"}) {
        auto* label = window_.field<QLabel>(name);
        EXPECT_FALSE(label->isHidden()) << name;
        // The 160 by 120 pictures are expected at the labels' 360 by 270 size.
        EXPECT_EQ(label->pixmap().size(), QSize(360, 270)) << name;
    }
    // The 3D view got the stored pass, read without touching any live engine.
    EXPECT_EQ(passView_.shown, 1);
    EXPECT_GT(passView_.leftProfiles, 6u);
    EXPECT_GT(passView_.rightProfiles, 6u);

    // No row selected: the newest record (by serial number).
    queryPage_.table()->clearSelection();
    // With no current index either, selection falls back to the highest id, 003, although 002's
    // time, the next day, is later.
    queryPage_.table()->setCurrentIndex(QModelIndex());
    queryPage_.QuerySelect();
    EXPECT_EQ(window_.field("le_Serialnumber")->text(), QStringLiteral("WW20260701003"));
}

TEST_F(RecordPages, BrowsingStepsByTextOrderAndStopsAtTheEnds)
{
    // Nothing found: nothing becomes stored, nothing is locked.
    QSqlQuery(QStringLiteral("delete from MEASURE"));
    // On an empty table both directions fail and nothing becomes stored or locked.
    EXPECT_FALSE(browser_.goback());
    EXPECT_FALSE(browser_.gonext());
    EXPECT_FALSE(stored_.showingStoredRecord);
    EXPECT_TRUE(window_.field("le_plateNo")->isEnabled());
    EXPECT_TRUE(window_.field<QLabel>("widget_FrontImage")->isHidden());

    // As text B10 sorts before B2 and B3, since '1' < '2' < '3'; a numeric order would give B2,
    // B3, B10.
    for (const char* id : {"B3", "B10", "B2"})
        store(StoredTruck(QString::fromLatin1(id), QStringLiteral("2026-0701 08:00")));
    QStringList seen;
    // The first step from nothing lands on the first record; the loop ends when gonext returns
    // false at the last.
    while (browser_.gonext())
        seen << window_.field("le_Serialnumber")->text();
    EXPECT_EQ(seen, (QStringList{"B10", "B2", "B3"}));
    // At the end the window keeps the last record.
    EXPECT_EQ(window_.field("le_Serialnumber")->text(), QStringLiteral("B3"));
    // Two steps back reach B10; the next fails and leaves every field, the edited plate too, as it
    // was, still locked.
    EXPECT_TRUE(browser_.goback());
    EXPECT_TRUE(browser_.goback());
    EXPECT_EQ(window_.field("le_Serialnumber")->text(), QStringLiteral("B10"));
    window_.field("le_plateNo")->setText(QStringLiteral("unchanged"));
    EXPECT_FALSE(browser_.goback());
    EXPECT_EQ(window_.field("le_Serialnumber")->text(), QStringLiteral("B10"));
    EXPECT_EQ(window_.field("le_plateNo")->text(), QStringLiteral("unchanged"));
    EXPECT_FALSE(window_.field("le_plateNo")->isEnabled());
}

TEST_F(RecordPages, MissingPicturesAndPass)
{
    records::MeasureRecord r =
        StoredTruck(QStringLiteral("WW20260701009"), QStringLiteral("2026-0701 09:00"));
    // The pass path points to a file that was never copied, so the stored pass cannot be read.
    r.path = QStringLiteral("Datas//0//R20200101_000000$0.rec;");
    store(r);
    QFile::remove(r.CapImg1);
    QFile::remove(r.CapImg2);
    // Selecting still succeeds with pictures and pass missing.
    ASSERT_TRUE(browser_.QuerySelect(r.id));
    for (const char* name : {"widget_FrontImage", "widget_RearImage"}) {
        auto* label = window_.field<QLabel>(name);
        EXPECT_FALSE(label->isHidden());
        EXPECT_TRUE(label->pixmap().isNull());
        EXPECT_EQ(label->text(), QStringLiteral("图片丢失"));
    }
    // A pass that is gone clears the view instead of leaving another vehicle's points.
    EXPECT_EQ(passView_.shown, 0);
    EXPECT_EQ(passView_.cleared, 1);

    // With the 3D switch off the view is left alone.
    window_.field<QCheckBox>("cb_3d2d")->setChecked(false);
    ASSERT_TRUE(browser_.QuerySelect(QStringLiteral("WW20260701001")));
    // The sum stays at one: selecting another record with the switch off calls neither showPass
    // nor clearPass.
    EXPECT_EQ(passView_.shown + passView_.cleared, 1);
}

TEST_F(RecordPages, PreviewOfAStoredAndOfALiveRecord)
{
    ASSERT_TRUE(browser_.QuerySelect(QStringLiteral("WW20260701003")));
    ASSERT_TRUE(previewPage_.Preview());
    QString html = previewPage_.html();
    EXPECT_TRUE(html.contains(QStringLiteral("2026年07月01日23:59")));
    // The picture is expected as an absolute file URL: the relative ../DataImages path is resolved
    // against the working directory and cleaned.
    EXPECT_TRUE(html.contains(QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(
                                                      QStringLiteral("../DataImages/WW20260701003_4.jpg"))))
                                  .toString(QUrl::FullyEncoded)));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;$dept$&lt;/b&gt;&amp;")));
    EXPECT_TRUE(html.contains(QStringLiteral("XX检测站")));
    QPrintPreviewWidget* preview = previewPage_.preview();
    // The preview opens at 0.85 zoom and the record fits on one page.
    EXPECT_DOUBLE_EQ(preview->zoomFactor(), 0.85);
    EXPECT_EQ(preview->pageCount(), 1);

    // On screen: a white sheet with dark print in the middle of the preview.
    previewPage_.resize(1280, 700);
    previewPage_.show();
    // The wait lets the preview lay out and paint before it is grabbed.
    QTest::qWait(100);
    const QImage shot = preview->grab().toImage();
    int paper = 0, ink = 0;
    // A 200-pixel-wide band, half the shot's height, around the middle. For a shot 600 pixels high
    // that is 60000 pixels: more than 30000 must be near white and more than 300 near black.
    const QRect middle(shot.width() / 2 - 100, shot.height() / 4, 200, shot.height() / 2);
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            paper += qGray(shot.pixel(x, y)) > 245;
            ink += qGray(shot.pixel(x, y)) < 80;
        }
    }
    const int area = middle.width() * middle.height();
    EXPECT_GT(paper, area / 2);
    EXPECT_GT(ink, area / 200);
    for (QPushButton* button : previewPage_.findChildren<QPushButton*>())
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();

    // A live result: the current time and the image folder's pictures.
    stored_.clear();
    window_.field("le_Serialnumber")->setText(QStringLiteral("WW20260701100"));
    ASSERT_TRUE(previewPage_.fillReport());
    html = previewPage_.html();
    EXPECT_TRUE(html.contains(QStringLiteral("2026年07月01日10:30")));
    EXPECT_TRUE(html.contains(QStringLiteral("/station/VMTemp/1.jpg\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("/station/VMTemp/R20260701_103000$_2.jpg\"")));
    EXPECT_TRUE(dialogs_.boxes.isEmpty());
}

TEST_F(RecordPages, ReportRefusedWithoutDataOrTemplate)
{
    // hostStatus carries a numeric code for the control host; each refusal below adds one
    // emission.
    QSignalSpy status(&previewPage_, &ui::PrintPreviewPage::hostStatus);
    // Nothing selected and an empty window: refused with a box and code 5.
    EXPECT_FALSE(previewPage_.Preview());
    EXPECT_EQ(dialogs_.boxes, QStringList{QStringLiteral("打印|检测信息不全，请检查！")});
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toInt(), 5);

    // An empty id still selects a record, so the next refusal can only come from the removed
    // template.
    ASSERT_TRUE(browser_.QuerySelect(QString()));
    QFile::remove(QString::fromLatin1(records::kReportTemplatePath));
    EXPECT_FALSE(previewPage_.printHtml());
    EXPECT_EQ(dialogs_.boxes.last(), QStringLiteral("打印|无法读取打印模板"));
    EXPECT_EQ(status.at(1).at(0).toInt(), 6);

    // In remote control mode nothing modal stands in the way; the control host gets the code.
    session_.remoteControl = true;
    dialogs_.boxes.clear();
    EXPECT_FALSE(previewPage_.fillReport());
    EXPECT_TRUE(dialogs_.boxes.isEmpty());
    EXPECT_EQ(status.at(2).at(0).toInt(), 6);
}

// The operator prints a stored record through the print dialog into a PDF file.
TEST_F(RecordPages, PrintThroughTheDialogToPdf)
{
    ASSERT_TRUE(browser_.QuerySelect(QStringLiteral("WW20260701002")));
    // The folder is created first: the dialog refuses a file it cannot write.
    const QString pdf = root_.file(QStringLiteral("printed/WW20260701002.pdf"));
    QDir().mkpath(QFileInfo(pdf).path());
    QString title;
    ASSERT_TRUE(printTo(pdf, &title));
    EXPECT_EQ(title, QStringLiteral("打印测量结果"));

    const testsupport::PdfFacts facts = testsupport::ReadPdf(pdf);
    EXPECT_EQ(facts.pages, 1);
    EXPECT_TRUE(facts.a4);
    // The four images are the stored record's four captured pictures.
    EXPECT_EQ(facts.images, 4);
    // New vehicle, 60 mm and 0.63 % too long: within 1 %. Width 10 mm short, height 7 mm over.
    for (const char* text :
         {"XX检测站", "WW20260701002", "2026年07月02日00:00", "鄂A01002", "H11 重型普通货车", "9500", "9560",
          "60", "0.63", "-0.40", "0.22", "合格", "4990", "10450", "4.50", "<b>$dept$</b>&"})
        EXPECT_TRUE(facts.text.contains(QString::fromUtf8(text))) << text << "\n" << facts.text.toStdString();
    // The passing verdict is a substring of the failing one, so the contains check above alone
    // cannot tell them apart.
    EXPECT_FALSE(facts.text.contains(QStringLiteral("不合格"))) << facts.text.toStdString();
    EXPECT_TRUE(dialogs_.boxes.isEmpty());
}

TEST_F(RecordPages, CancelledPrintWritesNothingAndAFailedOneIsReported)
{
    ASSERT_TRUE(browser_.QuerySelect(QString()));
    // Cancelling returns false, writes no PDF and leaves the preview's zoom as it was.
    EXPECT_FALSE(printTo(QString()));
    EXPECT_TRUE(QDir(root_.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    EXPECT_TRUE(dialogs_.boxes.isEmpty());
    EXPECT_DOUBLE_EQ(previewPage_.preview()->zoomFactor(), 0.85);

    // The dialog itself refuses a file it cannot write; a printer that fails later is set up here.
    QPrinter failing(QPrinter::ScreenResolution);
    failing.setOutputFormat(QPrinter::PdfFormat);
    failing.setOutputFileName(root_.file(QStringLiteral("no/such/folder/report.pdf")));
    EXPECT_FALSE(previewPage_.print(failing));
    EXPECT_EQ(dialogs_.boxes, QStringList{QStringLiteral("打印|打印失败")});
    // In remote control mode the same failure raises no further box.
    session_.remoteControl = true;
    EXPECT_FALSE(previewPage_.print(failing));
    EXPECT_EQ(dialogs_.boxes.size(), 1);
}
