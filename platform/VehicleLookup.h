#pragma once

#include "platform/Notice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The slot QueryVehicleInfo as plain code: fetch the vehicle to be measured from exactly one source,
// in this order —
//
//   1. the result database, when it is configured ([ResultDB] IP and DBName);
//   2. else the command file "TestCmd.flag", in command-file mode;
//   3. else the supervision platform (document 18R03).
//
// The form's values go in, the fields to write and what to tell the operator come out; the window
// writes the fields and shows the box or the status text. A box is only for an operator who asked:
// under automatic checking and in remote control mode its text goes to the status line instead, so
// that a failing source does not stack a box on every tick of the automatic cycle or block the
// control host.
namespace platform {

class PlatformClient;
class ResultDatabase;

// What the lookup reads from the form.
struct LookupForm
{
    QString serialNumber;     // le_Serialnumber
    QString plateNo;          // le_plateNo
    QString plateType;        // text of cb_PlateNoType
    QString vin;              // le_VIN
    QString institutionCode;  // lejyjgbh
    QString stationAddress;   // edit_LocalIP
    QStringList vehicleTypes; // the items of cb_VehicleType, in order
};

struct LookupModes
{
    bool commandFile = false;   // command-file mode
    bool remoteControl = false; // remote control mode
    bool autoCheck = false;     // the automatic cycle asks (V1.0/AutoCheck)
};

// The fields a source fills; a field without a value stays as it is.
struct VehicleFields
{
    std::optional<QString> serialNumber; // le_Serialnumber
    std::optional<int> checkTypeIndex;   // cb_CheckType: 0 vehicle in use, 1 new vehicle
    std::optional<QString> plateNo;      // le_plateNo
    std::optional<QString> plateType;    // edit text of cb_PlateNoType
    std::optional<QString> vin;          // le_VIN
    std::optional<QString> vehicleType;  // edit text of cb_VehicleType
    std::optional<int> vehicleTypeIndex; // or the item of cb_VehicleType to select
    std::optional<QString> owner;        // le_VehicleOwner
    std::optional<QString> checkNo;      // le_CheckNo
    std::optional<QString> length;       // le_length
    std::optional<QString> width;        // le_width
    std::optional<QString> height;       // le_height
    std::optional<QString> totalWeight;  // le_TotalWeight
    std::optional<QString> axisDis1;     // le_AxisDis1 … le_AxisDis4
    std::optional<QString> axisDis2;
    std::optional<QString> axisDis3;
    std::optional<QString> axisDis4;
    std::optional<QString> cargoboxLength; // le_CargoboxLength
    std::optional<QString> cargoboxWidth;  // le_CargoboxWidth
    std::optional<QString> cargoboxHeight; // le_CargoboxHeight
    std::optional<QString> leftFender;     // le_LeftFender
    std::optional<QString> rightFender;    // le_RightFender
};

enum class LookupSource { None, ResultDatabase, CommandFile, Platform };

struct LookupOutcome
{
    // QueryVehicleInfo's result: vehicle data were taken over (or the platform was asked), so a
    // measurement may start.
    bool ok = false;
    LookupSource source = LookupSource::None;
    VehicleFields fields;
    std::optional<Notice> box; // shown without a parent, or with the window for Critical
    QString statusText;        // for the status line when not empty
    // Set when the platform was asked: the new value of vehicleQueryOk (the vehicle has the outline
    // item); unchanged otherwise.
    std::optional<bool> vehicleQueryOk;
};

// The command folder (V1.0/CommandNetFilePath), read now.
QString StoredCommandFolder();

// Thread contract: as its PlatformClient (one thread at a time). A call blocks for at most one
// database login timeout (result database), or one platform exchange (connect + 2 × io).
class VehicleLookup
{
public:
    using FolderSource = std::function<QString()>;

    VehicleLookup(PlatformClient& platform, const ResultDatabase& resultDb,
                  FolderSource commandFolder = StoredCommandFolder);

    LookupOutcome QueryVehicleInfo(const LookupForm& form, const LookupModes& modes);

private:
    LookupOutcome fromResultDatabase(const LookupForm& form, bool quiet);
    LookupOutcome fromCommandFile(const LookupForm& form, const LookupModes& modes, bool quiet);
    LookupOutcome fromPlatform(const LookupForm& form, bool quiet);

    PlatformClient& platform_;
    const ResultDatabase& resultDb_;
    FolderSource commandFolder_;
};

} // namespace platform
