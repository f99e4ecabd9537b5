#pragma once

#include "records/MeasureRecord.h"
#include "workflow/Judgement.h"
#include "workflow/MeasureForm.h"
#include "workflow/Peripherals.h"
#include "workflow/WorkflowSettings.h"

#include <QSqlDatabase>
#include <QString>

#include <array>
#include <optional>

namespace sys {
class WallClock;
}

// The save step: checks the record, reports it to the platform, archives the pictures, stores the
// MEASURE row, appends the result line to the recorded pass and writes the result database.
namespace workflow {

class Dialogs;
struct Session;

// What the station keeps of a saved record for printing: the save time as the report shows it
// ("yyyy年MM月dd日hh:mm") and the archived pictures (camera 1, camera 2, side view, top view; empty
// where a picture was missing).
struct StoredRecordView
{
    QString time;
    std::array<QString, 4> imagePaths;
};

// The pass the form's result came from.
struct SavedPass
{
    QString recordPrefix; // "Datas//<mode>//R…$"; empty when there is no recorded pass
    QString imageName;    // the result views' name; empty when none were rendered
};

struct SaveDependencies
{
    const Session& session;
    Dialogs& dialogs;
    const sys::WallClock& clock;
    InspectionPlatform& platform;
    ResultDatabase& resultDatabase;
    QString connectionName = QString::fromLatin1(QSqlDatabase::defaultConnection);
};

struct SaveOutcome
{
    enum class Result {
        Incomplete,   // nothing written (code 7)
        Declined,     // the serial number is stored already and the operator kept the old record (code 8)
        Saved,        // the row is stored (code 9)
        InsertFailed, // the row could not be stored; an old row of the serial number is kept (code 4)
    };
    Result result = Result::Incomplete;
    int hostStatusCode = 7;
    // The last text for the status line.
    QString status;
    // Set once the pictures are archived (also when the insert then fails: the report can still be
    // printed from the screen).
    std::optional<StoredRecordView> stored;
    records::MeasureRecord record;
    Verdicts verdicts;
};

// Saves the form's result. Message boxes are shown outside remote control mode only; their texts
// reach the status line in every mode.
SaveOutcome SaveMeasurement(const MeasureForm& form, const SavedPass& pass, const WorkflowSettings& settings,
                            const SaveDependencies& deps);

// The judgement of the form's values.
JudgeInput JudgeInputFromForm(const MeasureForm& form, const JudgeSwitches& switches);

// The MEASURE row of a form, as the save step inserts it. `pictures` are the archived copies.
records::MeasureRecord BuildMeasureRecord(const MeasureForm& form, const WorkflowSettings& settings,
                                          const QString& operatorName, const QString& lineCode,
                                          const QString& saveTime, const QString& recordPrefix,
                                          const std::array<QString, 4>& pictures);

// The result line appended to the pass's "F.rec": "%" + serial number, then tab-separated the
// measured and standard length, width and height, the operator, the unit, the line code, the save
// time and the new-vehicle flag; ended by "\n".
QString ResultLine(const MeasureForm& form, const QString& operatorName, const QString& unitName,
                   const QString& lineCode, const QString& saveTime);

// Copies `source` to `target` and checks the copy byte for byte before it replaces whatever
// `target` held. The copy's path, or empty when the source is missing or the copy failed (then
// nothing at `target` has changed).
QString ArchivePicture(const QString& source, const QString& target);

} // namespace workflow
