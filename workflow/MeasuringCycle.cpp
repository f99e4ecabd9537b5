/*
 * Runs a vehicle-measuring cycle on a MeasureForm value. It prepares the form for a vehicle,
 * starts a scanner pass on the engine, turns the engine's and the scanners' notifications into
 * lamp, gauge and status changes, then judges and saves the result. Most commands and
 * notifications open a Step, which counts nesting and emits FormChanged once, when the outermost
 * one ends. A command that arrives while a step is still running (delivered by a box's or a wait's
 * event loop) is refused. passOutstanding_ is set by a successful start or an offline test and
 * cleared by endPass, and results or failures that arrive after that are dropped. A 500 ms timer
 * drives the automatic cycle, and the passage lock shared with the engine is only waited for, or
 * held briefly to copy a pass's data.
 */
#include "workflow/MeasuringCycle.h"

#include "engine/Kestran.h"
#include "pass/Devices.h"
#include "sys/WallClock.h"
#include "workflow/Dialogs.h"
#include "workflow/Log.h"
#include "workflow/Session.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace workflow {
namespace {

// Tick period of autoTimer_, which calls AutoCheckTimer.
constexpr int kAutoCheckIntervalMs = 500;

// Engine states the cycle tells apart.
constexpr int kBackgroundReady = 6;
// The engine states named here are compared with the value that UpdateSystemState returns.
constexpr int kStopped = 8;
constexpr int kMeasuring = 9;

// The progress texts of a pass that move the gauge.
const QString kPreprocessing = QStringLiteral("准备预处理数据");
// The evaluation's last word, sent after its result.
const QString kEvaluationDone = QStringLiteral("计算尺寸完成！");

} // namespace

// Worked example: L = 10000, distance = 2000, F = 4000 gives travelled 8000, 8000*80/10000 = 64,
// and a gauge of 36.
int GaugeProgress(int standardLength, int distance, int frontReference)
{
    // A zero or negative standard length would make the division below meaningless, so the gauge
    // stays at 0.
    if (standardLength <= 0)
        return 0;
    // Integer arithmetic, truncating toward zero; a vehicle short of or past its standard length must
    // not drive the gauge off its scale.
    const long long travelled = (long long)standardLength + distance - frontReference;
    // The sum is taken in long long so that neither the sum nor the *80 can overflow int. A
    // negative travelled value gives more than 100 and is clamped to 100, for example travelled
    // -2000 gives 116 and then 100. Any travelled value over 1.25 L goes below 0 and is clamped to
    // 0.
    return int(std::clamp<long long>(100 - travelled * 80 / standardLength, 0, 100));
}

// One command or notification: emits FormChanged when the outermost one ends, so that the window
// applies the form once per step.
class MeasuringCycle::Step
{
public:
    // Nested Steps raise running_ above 1. refusedInsideAnotherStep uses any nonzero depth as its
    // sign that another step is running.
    explicit Step(MeasuringCycle& cycle) : cycle_(cycle) { ++cycle_.running_; }
    ~Step()
    {
        // Only the step that brings the depth back to 0 emits, so a command that calls other
        // Step-opening methods still applies the form once.
        if (--cycle_.running_ == 0)
            emit cycle_.FormChanged();
    }
    // Copying is deleted because each copy would decrement running_ again in its destructor.
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    MeasuringCycle& cycle_;
};

// The timer is only configured here. It starts in StartAutoCheck, and the engine's signals are
// connected only by connectEngine.
MeasuringCycle::MeasuringCycle(Environment environment, QObject* parent)
    : QObject(parent), engine_(environment.engine), passageLock_(environment.passageLock),
      session_(environment.session), dialogs_(environment.dialogs), clock_(environment.clock),
      peripherals_(environment.peripherals)
{
    autoTimer_.setInterval(kAutoCheckIntervalMs);
    connect(&autoTimer_, &QTimer::timeout, this, &MeasuringCycle::AutoCheckTimer);
}

MeasuringCycle::~MeasuringCycle() = default;

// Only the engine's notifications are wired here. The scanner slots (FrontScanning and the others)
// must be connected by the caller.
void MeasuringCycle::connectEngine()
{
    using engine::Kestran;
    connect(&engine_, &Kestran::VehicleIn, this, &MeasuringCycle::VehicleIn);
    connect(&engine_, &Kestran::VehicleOut, this, &MeasuringCycle::VehicleOut);
    connect(&engine_, &Kestran::Processing, this, &MeasuringCycle::Processing);
    connect(&engine_, &Kestran::DataError, this, &MeasuringCycle::DataError);
    connect(&engine_, &Kestran::FileReadFailed, this, &MeasuringCycle::FileReadFailed);
    connect(&engine_, &Kestran::VehicleSpeedIsOverSpeed, this, &MeasuringCycle::VehicleSpeedIsOverSpeed);
    connect(&engine_, &Kestran::ScanComplete, this, &MeasuringCycle::ScanComplete);
}

