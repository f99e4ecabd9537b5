#pragma once

#include <QString>

#include <vector>

// The measuring gate of the simulated lane: where the scanners hang, which beams they use and what
// counts as background. One consistent gantry for every simulated device and recorded pass.
namespace sim {

// A side scanner looking down and across the lane. Lane x of its beams: s * r * cos(theta) - offset
// with s = +1 (left) or -1 (right), y = height - r * sin(theta); so the left scanner with offset -1708
// hangs at x = +1708.
struct SideScannerSetup
{
    bool isLeft = true;
    int height = 5000;
    int offset = -1708;
    int startBeam = 265;
    int endBeam = 500; // the beam after the last one
    int rotation = 0;
    // Detection area: horizontal distance to the far lane boundary and vertical distance to the floor.
    int areaX = 3400;
    int areaY = 5000;

    int beamCount() const { return endBeam - startBeam; }
    double x() const { return -offset * 1.0; }
};

// The front scanner at the lane centre, looking back along the lane at the approaching vehicle in a
// vertical plane. Its readings are horizontal distances from it; the side scanners' plane lies
// `toSidePlane` (Front2Start) in front of it.
struct FrontScannerSetup
{
    // At bumper height, so that the upright front of every vehicle (a car's bumper and grille
    // included) spans enough beams at the far end of the lane.
    int height = 500;
    int startBeam = 460; // 19.4 degrees below the horizontal
    int endBeam = 528;   // up to 4.7 degrees above it
    int rotation = 0;
    int areaX = 25000; // far end of the front detection area
    int areaY = 500;   // vertical distance to the floor
    // Room for a 20 m semi-trailer to leave the side plane without reaching the front scanner.
    int toSidePlane = 22000;
    // Two beams on the upright front are enough; with three, a car's front would be lost beyond
    // about 18 m at 0.36 degrees per beam.
    int filterNum = 2;

    int beamCount() const { return endBeam - startBeam; }
};

// A front sensor that sweeps a vertical plane along the lane (the SICK LMS511 and RSL 430 kinds):
// hung above the lane centre, `toSidePlane` ahead of the side scanners' plane like the ROD4 front
// scanner, and high enough for every vehicle to pass under it. Its angles are measured from
// straight down, positive towards the approaching vehicle; its readings are ranges along the beam,
// which the drivers turn into horizontal distances.
struct FrontSweepSetup
{
    int height = 5500; // "FrontY": vertical distance to the floor
    int areaX = 25000; // "FrontX": horizontal distance to the far end of the detection area
    int toSidePlane = 22000;
};

// A vertical light curtain in the side scanners' plane, its beams running across the lane, stacked
// from `lowestBeam` upwards. It covers the coupling height of semi-trailers.
struct LightCurtainSetup
{
    int lowestBeam = 800;
    int pitch = 5;
    int rayBytes = 12;

    int beams() const { return rayBytes * 8; }
};

// The axle-distance sensor: a strip across the lane at road level, `station` mm past the side
// scanners' plane. It reports each tyre passing with three letters: "B" when the tyres reach it (the
// axle a tyre radius before it), "C" at half a radius before it and "A" with the axle over it.
struct AxleSensorSetup
{
    int station = 0;
};

struct Lane
{
    SideScannerSetup left;
    SideScannerSetup right;
    FrontScannerSetup front;
    FrontSweepSetup sweep;
    LightCurtainSetup curtain;
    AxleSensorSetup axleSensor;
    double scanPeriod = 0.04; // 25 scans per second
    int rangeNoise = 3;       // mm, largest deviation of a range
};

// Scanners at 5 m, beam window 265-500, detection areas ending at the floor and at the far lane
// boundary, front scanner 22 m ahead of the side plane.
Lane DefaultLane();

// Background of an empty lane as the side driver computes it from the detection area.
std::vector<int> SideBackground(const SideScannerSetup& side);
// The same for the front scanner.
std::vector<int> FrontBackground(const FrontScannerSetup& front);

// Writes the [Calibration] (and light-curtain) keys of this gantry into an INI file, keeping the
// file's other keys. False with a message when the file cannot be written.
bool WriteLaneIni(const QString& path, const Lane& lane, QString* error = nullptr);

} // namespace sim
