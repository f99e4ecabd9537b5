/*
 * Simulates the sensor readings of one vehicle driving through the lane: side and front laser
 * scans, a sweeping front sensor, the light curtain and the axle sensor. Each reading is computed
 * from the schedule's front position and lift at the asked time. A scan casts one ray per beam and
 * takes the nearest of the road, the far edge of the detection area and the vehicle. It then adds
 * noise seeded by seed, channel and millisecond, so repeated queries return identical ranges. Side
 * scans use the vehicle's cross-section at the side plane; front sensors use its cached silhouette
 * shifted to the current distance.
 */
#include "sim/LaneModel.h"

#include "pass/BeamTables.h"
#include "pass/ObjectTests.h"
#include "pass/Truncate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <random>

namespace sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Each device gets its own noise stream because its value goes into the top byte of the noise key.
enum Channel { LeftChannel = 1, RightChannel = 2, FrontChannel = 3, SweepChannel = 4 };

// Mixes a 64-bit key into a well-spread 64-bit value; its low 32 bits seed one generator per seed,
// channel and time.
std::uint64_t splitMix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Entry parameter of a ray into an axis-aligned box, without building a polygon.
double rayBoxEntry(const Point& o, const Point& d, double x0, double x1, double y0, double y1)
{
    // Slab method: enter and leave narrow to the part of the ray inside each axis band. Because
    // enter starts at 0, boxes behind the origin are never reported.
    double enter = 0, leave = kInfinity;
    auto slab = [&](double origin, double direction, double low, double high) {
        // A ray parallel to an axis can only hit if its origin already lies inside that band.
        if (direction == 0)
            return origin >= low && origin <= high;
        double a = (low - origin) / direction, b = (high - origin) / direction;
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        return enter <= leave;
    };
    // Infinity means no hit, so callers can simply take the minimum with their other candidates.
    if (!slab(o.x, d.x, x0, x1) || !slab(o.y, d.y, y0, y1))
        return kInfinity;
    return enter;
}

// Turns a ray parameter into a 16-bit range: no hit gives 0, otherwise the truncated value plus
// noise, clamped so that a sum of -2 becomes 0 and 70000 becomes 65535.
std::uint16_t toRange(double t, int noise)
{
    if (!std::isfinite(t))
        return 0;
    // The addition is done in long long so it cannot overflow before the clamp.
    const long long r = (long long)engine::TruncToInt(t) + noise;
    return std::uint16_t(std::clamp(r, 0LL, 65535LL));
}

} // namespace

LaneModel::LaneModel(Lane lane, Vehicle vehicle, PassSchedule schedule, std::uint32_t seed)
    : lane_(std::move(lane)), vehicle_(std::move(vehicle)), schedule_(schedule), seed_(seed)
{
    // The backgrounds are computed once here and later feed both the detection tests and the
    // recorders' background lines.
    leftBackground_ = SideBackground(lane_.left);
    rightBackground_ = SideBackground(lane_.right);
    frontBackground_ = FrontBackground(lane_.front);
    // The result is discarded; the call builds the cached silhouette before any front scan needs
    // it.
    vehicle_.CentreSilhouette();
}

// Fills out with count offsets drawn uniformly from -rangeNoise..rangeNoise, or with zeros when
// rangeNoise <= 0; an amplitude of 3 allows the 7 values -3..3.
int LaneModel::noise(int channel, double time, std::vector<int>& out, int count) const
{
    out.assign(size_t(count), 0);
    const int amplitude = lane_.rangeNoise;
    if (amplitude <= 0)
        return 0;
    // Time is rounded to whole milliseconds, so two requests for the same scan instant get the
    // same offsets even when their doubles differ slightly.
    const long long key = std::llround(time * 1000);
    std::mt19937 rng(std::uint32_t(
        splitMix((std::uint64_t(seed_) << 32) ^ (std::uint64_t(channel) << 56) ^ std::uint64_t(key))));
    for (int& n : out)
        n = int(rng() % std::uint32_t(2 * amplitude + 1)) - amplitude;
    return amplitude;
}

CrossSection LaneModel::sectionAt(double time) const
{
    // The slice under the side plane is at the station equal to the front's distance past that
    // plane, so it is empty before the front arrives and after the rear leaves.
    CrossSection section = vehicle_.At(schedule_.FrontPosition(time));
    const double lift = schedule_.Lift(time);
    for (Solid& solid : section)
        for (Point& corner : solid.corners)
            corner.y += lift;
    return section;
}

