#pragma once

#include "workflow/Judgement.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// What the measuring cycle and the save step need of the devices and links around them: the
// supervision platform, the result database, the LED screen, the cameras, the axle sensor, the result
// file for the control host and the vehicle lookup. Each is a narrow interface that the subsystem
// owning the device implements; all are called on the user-interface thread. Until a subsystem is
// built, its Unbuilt… stand-in does nothing and says so in the log.
namespace workflow {

struct MeasureForm;

// A message for the operator: a box outside remote control mode, the status line in it.
struct Notice
{
    QString title;
    QString text;
};

// The supervision platform: the start of the outline inspection (18C55), the results (18C81), the
// photo (18C63) and the end (18C58). Each call returns the answer's code text: "1" when the platform
// took it, else its code or why the call failed ("不能连接服务器", "无法获取服务器时间", …).
class InspectionPlatform
{
public:
    // Who and what is inspected: the fields every document carries.
    struct Inspection
    {
        QString serialNumber;    // le_Serialnumber
        QString institutionCode; // V1.0/Jyjgbh
        QString lineCode;        // the lane's line code
        QString checkCount;      // le_CheckNo
        QString plateKind;       // cb_PlateNoType
        QString plateNumber;     // le_plateNo
        QString vin;             // le_VIN
        QString deviceCode;      // V1.0/Gwjysbbh
        QString localIp;         // V1.0/LocalIP
    };
    // The results as the form shows them, and the verdicts as the platform writes them: "1" pass,
    // "2" fail; the kerb mass "0" when it was not judged.
    struct Results
    {
        QString standardLength, standardWidth, standardHeight, standardKerbMass;
        QString measuredLength, measuredWidth, measuredHeight, measuredKerbMass;
        QString lengthVerdict, widthVerdict, heightVerdict, outlineVerdict, kerbMassVerdict;
        QString operatorName;
        QString leftSideBoard; // measured; empty when side boards are not measured
    };

    virtual ~InspectionPlatform() = default;
    virtual QString notifyInspectionStart(const Inspection& inspection) = 0;
    virtual QString uploadResults(const Inspection& inspection, const Results& results) = 0;
    // The photo is the JPEG file's bytes, taken at `shotAt` (local time).
    virtual QString uploadPhoto(const Inspection& inspection, const QByteArray& jpeg,
                                const QDateTime& shotAt) = 0;
    virtual QString notifyInspectionEnd(const Inspection& inspection) = 0;
};

// The platform's verdict text of an outline verdict (1 pass, 0 fail) and of the kerb mass
// (1 pass, 2 fail, 0 not judged).
QString PlatformOutlineVerdict(int verdict);
QString PlatformKerbMassVerdict(int verdict);

// The outline result as the form shows it, with the verdicts of its dimensions (1 pass, 0 fail) and the
// measured axle distances 1–2 … 4–5.
struct OutlineResult
{
    QString measuredLength, measuredWidth, measuredHeight;
    QString standardLength, standardWidth, standardHeight;
    int lengthVerdict = 1, widthVerdict = 1, heightVerdict = 1;
    std::array<QString, 4> measuredAxisDis;
};

OutlineResult OutlineResultOf(const MeasureForm& form, const Verdicts& verdicts);

// The result database of the lane's control system, written after a record was saved.
class ResultDatabase
{
public:
    struct Results
    {
        QString serialNumber;
        OutlineResult outline;
        QString measuredKerbMass;
        QDateTime savedAt;
    };

    virtual ~ResultDatabase() = default;
    // What went wrong, for the operator; nothing when the results were written.
    virtual std::optional<Notice> writeResults(const Results& results) = 0;
};

// The LED screen at the lane exit. Each call returns a text for the status line when the screen did
// not take the text, nothing otherwise.
class LedScreen
{
public:
    // The result: the summary ("整车长:…mm,宽:…mm,高:…mm.") and, when the verdict is shown at all,
    // whether the outline passed.
    struct Result
    {
        QString summary;
        std::optional<bool> outlinePassed;
    };

