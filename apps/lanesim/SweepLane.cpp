/*
 * Turns the lane options of the front-sensor twins into a function that fills one scan's ranges.
 * TakeSweepLaneOption stores each option into SweepLaneOptions, reporting a bad value through
 * `error` while still claiming the option. MakeSweepSource then builds an empty lane, a constant
 * range or a LaneModel of a vehicle whose schedule starts at time 0, so a scan's time is model
 * time directly.
 */
#include "apps/lanesim/SweepLane.h"

#include "sim/LaneModel.h"
#include "sim/VehicleKinds.h"

#include <cstdlib>
#include <memory>

namespace {

std::optional<double> Number(std::string_view text)
{
    // Copied so strtod gets a terminated string; values at or beyond ±1e9, NaN and trailing text
    // are all rejected.
    const std::string s(text);
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || !(value > -1e9 && value < 1e9))
        return std::nullopt;
    return value;
}

} // namespace

bool TakeSweepLaneOption(std::string_view name, std::string_view value, SweepLaneOptions& options,
                         std::string& error)
{
    // Parsed up front for every option; `--lane` ignores it.
    const auto number = Number(value);
    if (name == "--lane") {
        options.lane = std::string(value);
        // The text is stored even when it is rejected, since the caller sees `error` and stops.
        if (options.lane != "empty" && !options.lane.starts_with("constant:") &&
            !options.lane.starts_with("vehicle:"))
            error = "--lane wants empty, constant:MM or vehicle:CODE, not " + options.lane;
    } else if (name == "--seed") {
        // The round trip through unsigned rejects fractions, so 3.5 fails and 3 passes.
        if (!number || *number < 0 || *number != double(unsigned(*number)))
            error = "--seed wants a whole number";
        else
            options.seed = unsigned(*number);
    } else if (name == "--speed") {
        if (!number || *number <= 0)
            error = "--speed wants mm/s above 0";
        else
            options.speed = *number;
    } else if (name == "--start") {
        if (!number)
            error = "--start wants mm";
        else
            options.start = *number;
    } else {
        // Only here is the option left to the caller; a true return with `error` set means known
        // option, bad value.
        return false;
    }
    return true;
}

std::optional<twins::SweepRangeSource> MakeSweepSource(const SweepLaneOptions& options, std::string& error)
{
    const sim::Lane lane = sim::DefaultLane();
    // Any text other than "empty" or a "constant:" prefix is treated as "vehicle:CODE", relying on
    // TakeSweepLaneOption having rejected other text.
    if (options.lane == "empty")
        return twins::EmptySweep(lane.sweep.areaX, lane.sweep.height);
    if (options.lane.starts_with("constant:")) {
        // Skips the nine characters of "constant:"; "constant:1200" gives 1200.
        const auto mm = Number(std::string_view(options.lane).substr(9));
        if (!mm || *mm < 0 || *mm > 65535) {
            error = "constant:MM wants 0 ... 65535";
            return std::nullopt;
        }
        return twins::ConstantSweep(static_cast<std::uint16_t>(*mm));
    }
    // Skips the eight characters of "vehicle:", leaving the kind code.
    const std::string kind = options.lane.substr(8);
    std::optional<sim::Vehicle> vehicle = sim::MakeVehicle(kind);
    if (!vehicle) {
        error = "unknown vehicle kind " + kind;
        return std::nullopt;
    }
    sim::PassSchedule schedule;
    schedule.startTime = 0;
    schedule.startPosition = options.start;
    schedule.speed = options.speed;
    // Shared and const so that copies of the returned function all use one model.
    auto model = std::make_shared<const sim::LaneModel>(lane, std::move(*vehicle), schedule, options.seed);
    return [model](double time, double first, double step, std::span<std::uint16_t> ranges) {
        model->FrontSweepScan(time, first, step, ranges);
    };
}