double LaneModel::noiseFreeRange(const Point& origin, const Point& direction, double farSign, double farAt,
                                 const std::vector<Solid>& solids) const
{
    double t = kInfinity;
    // The road is y = 0, so only downward rays reach it, after origin.y / -direction.y; a
    // straight-down ray from 3000 mm gives 3000.
    if (direction.y < 0)
        t = origin.y / -direction.y; // the road
    // The far boundary is a vertical plane farAt away along x, reached only by rays whose x
    // component points the way farSign gives.
    if (direction.x * farSign > 0)
        t = std::min(t, farAt / std::fabs(direction.x)); // far boundary of the detection area
    for (const Solid& solid : solids)
        if (const auto hit = RayEntry(origin, direction, solid))
            t = std::min(t, *hit);
    return t;
}

std::vector<std::uint16_t> LaneModel::SideScan(bool isLeft, double time) const
{
    const SideScannerSetup& s = isLeft ? lane_.left : lane_.right;
    return SideScan(isLeft, time, s.startBeam, s.endBeam);
}

std::vector<std::uint16_t> LaneModel::SideScan(bool isLeft, double time, int firstBeam, int endBeam) const
{
    const SideScannerSetup& s = isLeft ? lane_.left : lane_.right;
    // An inverted window yields an empty vector instead of a negative size.
    const int count = std::max(endBeam - firstBeam, 0);
    const CrossSection section = sectionAt(time);
    const auto& sine = engine::BeamSin();
    const auto& cosine = engine::BeamCos();
    // The sign mirrors x, so both scanners share the same beam tables on opposite sides of the
    // lane.
    const double sign = isLeft ? 1 : -1;
    const Point origin{s.x(), double(s.height)};
    std::vector<int> offsets;
    noise(isLeft ? LeftChannel : RightChannel, time, offsets, count);

    std::vector<std::uint16_t> ranges(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The beam index is shifted by the setup's rotation; a beam whose shifted index falls
        // outside the tables keeps range 0.
        const int k = firstBeam + i + s.rotation;
        if (!engine::IsBeamIndex(k))
            continue;
        const Point direction{sign * cosine[k], -sine[k]};
        // The far boundary lies across the lane, on the other scanner's side.
        ranges[size_t(i)] =
            toRange(noiseFreeRange(origin, direction, -sign, s.areaX, section), offsets[size_t(i)]);
    }
    return ranges;
}

double LaneModel::frontRange(const Point& origin, const Point& direction, double farAt, double nearest,
                             double lift) const
{
    // Only road and far boundary here; the vehicle comes from the silhouette boxes, not from
    // cross-section solids.
    double t = noiseFreeRange(origin, direction, 1, farAt, {});
    // Box stations count from the vehicle's front, so adding nearest places each box along the
    // lane and lift raises it: with nearest 6500, a box from 0 to 400 spans x 6500..6900.
    for (const Vehicle::SilhouetteBox& b : vehicle_.CentreSilhouette())
        t = std::min(
            t, rayBoxEntry(origin, direction, nearest + b.from, nearest + b.to, b.low + lift, b.high + lift));
    return t;
}

double LaneModel::TrueFrontDistance(double time) const
{
    // With toSidePlane 8000 and the front 1500 past the side plane, the result is 6500.
    return lane_.front.toSidePlane - schedule_.FrontPosition(time);
}

std::vector<std::uint16_t> LaneModel::FrontScan(double time) const
{
    return FrontScan(time, lane_.front.startBeam, lane_.front.endBeam);
}

std::vector<std::uint16_t> LaneModel::FrontScan(double time, int firstBeam, int endBeam) const
{
    const FrontScannerSetup& f = lane_.front;
    const int count = std::max(endBeam - firstBeam, 0);
    const auto& sine = engine::BeamSin();
    const auto& cosine = engine::BeamCos();
    const double nearest = TrueFrontDistance(time);
    const double lift = schedule_.Lift(time);
    const Point origin{0, double(f.height)};
    std::vector<int> offsets;
    noise(FrontChannel, time, offsets, count);

    std::vector<std::uint16_t> ranges(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int k = firstBeam + i + f.rotation;
        if (!engine::IsBeamIndex(k))
            continue;
        // x here runs along the lane, away from the front scanner towards the vehicle.
        const Point direction{-cosine[k], -sine[k]};
        const double t = frontRange(origin, direction, f.areaX, nearest, lift);
        ranges[size_t(i)] = toRange(t, offsets[size_t(i)]);
    }
    return ranges;
}

double LaneModel::TrueSweepDistance(double time) const
{
    return lane_.sweep.toSidePlane - schedule_.FrontPosition(time);
}

