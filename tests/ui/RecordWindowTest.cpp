// Stored records in the main window as the operator meets them: the browse buttons filling the fields,
// the pictures and the 3D view, the print preview of the record on screen, printing through the real
// dialog from the window's print button, and the report-query page.
#include "records/MeasureRecord.h"
#include "records/Statements.h"
#include "render/Jpeg.h"
#include "support/PdfTools.h"
#include "support/ScriptedDialogs.h"
#include "support/StationFolder.h"
#include "support/StoredTruck.h"
#include "support/Typing.h"
#include "sys/WallClock.h"
#include "ui/main/NoFramMain.h"
#include "ui/records/PrintPreviewPage.h"
#include "ui/records/ReportQueryPage.h"
#include "views/GLWidget.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using ui::NoFramMain;
using Page = NoFramMain::Page;

// Path prefix for the copied pass files: SetUp appends 0.rec, 1.rec and F.rec to it, so a browsed
// record has a pass on disk for its 3D view to read.
const QString kPassPrefix = testsupport::kStoredTruckPass;
using testsupport::StoredTruck;

// Writes a 160 by 120 JPEG filled with one grey level, so each picture of a record differs only by
// its shade; the ASSERT ends only this helper, and the failure still marks the test.
void WritePicture(const QString& path, int shade)
{
    // Three bytes per pixel, 160 * 120 * 3 = 57600 bytes, all set to the shade.
    render::RgbPicture picture{160, 120, std::vector<unsigned char>(160 * 120 * 3, (unsigned char)shade)};
    ASSERT_TRUE(render::SaveBitmapAsJpeg(picture, path.toStdString()));
}

// Each test gets a station folder with its database, an administrator session, three stored trucks
// with their pictures, and a shown main window whose dialogs are scripted and whose clock stands
// at 2024-05-06 09:00.
class RecordWindowTest : public ::testing::Test
{
protected:
    // The database is opened before anything is stored, because store() runs its queries on the
    // default connection; the window is built last so it finds the records already in place.
    void SetUp() override
    {
        ASSERT_TRUE(folder.ok()) << folder.error().toStdString();
        ASSERT_TRUE(folder.openDatabase());
        session.userId = 1001;
        session.userName = QStringLiteral("admin");
        session.permission = QStringLiteral("管理员");
        // The three sides of one sample pass are copied under kPassPrefix, which gives the stored
        // trucks real scan data to draw.
        for (const char* side : {"0.rec", "1.rec", "F.rec"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KESTRAN_SAMPLES "/Datas/0/R20240105_174803$") +
                                        QLatin1String(side),
                                    kPassPrefix + QLatin1String(side)));
        // Only this test's records: the station's sample records would be the oldest ones.
        for (const char* id : {"WW201405220900", "WW201411020900"}) {
            QSqlQuery remove;
            remove.prepare(QString::fromLatin1(records::sql::DeleteMeasureById));
            remove.addBindValue(QString::fromLatin1(id));
            ASSERT_TRUE(remove.exec()) << remove.lastError().text().toStdString();
            // Exactly one row must go for each id, so a sample record that is missing or doubled
            // stops the setup here rather than changing the browse order.
            ASSERT_EQ(remove.numRowsAffected(), 1) << id;
        }
        // Ids out of their text order.
        for (const auto& [id, time] :
             {std::pair{"WW20240506003", "2024-0506 23:59"}, std::pair{"WW20240506001", "2024-0506 08:10"},
              std::pair{"WW20240506010", "2024-0507 00:00"}})
            store(StoredTruck(QString::fromLatin1(id), QString::fromLatin1(time)));

        // The window is built on pointers to the fixture's session, dialogs and clock, with no
        // pauses and no device waits, and with quitOnExit off.
        ui::StationContext context;
        context.session = &session;
        context.dialogs = &dialogs;
        context.clock = &clock;
        context.pauses = ui::StationPauses::None();
        context.deviceWaits = gate::GateWaits::None();
        context.quitOnExit = false;
        window = std::make_unique<NoFramMain>(context);
        window->show();
        // Clicks and the label sizes checked later need the window mapped and laid out first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Inserts the record's bind values in the order InsertMeasure expects, then writes its four
    // pictures at the paths the record names.
    void store(const records::MeasureRecord& r)
    {
        QSqlQuery query;
        query.prepare(QString::fromLatin1(records::sql::InsertMeasure));
        for (const QVariant& value : r.bindValues())
            query.addBindValue(value);
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
        // The shade is raised before each write, so CapImg1 to CapImg4 get 80, 120, 160 and 200.
        int shade = 40;
        for (const QString& picture : {r.CapImg1, r.CapImg2, r.CapImg3, r.CapImg4})
            WritePicture(picture, shade += 40);
    }

