#pragma once

// What the serial-device subcommands of lanesim (cml, ods) share: the vehicle that drives through
// the simulated lane on the twins' clock, the pseudo-terminal link and the stop signal.
#include "sim/LaneModel.h"
#include "twins/PtyTwin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lanesim {

// --kind CODE --seed N [--speed MMPS] [--length MM] [--start-in S | --start-at T]: the vehicle's front
// is 300 mm before the side scanners' plane S seconds after the twin starts (default 2), or at the
// monotonic clock reading T (seconds, the clock every process on the machine shares, so that twins in
// separate processes can drive the same vehicle).
struct VehicleOptions
{
    std::string kind;
    std::optional<std::uint32_t> seed;
    double speed = 1111;
    std::optional<int> length;
    double startIn = 2.0;
    std::optional<double> startAt;
};

enum class OptionResult { Taken, NotMine, BadValue };

// Takes argv[i] (and its value, advancing i) when it is one of the vehicle options.
OptionResult TakeVehicleOption(int argc, char** argv, int& i, VehicleOptions& options);

// The lane model of the vehicle and the offset from the monotonic clock to the model's time. Nothing
// (with a reason) when the kind is unknown or no vehicle was asked for.
struct LaneVehicle
{
    std::unique_ptr<sim::LaneModel> model;
    double clockToModel = 0; // model time = sys::Now() + clockToModel
};
std::optional<LaneVehicle> MakeLaneVehicle(const VehicleOptions& options, std::string& error);

// Opens the twin's pseudo-terminal as `link`, announces "lanesim NAME: serving on LINK (PTY,
// DETAILS)" and serves until SIGINT or SIGTERM. The exit status: 0, or 1 when the link cannot be made.
int ServeSerialTwin(twins::PtyTwin& twin, const std::string& link, const char* name,
                    const std::string& details);

// The command line of a serial twin's subcommand: --help, --pty PATH (required), the vehicle options,
// and the subcommand's own options, each with a value. `own` takes one of those: true when it knows
// it; false when it does not (with `error` empty: an unknown option) or when its value is bad (with
// `error` set).
struct SerialTwinCommandLine
{
    std::string link;
    VehicleOptions vehicle;
};
using OwnOption = std::function<bool(std::string_view name, std::string_view value, std::string& error)>;

// -1 when the subcommand goes on; otherwise its exit status: 0 after --help (the usage printed), 2
// after a usage error (the message and the usage on standard error).
int ParseSerialTwinCommandLine(int argc, char** argv, const char* name, const char* usage,
                               const OwnOption& own, SerialTwinCommandLine& line);
// Prints "lanesim NAME: MESSAGE" and the usage on standard error; 2.
int SerialTwinUsageError(const char* name, const char* usage, std::string_view message);

// One line to standard output in a single write (twins report from their own threads), flushed.
void PrintLine(const std::string& line);

} // namespace lanesim
