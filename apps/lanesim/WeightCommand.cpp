// lanesim weight: a simulated weighing device on a pseudo-terminal until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "apps/lanesim/SerialTwinCommand.h"
#include "twins/WeightTwin.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Shared by the common serial-twin parser and by both usage errors reported below.
constexpr const char* kUsage =
    "usage: lanesim weight --pty PATH [--rate HZ] [--mass KG] [--fault FAULT]...\n"
    "                      [--kind CODE [--seed N] [--speed MMPS] [--length MM]\n"
    "                       [--start-in S | --start-at T]]\n"
    "\n"
    "  --pty PATH        the link through which the station opens the device's serial port\n"
    "  --rate HZ         telegrams per second (default 10): STX, '+', six digits (kg), ETX\n"
    "  --mass KG         weigh this all the time (default 0)\n"
    "  --kind CODE ...   weigh this vehicle's kerb mass from when it appears (300 mm before the gate, S\n"
    "                    seconds after the start or at the clock reading T) until it has left the lane\n"
    "  --fault FAULT     split      every telegram in two writes\n"
    "                    noise[:N]  1 to 5 stray bytes after every (Nth) telegram\n"
    "                    silent     no telegrams\n";

// Each --fault sets only its own field, so several faults combine. A repeated noise keeps the last
// value given. split and silent refuse any count, so "split:2" is reported as an unknown fault.
// noise is accepted whenever countOr(1) yields a value.
bool ParseFault(std::string_view text, twins::WeightFaults& faults)
{
    const lanesim::FaultOption fault = lanesim::SplitFault(text);
    const std::optional<int> n = fault.countOr(1);
    if (fault.name == "split" && !fault.hasCount())
        faults.split = true;
    else if (fault.name == "noise" && n)
        faults.noiseEvery = *n;
    else if (fault.name == "silent" && !fault.hasCount())
        faults.silent = true;
    else
        return false;
    return true;
}

} // namespace

int RunWeightCommand(int argc, char** argv)
{
    twins::WeightTwinOptions options;
    std::optional<int> constant;
    lanesim::SerialTwinCommandLine line;
    // The lambda handles --rate, --mass and --fault, and answers false for any other option. For
    // its own options it returns false only when it has set an error. A status of 0 or more is the
    // exit status to return; a negative status means go on.
    const int status = lanesim::ParseSerialTwinCommandLine(
        argc, argv, "weight", kUsage,
        [&](std::string_view arg, std::string_view value, std::string& error) {
            if (arg == "--rate") {
                const auto rate = lanesim::Decimal(value, 0.1, 1000);
                if (!rate)
                    error = "--rate wants 0.1 ... 1000 telegrams per second, not " + std::string(value);
                // After a bad rate the error is set and the default rate is kept.
                options.rateHz = rate.value_or(options.rateHz);
            } else if (arg == "--mass") {
                const auto mass = lanesim::Integer(value, 0, 999999);
                if (!mass)
                    error = "--mass wants 0 ... 999999 kg, not " + std::string(value);
                // Even a bad --mass leaves `constant` set (to 0). The error set above still stops
                // the run.
                constant = int(mass.value_or(0));
            } else if (arg == "--fault") {
                if (!ParseFault(value, options.faults))
                    error = "unknown fault: " + std::string(value);
            } else {
                return false;
            }
            return error.empty();
        },
        line);
    if (status >= 0)
        return status;
    const lanesim::VehicleOptions& vehicle = line.vehicle;
    // Any --mass, even --mass 0, counts here, because it sets `constant`.
    if (constant && !vehicle.kind.empty())
        return lanesim::SerialTwinUsageError("weight", kUsage, "--mass and --kind exclude each other");
    std::optional<lanesim::LaneVehicle> lane;
    if (!vehicle.kind.empty()) {
        std::string error;
        lane = lanesim::MakeLaneVehicle(vehicle, error);
        if (!lane)
            return lanesim::SerialTwinUsageError("weight", kUsage, error);
        const sim::LaneModel* model = lane->model.get();
        const double offset = lane->clockToModel;
        const sim::PassSchedule& schedule = model->schedule();
        // The vehicle leaves at the time its schedule reaches its own length plus 1000 mm. For a
        // 20000 mm vehicle that is position 21000.
        const double leave = schedule.TimeAtPosition(model->vehicle().length() + 1000);
        const int mass = model->vehicle().truth.kerbMass;
        // The lambda copies the schedule and the numbers, so it does not depend on `lane` staying
        // alive. `offset` turns the device clock's `now` into model time.
        options.mass = [schedule, offset, leave, mass](double now) {
            const double t = now + offset;
            // Weight is reported from schedule.startTime up to, but not including, `leave`, and 0
            // before and after.
            return t >= schedule.startTime && t < leave ? mass : 0;
        };
    } else {
        const int mass = constant.value_or(0);
        // With neither --mass nor --kind the device always weighs 0.
        options.mass = [mass](double) { return mass; };
    }
    twins::WeightTwin twin(std::move(options));
    // The last argument is a label: "N kg" for a constant mass, otherwise the vehicle kind (empty
    // when neither option was given).
    return lanesim::ServeSerialTwin(twin, line.link, "weight",
                                    constant ? std::to_string(*constant) + " kg" : vehicle.kind);
}
