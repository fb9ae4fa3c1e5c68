#pragma once

#include "Types.h"
#include "WorkerThread.h"

#include <QString>

#include <atomic>
#include <cstdint>

// Process-wide flags and values of the application core. Plain flags are written by one side and
// polled by the other; a stale read only delays an action by one poll.

// Set when closing begins; every worker loop, the log and the timers test it.
extern std::atomic<bool> AppTerminating;
// Set once the main window's first activation has created the controllers.
extern std::atomic<bool> AppReady;
// NonUI.IsDebug or a debugger attached; ltDebug lines are written only while it is on.
extern std::atomic<bool> DebugMode;
// NowJST at the end of the first activation.
extern std::atomic<TDateTime> AppStartTime;

// Who asked the main window to pop up.
enum class TPopupSender : std::uint8_t { psNone, psKyoshin, psEEW, psEEWInner, psYoutube };
QString PopupSenderName(TPopupSender Sender);

// Pop-up requests left by worker code for the main thread's housekeeping tick.
extern std::atomic<TPopupSender> PopupShowRequest;
extern std::atomic<TPopupSender> PopupHideRequest;
// Leaves a request in PopupShowRequest (DoShow) or PopupHideRequest and rings PopupRequestWake, the
// main window's housekeeping tick, which applies it. Any thread.
void RequestPopup(bool DoShow, TPopupSender Sender);
extern TWakeHook PopupRequestWake;

// Folders, set once on the main thread before any worker starts (UseFolders, InitFolder). ConfigDir
// holds "Tolvo.ini" (AppDir when empty); ShareDir the files the program only reads.
extern QString AppDir;
extern QString ConfigDir;
extern QString ShareDir;
extern QString SoundDir;
extern QString CaptureDir;
extern QString LiveImagesDir;
extern QString DebugDir;

// Puts every value above back to its start state (tests).
void ResetAppState();
