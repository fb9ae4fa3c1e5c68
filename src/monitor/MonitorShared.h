#pragma once

#include "KyoshinList.h"
#include "KyoshinTypes.h"
#include "MonitorRecords.h"

#include "core/SharedQueues.h"
#include "core/ThreadList.h"
#include "core/WorkerThread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The monitor subsystem's process-wide values: its hand-over queues, the nearest stations and the
// statistics counters. Queues are created by their owner on the main thread
// before the threads that use them start, and freed after those threads have ended; a missing queue
// (nullptr) refuses every push.

// PushThreadList tags (only UnboundedThreadListTag is special).
inline constexpr std::uint8_t AnalyzeQueueTag = 1;
inline constexpr std::uint8_t ShindoQueueTag = 2;
inline constexpr std::uint8_t DrawQueueTag = 3;
inline constexpr std::uint8_t ResultQueueTag = 4;
inline constexpr std::uint8_t SliderQueueTag = 5;
inline constexpr std::uint8_t ReachGraphQueueTag = 7;

// Owned by the pipeline (the layer controller): acmap_s lists for the reaction analysis, jma_s lists
// for the area intensity, lists to draw, and results for the map.
extern std::unique_ptr<TThreadList<TKyoshinList>> AnalyzeQueue;
extern std::unique_ptr<TThreadList<TKyoshinList>> ShindoQueue;
extern std::unique_ptr<TThreadList<TKyoshinList>> DrawQueue;
extern std::unique_ptr<TThreadList<TListRec>> ResultQueue;
// Owned by the time slider window.
extern std::unique_ptr<TThreadList<TTimeSliderRec>> SliderQueue;
// One per EEW report view, present only while the view is active. Created, freed and filled on the
// main thread only.
extern std::array<std::unique_ptr<TThreadList<TKyoshinList>>, 3> ReachGraphQueues;

// Woken by every push to AnalyzeQueue / ShindoQueue, so that their consumers need not poll.
extern TWakeSignal AnalyzeQueueSignal;
extern TWakeSignal ShindoQueueSignal;

// The four stations nearest the user's location; Items guarded by Lock.
struct TNearestSpots {
    std::mutex Lock;
    std::vector<TNearestSpot> Items;
};
extern std::unique_ptr<TNearestSpots> NearestSpots;
// Set by accessor B after updating NearestSpots; cleared by the layer timer.
extern std::atomic<bool> NearestSpotsUpdated;

// Statistics for the debug window, changed by atomic adds.
struct TMonitorCounters {
    std::atomic<std::int64_t> ImagesReceived{0};               // monitor images received, all accessors
    std::atomic<std::int64_t> ImageFailures{0};                // monitor image fetches that failed
    std::array<std::atomic<std::int64_t>, 3> AccessorImages{}; // images taken by A, B, C
    std::atomic<std::int64_t> AnalyzeRounds{0}; // passes of the reaction analysis and area intensity
    // NowJST when an accessor last took a good image (0: none yet): whether images still arrive.
    std::atomic<TDateTime> LastImageTime{0};
};
extern TMonitorCounters MonitorCounters;
// Valid stations of the last acmap_s image.
extern std::atomic<std::int64_t> ValidSpotCount;

// The monitor service's publication lag as a TDateTime span. The clock subsystem measures it; the
// program points the monitor at that value once with UseMonitorDelay. Until then 4 s is assumed.
void UseMonitorDelay(const std::atomic<TDateTime>* Delay);
TDateTime KyoshinMonitorDelay();

// Station lists always go back to the pool; a list the pool refuses (never more than its bound
// exist) is freed. Any thread.
void ReturnToPool(std::unique_ptr<TKyoshinList>& List);
// Returns a list taken from the pool on every way out of a scope, also when an exception leaves it;
// a list handed on meanwhile (List empty) is left alone.
class TPoolListGuard final {
public:
    explicit TPoolListGuard(std::unique_ptr<TKyoshinList>& List)
        : FList(List) {}
    ~TPoolListGuard() {
        try {
            ReturnToPool(FList);
        } catch (...) {
            // The pool's lock and a push cannot fail short of memory; the list is freed then.
        }
    }
    TPoolListGuard(const TPoolListGuard&) = delete;
    TPoolListGuard& operator=(const TPoolListGuard&) = delete;

private:
    std::unique_ptr<TKyoshinList>& FList;
};
// Pushes List to Queue and wakes Signal; a refused list goes back to the pool. Any thread.
bool HandOverList(TThreadList<TKyoshinList>* Queue, std::unique_ptr<TKyoshinList>& List, std::uint8_t Tag,
                  TWakeSignal* Signal = nullptr);
// Like HandOverList for a taker that only wants the newest image of each kind (the map): waiting
// lists of the same image kind go back to the pool, so a busy taker cannot hold the whole pool and
// starve the analysis. Any thread.
bool HandOverNewest(TThreadList<TKyoshinList>* Queue, std::unique_ptr<TKyoshinList>& List, std::uint8_t Tag);
// A list from the pool holding a copy of Source; nullptr (logged) when the pool is empty or the copy
// failed, in which case the taken list is back in the pool. Any thread.
std::unique_ptr<TKyoshinList> CopyFromPool(const TKyoshinList& Source);

// Puts the values above (not the queues) back to their start state (tests).
void ResetMonitorState();
