/*
 * Builds each simulated vehicle kind as cross-section parts plus axles, keyed by vehicle type
 * code. MakeVehicle looks the code up in a static table of build functions, sets the kind, type
 * code and measurement mode, runs the builder, then sorts the axles and copies their rounded
 * stations into the truth. Each build function adds solids through a Builder that appends to the
 * vehicle's parts and axles. It fills the expected measurements (VehicleTruth) from the same
 * numbers it used for the shapes, so geometry and truth stay consistent. Trucks and semi-trailers
 * share the cab and tractor helpers, and VehicleOptions::length stretches only the cargo, bus or
 * trailer body.
 */
#include "sim/VehicleKinds.h"

#include "pass/VehicleModes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace sim {
namespace {

// Appends parts and axles to the one Vehicle it holds by reference, so it must not outlive that
// vehicle; stations run along the vehicle, x across the lane, y up from the road.
class Builder
{
public:
    explicit Builder(Vehicle& v) : v_(v) {}

    // A part with one solid over its whole span: the rear solid is left default-constructed, and
    // only taper sets both ends.
    void add(double from, double to, Solid s) { v_.parts.push_back({from, to, std::move(s), {}}); }
    void taper(double from, double to, Solid front, Solid rear)
    {
        v_.parts.push_back({from, to, std::move(front), std::move(rear)});
    }
    void centred(double from, double to, double halfWidth, double y0, double y1)
    {
        add(from, to, Box(-halfWidth, halfWidth, y0, y1));
    }
    // The same box on both sides of the lane centre, between |x| = inner and |x| = outer.
    void pair(double from, double to, double inner, double outer, double y0, double y1)
    {
        add(from, to, Box(inner, outer, y0, y1));
        add(from, to, Box(-outer, -inner, y0, y1));
    }
    void mirrors(double from, double to, double bodyHalfWidth, double reach, double y0, double y1)
    {
        pair(from, to, bodyHalfWidth, bodyHalfWidth + reach, y0, y1);
    }
    // Tyres seen in a cross-section: full diameter over most of their length.
    // Each call is one axle.
    void wheels(double centre, double diameter, double outerHalf, double width)
    {
        // The tyre covers 0.8 of its diameter along the vehicle, centred on the axle: a 1050 mm
        // tyre at 1400 spans 980..1820, from the road up to 1050, between outerHalf - width and
        // outerHalf on each side. Every call also adds one axle entry.
        pair(centre - 0.4 * diameter, centre + 0.4 * diameter, outerHalf - width, outerHalf, 0, diameter);
        axle(centre, diameter);
    }
    // An axle whose tyres the body hides from the side scanners (cars, buses): only the axle sensor
    // sees them.
    void axle(double centre, double diameter) { v_.axles.push_back({centre, diameter}); }

private:
    Vehicle& v_;
};

// Body section of a car at one station; consecutive stations are blended.
struct CarStation
{
    // z is the station in mm; the other fields go to Section in this order.
    double z, halfWidth, bottom, belt, top, inset;
};

// Both axles get 640 mm tyres through axle(), so no tyre solids are added. Each pair of
// consecutive stations becomes one tapered part, so n stations give n - 1 parts. The list must not
// be empty, because the length is taken from its last entry.
void buildCar(Vehicle& v, const std::vector<CarStation>& stations, double mirrorFrom, double mirrorReach,
              double mirrorLow, double mirrorHigh, double frontAxle, double rearAxle)
{
    Builder b(v);
    b.axle(frontAxle, 640);
    b.axle(rearAxle, 640);
    auto section = [](const CarStation& s) { return Section(s.halfWidth, s.bottom, s.belt, s.top, s.inset); };
    for (size_t i = 0; i + 1 < stations.size(); ++i)
        b.taper(stations[i].z, stations[i + 1].z, section(stations[i]), section(stations[i + 1]));
    double halfWidth = 0, height = 0;
    for (const CarStation& s : stations) {
        halfWidth = std::max(halfWidth, s.halfWidth);
        height = std::max(height, s.top);
    }
    // Mirrors are 200 mm long from mirrorFrom and stand mirrorReach beyond the widest section,
    // which is what widthWithMirrors adds.
    b.mirrors(mirrorFrom, mirrorFrom + 200, halfWidth, mirrorReach, mirrorLow, mirrorHigh);
    v.truth.length = int(stations.back().z);
    v.truth.width = int(2 * halfWidth);
    v.truth.widthWithMirrors = int(2 * (halfWidth + mirrorReach));
    v.truth.height = int(height);
}

void sedan(Vehicle& v, const VehicleOptions&)
{
    // Truth from these stations: length 4700, width 2 * 910 = 1820, height 1460, with mirrors 2 *
    // (910 + 110) = 2040.
    buildCar(v,
             {{0, 820, 220, 770, 770, 0},
              {60, 900, 210, 800, 800, 0},
              {1000, 910, 200, 890, 890, 0},
              {1650, 910, 200, 950, 950, 0},
              {2300, 910, 200, 980, 1460, 190},
              {3550, 910, 200, 980, 1460, 190},
              {4150, 910, 200, 1000, 1060, 60},
              {4600, 900, 250, 980, 980, 0},
              {4700, 820, 350, 900, 900, 0}},
             1650, 110, 900, 1060, 950, 3650);
    v.truth.kerbMass = 1450;
}

void hatchback(Vehicle& v, const VehicleOptions&)
{
    // Truth: length 4300, width 1780, height 1620, with mirrors 2 * (890 + 100) = 1980.
    buildCar(v,
             {{0, 800, 260, 880, 880, 0},
              {60, 880, 250, 900, 900, 0},
              {900, 890, 220, 950, 950, 0},
              {1450, 890, 220, 980, 980, 0},
              {2050, 890, 220, 1010, 1620, 170},
              {3900, 890, 220, 1010, 1600, 170},
              {4200, 880, 250, 1000, 1450, 150},
              {4300, 820, 350, 950, 1300, 130}},
             1450, 100, 930, 1090, 850, 3400);
    v.truth.kerbMass = 1200;
}

// Cab of a truck, tractor or dump truck from the front to `length`, with its mirrors.
void cab(Builder& b, double length, double halfWidth, double height)
{
    // The first 150 mm taper from a narrower, lower nose into the full section. The mirrors reach
    // a fixed 250 mm, which kMirrorReach repeats for the truth, so the two must change together.
    const Solid body = Section(halfWidth, 400, height - 400, height, 80);
    b.taper(0, 150, Section(halfWidth - 60, 450, height - 500, height - 60, 120), body);
    b.add(150, length, body);
    b.mirrors(350, 550, halfWidth, 250, 1900, 2500);
}

// The half width the cab helpers are given, which the truths also use for the width with mirrors.
constexpr double kCabHalfWidth = 1245;
constexpr double kMirrorReach = 250;

// Truck with an open cargo box of side boards: floor, two side boards, headboard and tailgate.
void openBoxTruck(Vehicle& v, const VehicleOptions& o, double cabHeight, double boxStart, double floorLow,
                  double floorTop, double boardHeight, double wall, double headboardTop, int defaultLength)
{
    Builder b(v);
    // The cab and front axle stay where they are, so a different length moves only the box end and
    // the rear axle, which stays 2700 mm before the end.
    const double length = o.length.value_or(defaultLength);
    const double boxHalf = 1250;
    cab(b, 2300, kCabHalfWidth, cabHeight);
    // Chassis rails 390..470 mm off centre on both sides, ending 200 mm before the rear.
    b.pair(300, length - 200, 390, 470, 700, 1000);
    b.wheels(1400, 1050, 1245, 300);
    b.wheels(length - 2700, 1050, 1245, 600);
    b.centred(boxStart, length, boxHalf, floorLow, floorTop);
    // Side boards are `wall` thick inside the box's outer edge; the headboard below rises to
    // headboardTop, while the tailgate reaches only the board top.
    b.pair(boxStart, length, boxHalf - wall, boxHalf, floorTop, floorTop + boardHeight);
    b.centred(boxStart, boxStart + wall, boxHalf, floorTop, headboardTop);
    b.centred(length - wall, length, boxHalf, floorTop, floorTop + boardHeight);

    VehicleTruth& t = v.truth;
    t.length = int(length);
    t.width = int(2 * boxHalf);
    t.widthWithMirrors = int(2 * (kCabHalfWidth + kMirrorReach));
    // Truck: max(3200, 1350 + 600, 1950) = 3200; dump truck: max(3100, 2500, 2800) = 3100.
    t.height = int(std::max({cabHeight, floorTop + boardHeight, headboardTop}));
    t.leftBoardHeight = t.rightBoardHeight = int(boardHeight);
    t.cargoFloorHeight = int(floorTop);
    t.cargoInnerWidth = int(2 * (boxHalf - wall));
    t.cargoOuterWidth = int(2 * boxHalf);
    // Headboard and tailgate are taken off: the truck at its default 9600 gives 9600 - 2450 - 60 =
    // 7090.
    t.cargoInnerLength = int(length - boxStart - 2 * wall);
}

void truck(Vehicle& v, const VehicleOptions& o)
{
    // The arguments are cab height, box start, floor underside and top, board height, wall
    // thickness, headboard top and default length.
    openBoxTruck(v, o, 3200, 2450, 1150, 1350, 600, 30, 1950, 9600);
    v.truth.kerbMass = 7800;
}

void dumpTruck(Vehicle& v, const VehicleOptions& o)
{
    // The walls are 60 mm, so the inner width is 2 * (1250 - 60) = 2380.
    openBoxTruck(v, o, 3100, 2500, 1300, 1500, 1000, 60, 2800, 9400);
    v.truth.kerbMass = 9500;
}

// The body hides the tyres, so both axles are added without tyre solids, and the rear one moves
// with the length. The height is the air conditioner's top (3580), above the body's 3400.
void bus(Vehicle& v, const VehicleOptions& o)
{
    Builder b(v);
    const double length = o.length.value_or(10500);
    const double half = 1275;
    const Solid body = Section(half, 350, 2900, 3400, 150);
    b.taper(0, 250, Section(half - 125, 450, 2700, 3250, 220), body);
    b.add(250, length, body);
    b.centred(3000, 5800, 800, 3400, 3580); // roof air conditioner
    b.mirrors(150, 400, half, 230, 2000, 2600);
    b.axle(2300, 1000);
    b.axle(length - 2500, 1000);
    v.truth.length = int(length);
    v.truth.width = int(2 * half);
    v.truth.widthWithMirrors = int(2 * (half + 230));
    v.truth.height = 3580;
    v.truth.kerbMass = 11500;
}

// The kingpin sits over the fifth wheel, so the trailer front is 3900 - 1200 = 2700 mm behind the
// tractor's front.
constexpr double kFifthWheel = 3900;     // station of the coupling on the tractor
constexpr double kKingpinSetback = 1200; // kingpin behind the trailer's front
constexpr double kCouplingHeight = 1250; // trailer underside on the fifth wheel
constexpr double kTractorLength = 6000;
constexpr double kTractorHeight = 3700;
constexpr int kTractorMass = 8600;

// The cab, rails to the tractor's end, a 900 mm fifth-wheel plate topped at the coupling height,
// and two axles, the rear one under the fifth wheel.
void tractorParts(Builder& b)
{
    cab(b, 2300, kCabHalfWidth, kTractorHeight);
    b.pair(300, kTractorLength, 390, 470, 700, 1000);
    b.centred(kFifthWheel - 450, kFifthWheel + 450, 450, 1000, kCouplingHeight);
    b.wheels(1400, 1050, 1245, 300);
    b.wheels(kFifthWheel, 1050, 1245, 600);
}

void tractor(Vehicle& v, const VehicleOptions&)
{
    Builder b(v);
    tractorParts(b);
    v.truth.length = int(kTractorLength);
    v.truth.width = int(2 * kCabHalfWidth);
    v.truth.widthWithMirrors = int(2 * (kCabHalfWidth + kMirrorReach));
    v.truth.height = int(kTractorHeight);
    v.truth.kerbMass = kTractorMass;
}

enum class TrailerBody { Box, Flatbed, Container, Stake };

void semiTrailer(Vehicle& v, const VehicleOptions& o, TrailerBody kind)
{
    Builder b(v);
    tractorParts(b);
    // With the default length 10200, the trailer runs from 2700 and is 7500 mm long.
    const double front = kFifthWheel - kKingpinSetback;
    const double length = o.length.value_or(10200);
    const double trailer = length - front;
    const double rear = length;
    const double half = kind == TrailerBody::Box ? 1275 : 1250;
    const double deckTop = 1400;
    double height = deckTop;

    // Running gear: landing legs, main beams behind the tractor's reach, two or three axles.
    b.pair(front + 2300, front + 2450, 850, 950, 300, kCouplingHeight);
    const double beamsFrom = front + 3500;
    // Only more than 10 m of trailer gets three axles. At the default 7500 there are two, at
    // stations 8800 and 7490.
    const double axles = trailer > 10000 ? 3 : 2;
    for (int i = 0; i < axles; ++i)
        b.wheels(rear - 1400 - 1310 * i, 1000, half - 5, 600);

    switch (kind) {
    case TrailerBody::Box:
        height = 4000;
        b.centred(front, rear, half, kCouplingHeight, height);
        b.pair(beamsFrom, rear - 300, 430, 530, 900, kCouplingHeight);
        break;
    case TrailerBody::Flatbed:
        b.centred(front, rear, half, kCouplingHeight, deckTop);
        b.pair(beamsFrom, rear - 300, 430, 530, 900, kCouplingHeight);
        break;
    case TrailerBody::Container:
        // Skeleton: two main beams and full-width bolsters where the container's corners sit.
        b.pair(front, rear, 400, 560, kCouplingHeight, deckTop);
        b.pair(beamsFrom, rear, 400, 560, 900, kCouplingHeight);
        for (double at : {front, front + 3600, rear - 150})
            b.centred(at, at + 150, half, kCouplingHeight, deckTop);
        break;
    case TrailerBody::Stake: {
        height = 3000;
        const double wall = 30;
        b.centred(front, rear, half, kCouplingHeight, deckTop);
        b.pair(beamsFrom, rear - 300, 430, 530, 900, kCouplingHeight);
        b.centred(front, front + 40, half, deckTop, height);
        // Stakes 60 mm long every 700 mm from behind the headboard, while a whole stake still fits
        // before the rear: with the defaults they sit at 2740, 3440 and so on.
        for (double z = front + 40; z + 60 < rear; z += 700)
            b.pair(z, z + 60, half - wall, half, deckTop, height);
        // Three 100 mm rails at the deck, at 2150 and 100 mm below the top, each on both sides and
        // across the 40 mm tailgate.
        for (double y : {deckTop, 2150.0, height - 100}) {
            b.pair(front, rear, half - wall, half, y, y + 100);
            b.centred(rear - 40, rear, half, y, y + 100);
        }
        break;
    }
    }

    VehicleTruth& t = v.truth;
    t.length = int(length);
    // A box trailer gives a width of 2 * max(1275, 1245) = 2550 and a width with mirrors of 2 *
    // max(1275, 1495) = 2990.
    t.width = int(2 * std::max(half, kCabHalfWidth));
    t.widthWithMirrors = int(2 * std::max(half, kCabHalfWidth + kMirrorReach));
    t.height = int(std::max(height, kTractorHeight));
    t.trailerLength = int(trailer);
    t.trailerWidth = int(2 * half);
    t.trailerHeight = int(height);
    t.trailerFrontStation = int(front);
    // Equals front + kKingpinSetback.
    t.kingpinStation = int(kFifthWheel);
    // The tractor's and the trailer's: about 700 kg per metre of a box, less for the open bodies.
    const double perMetre = kind == TrailerBody::Box ? 700 : kind == TrailerBody::Stake ? 620 : 500;
    // Trailer mass rounded to 10 kg: a default box gives 7.5 * 700 = 5250, so 8600 + 5250 = 13850
    // kg, and a stake trailer gives 8600 + 4650 = 13250.
    t.kerbMass = kTractorMass + int(std::lround(trailer / 1000 * perMetre / 10) * 10);
}

using BuildFunction = std::function<void(Vehicle&, const VehicleOptions&)>;

// A function-local static built on first use. std::map keeps the keys sorted, so VehicleKinds
// lists them in that order.
const std::map<std::string, BuildFunction>& builders()
{
    static const std::map<std::string, BuildFunction> table = {
        {"K33", sedan},
        {"K31", hatchback},
        {"H11", truck},
        {"H17", dumpTruck},
        {"K11", bus},
        {"Q11", tractor},
        {"B12", [](Vehicle& v, const VehicleOptions& o) { semiTrailer(v, o, TrailerBody::Box); }},
        {"B14", [](Vehicle& v, const VehicleOptions& o) { semiTrailer(v, o, TrailerBody::Flatbed); }},
        {"B15", [](Vehicle& v, const VehicleOptions& o) { semiTrailer(v, o, TrailerBody::Container); }},
        {"B18", [](Vehicle& v, const VehicleOptions& o) { semiTrailer(v, o, TrailerBody::Stake); }},
    };
    return table;
}

} // namespace

std::vector<std::string> VehicleKinds()
{
    std::vector<std::string> kinds;
    for (const auto& entry : builders())
        kinds.push_back(entry.first);
    return kinds;
}

std::optional<Vehicle> MakeVehicle(const std::string& kind, const VehicleOptions& options)
{
    const auto it = builders().find(kind);
    if (it == builders().end())
        return std::nullopt;
    Vehicle v;
    v.kind = kind;
    v.typeCode = kind;
    v.mode = engine::ModeForTypeCode(kind);
    it->second(v, options);
    std::sort(v.axles.begin(), v.axles.end(),
              [](const VehicleAxle& a, const VehicleAxle& b) { return a.station < b.station; });
    for (const VehicleAxle& axle : v.axles)
        v.truth.axleStations.push_back(int(std::lround(axle.station)));
    return v;
}

} // namespace sim
