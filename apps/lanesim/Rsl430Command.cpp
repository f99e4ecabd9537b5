// lanesim rsl430: a simulated Leuze RSL 430 front sensor streaming to the station until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "apps/lanesim/SweepLane.h"
#include "twins/Rsl430Twin.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// kUsage is a printf format, and its %s is where the sweep-lane usage goes. It must always be
// printed with kSweepLaneUsage as the argument, and it must contain no other conversion.
constexpr const char* kUsage =
    "usage: lanesim rsl430 [--to ADDR:PORT] [--from ADDR] [--rate HZ] [--scans N] [--lane L] [--seed N]\n"
    "                      [--speed MMPS] [--start MM] [--fault FAULT]...\n"
    "\n"
    "  --to ADDR:PORT  where the datagrams go: the station's V1.0/LocalIP and [TCP] FrontPort\n"
    "                  (default 127.0.0.1:2111)\n"
    "  --from ADDR     the sensor's own address (default 127.0.60.5)\n"
    "  --rate HZ       scans per second, two datagrams each (default 25)\n"
    "  --scans N       stop after N scans\n"
    "%s"
    "  --fault FAULT   wrong-size:N  every Nth scan's first half one value too long (1002 bytes)\n"
    "                  late:N        every Nth scan's second half sent after the next scan\n"
    "                  swap:N        every Nth scan's halves sent second half first\n";

std::atomic<bool> gStop{false};

extern "C" void OnRsl430Signal(int)
{
    gStop = true;
}

// Every fault here needs a count. "late" alone yields nothing and is rejected. countOr(0) is only
// reached when a count is present, so 0 is never used, and "swap:0" fails as not a positive count.
bool ParseFault(std::string_view text, twins::Rsl430Faults& faults)
{
    const lanesim::FaultOption fault = lanesim::SplitFault(text);
    const std::optional<int> n = fault.hasCount() ? fault.countOr(0) : std::nullopt;
    if (!n)
        return false;
    if (fault.name == "wrong-size")
        faults.wrongSizeEvery = *n;
    else if (fault.name == "late")
        faults.lateEvery = *n;
    else if (fault.name == "swap")
        faults.swapEvery = *n;
    else
        return false;
    return true;
}

// Prints the message, then the usage with the sweep-lane part filled in, and returns exit status
// 2.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "lanesim rsl430: %s\n", message.c_str());
    std::fprintf(stderr, kUsage, kSweepLaneUsage);
    return 2;
}

} // namespace

int RunRsl430Command(int argc, char** argv)
{
    twins::Rsl430TwinOptions options;
    SweepLaneOptions lane;
    std::string to = "127.0.0.1";
    int toPort = 2111;
    std::string from = "127.0.60.5";

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, kSweepLaneUsage);
            return 0;
        }
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: " + std::string(arg));
        const std::string_view value = argv[++i];
        std::string error;
        // The sweep-lane options are offered first. A true result means the option was taken, and
        // a non-empty error then means its value was bad.
        if (TakeSweepLaneOption(arg, value, lane, error)) {
            if (!error.empty())
                return UsageError(error);
        } else if (arg == "--to") {
            // ParseEndpoint requires a port of 1 ... 65535, so port 0 is rejected here.
            const std::optional<lanesim::Endpoint> endpoint = lanesim::ParseEndpoint(value);
            if (!endpoint)
                return UsageError("--to wants ADDR:PORT, not " + std::string(value));
            to = std::string(endpoint->address);
            toPort = endpoint->port;
        } else if (arg == "--from") {
            from = std::string(value);
        } else if (arg == "--rate") {
            const std::optional<double> rate = lanesim::Decimal(value, 0.1, 1000.0);
            if (!rate)
                return UsageError("--rate wants 0.1 ... 1000 scans per second, not " + std::string(value));
            options.rateHz = *rate;
        } else if (arg == "--scans") {
            const auto n = lanesim::PositiveCount(value);
            if (!n)
                return UsageError("--scans wants a count, not " + std::string(value));
            // --scans takes a positive count up to 10^9 and sets scanLimit.
            options.scanLimit = std::uint32_t(*n);
        } else if (arg == "--fault") {
            if (!ParseFault(value, options.faults))
                return UsageError("unknown fault: " + std::string(value));
        } else {
            return UsageError("unknown option: " + std::string(arg));
        }
    }

    std::string error;
    // The sweep source is built only after all options are read, because the lane options are
    // combined. A failure here counts as a usage error.
    auto ranges = MakeSweepSource(lane, error);
    if (!ranges)
        return UsageError(error);
    options.ranges = std::move(*ranges);

    twins::Rsl430Twin twin(options);
    // Failure to open the sender with these addresses exits with status 1, not 2.
    if (!twin.open(from, to, std::uint16_t(toPort), error)) {
        std::fprintf(stderr, "lanesim rsl430: %s\n", error.c_str());
        return 1;
    }
    struct sigaction action
    {
    };
    action.sa_handler = OnRsl430Signal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::printf("lanesim rsl430: sending to %s:%d from %s (%s, %g Hz)\n", to.c_str(), toPort, from.c_str(),
                lane.lane.c_str(), options.rateHz);
    std::fflush(stdout);
    // Streams until the signal handler sets gStop, then exits with status 0.
    twin.run(gStop);
    return 0;
}