// The settings are read again through the replaceable source on every call, so each step sees the
// current configuration.
WorkflowSettings MeasuringCycle::settings() const
{
    return settings_();
}

bool MeasuringCycle::quiet() const
{
    // The control host, and the automatic cycle ticking every half second, must never wait on a box.
    return session_.remoteControl || inAutoTick_;
}

// The text always reaches the status line. The box is shown only when quiet() is false.
void MeasuringCycle::information(const QString& title, const QString& text)
{
    status(text);
    if (!quiet())
        dialogs_.information(title, text);
}

void MeasuringCycle::warning(const QString& title, const QString& text)
{
    status(text);
    if (!quiet())
        dialogs_.warning(title, text);
}

void MeasuringCycle::status(const QString& text)
{
    form_.status = text;
}

// The source decides whether prepareNewMeasurement reads the background files again for each
// vehicle.
void MeasuringCycle::setBackgroundReady(BackgroundSource source)
{
    backgroundReady_ = true;
    backgroundSource_ = source;
}

void MeasuringCycle::setAllLamps(Lamp lamp)
{
    form_.leftLamp = form_.frontLamp = form_.rightLamp = lamp;
}

void MeasuringCycle::blink(Lamp& lamp)
{
    // Alternates Blue and Purple on each scan notification. Any other colour, such as Green,
    // becomes Blue first.
    lamp = lamp == Lamp::Blue ? Lamp::Purple : Lamp::Blue;
}

// Returns 0 when the standard length text is empty or not an integer. Callers treat 0 as "no
// standard length" and then leave the gauge alone.
int MeasuringCycle::standardLength() const
{
    bool ok = false;
    const int length = form_.standard.length.text.trimmed().toInt(&ok);
    return ok ? length : 0;
}

// --- the passage ---

void MeasuringCycle::waitForPassageLock()
{
    // With no lock (an engine without devices) there is nothing to wait for.
    if (!passageLock_)
        return;
    // An evaluation holds the lock for seconds; the window keeps turning meanwhile (no operator
    // input: nothing can start while the cycle waits).
    while (!passageLock_->try_lock())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    // The lock is released at once: this only waits until the holder has finished and does not
    // keep the passage.
    passageLock_->unlock();
}

// Resetting while an evaluation holds the lock would change the data it is reading, hence the wait
// first.
void MeasuringCycle::resetPassage()
{
    waitForPassageLock();
    engine_.ResetPassage();
}

// Copies the engine's pass data into a PassSnapshot and the form's 3D view. The lengths are kept
// so that ScanComplete can substitute them for the measured length.
PassSnapshot MeasuringCycle::snapshotPass(bool offline, const std::string& imageName)
{
    PassSnapshot pass;
    pass.offline = offline;
    pass.imageName = QString::fromStdString(imageName);
    // The cloud is filled under the lock but handed to the form only after the lock is released.
    auto cloud = std::make_shared<View3D::Cloud>();
    {
        // The evaluation that sent the result may still be returning; it holds the lock until then.
        std::unique_lock<std::mutex> lock;
        // A default-constructed unique_lock owns nothing. The lock is taken only for a live pass
        // on an engine that has one.
        if (passageLock_ && !offline)
            lock = std::unique_lock(*passageLock_);
        pass.recordPrefix = engine_.RecordPrefix();
        pass.frontLength = engine_.FrontLength();
        pass.kingpinSpan = engine_.KingpinSpan();
        pass.kingpinPosition = engine_.KingpinPosition();
        cloud->left = engine_.LeftProfiles();
        cloud->right = engine_.RightProfiles();
        const auto [width, height, length] = engine_.Dimensions();
        form_.view.length = length;
        form_.view.height = height;
    }
    form_.view.cloud = std::move(cloud);
    return pass;
}

// --- preparing a vehicle ---

bool MeasuringCycle::refusedInsideAnotherStep(const char* command)
{
    // Another command is on the stack and turns the event loop meanwhile (a wait on the platform or
    // the result database, a pause): run now, this one would change the form and the engine under
    // it. The control host's own commands wait their turn in the remote link; this catches one that
    // arrives inside an operator's or the automatic cycle's step.
    if (running_ == 0)
        return false;
    qCWarning(lcWorkflow) << command << "refused: another step of the measuring cycle is still running";
    return true;
}

// A refused command leaves code 14 for the control host and does not touch the form.
void MeasuringCycle::NewMeasurement()
{
    if (refusedInsideAnotherStep("NewMeasurement")) {
        form_.hostStatusCode = 14;
        return;
    }
    Step step(*this);
    prepareNewMeasurement();
}

