#pragma once

#include "sim/Lane.h"
#include "sim/PassSchedule.h"
#include "sim/Vehicle.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sim {

// When each device takes its reading within one scan period (s after the period starts).
struct ScanPhases
{
    double left = 0;
    double front = 0.007;
    double right = 0.013;
    double curtain = 0.021;
};

inline constexpr int kLightCurtainFrameSize = 34;
inline constexpr std::uint8_t kLightCurtainFrameStart = 0x20;
inline constexpr int kLightCurtainBeamOffset = 3;

// A letter of the axle sensor (sim::AxleSensorSetup) and when it is sent.
struct AxleSensorEvent
{
    double time = 0;
    char letter = 'A';
};

// One vehicle driving through the simulated gate. Every reading is a pure function of the time and
// the seed (range noise included), so recorders and device twins can ask in any order.
class LaneModel
{
public:
    LaneModel(Lane lane, Vehicle vehicle, PassSchedule schedule, std::uint32_t seed);

    const Lane& lane() const { return lane_; }
    const Vehicle& vehicle() const { return vehicle_; }
    const PassSchedule& schedule() const { return schedule_; }
    const ScanPhases& phases() const { return phases_; }
    const std::vector<int>& SideBackgroundOf(bool isLeft) const
    {
        return isLeft ? leftBackground_ : rightBackground_;
    }
    const std::vector<int>& FrontBackgroundRanges() const { return frontBackground_; }

    // Ranges (mm) of the beams of a side scanner's window at `time`.
    std::vector<std::uint16_t> SideScan(bool isLeft, double time) const;
    // The same for the beams firstBeam .. endBeam - 1 of that scanner (0 .. 529), whatever window
    // the lane gives it; for the lane's own window the two agree range for range.
    std::vector<std::uint16_t> SideScan(bool isLeft, double time, int firstBeam, int endBeam) const;
    // Ranges of the front scanner's window at `time`, and of any other run of its beams.
    std::vector<std::uint16_t> FrontScan(double time) const;
    std::vector<std::uint16_t> FrontScan(double time, int firstBeam, int endBeam) const;
    // The front scanner's published distance at `time`: the reading of its latest scan that saw
    // the vehicle (Front2Start before the first one).
    int FrontDistance(double time) const;
    // Horizontal distance from the front scanner to the vehicle's front.
    double TrueFrontDistance(double time) const;
    // Ranges (mm, 0 for no echo) of a sweeping front sensor (lane().sweep) at `time`, for the angles
    // firstDegrees + i * stepDegrees from straight down, one per element of `ranges`.
    void FrontSweepScan(double time, double firstDegrees, double stepDegrees,
                        std::span<std::uint16_t> ranges) const;
    // Horizontal distance from the sweeping front sensor to the vehicle's front.
    double TrueSweepDistance(double time) const;
    // Light-curtain beam bytes (beam 0 lowest, most significant bit first; a set bit is a free beam).
    std::vector<std::uint8_t> LightCurtainBytes(double time) const;
    // The curtain's 34-byte telegram: 0x20, address, beam-byte count, the beam bytes, zero padding.
    std::vector<std::uint8_t> LightCurtainFrame(double time) const;
    // The axle sensor's letters for this vehicle's axles, in time order.
    std::vector<AxleSensorEvent> AxleSensorEvents() const;

private:
    // The vehicle's cross-section in the side scanners' plane at `time`, lifted on its springs.
    CrossSection sectionAt(double time) const;
    // Nearest of the road, the far boundary of the detection area (at farAt along x, on the side
    // farSign points to) and the solids.
    double noiseFreeRange(const Point& origin, const Point& direction, double farSign, double farAt,
                          const std::vector<Solid>& solids) const;
    // Range along a ray of a front sensor (x along the lane towards the vehicle, whose front is
    // `nearest` away and lifted by `lift`): the road, the far end of the area, or the vehicle.
    double frontRange(const Point& origin, const Point& direction, double farAt, double nearest,
                      double lift) const;
    int noise(int channel, double time, std::vector<int>& out, int count) const;

    Lane lane_;
    Vehicle vehicle_;
    PassSchedule schedule_;
    std::uint32_t seed_;
    ScanPhases phases_;
    std::vector<int> leftBackground_;
    std::vector<int> rightBackground_;
    std::vector<int> frontBackground_;
};

// The side scanners' object test (engine::DetectSideObject, the driver's own) on the ranges of a side
// scanner's window: true when at least minCount beams are found.
bool DetectSideObject(const SideScannerSetup& side, const std::vector<int>& background,
                      const std::vector<std::uint16_t>& ranges, int minCount);

// The front scanner's object test (engine::DetectFrontObject, the driver's own): the smallest
// horizontal distance of the marked beams, or nothing when fewer than filterNum beams are marked.
std::optional<int> DetectFrontObject(const FrontScannerSetup& front, const std::vector<int>& background,
                                     const std::vector<std::uint16_t>& ranges);

} // namespace sim