void LaneModel::FrontSweepScan(double time, double firstDegrees, double stepDegrees,
                               std::span<std::uint16_t> ranges) const
{
    const FrontSweepSetup& f = lane_.sweep;
    const double nearest = TrueSweepDistance(time);
    const double lift = schedule_.Lift(time);
    const Point origin{0, double(f.height)};
    std::vector<int> offsets;
    // The sweep uses its own channel and draws one noise offset per output element.
    noise(SweepChannel, time, offsets, int(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Angle 0 gives direction (0, -1), straight down; 90 degrees gives (1, 0), horizontally
        // towards the vehicle.
        const double angle = (firstDegrees + double(i) * stepDegrees) * std::numbers::pi / 180.0;
        // x runs along the lane from the sensor towards the approaching vehicle.
        const Point direction{std::sin(angle), -std::cos(angle)};
        const double t = frontRange(origin, direction, f.areaX, nearest, lift);
        ranges[i] = toRange(t, offsets[i]);
    }
}

int LaneModel::FrontDistance(double time) const
{
    const double period = lane_.scanPeriod;
    const double first = schedule_.startTime + phases_.front;
    // Index of the latest scan at or before time. The 1e-9 stops a time exactly on a scan instant
    // from dropping to the previous index, as 0.12 / 0.04 could give 2.999….
    const long long latest = (long long)std::floor((time - first) / period + 1e-9);
    // A scan that misses the vehicle (or reads a glitch) keeps the previous distance.
    for (long long k = latest; k >= 0 && k > latest - 50; --k) {
        const auto distance = DetectFrontObject(lane_.front, frontBackground_, FrontScan(first + k * period));
        if (distance && *distance >= 180)
            return *distance;
    }
    // Before the first scan, or when no examined scan qualifies, the distance to the side plane is
    // returned.
    return lane_.front.toSidePlane;
}

std::vector<std::uint8_t> LaneModel::LightCurtainBytes(double time) const
{
    const LightCurtainSetup& c = lane_.curtain;
    const CrossSection section = sectionAt(time);
    std::vector<std::uint8_t> bytes(size_t(std::max(c.rayBytes, 0)), 0);
    // Beam j sits at lowestBeam + j * pitch and counts as blocked when any solid's vertical extent
    // covers that height, wherever the solid lies across the lane.
    for (int j = 0; j < c.beams(); ++j) {
        const double h = c.lowestBeam + double(j) * c.pitch;
        const bool blocked = std::any_of(section.begin(), section.end(),
                                         [h](const Solid& s) { return s.yMin() <= h && h <= s.yMax(); });
        if (!blocked)
            bytes[size_t(j / 8)] |= std::uint8_t(0x80 >> (j % 8));
    }
    return bytes;
}

std::vector<std::uint8_t> LaneModel::LightCurtainFrame(double time) const
{
    std::vector<std::uint8_t> frame(kLightCurtainFrameSize, 0);
    frame[0] = kLightCurtainFrameStart;
    frame[1] = 0x01;
    const std::vector<std::uint8_t> beams = LightCurtainBytes(time);
    frame[2] = std::uint8_t(beams.size());
    // Beam bytes start at offset 3 of the 34-byte frame, so at most 31 are copied; the rest stays
    // zero.
    for (size_t i = 0; i < beams.size() && kLightCurtainBeamOffset + i < frame.size(); ++i)
        frame[kLightCurtainBeamOffset + i] = beams[i];
    return frame;
}

bool DetectSideObject(const SideScannerSetup& side, const std::vector<int>& background,
                      const std::vector<std::uint16_t>& ranges, int minCount)
{
    // The engine tests take a beam workspace; only each beam's range is filled in from the scan.
    engine::BeamWorkspace beams(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
        beams[i].range = ranges[i];
    const engine::SideView view{side.isLeft, side.startBeam, side.offset, side.height};
    return engine::DetectSideObject(beams, view, background, minCount);
}

std::optional<int> DetectFrontObject(const FrontScannerSetup& front, const std::vector<int>& background,
                                     const std::vector<std::uint16_t>& ranges)
{
    engine::BeamWorkspace beams(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i)
        beams[i].range = ranges[i];
    return engine::DetectFrontObject(beams, front.startBeam, front.rotation, background, front.filterNum);
}

// Three letters per axle: B when the axle is one wheel radius short of the sensor, C at half a
// radius, A at the sensor.
std::vector<AxleSensorEvent> LaneModel::AxleSensorEvents() const
{
    std::vector<AxleSensorEvent> events;
    const double sensor = lane_.axleSensor.station;
    for (const VehicleAxle& axle : vehicle_.axles) {
        const double radius = axle.diameter / 2;
        // The front's position when the axle is `before` mm short of the sensor.
        auto at = [&](double before) { return schedule_.TimeAtPosition(sensor + axle.station - before); };
        events.push_back({at(radius), 'B'});
        events.push_back({at(radius / 2), 'C'});
        events.push_back({at(0), 'A'});
    }
    // The stable sort interleaves the axles by time and keeps B, C, A order when times are equal.
    std::stable_sort(events.begin(), events.end(),
                     [](const AxleSensorEvent& a, const AxleSensorEvent& b) { return a.time < b.time; });
    return events;
}

} // namespace sim
