/*
 * Turns changes on the system settings page into calls on the engine, the measuring cycle or the
 * weighing device. While cycle_ is set, switch changes go to the cycle; without it, the kingpin
 * switch goes straight to the engine. ConnectWeighingDevice supplies the weighing callback and
 * routes the weights it reads to the page.
 */
#include "ui/admin/SettingsEffects.h"

#include "devices/aux/WeighingDevice.h"
#include "engine/Kestran.h"
#include "ui/admin/Log.h"
#include "ui/admin/SystemSettingPage.h"
#include "workflow/MeasuringCycle.h"

namespace ui {

StationSettingsEffects::StationSettingsEffects(engine::Kestran& engine, QObject* parent)
    : QObject(parent), engine_(engine)
{
}

void StationSettingsEffects::speedLimitChanged(float mmPerSecond)
{
    engine_.SetSpeedLimit(mmPerSecond);
}

void StationSettingsEffects::kingpinSwitched(bool on)
{
    if (cycle_)
        cycle_->SwitchesChanged();
    else
        engine_.SetKingpinEnabled(on);
}

void StationSettingsEffects::valueGroupsSwitched()
{
    if (cycle_)
        cycle_->SwitchesChanged();
}

void StationSettingsEffects::weighingSwitched(bool measureWeight, bool automaticReading)
{
    if (weighing)
        weighing(measureWeight, automaticReading);
    else
        qCInfo(lcAdmin) << "no weighing device to" << (measureWeight && automaticReading ? "start" : "stop");
}

void StationSettingsEffects::autoCheckSwitched(bool on)
{
    if (!cycle_)
        return;
    if (!on) {
        cycle_->StopAutoCheck();
        return;
    }
    // Auto check starts only when the background is ready, no pass is outstanding and a check is
    // not already running; otherwise switching it on does nothing for now.
    if (cycle_->backgroundReady() && !cycle_->passOutstanding() && !cycle_->autoCheckRunning())
        cycle_->StartAutoCheck();
}

void ConnectWeighingDevice(aux::WeighingDevice& device, StationSettingsEffects& effects,
                           SystemSettingPage& page)
{
    // The lambda captures device by reference, so the device must outlive effects.weighing.
    effects.weighing = [&device](bool measureWeight, bool automaticReading) {
        if (device.apply(measureWeight, automaticReading))
            qCInfo(lcAdmin) << "weighing device reads";
        else if (measureWeight && automaticReading)
            qCWarning(lcAdmin) << "weighing device cannot read: check V1.0/WeightComPort and WeightBaud";
    };
    // The weights come from the reader's thread.
    QObject::connect(&device, &aux::WeighingDevice::weightRead, &page, &SystemSettingPage::showWeight,
                     Qt::QueuedConnection);
}

} // namespace ui
