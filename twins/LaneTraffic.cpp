/*
 * Keeps the lane's vehicles as a mutex-guarded list of entries, each with its own LaneModel and
 * its pass times fixed when it is added, and answers every sensor read for a given time. Add
 * validates an order, builds the model and stores its start, gate, clear and leave times. The
 * readers (Fill, FillSweep, CurtainBeams, SensorDistance, ScaleMass) collect the models on the
 * lane at that time and combine them, or use the empty-lane model when there are none. The owner
 * polls NextChange and calls TakeStarted and TakeGone; TakeGone removes only entries already taken
 * as started, and the shared pointers keep a model usable by a read still in progress after its
 * entry is erased.
 */
#include "twins/LaneTraffic.h"

#include "sim/VehicleKinds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace twins {

namespace {

// Several vehicles on the lane: a beam stops at the nearest echo (0 being none).
void KeepNearest(std::span<uint16_t> out, std::span<const uint16_t> echoes)
{
    // Both spans are indexed together, so `out` must be at least as long as `echoes`. For example,
    // out 0 with echo 500 becomes 500, out 400 with echo 500 stays 400, and an echo of 0 never
    // overwrites.
    for (size_t i = 0; i < echoes.size(); ++i)
        if (echoes[i] != 0 && (out[i] == 0 || echoes[i] < out[i]))
            out[i] = echoes[i];
}

// Once its rear is this far past the gate a vehicle turns off the lane; the side scanners have
// long seen it go, and the front scanner returns to its background.
constexpr double kLeaveBeyondGateMm = 1000;
// Add accepts speeds from kSlowestMmPerS to kFastestMmPerS inclusive; its error text repeats these
// numbers.
constexpr double kSlowestMmPerS = 100;
constexpr double kFastestMmPerS = 30000;

} // namespace

const char* LaneScannerName(LaneScanner scanner)
{
    switch (scanner) {
    case LaneScanner::Left:
        return "left";
    case LaneScanner::Right:
        return "right";
    case LaneScanner::Front:
        return "front";
    }
    // Reached only for a value outside the three enumerators, such as a cast integer; no name
    // matches it.
    return "";
}

std::optional<LaneScanner> LaneScannerFromName(std::string_view name)
{
    for (LaneScanner s : kLaneScanners) {
        if (name == LaneScannerName(s))
            return s;
    }
    return std::nullopt;
}

std::vector<LaneScanner> LaneScannersNamed(std::string_view name)
{
    // "all" gives the three scanners in kLaneScanners order.
    if (name == "all")
        return {std::begin(kLaneScanners), std::end(kLaneScanners)};
    if (const auto s = LaneScannerFromName(name))
        return {*s};
    return {};
}

// lane_ is declared before empty_, so it is already built here. empty_ (no vehicle, default
// schedule, seed 0) is the background for every read when the lane is empty.
LaneTraffic::LaneTraffic(sim::Lane lane, double approachMm)
    : lane_(std::move(lane)), approachMm_(approachMm), empty_(lane_, sim::Vehicle{}, sim::PassSchedule{}, 0)
{
}

