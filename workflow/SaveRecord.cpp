/*
 * Saves one measured vehicle. SaveMeasurement first checks that the form is complete and handles a
 * serial number that is already stored. It then judges the values, reports to the platform when
 * connected, and copies the pictures into the archive. The row is stored in one transaction, a
 * result line is appended to the pass's F.rec file, and the results are exported to the result
 * database when that is enabled. Every operator message goes through a Teller, which shows a box
 * unless remote control is on and always records the text as the outcome's status, so the last
 * message wins. Pictures are archived before the row is built, because their archive paths are
 * stored in the row.
 */
#include "workflow/SaveRecord.h"

#include "config/Gbk.h"
#include "records/Statements.h"
#include "sys/WallClock.h"
#include "workflow/Dialogs.h"
#include "workflow/Log.h"
#include "workflow/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace workflow {
namespace {

// Texts of the form are stored as the window shows them: an empty field is an empty text, never
// NULL (only the columns of switched-off measurements are NULL).
QString Text(const QString& s)
{
    // A null text is bound as an empty text; a non-null text passes through unchanged.
    return s.isNull() ? QString::fromLatin1("") : s;
}

std::optional<QString> OptionalText(bool measured, const QString& s)
{
    // A switched-off measurement gives nothing, which the record stores as a NULL column.
    return measured ? std::optional<QString>(Text(s)) : std::nullopt;
}

// Tells the operator: a box outside remote control mode, and the status line in any mode.
class Teller
{
public:
    // Holds the outcome by reference, so it must not outlive the SaveOutcome it writes to.
    Teller(Dialogs& dialogs, bool remote, SaveOutcome& outcome)
        : dialogs_(dialogs), remote_(remote), outcome_(outcome)
    {
    }
    void information(const QString& title, const QString& text)
    {
        if (!remote_)
            dialogs_.information(title, text);
        // The status is set even in remote mode, where no box is shown; each call overwrites the
        // previous text.
        outcome_.status = text;
    }
    void warning(const QString& title, const QString& text)
    {
        if (!remote_)
            dialogs_.warning(title, text);
        outcome_.status = text;
    }
    void critical(const QString& title, const QString& text)
    {
        if (!remote_)
            dialogs_.critical(title, text);
        outcome_.status = text;
    }

private:
    Dialogs& dialogs_;
    bool remote_;
    SaveOutcome& outcome_;
};

bool Complete(const MeasureForm& f)
{
    // Eleven fields are required. The check is isEmpty without trimming, so a field holding only
    // spaces counts as filled.
    for (const Field* field :
         {&f.standard.length, &f.standard.width, &f.standard.height, &f.measured.length, &f.measured.width,
          &f.measured.height, &f.plateNo, &f.vehicleOwner, &f.vehicleType, &f.vin, &f.serialNumber})
        if (field->text.isEmpty())
            return false;
    return true;
}

struct StationRow
{
    QString unitName;
    QString lineCode;
};

// The unit name and line code as the first SETTING row holds them now.
StationRow ReadStationRow(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    StationRow row;
    // On failure or when there is no row, both texts stay empty, and the save goes on with an
    // empty unit name and line code.
    if (!query.exec(QString::fromLatin1(records::sql::SelectSetting))) {
        qCWarning(lcWorkflow).noquote() << "reading the station row failed:" << query.lastError().text();
        return row;
    }
    if (query.next()) {
        // Columns 1 and 2 of the first row only; any further rows are ignored.
        row.unitName = query.value(1).toString();
        row.lineCode = query.value(2).toString();
    }
    return row;
}

// Whether a row with this serial number is stored; a failed query counts as none (the insert will
// then fail on the key and say so).
bool RecordExists(const QSqlDatabase& db, const QString& id)
{
    QSqlQuery query(db);
    query.prepare(QString::fromLatin1(records::sql::SelectMeasureById));
    query.addBindValue(id);
    if (!query.exec()) {
        qCWarning(lcWorkflow).noquote() << "the duplicate check failed:" << query.lastError().text();
        return false;
    }
    // True when at least one row matches.
    return query.next();
}

// Deletes the old row (when replacing it) and inserts the new one as one transaction: a failed
// insert leaves the old row where it was. The database's error text, or nothing on success.
std::optional<QString> StoreRow(QSqlDatabase db, const records::MeasureRecord& record, bool replace)
{
    // If no transaction can be opened, nothing is deleted or inserted.
    if (!db.transaction())
        return db.lastError().text();
    // The rollback also undoes the delete of a replaced row, so a failed insert never loses the
    // old record.
    auto fail = [&db](const QSqlQuery& query) {
        const QString error = query.lastError().text();
        db.rollback();
        return std::optional<QString>(error);
    };
    // Replacing happens only when the duplicate check found a row.
    if (replace) {
        QSqlQuery remove(db);
        remove.prepare(QString::fromLatin1(records::sql::DeleteMeasureById));
        remove.addBindValue(record.id);
        if (!remove.exec())
            return fail(remove);
    }
    QSqlQuery insert(db);
    insert.prepare(QString::fromLatin1(records::sql::InsertMeasure));
    // Values are bound by position, so the order of bindValues must match the placeholders of
    // InsertMeasure.
    for (const QVariant& value : record.bindValues())
        insert.addBindValue(value);
    if (!insert.exec())
        return fail(insert);
    // A failed commit is rolled back as well, and the database's error text is returned.
    if (!db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        return error;
    }
    return std::nullopt;
}

InspectionPlatform::Inspection InspectionOf(const MeasureForm& f, const WorkflowSettings& s,
                                            const QString& lineCode)
{
    // Aggregate order must follow the Inspection struct's field order; since all fields are
    // QString, a reordered struct would still compile with the fields swapped.
    return {f.serialNumber.text, s.institutionCode, lineCode,     f.checkNo.text, f.plateNoType.text,
            f.plateNo.text,      f.vin.text,        s.deviceCode, s.localIp};
}

// Results, photo and end notification; every answer is told, none stops the save.
void ReportToPlatform(const MeasureForm& f, const WorkflowSettings& s, const SaveDependencies& deps,
                      const Verdicts& v, Teller& tell)
{
    InspectionPlatform& platform = deps.platform;
    const InspectionPlatform::Inspection inspection = InspectionOf(f, s, deps.session.lineCode);

    InspectionPlatform::Results results;
    results.standardLength = f.standard.length.text;
    results.standardWidth = f.standard.width.text;
    results.standardHeight = f.standard.height.text;
    results.standardKerbMass = f.standard.totalWeight.text;
    results.measuredLength = f.measured.length.text;
    results.measuredWidth = f.measured.width.text;
    results.measuredHeight = f.measured.height.text;
    results.measuredKerbMass = f.measured.totalWeight.text;
    results.lengthVerdict = PlatformOutlineVerdict(v.length);
    results.widthVerdict = PlatformOutlineVerdict(v.width);
    results.heightVerdict = PlatformOutlineVerdict(v.height);
    results.outlineVerdict = PlatformOutlineVerdict(v.outline);
    results.kerbMassVerdict = PlatformKerbMassVerdict(v.kerbMass);
    results.operatorName = deps.session.userName;
    // Left empty when side boards are not measured, as the platform's Results struct expects.
    if (s.measureSideBoards)
        results.leftSideBoard = f.measured.leftFender.text;
    const QString upload = QStringLiteral("上传数据");
    // Only the exact answer "1" counts as success; a "cannot connect" text or any code takes the
    // failure message.
    if (platform.uploadResults(inspection, results) == QLatin1String("1"))
        tell.information(upload, QStringLiteral("数据成功上传到服务器！"));
    else
        tell.information(upload, QStringLiteral("上传数据到服务器失败！"));

    // Only camera 2's picture is uploaded, read in full before the call.
    QFile photo(CameraPicturePath(s.imageDirectory, 2));
    if (photo.open(QIODevice::ReadOnly)) {
        const QByteArray jpeg = photo.readAll();
        // The time passed is the clock's reading at upload.
        if (platform.uploadPhoto(inspection, jpeg, deps.clock.now()) == QLatin1String("1"))
            tell.information(QStringLiteral("上传外廓尺寸图片数据"),
                             QStringLiteral("第一外廓尺寸图片数据成功上传到服务器！"));
        else
            tell.information(QStringLiteral("上传外廓尺寸图片数据1"),
                             QStringLiteral("上传数据到服务器失败！"));
    } else {
        tell.information(QStringLiteral("上传外廓尺寸图片数据1"),
                         QStringLiteral("无法打开外廓尺寸图片请检查图片是否存在！"));
    }

    // The end notification is sent even when the results or photo upload failed.
    if (platform.notifyInspectionEnd(inspection) == QLatin1String("1"))
        tell.information(upload, QStringLiteral("通知服务器完成测量！"));
    else
        tell.information(upload, QStringLiteral("无法通知服务器完成测量！"));
}

// Copies the pass's pictures into the archive under the save stamp; the result views leave the image
// folder once their copy is safe. Returns the four copies (empty where a picture is missing).
std::array<QString, 4> ArchivePictures(const WorkflowSettings& s, const QString& imageName,
                                       const QString& stamp)
{
    std::array<QString, 4> copies;
    const QDir archive(s.pictureArchive);
    // If the archive folder cannot be made, all four paths stay empty and so do the record's
    // picture columns.
    if (!QDir().mkpath(archive.path())) {
        qCWarning(lcWorkflow).noquote() << "the picture archive" << archive.path() << "cannot be created";
        return copies;
    }
    auto target = [&archive, &stamp](const char* suffix) {
        // For a stamp S, suffix "_1.jpg" gives the cleaned absolute path of "S_1.jpg" inside the
        // archive.
        return QDir::cleanPath(archive.absoluteFilePath(stamp + QLatin1String(suffix)));
    };
    copies[0] = ArchivePicture(CameraPicturePath(s.imageDirectory, 1), target("_1.jpg"));
    copies[1] = ArchivePicture(CameraPicturePath(s.imageDirectory, 2), target("_2.jpg"));
    if (!imageName.isEmpty()) {
        const char* suffixes[] = {"_111.jpg", "_222.jpg"};
        // View 1 goes to index 2 as "_111.jpg" and view 2 to index 3 as "_222.jpg"; with no image
        // name both stay empty.
        for (int view = 1; view <= 2; ++view) {
            const QString source = ResultViewPath(s.imageDirectory, imageName, view);
            copies[size_t(view + 1)] = ArchivePicture(source, target(suffixes[view - 1]));
            // The source is removed only after its copy succeeded, so a failed archive leaves the
            // result view in place.
            if (!copies[size_t(view + 1)].isEmpty() && !QFile::remove(source))
                qCWarning(lcWorkflow).noquote()
                    << "the result view" << source << "stays: it cannot be removed";
        }
    }
    return copies;
}

void AppendResultLine(const QString& recordPrefix, const QString& line)
{
    // An empty prefix would name a file "F.rec" in the working directory, so nothing is written.
    if (recordPrefix.isEmpty()) {
        qCWarning(lcWorkflow) << "no recorded pass: the result line is not written";
        return;
    }
    QFile file(recordPrefix + QStringLiteral("F.rec"));
    // The line is written in GBK, and a short write is reported as a failure.
    const QByteArray bytes = config::ToGbk(line);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        qCWarning(lcWorkflow).noquote()
            << "the result line cannot be appended to" << file.fileName() << ":" << file.errorString();
}

void ExportToResultDatabase(const MeasureForm& f, const SaveDependencies& deps, const Verdicts& v,
                            const QDateTime& savedAt, Teller& tell)
{
    ResultDatabase::Results r;
    r.serialNumber = f.serialNumber.text;
    r.outline = OutlineResultOf(f, v);
    r.measuredKerbMass = f.measured.totalWeight.text;
    r.savedAt = savedAt;
    // A notice from the result database is shown as critical and becomes the status.
    if (const std::optional<Notice> notice = deps.resultDatabase.writeResults(r))
        tell.critical(notice->title, notice->text);
}

} // namespace

