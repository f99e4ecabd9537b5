// lanesim cml: a simulated light curtain on a pseudo-terminal until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "apps/lanesim/SerialTwinCommand.h"
#include "twins/CmlTwin.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Printed after every usage error and on --help.
constexpr const char* kUsage =
    "usage: lanesim cml --pty PATH [--rate HZ] [--output-on] [--fault FAULT]...\n"
    "                   [--kind CODE [--seed N] [--speed MMPS] [--length MM] [--start-in S | --start-at T]]\n"
    "\n"
    "  --pty PATH        the link through which the station opens the curtain's serial port\n"
    "  --rate HZ         frames per second while the output is on (default 25)\n"
    "  --output-on       send frames without waiting for the station to switch the output on\n"
    "  --kind CODE ...   the beams follow this vehicle driving through the lane (lanesim record has the\n"
    "                    kinds); its front is 300 mm before the gate S seconds after the start\n"
    "                    (default 2) or at the monotonic clock reading T; without --kind every beam is free\n"
    "  --fault FAULT     noise[:N]  1 to 7 stray bytes after every (Nth) frame\n"
    "                    split      every frame in two writes\n"
    "                    chunks:N   every frame in writes of N bytes\n"
    "                    silent     no frames and no answers\n";

// Prints the value with an explicit length because a string_view need not end in NUL; returns exit
// status 2.
int UsageError(const char* message, std::string_view value = "")
{
    std::fprintf(stderr, "lanesim cml: %s%.*s\n%s", message, int(value.size()), value.data(), kUsage);
    return 2;
}

// A bare "noise" means every frame (count 1). "chunks" needs an explicit count: "chunks:64" sets
// chunkBytes to 64, while a bare "chunks" is rejected. "split" and "silent" are rejected if they
// carry a count.
bool ParseFault(std::string_view text, twins::CmlFaults& faults)
{
    const lanesim::FaultOption fault = lanesim::SplitFault(text);
    const std::optional<int> n = fault.countOr(1);
    if (fault.name == "noise" && n)
        faults.noiseEvery = *n;
    else if (fault.name == "split" && !fault.hasCount())
        faults.split = true;
    else if (fault.name == "chunks" && fault.hasCount() && n)
        faults.chunkBytes = *n;
    else if (fault.name == "silent" && !fault.hasCount())
        faults.silent = true;
    else
        return false;
    return true;
}

} // namespace

// The parsing loop is done by hand here because --kind is optional for the curtain; without it
// every beam stays free.
int RunCmlCommand(int argc, char** argv)
{
    twins::CmlTwinOptions options;
    lanesim::VehicleOptions vehicle;
    std::string link;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // --output-on takes no value, so it is checked before the check that a value follows.
        if (arg == "--output-on") {
            options.outputOnAtStart = true;
            continue;
        }
        // TakeVehicleOption receives the whole argv and the index by reference. Taken moves on to
        // the next argument, BadValue ends the run, and NotMine leaves the argument to the options
        // below.
        switch (lanesim::TakeVehicleOption(argc, argv, i, vehicle)) {
        case lanesim::OptionResult::Taken:
            continue;
        case lanesim::OptionResult::BadValue:
            return UsageError("bad or missing value for ", arg);
        case lanesim::OptionResult::NotMine:
            break;
        }
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: ", arg);
        const std::string_view value = argv[++i];
        if (arg == "--pty") {
            link = std::string(value);
        } else if (arg == "--rate") {
            // atof gives 0 for text that is not a number, which then fails the range test. The
            // negated test also rejects NaN.
            options.rateHz = std::atof(std::string(value).c_str());
            if (!(options.rateHz >= 0.1 && options.rateHz <= 1000))
                return UsageError("--rate wants 0.1 ... 1000 frames per second, not ", value);
        } else if (arg == "--fault") {
            if (!ParseFault(value, options.faults))
                return UsageError("unknown fault: ", value);
        } else {
            return UsageError("unknown option: ", arg);
        }
    }
    if (link.empty())
        return UsageError("--pty is required");

    std::optional<lanesim::LaneVehicle> lane;
    // Only with a vehicle are beamBytes and beams set; otherwise the twin keeps the defaults from
    // CmlTwinOptions.
    if (!vehicle.kind.empty()) {
        std::string error;
        lane = lanesim::MakeLaneVehicle(vehicle, error);
        if (!lane)
            return UsageError(error.c_str());
        // The lambda captures a plain pointer to the model. lane is declared before twin and lives
        // until this function returns, so it outlives ServeSerialTwin's use of the beams.
        const sim::LaneModel* model = lane->model.get();
        const double offset = lane->clockToModel;
        options.beamBytes = model->lane().curtain.rayBytes;
        // Model time is the clock reading plus clockToModel; the bytes are those of the curtain at
        // that moment.
        options.beams = [model, offset](double now) { return model->LightCurtainBytes(now + offset); };
    }

    twins::CmlTwin twin(options);
    char rate[32];
    // %g drops trailing zeros: 25 prints "25 Hz" and 12.5 prints "12.5 Hz". A vehicle adds ", "
    // and its kind after that.
    std::snprintf(rate, sizeof rate, "%g Hz", options.rateHz);
    std::string details = rate;
    if (lane)
        details += ", " + vehicle.kind;
    return lanesim::ServeSerialTwin(twin, link, "cml", details);
}
