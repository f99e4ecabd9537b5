// lanesim axle: a simulated axle-distance sensor on a pseudo-terminal until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "apps/lanesim/SerialTwinCommand.h"
#include "twins/AxleTwin.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: lanesim axle --pty PATH [--fault FAULT]...\n"
    "                    --kind CODE [--seed N] [--speed MMPS] [--length MM] [--start-in S | --start-at T]\n"
    "\n"
    "  --pty PATH        the link through which the station opens the sensor's serial port\n"
    "  --kind CODE ...   the vehicle whose tyres cross the sensor (in the side scanners' plane):\n"
    "                    \"B\", \"C\" and \"A\" per axle; its front is 300 mm before the gate S seconds\n"
    "                    after the start (default 2) or at the monotonic clock reading T\n"
    "  --fault FAULT     noise[:N]  1 to 4 stray bytes after every (Nth) letter\n"
    "                    together   the three letters of each tyre in one write\n"
    "                    silent     nothing at all\n";

// Each accepted fault sets its own field, so several --fault options add up, and a repeated noise
// keeps the last count. countOr(1) makes a bare "noise" mean noiseEvery 1, so stray bytes follow
// every letter. When countOr yields nothing, noise is rejected. "together" and "silent" are
// rejected if they carry a count.
bool ParseFault(std::string_view text, twins::AxleFaults& faults)
{
    const lanesim::FaultOption fault = lanesim::SplitFault(text);
    const std::optional<int> n = fault.countOr(1);
    if (fault.name == "noise" && n)
        faults.noiseEvery = *n;
    else if (fault.name == "together" && !fault.hasCount())
        faults.together = true;
    else if (fault.name == "silent" && !fault.hasCount())
        faults.silent = true;
    else
        return false;
    return true;
}

} // namespace

// The shared serial-twin parser reads --pty and the vehicle options. This lambda handles only
// --fault: for any other argument it returns false and sets no error. For a bad fault it returns
// false with error set.
int RunAxleCommand(int argc, char** argv)
{
    twins::AxleTwinOptions options;
    lanesim::SerialTwinCommandLine line;
    const int status = lanesim::ParseSerialTwinCommandLine(
        argc, argv, "axle", kUsage,
        [&](std::string_view arg, std::string_view value, std::string& error) {
            if (arg != "--fault")
                return false;
            if (!ParseFault(value, options.faults))
                error = "unknown fault: " + std::string(value);
            return error.empty();
        },
        line);
    // A status of zero or more means the parser has already ended the run (help or a usage error),
    // and that status is the exit code; a negative status means go on.
    if (status >= 0)
        return status;
    std::string error;
    // The usage text requires --kind here, so a missing or bad vehicle ends as a usage error
    // carrying MakeLaneVehicle's message.
    std::optional<lanesim::LaneVehicle> lane = lanesim::MakeLaneVehicle(line.vehicle, error);
    if (!lane)
        return lanesim::SerialTwinUsageError("axle", kUsage, error);
    // The model's axle-sensor events are paired with clockToModel, the offset that turns a clock
    // reading into model time, so the twin can time each letter against the machine's clock.
    options.source = twins::AxleEventsOf(lane->model->AxleSensorEvents(), lane->clockToModel);
    twins::AxleTwin twin(std::move(options));
    return lanesim::ServeSerialTwin(twin, line.link, "axle", line.vehicle.kind);
}
