/*
 * Defines the process-wide EEW lists, flags and shared values, plus the helpers that touch them. A
 * push goes onto its list through PushThreadList and wakes that list's taker only when the list
 * accepted it. Each request helper sets its flag before it wakes the thread that polls it. The
 * priority event ID is the one value kept behind a mutex, because std::atomic cannot hold a
 * QString. ResetEEWState frees every list and puts each value back to its start state.
 */
#include "EEWState.h"

#include "core/SharedQueues.h"

#include <mutex>

std::unique_ptr<TThreadList<TEEWRec>> EEWQueue;
std::unique_ptr<TThreadList<TNotifyInfo>> NotifyQueue;
std::unique_ptr<TThreadList<TAlarmListRec>> AlarmListQueue;
std::unique_ptr<TThreadList<TAutoCaptureRec>> CaptureQueue;

TWakeSignal EEWQueueSignal;
TWakeSignal NotifyQueueSignal;

std::atomic<bool> NewEEWEvent{false};
std::atomic<bool> ReloadEEWJsonOptions{false};
std::atomic<bool> ReloadEEWCtrlOptions{false};
std::atomic<bool> ReloadAudioOptions{false};
std::atomic<bool> AutoPlayRequest{false};
TWakeHook AutoPlayWake;
std::atomic<TNotifyLevel> LastNotifyLevel{TNotifyLevel::nlOthersm};
std::atomic<int> EEWSuccessCount{0};
std::atomic<TDateTime> LastEEWAnswerTime{0};
std::atomic<bool> AudioPlaying{false};
std::atomic<bool> AudioStopRequest{false};
std::atomic<float> EpicenterDistance{0};

std::atomic<TPointF> CurrentEEWEpicenter{TPointF{}};
std::atomic<int> CurrentEEWDepth{0};
std::atomic<TDateTime> CurrentEEWOccurTime{0};
std::atomic<float> CurrentEEWMagnitude{0};

std::unique_ptr<QImage> EEWPlateBitmap;
std::atomic<bool> EEWPlateReady{false};

namespace {

std::mutex PriorityLock;
QString PriorityID; // guarded by PriorityLock

// The taker is woken only after the list accepted Item. A refused push (missing or full list)
// wakes nothing and leaves the record with the caller.
template <typename T>
bool PushAndWake(TThreadList<T>* List, std::unique_ptr<T>& Item, std::uint8_t Tag, TWakeSignal& Signal) {
    if (!PushThreadList(List, Item, Tag)) return false;
    Signal.Wake();
    return true;
}

} // namespace

bool PushEEWRec(std::unique_ptr<TEEWRec>& Rec) {
    return PushAndWake(EEWQueue.get(), Rec, EEWQueueTag, EEWQueueSignal);
}

bool PushNotifyInfo(std::unique_ptr<TNotifyInfo>& Info) {
    return PushAndWake(NotifyQueue.get(), Info, NotifyQueueTag, NotifyQueueSignal);
}

// Calling this twice keeps the existing list and the records waiting in it.
void CreateEEWQueue() {
    if (!EEWQueue) EEWQueue = std::make_unique<TThreadList<TEEWRec>>();
}

void FreeEEWQueue() {
    EEWQueue.reset();
}

void CreatePanelQueues() {
    if (!AlarmListQueue) AlarmListQueue = std::make_unique<TThreadList<TAlarmListRec>>();
    if (!CaptureQueue) CaptureQueue = std::make_unique<TThreadList<TAutoCaptureRec>>();
}

void FreePanelQueues() {
    AlarmListQueue.reset();
    CaptureQueue.reset();
}

QString PriorityReportID() {
    std::lock_guard lock(PriorityLock);
    return PriorityID;
}

void SetPriorityReportID(const QString& ID) {
    std::lock_guard lock(PriorityLock);
    PriorityID = ID;
}

// NotifyQueue is freed here too, although TNotifyAudio normally creates it and frees it.
void ResetEEWState() {
    EEWQueue.reset();
    NotifyQueue.reset();
    FreePanelQueues();
    NewEEWEvent = false;
    ReloadEEWJsonOptions = false;
    ReloadEEWCtrlOptions = false;
    ReloadAudioOptions = false;
    AutoPlayRequest = false;
    LastNotifyLevel = TNotifyLevel::nlOthersm;
    EEWSuccessCount = 0;
    LastEEWAnswerTime = 0;
    AudioPlaying = false;
    AudioStopRequest = false;
    EpicenterDistance = 0;
    CurrentEEWEpicenter = TPointF{};
    CurrentEEWDepth = 0;
    CurrentEEWOccurTime = 0;
    CurrentEEWMagnitude = 0;
    SetPriorityReportID(QString());
    EEWPlateBitmap.reset();
    EEWPlateReady = false;
}

// The flag is raised before the wake-up so the woken controller's poll already sees it. In the
// opposite order the controller could wake, find nothing and go back to sleep.
void RequestEEWCtrlOptionsReload() {
    ReloadEEWCtrlOptions = true;
    EEWQueueSignal.Wake();
}

void RequestAudioOptionsReload() {
    ReloadAudioOptions = true;
    WakeAudioPlayer();
}

void RequestAudioStop() {
    AudioStopRequest = true;
    WakeAudioPlayer();
}

void RequestAutoPlay() {
    AutoPlayRequest = true;
    AutoPlayWake.Ring();
}