JudgeInput JudgeInputFromForm(const MeasureForm& f, const JudgeSwitches& switches)
{
    auto compared = [](const Field& standard, const Field& measured) {
        return Compared{FormNumber(standard.text), FormNumber(measured.text)};
    };
    JudgeInput in;
    // Check type index 1 marks a new vehicle; every other index counts as not new.
    in.newVehicle = f.checkType.index == 1;
    in.length = compared(f.standard.length, f.measured.length);
    in.width = compared(f.standard.width, f.measured.width);
    in.height = compared(f.standard.height, f.measured.height);
    in.judgeKerbMass = switches.kerbMass;
    in.kerbMass = compared(f.standard.totalWeight, f.measured.totalWeight);
    in.judgeSideBoards = switches.sideBoards;
    in.leftBoard = compared(f.standard.leftFender, f.measured.leftFender);
    in.rightBoard = compared(f.standard.rightFender, f.measured.rightFender);
    in.judgeCargoBox = switches.cargoBox;
    in.cargoLength = compared(f.standard.cargoBoxLength, f.measured.cargoBoxLength);
    in.cargoWidth = compared(f.standard.cargoBoxWidth, f.measured.cargoBoxWidth);
    in.cargoHeight = compared(f.standard.cargoBoxHeight, f.measured.cargoBoxHeight);
    // Cargo height counts as measured only when its text is non-blank after trimming.
    in.cargoHeightMeasured = !f.measured.cargoBoxHeight.text.trimmed().isEmpty();
    return in;
}

