#include "MonitorImage.h"
#include "SimServer.h"

#include "core/DateTimeUtils.h"

#include <httplib.h>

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

// A client's request over loopback, keep-alive, for images made afresh: what the monitor's accessors
// wait for each second (the image, the HTTP exchange and the socket round trip).
void BM_HttpImageRoundTrip(benchmark::State& State) {
    static const TFakeClock clock(EncodeDateTime(2026, 12, 13, 12, 10, 0));
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.Clock = &clock;
    config.Log = [](const QString&) {};
    TSimServer sim(config);
    if (!sim.Start()) {
        State.SkipWithError("cannot start the simulator");
        return;
    }
    httplib::Client client("127.0.0.1", sim.Port());
    int second = 0;
    for (auto _ : State) {
        const TDateTime t = IncSecond(sim.StartTime(), -(2 + second++ % 100000));
        const QString path = QStringLiteral("/data/map_img/RealTimeImg/acmap_s/%1/%2.acmap_s.gif")
                                 .arg(FormatDateTime(QStringLiteral("yyyymmdd"), t),
                                      FormatDateTime(QStringLiteral("yyyymmddhhnnss"), t));
        const auto res = client.Get(path.toStdString().c_str());
        if (!res || res->status != 200) {
            State.SkipWithError(res ? "not 200" : httplib::to_string(res.error()).c_str());
            break;
        }
    }
}
BENCHMARK(BM_HttpImageRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