std::optional<LaneVehicle> LaneTraffic::Add(const VehicleOrder& order, double startTime, std::string& error)
{
    // Written as a negation so that a NaN speed, which fails both comparisons, is rejected too.
    if (!(order.speed >= kSlowestMmPerS && order.speed <= kFastestMmPerS)) {
        error = "speed must be 100 ... 30000 mm/s";
        return std::nullopt;
    }
    // An unset length skips this check; exactly 3000 mm is rejected.
    if (order.length && !(*order.length > 3000 && *order.length <= 30000)) {
        error = "length must be 3001 ... 30000 mm";
        return std::nullopt;
    }
    sim::VehicleOptions options;
    options.length = order.length;
    std::optional<sim::Vehicle> vehicle = sim::MakeVehicle(order.kind, options);
    if (!vehicle) {
        error = "unknown kind " + order.kind + " (known:";
        for (const std::string& k : sim::VehicleKinds())
            error += " " + k;
        error += ")";
        return std::nullopt;
    }
    // A vehicle must leave the lane (its rear 1000 mm past the gate) before its front reaches the
    // front scanner, lane_.front.toSidePlane away.
    if (vehicle->length() + kLeaveBeyondGateMm > lane_.front.toSidePlane) {
        error = "a vehicle of " + std::to_string(int(vehicle->length())) +
                " mm would run into the front scanner before it leaves the lane";
        return std::nullopt;
    }

    // The lock is taken only after validation, so a rejected order uses up no id, and ids are
    // unique and increasing.
    std::lock_guard lock(mutex_);
    LaneVehicle v;
    v.id = nextId_++;
    // Without a seed the id is used, so each vehicle gets different noise by default.
    v.seed = order.seed.value_or(uint32_t(v.id));
    sim::PassSchedule schedule;
    schedule.startTime = startTime;
    // Position 0 is the gate, so gate, clear and leave are the times the front reaches 0, the rear
    // reaches 0, and the rear reaches 1000 mm.
    schedule.startPosition = -approachMm_;
    schedule.speed = order.speed;
    const double length = vehicle->length();
    v.model = std::make_shared<const sim::LaneModel>(lane_, std::move(*vehicle), schedule, v.seed);
    v.start = startTime;
    v.gate = schedule.TimeAtPosition(0);
    v.clear = schedule.TimeAtPosition(length);
    v.leave = schedule.TimeAtPosition(length + kLeaveBeyondGateMm);
    // The axle events are computed once here and read later by AxleEvents and NextAxleEvent.
    entries_.push_back({v, false, v.model->AxleSensorEvents()});
    return v;
}

std::vector<std::shared_ptr<const sim::LaneModel>> LaneTraffic::onLane(double time) const
{
    std::vector<std::shared_ptr<const sim::LaneModel>> models;
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        // A vehicle counts from its start time inclusive until its leave time exclusive.
        if (e.vehicle.start <= time && time < e.vehicle.leave)
            models.push_back(e.vehicle.model);
    }
    return models;
}

std::vector<uint8_t> LaneTraffic::CurtainBeams(double time) const
{
    // A set bit is a free beam, so AND-ing leaves a beam free only if the empty lane and every
    // vehicle leave it free. Only the bytes both vectors have are combined.
    std::vector<uint8_t> beams = empty_.LightCurtainBytes(time);
    for (const auto& model : onLane(time)) {
        const std::vector<uint8_t> own = model->LightCurtainBytes(time);
        for (size_t i = 0; i < beams.size() && i < own.size(); ++i)
            beams[i] &= own[i];
    }
    return beams;
}

int LaneTraffic::SensorDistance(double time) const
{
    // Starts at the far end of the front area. A front already past the sensor (negative distance)
    // reads 0, and the result is truncated to whole millimetres.
    double nearest = lane_.front.areaX;
    for (const auto& model : onLane(time))
        nearest = std::min(nearest, std::max(model->TrueFrontDistance(time), 0.0));
    return int(nearest);
}

void LaneTraffic::Fill(LaneScanner scanner, const Rod4ScanRequest& scan, Rod4Ranges& ranges) const
{
    // Clamping keeps first ≤ end ≤ kRod4Beams. For example, firstBeam −5 and endBeam 9999 become 0
    // and kRod4Beams.
    const int first = std::clamp(scan.firstBeam, 0, kRod4Beams);
    const int end = std::clamp(scan.endBeam, first, kRod4Beams);
    const std::vector<std::shared_ptr<const sim::LaneModel>> onLane = this->onLane(scan.time);
    auto scanOf = [&](const sim::LaneModel& model) {
        switch (scanner) {
        case LaneScanner::Left:
            return model.SideScan(true, scan.time, first, end);
        case LaneScanner::Right:
            return model.SideScan(false, scan.time, first, end);
        case LaneScanner::Front:
            break;
        }
        return model.FrontScan(scan.time, first, end);
    };
    // With no vehicle, the empty lane's ranges are copied directly; otherwise each model's own
    // scan already holds the background behind its vehicle.
    if (onLane.empty()) {
        const std::vector<uint16_t> r = scanOf(empty_);
        std::copy(r.begin(), r.end(), ranges.begin() + first);
        return;
    }
    // Each model sees the road and the lane's boundaries behind its own vehicle; with several
    // vehicles a beam stops at the nearest echo (0 being none).
    std::fill(ranges.begin() + first, ranges.begin() + end, uint16_t(0));
    for (const auto& model : onLane) {
        const std::vector<uint16_t> r = scanOf(*model);
        // Each scan is expected to return end − first ranges; the subspan starts at `first` so
        // they line up with `ranges`.
        KeepNearest(std::span(ranges).subspan(size_t(first), r.size()), r);
    }
}

