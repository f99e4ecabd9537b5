// System start and stop, and the scanner lamps that follow the devices.
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "resources/Resources.h"
#include "sys/WallClock.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "ui/main/ScannerLamps.h"
#include "widgets/EventLoopPause.h"
#include "workflow/Dialogs.h"
#include "workflow/Session.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

namespace ui {

void NoFramMain::connectSystem()
{
    lamps_ = new ScannerLamps(form_.tb_LeftScaner, form_.tb_FrontScaner, form_.tb_RightScaner, this);
    connect(form_.tb_SystemInit, &QToolButton::clicked, this, &NoFramMain::VSSystemInit);

    // The scanners notify from their acquisition threads; the lamps follow on this thread.
    gate::GateDevices& d = *devices_;
    connect(d.left(), &scanners::ROD4Scanner::Scanning, lamps_, &ScannerLamps::leftScanned);
    connect(d.right(), &scanners::ROD4Scanner::Scanning, lamps_, &ScannerLamps::rightScanned);
    connect(d.front(), &scanners::ROD4ScannerFront::Scanning, lamps_, &ScannerLamps::frontScanned);
    connect(d.left(), &scanners::ROD4Scanner::Waiting, lamps_, &ScannerLamps::leftWaiting);
    connect(d.right(), &scanners::ROD4Scanner::Waiting, lamps_, &ScannerLamps::rightWaiting);
    connect(d.front(), &scanners::ROD4ScannerFront::Waiting, lamps_, &ScannerLamps::frontWaiting);

    // The light curtain's start-up problems: a box for the operator; under remote control nothing
    // modal may stand in the way, so the status line.
    connect(&d.kestran(), &engine::Kestran::DeviceWarning, this,
            [this](const QString& title, const QString& text) {
                if (session().remoteControl)
                    setStatus(QString(text).replace(u'\n', u' '));
                else
                    dialogs().information(title, text);
            });
}

void NoFramMain::showSystemButton(bool running)
{
    form_.tb_SystemInit->setText(running ? QStringLiteral("系统关闭") : QStringLiteral("系统启动"));
    form_.tb_SystemInit->setIcon(QIcon(running ? resources::kTurnOff : resources::kTurnOn));
    form_.tb_SystemInit->setChecked(running);
    form_.tb_BuildBackground->setEnabled(running);
}

void NoFramMain::syncClockWithPlatform()
{
    if (!context_.serverTime) {
        qCDebug(lcWindow) << "no platform link: the PC clock is not synchronised";
        return;
    }
    const std::optional<QDateTime> serverTime =
        context_.serverTime(config::SettingText(config::keys::user::LocalIP));
    if (!serverTime)
        return;
    QString error;
    if (!clock().set(*serverTime, &error))
        qCWarning(lcWindow).noquote() << "the PC clock cannot be set to the platform's time:" << error;
}

void NoFramMain::stopDevices(bool fromShutdownCommand)
{
    setStatus(QStringLiteral("系统关闭中..."));
    kestran().Shutdown();
    // The scanners' threads have ended: notifications still queued from them must not repaint the lamps
    // after they turned red.
    QCoreApplication::sendPostedEvents(lamps_, QEvent::MetaCall);
    widgets::PauseKeepingEventLoop(context_.pauses.afterShutdownMs);
    if (kestran().UpdateSystemState() != 1) {
        setStatus(QStringLiteral("系统关闭时遇到问题！"));
        return;
    }
    lamps_->setAll(ScannerLamps::Colour::Red);
    setStatus(QStringLiteral("系统已关闭！"));
    showSystemButton(false);
    state_.systemRunning = false;
    if (fromShutdownCommand)
        form_.tb_SystemInit->setEnabled(true);
}

void NoFramMain::VSSystemInit()
{
    // The devices' waits keep the event loop turning: a second start (a click held back until then, or
    // a command of the control host) must not run inside the first.
    if (deviceOperationRunning_) {
        qCInfo(lcWindow) << "system start or stop already running";
        return;
    }
    deviceOperationRunning_ = true;
    syncClockWithPlatform();
    if (state_.systemRunning) {
        stopDevices(false);
        deviceOperationRunning_ = false;
        return;
    }

    setStatus(QStringLiteral("系统启动中..."));
    engine::Kestran& engine = kestran();
    engine.Shutdown();
    state_.systemRunning = engine.SystemInit();
    if (engine.UpdateSystemState() == 3) {
        lamps_->setAll(ScannerLamps::Colour::Green);
        setStatus(QStringLiteral("系统启动成功！"));
        showSystemButton(true);
    } else {
        using Colour = ScannerLamps::Colour;
        auto colour = [](bool up) { return up ? Colour::Green : Colour::Red; };
        lamps_->set(ScannerLamps::Lamp::Front, colour(engine.FrontReady() || engine.DistanceSensorPresent()));
        lamps_->set(ScannerLamps::Lamp::Left, colour(engine.LeftReady()));
        lamps_->set(ScannerLamps::Lamp::Right, colour(engine.RightReady()));
        showSystemButton(false);
        setStatus(QStringLiteral("系统启动遇到问题，请再次尝试启动！"));
        qCWarning(lcWindow).noquote() << "the devices did not start:" << engine.InitError();
    }
    deviceOperationRunning_ = false;
}

void NoFramMain::VSSystemSystemShutdown()
{
    if (deviceOperationRunning_) {
        qCInfo(lcWindow) << "system start or stop already running";
        return;
    }
    deviceOperationRunning_ = true;
    stopDevices(true);
    deviceOperationRunning_ = false;
}

} // namespace ui
