// Evaluation of a 20 m semi-trailer pass (about 450 profiles of 235 beams per side), without waits
// and without result images: what a batch replay and the station's processing entry spend computing.
#include "LongPass.h"

#include "engine/ConsoleOut.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

using bench::LongPass;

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
