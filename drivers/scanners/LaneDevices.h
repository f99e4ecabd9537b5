#pragma once

#include "drivers/scanners/ROD4Scanner.h"
#include "drivers/scanners/ROD4ScannerFront.h"
#include "drivers/scanners/ScannerWaits.h"
#include "pass/Devices.h"

namespace scanners {

// The gate's scanners as the engine's owner sets them up: both side scanners with their profile locks
// and the shared passage lock, and the front scanner. The distance sensor and the light curtain are
// added by their own readers. `left`, `right` and `front` point into the set (for signal connections
// and status displays); the set goes to Kestran::SetDevices, which owns the devices from then on.
struct LaneDevices
{
    engine::DeviceSet devices;
    ROD4Scanner* left = nullptr;
    ROD4Scanner* right = nullptr;
    ROD4ScannerFront* front = nullptr;
};

LaneDevices MakeLaneDevices(engine::PassageLocks& locks, const ScannerWaits& waits = {});

} // namespace scanners
