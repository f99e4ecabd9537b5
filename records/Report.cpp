/*
 * Gathers what a report needs from outside the record and fills the template. PrepareReport checks
 * completeness before it touches the template file, so an incomplete record is reported as
 * incomplete even when the file is missing. The context builders choose between a stored record's
 * time and pictures and the live ones.
 */
#include "records/Report.h"

#include "config/Gbk.h"
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "records/Log.h"
#include "records/Statements.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace records {

PreparedReport PrepareReport(const MeasureRecord& record, const ReportContext& context,
                             const QString& templatePath)
{
    PreparedReport report;
    if (!ReportComplete(record)) {
        report.problem = ReportProblem::Incomplete;
        return report;
    }
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRecords) << "cannot read the report template" << templatePath << file.errorString();
        report.problem = ReportProblem::TemplateUnreadable;
        return report;
    }
    // The file's bytes are decoded from GBK before filling.
    report.html = FillReport(config::FromGbk(file.readAll()), record, context);
    return report;
}

QString StationUnitName()
{
    QSqlQuery query;
    bool ok = query.prepare(QString::fromLatin1(sql::SelectSettingById));
    query.addBindValue(QString::fromLatin1(sql::kSettingRowId));
    // exec runs only when prepare succeeded; a failure of either returns an empty name.
    ok = ok && query.exec();
    if (!ok) {
        qCWarning(lcRecords) << "cannot read the station row:" << query.lastError().text();
        return QString();
    }
    // Column 1 of the first row; empty when the station row is absent.
    return query.next() ? query.value(1).toString() : QString();
}

ReportSwitches ReportSwitchesFromSettings()
{
    namespace user = config::keys::user;
    ReportSwitches s;
    s.axleDistances = config::SettingBool(user::CheckAxisDisatnce);
    s.sideBoards = config::SettingBool(user::MeasureFender);
    s.cargoBox = config::SettingBool(user::MeasureCargobox);
    s.kerbMass = config::SettingBool(user::MeasureWeight);
    return s;
}

ReportContext WindowReportContext(const StoredRecordState& stored, const QDateTime& now,
                                  const std::array<QString, 4>& livePictures, const ReportSwitches& switches)
{
    ReportContext c;
    c.switches = switches;
    c.time = stored.showingStoredRecord ? stored.storedRecordTime : ReportTimeText(now);
    c.pictures = stored.showingStoredRecord ? stored.storedImagePaths : livePictures;
    return c;
}

ReportContext StoredReportContext(const MeasureRecord& record, const ReportSwitches& switches)
{
    // The null time and empty live pictures are used only when the state from StoredStateOf does
    // not mark a stored record as shown.
    return WindowReportContext(StoredStateOf(record), QDateTime(), {}, switches);
}

} // namespace records
