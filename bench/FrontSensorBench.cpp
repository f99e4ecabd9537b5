// Cost of cutting the SICK scanner's CoLa A telegrams out of its stream, per byte: the same whether a
// telegram arrives whole or in many small reads (the cutter runs in linear time).
#include "drivers/frontsensors/SickCodec.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>

namespace {

// A scan-data telegram of the scanner's size: 571 DIST1 values and as many RSSI1 values.
std::string Telegram()
{
    std::string text = "\x02sSN LMDscandata 1 1 89A27F 0 0 1 2 3 4 0 0 0 0 0 1388 168 0 1 DIST1 3F800000 0 "
                       "DBBA0 683 23B";
    for (int i = 0; i < 571; ++i)
        text += " 2EE0";
    text += " 1 RSSI1 3F800000 0 DBBA0 683 23B";
    for (int i = 0; i < 571; ++i)
        text += " FE";
    return text + " 0 0 0 0 0 0\x03";
}

void BM_SickCutterReads(benchmark::State& state)
{
    const std::string stream = Telegram() + Telegram() + Telegram() + Telegram();
    const size_t chunk = size_t(state.range(0));
    pacpus::SickTelegramCutter cutter;
    std::deque<pacpus::SickFrame> frames;
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += chunk)
            cutter.append(pacpus::SickRawBlock{stream.substr(at, chunk), {}}, frames);
        benchmark::DoNotOptimize(frames.size());
        frames.clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_SickCutterReads)->Arg(16)->Arg(256)->Arg(65536);

} // namespace

BENCHMARK_MAIN();