// Returns false only when the system is not running, the background is missing, or the operator
// declines to end an unfinished pass. Returns true otherwise, even if the engine did not reach the
// waiting state.
bool MeasuringCycle::prepareNewMeasurement()
{
    const WorkflowSettings s = settings();
    // The last vehicle's start time, save button, gauge and axle samples are cleared before any
    // check, so they are gone even when the preparation fails.
    passStartTime_.clear();
    form_.save.enabled = false;
    form_.gauge = 0;
    peripherals_.axles->clearSamples();

    // Fails with code 13. The automatic cycle retries on each tick because prepared_ stays false.
    if (!systemRunning_ || !backgroundReady_) {
        form_.hostStatusCode = 13;
        information(QStringLiteral("提示"), QStringLiteral("设备未启动，或者环境背景未创建？"));
        return false;
    }

    const int state = engine_.UpdateSystemState();
    bool ready = false;
    // An unfinished pass is either the engine still measuring or a pass the cycle started whose
    // result has not come. In quiet mode it is ended without a question.
    if (state == kMeasuring || passOutstanding_) {
        form_.hostStatusCode = 14;
        if (!quiet() && !dialogs_.question(QStringLiteral("请确认"),
                                           QStringLiteral("当前测量没有完成，是否结束当前测量？")))
            return false;
        abortPass();
        setAllLamps(Lamp::Green);
        form_.frontImageShown = form_.rearImageShown = false;
    } else if ((state == kStopped || state == kBackgroundReady) && engine_.StopMeasuring()) {
        ready = true;
        status(QStringLiteral("进入待检状态，点击“开始测量”按键测量！"));
        setAllLamps(Lamp::Green);
        form_.start.enabled = true;
        form_.frontImageShown = form_.rearImageShown = false;
    }

    clearForNextVehicle();

    // Without the platform the serial number is taken locally, one per call, from the daily
    // counter in counterStore_.
    if (!session_.platformConnected) {
        const TakenSerialNumber taken = TakeSerialNumber(session_, clock_.now().date(), counterStore_);
        form_.serialNumber.text = taken.serialNumber;
        form_.start.enabled = true;
    }

    peripherals_.cameras->cancelCapture();
    // The pictures of cameras 1 and 2 are deleted so that the next pass cannot show the last
    // vehicle's pictures. A failed removal is only logged.
    for (int camera : {1, 2}) {
        const QString picture = CameraPicturePath(s.imageDirectory, camera);
        if (QFile::exists(picture) && !QFile::remove(picture))
            qCWarning(lcWorkflow).noquote() << "the last vehicle's picture" << picture << "cannot be removed";
    }
    stored_.clear();

    // Waits for any evaluation still holding the passage lock before the engine resets it.
    resetPassage();
    form_.view.cloud.reset();
    form_.view.preset = View3D::Preset::Front;
    ++form_.view.revision;

    // A failed re-read clears backgroundReady_, so the next prepareNewMeasurement stops with code
    // 13 until a background is set again.
    if (backgroundSource_ == BackgroundSource::Files && !engine_.ReadBackground()) {
        backgroundReady_ = false;
        status(QStringLiteral("读取测量环境背景失败，请确认已保存背景数据"));
    }

    // The plate is the new vehicle's (empty until its data are fetched), never the last one's.
    if (ready)
        if (const std::optional<QString> problem = peripherals_.led->showWaiting(form_.plateNo.text))
            status(*problem);
    // Set even when the engine was not made ready. Only startMeasure clears it.
    prepared_ = true;
    return true;
}

// Stops both side scanners and the front scanner, any of which may be absent (null), and then
// clears the pass flags.
void MeasuringCycle::abortPass()
{
    // Every device leaves the measuring state first: no scan can open a new passage from here on,
    // and the next vehicle is not recorded without a start.
    for (engine::SideScannerDevice* side : {engine_.LeftScanner(), engine_.RightScanner()})
        if (side) {
            side->stopMeasuring();
            side->stopRecording();
        }
    if (engine::FrontScannerDevice* front = engine_.FrontScanner()) {
        front->stopMeasuring();
        front->stopRecording();
    }
    qCInfo(lcWorkflow) << "the pass under way was given up";
    // endPass also clears autoCheckBusy_, so an automatic cycle whose pass was given up resumes on
    // its next tick.
    endPass();
    // An evaluation already under way finishes first: the type change that follows sets what it reads.
    waitForPassageLock();
}

