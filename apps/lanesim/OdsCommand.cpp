// lanesim ods: a simulated distance sensor on a pseudo-terminal until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "apps/lanesim/SerialTwinCommand.h"
#include "pass/Truncate.h"
#include "twins/OdsTwin.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: lanesim ods --pty PATH [--rate HZ] [--distance MM] [--fault FAULT]...\n"
    "                   [--kind CODE [--seed N] [--speed MMPS] [--length MM] [--start-in S | --start-at T]]\n"
    "\n"
    "  --pty PATH        the link through which the station opens the sensor's serial port\n"
    "  --rate HZ         readings per second (default 50)\n"
    "  --distance MM     read this distance all the time (default 25000)\n"
    "  --kind CODE ...   read the distance to the front of this vehicle as it approaches, from where the\n"
    "                    front scanner stands (Front2Start ahead of the gate); its front is 300 mm before\n"
    "                    the gate S seconds after the start (default 2) or at the monotonic clock reading T\n"
    "  --fault FAULT     short[:N]  the first five characters of every (Nth) reading, the line end later\n"
    "                    noise[:N]  stray bytes after every (Nth) reading\n"
    "                    split      every reading in two writes\n"
    "                    silent     no readings\n";

// Splits "NAME" or "NAME:N". short and noise take an optional count that defaults to 1, so "short"
// sets shortEvery to 1 and "noise:4" sets noiseEvery to 4. split and silent reject any count. An
// unknown name or a bad count, such as "short:0" or "short:", returns false. Giving a fault again
// overwrites its earlier count.
bool ParseFault(std::string_view text, twins::OdsFaults& faults)
{
    const lanesim::FaultOption fault = lanesim::SplitFault(text);
    const std::optional<int> n = fault.countOr(1);
    if (fault.name == "short" && n)
        faults.shortEvery = *n;
    else if (fault.name == "noise" && n)
        faults.noiseEvery = *n;
    else if (fault.name == "split" && !fault.hasCount())
        faults.split = true;
    else if (fault.name == "silent" && !fault.hasCount())
        faults.silent = true;
    else
        return false;
    return true;
}

} // namespace

// The shared serial-twin parser hands every option it does not take itself to the lambda below,
// together with an error string. The lambda takes --rate, --distance and --fault. It returns false
// for any other option with the error left empty, and false with the error set when a value is
// bad. The parser's result is negative when the command should go on; any other value is the exit
// status to return at once.
int RunOdsCommand(int argc, char** argv)
{
    twins::OdsTwinOptions options;
    std::optional<int> constant;
    lanesim::SerialTwinCommandLine line;
    const int status = lanesim::ParseSerialTwinCommandLine(
        argc, argv, "ods", kUsage,
        [&](std::string_view arg, std::string_view value, std::string& error) {
            if (arg == "--rate") {
                // atof stops at the first character it cannot use, and text that is not a number
                // gives 0, which then fails the range check. The range test is written as !(a &&
                // b) so that NaN is rejected too.
                options.rateHz = std::atof(std::string(value).c_str());
                if (!(options.rateHz >= 0.1 && options.rateHz <= 2000))
                    error = "--rate wants 0.1 ... 2000 readings per second, not " + std::string(value);
            } else if (arg == "--distance") {
                const std::string s(value);
                char* end = nullptr;
                const long mm = std::strtol(s.c_str(), &end, 10);
                // The whole text must be consumed by strtol, and the value must be 0 ... 99999 mm.
                if (*end != '\0' || mm < 0 || mm > 99999)
                    error = "--distance wants 0 ... 99999 mm, not " + s;
                constant = int(mm);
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
    const std::string& link = line.link;
    // The two options can come in any order, so they are checked against each other only after all
    // parsing is done.
    if (constant && !vehicle.kind.empty())
        return lanesim::SerialTwinUsageError("ods", kUsage, "--distance and --kind exclude each other");

    std::optional<lanesim::LaneVehicle> lane;
    // With --kind, the distance follows a lane model. clockToModel is added to the twin's clock
    // reading to get model time, and the result is truncated to whole millimetres. The lambda
    // keeps a raw model pointer. The model is owned by lane, which is declared before twin, so
    // lane is destroyed after twin.
    if (!vehicle.kind.empty()) {
        std::string error;
        lane = lanesim::MakeLaneVehicle(vehicle, error);
        if (!lane)
            return lanesim::SerialTwinUsageError("ods", kUsage, error);
        const sim::LaneModel* model = lane->model.get();
        const double offset = lane->clockToModel;
        options.distance = [model, offset](double now) {
            return engine::TruncToInt(model->TrueFrontDistance(now + offset));
        };
    } else {
        // Without --kind, every reading is the --distance value, or 25000 mm when that option is
        // not given.
        const int mm = constant.value_or(25000);
        options.distance = [mm](double) { return mm; };
    }

    twins::OdsTwin twin(options);
    char rate[32];
    // %g keeps the text short: 50 prints as "50 Hz" and 0.5 as "0.5 Hz". ServeSerialTwin's result
    // becomes the exit status.
    std::snprintf(rate, sizeof rate, "%g Hz", options.rateHz);
    return lanesim::ServeSerialTwin(twin, link, "ods", rate);
}
