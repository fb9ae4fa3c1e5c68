#pragma once

#include "core/Types.h"

#include <atomic>
#include <chrono>
#include <functional>

// Process-wide values of the clock subsystem. Writers are named per value; readers take them without
// a lock (a stale read only delays an action by one poll).

// The monitor service's publication lag (a TDateTime span), written by TTimeControl. The monitor
// and EEW threads request a second only this long after it. 4 s until the first measurement.
extern std::atomic<TDateTime> MonitorDelay;
// Set by TNTPClient after an exchange, cleared by TTimeControl once it has measured the delay.
extern std::atomic<bool> NTPDone;
// NowJST at the last exchange and the number of exchanges since start (debug window).
extern std::atomic<TDateTime> LastNTPTime;
extern std::atomic<int> NTPAccessCount;

// The delay assumed while none has been measured, and after a failed measurement.
inline constexpr TDateTime DefaultMonitorDelay = 4 * OneSecond;

// Any thread, never blocks for long: sets NTPDone and wakes a thread waiting in WaitForNTPDone.
void SetNTPDone();
// Wakes every WaitForNTPDone so that it re-tests its Stop predicate (a stop request).
void WakeNTPDoneWaiters();
// Blocks until NTPDone is set, Stop() holds after a wake, or Deadline passes. Returns NTPDone.
bool WaitForNTPDone(std::chrono::steady_clock::time_point Deadline, const std::function<bool()>& Stop);

// Puts every value above back to its start state (tests).
void ResetClockState();
