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

int UsageError(const char* message, std::string_view value = "")
{
    std::fprintf(stderr, "lanesim ods: %s%.*s\n%s", message, int(value.size()), value.data(), kUsage);
    return 2;
}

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

int RunOdsCommand(int argc, char** argv)
{
    twins::OdsTwinOptions options;
    lanesim::VehicleOptions vehicle;
    std::string link;
    std::optional<int> constant;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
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
            options.rateHz = std::atof(std::string(value).c_str());
            if (!(options.rateHz >= 0.1 && options.rateHz <= 2000))
                return UsageError("--rate wants 0.1 ... 2000 readings per second, not ", value);
        } else if (arg == "--distance") {
            const std::string s(value);
            char* end = nullptr;
            const long mm = std::strtol(s.c_str(), &end, 10);
            if (*end != '\0' || mm < 0 || mm > 99999)
                return UsageError("--distance wants 0 ... 99999 mm, not ", value);
            constant = int(mm);
        } else if (arg == "--fault") {
            if (!ParseFault(value, options.faults))
                return UsageError("unknown fault: ", value);
        } else {
            return UsageError("unknown option: ", arg);
        }
    }
    if (link.empty())
        return UsageError("--pty is required");
    if (constant && !vehicle.kind.empty())
        return UsageError("--distance and --kind exclude each other");

    std::optional<lanesim::LaneVehicle> lane;
    if (!vehicle.kind.empty()) {
        std::string error;
        lane = lanesim::MakeLaneVehicle(vehicle, error);
        if (!lane)
            return UsageError(error.c_str());
        const sim::LaneModel* model = lane->model.get();
        const double offset = lane->clockToModel;
        options.distance = [model, offset](double now) {
            return engine::TruncToInt(model->TrueFrontDistance(now + offset));
        };
    } else {
        const int mm = constant.value_or(25000);
        options.distance = [mm](double) { return mm; };
    }

    twins::OdsTwin twin(options);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g Hz", options.rateHz);
    return lanesim::ServeSerialTwin(twin, link, "ods", rate);
}
