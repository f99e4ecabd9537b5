// Evaluation of a 20 m semi-trailer pass (about 450 profiles of 235 beams per side), without waits
// and without result images: what a batch replay and the station's processing entry spend computing.
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"
#include "pass/ConsoleOut.h"
#include "sim/PassRecorder.h"
#include "sim/VehicleKinds.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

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
        if (!pass) {
            std::fprintf(stderr, "cannot record the pass: %s\n", qPrintable(error));
            std::exit(1);
        }
        prefixPath = pass->prefixPath;
    }
};

const LongPass& longPass()
{
    static const LongPass pass;
    return pass;
}

void quietEngine(engine::Kestran& kestran)
{
    engine::SetConsoleSink([](std::string_view) {});
    kestran.SetWaits(engine::ProcessWaits::None());
    kestran.SetImageDirectory(QString());
}

void BM_ProcessPass(benchmark::State& state)
{
    engine::Kestran kestran;
    quietEngine(kestran);
    kestran.SetMeasureMode(engine::Kestran::ModeBoxTrailer);
    for (auto _ : state) {
        const engine::PassReport report = engine::EvaluatePass(kestran, longPass().prefixPath);
        if (!report.scanComplete)
            state.SkipWithError("the pass did not complete");
        benchmark::DoNotOptimize(report.length);
    }
    state.counters["leftProfiles"] = double(kestran.LeftProfiles().size());
}
BENCHMARK(BM_ProcessPass)->Unit(benchmark::kMillisecond);

void BM_ReadSideFile(benchmark::State& state)
{
    engine::Kestran kestran;
    quietEngine(kestran);
    const QString path = longPass().prefixPath + "1.rec";
    for (auto _ : state)
        benchmark::DoNotOptimize(kestran.ReadSideFile(path));
    state.counters["profiles"] = double(kestran.LeftProfiles().size());
}
BENCHMARK(BM_ReadSideFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
