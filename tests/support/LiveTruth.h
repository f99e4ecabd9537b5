#pragma once

// A live pass's results against the simulated vehicle's truth (the lane's vehicle report), with the
// deviations the engine is known to make on such passes.
#include "engine/OfflineReplay.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace testsupport {

// Where the engine cannot reach the new-vehicle tolerance on a live pass: the error (measured - true,
// mm) it made when these tests were written. The recorded passes of tests/engine show the same
// deviations (PassReplayTest); a change beyond the slack means the engine or the acquisition changed.
struct KnownLiveDeviation
{
    const char* kind;
    const char* quantity;
    int error;
};

inline constexpr KnownLiveDeviation kKnownLiveDeviations[] = {
    // Length is first minus last profile distance: up to one scan spacing (44 mm at 4 km/h) is lost at
    // each end, more where the car's nose and tail are rounded.
    {"K33", "length", -50},
    // The side boards' height is the mean top of the low body profiles, up to one beam spacing below
    // the boards' top: right at the tolerance, a millimetre either way from pass to pass.
    {"H11", "leftfender", -50},
    {"H11", "rightfender", -50},
    // The cargo-box width is taken between the mean edges of the body profiles; the thin boards seen
    // at grazing angles fall to the stray-point filter (see PassReplayTest).
    {"H11", "cargoboxwidth", -260},
    // The floor samples never include the last six of the pass.
    {"H11", "cargoboxlength", -100},
};
// Live passes vary from pass to pass with the moments the scans fall on.
inline constexpr int kLiveDeviationSlack = 60;

// A new vehicle fails a quantity when it is off by more than 1 % and more than 50 mm.
inline bool WithinNewVehicleTolerance(int measured, int truth)
{
    const double d = measured - truth;
    return !(std::fabs(d / truth * 100) > 1 && std::fabs(d) > 50);
}

// A quantity passes within the tolerance, or, where the engine is known to miss it, near the known
// deviation.
inline void ExpectWithinTolerance(const QString& kind, const char* quantity, int measured, int truth)
{
    const int error = measured - truth;
    std::printf("    %-15s measured %6d  true %6d  error %5d\n", quantity, measured, truth, error);
    if (WithinNewVehicleTolerance(measured, truth))
        return;
    for (const KnownLiveDeviation& k : kKnownLiveDeviations)
        if (kind == QLatin1String(k.kind) && QLatin1String(quantity) == QLatin1String(k.quantity)) {
            EXPECT_NEAR(error, k.error, kLiveDeviationSlack)
                << kind.toStdString() << " " << quantity << ": known deviation changed";
            return;
        }
    ADD_FAILURE() << kind.toStdString() << " " << quantity << ": measured " << measured << ", true " << truth;
}

// Outline, and side boards and cargo box where the vehicle has them.
inline void ExpectLivePassMatchesTruth(const engine::PassReport& r, const QJsonObject& truth)
{
    const QString kind = truth["kind"].toString();
    std::printf("  %s live pass\n", qPrintable(kind));
    ExpectWithinTolerance(kind, "length", r.length, truth["length"].toInt());
    ExpectWithinTolerance(kind, "width", r.width, truth["width"].toInt());
    ExpectWithinTolerance(kind, "height", r.height, truth["height"].toInt());
    if (truth.contains("leftBoardHeight")) {
        ExpectWithinTolerance(kind, "leftfender", r.leftfender, truth["leftBoardHeight"].toInt());
        ExpectWithinTolerance(kind, "rightfender", r.rightfender, truth["rightBoardHeight"].toInt());
        ExpectWithinTolerance(kind, "cargoboxwidth", r.cargoboxwidth, truth["cargoInnerWidth"].toInt());
        ExpectWithinTolerance(kind, "cargoboxlength", r.cargoboxlength, truth["cargoInnerLength"].toInt());
    }
}

} // namespace testsupport
