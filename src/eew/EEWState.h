#pragma once

#include "core/EEWTypes.h"

#include "core/ThreadList.h"
#include "core/Types.h"
#include "core/WorkerThread.h"
#include "monitor/MonitorShared.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Process-wide values of the EEW subsystem. Request flags are single values written by one side and
// polled and cleared by the other without locks; a stale read only delays an action by one poll.

// ---- Hand-over lists. Each is created by its owner before the threads that use it start and freed
// after they have stopped; null while it does not exist (a push onto a missing list is refused).

// Reports for the EEW controller: from the retrieval thread, the SignalNow monitor and drills.
// Created and freed by the layer controller (CreateEEWQueue / FreeEEWQueue).
extern std::unique_ptr<TThreadList<TEEWRec>> EEWQueue;
// Announcement requests for the notification thread; created and freed by TNotifyAudio.
extern std::unique_ptr<TThreadList<TNotifyInfo>> NotifyQueue;

// Warned-area lists for the EEW frames (SignalNow monitor -> layer controller) and capture requests of
// the EEW frames (-> capture thread). Created and freed by the layer controller (CreatePanelQueues /
// FreePanelQueues).
extern std::unique_ptr<TThreadList<TAlarmListRec>> AlarmListQueue;
extern std::unique_ptr<TThreadList<TAutoCaptureRec>> CaptureQueue;

// The wake-ups of the takers of EEWQueue and NotifyQueue: a push through the helpers below ends the
// taker's wait at once, so a report is announced without waiting for a poll.
extern TWakeSignal EEWQueueSignal;
extern TWakeSignal NotifyQueueSignal;

// Tags naming the pushers' lists (PushThreadList).
inline constexpr std::uint8_t EEWQueueTag = 10;
inline constexpr std::uint8_t NotifyQueueTag = 17;
inline constexpr std::uint8_t AlarmListQueueTag = 12;
inline constexpr std::uint8_t CaptureQueueTag = 16;

// Any thread, never blocks beyond the list's lock: PushThreadList onto the list, then wake its
// taker. On refusal (full or missing list) Rec still owns the record and the caller frees it.
bool PushEEWRec(std::unique_ptr<TEEWRec>& Rec);
bool PushNotifyInfo(std::unique_ptr<TNotifyInfo>& Info);

// Main thread, before the EEW threads start / after they have stopped (the waiting records are freed).
void CreateEEWQueue();
void FreeEEWQueue();
void CreatePanelQueues();
void FreePanelQueues();

// ---- Request flags and shared values.

// Set by the EEW controller when a new event begins; the layer controller then puts aeEEW into
// ActiveEvents and clears it.
extern std::atomic<bool> NewEEWEvent;
// Raised by the options window when settings are applied; each thread clears its own.
extern std::atomic<bool> ReloadEEWJsonOptions;
extern std::atomic<bool> ReloadEEWCtrlOptions;
extern std::atomic<bool> ReloadAudioOptions;
// Raise ReloadEEWCtrlOptions or ReloadAudioOptions and wake the thread that takes it (it sleeps while
// there is nothing to do). Any thread.
void RequestEEWCtrlOptionsReload();
void RequestAudioOptionsReload();
// Set by the EEW controller: the video players should start live video for the EEW.
extern std::atomic<bool> AutoPlayRequest;
// Sets AutoPlayRequest and rings AutoPlayWake, the video controller's. Any thread.
void RequestAutoPlay();
extern TWakeHook AutoPlayWake;
// The level of the last notified report (read by the video players).
extern std::atomic<TNotifyLevel> LastNotifyLevel;
// Reports handed over by the retrieval thread since start (debug window).
extern std::atomic<int> EEWSuccessCount;
// NowJST when the retrieval thread last received an answer, a report or "no report" (0: none yet):
// whether EEW answers still arrive.
extern std::atomic<TDateTime> LastEEWAnswerTime;
// Set by the player while a sound plays; read by the notification thread.
extern std::atomic<bool> AudioPlaying;
// Set by the notification thread when an escalating notification must cut in; the player stops,
// flushes its queue and clears it.
extern std::atomic<bool> AudioStopRequest;
// Raises AudioStopRequest and wakes the player. Any thread.
void RequestAudioStop();
// Epicentral distance (km) of the last S-wave arrival computation.
extern std::atomic<float> EpicenterDistance;

// The report the EEW panel shows last; read by the reach-graph threads. Set to zero when EEW mode
// ends.
extern std::atomic<TPointF> CurrentEEWEpicenter;
extern std::atomic<int> CurrentEEWDepth;
extern std::atomic<TDateTime> CurrentEEWOccurTime;
extern std::atomic<float> CurrentEEWMagnitude;

// The event the EEW panel gives priority; the notification thread announces only that one. Any
// thread (guarded by a lock of its own).
QString PriorityReportID();
void SetPriorityReportID(const QString& ID);

// The plate cross-section image of the current EEW (post image panel). Main thread only.
extern std::unique_ptr<QImage> EEWPlateBitmap;
extern std::atomic<bool> EEWPlateReady;

// Frees the lists and puts every value above back to its start state (tests).
void ResetEEWState();
