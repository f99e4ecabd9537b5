#pragma once

#include "workflow/Judgement.h"
#include "workflow/MeasureForm.h"
#include "workflow/Peripherals.h"
#include "workflow/SaveRecord.h"
#include "workflow/SerialNumbers.h"
#include "workflow/WorkflowSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace engine {
class Kestran;
}
namespace sys {
class WallClock;
}

namespace workflow {

class Dialogs;
struct Session;

// What the cycle took from the engine when a pass's result arrived, before anything could reset the
// passage: the pass's recording, the lengths that may replace the outline length, the kingpin and the
// result views' name.
struct PassSnapshot
{
    QString recordPrefix;
    int frontLength = 0;
    int kingpinSpan = 0;
    int kingpinPosition = 0;
    QString imageName;
    bool offline = false;
};

// The gauge while a vehicle enters: 100 - (L + distance - F) * 80 / L in integer arithmetic, with L the
// standard length and F the front scanner's distance to the side scanners' plane, kept to 0…100.
int GaugeProgress(int standardLength, int distance, int frontReference);

// The measuring cycle of the operator's window as plain code: preparing a vehicle (NewMeasurement),
// starting a pass (StartMeasure), the automatic cycle, the engine's and the scanners' notifications,
// the result, the vehicle type and the save step. It reads and writes the measuring screen as a value
// (form()); after every step it emits FormChanged and the window applies the form to its widgets.
//
// Threading: everything runs on the user-interface thread. The engine and the scanners emit from
// their acquisition threads; connect their signals to the slots of the same names (queued by Qt, as
// the cycle lives on the user-interface thread). The passage lock is taken only to copy the engine's
// pass data (briefly, when a result arrives) and waited for with the event loop turning.
//
// Message boxes go through Dialogs and are shown only outside remote control mode and outside the
// automatic cycle's ticks; the status line carries their text in every mode.
class MeasuringCycle : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        engine::Kestran& engine;
        // The passage lock the side scanners share with the engine; null for an engine without devices.
        std::mutex* passageLock = nullptr;
        Session& session;
        Dialogs& dialogs;
        const sys::WallClock& clock;
        Peripherals peripherals;
    };

    // Where the background of the side scanners came from: a build (from the lane geometry or from
    // live scans) stays for every vehicle; one read from the files is read again for each.
    enum class BackgroundSource { Built, Files };

    explicit MeasuringCycle(Environment environment, QObject* parent = nullptr);
    ~MeasuringCycle() override;

    MeasureForm& form() { return form_; }
    const MeasureForm& form() const { return form_; }

    // Replaceable sources (tests): the settings read at every step, where the daily counter is kept,
    // the database connection of the save step.
    void setSettingsSource(std::function<WorkflowSettings()> source) { settings_ = std::move(source); }
    void setCounterStore(CounterStore store) { counterStore_ = store; }
    void setDatabaseConnection(const QString& name) { connection_ = name; }

    // --- state the window's other slots keep (system start and stop, the background) ---
    void setSystemRunning(bool running) { systemRunning_ = running; }
    bool systemRunning() const { return systemRunning_; }
    void setBackgroundReady(BackgroundSource source);
    void clearBackground() { backgroundReady_ = false; }
    bool backgroundReady() const { return backgroundReady_; }
    // Record browsing shows a stored record.
    void setShowingStoredRecord(bool showing) { showingStoredRecord_ = showing; }

    // --- what the cycle knows ---
    // A pass was started (or an offline pass evaluated) and its result or failure has not arrived.
    bool passOutstanding() const { return passOutstanding_; }
    // The automatic cycle has started a pass that has not ended.
    bool autoCheckBusy() const { return autoCheckBusy_; }
    bool autoCheckRunning() const { return autoTimer_.isActive(); }
    int vehicleKind() const { return vehicleKind_; }
    const Verdicts& verdicts() const { return verdicts_; }
    const QString& passStartTime() const { return passStartTime_; }
    const QString& resultImageName() const { return resultImageName_; }
    const PassSnapshot& lastPass() const { return lastPass_; }
    bool showingStoredRecord() const { return showingStoredRecord_; }
    const StoredRecordView& storedRecord() const { return storedRecord_; }
    const SaveOutcome& lastSave() const { return lastSave_; }

    // Connects the engine's notifications to the slots of the same names.
    void connectEngine();

