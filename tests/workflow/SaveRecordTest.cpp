// The save step against a real station folder: the MEASURE row, the archived pictures, the result
// line of the recorded pass, and what happens when the database refuses or the operator declines.
#include "workflow/SaveRecord.h"
#include "ScriptedDialogs.h"
#include "Station.h"
#include "config/Gbk.h"
#include "records/Statements.h"
#include "sys/WallClock.h"
#include "workflow/Session.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

#include <vector>

namespace {

using workflow::SaveOutcome;
using workflowtest::ScriptedDialogs;

// The recorded pass's file prefix: the stored row lists its "0.rec", "1.rec" and "F.rec" files,
// and the result line is appended to the "F.rec" file that SetUp writes.
const QString kPrefix = QStringLiteral("Datas//0//R20261213_093001$");
// Base name of the two result views: SetUp writes "<name>_1.jpg" and "<name>_2.jpg" into the image
// folder, and a save is expected to archive them as "_111.jpg" and "_222.jpg" and remove them from
// the image folder.
const QString kImageName = QStringLiteral("{6f1c0b7e-2a43-4c59-9d0e-5b8f3a1d7c20}");
// Reaches the save only through the FixedWallClock, so the archive names, the stored time text and
// the photo time stamp are the same on every run.
const QDateTime kSaveTime(QDate(2026, 12, 13), QTime(9, 31, 7));

// What the platform was sent.
struct RecordingPlatform final : workflow::InspectionPlatform
{
    // Each upload call adds a tag, with the serial number or the photo time where the call has
    // one, so a test can check both the order of the calls and which calls were skipped.
    QStringList calls;
    Results results;
    QByteArray photo;
    // The reply every call returns; the platform test later swaps it for an error text to check
    // that an unreachable platform does not stop the save.
    QString answer = QStringLiteral("1");
    QString notifyInspectionStart(const Inspection&) override { return call("18C55"); }
    QString uploadResults(const Inspection& i, const Results& r) override
    {
        results = r;
        return call("18C81:" + i.serialNumber);
    }
    QString uploadPhoto(const Inspection&, const QByteArray& jpeg, const QDateTime& at) override
    {
        photo = jpeg;
        return call("18C63:" + at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    QString notifyInspectionEnd(const Inspection&) override { return call("18C58"); }
    QString call(const QString& what)
    {
        calls << what;
        return answer;
    }
};

// Keeps every Results the save hands it and returns no notice, so each write counts as accepted.
struct RecordingResultDatabase final : workflow::ResultDatabase
{
    std::vector<Results> written;
    std::optional<workflow::Notice> writeResults(const Results& r) override
    {
        written.push_back(r);
        return std::nullopt;
    }
};

// An H11 truck measured against its registration: new vehicle, side boards and cargo box.
workflow::MeasureForm TruckForm()
{
    // A complete form: every field the incomplete-data test clears is filled, and the measured
    // values sit close to their standards except the total weight, where 10600 against 10000 is 6
    // % over, giving the platform test one failing verdict.
    workflow::MeasureForm f;
    f.serialNumber.text = QStringLiteral("01202612130001");
    f.plateNo.text = QStringLiteral("豫A12345");
    f.plateNoType.text = QStringLiteral("01");
    f.vin.text = QStringLiteral("LFV2A21K0A3000001");
    f.vehicleType.text = QStringLiteral("H11 重型普通货车");
    f.checkType.index = 1;
    f.vehicleOwner.text = QStringLiteral("某某运输公司");
    f.checkNo.text = QStringLiteral("1");
    f.standard.length.text = QStringLiteral("9600");
    f.standard.width.text = QStringLiteral("2500");
    f.standard.height.text = QStringLiteral("3200");
    f.standard.leftFender.text = QStringLiteral("550");
    f.standard.rightFender.text = QStringLiteral("550");
    f.standard.cargoBoxLength.text = QStringLiteral("7000");
    f.standard.cargoBoxWidth.text = QStringLiteral("2300");
    f.standard.totalWeight.text = QStringLiteral("10000");
    // Only the first axle distance is set, so the other axle fields stay empty; with axles
    // switched on they read back as empty text.
    f.standard.axisDis[0].text = QStringLiteral("5000");
    f.measured.length.text = QStringLiteral("9581");
    f.measured.width.text = QStringLiteral("2490");
    f.measured.height.text = QStringLiteral("3207");
    f.measured.leftFender.text = QStringLiteral("548");
    f.measured.rightFender.text = QStringLiteral("551");
    f.measured.cargoBoxLength.text = QStringLiteral("6990");
    f.measured.cargoBoxWidth.text = QStringLiteral("2310");
    f.measured.totalWeight.text = QStringLiteral("10600");
    f.measured.axisDis[0].text = QStringLiteral("4990");
    return f;
}

class SaveRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session.userName = QStringLiteral("admin");
        session.lineCode = QStringLiteral("01");
        settings.imageDirectory = QStringLiteral("VMTemp");
        // Relative to the station's working directory, so archived pictures land in
        // "<root>/DataImages", the folder archived() builds its paths from.
        settings.pictureArchive = QStringLiteral("../DataImages");
        settings.commandFolder = QStringLiteral("../command");
        // Side boards and cargo box are on, so their columns are filled; kerb mass and axles stay
        // off, so their columns read back as NULL in the first test.
        settings.measureSideBoards = settings.measureCargoBox = true;
        // The pass as the engine recorded it, and the pictures of the pass.
        testsupport::WriteFile(station.file(kPrefix + "F.rec"), "front header\r\n");
        // Camera pictures 1 and 2 become the archived "_1.jpg" and "_2.jpg"; picture 2 is also the
        // photo the platform test expects to be uploaded.
        writePicture(QStringLiteral("VMTemp/1.jpg"), "camera 1");
        writePicture(QStringLiteral("VMTemp/2.jpg"), "camera 2");
        writePicture(QStringLiteral("VMTemp/%1_1.jpg").arg(kImageName), "side view");
        writePicture(QStringLiteral("VMTemp/%1_2.jpg").arg(kImageName), "top view");
    }