// Empties the vehicle's value fields, re-enables the operator's input fields, and locks those that
// the platform supplies when it is connected. It ends by selecting the first vehicle type in the
// list.
void MeasuringCycle::clearForNextVehicle()
{
    resultImageName_.clear();
    // Both the standard and the measured groups are emptied, including every axle distance field.
    for (ValueFields* values : {&form_.standard, &form_.measured}) {
        for (Field* f :
             {&values->length, &values->width, &values->height, &values->leftFender, &values->rightFender,
              &values->cargoBoxLength, &values->cargoBoxWidth, &values->cargoBoxHeight, &values->totalWeight})
            f->text.clear();
        for (Field& f : values->axisDis)
            f.text.clear();
    }
    for (Field* f : {&form_.plateNo, &form_.plateNoType, &form_.vin, &form_.vehicleType, &form_.vehicleOwner,
                     &form_.checkNo, &form_.standard.length, &form_.standard.width, &form_.standard.height,
                     &form_.standard.cargoBoxLength, &form_.standard.cargoBoxWidth,
                     &form_.standard.leftFender, &form_.standard.rightFender, &form_.standard.totalWeight})
        f->enabled = true;
    for (Field& f : form_.standard.axisDis)
        f.enabled = true;
    form_.checkType.enabled = true;
    if (session_.platformConnected) {
        // The platform fills these.
        for (Field* f :
             {&form_.vehicleOwner, &form_.standard.length, &form_.standard.width, &form_.standard.height,
              &form_.standard.cargoBoxHeight, &form_.standard.cargoBoxLength, &form_.standard.cargoBoxWidth,
              &form_.standard.leftFender, &form_.standard.rightFender})
            f->enabled = false;
        for (Field& f : form_.standard.axisDis)
            f.enabled = false;
    }
    // applyVehicleType then sets the cargo box and fender enabled states again from the type, so
    // it runs after the loops above.
    applyVehicleType(VehicleTypeList().first(), true);
}

// --- vehicle type ---

bool MeasuringCycle::VehicleTypeChange(const QString& text)
{
    // The window applying the form sets the text it already has: that is no change.
    if (text == form_.vehicleType.text)
        return true;
    // Reached only when the text really differs, so a window echoing its own text is never
    // refused.
    if (refusedInsideAnotherStep("VehicleTypeChange"))
        return false;
    Step step(*this);
    // Refusing still opens a Step, so FormChanged makes the window show the type the form kept.
    if (passOutstanding_) {
        qCInfo(lcWorkflow).noquote() << "vehicle type" << text << "refused while" << form_.vehicleType.text
                                     << "is measured";
        return false;
    }
    applyVehicleType(text, true);
    return true;
}

// Applies the current type again without clearing the standard fender and cargo box texts.
void MeasuringCycle::reapplyVehicleType()
{
    Step step(*this);
    applyVehicleType(form_.vehicleType.text, false);
}

// Derives the kind, the kingpin switch and which value groups are shown or editable from the text
// and the current settings. It then pushes the kind and the kingpin switch to the engine.
void MeasuringCycle::applyVehicleType(const QString& text, bool emptyStandardGroups)
{
    const WorkflowSettings s = settings();
    TypeSwitches switches;
    switches.measureCargoBox = s.measureCargoBox;
    switches.measureSideBoards = s.measureSideBoards;
    switches.measureKingpin = s.measureKingpin;
    switches.measureAxles = s.measureAxles;
    switches.platformConnected = session_.platformConnected;
    switches.showingStoredRecord = stored_.showingStoredRecord;
    const TypeSelection t = SelectVehicleType(text, switches);

    form_.vehicleType.text = text;
    // The kingpin is switched off before the measure mode changes and on again only afterwards,
    // according to the new type.
    engine_.SetKingpinEnabled(false);
    for (Field* f :
         {&form_.standard.cargoBoxLength, &form_.standard.cargoBoxWidth, &form_.standard.cargoBoxHeight})
        f->enabled = t.cargoBoxStandardEnabled;
    for (Field* f :
         {&form_.measured.cargoBoxLength, &form_.measured.cargoBoxWidth, &form_.measured.cargoBoxHeight})
        f->enabled = t.cargoBoxShown;
    form_.cargoBoxShown = t.cargoBoxShown;
    form_.standard.leftFender.enabled = form_.standard.rightFender.enabled = t.sideBoardsStandardEnabled;
    form_.sideBoardsShown = t.sideBoardsShown;
    vehicleKind_ = t.kind;
    engine_.SetMeasureMode(t.kind);
    engine_.SetKingpinEnabled(t.kingpin);
    form_.startAxleShown = t.startAxleShown;
    // Only fender and cargo box length and width are emptied. Standard cargo box height keeps its
    // text.
    if (emptyStandardGroups)
        for (Field* f : {&form_.standard.leftFender, &form_.standard.rightFender,
                         &form_.standard.cargoBoxLength, &form_.standard.cargoBoxWidth})
            f->text.clear();
}

bool MeasuringCycle::CheckTypeChange(int index)
{
    // Setting the same index is never refused and only opens a Step.
    if (index != form_.checkType.index && refusedInsideAnotherStep("CheckTypeChange"))
        return false;
    Step step(*this);
    if (passOutstanding_ && index != form_.checkType.index) {
        qCInfo(lcWorkflow) << "inspection kind" << index << "refused while a pass is measured";
        return false;
    }
    form_.checkType.index = index;
    return true;
}