    virtual ~LedScreen() = default;
    virtual std::optional<QString> showWaiting(const QString& plateNumber) = 0;
    virtual std::optional<QString> showMeasuring(const QString& plateNumber) = 0;
    virtual std::optional<QString> showResult(const Result& result) = 0;
    virtual std::optional<QString> showOverSpeed() = 0;
};

// The two cameras: the pictures of a pass go to "1.jpg" and "2.jpg" of the image folder
// (CameraPicturePath) and into the form's picture labels.
class Cameras
{
public:
    virtual ~Cameras() = default;
    // The vehicle has left the gate: camera 1, then camera 2.
    virtual void captureVehicle() = 0;
    // A new vehicle: a capture still under way belongs to the last one and must not land.
    virtual void cancelCapture() = 0;
};

// The axle-distance sensor, sampled while a pass runs.
class AxleSensor
{
public:
    struct Pass
    {
        QString recordPrefix; // where the pass is recorded ("…$"), its "F.rec" keeps the samples
        bool offline = false; // a stored pass evaluated again: the samples are read back from "F.rec"
        QString vehicleType;  // the form's vehicle-type text
        QString startAxle;    // the start-axle selector's text
        bool kingpin = false; // the kingpin was measured, at kingpinPosition
        int kingpinPosition = 0;
    };
    struct Result
    {
        // The measured axle distances 1–2 … 4–5 to show; nothing leaves a field as it is.
        std::array<std::optional<QString>, 4> measured;
        // A problem for the status line ("车轮定位参数输入错误，必须大于2").
        QString status;
    };

    virtual ~AxleSensor() = default;
    // Measuring starts: input waiting on the port is discarded and sampling begins.
    virtual void startSampling() = 0;
    // The pass ended without a result.
    virtual void stopSampling() = 0;
    // A new vehicle: the samples of the last one go.
    virtual void clearSamples() = 0;
    // The result of the pass has arrived: sampling stops, the samples are recorded with the pass (or
    // read back for an offline pass) and evaluated.
    virtual Result evaluatePass(const Pass& pass) = 0;
};

// The result file "/TestResult.flag" for the control host in command-file mode.
class ResultFile
{
public:
    virtual ~ResultFile() = default;
    // False when the file could not be written.
    virtual bool write(const OutlineResult& result) = 0;
};

// The vehicle's registration data from the result database, the command file or the platform.
class VehicleLookup
{
public:
    virtual ~VehicleLookup() = default;
    // Fills the form's vehicle data and standard values; true when data were taken over (a measurement
    // may start). The vehicle-type text is applied by the caller afterwards.
    virtual bool queryVehicleInfo(MeasureForm& form) = 0;
    // Whether the last platform lookup found the outline-dimension item.
    virtual bool vehicleQueryOk() const = 0;
};

// The interfaces one cycle works with; none may be null.
struct Peripherals
{
    InspectionPlatform* platform = nullptr;
    ResultDatabase* resultDatabase = nullptr;
    LedScreen* led = nullptr;
    Cameras* cameras = nullptr;
    AxleSensor* axles = nullptr;
    ResultFile* resultFile = nullptr;
    VehicleLookup* lookup = nullptr;
};

// Stand-ins for the subsystems not built yet: each logs once that it is missing and answers as a
// device that is not there would (the platform cannot be reached, no vehicle is found, the result
// file cannot be written, the screen and the cameras show nothing).
class UnbuiltPeripherals
{
public:
    UnbuiltPeripherals();
    ~UnbuiltPeripherals();
    Peripherals peripherals() const;

    std::unique_ptr<InspectionPlatform> platform;
    std::unique_ptr<ResultDatabase> resultDatabase;
    std::unique_ptr<LedScreen> led;
    std::unique_ptr<Cameras> cameras;
    std::unique_ptr<AxleSensor> axles;
    std::unique_ptr<ResultFile> resultFile;
    std::unique_ptr<VehicleLookup> lookup;
};

} // namespace workflow
