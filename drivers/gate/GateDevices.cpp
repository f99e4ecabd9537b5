/*
 * Assembles the lane's devices and hands them to the engine. The constructor creates the scanners,
 * distance sensor and light curtain, gives them their locks, waits and sleeper, and keeps raw
 * pointers for the accessors. It then moves ownership into an engine::DeviceSet passed to
 * kestran_, together with the passage lock the engine shares with the side scanners.
 */
#include "drivers/gate/GateDevices.h"

#include "config/IniSettings.h"
#include "config/Keys.h"

namespace gate {

GateDevices::GateDevices(const GateWaits& waits)
{
    auto left = std::make_unique<scanners::ROD4Scanner>(true);
    auto right = std::make_unique<scanners::ROD4Scanner>(false);
    auto front = std::make_unique<scanners::ROD4ScannerFront>();
    // Each side scanner has its own profile lock and shares the passage lock, which the engine
    // also receives below.
    left->setLocks(&locks_.leftProfile, &locks_.passage);
    right->setLocks(&locks_.rightProfile, &locks_.passage);
    for (scanners::ROD4Scanner* side : {left.get(), right.get()}) {
        side->setWaits(waits.scanners);
        // An empty sleeper leaves each device with its own way of waiting.
        if (waits.sleeper)
            side->setSleeper(waits.sleeper);
    }
    front->setWaits(waits.scanners);
    if (waits.sleeper)
        front->setSleeper(waits.sleeper);
    // The distance sensor stands in for the front scanner when that cannot be connected; the light
    // curtain records the kingpin when [V1.0] AxisMeasurePinPos is on.
    auto distanceSensor = std::make_unique<serial::OdsReader>();
    auto lightCurtain = std::make_unique<serial::CmlReader>();
    // Both devices end up in the same DeviceSet, which the engine owns.
    lightCurtain->setDistanceSensor(distanceSensor.get());
    lightCurtain->setWaits(waits.lightCurtain);

    // The raw pointers must be taken before the moves below, which leave the unique_ptrs empty.
    left_ = left.get();
    right_ = right.get();
    front_ = front.get();
    distanceSensor_ = distanceSensor.get();
    lightCurtain_ = lightCurtain.get();
    engine::DeviceSet devices;
    devices.left = std::move(left);
    devices.right = std::move(right);
    devices.front = std::move(front);
    devices.distanceSensor = std::move(distanceSensor);
    devices.lightCurtain = std::move(lightCurtain);

    kestran_.SetWaits(waits.engine);
    if (waits.sleeper)
        kestran_.SetSleeper(waits.sleeper);
    kestran_.SetDevices(std::move(devices), &locks_.passage);
    // The setting is read here, once, at construction.
    kestran_.SetKingpinEnabled(config::SettingBool(config::keys::user::AxisMeasurePinPos));
}

} // namespace gate
