/*
 * Parses the options shared by the serial-device twin subcommands, builds the lane model of the
 * vehicle those options describe and serves a twin on a pseudo-terminal until a stop signal
 * arrives. ParseSerialTwinCommandLine walks argv and hands each argument first to
 * TakeVehicleOption, then to `--pty`, then to the subcommand's own handler. Once parsing succeeds
 * with -1, MakeLaneVehicle turns the collected VehicleOptions into a LaneModel plus the offset
 * from the monotonic clock to model time. ServeSerialTwin then opens and starts the twin and
 * blocks on the stop-signal descriptor.
 */
#include "apps/lanesim/SerialTwinCommand.h"

#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"
#include "sys/Clock.h"
#include "sys/Poll.h"
#include "sys/Wake.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lanesim {

namespace {

// Accepts a number only when strtod consumes all of `text` and the result is finite, so "", "12x"
// and "inf" give nothing.
std::optional<double> Decimal(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

OptionResult TakeVehicleOption(int argc, char** argv, int& i, VehicleOptions& options)
{
    // Every vehicle option takes exactly one value; anything else is left to the caller with `i`
    // untouched.
    const std::string_view arg = argv[i];
    if (arg != "--kind" && arg != "--seed" && arg != "--speed" && arg != "--length" && arg != "--start-in" &&
        arg != "--start-at")
        return OptionResult::NotMine;
    if (i + 1 >= argc)
        return OptionResult::BadValue;
    const char* value = argv[++i];
    // Parsed for every option, including `--kind`, whose value is used as text and ignores this
    // result.
    const std::optional<double> number = Decimal(value);
    if (arg == "--kind") {
        options.kind = value;
    } else if (arg == "--seed") {
        // The round trip through uint32_t rejects fractions, so 7.5 fails and 7 passes.
        if (!number || *number < 0 || *number > 4294967295.0 || *number != double(std::uint32_t(*number)))
            return OptionResult::BadValue;
        options.seed = std::uint32_t(*number);
    } else if (arg == "--speed") {
        if (!number || !(*number > 0 && *number <= 10000))
            return OptionResult::BadValue;
        options.speed = *number;
    } else if (arg == "--length") {
        if (!number || !(*number > 3000 && *number <= 30000))
            return OptionResult::BadValue;
        // A fractional length is truncated toward zero, so 4500.7 becomes 4500.
        options.length = int(*number);
    } else if (arg == "--start-in") {
        if (!number || !(*number >= 0 && *number <= 3600))
            return OptionResult::BadValue;
        options.startIn = *number;
    } else {
        // `--start-at` has only a lower bound; the comparison also keeps the check explicit for
        // NaN, although Decimal already rejects non-finite values.
        if (!number || !(*number >= 0))
            return OptionResult::BadValue;
        options.startAt = *number;
    }
    return OptionResult::Taken;
}

std::optional<LaneVehicle> MakeLaneVehicle(const VehicleOptions& options, std::string& error)
{
    if (options.kind.empty()) {
        error = "no vehicle (--kind)";
        return std::nullopt;
    }
    sim::VehicleOptions vehicleOptions;
    vehicleOptions.length = options.length;
    std::optional<sim::Vehicle> vehicle = sim::MakeVehicle(options.kind, vehicleOptions);
    if (!vehicle) {
        error = "unknown kind " + options.kind + " (known:";
        for (const std::string& k : sim::VehicleKinds())
            error += " " + k;
        error += ")";
        return std::nullopt;
    }
    // Without `--seed` the model uses seed 1, and that seed also picks the schedule's start time.
    const std::uint32_t seed = options.seed.value_or(1);
    sim::PassSchedule schedule;
    schedule.startTime = sim::ClockStartForSeed(seed);
    schedule.speed = options.speed;
    LaneVehicle lane;
    lane.model = std::make_unique<sim::LaneModel>(sim::DefaultLane(), std::move(*vehicle), schedule, seed);
    // `value_or` evaluates its argument eagerly, so sys::Now() is read even when `--start-at` is
    // given; only the chosen value matters.
    const double origin = options.startAt.value_or(sys::Now() + options.startIn);
    // Maps `origin` onto the schedule's start time; for example, startTime 100 with Now() 50 and
    // `--start-in` 2 gives origin 52 and offset 48, so model time is 100 when the clock reads 52.
    lane.clockToModel = schedule.startTime - origin;
    return lane;
}

int SerialTwinUsageError(const char* name, const char* usage, std::string_view message)
{
    std::fprintf(stderr, "lanesim %s: %.*s\n%s", name, int(message.size()), message.data(), usage);
    return 2;
}

int ParseSerialTwinCommandLine(int argc, char** argv, const char* name, const char* usage,
                               const OwnOption& own, SerialTwinCommandLine& line)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // Vehicle options are tried first; a recognised one with a bad or missing value ends
        // parsing with status 2.
        switch (TakeVehicleOption(argc, argv, i, line.vehicle)) {
        case OptionResult::Taken:
            continue;
        case OptionResult::BadValue:
            return SerialTwinUsageError(name, usage, "bad or missing value for " + std::string(arg));
        case OptionResult::NotMine:
            break;
        }
        // Every remaining option also takes one value, so a value is consumed positionally even if
        // it looks like an option, such as "--pty --help".
        if (i + 1 >= argc)
            return SerialTwinUsageError(name, usage, "missing value or unknown option: " + std::string(arg));
        const std::string_view value = argv[++i];
        std::string error;
        if (arg == "--pty")
            line.link = std::string(value);
        else if (!own(arg, value, error))
            return SerialTwinUsageError(name, usage,
                                        error.empty() ? "unknown option: " + std::string(arg) : error);
    }
    if (line.link.empty())
        return SerialTwinUsageError(name, usage, "--pty is required");
    // -1 tells the caller to go on, distinct from the exit statuses 0 and 2.
    return -1;
}

void PrintLine(const std::string& line)
{
    // Line and newline go out in one write so lines from twin threads do not interleave.
    const std::string whole = line + '\n';
    std::fwrite(whole.data(), 1, whole.size(), stdout);
    std::fflush(stdout);
}

int ServeSerialTwin(twins::PtyTwin& twin, const std::string& link, const char* name,
                    const std::string& details)
{
    // Taken before the announcement, so that a signal right after it is not lost.
    const int stopFd = sys::StopSignalFd();
    std::string error;
    // Nothing is started when the link cannot be made; the exit status is then 1.
    if (!twin.openPty(error, link)) {
        std::fprintf(stderr, "lanesim %s: %s\n", name, error.c_str());
        return 1;
    }
    twin.start();
    std::printf("lanesim %s: serving on %s (%s, %s)\n", name, link.c_str(), twin.ptyPath().c_str(),
                details.c_str());
    std::fflush(stdout);
    // Without a stop descriptor the twin is stopped right after starting, and the exit status is
    // still 0.
    if (stopFd < 0)
        std::fprintf(stderr, "lanesim: cannot watch for SIGINT and SIGTERM\n");
    else
        while (sys::WaitReadable(stopFd, 60000) != sys::WaitResult::Ready) {
        }
    twin.stop();
    return 0;
}

} // namespace lanesim
