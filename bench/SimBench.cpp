#include "MonitorImage.h"
#include "SimServer.h"

#include "core/DateTimeUtils.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One simulator for all runs: the station list and the quake are set up once, as in a real run.
TSimServer& QuakeServer() {
    static const TFakeClock clock(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    static std::unique_ptr<TSimServer> server = [] {
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        config.Clock = &clock;
        config.Log = [](const QString&) {};
        return std::make_unique<TSimServer>(config);
    }();
    return *server;
}

// What a client costs the simulator each second: three kinds of one new second during the shaking.
// Every run asks for seconds not yet cached, so each image is made afresh.
void BM_ThreeKindsOfOneSecond(benchmark::State& State) {
    TSimServer& sim = QuakeServer();
    int second = 0;
    for (auto _ : State) {
        const TDateTime t = IncSecond(sim.StartTime(), 30 + (second++ % 100000));
        for (const TKyoshinIndex kind :
             {TKyoshinIndex::acmap_s, TKyoshinIndex::jma_s, TKyoshinIndex::vcmap_s})
            benchmark::DoNotOptimize(sim.ImageData(kind, t));
    }
}
BENCHMARK(BM_ThreeKindsOfOneSecond)->Unit(benchmark::kMillisecond);

void BM_StationValues(benchmark::State& State) {
    TSimServer& sim = QuakeServer();
    const TDateTime t = IncSecond(sim.StartTime(), 60);
    for (auto _ : State)
        benchmark::DoNotOptimize(sim.StationScales(TKyoshinIndex::jma_s, t));
}
BENCHMARK(BM_StationValues)->Unit(benchmark::kMicrosecond);

void BM_GifEncoding(benchmark::State& State) {
    TSimServer& sim = QuakeServer();
    const TDateTime t = IncSecond(sim.StartTime(), 60);
    std::vector<TPoint> points;
    for (const TSimStation& st : sim.Model().Stations())
        points.push_back(st.ScanPoint);
    const std::vector<std::uint8_t> scales = sim.StationScales(TKyoshinIndex::acmap_s, t);
    for (auto _ : State)
        benchmark::DoNotOptimize(RenderMonitorImage(points, scales, "PGA (Surface)", t));
}
BENCHMARK(BM_GifEncoding)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