    void writePicture(const QString& name, const QByteArray& content)
    {
        testsupport::WriteFile(station.file(name), content);
    }

    // The dependencies are rebuilt on every call, so changes a test makes to the session,
    // settings, dialog answers or platform reply apply to the next save.
    SaveOutcome save(const workflow::MeasureForm& form)
    {
        const workflow::SaveDependencies deps{session, dialogs, clock, platform, resultDatabase};
        return workflow::SaveMeasurement(form, workflow::SavedPass{kPrefix, kImageName}, settings, deps);
    }

    // Reads one MEASURE row by serial number through the default connection the Station opened;
    // when nothing matches it returns an empty QSqlRecord.
    static QSqlRecord row(const QString& id)
    {
        QSqlQuery query;
        query.prepare(QString::fromLatin1(records::sql::SelectMeasureById));
        query.addBindValue(id);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
        return query.next() ? query.record() : QSqlRecord();
    }

    static int rows()
    {
        QSqlQuery query(QStringLiteral("select count(*) from MEASURE"));
        // -1 marks a count query that returned no row, so it cannot be mistaken for an empty
        // table.
        return query.next() ? query.value(0).toInt() : -1;
    }

    // Archive names come from the save time, not from the pass prefix; cleanPath brings the
    // expected path into the same form as the stored path text so the strings compare equal.
    QString archived(const char* suffix) const
    {
        return QDir::cleanPath(
            QDir(station.root())
                .absoluteFilePath(QStringLiteral("DataImages/20261213_093107$") + QLatin1String(suffix)));
    }

    QByteArray fileContent(const QString& path) const
    {
        QFile f(path);
        // A missing or unreadable file gives empty bytes, so the comparison fails instead of the
        // test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared first, so the station folder is made current and its database opened before the
    // other members are built, and it is torn down after them.
    workflowtest::Station station;
    workflow::Session session;
    workflow::WorkflowSettings settings;
    ScriptedDialogs dialogs;
    // Starts at kSaveTime; the missing-pictures test advances it so that a second save gets
    // different archive names.
    sys::FixedWallClock clock{kSaveTime};
    RecordingPlatform platform;
    RecordingResultDatabase resultDatabase;
};

TEST_F(SaveRecordTest, StoresTheRowArchivesThePicturesAndAppendsTheResultLine)
{
    const SaveOutcome outcome = save(TruckForm());
    // The status text is printed on failure, so a refused save shows its message.
    ASSERT_EQ(outcome.result, SaveOutcome::Result::Saved) << outcome.status.toStdString();
    EXPECT_EQ(outcome.hostStatusCode, 9);
    EXPECT_EQ(outcome.status, QStringLiteral("测量记录保存成功"));
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("information|提示|测量记录保存成功")});

