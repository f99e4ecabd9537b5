// lanesim camera: a simulated IP camera on a loopback address until interrupted.
#include "apps/lanesim/Commands.h"
#include "apps/lanesim/OptionValues.h"
#include "sys/Poll.h"
#include "sys/Wake.h"
#include "twins/CameraTwin.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Printed after every usage error, with the offending message and value above it, and on --help.
constexpr const char* kUsage =
    "usage: lanesim camera [--listen ADDR:PORT] [--number N] [--user NAME] [--password TEXT]\n"
    "                      [--snapshot PATH] [--fault FAULT]...\n"
    "\n"
    "  --listen ADDR:PORT  loopback address to serve on (default 127.0.61.1:8081; port 0: any)\n"
    "  --number N          the camera's number, 1 or 2 (default 1), written into every picture\n"
    "  --user, --password  the login (digest authentication; default camera / camera)\n"
    "  --snapshot PATH     the picture's path (default /snapshot.jpg)\n"
    "  --fault FAULT       refuse      every connection closed at once, unanswered\n"
    "                      slow[:MS]   every answer MS late (default 5000)\n"
    "                      garbage     stray bytes instead of a picture\n"
    "\n"
    "GET PATH answers a 320 x 240 JPEG picture whose comment is \"kestran-camera camera=N clock=S\" (S: the\n"
    "machine's monotonic clock when the request came); without the login, or with a wrong one, 401.\n";

// value is a string_view that need not be NUL-terminated, so it is printed with an explicit
// length. Returns 2, the usage-error exit status.
int UsageError(const char* message, std::string_view value = "")
{
    std::fprintf(stderr, "lanesim camera: %s%.*s\n%s", message, int(value.size()), value.data(), kUsage);
    return 2;
}

} // namespace

int RunCameraCommand(int argc, char** argv)
{
    twins::CameraTwinOptions options;
    std::string address = "127.0.61.1";
    int port = 8081;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option here takes a value, so an option in last place, or an unknown flag with
        // nothing after it, fails here.
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: ", arg);
        const std::string_view value = argv[++i];
        if (arg == "--listen") {
            const size_t colon = value.rfind(':');
            const auto p = colon == std::string_view::npos
                               ? std::nullopt
                               : lanesim::Integer(value.substr(colon + 1), 0, 65535);
            if (!p || value.substr(0, colon).rfind("127.", 0) != 0)
                return UsageError("--listen wants a loopback ADDR:PORT (127.x.x.x), not ", value);
            address = std::string(value.substr(0, colon));
            port = int(*p);
        } else if (arg == "--number") {
            const auto n = lanesim::Integer(value, 1, 2);
            if (!n)
                return UsageError("--number wants 1 or 2, not ", value);
            options.number = int(*n);
        } else if (arg == "--user") {
            options.user = std::string(value);
        } else if (arg == "--password") {
            options.password = std::string(value);
        } else if (arg == "--snapshot") {
            if (value.empty() || value.front() != '/')
                return UsageError("--snapshot wants a path starting with /, not ", value);
            options.snapshotPath = std::string(value);
        } else if (arg == "--fault") {
            // refuse and garbage take no count. "slow" alone gives 5000 ms and "slow:200" gives
            // 200. A count that countOr cannot yield is rejected.
            const lanesim::FaultOption fault = lanesim::SplitFault(value);
            if (fault.name == "refuse" && !fault.hasCount()) {
                options.faults.refuse = true;
            } else if (fault.name == "garbage" && !fault.hasCount()) {
                options.faults.garbage = true;
            } else if (fault.name == "slow") {
                const std::optional<int> ms = fault.countOr(5000);
                if (!ms)
                    return UsageError("unknown fault: ", value);
                options.faults.slowMs = *ms;
            } else {
                return UsageError("unknown fault: ", value);
            }
        } else {
            return UsageError("unknown option: ", arg);
        }
    }

    // With SIGPIPE ignored, writing to a client that has already closed makes the write fail
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The returned descriptor becomes readable on SIGINT or SIGTERM; it is negative when that
    // watch could not be set up.
    const int stopFd = sys::StopSignalFd();
    twins::CameraTwin twin(options);
    std::string error;
    // A listen failure exits with status 1, before the twin is started.
    if (!twin.listenTcp(address, uint16_t(port), error)) {
        std::fprintf(stderr, "lanesim camera: %s\n", error.c_str());
        return 1;
    }
    twin.start();
    // The printed port is twin.port() rather than the parsed one, so with port 0 the line shows
    // the port actually bound.
    std::printf("lanesim camera: serving on %s:%u (camera %d)\n", address.c_str(), unsigned(twin.port()),
                options.number);
    std::fflush(stdout);
    // When the stop descriptor is missing, there is no waiting: the camera is stopped right after
    // starting.
    if (stopFd < 0)
        std::fprintf(stderr, "lanesim: cannot watch for SIGINT and SIGTERM\n");
    else
        while (sys::WaitReadable(stopFd, 60000) != sys::WaitResult::Ready) {
        }
    twin.stop();
    return 0;
}
