#pragma once

#include "twins/SweepRangeSource.h"

#include <optional>
#include <string>
#include <string_view>

// What the front sensors' twins (lms511, rsl430) see: the options they share and the range source
// built from them.
struct SweepLaneOptions
{
    std::string lane = "empty"; // empty | constant:MM | vehicle:CODE
    unsigned seed = 1;
    double speed = 1111;  // mm/s
    double start = -5000; // vehicle front past the side plane at the first scan, mm
};

inline constexpr const char* kSweepLaneUsage =
    "  --lane L       what the sensor sees: the simulated lane without a vehicle (empty, the default),\n"
    "                 the same range at every angle (constant:MM) or a vehicle of a lanesim record\n"
    "                 kind driving through the simulated lane (vehicle:CODE); the sensor hangs 5.5 m\n"
    "                 above the lane centre, 22 m ahead of the side scanners' plane\n"
    "  --seed N       range noise of the vehicle lane (default 1)\n"
    "  --speed MMPS   vehicle speed (default 1111)\n"
    "  --start MM     vehicle front past the side scanners' plane at the first scan (default -5000)\n";

// Takes option `name` with `value` when it is one of the lane options: true when taken, with
// `error` set when the value is bad; false when the option is not a lane option.
bool TakeSweepLaneOption(std::string_view name, std::string_view value, SweepLaneOptions& options,
                         std::string& error);

// The range source for the options; nothing with `error` set when the lane cannot be built.
std::optional<twins::SweepRangeSource> MakeSweepSource(const SweepLaneOptions& options, std::string& error);
