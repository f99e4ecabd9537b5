#pragma once

#include "records/ReportFill.h"
#include "records/ReportTemplate.h"
#include "records/StoredRecord.h"

#include <QString>

// Making the inspection report of one record: the checks before filling, the template file, the
// station's name and switches. Used by the window's preview and print and by `kestran-station report`.
namespace records {

enum class ReportProblem {
    None,
    Incomplete,         // a field the report cannot do without is empty
    TemplateUnreadable, // the template file cannot be read
};

// What the operator is told, under the title kReportTitle, and the status code the control host gets.
inline constexpr char kReportTitle[] = "打印";
inline constexpr char kReportIncompleteText[] = "检测信息不全，请检查！";
inline constexpr char kReportTemplateText[] = "无法读取打印模板";
inline constexpr char kPrintFailedText[] = "打印失败";
inline constexpr int kReportIncompleteStatus = 5;
inline constexpr int kReportTemplateStatus = 6;

struct PreparedReport
{
    ReportProblem problem = ReportProblem::None;
    QString html; // the filled template when there is no problem
};

// Checks the record, reads the template (GBK; read afresh each time, so an edited template takes effect
// at once) and fills it.
PreparedReport PrepareReport(const MeasureRecord& record, const ReportContext& context,
                             const QString& templatePath = QString::fromLatin1(kReportTemplatePath));

// The station's name from the station row; empty (and logged) when the row cannot be read.
QString StationUnitName();

// The four measuring switches from the user settings.
ReportSwitches ReportSwitchesFromSettings();

// The report's context for a record as the window shows it: the stored time and pictures while a stored
// record is shown, the current time and the live pictures otherwise. Unit name and pictures' base are
// left to the caller.
ReportContext WindowReportContext(const StoredRecordState& stored, const QDateTime& now,
                                  const std::array<QString, 4>& livePictures, const ReportSwitches& switches);

// The context of a saved record printed on its own: its save time and its stored pictures.
ReportContext StoredReportContext(const MeasureRecord& record, const ReportSwitches& switches);

} // namespace records