records::MeasureRecord BuildMeasureRecord(const MeasureForm& f, const WorkflowSettings& s,
                                          const QString& operatorName, const QString& lineCode,
                                          const QString& saveTime, const QString& recordPrefix,
                                          const std::array<QString, 4>& pictures)
{
    records::MeasureRecord r;
    r.id = Text(f.serialNumber.text);
    r.carnumber = Text(f.plateNo.text);
    r.carstyle = Text(f.vehicleType.text);
    r.length = Text(f.measured.length.text);
    r.width = Text(f.measured.width.text);
    r.height = Text(f.measured.height.text);
    r.vehicleId = Text(f.vin.text);
    r.time = Text(saveTime);
    r.worker = Text(operatorName);
    r.department = Text(f.vehicleOwner.text);
    r.linecode = Text(lineCode);
    // Prefix P gives "P0.rec;P1.rec;PF.rec;". The prefix is not passed through Text.
    r.path = recordPrefix + QStringLiteral("0.rec;") + recordPrefix + QStringLiteral("1.rec;") +
             recordPrefix + QStringLiteral("F.rec;");
    // Every new row starts marked as not uploaded.
    r.isupload = QStringLiteral("否");
    r.length_man = Text(f.standard.length.text);
    r.width_man = Text(f.standard.width.text);
    r.height_man = Text(f.standard.height.text);
    r.CapImg1 = Text(pictures[0]);
    r.CapImg2 = Text(pictures[1]);
    r.Leftfenderheight = Text(f.standard.leftFender.text);
    r.Rightfenderheight = Text(f.standard.rightFender.text);
    r.Leftfenderheight_man = Text(f.measured.leftFender.text);
    r.Rightfenderheight_man = Text(f.measured.rightFender.text);
    r.CargoBoxLength = Text(f.standard.cargoBoxLength.text);
    r.CargoBoxWidth = Text(f.standard.cargoBoxWidth.text);
    r.CargoBoxLength_man = Text(f.measured.cargoBoxLength.text);
    r.CargoBoxWidth_man = Text(f.measured.cargoBoxWidth.text);
    r.CapImg3 = Text(pictures[2]);
    r.CapImg4 = Text(pictures[3]);
    r.IsNewVehicle = f.checkType.index == 1;
    r.hpzl = Text(f.plateNoType.text);
    // Both kerb mass columns are NULL unless kerb mass is measured.
    r.zbzl_man = OptionalText(s.measureKerbMass, f.standard.totalWeight.text);
    r.zbzl = OptionalText(s.measureKerbMass, f.measured.totalWeight.text);
    // Each pair is (standard → *_man column, measured → plain column) for axle distances 1 to 4.
    std::optional<QString>* axles[4][2] = {{&r.AxisDis1_man, &r.AxisDis1},
                                           {&r.AxisDis2_man, &r.AxisDis2},
                                           {&r.AxisDis3_man, &r.AxisDis3},
                                           {&r.AxisDis4_man, &r.AxisDis4}};
    for (size_t i = 0; i < 4; ++i) {
        *axles[i][0] = OptionalText(s.measureAxles, f.standard.axisDis[i].text);
        *axles[i][1] = OptionalText(s.measureAxles, f.measured.axisDis[i].text);
    }
    r.CheckNo = Text(f.checkNo.text);
    return r;
}

