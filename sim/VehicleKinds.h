#pragma once

#include "sim/Vehicle.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

struct VehicleOptions
{
    // Overall length in mm; stretches the cargo body, bus body or trailer (cars keep their size).
    std::optional<int> length;
};

// The kinds the lane model builds, by vehicle type code: "K33", "K31" (passenger cars), "H11"
// (truck with an open cargo box), "H17" (dump truck), "K11" (bus), "Q11" (tractor), and tractors
// pulling semi-trailers: "B12" (box), "B14" (flatbed), "B15" (container chassis), "B18" (stake).
std::vector<std::string> VehicleKinds();
std::optional<Vehicle> MakeVehicle(const std::string& kind, const VehicleOptions& options = {});

} // namespace sim
