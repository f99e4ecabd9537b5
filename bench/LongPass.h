#pragma once

// A 20 m semi-trailer (B12) recorded by the simulated lane at walking pace: about 450 profiles of 235
// beams per side, the longest pass the station sees.
#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace bench {

struct LongPass
{
    QTemporaryDir dir;
    QString prefixPath;

    LongPass()
    {
        sim::VehicleOptions options;
        options.length = 20000;
        sim::PassSchedule schedule;
        schedule.startTime = sim::ClockStartForSeed(7);
        const sim::LaneModel model(sim::DefaultLane(), *sim::MakeVehicle("B12", options), schedule, 7);
        sim::RecordSettings settings;
        settings.outDir = dir.path();
        QString error;
        const auto pass = sim::RecordPass(model, sim::LocalStartForSeed(7), settings, &error);
        if (!pass) {
            std::fprintf(stderr, "cannot record the pass: %s\n", qPrintable(error));
            std::exit(1);
        }
        prefixPath = pass->prefixPath;
    }
};

} // namespace bench