QString ResultLine(const MeasureForm& f, const QString& operatorName, const QString& unitName,
                   const QString& lineCode, const QString& saveTime)
{
    const QStringList fields = {f.measured.length.text,
                                f.measured.width.text,
                                f.measured.height.text,
                                f.standard.length.text,
                                f.standard.width.text,
                                f.standard.height.text,
                                operatorName,
                                unitName,
                                lineCode,
                                saveTime,
                                f.checkType.index == 1 ? QStringLiteral("1") : QStringLiteral("0")};
    // For serial S the line is "%S", a tab, the eleven fields joined by tabs, then a newline; the
    // last field is "1" for a new vehicle, else "0".
    return QStringLiteral("%") + f.serialNumber.text + u'\t' + fields.join(u'\t') + u'\n';
}

QString ArchivePicture(const QString& source, const QString& target)
{
    QFile in(source);
    // A missing source gives an empty path without a warning, so absent pictures are not logged.
    if (!in.exists())
        return {};
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcWorkflow).noquote() << "the picture" << source << "cannot be read:" << in.errorString();
        return {};
    }
    const QByteArray bytes = in.readAll();
    const QString partial = target + QStringLiteral(".part");
    // Removes a leftover ".part" file from an earlier failed copy before writing.
    QFile::remove(partial);
    QFile out(partial);
    // The steps short-circuit: a failed open skips the write, and a short write skips the flush.
    bool written = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
    out.close();
    // Read back what reached the disk before the copy replaces anything.
    if (written) {
        QFile check(partial);
        written = check.open(QIODevice::ReadOnly) && check.readAll() == bytes;
    }
    // The old target is removed first, because QFile::rename fails when the new name already
    // exists.
    if (written && QFile::exists(target))
        written = QFile::remove(target);
    if (written)
        written = QFile::rename(partial, target);
    // On any failure the partial copy is deleted, and an existing target is kept unless its
    // removal had already succeeded.
    if (!written) {
        qCWarning(lcWorkflow).noquote() << "the picture" << source << "could not be archived as" << target;
        QFile::remove(partial);
        return {};
    }
    return target;
}