public slots:
    // --- the operator's and the control host's commands ---
    void NewMeasurement();
    void StartMeasure();
    void savedata();
    // The operator's offline test: a recorded pass chosen in the file dialog is evaluated again.
    void OfflineTest();
    // Fetches the vehicle data (result database, command file or platform); true when they were taken.
    bool QueryVehicleInfo();
    // Edit-text change of the vehicle type: kind, value groups, trailer handling. Refused (false,
    // the form keeps the type) while a pass is outstanding.
    bool VehicleTypeChange(const QString& text);
    // The inspection kind (0 in use, 1 new vehicle); refused while a pass is outstanding.
    bool CheckTypeChange(int index);

    // --- the automatic cycle ---
    // Both backgrounds are ready and V1.0/AutoCheck is on: tell the operator and tick every 500 ms.
    void StartAutoCheck();
    void StopAutoCheck();
    void AutoCheckTimer();

    // --- the engine ---
    void VehicleIn();
    void VehicleOut();
    void Processing(const QString& info);
    void DataError();
    void FileReadFailed();
    void VehicleSpeedIsOverSpeed();
    void ScanComplete(int length, int width, int height, int leftfender, int rightfender, int cargoboxwidth,
                      int cargoboxlength, std::string imagename);

    // --- the scanners ---
    void FrontScanning(int distance);
    void LeftScanning(int distance);
    void RightScanning(int distance);
    void FrontWaiting();
    void LeftWaiting();
    void RightWaiting();
    void FrontSettingError(int code);

signals:
    // The form changed: apply it to the widgets.
    void FormChanged();

private:
    class Step;
    WorkflowSettings settings() const;
    bool quiet() const;
    void information(const QString& title, const QString& text);
    void warning(const QString& title, const QString& text);
    void status(const QString& text);
    bool prepareNewMeasurement();
    void abortPass();
    void clearForNextVehicle();
    void applyVehicleType(const QString& text, bool emptyStandardGroups);
    void endPass();
    bool failPass(const char* what, const QString& text);
    void setAllLamps(Lamp lamp);
    void blink(Lamp& lamp);
    int standardLength() const;
    void waitForPassageLock();
    void resetPassage();
    PassSnapshot snapshotPass(bool offline, const std::string& imageName);

    engine::Kestran& engine_;
    std::mutex* passageLock_;
    Session& session_;
    Dialogs& dialogs_;
    const sys::WallClock& clock_;
    Peripherals peripherals_;
    std::function<WorkflowSettings()> settings_ = ReadWorkflowSettings;
    CounterStore counterStore_ = StoreCounterSetting;
    QString connection_ = QString::fromLatin1(QSqlDatabase::defaultConnection);

    MeasureForm form_;
    bool systemRunning_ = false;
    bool backgroundReady_ = false;
    BackgroundSource backgroundSource_ = BackgroundSource::Built;

    QString passStartTime_;
    QString resultImageName_;
    bool passOutstanding_ = false;
    bool offlinePass_ = false;
    PassSnapshot lastPass_;
    int vehicleKind_ = 0;
    Verdicts verdicts_;
    bool showingStoredRecord_ = false;
    StoredRecordView storedRecord_;
    SaveOutcome lastSave_;

    // The automatic cycle.
    QTimer autoTimer_;
    bool autoCheckBusy_ = false;
    // A NewMeasurement has prepared the form and no pass has started since: the automatic cycle
    // does not take another serial number.
    bool prepared_ = false;
    bool inAutoTick_ = false;
    // Depth of the commands running (a box's event loop may deliver another command).
    int running_ = 0;
};

} // namespace workflow
