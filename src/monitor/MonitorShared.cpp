/*
 * Defines the process-wide queues, wake signals, counters and NearestSpots shared by the monitor
 * threads, together with the helpers that move station lists between queues and KyoshinListPool. A
 * list that cannot be placed in a queue goes to ReturnToPool, which frees it if the pool refuses
 * it. KyoshinMonitorDelay reads a delay source registered through UseMonitorDelay and falls back
 * to four seconds without one. ResetMonitorState clears this shared state.
 */
#include "MonitorShared.h"

#include "core/Log.h"

std::unique_ptr<TThreadList<TKyoshinList>> AnalyzeQueue;
std::unique_ptr<TThreadList<TKyoshinList>> ShindoQueue;
std::unique_ptr<TThreadList<TKyoshinList>> DrawQueue;
std::unique_ptr<TThreadList<TListRec>> ResultQueue;
std::unique_ptr<TThreadList<TTimeSliderRec>> SliderQueue;
std::array<std::unique_ptr<TThreadList<TKyoshinList>>, 3> ReachGraphQueues;

TWakeSignal AnalyzeQueueSignal;
TWakeSignal ShindoQueueSignal;

std::unique_ptr<TNearestSpots> NearestSpots;
std::atomic<bool> NearestSpotsUpdated{false};

TMonitorCounters MonitorCounters;
std::atomic<std::int64_t> ValidSpotCount{0};

namespace {

constexpr TDateTime AssumedMonitorDelay = 4 * OneSecond;
std::atomic<const std::atomic<TDateTime>*> MonitorDelaySource{nullptr};

} // namespace

void UseMonitorDelay(const std::atomic<TDateTime>* Delay) {
    // Only the pointer is stored. The source must outlive its use or be cleared again, as
    // ResetMonitorState does.
    MonitorDelaySource = Delay;
}

TDateTime KyoshinMonitorDelay() {
    const std::atomic<TDateTime>* source = MonitorDelaySource.load();
    return source ? source->load() : AssumedMonitorDelay;
}

void ReturnToPool(std::unique_ptr<TKyoshinList>& List) {
    if (!List) return;
    PushThreadList(&KyoshinListPool, List, KyoshinListPoolTag);
    List.reset(); // refused: more lists than the pool keeps, so this one goes
}

// Signal is optional and is woken only after a successful push.
bool HandOverList(TThreadList<TKyoshinList>* Queue, std::unique_ptr<TKyoshinList>& List, std::uint8_t Tag,
                  TWakeSignal* Signal) {
    if (!List) return false;
    if (PushThreadList(Queue, List, Tag)) {
        if (Signal) Signal->Wake();
        return true;
    }
    ReturnToPool(List);
    return false;
}

bool HandOverNewest(TThreadList<TKyoshinList>* Queue, std::unique_ptr<TKyoshinList>& List, std::uint8_t Tag) {
    if (!List || !Queue) {
        ReturnToPool(List);
        return false;
    }
    // A list's kind is the KMIndex of its first station; an empty list or a null first record
    // counts as -1.
    const auto kindOf = [](const TKyoshinList& L) {
        return !L.empty() && L.front() ? static_cast<int>(L.front()->KMIndex) : -1;
    };
    const int kind = kindOf(*List);
    std::vector<std::unique_ptr<TKyoshinList>> superseded;
    // Queued lists of the same kind are removed and returned to the pool, so the queue keeps only
    // the newest list of each kind.
    const bool pushed = Queue->PushReplacing(
        List, Tag, [&](const TKyoshinList& L) { return kindOf(L) == kind; }, superseded);
    for (std::unique_ptr<TKyoshinList>& old : superseded)
        ReturnToPool(old);
    if (!pushed) ReturnToPool(List);
    return pushed;
}

std::unique_ptr<TKyoshinList> CopyFromPool(const TKyoshinList& Source) {
    std::unique_ptr<TKyoshinList> copy = TakeKMList();
    if (!copy) return nullptr;
    // If the copy fails, the borrowed list goes back to the pool and the caller gets null.
    if (!CopyKMList(&Source, copy.get())) {
        ReturnToPool(copy);
        return nullptr;
    }
    return copy;
}

void ResetMonitorState() {
    ActiveEvents = 0;
    NearestSpotsUpdated = false;
    MonitorCounters.ImagesReceived = 0;
    MonitorCounters.ImageFailures = 0;
    for (auto& count : MonitorCounters.AccessorImages)
        count = 0;
    MonitorCounters.AnalyzeRounds = 0;
    MonitorCounters.LastImageTime = 0;
    ValidSpotCount = 0;
    // Clearing the source makes KyoshinMonitorDelay return the four-second default again.
    MonitorDelaySource = nullptr;
    SetMonitorClockRate(1.0);
}