    const QSqlRecord stored = row(QStringLiteral("01202612130001"));
    ASSERT_EQ(stored.count(), records::sql::kMeasureColumns);
    // Column by column, as SQLite hands them back (numbers of numeric columns read as typed).
    const records::MeasureRecord read = records::MeasureRecord::fromRow(stored);
    // The row is decoded and encoded again so the values come in insert order; NULL is judged from
    // the raw column below so that NULL and empty text stay distinct.
    const QVariantList values = read.bindValues();
    // The file column lists the 0, 1 and F files of the prefix, each followed by ';'; the time
    // column has no dash between month and day and stops at minutes.
    const QStringList expected = {"01202612130001", "豫A12345", "H11 重型普通货车", "9581", "2490", "3207",
                                  "LFV2A21K0A3000001", "2026-1213 09:31", "admin", "某某运输公司", "01",
                                  kPrefix + "0.rec;" + kPrefix + "1.rec;" + kPrefix + "F.rec;", "否", "9600",
                                  "2500", "3200", archived("_1.jpg"), archived("_2.jpg"), "550", "550", "548",
                                  "551", "7000", "2300", "6990", "2310", archived("_111.jpg"),
                                  archived("_222.jpg"), "true", "01",
                                  // Kerb mass and axle distances are not measured: NULL.
                                  "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                                  "<null>", "<null>", "<null>", "1"};
    // A size mismatch stops the test here, before the loop indexes both lists.
    ASSERT_EQ(values.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString got = stored.value(i).isNull() ? QStringLiteral("<null>") : values[i].toString();
        EXPECT_EQ(got, expected[i]) << "column " << i << " " << stored.fieldName(i).toStdString();
    }

    // The archive holds exact copies; the result views have left the image folder, the camera pictures
    // stay until the next vehicle.
    EXPECT_EQ(fileContent(archived("_1.jpg")), "camera 1");
    EXPECT_EQ(fileContent(archived("_2.jpg")), "camera 2");
    EXPECT_EQ(fileContent(archived("_111.jpg")), "side view");
    EXPECT_EQ(fileContent(archived("_222.jpg")), "top view");
    // The result views were moved out of the image folder.
    EXPECT_FALSE(QFile::exists(station.file(QStringLiteral("VMTemp/%1_1.jpg").arg(kImageName))));
    EXPECT_FALSE(QFile::exists(station.file(QStringLiteral("VMTemp/%1_2.jpg").arg(kImageName))));
    // Camera pictures are left in place.
    EXPECT_TRUE(QFile::exists(station.file(QStringLiteral("VMTemp/1.jpg"))));
    ASSERT_TRUE(outcome.stored);
    // The time handed back in the outcome has a different format from the stored time column.
    EXPECT_EQ(outcome.stored->time, QStringLiteral("2026年12月13日09:31"));
    // Index 2 is the first result view, archived as "_111.jpg".
    EXPECT_EQ(outcome.stored->imagePaths[2], archived("_111.jpg"));

    // The result line, in GBK, after what the front scanner recorded.
    const QByteArray front = fileContent(station.file(kPrefix + "F.rec"));
    // The appended line starts with '%' and the serial number, then the measured length, width and
    // height, the three standards, the operator, the station name, the line code and the time,
    // tab-separated and ending in a newline.
    EXPECT_EQ(front, "front header\r\n" + config::ToGbk(QStringLiteral(
                                              "%01202612130001\t9581\t2490\t3207\t9600\t2500\t3200\tadmin\t"
                                              "XX检测站\t01\t2026-1213 09:31\t1\n")));

    // Outside platform mode nothing goes to the platform; no result database is configured.
    EXPECT_TRUE(platform.calls.isEmpty());
    // resultDatabase stays empty because settings.resultDatabase is left off.
    EXPECT_TRUE(resultDatabase.written.empty());
}

TEST_F(SaveRecordTest, SwitchedOnKerbMassAndAxlesAreStored)
{
    // With both switched on, each "_man" field holds the standard value and the plain field the
    // measured one: 10000 and 10600 for the weight, 5000 and 4990 for the first axle.
    settings.measureKerbMass = settings.measureAxles = true;
    ASSERT_EQ(save(TruckForm()).result, SaveOutcome::Result::Saved);
    const records::MeasureRecord read =
        records::MeasureRecord::fromRow(row(QStringLiteral("01202612130001")));
    EXPECT_EQ(read.zbzl_man, QStringLiteral("10000"));
    EXPECT_EQ(read.zbzl, QStringLiteral("10600"));
    EXPECT_EQ(read.AxisDis1_man, QStringLiteral("5000"));
    EXPECT_EQ(read.AxisDis1, QStringLiteral("4990"));
    // Empty fields of a measurement that is on are empty texts, not NULL.
    EXPECT_EQ(read.AxisDis4, QString());
    // has_value tells an empty stored text apart from a NULL column, because both would compare
    // equal to QString().
    EXPECT_TRUE(read.AxisDis4.has_value());
}

// A picture that was not taken leaves its column empty, never the path of another vehicle's picture.
TEST_F(SaveRecordTest, MissingPicturesLeaveTheirColumnsEmpty)
{
    // Camera 2 is gone before the first save, so only its column should be left empty.
    QFile::remove(station.file(QStringLiteral("VMTemp/2.jpg")));
    ASSERT_EQ(save(TruckForm()).result, SaveOutcome::Result::Saved);
    // The next vehicle has no pictures at all and no result views.
    workflow::MeasureForm next = TruckForm();
    next.serialNumber.text = QStringLiteral("01202612130002");
    // Camera 1 is removed too, so the second vehicle has no camera pictures, and its empty image
    // name below means it has no result views either.
    QFile::remove(station.file(QStringLiteral("VMTemp/1.jpg")));
    // Built here rather than through save(), because save() always passes kImageName.
    const workflow::SaveDependencies deps{session, dialogs, clock, platform, resultDatabase};
    // Sixty seconds later, so the second save's archive names differ from the first's and could
    // only match them by picking up the first vehicle's files.
    clock.advanceSeconds(60);
    ASSERT_EQ(workflow::SaveMeasurement(next, workflow::SavedPass{kPrefix, QString()}, settings, deps).result,
              SaveOutcome::Result::Saved);

    const records::MeasureRecord first =
        records::MeasureRecord::fromRow(row(QStringLiteral("01202612130001")));
    EXPECT_EQ(first.CapImg1, archived("_1.jpg"));
    EXPECT_EQ(first.CapImg2, QString());
    const records::MeasureRecord second =
        records::MeasureRecord::fromRow(row(QStringLiteral("01202612130002")));
    // All four picture columns of the second vehicle must be empty, not paths to the first
    // vehicle's archived files.
    for (const QString& column : {second.CapImg1, second.CapImg2, second.CapImg3, second.CapImg4})
        EXPECT_EQ(column, QString());
}

TEST_F(SaveRecordTest, IncompleteDataWriteNothing)
{
    struct Case
    {
        const char* name;
        // A pointer to member, so one loop can clear each required field in turn.
        workflow::Field workflow::MeasureForm::*field;
    } cases[] = {{"owner", &workflow::MeasureForm::vehicleOwner},
                 {"serial number", &workflow::MeasureForm::serialNumber},
                 {"VIN", &workflow::MeasureForm::vin},
                 {"vehicle type", &workflow::MeasureForm::vehicleType},
                 {"plate", &workflow::MeasureForm::plateNo}};
    for (const Case& c : cases) {
        // Each field is tried for the local operator and for the control host: both get code 7 and
        // the same status, and only the local save shows a warning box.
        for (bool remote : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (remote ? ", remote" : ", local"));
            // Cleared for every case, so each expectation sees the boxes of a single save.
            dialogs.shown.clear();
            session.remoteControl = remote;
            workflow::MeasureForm form = TruckForm();
            (form.*c.field).text.clear();
            const SaveOutcome outcome = save(form);
            EXPECT_EQ(outcome.result, SaveOutcome::Result::Incomplete);
            EXPECT_EQ(outcome.hostStatusCode, 7);
            EXPECT_EQ(outcome.status, QStringLiteral("检测信息不全，无法保存，请检查！"));
            EXPECT_EQ(dialogs.shown,
                      remote ? QStringList()
                             : QStringList{QStringLiteral("warning|保存|检测信息不全，无法保存，请检查！")});
        }
    }
    workflow::MeasureForm noMeasuredHeight = TruckForm();
    // The measured height is required too.
    noMeasuredHeight.measured.height.text.clear();
    EXPECT_EQ(save(noMeasuredHeight).result, SaveOutcome::Result::Incomplete);
    EXPECT_EQ(rows(), 2); // the demonstration rows only
    // No incomplete save appended to the result file or archived a picture.
    EXPECT_EQ(fileContent(station.file(kPrefix + "F.rec")), "front header\r\n");
    EXPECT_FALSE(QDir(station.root() + "/DataImages").exists(QStringLiteral("20261213_093107$_1.jpg")));
}

