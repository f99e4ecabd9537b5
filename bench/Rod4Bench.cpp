// Costs of the ROD4 codecs per scan, and of a reader that waits on its link.
#include "drivers/link/TcpSocket.h"
#include "drivers/rod4/AsciiCodec.h"
#include "drivers/rod4/BinaryCodec.h"
#include "sys/Tcp.h"
#include "twins/Rod4Encoding.h"
#include "twins/Rod4RangeSource.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Leuze::ROD4;

namespace {

constexpr int kStart = 265;
constexpr int kBeams = 235;

std::vector<uint16_t> LaneWindow()
{
    twins::Rod4Ranges r{};
    twins::EmptyLaneRanges(6000, 4500)({}, r);
    return std::vector<uint16_t>(r.begin() + kStart, r.begin() + kStart + kBeams);
}

// One scan as the acquisition loop handles it: the telegram arrives in the receive buffer, is
// extracted and parsed. A few microseconds per scan leave the 40 ms scan period to the measuring.
void BM_AsciiPolarTelegram235(benchmark::State& state)
{
    const std::string framed = twins::rod4::AsciiPolarTelegram(123456, 0, LaneWindow());
    std::vector<char> buffer(7424);
    std::string text;
    ScanTelegram telegram;
    for (auto _ : state) {
        std::memcpy(buffer.data(), framed.data(), framed.size());
        int held = int(framed.size());
        ExtractTelegram(buffer.data(), held, text);
        benchmark::DoNotOptimize(ParseMeasurementTelegram(text, kBeams, TelegramForm::Polar, telegram));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(framed.size()));
}
BENCHMARK(BM_AsciiPolarTelegram235);

void BM_AsciiCartesianTelegram235(benchmark::State& state)
{
    const std::vector<int> xs(kBeams, -1234);
    const std::vector<int> ys(kBeams, 4500);
    const std::string framed = twins::rod4::AsciiCartesianTelegram(123456, 0, xs, ys);
    std::vector<char> buffer(7424);
    std::string text;
    ScanTelegram telegram;
    for (auto _ : state) {
        std::memcpy(buffer.data(), framed.data(), framed.size());
        int held = int(framed.size());
        ExtractTelegram(buffer.data(), held, text);
        benchmark::DoNotOptimize(ParseMeasurementTelegram(text, kBeams, TelegramForm::Cartesian, telegram));
    }
}
BENCHMARK(BM_AsciiCartesianTelegram235);

void BM_BinaryTelegram235(benchmark::State& state)
{
    const std::string frame =
        twins::rod4::BinaryScanTelegram(123456, 1, kStart + 1, kStart + kBeams, LaneWindow());
    std::vector<uint8_t> buffer(1620);
    BinaryTelegram telegram;
    for (auto _ : state) {
        std::memcpy(buffer.data(), frame.data(), frame.size());
        int held = int(frame.size());
        benchmark::DoNotOptimize(DecodeBinaryTelegram(buffer.data(), held, telegram));
    }
}
BENCHMARK(BM_BinaryTelegram235);

// A reader waiting for data that does not come: the wall time is the time-out, the CPU time
// (the "CPU" column) stays at microseconds because the thread sleeps in poll.
void BM_WaitReadableIdleLink(benchmark::State& state)
{
    sys::UniqueFd listener = sys::ListenTcp(*sys::ParseIPv4("127.0.0.1"), 0, 1);
    Leuze::TcpSocket link;
    link.setAddress("127.0.0.1");
    link.setPort(sys::LocalPort(listener.get()));
    link.open();
    for (auto _ : state)
        benchmark::DoNotOptimize(link.waitReadable(int(state.range(0))));
}
BENCHMARK(BM_WaitReadableIdleLink)->Arg(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