SaveOutcome SaveMeasurement(const MeasureForm& form, const SavedPass& pass, const WorkflowSettings& settings,
                            const SaveDependencies& deps)
{
    SaveOutcome outcome;
    Teller tell(deps.dialogs, deps.session.remoteControl, outcome);
    const QString serial = form.serialNumber.text;

    if (!Complete(form)) {
        outcome.result = SaveOutcome::Result::Incomplete;
        // Host status codes: 7 incomplete, 8 duplicate (kept only if the operator declines), 4
        // store failed, 9 saved.
        outcome.hostStatusCode = 7;
        tell.warning(QStringLiteral("保存"), QStringLiteral("检测信息不全，无法保存，请检查！"));
        return outcome;
    }

    QSqlDatabase db = QSqlDatabase::database(deps.connectionName);
    const StationRow station = ReadStationRow(db);

    const bool duplicate = RecordExists(db, serial);
    if (duplicate) {
        outcome.hostStatusCode = 8;
        // In remote mode no question is asked and the old row is always replaced.
        if (!deps.session.remoteControl &&
            !deps.dialogs.question(QStringLiteral("请确认"),
                                   QStringLiteral("流水号已经存在，是否移除该记录？"))) {
            outcome.result = SaveOutcome::Result::Declined;
            return outcome;
        }
    }

    outcome.verdicts = Judge(JudgeInputFromForm(form, settings.judgeSwitches()));

    // One clock reading feeds the save time, the archive stamp and the stored view, so all three
    // agree.
    const QDateTime now = deps.clock.now();
    const QString saveTime = now.toString(QStringLiteral("yyyy-MMdd hh:mm"));
    // The trailing '$' is part of every archived picture name.
    const QString stamp = now.toString(QStringLiteral("yyyyMMdd_hhmmss")) + u'$';

    if (deps.session.platformConnected)
        ReportToPlatform(form, settings, deps, outcome.verdicts, tell);

    // Pictures are archived, and result views removed, even when the store below then fails.
    const std::array<QString, 4> pictures = ArchivePictures(settings, pass.imageName, stamp);
    outcome.stored = StoredRecordView{now.toString(QStringLiteral("yyyy年MM月dd日hh:mm")), pictures};

    outcome.record = BuildMeasureRecord(form, settings, deps.session.userName, station.lineCode, saveTime,
                                        pass.recordPrefix, pictures);
    // A duplicate makes StoreRow delete the old row inside the same transaction.
    if (const std::optional<QString> error = StoreRow(db, outcome.record, duplicate)) {
        qCWarning(lcWorkflow).noquote() << "the record" << serial << "was not stored:" << *error;
        outcome.result = SaveOutcome::Result::InsertFailed;
        outcome.hostStatusCode = 4;
        tell.critical(QStringLiteral("保存"), QStringLiteral("测量记录保存失败"));
    } else {
        outcome.result = SaveOutcome::Result::Saved;
        outcome.hostStatusCode = 9;
        tell.information(QStringLiteral("提示"), QStringLiteral("测量记录保存成功"));
    }

    // The result line is appended whether or not the row was stored.
    AppendResultLine(pass.recordPrefix,
                     ResultLine(form, deps.session.userName, station.unitName, station.lineCode, saveTime));

    // The export also runs whatever the store's outcome, and its notice can replace the save
    // message as the status.
    if (settings.resultDatabase)
        ExportToResultDatabase(form, deps, outcome.verdicts, now, tell);
    return outcome;
}

} // namespace workflow
