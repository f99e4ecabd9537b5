/*
 * Records one simulated pass of a 20 m "B12" vehicle with seed 7 into a temporary folder the first
 * time LongPassPrefix is called. A function-local static keeps that folder, and the prefix path,
 * for the rest of the process, so every later call returns the same recording. QuietEngine drops
 * console output, waits and images, so evaluating the pass costs only computation.
 */
#include "bench/LongPass.h"

#include "pass/ConsoleOut.h"
#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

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
        // Any failure to record ends the whole process with status 1, because no benchmark that
        // uses the pass could run.
        if (!pass) {
            std::fprintf(stderr, "cannot record the pass: %s\n", qPrintable(error));
            std::exit(1);
        }
        prefixPath = pass->prefixPath;
    }
};

} // namespace

const QString& LongPassPrefix()
{
    static const LongPass pass;
    return pass.prefixPath;
}

void QuietEngine(engine::Kestran& kestran)
{
    engine::SetConsoleSink([](std::string_view) {});
    kestran.SetWaits(engine::ProcessWaits::None());
    kestran.SetImageDirectory(QString());
}

} // namespace bench