TEST_F(SaveRecordTest, ADuplicateIsReplacedOnlyWhenTheOperatorAgrees)
{
    ASSERT_EQ(save(TruckForm()).result, SaveOutcome::Result::Saved);
    workflow::MeasureForm again = TruckForm();
    // Only the measured length changes, so column 3 shows which save's row is stored.
    again.measured.length.text = QStringLiteral("9590");

    dialogs.shown.clear();
    // The single answer is No, so the replace question is declined.
    dialogs.answers = {false};
    const SaveOutcome declined = save(again);
    EXPECT_EQ(declined.result, SaveOutcome::Result::Declined);
    EXPECT_EQ(declined.hostStatusCode, 8);
    EXPECT_EQ(dialogs.shown, QStringList{QStringLiteral("question|请确认|流水号已经存在，是否移除该记录？")});
    EXPECT_EQ(row(QStringLiteral("01202612130001")).value(3).toString(), QStringLiteral("9581"));

    // This time the operator agrees, and the new length replaces the old one.
    dialogs.answers = {true};
    EXPECT_EQ(save(again).result, SaveOutcome::Result::Saved);
    EXPECT_EQ(row(QStringLiteral("01202612130001")).value(3).toString(), QStringLiteral("9590"));

    // The control host's save replaces without a question.
    session.remoteControl = true;
    dialogs.shown.clear();
    again.measured.length.text = QStringLiteral("9600");
    const SaveOutcome remote = save(again);
    EXPECT_EQ(remote.result, SaveOutcome::Result::Saved);
    EXPECT_EQ(remote.hostStatusCode, 9);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(row(QStringLiteral("01202612130001")).value(3).toString(), QStringLiteral("9600"));
    // The two template rows plus this serial number's single row, so replacing never adds a row.
    EXPECT_EQ(rows(), 3);
}

