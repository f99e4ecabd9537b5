#pragma once

#include "sim/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// What a pass of the vehicle should measure, in mm. Optional values exist only for the kinds that
// have them (cargo box of trucks, trailer body and kingpin of semi-trailers).
struct VehicleTruth
{
    int length = 0;
    int width = 0; // without mirrors
    int widthWithMirrors = 0;
    int height = 0;
    std::optional<int> leftBoardHeight; // side boards above the cargo floor
    std::optional<int> rightBoardHeight;
    std::optional<int> cargoFloorHeight; // above the road
    std::optional<int> cargoInnerWidth;
    std::optional<int> cargoInnerLength;
    std::optional<int> cargoOuterWidth;
    std::optional<int> trailerLength;
    std::optional<int> trailerWidth;
    std::optional<int> trailerHeight;
    std::optional<int> trailerFrontStation; // mm behind the vehicle's front
    std::optional<int> kingpinStation;      // mm behind the vehicle's front
    // Axles from the front one back, mm behind the vehicle's front.
    std::vector<int> axleStations;
    int kerbMass = 0; // kg
};

// An axle with its tyres: where it is (mm behind the vehicle's front) and the tyres' diameter.
struct VehicleAxle
{
    double station = 0;
    double diameter = 0;
};

// A piece of the vehicle: a solid that holds between two stations (mm behind the vehicle's front),
// blended linearly from `front` to `rear` when the two differ.
struct VehiclePart
{
    double from = 0;
    double to = 0;
    Solid front;
    Solid rear;
};

// A vehicle as cross-sections along its length, centred on the lane (x = 0).
class Vehicle
{
public:
    std::string kind;     // the name it is built by
    std::string typeCode; // vehicle type code of the station's type list
    int mode = 0;         // measurement mode the type code selects
    VehicleTruth truth;
    std::vector<VehiclePart> parts;
    std::vector<VehicleAxle> axles; // from the front one back

    double length() const { return truth.length; }
    // The solids at `station` mm behind the vehicle's front (none outside the vehicle).
    CrossSection At(double station) const;

    // The vehicle seen along the lane centre (x = 0) as boxes in (station, height): what the front
    // scanner's vertical plane cuts. Built once; stations sampled every `step` mm.
    struct SilhouetteBox
    {
        double from, to, low, high;
    };
    const std::vector<SilhouetteBox>& CentreSilhouette() const;

private:
    mutable std::vector<SilhouetteBox> silhouette_;
    mutable bool silhouetteBuilt_ = false;
};

} // namespace sim