// Settings changes are applied to the current vehicle type without clearing any standard values.
// They are refused while a pass is outstanding.
bool MeasuringCycle::SwitchesChanged()
{
    Step step(*this);
    if (passOutstanding_) {
        qCInfo(lcWorkflow) << "switches take effect with the next vehicle: a pass is measured";
        return false;
    }
    applyVehicleType(form_.vehicleType.text, false);
    return true;
}

bool MeasuringCycle::QueryVehicleInfo()
{
    if (refusedInsideAnotherStep("QueryVehicleInfo"))
        return false;
    Step step(*this);
    return queryVehicleInfo();
}

// Returns false without a lookup while a pass is outstanding. Otherwise it returns what the lookup
// reports.
bool MeasuringCycle::queryVehicleInfo()
{
    if (passOutstanding_) {
        qCInfo(lcWorkflow) << "vehicle data are not fetched while a pass is measured";
        return false;
    }
    const QString type = form_.vehicleType.text;
    const bool taken = peripherals_.lookup->queryVehicleInfo(form_);
    // The lookup wrote the type before the values that belong to it: they stay.
    if (form_.vehicleType.text != type)
        applyVehicleType(form_.vehicleType.text, false);
    return taken;
}

// --- starting a pass ---

void MeasuringCycle::StartMeasure()
{
    if (refusedInsideAnotherStep("StartMeasure")) {
        form_.hostStatusCode = 12;
        return;
    }
    Step step(*this);
    startMeasure();
}

// The checks run in order, and the first failing one returns. These are: pass outstanding (code
// 12), empty vehicle type (code 11), command file, platform lookup and notification, and the
// engine start (code 12).
void MeasuringCycle::startMeasure()
{
    if (passOutstanding_) {
        form_.hostStatusCode = 12;
        qCInfo(lcWorkflow) << "start refused: a pass is already measured";
        return;
    }
    const WorkflowSettings s = settings();
    if (form_.vehicleType.text.trimmed().isEmpty()) {
        form_.hostStatusCode = 11;
        information(QStringLiteral("开始测量"), QStringLiteral("开始测量前，请选择正确的车型！"));
        return;
    }
    // A missing command file only warns and the start goes on. An existing one is removed.
    if (session_.commandFile) {
        QFile command(CommandFilePath(s.commandFolder));
        if (!command.exists())
            warning(QStringLiteral("警告"), QStringLiteral("开始测量前，无法找的到指令信息！"));
        else if (!command.remove())
            qCWarning(lcWorkflow).noquote()
                << "the command file" << command.fileName() << "cannot be removed:" << command.errorString();
    }
    if (session_.platformConnected) {
        if (!peripherals_.lookup->vehicleQueryOk()) {
            information(QStringLiteral("提示"),
                        QStringLiteral("联网测量前必须联网检索到本车辆信息，且确保有外廓尺寸检测项目！"));
            return;
        }
        const InspectionPlatform::Inspection inspection{
            form_.serialNumber.text, s.institutionCode,      session_.lineCode,
            form_.checkNo.text,      form_.plateNoType.text, form_.plateNo.text,
            form_.vin.text,          s.deviceCode,           s.localIp};
        // Only the exact reply "1" from the platform lets the start continue.
        if (peripherals_.platform->notifyInspectionStart(inspection) != QLatin1String("1")) {
            information(QStringLiteral("开始测量"), QStringLiteral("无法联网通知服务器！"));
            return;
        }
    }

    // The start time is recorded, and axle sampling begins, before the engine is asked to start,
    // so the sampling is stopped again if the engine refuses.
    passStartTime_ = clock_.now().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    if (s.measureAxles)
        peripherals_.axles->startSampling();

    // Refreshes the engine's state before StartMeasuring. The returned value is not used.
    engine_.UpdateSystemState();
    if (!engine_.StartMeasuring()) {
        if (s.measureAxles)
            peripherals_.axles->stopSampling();
        form_.hostStatusCode = 12;
        status(QStringLiteral("系统测量遇到问题，请再次尝试启动！"));
        if (!quiet())
            dialogs_.information(
                QStringLiteral("开始测量"),
                QStringLiteral("设备没有准备就绪，无法开始测量。\n请确保上次测量已完成，测试背景已建立！"));
        return;
    }
    // From here a result or failure notification is accepted. prepared_ = false makes the
    // automatic cycle prepare a fresh vehicle after this pass.
    passOutstanding_ = true;
    offlinePass_ = false;
    prepared_ = false;
    form_.start.enabled = false;
    // The type and the inspection kind belong to the pass now.
    form_.vehicleType.enabled = false;
    form_.checkType.enabled = false;
    status(QStringLiteral("系统测量中，请耐心等待..."));
    setAllLamps(Lamp::Blue);
    if (const std::optional<QString> problem = peripherals_.led->showMeasuring(form_.plateNo.text))
        status(*problem);
}

