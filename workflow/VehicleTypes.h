#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The vehicle types the operator chooses from, and what a type decides: the engine's measurement mode
// (the vehicle kind), which optional value groups the form shows, and the trailer handling.
namespace workflow {

// The 166 entries of the vehicle-type list, in the order the operator sees them: the three-character
// type code, one blank and the type name ("H11 重型普通货车").
const QStringList& VehicleTypeList();

// The first three characters of a vehicle-type text, which are all that decide anything.
QString TypeCode(QStringView typeText);

// The vehicle kind (the engine's measurement mode) of a vehicle-type text; see engine::ModeForTypeCode.
int VehicleKind(QStringView typeText);

// The switches of the settings page that a type change consults.
struct TypeSwitches
{
    bool measureCargoBox = false;   // V1.0/MeasureCargobox
    bool measureSideBoards = false; // V1.0/MeasureFender
    bool measureKingpin = false;    // V1.0/AxisMeasurePinPos
    bool measureAxles = false;      // V1.0/CheckAxisDisatnce
    bool platformConnected = false;
    bool showingStoredRecord = false;
};

// What a change of the vehicle type does to the engine and the form.
struct TypeSelection
{
    int kind = 0;
    bool kingpin = false; // the engine measures the kingpin of this pass
    // Cargo box: the group (standard and measured length, width, height) shown, and whether its
    // standard fields take input.
    bool cargoBoxShown = false;
    bool cargoBoxStandardEnabled = false;
    // Side boards: the group shown, and whether the two standard fields take input.
    bool sideBoardsShown = false;
    bool sideBoardsStandardEnabled = false;
    bool startAxleShown = false; // "起始轴位置" with its selector
};

TypeSelection SelectVehicleType(QStringView typeText, const TypeSwitches& switches);

// Types whose code begins with "G" (full trailers) or "B" (semi-trailers).
bool IsTrailerType(QStringView typeText);
// Types whose code begins with "Q".
bool IsTractorType(QStringView typeText);

} // namespace workflow