    // Looks a widget up by object name, as a QLineEdit unless another type is given. It returns
    // null when no child has that name or the child is of another type; the non-fatal check names
    // the widget that was missing.
    template <typename W = QLineEdit> W* field(const char* name) const
    {
        W* w = window->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QString text(const char* name) const { return field(name)->text(); }
    // QTest clicks at the centre of the button, as an operator's press would.
    void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The cast gives null when the window's preview page is not a PrintPreviewPage, so callers can
    // assert on the result.
    ui::PrintPreviewPage* previewPage() const
    {
        return qobject_cast<ui::PrintPreviewPage*>(window->page(Page::PrintPreview));
    }
    ui::ReportQueryPage* queryPage() const
    {
        return qobject_cast<ui::ReportQueryPage*>(window->page(Page::ReportQuery));
    }
    views::GLWidget* pointView() const { return qobject_cast<views::GLWidget*>(window->view3D()); }

    // Runs `answer` on the print dialog once it is open, from the dialog's own event loop.
    void whenPrintDialogOpens(std::function<void(QPrintDialog*)> answer)
    {
        // The timer is parented to the window, so a dialog that never opens leaves no timer behind
        // once the window is destroyed.
        auto* poll = new QTimer(window.get());
        poll->setInterval(20);
        // Every 20 ms the timer checks the active modal widget. It is stopped and scheduled for
        // deletion before `answer` runs, so the same dialog is never answered twice; deleteLater
        // is used because the timer is still inside its own timeout signal.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                poll->stop();
                poll->deleteLater();
                answer(dialog);
            }
        });
        poll->start();
    }
    // The operator presses the window's print button and prints to a PDF file, or cancels (no file).
    void printFromTheWindow(const QString& pdf)
    {
        // `answered` is captured by reference and read right after the click, so the dialog has to
        // open and close within the click itself.
        bool answered = false;
        whenPrintDialogOpens([pdf, &answered](QPrintDialog* dialog) {
            answered = true;
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打印测量结果"));
            // An empty path means the operator cancels.
            if (pdf.isEmpty()) {
                dialog->reject();
                return;
            }
            // The output file is set through the dialog's line edit named "filename"; the ASSERT
            // inside the lambda leaves only the lambda.
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_NE(file, nullptr);
            file->setText(pdf);
            // Clicking the first button box's Ok accepts the dialog and prints to the given file.
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        click(window->form().tb_print);
        EXPECT_TRUE(answered) << "no print dialog";
    }

    testsupport::StationFolder folder;
    workflow::Session session;
    testsupport::ScriptedDialogs dialogs;
    // The fixed time is what the live preview prints (2024年05月06日09:00), and its date is the
    // "today" the query page searches.
    sys::FixedWallClock clock{QDateTime(QDate(2024, 5, 6), QTime(9, 0))};
    std::unique_ptr<NoFramMain> window;
};

TEST_F(RecordWindowTest, BrowseButtonsFillTheFieldsPicturesAnd3DView)
{
    QToolButton* back = window->form().tb_back;
    QToolButton* next = window->form().tb_gonext;
    ASSERT_TRUE(pointView());
    // Before any browsing the 3D view holds no points.
    EXPECT_EQ(pointView()->pointCloud().pointCount(), 0);

    // From an empty serial field back starts at the newest record by the text order of the ids.
    click(back);
    // The expected values are a second StoredTruck built from the same id and time as the stored
    // one. WW20240506010 is the greatest id, since its third-last character '1' beats the '0' of
    // 001 and 003.
    const records::MeasureRecord newest =
        StoredTruck(QStringLiteral("WW20240506010"), QStringLiteral("2024-0507 00:00"));
    EXPECT_EQ(text("le_Serialnumber"), newest.id);
    EXPECT_EQ(text("le_plateNo"), newest.carnumber);
    EXPECT_EQ(text("le_VIN"), newest.vehicleId);
    EXPECT_EQ(text("le_VehicleOwner"), newest.department);
    EXPECT_EQ(field<QComboBox>("cb_VehicleType")->currentText(), newest.carstyle);
    // The check type index and the plate type text are compared exactly as they were stored.
    EXPECT_EQ(field<QComboBox>("cb_CheckType")->currentIndex(), 1);
    EXPECT_EQ(field<QComboBox>("cb_PlateNoType")->currentText(), QStringLiteral("01"));
    EXPECT_EQ(text("le_length"), QStringLiteral("9500"));
    EXPECT_EQ(text("le_length_m"), QStringLiteral("9560"));
    EXPECT_EQ(text("le_RightFender_m"), QStringLiteral("551"));
    EXPECT_EQ(text("le_CargoboxLength_m"), QStringLiteral("6990"));
    EXPECT_EQ(text("le_TotalWeight_m"), QString()); // kerb mass was not measured
    EXPECT_EQ(text("le_CheckNo"), QStringLiteral("1"));
    // Every input listed for a stored record must be disabled, so a browsed record cannot be
    // edited.
    for (const char* input : records::StoredRecordLockedInputs(false))
        EXPECT_FALSE(field<QWidget>(input)->isEnabled()) << input;
    for (const char* name : {"widget_FrontImage", "widget_RearImage"}) {
        QLabel* label = field<QLabel>(name);
        EXPECT_TRUE(label->isVisible()) << name;
        // The front and rear pictures are scaled to fill their labels.
        EXPECT_EQ(label->pixmap().size(), label->size()) << name;
    }
    const records::StoredRecordState& stored = window->storedRecord();
    EXPECT_TRUE(stored.showingStoredRecord);
    // The stored time "2024-0507 00:00" is shown as 2024年05月07日00:00.
    EXPECT_EQ(stored.storedRecordTime, QStringLiteral("2024年05月07日00:00"));
    // Index 3 holds the fourth picture path, CapImg4.
    EXPECT_EQ(stored.storedImagePaths[3], newest.CapImg4);

    // The loaded record is the measuring form's: the next step of the cycle (a scan) keeps it on screen,
    // locked, with its pictures.
    window->cycle().LeftScanning(0);
    EXPECT_EQ(text("le_Serialnumber"), newest.id);
    EXPECT_EQ(text("le_plateNo"), newest.carnumber);
    EXPECT_EQ(text("le_length_m"), QStringLiteral("9560"));
    EXPECT_EQ(text("le_CargoboxLength_m"), QStringLiteral("6990"));
    EXPECT_EQ(field<QComboBox>("cb_VehicleType")->currentText(), newest.carstyle);
    EXPECT_EQ(field<QComboBox>("cb_CheckType")->currentIndex(), 1);
    for (const char* input : records::StoredRecordLockedInputs(false))
        EXPECT_FALSE(field<QWidget>(input)->isEnabled()) << input;
    EXPECT_TRUE(field<QLabel>("widget_FrontImage")->isVisible());
    EXPECT_TRUE(window->form().tb_print->isEnabled());

    // The record's pass is in the 3D view, read by an engine of the browser's own.
    const views::PointCloud& shown = pointView()->pointCloud();
    EXPECT_TRUE(shown.drawn());
    EXPECT_GT(shown.pointCount(), 1000);
    // The window's live engine holds no profiles, so the points shown did not pass through it.
    EXPECT_TRUE(window->kestran().LeftProfiles().empty());
    EXPECT_TRUE(window->kestran().RightProfiles().empty());

    // Back and forth in the text order; at either end nothing changes.
    click(back);
    // From 010, back goes to 003, then to 001. A third back at the oldest record leaves 001 in
    // place with its 08:10 time.
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506003"));
    click(back);
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506001"));
    click(back);
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506001"));
    EXPECT_EQ(window->storedRecord().storedRecordTime, QStringLiteral("2024年05月06日08:10"));
    // Two presses of next return from 001 to 010, and a third changes nothing.
    click(next);
    click(next);
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506010"));
    click(next);
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506010"));

    // A record whose pictures were deleted and whose pass is gone: "图片丢失", and an empty 3D view
    // rather than another vehicle's points.
    records::MeasureRecord lost =
        StoredTruck(QStringLiteral("WW20240506020"), QStringLiteral("2024-0507 10:00"));
    // The path names a pass that SetUp never copied, so this record has no scan data on disk.
    lost.path = QStringLiteral("Datas//0//R20200101_000000$0.rec;");
    store(lost);
    // Only CapImg1 and CapImg2 are removed, yet both the front and the rear label must report the
    // loss.
    QFile::remove(lost.CapImg1);
    QFile::remove(lost.CapImg2);
    // WW20240506020 sorts after 010, so next now moves on to it.
    click(next);
    EXPECT_EQ(text("le_Serialnumber"), lost.id);
    for (const char* name : {"widget_FrontImage", "widget_RearImage"}) {
        QLabel* label = field<QLabel>(name);
        EXPECT_TRUE(label->isVisible()) << name;
        EXPECT_TRUE(label->pixmap().isNull()) << name;
        EXPECT_EQ(label->text(), QStringLiteral("图片丢失")) << name;
    }
    // Zero points means the view was cleared rather than left showing 010's pass.
    EXPECT_EQ(pointView()->pointCloud().pointCount(), 0);

    // The next vehicle (as if the devices ran with a background): no stored record, the inputs open
    // again.
    window->cycle().setSystemRunning(true);
    window->cycle().setBackgroundReady(workflow::MeasuringCycle::BackgroundSource::Built);
    window->NewMeasurement();
    EXPECT_FALSE(window->storedRecord().showingStoredRecord);
    for (const char* input : {"le_plateNo", "le_VIN", "cb_VehicleType", "cb_CheckType", "le_length"})
        EXPECT_TRUE(field<QWidget>(input)->isEnabled()) << input;
}

TEST_F(RecordWindowTest, PreviewShowsTheRecordOnScreen)
{
    QToolButton* previewButton = window->form().tb_Preview;
    ui::PrintPreviewPage* page = previewPage();
    ASSERT_TRUE(page);

    // Nothing measured: the operator is told, the page stays shut, the control host gets 5.
    click(previewButton);
    // The scripted dialogs record the warning box instead of blocking, so its kind, title and text
    // can be checked.
    ASSERT_EQ(dialogs.boxes.size(), 1);
    EXPECT_EQ(dialogs.boxes[0].kind, "warning");
    EXPECT_EQ(dialogs.boxes[0].title, "打印");
    EXPECT_EQ(dialogs.boxes[0].text, "检测信息不全，请检查！");
    EXPECT_FALSE(window->pageOpen(Page::PrintPreview));
    EXPECT_EQ(page->geometry(), NoFramMain::kPageClosed);
    EXPECT_EQ(window->cycle().form().hostStatusCode, 5);

    // A live result before it is saved: the current time and the pictures of the image folder.
    WritePicture(QStringLiteral("VMTemp/1.jpg"), 200);
    WritePicture(QStringLiteral("VMTemp/2.jpg"), 210);
    testsupport::TypeText(field("le_plateNo"), QStringLiteral("豫A12345"));
    testsupport::TypeText(field("le_VehicleOwner"), QStringLiteral("某某运输公司"));
    testsupport::TypeText(field("le_VIN"), QStringLiteral("LFV2A21K0A3000001"));
    // The vehicle type combo is editable, so the type is typed into its own line edit.
    testsupport::TypeText(field<QComboBox>("cb_VehicleType")->lineEdit(), QStringLiteral("H11"));
    const std::pair<const char*, const char*> values[] = {{"le_length", "9600"},  {"le_width", "2500"},
                                                          {"le_height", "3200"},  {"le_length_m", "9581"},
                                                          {"le_width_m", "2490"}, {"le_height_m", "3207"}};
    for (const auto& [name, value] : values)
        testsupport::TypeText(field(name), QString::fromLatin1(value));
    click(previewButton);
    // Still one box: with the fields filled, the preview raises no new warning.
    EXPECT_EQ(dialogs.boxes.size(), 1);
    EXPECT_TRUE(window->pageOpen(Page::PrintPreview));
    EXPECT_EQ(page->geometry(), NoFramMain::kPageOpen);
    QString html = page->html();
    EXPECT_TRUE(html.contains(QStringLiteral("2024年05月06日09:00")));
    EXPECT_TRUE(html.contains(QStringLiteral("豫A12345")));
    // The closing quote in the pattern ties the match to the end of the file name in the
    // attribute.
    EXPECT_TRUE(html.contains(QStringLiteral("/station/VMTemp/1.jpg\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("/station/VMTemp/2.jpg\"")));
    // The preview opens at 0.85 zoom and the report fits on a single page.
    EXPECT_DOUBLE_EQ(page->preview()->zoomFactor(), 0.85);
    EXPECT_EQ(page->preview()->pageCount(), 1);

    // The page's own button closes it.
    click(page->findChild<QPushButton*>(QStringLiteral("pb_PreviewClose")));
    EXPECT_FALSE(window->pageOpen(Page::PrintPreview));
    EXPECT_EQ(page->geometry(), NoFramMain::kPageClosed);

    // A browsed record: its save time and its archived pictures.
    click(window->form().tb_back);
    click(previewButton);
    EXPECT_TRUE(window->pageOpen(Page::PrintPreview));
    html = page->html();
    EXPECT_TRUE(html.contains(QStringLiteral("2024年05月07日00:00")));
    // The live clock time must give way to the record's own save time.
    EXPECT_FALSE(html.contains(QStringLiteral("2024年05月06日09:00")));
    EXPECT_TRUE(html.contains(QStringLiteral("/DataImages/WW20240506010_1.jpg\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("/DataImages/WW20240506010_4.jpg\"")));
    // No live picture from VMTemp is left in the browsed record's preview.
    EXPECT_FALSE(html.contains(QStringLiteral("VMTemp")));
    EXPECT_EQ(dialogs.boxes.size(), 1);

    // The page toggle closes it again; so does Escape.
    click(previewButton);
    EXPECT_FALSE(window->pageOpen(Page::PrintPreview));
    click(previewButton);
    ASSERT_TRUE(window->pageOpen(Page::PrintPreview));
    // Escape is sent to the window itself, not to the page.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->pageOpen(Page::PrintPreview));
    EXPECT_EQ(page->geometry(), NoFramMain::kPageClosed);
}

TEST_F(RecordWindowTest, PrintButtonPrintsTheRecordOnScreenThroughTheDialog)
{
    // Two presses of back go from the newest record, 010, to 003.
    click(window->form().tb_back);
    click(window->form().tb_back);
    ASSERT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506003"));

    const QString pdf = folder.file(QStringLiteral("printed/WW20240506003.pdf"));
    // The output folder is created first, because the dialog is only given a file name.
    QDir().mkpath(QFileInfo(pdf).path());
    printFromTheWindow(pdf);
    const testsupport::PdfFacts facts = testsupport::ReadPdf(pdf);
    EXPECT_EQ(facts.pages, 1);
    EXPECT_TRUE(facts.a4);
    // The four pictures of the record appear as four images in the PDF.
    EXPECT_EQ(facts.images, 4);
    // New vehicle, 60 mm and 0.63 % too long: within 1 %.
    for (const char* value : {"XX检测站", "WW20240506003", "2024年05月06日23:59", "鄂A06003", "某某运输公司",
                              "H11 重型普通货车", "9500", "9560", "0.63", "合格"})
        EXPECT_TRUE(facts.text.contains(QString::fromUtf8(value))) << value << "\n"
                                                                   << facts.text.toStdString();
    // "合格" is also found inside "不合格", so the failing verdict is ruled out separately.
    EXPECT_FALSE(facts.text.contains(QStringLiteral("不合格")));
    EXPECT_TRUE(dialogs.boxes.isEmpty());

    // Cancelled: nothing is written.
    printFromTheWindow(QString());
    // After the cancel, the printed folder still holds only the first PDF.
    EXPECT_EQ(QDir(QFileInfo(pdf).path()).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()});
    // The station folder itself holds no stray PDF either.
    EXPECT_TRUE(QDir(folder.station()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty());
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(RecordWindowTest, QueryPageLoadsTheSelectedRecord)
{
    click(window->form().tb_ReportQuery);
    ASSERT_TRUE(window->pageOpen(Page::ReportQuery));
    ui::ReportQueryPage* page = queryPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->geometry(), NoFramMain::kPageOpen);

    // Today's records: 23:59 is in, the next day's midnight is not.
    click(page->findChild<QPushButton*>(QStringLiteral("pb_Query")));
    QTableView* table = page->table();
    // The rows are 001 at 08:10 and 003 at 23:59 on 2024-05-06; 010, at 2024-05-07 00:00, is left
    // out.
    ASSERT_EQ(page->model()->rowCount(), 2);
    // The row order is not part of the test, so 001 is found by its id in column 0.
    int row = -1;
    for (int r = 0; r < page->model()->rowCount(); ++r)
        if (page->model()->index(r, 0).data().toString() == QStringLiteral("WW20240506001"))
            row = r;
    ASSERT_GE(row, 0);
    table->selectRow(row);
    click(page->findChild<QPushButton*>(QStringLiteral("pb_QuerySelect")));
    // Choosing a record also closes the query page.
    EXPECT_FALSE(window->pageOpen(Page::ReportQuery));
    EXPECT_EQ(page->geometry(), NoFramMain::kPageClosed);
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506001"));
    EXPECT_EQ(window->storedRecord().storedRecordTime, QStringLiteral("2024年05月06日08:10"));

    // Its own back button closes the page and loads nothing.
    click(window->form().tb_ReportQuery);
    ASSERT_TRUE(window->pageOpen(Page::ReportQuery));
    click(page->findChild<QPushButton*>(QStringLiteral("pb_QueryReturn")));
    EXPECT_FALSE(window->pageOpen(Page::ReportQuery));
    // The serial field still shows the record chosen earlier.
    EXPECT_EQ(text("le_Serialnumber"), QStringLiteral("WW20240506001"));
}

} // namespace
