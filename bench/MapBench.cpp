/*
 * Times one pass of the map layer's timer with a new station image. The setup installs a fake
 * clock and options with noise reduction off and spot size 2. It builds a layer controller with no
 * threads, no EEW and no timer, so each pass runs here by hand. One label record and one area
 * record are pushed to the result queue once, before timing. Each iteration takes a station list
 * from the pool, gives every station a random scale and its colour, pushes the list to the draw
 * queue, calls OnTimer and keeps the main bitmap alive against optimisation.
 */
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "map/LayerCtrl.h"
#include "map/MapLayer.h"
#include "monitor/ColorScale.h"
#include "monitor/KyoshinShindo.h"
#include "monitor/MonitorShared.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

// One pass of the layer timer with a new image during a quake: every station of the list drawn
// (noise reduction off, the largest spots), reaction labels and area glyphs on the map, the view
// painted into the main bitmap.
void BM_LayerTimerPassWithNewImage(benchmark::State& State) {
    QTemporaryDir home;
    AppDir = home.path();
    TFakeClock clock(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    TScopedClock clockInstall(clock);
    TOptions options;
    Options = &options;
    options.FOptionsKyoshinBasic->SetNoiseReduction(false);
    options.FOptionsKyoshinBasic->SetSpotSize(2);
    {
        TMapLayer mapLayer;
        TLayerCtrlSetup setup;
        // Without threads the pipeline's work happens inside OnTimer on this thread, which is what
        // gets timed.
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 2;
        setup.CreateEEW = false;
        setup.StartTimer = false;
        TLayerCtrl layer(setup);

        auto labels = std::make_unique<TListRec>();
        labels->RecType = TListRecType::lrGal;
        labels->GalList = std::make_unique<std::vector<TPrefRecSub>>();
        for (int i = 0; i < 12; ++i)
            labels->GalList->push_back({QStringLiteral("茨城県"),
                                        70,
                                        QStringLiteral("31.6 gal"),
                                        {500 + i * 10, 400},
                                        {560 + i * 10, 300 + i * 14},
                                        true,
                                        TTextAlign::Trailing});
        // Pushed once before the loop, so only the first timed pass receives these records.
        PushThreadList(ResultQueue.get(), labels, ResultQueueTag);
        auto areas = std::make_unique<TListRec>();
        areas->RecType = TListRecType::lrShindo;
        areas->ShindoList = std::make_unique<std::vector<TAreaListRec>>();
        for (int i = 0; i < 40; ++i)
            areas->ShindoList->push_back({i,
                                          300 + i,
                                          QStringLiteral("地域"),
                                          {},
                                          {480 + (i % 8) * 20, 380 + (i / 8) * 20},
                                          80 - i,
                                          ShindoImageIndex(80 - i),
                                          QStringLiteral("市")});
        PushThreadList(ResultQueue.get(), areas, ResultQueueTag);

        const TColorScale scale;
        // A fixed seed gives every run the same sequence of scales, drawn from 0 to 99 inclusive.
        std::mt19937 random(1);
        std::uniform_int_distribution<int> scales(0, 99);
        for (auto _ : State) {
            // Each pass takes a list from the pool, hands it to the draw queue, and leaves it to
            // the layer.
            std::unique_ptr<TKyoshinList> list = PopThreadList(&KyoshinListPool);
            for (auto& rec : *list) {
                rec->KMIndex = TKyoshinIndex::acmap_s;
                rec->DateTime = NowJST();
                rec->Scale = static_cast<std::uint8_t>(scales(random));
                // The colour comes from the same scale, so image and values agree.
                rec->Color = scale.IndexToColor(rec->Scale);
            }
            PushThreadList(DrawQueue.get(), list, DrawQueueTag);
            layer.OnTimer();
            benchmark::DoNotOptimize(layer.MainBitmap().constBits());
        }
        State.counters["stations"] = layer.Pipeline().StationCount();
    }
    Options = nullptr;
}
BENCHMARK(BM_LayerTimerPassWithNewImage)->Unit(benchmark::kMillisecond);

} // namespace
