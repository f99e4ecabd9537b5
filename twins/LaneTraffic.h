#pragma once

#include "sim/Lane.h"
#include "sim/LaneModel.h"
#include "twins/Rod4RangeSource.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twins {

enum class LaneScanner { Left, Right, Front };
inline constexpr LaneScanner kLaneScanners[] = {LaneScanner::Left, LaneScanner::Right, LaneScanner::Front};

// "left", "right", "front".
const char* LaneScannerName(LaneScanner scanner);
std::optional<LaneScanner> LaneScannerFromName(std::string_view name);
// The scanners a name stands for: one of those, or all three for "all"; none for anything else.
std::vector<LaneScanner> LaneScannersNamed(std::string_view name);

// One vehicle to send through the lane.
struct VehicleOrder
{
    std::string kind;             // a kind of sim::VehicleKinds()
    double speed = 1111;          // mm/s
    std::optional<uint32_t> seed; // range noise and speed wobble; default: the vehicle's number
    std::optional<int> length;    // mm, stretches trucks, buses and trailers
};

// A vehicle on the lane. Times are readings of sys::Now.
struct LaneVehicle
{
    int id = 0;
    uint32_t seed = 0;
    std::shared_ptr<const sim::LaneModel> model;
    double start = 0; // appears with its front `approach` mm before the gate
    double gate = 0;  // its front reaches the side scanners' plane
    double clear = 0; // its rear passes that plane
    double leave = 0; // gone: it has turned off the lane, a little beyond the gate
};

// The simulated lane over time, shared by the three scanner twins: whatever vehicles are on it at
// a scan's time is what that scan sees, so the scanners agree on where a vehicle is whenever they
// happen to scan. With no vehicle the scanners see the empty lane, range noise included.
//
// Threads: all members may be called from any thread; Fill runs on the twins' threads.
class LaneTraffic
{
public:
    // approachMm: how far before the gate a vehicle's front is when it appears.
    LaneTraffic(sim::Lane lane, double approachMm);

    const sim::Lane& lane() const { return lane_; }
    double approachMm() const { return approachMm_; }

    // Puts a vehicle on the lane that appears at startTime. Nothing, with a reason, for an unknown
    // kind or values the lane model cannot drive.
    std::optional<LaneVehicle> Add(const VehicleOrder& order, double startTime, std::string& error);

    // The scanner's ranges of the requested beams at scan.time (beams outside them are left alone).
    void Fill(LaneScanner scanner, const Rod4ScanRequest& scan, Rod4Ranges& ranges) const;
    // The light curtain's beam bytes at `time` (a set bit is a free beam): free where no vehicle on
    // the lane blocks the beam.
    std::vector<uint8_t> CurtainBeams(double time) const;
    // What the distance sensor reads at `time` from where the front scanner stands: the distance to
    // the nearest vehicle front on the lane, or the far end of the front detection area when none
    // is nearer.
    int SensorDistance(double time) const;

    // The axle sensor's letters (sim::LaneModel::AxleSensorEvents) of every vehicle with
    // after < time <= upTo, in time order; and the time of the first one after `after` (infinity when
    // none is known).
    std::vector<sim::AxleSensorEvent> AxleEvents(double after, double upTo) const;
    double NextAxleEvent(double after) const;
    // What the weighing device reads at `time`: the kerb mass of the vehicle on the lane (the first one
    // when there are several), 0 when the lane is empty.
    int ScaleMass(double time) const;

    // The sweeping front sensor's ranges at `time` (sim::LaneModel::FrontSweepScan), each the
    // nearest echo of the vehicles on the lane.
    void FillSweep(double time, double firstDegrees, double stepDegrees, std::span<uint16_t> ranges) const;

    // Vehicles that have appeared by `now` and were not taken before.
    std::vector<LaneVehicle> TakeStarted(double now);
    // Vehicles that have left by `now`; they are removed.
    std::vector<LaneVehicle> TakeGone(double now);
    // When TakeStarted or TakeGone will next have something; infinity when nothing is pending.
    double NextChange() const;

    std::vector<LaneVehicle> Vehicles() const;

private:
    std::vector<std::shared_ptr<const sim::LaneModel>> onLane(double time) const;

    struct Entry
    {
        LaneVehicle vehicle;
        bool started = false;
        std::vector<sim::AxleSensorEvent> axleEvents;
    };

    const sim::Lane lane_;
    const double approachMm_;
    const sim::LaneModel empty_;

    mutable std::mutex mutex_; // guards entries_ and nextId_
    std::vector<Entry> entries_;
    int nextId_ = 1;
};

} // namespace twins