// The database refuses the insert: the row it was to replace is still there, and the operator is told.
TEST_F(SaveRecordTest, AFailedInsertKeepsTheOldRowAndSaysSo)
{
    ASSERT_EQ(save(TruckForm()).result, SaveOutcome::Result::Saved);
    QSqlQuery trigger;
    // The trigger aborts every insert into MEASURE; it is created after the first save, so there
    // is an old row to keep.
    ASSERT_TRUE(trigger.exec(QStringLiteral(
        "create trigger refuse before insert on MEASURE begin select raise(abort, 'refused by test'); end")))
        << trigger.lastError().text().toStdString();

    workflow::MeasureForm again = TruckForm();
    again.measured.length.text = QStringLiteral("9590");
    dialogs.shown.clear();
    // The operator agrees to replace, so the save goes on to the insert that the trigger refuses.
    dialogs.answers = {true};
    const SaveOutcome outcome = save(again);
    EXPECT_EQ(outcome.result, SaveOutcome::Result::InsertFailed);
    EXPECT_EQ(outcome.hostStatusCode, 4);
    EXPECT_EQ(outcome.status, QStringLiteral("测量记录保存失败"));
    // Index 0 is the replace question; index 1 is the failure box.
    EXPECT_EQ(dialogs.shown.value(1), QStringLiteral("critical|保存|测量记录保存失败"));
    EXPECT_EQ(row(QStringLiteral("01202612130001")).value(3).toString(), QStringLiteral("9581"));
    // The old row is still stored, so the refused insert did not leave this serial number without
    // a row.
    EXPECT_EQ(rows(), 3);

    // In remote control mode the status code and the status line say it.
    session.remoteControl = true;
    dialogs.shown.clear();
    // No question is asked and no box is shown; only the code reports the failure.
    EXPECT_EQ(save(again).hostStatusCode, 4);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(SaveRecordTest, PlatformModeSendsTheJudgedVerdictsThePhotoAndTheEnd)
{
    session.platformConnected = true;
    settings.measureKerbMass = true;
    const SaveOutcome outcome = save(TruckForm());
    ASSERT_EQ(outcome.result, SaveOutcome::Result::Saved);
    // The save sends the results, then the photo stamped with the save time to the second, then
    // the end notice; it sends no start notice.
    EXPECT_EQ(platform.calls, (QStringList{"18C81:01202612130001", "18C63:2026-12-13 09:31:07", "18C58"}));
    EXPECT_EQ(platform.photo, "camera 2");
    // Length 9581 against 9600 passes; 10600 kg against 10000 kg is 6 %: the kerb mass fails.
    EXPECT_EQ(platform.results.lengthVerdict, QStringLiteral("1"));
    EXPECT_EQ(platform.results.outlineVerdict, QStringLiteral("1"));
    EXPECT_EQ(platform.results.kerbMassVerdict, QStringLiteral("2"));
    EXPECT_EQ(platform.results.leftSideBoard, QStringLiteral("548"));
    EXPECT_EQ(platform.results.operatorName, QStringLiteral("admin"));
    EXPECT_EQ(
        dialogs.shown,
        (QStringList{"information|上传数据|数据成功上传到服务器！",
                     "information|上传外廓尺寸图片数据|第一外廓尺寸图片数据成功上传到服务器！",
                     "information|上传数据|通知服务器完成测量！", "information|提示|测量记录保存成功"}));

    // A platform that cannot be reached is told and does not stop the save; a missing photo is said.
    platform.answer = QStringLiteral("不能连接服务器");
    platform.calls.clear();
    dialogs.shown.clear();
    // The first save in this test already stored this serial number, so the replace question must
    // be answered Yes.
    dialogs.answers = {true};
    // Without camera picture 2 the photo upload is skipped, so no photo call appears below.
    QFile::remove(station.file(QStringLiteral("VMTemp/2.jpg")));
    // With kerb mass off, the kerb mass verdict below reads "0" instead of a judged value.
    settings.measureKerbMass = false;
    EXPECT_EQ(save(TruckForm()).result, SaveOutcome::Result::Saved);
    EXPECT_EQ(platform.calls, (QStringList{"18C81:01202612130001", "18C58"}));
    EXPECT_EQ(platform.results.kerbMassVerdict, QStringLiteral("0"));
    EXPECT_TRUE(dialogs.shown.contains(
        QStringLiteral("information|上传外廓尺寸图片数据1|无法打开外廓尺寸图片请检查图片是否存在！")));
    EXPECT_TRUE(dialogs.shown.contains(QStringLiteral("information|上传数据|无法通知服务器完成测量！")));
}

TEST_F(SaveRecordTest, AConfiguredResultDatabaseGetsTheResults)
{
    settings.resultDatabase = true;
    ASSERT_EQ(save(TruckForm()).result, SaveOutcome::Result::Saved);
    ASSERT_EQ(resultDatabase.written.size(), 1u);
    const workflow::ResultDatabase::Results& r = resultDatabase.written.front();
    EXPECT_EQ(r.serialNumber, QStringLiteral("01202612130001"));
    EXPECT_EQ(r.outline.measuredLength, QStringLiteral("9581"));
    EXPECT_EQ(r.outline.standardLength, QStringLiteral("9600"));
    // The result database gets the verdict as a number, while the platform gets it as text.
    EXPECT_EQ(r.outline.lengthVerdict, 1);
    EXPECT_EQ(r.outline.measuredAxisDis[0], QStringLiteral("4990"));
    EXPECT_EQ(r.measuredKerbMass, QStringLiteral("10600"));
    // The full clock time, seconds included, unlike the stored time column.
    EXPECT_EQ(r.savedAt, kSaveTime);
}

TEST(ArchivePicture, ReplacesAnOlderCopyOnlyWithAVerifiedOne)
{
    testsupport::WorkingDir dir;
    testsupport::WriteFile(dir.file("new.jpg"), "new picture");
    testsupport::WriteFile(dir.file("archive/same-second.jpg"), "older picture of the same second");
    // The destination already exists: ArchivePicture overwrites it with the new content and
    // returns the destination path.
    EXPECT_EQ(workflow::ArchivePicture(dir.file("new.jpg"), dir.file("archive/same-second.jpg")),
              dir.file("archive/same-second.jpg"));
    QFile copy(dir.file("archive/same-second.jpg"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "new picture");
    // No ".part" file is left beside the archived copy.
    EXPECT_FALSE(QFile::exists(dir.file("archive/same-second.jpg.part")));

    // A source that does not exist gives an empty path.
    EXPECT_EQ(workflow::ArchivePicture(dir.file("missing.jpg"), dir.file("archive/x.jpg")), QString());
    // A folder that cannot take the copy leaves nothing behind.
    EXPECT_EQ(workflow::ArchivePicture(dir.file("new.jpg"), dir.file("no-such-folder/x.jpg")), QString());
}

} // namespace
