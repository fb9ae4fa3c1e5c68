/*
 * Measures, in real time, how long the EEW path takes from a simulated publication to the first
 * queued notification sound. Each iteration creates fresh EEW state and queues. It then starts a
 * simulator with one quake and points the JSON retriever at its URL. The notification, control and
 * retrieval threads start in that order. A waker on the audio queue stamps the moment of the first
 * sound. The latency is that stamp minus the moment the first report becomes public; it is
 * reported as manual iteration time, with mean and worst as counters.
 */
#include "SimServer.h"

#include "eew/EEWCtrl.h"
#include "eew/EEWJson.h"
#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"
#include "eew/Sojihyo.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Folders.h"
#include "monitor/MonitorShared.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

// Used three ways: as the simulator's publication lag, as the delay handed to UseMonitorDelay, and
// in the published moment computed after each run.
constexpr int PublicationDelayMs = 1200;

// The EEW path in real time against the simulator: from the moment the simulator publishes the first
// report of an earthquake near the user to the moment the notification thread queues its first
// sound. The retrieval asks for a second SafetyDelay (500 ms) after its publication, so that is the
// floor; what the path itself adds is the rest.
void BM_PublishToFirstSound(benchmark::State& State) {
    QTemporaryDir home;
    AppDir = home.path();
    SoundDir = home.path() + QStringLiteral("/Sound");
    const auto options = std::make_unique<TOptions>();
    Options = options.get();
    // Its address goes to UseMonitorDelay, so it must outlive every iteration; it is handed back
    // with nullptr at the end.
    std::atomic<TDateTime> delay{PublicationDelayMs * OneMillisecond};
    UseMonitorDelay(&delay);
    double total = 0, worst = 0;
    int safetyDelay = 0;
    for (auto _ : State) {
        ResetEEWState();
        CreateEEWQueue();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        config.Quake = TSimQuake{35.6, 139.9, 30, 6.5, 0, 2};
        config.DelayMs = PublicationDelayMs;
        config.Log = [](const QString&) {};
        TSimServer sim(config);
        if (!sim.Start()) {
            State.SkipWithError("the simulator did not start");
            break;
        }
        std::atomic<TDateTime> firstSound{0};
        // compare_exchange only replaces zero, so later sounds leave the first stamp untouched.
        SetAudioQueueWaker([&firstSound] {
            TDateTime none = 0;
            firstSound.compare_exchange_strong(none, NowJST());
        });
        THeadlessEEWCtrlHost host;
        TNotifyAudio notify;
        TEEWCtrl ctrl(host);
        TEEWJson json;
        TEEWJsonSettings settings = json.Settings();
        settings.BaseURL = sim.BaseURL();
        json.SetSettings(settings);
        safetyDelay = settings.SafetyDelay;
        notify.Start();
        ctrl.Start();
        json.Start();
        // At most 3000 × 10 ms, so a run that never sounds gives up after about 30 s.
        for (int i = 0; i < 3000 && firstSound == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        json.Terminate();
        ctrl.Terminate();
        notify.Terminate();
        // The waker captures firstSound by reference, so it is cleared before that variable leaves
        // scope.
        SetAudioQueueWaker({});
        if (firstSound == 0) {
            State.SkipWithError("no sound was queued");
            break;
        }
        const TSimEEWReport& first = sim.EEWSeries()->Reports().front();
        const TDateTime published =
            sim.OriginTime() + first.IssueAfterOrigin * OneSecond + PublicationDelayMs * OneMillisecond;
        // TDateTime spans are days; × 86400 gives the seconds SetIterationTime expects.
        const double latency = (firstSound - published) * 86400.0;
        State.SetIterationTime(latency);
        total += latency;
        worst = std::max(worst, latency);
    }
    // A run ended by SkipWithError leaves these counters partial.
    State.counters["mean_ms"] = 1000.0 * total / static_cast<double>(State.iterations());
    State.counters["worst_ms"] = 1000.0 * worst;
    State.counters["safety_delay_ms"] = safetyDelay;
    UseMonitorDelay(nullptr);
    ResetEEWState();
    ResultQueue.reset();
    AudioQueue.reset();
}
BENCHMARK(BM_PublishToFirstSound)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
