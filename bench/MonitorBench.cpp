// The work of one monitor second: decoding and sampling the images, one reaction-analysis pass and
// one area-intensity pass.
#include "core/Geodesy.h"
#include "core/ReferenceData.h"
#include "monitor/GifImage.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/KyoshinAnalyze.h"
#include "monitor/KyoshinShindo.h"
#include "monitor/MonitorShared.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// An unreadable file gives an empty array, which each benchmark turns into a skip rather than a
// crash.
QByteArray Fixture(const char* Name) {
    QFile file(QStringLiteral(TOLVO_FIXTURES_DIR "/kmoni/gif/") + QString::fromUtf8(Name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const char* const AcmapImage = "acmap_s/20220620/20220620103144.acmap_s.gif";
const char* const JmaImage = "jma_s/20220620/20220620103144.jma_s.gif";

// Each call builds a new list, so every access and pass below works on its own copy.
std::unique_ptr<TKyoshinList> Stations() {
    return ReadKMList(TableLines(QStringLiteral("SpotList"), QStringLiteral("bench")));
}

// The decoder takes bytes as uint8; the loops ignore its success flag, so a bad fixture would time
// the failure path.
bool Decode(TGifImage& Image, const QByteArray& Data) {
    return Image.Decode(reinterpret_cast<const std::uint8_t*>(Data.constData()),
                        static_cast<std::size_t>(Data.size()));
}

// A pass's list: the 300 stations nearest the Noto peninsula reacted, the rest quiet.
std::unique_ptr<TKyoshinList> ReactedList() {
    std::unique_ptr<TKyoshinList> list = Stations();
    // After this call the first 300 entries are the ones marked as reacted; the sort below then
    // puts the list back in Index order.
    NearestKansokuten(*list, TPointF{136.9f, 37.3f});
    for (std::size_t i = 0; i < list->size(); ++i) {
        TKyoshinRec& station = *(*list)[i];
        station.Scale = i < 300 ? 60 : 5;
        station.Average = 3;
    }
    std::sort(list->begin(), list->end(), [](const auto& A, const auto& B) { return A->Index < B->Index; });
    return list;
}

// Creates the global queues and prefecture codes the analysis and intensity passes use. The
// destructor also resets the list pool and reference data, so the next benchmark starts clean.
struct TQueues {
    TQueues() {
        AnalyzeQueue = std::make_unique<TThreadList<TKyoshinList>>();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        LoadPrefCode();
    }
    ~TQueues() {
        AnalyzeQueue.reset();
        ResultQueue.reset();
        ResetKyoshinListPool();
        ResetReferenceData();
    }
};

void BM_DecodeAndSample(benchmark::State& State) {
    const QByteArray data = Fixture(AcmapImage);
    if (data.isEmpty()) {
        State.SkipWithError("no fixture image");
        return;
    }
    TKyoshinAccess access(TKyoshinType::ktKyoshinA, TKyoshinIndex::acmap_s);
    std::unique_ptr<TKyoshinList> list = Stations();
    TGifImage image;
    for (auto _ : State) {
        Decode(image, data);
        benchmark::DoNotOptimize(access.GetColor(image, *list));
    }
}
BENCHMARK(BM_DecodeAndSample)->Unit(benchmark::kMicrosecond);

// The same reaction data goes through the analysis on every iteration, so each pass sees a steady
// 300-station reaction.
void BM_AnalysisPass300Reacted(benchmark::State& State) {
    TQueues queues;
    TKyoshinAnalyze analyze;
    std::unique_ptr<TKyoshinList> list = ReactedList();
    for (auto _ : State) {
        PushThreadList(AnalyzeQueue.get(), list, AnalyzeQueueTag);
        analyze.DoMainJob(); // the list goes back to the pool
        // The analysis returned its list to the pool; the next pass pops a list from there.
        list = PopThreadList(&KyoshinListPool);
        // Clearing the results keeps the queue from growing across iterations and adding to the
        // timing.
        ResultQueue->Clear();
    }
    // Reports 1 when the pass left the monitor in its reacted state.
    State.counters["reaction"] = analyze.KMonitorOn() ? 1 : 0;
}
BENCHMARK(BM_AnalysisPass300Reacted)->Unit(benchmark::kMicrosecond);

void BM_AreaIntensityPass(benchmark::State& State) {
    const QByteArray data = Fixture(JmaImage);
    if (data.isEmpty()) {
        State.SkipWithError("no fixture image");
        return;
    }
    TQueues queues;
    TKyoshinAccess access(TKyoshinType::ktKyoshinB, TKyoshinIndex::jma_s);
    std::unique_ptr<TKyoshinList> list = Stations();
    TGifImage image;
    // The decoding and sampling happen once, outside the loop, so only DoJob is timed.
    Decode(image, data);
    access.GetColor(image, *list);
    TKyoshinShindo shindo;
    for (auto _ : State) {
        shindo.DoJob(list.get());
        ResultQueue->Clear();
    }
}
BENCHMARK(BM_AreaIntensityPass)->Unit(benchmark::kMicrosecond);

// Three images decoded and sampled, one analysis pass, one area-intensity pass.
void BM_WholeMonitorSecond(benchmark::State& State) {
    const QByteArray acmap = Fixture(AcmapImage);
    const QByteArray jma = Fixture(JmaImage);
    if (acmap.isEmpty() || jma.isEmpty()) {
        State.SkipWithError("no fixture image");
        return;
    }
    TQueues queues;
    TKyoshinAccess accessA(TKyoshinType::ktKyoshinA, TKyoshinIndex::acmap_s);
    TKyoshinAccess accessB(TKyoshinType::ktKyoshinB, TKyoshinIndex::jma_s);
    // The third access samples the acmap_s data again (decoded at 372) with the time-shift
    // settings.
    TKyoshinAccess accessC(TKyoshinType::ktTimeShift, TKyoshinIndex::vcmap_s);
    TKyoshinAnalyze analyze;
    TKyoshinShindo shindo;
    // The analysis gets the 300-station reaction; the sampled acmap_s list only costs its sampling.
    std::unique_ptr<TKyoshinList> listA = ReactedList();
    std::unique_ptr<TKyoshinList> sampledA = Stations();
    std::unique_ptr<TKyoshinList> listB = Stations();
    std::unique_ptr<TKyoshinList> listC = Stations();
    TGifImage image;
    for (auto _ : State) {
        Decode(image, acmap);
        accessA.GetColor(image, *sampledA);
        Decode(image, jma);
        accessB.GetColor(image, *listB);
        Decode(image, acmap);
        accessC.GetColor(image, *listC);
        // Pushes listA before running the main job, as in the single analysis benchmark.
        PushThreadList(AnalyzeQueue.get(), listA, AnalyzeQueueTag);
        analyze.DoMainJob();
        // Takes a list back from the pool, as in the single analysis benchmark.
        listA = PopThreadList(&KyoshinListPool);
        shindo.DoJob(listB.get());
        ResultQueue->Clear();
    }
}
BENCHMARK(BM_WholeMonitorSecond)->Unit(benchmark::kMicrosecond);

} // namespace
