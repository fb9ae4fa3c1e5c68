#pragma once

#include "KyoshinAccess.h"
#include "KyoshinAnalyze.h"
#include "KyoshinShindo.h"
#include "MonitorHost.h"

#include <memory>

// The owner of the monitor pipeline: the hand-over queues, the station-list pool, the reaction
// analysis, the area intensity and the three image accessors, created and freed in the layer
// controller's order. The layer controller keeps one and adds the map; without it the pipeline runs
// headless (tests, replays, tools).
struct TMonitorPipelineSetup {
    TMonitorHost* Host = nullptr; // nullptr: THeadlessMonitorHost
    int ListCount = -1;           // spare station lists; -1: NonUI.KyoshinListCount
    bool LoadReferenceLists = true;
    // Without a consumer of DrawQueue (headless) it is not created: lists to draw go straight back
    // to the pool instead of piling up in a queue nobody empties.
    bool CreateDrawQueue = true;
    bool StartThreads = true;
    // The user's location: NearestSpots is filled for it before any accessor starts.
    TPointF UserLocation{0, 0};
    TKyoshinAccess::TSetup AccessSetup;
    TKyoshinAnalyze::TSetup AnalyzeSetup; // its Host is this Host
    TKyoshinShindo::TSetup ShindoSetup;
};

// Main thread: construction, the destructor and every member.
class TMonitorPipeline final {
public:
    // Loads the reference lists (when asked), creates ShindoQueue, DrawQueue, the pool's lists,
    // AnalyzeQueue, ResultQueue and NearestSpots, then creates (and starts) the analysis, the area
    // intensity and accessors A, B and C, each accessor with KyoshinEnabled False.
    explicit TMonitorPipeline(TMonitorPipelineSetup Setup = {});
    // StopThreads, then drains and frees the queues, the pool's lists and NearestSpots. While the
    // threads run, free it only once AppTerminating is set (as the shutdown does): a worker waiting
    // for the main thread then gives up instead of blocking the join.
    ~TMonitorPipeline();
    TMonitorPipeline(const TMonitorPipeline&) = delete;
    TMonitorPipeline& operator=(const TMonitorPipeline&) = delete;

    // Frees accessors A, B, C, the analysis and the area intensity, in that order (each stops and
    // joins its thread). The layer controller calls it at its place in the shutdown order, after
    // AppTerminating is set.
    void StopThreads();

    // The kind on screen changed: A and B are always enabled; C follows kinds other than acmap_s
    // and jma_s and is disabled otherwise.
    void KyoshinIndexChanged(TKyoshinIndex Index);
    // Fills NearestSpots with the four stations nearest Location (the first four when it is 0). The
    // object itself is made once, before the accessors start; later calls change its items under
    // its lock, so accessor B never reads it while it is replaced.
    void SetNearestSpots(TPointF Location);

    TKyoshinAccess* KyoshinA() const { return FKyoshinA.get(); }
    TKyoshinAccess* KyoshinB() const { return FKyoshinB.get(); }
    TKyoshinAccess* KyoshinC() const { return FKyoshinC.get(); }
    TKyoshinAnalyze* Analyze() const { return FKyoshinAnalyze.get(); }
    TKyoshinShindo* Shindo() const { return FKyoshinShindo.get(); }
    TMonitorHost& Host() const { return *FHost; }
    // Stations per list (0 when the station resource gave none).
    int StationCount() const { return FStationCount; }

private:
    TMonitorPipelineSetup FSetup;
    THeadlessMonitorHost FHeadlessHost;
    TMonitorHost* FHost;
    int FStationCount = 0;
    std::unique_ptr<TKyoshinAnalyze> FKyoshinAnalyze;
    std::unique_ptr<TKyoshinShindo> FKyoshinShindo;
    std::unique_ptr<TKyoshinAccess> FKyoshinA;
    std::unique_ptr<TKyoshinAccess> FKyoshinB;
    std::unique_ptr<TKyoshinAccess> FKyoshinC;
};
