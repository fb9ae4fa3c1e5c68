#pragma once

#include "KyoshinList.h"
#include "MonitorRecords.h"
#include "MonitorShared.h"
#include "core/WorkerThread.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The area intensity: turns each jma_s station list into a ranked list of forecast areas with their
// current intensity and the stations that carry it, and during an EEW passes the station list on to
// the reach graphs of the EEW report views.

// The intensity glyph of a jma_s scale: 1 .. 9 for classes "1" .. "7", 17 for "0".
int ShindoImageIndex(int Scale);

struct TKyoshinShindoSetup {
    // Shindo.NoiseReduction; empty: read from the global Options on the main thread.
    std::function<bool()> ReadNoiseReduction;
};

// Threads: construction, Start and destruction on the owner's (main) thread; Step on the area
// intensity thread, or on the caller's thread when a test or replay drives it.
class TKyoshinShindo final {
public:
    using TSetup = TKyoshinShindoSetup;

    // Loads the areas from AreaCode_1 (or from AreaLines when given, the same text as lines).
    explicit TKyoshinShindo(TSetup Setup = {}, const QStringList* AreaLines = nullptr);
    ~TKyoshinShindo();
    TKyoshinShindo(const TKyoshinShindo&) = delete;
    TKyoshinShindo& operator=(const TKyoshinShindo&) = delete;

    void Start();
    void Terminate() { FThread.Terminate(); }

    // One pass of the loop: a waiting list, if any, becomes a result.
    void Step();
    // Builds the area list from L (which stays with the caller) and pushes it to ResultQueue.
    void DoJob(TKyoshinList* L);

    const std::vector<TAreaListRec>& AreaList() const { return FAreaList; }
    int ResultCount() const { return FCount; }

private:
    void PrepareAreaList(const QStringList& Lines);
    void HandOver(std::unique_ptr<TKyoshinList>& L);
    void Execute();

    TSetup FSetup;
    TWorkerThread FThread{ShindoQueueSignal};
    std::vector<TAreaListRec> FAreaList;
    bool FNoiseReduction = false;
    std::uint64_t FOptionsGeneration = 0; // of the options FNoiseReduction was read from
    int FCount = 0;
    // Positions of the stations that can carry an intensity, reused from pass to pass.
    std::vector<int> FOrder;
};

// Main thread. Hands L to the reach-graph queues that exist and are empty (copies for all but the
// last); L goes back to the pool when there is none.
void PushToReachGraphQueues(std::unique_ptr<TKyoshinList>& L);