// --- the automatic cycle ---

void MeasuringCycle::StartAutoCheck()
{
    Step step(*this);
    information(QStringLiteral("提示"), QStringLiteral("系统开始侦听控制指令"));
    // Clears a busy flag left from an earlier run, so the first tick can prepare a vehicle.
    autoCheckBusy_ = false;
    autoTimer_.start();
}

void MeasuringCycle::StopAutoCheck()
{
    autoTimer_.stop();
}

// Called every 500 ms by autoTimer_.
void MeasuringCycle::AutoCheckTimer()
{
    // Nothing while a pass of the cycle runs, and nothing inside another command (a box's event loop).
    if (autoCheckBusy_ || running_ > 0)
        return;
    Step step(*this);
    // Makes quiet() true for the whole tick. prepareNewMeasurement therefore ends an unfinished
    // pass without a question, and no box blocks the timer.
    inAutoTick_ = true;
    // One serial number per vehicle: the form is prepared once, then the lookup is tried on every
    // tick until the vehicle's data are there.
    if (prepared_ || prepareNewMeasurement()) {
        // While busy, later ticks return at once. endPass, called from the result, a failure or an
        // abort, clears the flag again.
        if (queryVehicleInfo()) {
            autoCheckBusy_ = true;
            startMeasure();
            // A refused start ends nothing that would clear the flag: the next tick tries again.
            if (!passOutstanding_)
                autoCheckBusy_ = false;
        }
    }
    inAutoTick_ = false;
}

// --- the end of a pass ---

void MeasuringCycle::endPass()
{
    // Every way a pass ends comes here: result, failure, abort and offline test.
    passOutstanding_ = false;
    offlinePass_ = false;
    autoCheckBusy_ = false;
}

bool MeasuringCycle::failPass(const char* what, const QString& text)
{
    // Returns true only when it ended an outstanding pass. Callers use this to skip their own
    // follow-up for a pass already given up.
    if (!passOutstanding_) {
        qCInfo(lcWorkflow) << what << "of a pass given up is dropped";
        return false;
    }
    if (settings().measureAxles)
        peripherals_.axles->stopSampling();
    form_.vehicleType.enabled = false;
    form_.start.enabled = false;
    // Only the next button is enabled, so the operator continues with a new preparation.
    form_.next.enabled = true;
    status(text);
    endPass();
    return true;
}

void MeasuringCycle::DataError()
{
    Step step(*this);
    failPass("DataError", QStringLiteral("测量未完成（DE），请重新测量"));
}

void MeasuringCycle::FileReadFailed()
{
    Step step(*this);
    failPass("FileReadFailed", QStringLiteral("测量未完成（FE），请重新测量"));
}

void MeasuringCycle::VehicleSpeedIsOverSpeed()
{
    Step step(*this);
    if (!failPass("VehicleSpeedIsOverSpeed", QStringLiteral("测量未完成（超过限定车速），请重新测量")))
        return;
    // The LED is asked first, and its problem text is written after the box, so it replaces the
    // failure text on the status line.
    const std::optional<QString> problem = peripherals_.led->showOverSpeed();
    if (!session_.remoteControl)
        dialogs_.information(QStringLiteral("提示"),
                             QStringLiteral("测量未完成（车辆超过限定车速），请重新测量"));
    if (problem)
        status(*problem);
}

