// lanesim rod4: a simulated ROD4 scanner until interrupted.
#include "apps/lanesim/Commands.h"
#include "twins/Rod4Twin.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage =
    "usage: lanesim rod4 [--listen ADDR:PORT | --pty PATH] [--format ascii-polar|ascii-cartesian|binary]\n"
    "                    [--rate HZ] [--lane empty:WIDTH,HEIGHT | constant:MM] [--fault FAULT]...\n"
    "\n"
    "  --listen ADDR:PORT  TCP address to listen on (default 127.0.60.3:9008)\n"
    "  --pty PATH          serve on a pseudo-terminal instead, reachable as the link PATH\n"
    "  --format F          telegrams sent after \"M+\" (default ascii-polar); \"SB+\" switches to binary\n"
    "  --rate HZ           scans per second (default 25)\n"
    "  --lane L            what the scanner sees: an empty lane WIDTH mm across seen from HEIGHT mm\n"
    "                      (default empty:6000,4500) or the same range on every beam\n"
    "  --fault FAULT       garbage[:N]    stray bytes after every (Nth) telegram\n"
    "                      split          every telegram in two writes\n"
    "                      drop[:N]       close the connection halfway through every Nth telegram\n"
    "                                     (without N: only the first)\n"
    "                      stall[:N[:MS]] stop halfway through every Nth telegram for MS (2000) ms\n"
    "                                     (without N: only the first)\n";

// Set by the signal handler and polled by twin.run. Being atomic, it may be written from the
// handler.
std::atomic<bool> gStop{false};

extern "C" void OnSignal(int)
{
    gStop = true;
}

// Accepts 0 ... 10^9. Unlike PositiveCount it takes 0, so "--listen ADDR:0" is accepted. Empty
// text is rejected explicitly, because strtol on "" would leave end pointing at '\0'.
std::optional<int> Number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const std::string s(text);
    const long value = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 1000000000)
        return std::nullopt;
    return int(value);
}

// "constant:MM" must fit in uint16_t, so 0 ... 65535. "empty:W,H" needs both values nonzero. For
// example, "empty:6000,4500" gives width 6000 and height 4500, while "empty:6000" fails because
// without a comma there is no height.
bool ParseLane(std::string_view text, twins::Rod4RangeSource& ranges)
{
    if (text.starts_with("constant:")) {
        const auto mm = Number(text.substr(9));
        if (!mm || *mm > 65535)
            return false;
        ranges = twins::ConstantRanges(uint16_t(*mm));
        return true;
    }
    if (text.starts_with("empty:")) {
        const std::string_view values = text.substr(6);
        const size_t comma = values.find(',');
        const auto width = Number(values.substr(0, comma));
        const auto height = comma == std::string_view::npos ? std::nullopt : Number(values.substr(comma + 1));
        if (!width || !height || *width == 0 || *height == 0)
            return false;
        ranges = twins::EmptyLaneRanges(*width, *height);
        return true;
    }
    return false;
}

// Returns an empty string for any value outside the three listed formats.
const char* FormatName(twins::Rod4Format format)
{
    switch (format) {
    case twins::Rod4Format::AsciiPolar:
        return "ascii-polar";
    case twins::Rod4Format::AsciiCartesian:
        return "ascii-cartesian";
    case twins::Rod4Format::Binary:
        return "binary";
    }
    return "";
}

int UsageError(const char* message, std::string_view value = {})
{
    // %.*s prints exactly value.size() characters, so the view needs no terminator. With the
    // default empty value, only the message is printed.
    std::fprintf(stderr, "lanesim rod4: %s%.*s\n%s", message, int(value.size()), value.data(), kUsage);
    return 2;
}

} // namespace

int RunRod4Command(int argc, char** argv)
{
    twins::Rod4TwinOptions options;
    std::string address = "127.0.60.3";
    int port = 9008;
    std::string ptyLink;

    // Every option except --help takes a value, so a trailing option with nothing after it is
    // rejected, even if it is unknown.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= argc)
            return UsageError("missing value or unknown option: ", arg);
        const std::string_view value = argv[++i];
        // The port must be 0 ... 65535. The address is everything before the last colon.
        if (arg == "--listen") {
            const size_t colon = value.rfind(':');
            const auto p = colon == std::string_view::npos ? std::nullopt : Number(value.substr(colon + 1));
            if (!p || *p > 65535)
                return UsageError("--listen wants ADDR:PORT, not ", value);
            address = std::string(value.substr(0, colon));
            port = *p;
        } else if (arg == "--pty") {
            ptyLink = std::string(value);
        } else if (arg == "--format") {
            if (value == "ascii-polar")
                options.format = twins::Rod4Format::AsciiPolar;
            else if (value == "ascii-cartesian")
                options.format = twins::Rod4Format::AsciiCartesian;
            else if (value == "binary")
                options.format = twins::Rod4Format::Binary;
            else
                return UsageError("unknown format: ", value);
        } else if (arg == "--rate") {
            char* end = nullptr;
            const std::string s(value);
            // The whole text must be consumed by strtod, and the rate must be 0.1 ... 10000. NaN
            // fails the negated range test.
            options.rateHz = std::strtod(s.c_str(), &end);
            if (*end != '\0' || !(options.rateHz >= 0.1 && options.rateHz <= 10000.0))
                return UsageError("--rate wants 0.1 ... 10000 scans per second, not ", value);
        } else if (arg == "--fault") {
            if (!twins::ParseRod4Fault(value, options.faults))
                return UsageError("unknown fault: ", value);
        } else if (arg == "--lane") {
            if (!ParseLane(value, options.ranges))
                return UsageError("--lane wants empty:WIDTH,HEIGHT or constant:MM, not ", value);
        } else {
            return UsageError("unknown option: ", arg);
        }
    }

    twins::Rod4Twin twin(options);
    std::string error;
    std::string where;
    // A non-empty --pty takes precedence, so --listen is ignored whenever both are given. The
    // pseudo-terminal is opened first, because the link has to point at its path.
    if (!ptyLink.empty()) {
        if (!twin.openPty(error)) {
            std::fprintf(stderr, "lanesim rod4: %s\n", error.c_str());
            return 1;
        }
        struct stat st
        {
        };
        // Only an existing symbolic link at PATH is removed. Any other file there makes symlink
        // fail, and the command exits with status 1.
        if (::lstat(ptyLink.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(ptyLink.c_str());
        if (::symlink(twin.ptyPath().c_str(), ptyLink.c_str()) != 0) {
            std::fprintf(stderr, "lanesim rod4: cannot create the link %s\n", ptyLink.c_str());
            return 1;
        }
        where = ptyLink + " (" + twin.ptyPath() + ")";
    } else {
        // twin.port() is printed instead of the requested port, so it shows the port actually
        // bound.
        if (!twin.listenTcp(address, uint16_t(port), error)) {
            std::fprintf(stderr, "lanesim rod4: %s\n", error.c_str());
            return 1;
        }
        where = address + ":" + std::to_string(twin.port());
    }

    struct sigaction action
    {
    };
    // The handlers are installed only after setup. A signal that arrives earlier takes its default
    // action.
    action.sa_handler = OnSignal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    std::printf("lanesim rod4: serving on %s (%s, %g Hz)\n", where.c_str(), FormatName(options.format),
                options.rateHz);
    std::fflush(stdout);
    // Blocks until the handler sets gStop. After that, the pty link is removed.
    twin.run(gStop);
    if (!ptyLink.empty())
        ::unlink(ptyLink.c_str());
    return 0;
}
