// Evaluation of a 20 m semi-trailer pass (about 450 profiles of 235 beams per side), without waits
// and without result images: what a batch replay and the station's processing entry spend computing.
#include "bench/LongPass.h"
#include "engine/Kestran.h"
#include "engine/OfflineReplay.h"

#include <benchmark/benchmark.h>

namespace {

using bench::LongPassPrefix;
using bench::QuietEngine;

void BM_ProcessPass(benchmark::State& state)
{
    engine::Kestran kestran;
    QuietEngine(kestran);
    kestran.SetMeasureMode(engine::Kestran::ModeBoxTrailer);
    for (auto _ : state) {
        const engine::PassReport report = engine::EvaluatePass(kestran, LongPassPrefix());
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
    QuietEngine(kestran);
    const QString path = LongPassPrefix() + "1.rec";
    for (auto _ : state)
        benchmark::DoNotOptimize(kestran.ReadSideFile(path));
    state.counters["profiles"] = double(kestran.LeftProfiles().size());
}
BENCHMARK(BM_ReadSideFile)->Unit(benchmark::kMillisecond);

} // namespace
