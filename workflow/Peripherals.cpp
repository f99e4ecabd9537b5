/*
 * Implements the seven peripheral interfaces as objects that do nothing, plus helpers that turn
 * form values into the shapes those interfaces take. Each of these objects owns a Missing tracker,
 * which warns on its first call and logs later calls at debug level only. Each one answers as an
 * absent device would: a failure text, no notice, no result, or false. UnbuiltPeripherals owns one
 * of each and gives out raw pointers in a Peripherals bundle, so it must outlive every bundle
 * taken from it.
 */
#include "workflow/Peripherals.h"

#include "workflow/Log.h"
#include "workflow/MeasureForm.h"

namespace workflow {
namespace {

// Says once per stand-in that its subsystem is missing; later calls go to the debug log only.
class Missing
{
public:
    // Only the pointer is kept, so the text must outlive the tracker; every caller here passes a
    // string literal.
    explicit Missing(const char* what) : what_(what) {}
    void note(const char* call)
    {
        // Only the first call on this tracker reaches the warning level, and it names the call
        // that came first.
        if (!said_)
            qCWarning(lcWorkflow).nospace() << "not built into this station yet, " << what_ << ": " << call
                                            << " and every later call do nothing";
        else
            qCDebug(lcWorkflow).nospace() << "not built, " << what_ << ": " << call << " does nothing";
        // Set after logging, so the first call still sees false and warns.
        said_ = true;
    }

private:
    const char* what_;
    bool said_ = false;
};

// What the platform link answers when it cannot reach the platform.
const QString kCannotConnect = QStringLiteral("不能连接服务器");

// Every upload answers kCannotConnect, never "1", so callers that compare against "1" always take
// their failure branch.
class UnbuiltPlatform final : public InspectionPlatform
{
public:
    QString notifyInspectionStart(const Inspection&) override
    {
        return fail("the start notification (18C55)");
    }
    QString uploadResults(const Inspection&, const Results&) override { return fail("the results (18C81)"); }
    QString uploadPhoto(const Inspection&, const QByteArray&, const QDateTime&) override
    {
        return fail("the photo (18C63)");
    }
    QString notifyInspectionEnd(const Inspection&) override { return fail("the end notification (18C58)"); }

private:
    // All four calls share one tracker, so the platform link warns once in total, not once per
    // kind of call.
    QString fail(const char* call)
    {
        missing_.note(call);
        return kCannotConnect;
    }
    // Each device object has its own tracker, so each absent device warns once on its own.
    Missing missing_{"the supervision platform link"};
};

class UnbuiltResultDatabase final : public ResultDatabase
{
public:
    // Returning nothing means "written" under the interface's contract, so the save shows no
    // result-database notice.
    std::optional<Notice> writeResults(const Results&) override
    {
        missing_.note("writing the results");
        return std::nullopt;
    }

private:
    Missing missing_{"the result database link"};
};

class UnbuiltLed final : public LedScreen
{
public:
    // Returning nothing means the screen took the text, so no status line is produced.
    std::optional<QString> showWaiting(const QString&) override { return note("the waiting text"); }
    std::optional<QString> showMeasuring(const QString&) override { return note("the speed warning"); }
    std::optional<QString> showResult(const Result&) override { return note("the result"); }
    std::optional<QString> showOverSpeed() override { return note("the over-speed text"); }

private:
    std::optional<QString> note(const char* call)
    {
        missing_.note(call);
        return std::nullopt;
    }
    Missing missing_{"the LED screen"};
};

class UnbuiltCameras final : public Cameras
{
public:
    void captureVehicle() override { missing_.note("taking the pictures"); }
    void cancelCapture() override { missing_.note("cancelling a capture"); }

private:
    Missing missing_{"the cameras"};
};

class UnbuiltAxles final : public AxleSensor
{
public:
    void startSampling() override { missing_.note("sampling"); }
    void stopSampling() override { missing_.note("stopping the sampling"); }
    void clearSamples() override { missing_.note("clearing the samples"); }
    // A default Result has all four distances empty, which leaves the form's fields as they are,
    // and an empty status.
    Result evaluatePass(const Pass&) override
    {
        missing_.note("evaluating a pass");
        return {};
    }

private:
    Missing missing_{"the axle-distance sensor"};
};

class UnbuiltResultFile final : public ResultFile
{
public:
    // False tells the caller the file could not be written.
    bool write(const OutlineResult&) override
    {
        missing_.note("writing the result file");
        return false;
    }

private:
    Missing missing_{"the result file for the control host"};
};

class UnbuiltLookup final : public VehicleLookup
{
public:
    // False means no data were taken over, so no measurement may start.
    bool queryVehicleInfo(MeasureForm&) override
    {
        missing_.note("fetching the vehicle data");
        return false;
    }
    bool vehicleQueryOk() const override { return false; }

private:
    Missing missing_{"the vehicle data lookup"};
};

} // namespace

// Copies the form's texts unchanged and the integer verdicts as they are (1 pass, 0 fail).
OutlineResult OutlineResultOf(const MeasureForm& f, const Verdicts& v)
{
    OutlineResult r;
    r.measuredLength = f.measured.length.text;
    r.measuredWidth = f.measured.width.text;
    r.measuredHeight = f.measured.height.text;
    r.standardLength = f.standard.length.text;
    r.standardWidth = f.standard.width.text;
    r.standardHeight = f.standard.height.text;
    r.lengthVerdict = v.length;
    r.widthVerdict = v.width;
    r.heightVerdict = v.height;
    // Indices 0 to 3 hold the distances between axles 1–2 to 4–5; the form is read at exactly
    // these four.
    for (size_t i = 0; i < 4; ++i)
        r.measuredAxisDis[i] = f.measured.axisDis[i].text;
    return r;
}

QString PlatformOutlineVerdict(int verdict)
{
    // Any value other than 1 maps to "2": 0 gives "2", and so would an unexpected 5.
    return verdict == 1 ? QStringLiteral("1") : QStringLiteral("2");
}

QString PlatformKerbMassVerdict(int verdict)
{
    // The number is written as it is: 0 gives "0" (not judged), 2 gives "2".
    return QString::number(verdict);
}

UnbuiltPeripherals::UnbuiltPeripherals()
    : platform(std::make_unique<UnbuiltPlatform>()),
      resultDatabase(std::make_unique<UnbuiltResultDatabase>()), led(std::make_unique<UnbuiltLed>()),
      cameras(std::make_unique<UnbuiltCameras>()), axles(std::make_unique<UnbuiltAxles>()),
      resultFile(std::make_unique<UnbuiltResultFile>()), lookup(std::make_unique<UnbuiltLookup>())
{
}

UnbuiltPeripherals::~UnbuiltPeripherals() = default;

// The pointers do not own anything; they stay valid only while this object and its members are
// unchanged.
Peripherals UnbuiltPeripherals::peripherals() const
{
    return {platform.get(), resultDatabase.get(), led.get(),   cameras.get(),
            axles.get(),    resultFile.get(),     lookup.get()};
}

} // namespace workflow
