// lanesim lms511: a simulated SICK LMS511 front sensor until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "apps/lanesim/SweepLane.h"
#include "twins/Lms511Twin.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// This is a printf format: its single %s takes kSweepLaneUsage, so the text must hold no other %
// sign.
constexpr const char* kUsage =
    "usage: lanesim lms511 [--listen ADDR:PORT] [--rate HZ] [--password HEX8] [--doubled-scale]\n"
    "                      [--scans N] [--lane L] [--seed N] [--speed MMPS] [--start MM] [--fault FAULT]...\n"
    "\n"
    "  --listen ADDR:PORT  TCP address to listen on (default 127.0.60.5:2111)\n"
    "  --rate HZ       scans per second after \"sEN LMDscandata 1\" (default 25)\n"
    "  --password P    access password of \"sMN SetAccessMode 03\" (default B19E0C3A)\n"
    "  --doubled-scale send DIST1 halved with the scale factor 2.0\n"
    "  --scans N       stop streaming after N scans\n"
    "%s"
    "  --fault FAULT   garbage[:N]  stray bytes before every (Nth) telegram\n"
    "                  split        every telegram cut in two, its rest sent with the next one\n"
    "                  broken:N     every Nth telegram cut off and never completed\n";

// Set by the signal handler and read by twin.run. Being atomic, the handler's write is seen by the
// serving loop.
std::atomic<bool> gStop{false};

// C linkage, as expected of a handler passed to sigaction.
extern "C" void OnLms511Signal(int)
{
    gStop = true;
}

// A bare "garbage" means every telegram (count 1). "broken" needs a positive count: "broken:5"
// sets brokenEvery to 5, while a bare "broken" gives 0 and is rejected. "split" with a count still
// sets the flag but returns false, so the command stops with a usage error anyway.
bool ParseFault(std::string_view text, twins::Lms511Faults& faults)
{
    const lanesim::FaultOption fault = lanesim::SplitFault(text);
    if (fault.name == "garbage") {
        const std::optional<int> n = fault.countOr(1);
        faults.garbageEvery = n.value_or(0);
        return n.has_value();
    }
    if (fault.name == "split") {
        faults.split = true;
        return !fault.hasCount();
    }
    if (fault.name == "broken") {
        const std::optional<int> n = fault.countOr(0);
        faults.brokenEvery = n.value_or(0);
        return n.value_or(0) > 0;
    }
    return false;
}

// kUsage is used as the format, with kSweepLaneUsage filling its %s; exit status 2.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "lanesim lms511: %s\n", message.c_str());
    std::fprintf(stderr, kUsage, kSweepLaneUsage);
    return 2;
}

} // namespace

int RunLms511Command(int argc, char** argv)
{
    twins::Lms511TwinOptions options;
    SweepLaneOptions lane;
    std::string address = "127.0.60.5";
    int port = 2111;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, kSweepLaneUsage);
            return 0;
        }
        // --doubled-scale takes no value, so it is handled before the check that a value follows.
        if (arg == "--doubled-scale") {
            options.device.doubledScale = true;
            continue;
        }
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: " + std::string(arg));
        const std::string_view value = argv[++i];
        std::string error;
        // TakeSweepLaneOption returns true for the lane options (--lane, --seed, --speed,
        // --start). A bad value for one of them comes back in error.
        if (TakeSweepLaneOption(arg, value, lane, error)) {
            if (!error.empty())
                return UsageError(error);
        } else if (arg == "--listen") {
            // Unlike the camera and host commands, any ADDR:PORT is accepted here, not only
            // loopback.
            const std::optional<lanesim::Endpoint> endpoint = lanesim::ParseEndpoint(value);
            if (!endpoint)
                return UsageError("--listen wants ADDR:PORT, not " + std::string(value));
            address = std::string(endpoint->address);
            port = endpoint->port;
        } else if (arg == "--rate") {
            const std::optional<double> rate = lanesim::Decimal(value, 0.1, 1000.0);
            if (!rate)
                return UsageError("--rate wants 0.1 ... 1000 scans per second, not " + std::string(value));
            options.rateHz = *rate;
        } else if (arg == "--password") {
            options.device.password = std::string(value);
        } else if (arg == "--scans") {
            const auto n = lanesim::PositiveCount(value);
            if (!n)
                return UsageError("--scans wants a count, not " + std::string(value));
            options.scanLimit = std::uint32_t(*n);
        } else if (arg == "--fault") {
            if (!ParseFault(value, options.faults))
                return UsageError("unknown fault: " + std::string(value));
        } else {
            return UsageError("unknown option: " + std::string(arg));
        }
    }

    std::string error;
    // The range source is built only after every option has been read, since the lane options may
    // come in any order. A bad combination becomes a usage error.
    auto ranges = MakeSweepSource(lane, error);
    if (!ranges)
        return UsageError(error);
    options.device.ranges = std::move(*ranges);

    twins::Lms511Twin twin(options);
    // A listen failure exits with status 1. No signal handler is installed yet, so until then
    // SIGINT still ends the process in the default way.
    if (!twin.listenTcp(address, std::uint16_t(port), error)) {
        std::fprintf(stderr, "lanesim lms511: %s\n", error.c_str());
        return 1;
    }
    // The structure is value-initialised, so sa_flags is zero and SA_RESTART is not set. A
    // blocking call that the signal interrupts then returns with EINTR instead of resuming.
    struct sigaction action
    {
    };
    action.sa_handler = OnLms511Signal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::printf("lanesim lms511: serving on %s:%u (%s, %g Hz)\n", address.c_str(), unsigned(twin.port()),
                lane.lane.c_str(), options.rateHz);
    std::fflush(stdout);
    // run is given gStop, which the handler sets on SIGINT or SIGTERM. After run returns, the
    // command exits with 0.
    twin.run(gStop);
    return 0;
}