void MeasuringCycle::ScanComplete(int length, int width, int height, int leftfender, int rightfender,
                                  int cargoboxwidth, int cargoboxlength, std::string imagename)
{
    Step step(*this);
    // A pass that was aborted or failed has already run endPass, so its late result must not fill
    // the form.
    if (!passOutstanding_) {
        qCInfo(lcWorkflow) << "a result arrived with no pass outstanding (a pass given up): dropped";
        return;
    }
    const WorkflowSettings s = settings();
    // Taking the snapshot locks the passage for a live pass. For an offline pass the lock is not
    // taken.
    lastPass_ = snapshotPass(offlinePass_, imagename);
    resultImageName_ = lastPass_.imageName;

    // The axle evaluation gets the pass's prefix and kingpin data. It fills only the axle distance
    // fields (indices 0 to 3) for which it returned a value.
    if (s.measureAxles) {
        AxleSensor::Pass axlePass;
        axlePass.recordPrefix = lastPass_.recordPrefix;
        axlePass.offline = lastPass_.offline;
        axlePass.vehicleType = form_.vehicleType.text;
        axlePass.startAxle = StartAxisText(form_.startAxis.index);
        axlePass.kingpin = s.measureKingpin;
        axlePass.kingpinPosition = lastPass_.kingpinPosition;
        if (lastPass_.offline)
            for (Field& f : form_.measured.axisDis)
                f.text.clear();
        const AxleSensor::Result axles = peripherals_.axles->evaluatePass(axlePass);
        for (size_t i = 0; i < 4; ++i)
            if (axles.measured[i])
                form_.measured.axisDis[i].text = *axles.measured[i];
        if (!axles.status.isEmpty())
            status(axles.status);
    }

    // The reported length is replaced by the kingpin span or the front length, depending on the
    // settings and the vehicle kind. The replaced value is what the form, the LED text and the
    // judgement use.
    if (s.measureType == 1)
        length = lastPass_.kingpinSpan;
    else if (s.measureMethod == 2 && vehicleKind_ != 3 && vehicleKind_ != 4 && vehicleKind_ != 5 &&
             vehicleKind_ != 15)
        length = lastPass_.frontLength;

    form_.measured.length.text = QString::number(length);
    form_.measured.width.text = QString::number(width);
    form_.measured.height.text = QString::number(height);
    LedScreen::Result led;
    led.summary = QStringLiteral("整车长:%1mm,宽:%2mm,高:%3mm.").arg(length).arg(width).arg(height);

    // Only kinds 0 and 8 receive fender and cargo box values. For every other kind the standard
    // fender texts are emptied.
    if (vehicleKind_ != 0 && vehicleKind_ != 8) {
        form_.standard.leftFender.text.clear();
        form_.standard.rightFender.text.clear();
    } else {
        // Only the left fender value has its sign removed.
        form_.measured.leftFender.text = QString::number(std::abs(leftfender));
        form_.measured.rightFender.text = QString::number(rightfender);
        form_.measured.cargoBoxWidth.text = QString::number(cargoboxwidth);
        form_.measured.cargoBoxLength.text = QString::number(cargoboxlength);
    }

    // The verdicts are computed from the form after all measured texts are written, so they see
    // the substituted length.
    verdicts_ = Judge(JudgeInputFromForm(form_, s.judgeSwitches()));
    const bool standardsGiven = !form_.standard.length.text.isEmpty() &&
                                !form_.standard.width.text.isEmpty() && !form_.standard.height.text.isEmpty();
    // The LED gets a pass or fail state only when results may be shown and all three standard
    // outline values are present.
    if (!s.notShowResult && standardsGiven)
        led.outlinePassed = verdicts_.outline == 1;
    const std::optional<QString> ledProblem = peripherals_.led->showResult(led);

    form_.vehicleType.enabled = false;
    form_.checkType.enabled = false;
    form_.start.enabled = false;
    form_.print.enabled = true;
    form_.save.enabled = true;

    // Switches the 3D view to the top preset. Bumping revision is what marks the view as changed.
    form_.view.preset = View3D::Preset::Top;
    ++form_.view.revision;
    status(QStringLiteral("测量完成，请打印报表"));
    if (ledProblem)
        qCWarning(lcWorkflow).noquote() << "LED screen:" << *ledProblem;

    if (session_.commandFile) {
        if (!peripherals_.resultFile->write(OutlineResultOf(form_, verdicts_)))
            warning(QStringLiteral("警告"), QStringLiteral("系统无法写入测量结果数据！"));
    }

    // The gauge reaches 100 only when it was being driven, that is, when a standard length exists.
    if (standardLength() > 0)
        form_.gauge = 100;
    // Ends the pass last, so the Processing text that follows the result finds no pass
    // outstanding.
    endPass();
}

// --- the offline test ---

void MeasuringCycle::OfflineTest()
{
    if (refusedInsideAnotherStep("OfflineTest"))
        return;
    Step step(*this);
    if (passOutstanding_) {
        qCInfo(lcWorkflow) << "no offline test while a pass is measured";
        return;
    }
    const QString file =
        dialogs_.openFileName(QStringLiteral("打开离线文件"), QString(), QStringLiteral("Datas (*.rec)"));
    // "…$0.rec" loses "0.rec": the pass's prefix. A cancelled dialog leaves no prefix, and the
    // evaluation fails to read its files.
    const QString prefix = file.left(std::max<qsizetype>(0, file.size() - 5));
    // Both flags are set before the evaluation, so its result or failure notification is accepted
    // as an offline pass and the live camera capture is skipped.
    passOutstanding_ = true;
    offlinePass_ = true;
    waitForPassageLock();
    engine_.SetRecordPrefix(prefix);
    engine_.SetVehicleIn(false);
    engine_.SetVehicleWasIn(true);
    engine_.ProcessPass();
    // The evaluation ended with a result or a failure; either way no pass is outstanding now.
    endPass();
    // Re-enabled because ScanComplete and failPass disable the type. The axle samples and the
    // passage are cleared for the next vehicle.
    form_.vehicleType.enabled = true;
    peripherals_.axles->clearSamples();
    resetPassage();
}

