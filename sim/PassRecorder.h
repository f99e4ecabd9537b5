#pragma once

#include "sim/LaneModel.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace sim {

struct RecordSettings
{
    QString outDir;                  // the station's working directory: passes go to Datas/<mode>/
    bool kingpin = false;            // the light curtain records "Pin.rec"
    int minObjectBeams = 5;          // side object test threshold ("MeasureStart " 0)
    int historyWindow = 30;          // object-in history: a passage ends after 29 empty scans per side
    double longestPassSeconds = 600; // gives up when the vehicle never leaves
};

struct RecordedPass
{
    QString prefix;     // "Datas//<mode>//R<date>_<time>$", as the station names it
    QString prefixPath; // outDir joined with the prefix; the files are this plus their suffix
    int leftLines = 0, rightLines = 0, frontLines = 0, pinLines = 0;
    double vehicleInTime = 0, vehicleOutTime = 0;
};

// Drives the vehicle through the gate scan by scan as the live station does: 25 scans per second
// per device, the side object test, vehicle-in on the first object of either side, scan lines
// for a side only while the passage is open and that side sees the object, vehicle-out after
// 29 object-free scans on both sides. `localStart` is the local date and time at the schedule's
// start time; the record prefix takes the time of the rising edge.
std::optional<RecordedPass> RecordPass(const LaneModel& model, const QDateTime& localStart,
                                       const RecordSettings& settings, QString* error);

// The true dimensions of a vehicle of the lane for comparing with the station's results: kind,
// type code, mode, seed, speed, dimensions, kingpin and the front reference.
QJsonObject VehicleTruthJson(const LaneModel& model, std::uint32_t seed, bool kingpin);

// The same for a recorded vehicle, with the pass's prefix and profile counts.
QJsonObject TruthJson(const LaneModel& model, std::uint32_t seed, const RecordedPass& pass, bool kingpin);

// The local date and time the passes of a seed are recorded at (a working day between 08:00 and
// 18:00 in 2024), and the clock reading (s) the simulation starts at.
QDateTime LocalStartForSeed(std::uint32_t seed);
double ClockStartForSeed(std::uint32_t seed);

} // namespace sim
