#pragma once

#include <QObject>

#include <functional>

namespace aux {
class WeighingDevice;
}
namespace engine {
class Kestran;
}
namespace workflow {
class MeasuringCycle;
}

namespace ui {

class SystemSettingPage;

// What a change on the settings page does in the running station besides writing its key. The page
// calls these after the key is stored; the new values of everything else are read afresh by whoever
// needs them (the cycle at its next step, the devices at their next start).
//
// User-interface thread.
class SettingsEffects
{
public:
    virtual ~SettingsEffects() = default;
    // [LED] LimitVelocity: the engine judges the next pass by it.
    virtual void speedLimitChanged(float mmPerSecond) = 0;
    // V1.0/AxisMeasurePinPos: the engine's and the cycle's kingpin flags.
    virtual void kingpinSwitched(bool on) = 0;
    // V1.0/MeasureFender, MeasureCargobox or CheckAxisDisatnce: the value groups the vehicle type shows.
    virtual void valueGroupsSwitched() = 0;
    // V1.0/MeasureWeight and CheckWeight after either changed: the weighing device reads while both
    // are on.
    virtual void weighingSwitched(bool measureWeight, bool automaticReading) = 0;
    // V1.0/AutoCheck.
    virtual void autoCheckSwitched(bool on) = 0;
};

// The station's effects: the engine at once; the measuring cycle once the window has one; the
// weighing device through the hook `weighing`.
class StationSettingsEffects final : public QObject, public SettingsEffects
{
    Q_OBJECT
public:
    explicit StationSettingsEffects(engine::Kestran& engine, QObject* parent = nullptr);

    // The window's measuring cycle; null while it has none.
    void setCycle(workflow::MeasuringCycle* cycle) { cycle_ = cycle; }

    // The weighing device's hook, filled by its owner (for the serial weighing device: its
    // apply(measureWeight, automaticReading)); until then a switch only writes its keys.
    std::function<void(bool measureWeight, bool automaticReading)> weighing;

    void speedLimitChanged(float mmPerSecond) override;
    // With a cycle the flag follows the vehicle type (set for trailers only), refused while a pass
    // is measured; without one the engine takes the switch as it is, as at the window's start.
    void kingpinSwitched(bool on) override;
    void valueGroupsSwitched() override;
    void weighingSwitched(bool measureWeight, bool automaticReading) override;
    // On: the automatic cycle starts when the backgrounds are ready and nothing is measured (else
    // when they next become ready); off: it stops.
    void autoCheckSwitched(bool on) override;

private:
    engine::Kestran& engine_;
    workflow::MeasuringCycle* cycle_ = nullptr;
};

// The window's weighing device, wired to the settings page: the page's two switches start and stop it
// (it reads while both are on), and every weight it reads shows in the page's edit_Weight. Both must
// outlive the connection (the window owns all three).
void ConnectWeighingDevice(aux::WeighingDevice& device, StationSettingsEffects& effects,
                           SystemSettingPage& page);

} // namespace ui