// --- live notifications ---

void MeasuringCycle::VehicleIn() {}

void MeasuringCycle::VehicleOut()
{
    // The cameras are triggered only for a live pass. An offline pass, or one already ended, takes
    // no pictures.
    if (!passOutstanding_ || offlinePass_)
        return;
    Step step(*this);
    peripherals_.cameras->captureVehicle();
}

// A text equal to the preprocessing text sets the gauge to 90 during a live pass that has a
// standard length. Every other text only reaches the status line.
void MeasuringCycle::Processing(const QString& info)
{
    // It would replace "测量完成，请打印报表" on the status line.
    if (info == kEvaluationDone && !passOutstanding_) {
        qCDebug(lcWorkflow).noquote() << info;
        return;
    }
    Step step(*this);
    status(info);
    if (info == kPreprocessing && passOutstanding_ && standardLength() > 0)
        form_.gauge = 90;
}

void MeasuringCycle::FrontScanning(int distance)
{
    Step step(*this);
    // Each front scan toggles the front lamp and puts the reported distance on the status line.
    blink(form_.frontLamp);
    const QString text = QStringLiteral("车辆检测中，距离%1mm").arg(distance);
    status(text);
    qCDebug(lcWorkflow).noquote() << text;
}

void MeasuringCycle::LeftScanning(int distance)
{
    Step step(*this);
    const int length = standardLength();
    // The engine's state is queried on each notification. The gauge moves only while it reports
    // measuring and a standard length is known.
    if (length > 0 && engine_.UpdateSystemState() == kMeasuring) {
        form_.gauge = GaugeProgress(length, distance, engine_.FrontReference());
        qCDebug(lcWorkflow).noquote() << QStringLiteral("进入：") << distance;
        qCDebug(lcWorkflow).noquote() << QStringLiteral("进度：") << form_.gauge;
    }
    blink(form_.leftLamp);
}

void MeasuringCycle::RightScanning(int distance)
{
    Q_UNUSED(distance);
    Step step(*this);
    blink(form_.rightLamp);
}

void MeasuringCycle::FrontWaiting()
{
    // Returns before opening a Step, so repeated waiting notifications on an already green lamp
    // emit no FormChanged.
    if (form_.frontLamp == Lamp::Green)
        return;
    Step step(*this);
    form_.frontLamp = Lamp::Green;
}

void MeasuringCycle::LeftWaiting()
{
    if (form_.leftLamp == Lamp::Green)
        return;
    Step step(*this);
    form_.leftLamp = Lamp::Green;
}

void MeasuringCycle::RightWaiting()
{
    if (form_.rightLamp == Lamp::Green)
        return;
    Step step(*this);
    form_.rightLamp = Lamp::Green;
}

// The error code goes to the status line and the warning log. The pass state is not changed.
void MeasuringCycle::FrontSettingError(int code)
{
    Step step(*this);
    const QString text = QStringLiteral("前置雷达设置异常，代码:%1").arg(code);
    status(text);
    qCWarning(lcWorkflow).noquote() << text;
}

// --- saving ---

void MeasuringCycle::savedata()
{
    // Code 7 is reported both when the save is refused inside another step and when there is
    // nothing to save.
    if (refusedInsideAnotherStep("savedata")) {
        form_.hostStatusCode = 7;
        return;
    }
    Step step(*this);
    // The button is disabled until a result is shown; a command of the control host is refused the
    // same way.
    if (!form_.save.enabled) {
        form_.hostStatusCode = 7;
        status(QStringLiteral("检测信息不全，无法保存，请检查！"));
        qCInfo(lcWorkflow) << "save refused: no result to save";
        return;
    }
    // The save step works against the injected session, dialogs, clock, platform, result database
    // and the configured connection name.
    SaveDependencies deps{session_,   dialogs_, clock_, *peripherals_.platform, *peripherals_.resultDatabase,
                          connection_};
    // Uses the prefix and image name of the pass last completed, not the engine's current ones,
    // which a reset may already have cleared.
    lastSave_ = SaveMeasurement(form_, SavedPass{lastPass_.recordPrefix, resultImageName_}, settings(), deps);
    form_.hostStatusCode = lastSave_.hostStatusCode;
    if (!lastSave_.status.isEmpty())
        status(lastSave_.status);
    if (lastSave_.stored)
        stored_ = *lastSave_.stored;
    // The verdicts are replaced only on these two outcomes. Every other outcome keeps those of
    // ScanComplete.
    if (lastSave_.result == SaveOutcome::Result::Saved ||
        lastSave_.result == SaveOutcome::Result::InsertFailed)
        verdicts_ = lastSave_.verdicts;
}

} // namespace workflow
