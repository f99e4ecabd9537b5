#pragma once

#include "records/MeasureRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>

// A saved record shown in the main window: what the window keeps about it, and how a MEASURE row maps
// onto the window's fields (by the fields' object names).
namespace records {

// What the window keeps about the record on screen. Browsing sets it from a loaded row, the save step
// from what it stored; construction and a new measurement clear it. The report prints the stored time
// and pictures while the flag is set, the current time and the live pictures otherwise.
struct StoredRecordState
{
    bool showingStoredRecord = false;
    QString storedRecordTime;                // "yyyy年MM月dd日hh:mm"
    std::array<QString, 4> storedImagePaths; // camera 1, camera 2, side view, top view

    void clear() { *this = StoredRecordState(); }
};

// The report's time format.
QString ReportTimeText(const QDateTime& time);
// A record's "yyyy-MMdd hh:mm" in the report's format; empty when it does not parse.
QString StoredRecordTime(const QString& databaseTime);

// What browsing keeps of a loaded row: the flag, its time and its four pictures.
StoredRecordState StoredStateOf(const MeasureRecord& record);

// The record's pass file for the 3D view: the first element of its ";"-separated path list.
QString StoredPassFile(const MeasureRecord& record);

// One window field and the text a loaded record puts there. Line edits take it as their text, combo
// boxes as their edit text.
struct FieldText
{
    const char* objectName;
    QString text;
};

// Every field a loaded record fills, in the order they are to be set: the vehicle kind comes before the
// standard side-board and cargo-box fields, because a change of kind empties them. A NULL column gives
// an empty text. The check kind (cb_CheckType index, CheckTypeIndex) is not among them.
QList<FieldText> StoredRecordFields(const MeasureRecord& record);
// The record the window's fields describe, for its report: `textOf` gives a field's text by object name.
// An empty kerb-mass or axle-distance field counts as not measured. The columns the window does not show
// (time, operator, lane, path, pictures) stay empty.
MeasureRecord RecordFromFields(const std::function<QString(const char* objectName)>& textOf,
                               int checkTypeIndex);
// cb_CheckType: item 1 "新车检测" for a new vehicle, item 0 "在用车检测" for one in use.
int CheckTypeIndex(const MeasureRecord& record);

// The vehicle-data and standard-value inputs that are locked while a stored record is shown and that a
// new measurement unlocks again; "le_CargoboxHeight" too in platform-connected mode.
QList<const char*> StoredRecordLockedInputs(bool platformConnected);

} // namespace records