std::vector<sim::AxleSensorEvent> LaneTraffic::AxleEvents(double after, double upTo) const
{
    std::vector<sim::AxleSensorEvent> due;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            for (const sim::AxleSensorEvent& event : e.axleEvents)
                if (event.time > after && event.time <= upTo)
                    due.push_back(event);
    }
    // A stable sort keeps vehicles in the order they were added, and each vehicle's own order,
    // where times are equal.
    std::stable_sort(
        due.begin(), due.end(),
        [](const sim::AxleSensorEvent& a, const sim::AxleSensorEvent& b) { return a.time < b.time; });
    return due;
}

double LaneTraffic::NextAxleEvent(double after) const
{
    double next = std::numeric_limits<double>::infinity();
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        for (const sim::AxleSensorEvent& event : e.axleEvents)
            if (event.time > after)
                next = std::min(next, event.time);
    return next;
}

int LaneTraffic::ScaleMass(double time) const
{
    const std::vector<std::shared_ptr<const sim::LaneModel>> models = onLane(time);
    // The first model on the lane is the earliest-added vehicle still present.
    return models.empty() ? 0 : models.front()->vehicle().truth.kerbMass;
}

void LaneTraffic::FillSweep(double time, double firstDegrees, double stepDegrees,
                            std::span<uint16_t> ranges) const
{
    const std::vector<std::shared_ptr<const sim::LaneModel>> onLane = this->onLane(time);
    if (onLane.empty()) {
        empty_.FrontSweepScan(time, firstDegrees, stepDegrees, ranges);
        return;
    }
    // The zeroed ranges collect the nearest echo of every vehicle; `r` is reused for each model's
    // scan.
    std::fill(ranges.begin(), ranges.end(), uint16_t(0));
    std::vector<uint16_t> r(ranges.size());
    for (const auto& model : onLane) {
        model->FrontSweepScan(time, firstDegrees, stepDegrees, r);
        KeepNearest(ranges, r);
    }
}

std::vector<LaneVehicle> LaneTraffic::TakeStarted(double now)
{
    std::vector<LaneVehicle> started;
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) {
        // The started flag makes each vehicle come back exactly once.
        if (!e.started && e.vehicle.start <= now) {
            e.started = true;
            started.push_back(e.vehicle);
        }
    }
    return started;
}

std::vector<LaneVehicle> LaneTraffic::TakeGone(double now)
{
    std::vector<LaneVehicle> gone;
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // A vehicle is reported as started before it is reported gone.
        if (it->started && it->vehicle.leave <= now) {
            gone.push_back(it->vehicle);
            // erase returns the next element, so the loop moves forward without skipping any
            // entry.
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    return gone;
}

double LaneTraffic::NextChange() const
{
    double next = std::numeric_limits<double>::infinity();
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        next = std::min(next, e.started ? e.vehicle.leave : e.vehicle.start);
    return next;
}

// Includes vehicles not yet started and vehicles past leave that TakeGone has not yet removed.
std::vector<LaneVehicle> LaneTraffic::Vehicles() const
{
    std::vector<LaneVehicle> vehicles;
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_)
        vehicles.push_back(e.vehicle);
    return vehicles;
}

} // namespace twins
