// System start and stop, and the scanner lamps that follow the devices. The cycle keeps whether the
// devices run (a new measurement needs them).
#include "config/IniSettings.h"
#include "config/Keys.h"
#include "drivers/gate/GateDevices.h"
#include "engine/Kestran.h"
#include "resources/Resources.h"
#include "sys/WallClock.h"
#include "ui/main/Log.h"
#include "ui/main/NoFramMain.h"
#include "widgets/EventLoopPause.h"
#include "workflow/Dialogs.h"
#include "workflow/MeasuringCycle.h"
#include "workflow/Session.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QToolButton>

namespace ui {

using workflow::Lamp;

void NoFramMain::connectSystem()
{
    connect(form_.tb_SystemInit, &QToolButton::clicked, this, &NoFramMain::VSSystemInit);
    gate::GateDevices& d = *devices_;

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
    QCoreApplication::sendPostedEvents(cycle_.get(), QEvent::MetaCall);
    widgets::PauseKeepingEventLoop(context_.pauses.afterShutdownMs);
    if (kestran().UpdateSystemState() != 1) {
        setStatus(QStringLiteral("系统关闭时遇到问题！"));
        return;
    }
    setLamps(Lamp::Red, Lamp::Red, Lamp::Red);
    setStatus(QStringLiteral("系统已关闭！"));
    showSystemButton(false);
    cycle_->setSystemRunning(false);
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
    if (cycle_->systemRunning()) {
        stopDevices(false);
        deviceOperationRunning_ = false;
        return;
    }

    setStatus(QStringLiteral("系统启动中..."));
    engine::Kestran& engine = kestran();
    engine.Shutdown();
    // The light curtain is connected only when kingpin measurement is on at all; which pass measures the
    // kingpin is the vehicle type's choice again once the devices run.
    engine.SetKingpinEnabled(config::SettingBool(config::keys::user::AxisMeasurePinPos));
    cycle_->setSystemRunning(engine.SystemInit());
    cycle_->reapplyVehicleType();
    if (engine.UpdateSystemState() == 3) {
        setLamps(Lamp::Green, Lamp::Green, Lamp::Green);
        setStatus(QStringLiteral("系统启动成功！"));
        showSystemButton(true);
    } else {
        auto colour = [](bool up) { return up ? Lamp::Green : Lamp::Red; };
        setLamps(colour(engine.LeftReady()), colour(engine.FrontReady() || engine.DistanceSensorPresent()),
                 colour(engine.RightReady()));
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
