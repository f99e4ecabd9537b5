#pragma once

#include "drivers/scanners/ROD4Scanner.h"
#include "drivers/scanners/ROD4ScannerFront.h"
#include "drivers/scanners/ScannerWaits.h"
#include "drivers/serial/CmlReader.h"
#include "drivers/serial/OdsReader.h"
#include "engine/Kestran.h"
#include "pass/Devices.h"
#include "pass/ProcessWaits.h"

// The gate's devices as the station runs them, assembled in one place for the station program,
// kestran-lane and the tests.
namespace gate {

// The fixed waits of the devices and of the engine's processing sequence.
struct GateWaits
{
    scanners::ScannerWaits scanners;
    serial::CmlWaits lightCurtain;
    engine::ProcessWaits engine;
    // How the engine and the scanners wait; empty keeps their own (a sleep of the calling thread).
    // The scanners call it on their acquisition threads too.
    engine::Sleeper sleeper;

    // No fixed waits (tests, benchmarks): the light curtain still reads long enough at start-up to
    // see a few frames.
    static GateWaits None()
    {
        return GateWaits{
            scanners::ScannerWaits::None(), serial::CmlWaits::Short(), engine::ProcessWaits::None(), {}};
    }
};

// The engine with the lane's devices handed over: both side scanners with their profile locks and the
// shared passage lock, the front scanner (and the SICK or RSL 430 sensor behind it), the distance
// sensor that stands in for the front scanner when that cannot be connected, and the light curtain
// read for the kingpin when [V1.0] AxisMeasurePinPos is on. Construct it in the station's working
// directory: the front scanner reads its sensor kind there. The devices start with
// kestran().SystemInit().
//
// left(), right(), front(), distanceSensor() and lightCurtain() are devices the engine owns, for signal
// connections and status displays; they live as long as this object.
class GateDevices
{
public:
    explicit GateDevices(const GateWaits& waits = {});
    GateDevices(const GateDevices&) = delete;
    GateDevices& operator=(const GateDevices&) = delete;

    engine::Kestran& kestran() { return kestran_; }
    const engine::Kestran& kestran() const { return kestran_; }
    // The critical sections the side scanners share with the engine; the evaluation of a pass holds
    // the passage lock until it returns.
    engine::PassageLocks& locks() { return locks_; }

    scanners::ROD4Scanner* left() const { return left_; }
    scanners::ROD4Scanner* right() const { return right_; }
    scanners::ROD4ScannerFront* front() const { return front_; }
    serial::OdsReader* distanceSensor() const { return distanceSensor_; }
    serial::CmlReader* lightCurtain() const { return lightCurtain_; }

private:
    // Before the engine, so that they outlive it and the devices it stops and deletes.
    engine::PassageLocks locks_;
    engine::Kestran kestran_;
    scanners::ROD4Scanner* left_ = nullptr;
    scanners::ROD4Scanner* right_ = nullptr;
    scanners::ROD4ScannerFront* front_ = nullptr;
    serial::OdsReader* distanceSensor_ = nullptr;
    serial::CmlReader* lightCurtain_ = nullptr;
};

} // namespace gate
