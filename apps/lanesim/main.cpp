// lanesim: the lane's devices, simulated on loopback addresses and pseudo-terminals so that the
// station and its tests can run against them. One subcommand per device.
#include "apps/lanesim/Commands.h"

#include <cstdio>
#include <cstring>

namespace {

// `name` must equal argv[1] exactly. `run` gets argc-1 and argv+1, so its argv[0] is the
// subcommand's name. `summary` is printed only by Usage.
struct Subcommand
{
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

// The order here is the listing order in Usage, and the search below stops at the first matching
// name.
constexpr Subcommand kSubcommands[] = {
    {"cml", RunCmlCommand, "a light curtain on a pseudo-terminal"},
    {"host", RunHostCommand, "the lane control host: status datagrams, commands, command and result files"},
    {"ods", RunOdsCommand, "a laser distance sensor on a pseudo-terminal"},
    {"platform", RunPlatformCommand, "the supervision platform's SOAP web service"},
    {"record", RunRecordCommand, "a recorded pass of one simulated vehicle"},
    {"rod4", RunRod4Command, "a ROD4 laser scanner on TCP or a pseudo-terminal"},
    {"lms511", RunLms511Command, "a SICK LMS511 front sensor on TCP"},
    {"rsl430", RunRsl430Command, "a Leuze RSL 430 front sensor sending UDP datagrams"},
    {"serve", RunServeCommand, "the lane's three ROD4 scanners with simulated vehicles driving through"},
    {"updater", RunUpdaterCommand, "the station's updater, taking the hand-over on a local port"},
    {"led", RunLedCommand, "a serial LED screen on a pseudo-terminal"},
    {"axle", RunAxleCommand, "an axle-distance sensor on a pseudo-terminal"},
    {"weight", RunWeightCommand, "a weighing device on a pseudo-terminal"},
    {"camera", RunCameraCommand, "an IP camera serving snapshots over HTTP"},
};

// Returns the exit status: 0 when help was asked for on stdout, 2 for a usage error on stderr.
int Usage(FILE* out)
{
    std::fprintf(
        out, "usage: lanesim COMMAND [OPTIONS]   (lanesim COMMAND --help for its options)\n\ncommands:\n");
    // %-8s pads names to eight columns ("platform" fills them exactly), so the summaries line up.
    for (const Subcommand& c : kSubcommands)
        std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    return out == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a command, usage goes to stderr with status 2.
    if (argc < 2)
        return Usage(stderr);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return Usage(stdout);
    for (const Subcommand& c : kSubcommands) {
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 1, argv + 1);
    }
    // An unknown command gets its own message, then the list of commands, and status 2.
    std::fprintf(stderr, "lanesim: unknown command \"%s\"\n", argv[1]);
    return Usage(stderr);
}
