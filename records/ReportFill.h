#pragma once

#include "records/MeasureRecord.h"

#include <QHash>
#include <QString>

#include <array>

// The inspection report: the station's HTML template with its $Name$ placeholders filled from one
// record. Plain code over values: the caller reads the template, the window's fields (or a stored
// row) and the settings; nothing here touches a widget, a file or the database.
namespace records {

// Which optional groups the station measures (user settings CheckAxisDisatnce, MeasureFender,
// MeasureCargobox, MeasureWeight, read once when the window is built). A group switched off prints "/".
struct ReportSwitches
{
    bool axleDistances = false;
    bool sideBoards = false;
    bool cargoBox = false;
    bool kerbMass = false;
};

// The report's inputs besides the record.
struct ReportContext
{
    QString unitName; // $dept$: the station row's dept column
    QString time;     // $time$: "yyyy年MM月dd日hh:mm" (the stored record's time, or now)
    ReportSwitches switches;
    // $CapImg1$ … $CapImg4$: camera 1, camera 2, side view, top view. Relative paths are taken from
    // pictureBase (the working directory of the station).
    std::array<QString, 4> pictures;
    QString pictureBase;
    // The measured cargo-box height of the window (le_CargoboxHeight_m); MEASURE has no column for it.
    QString cargoBoxHeight;
};

inline constexpr char kReportPass[] = "合格";
inline constexpr char kReportFail[] = "不合格";
inline constexpr char kReportNotMeasured[] = "/";

// Whether the fields without which no report is made are filled: standard and measured length, width
// and height, plate, owner, vehicle kind and VIN.
bool ReportComplete(const MeasureRecord& record);

// A deviation passes when it is within the percentage of the standard value or within the absolute
// limit; equality passes. Decided on the exact values (|d|·100 ≤ percent·|s|), so that exactly 1 % is
// not pushed over by a rounded division; a standard of 0 leaves the absolute limit alone to decide.
bool WithinTolerance(float measured, float standard, double percent, double limit);

// Every placeholder's value, keyed by its name without the dollars, as plain text (not yet escaped);
// pictures as file:// URLs.
QHash<QString, QString> ReportValues(const MeasureRecord& record, const ReportContext& context);

// The filled report. The template is scanned once: each $Name$ whose name the report knows becomes its
// HTML-escaped value; everything else, including placeholders inside values, stays as it is.
QString FillReport(const QString& templateText, const MeasureRecord& record, const ReportContext& context);

// The live result's pictures before it is saved: camera pictures "1.jpg" and "2.jpg" and the engine's
// result views "<image name>_1.jpg" and "<image name>_2.jpg" in the image folder.
std::array<QString, 4> LivePicturePaths(const QString& imageDirectory, const QString& imageName);

} // namespace records
