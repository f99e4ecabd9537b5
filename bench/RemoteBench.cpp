// The status datagrams to the control host while the machine is busy: the engine evaluates a 20 m
// semi-trailer pass over and over on a thread of its own (as the scanner thread that saw the pass
// does in the station) and a second thread keeps the other core busy, while the link's 100 ms
// sender runs on this thread's event loop. A receiver on loopback counts what arrives in 2 s and the
// longest gap between datagrams. Target: at least 15 datagrams in 2 s, no gap over 250 ms.
// Also the codecs' cost.
#include "bench/LongPass.h"
#include "engine/OfflineReplay.h"
#include "remote/CommandDatagram.h"
#include "remote/RemoteLink.h"
#include "sys/Clock.h"
#include "sys/Poll.h"
#include "sys/Tcp.h"
#include "sys/Udp.h"

#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr double kWindowS = 2.0;

class IdleStation : public remote::StationOperations, public remote::StatusSource
{
public:
    void VSSystemInit() override {}
    void VSSystemSystemShutdown() override {}
    void VSSystemBuildBackground() override {}
    void NewMeasurement() override {}
    void StartMeasureFor(const remote::VehicleSelection&) override {}
    void savedata() override {}
    void goback() override {}
    void gonext() override {}
    void ExitSystem() override {}
    remote::StatusFields hostStatus() override
    {
        remote::StatusFields f;
        f.systemState = 8;
        f.hostStatusCode = 1;
        f.serialNumber = QStringLiteral("KS202601150001");
        f.length = QStringLiteral("20015");
        f.width = QStringLiteral("2550");
        f.height = QStringLiteral("3990");
        return f;
    }
};

void BM_StatusCadenceWhileEvaluating(benchmark::State& state)
{
    const QString prefix = bench::LongPassPrefix(); // recorded before the clock starts
    for (auto _ : state) {
        sys::UniqueFd receiver = sys::BindUdp(*sys::ParseIPv4("127.0.0.1"), 0);
        std::atomic<bool> stop{false};
        std::vector<double> arrivals;
        std::thread receiving([&] {
            uint8_t buffer[128];
            while (!stop) {
                if (sys::WaitReadable(receiver.get(), 20) != sys::WaitResult::Ready)
                    continue;
                while (sys::ReceiveDatagram(receiver.get(), buffer, sizeof buffer).status ==
                       sys::IoStatus::Done)
                    arrivals.push_back(sys::Now());
            }
        });
        std::atomic<int> passes{0};
        std::thread evaluating([&] {
            engine::Kestran kestran;
            bench::QuietEngine(kestran);
            kestran.SetMeasureMode(engine::Kestran::ModeBoxTrailer);
            while (!stop) {
                engine::EvaluatePass(kestran, prefix);
                ++passes;
            }
        });
        std::thread spinning([&] {
            volatile double x = 0;
            while (!stop)
                x = x + std::sqrt(x + 1.0);
        });

        IdleStation station;
        remote::RemoteLink link(station, station);
        const double start = sys::Now();
        link.start(remote::LinkSettings{QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"),
                                        sys::LocalPort(receiver.get())});
        QEventLoop loop;
        QTimer::singleShot(int(kWindowS * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double end = sys::Now();
        stop = true;
        receiving.join();
        evaluating.join();
        spinning.join();

        int count = 0;
        double maxGap = 0;
        double previous = start;
        for (double t : arrivals) {
            if (t > end)
                break;
            ++count;
            maxGap = std::max(maxGap, t - previous);
            previous = t;
        }
        maxGap = std::max(maxGap, end - previous);
        state.counters["datagrams_in_2s"] = count * kWindowS / (end - start);
        state.counters["max_gap_ms"] = maxGap * 1000.0;
        state.counters["passes_evaluated"] = passes.load();
        if (count * kWindowS / (end - start) < 15 || maxGap > 0.25)
            state.SkipWithError("below target: fewer than 15 datagrams in 2 s or a gap over 250 ms");
    }
}
BENCHMARK(BM_StatusCadenceWhileEvaluating)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_EncodeStatus(benchmark::State& state)
{
    IdleStation station;
    const remote::StatusFields fields = station.hostStatus();
    for (auto _ : state)
        benchmark::DoNotOptimize(remote::EncodeStatus(fields));
}
BENCHMARK(BM_EncodeStatus);

void BM_DecodeCommand(benchmark::State& state)
{
    const std::uint8_t datagram[] = {0x07, 0x4B, 0x33, 0x33, 0x01, 0x00};
    for (auto _ : state)
        benchmark::DoNotOptimize(remote::DecodeCommand(datagram));
}
BENCHMARK(BM_DecodeCommand);

} // namespace
