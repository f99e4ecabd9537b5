/*
 * Runs the window's background commands and reports each outcome as signals for the window to
 * show. A build clears both side flags, then asks the engine to build. Each side scanner's
 * BackgroundOK reaches LeftBackgroundOk or RightBackgroundOk and sets that side's flag through
 * sideReady. Only when both flags are set are the background announced as made and the measuring
 * buttons enabled. Reading the saved files is refused while a build or a measurement is running.
 */
#include "ui/calibration/BackgroundWorkflow.h"

#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/scanners/ROD4Scanner.h"
#include "engine/Kestran.h"
#include "pass/Devices.h"
#include "ui/calibration/Log.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

namespace calibration {

BackgroundWorkflow::BackgroundWorkflow(engine::Kestran& engine, workflow::Dialogs& dialogs,
                                       const workflow::Session& session,
                                       std::function<bool()> backgroundReady, QObject* parent)
    : QObject(parent), engine_(engine), dialogs_(dialogs), session_(session),
      backgroundReady_(std::move(backgroundReady))
{
}

// UniqueConnection lets a second call leave one connection per scanner, not two; a null scanner is
// skipped.
void BackgroundWorkflow::connectScanners(scanners::ROD4Scanner* left, scanners::ROD4Scanner* right)
{
    // Queued also from this thread: a geometry background completes inside BuildBackground, and the
    // build's own steps come first.
    if (left)
        connect(left, &scanners::ROD4Scanner::BackgroundOK, this, &BackgroundWorkflow::LeftBackgroundOk,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    if (right)
        connect(right, &scanners::ROD4Scanner::BackgroundOK, this, &BackgroundWorkflow::RightBackgroundOk,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
}

void BackgroundWorkflow::VSSystemBuildBackground()
{
    // Only in the acquiring state; in any other state the command is silently dropped.
    if (engine_.UpdateSystemState() != engine::kStateAcquiring)
        return;
    // Declining the question leaves the flags, lamps and buttons as they were.
    if (backgroundReady() && !session_.remoteControl &&
        !dialogs_.question(QStringLiteral("请确认"), kRebuildQuestion))
        return;
    emit backgroundCleared();
    // Reset before the build, so only completions of this build can make both flags true again.
    leftBackgroundOk_ = false;
    rightBackgroundOk_ = false;
    emit statusText(kBuilding);
    emit measuringButtonsEnabled(false);
    // Completions are queued, so even one raised inside this call is handled after
    // saveEnabled(false) below.
    engine_.BuildBackground();
    emit saveEnabled(false);
}

void BackgroundWorkflow::LeftBackgroundOk()
{
    sideReady(true);
}

void BackgroundWorkflow::RightBackgroundOk()
{
    sideReady(false);
}

void BackgroundWorkflow::sideReady(bool left)
{
    if (left) {
        leftBackgroundOk_ = true;
        emit leftLampGreen();
    } else {
        rightBackgroundOk_ = true;
        emit rightLampGreen();
    }
    // One side alone only lights its lamp; the announcements wait for the other side.
    if (!leftBackgroundOk_ || !rightBackgroundOk_)
        return;
    emit backgroundMade(false);
    emit statusText(kBuilt);
    emit measuringButtonsEnabled(true);
    // A zero setting leaves the automatic cycle idle.
    if (config::SettingInt(config::keys::user::AutoCheck) != 0)
        emit automaticCycleReady();
}

bool BackgroundWorkflow::VSSystemReadBackground()
{
    const int state = engine_.UpdateSystemState();
    // These two states are refused with a log line and no signal.
    if (state == engine::kStateBuildingBackground || state == engine::kStateMeasuring) {
        qCInfo(lcCalibration) << "the background files are not read in system state" << state;
        return false;
    }
    if (engine_.ReadBackground()) {
        emit backgroundMade(true);
        emit statusText(kRead);
        emit measuringButtonsEnabled(true);
        return true;
    }
    // A failed read clears the background state but leaves the measuring buttons as they were.
    emit backgroundCleared();
    emit statusText(kReadFailed);
    return false;
}

} // namespace calibration
