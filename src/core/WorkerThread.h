#pragma once

#include "core/Types.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Waiting and thread ownership for the monitor workers. A worker sleeps until its next deadline or
// until something wakes it (a queue push, a changed wish, a stop request), instead of polling.

// A wake-up latch: Wake from any thread ends the current or the next wait. Any thread; never blocks
// beyond the wait asked for.
class TWakeSignal final {
public:
    void Wake();
    // Waits up to Timeout or until woken; clears the wake-up. True when woken.
    bool WaitFor(std::chrono::microseconds Timeout);

private:
    std::mutex FLock;
    std::condition_variable FCondition;
    bool FPending = false; // guarded by FLock
};

// The longest a worker with nothing to do sleeps. Every source of work wakes it (a push, a request, a
// stop, a step of the clock); the limit only bounds what a missed wake-up could cost.
inline constexpr std::chrono::milliseconds IdleSafetyWait{10000};

// A wake-up hook for a flag or queue that worker code sets: the one party that acts on it registers
// how to be woken, and the setter rings it. Any thread; the hook runs under a lock and must not block.
class TWakeHook final {
public:
    // An empty function removes the hook; its owner does so before it goes.
    void Set(std::function<void()> Wake);
    void Ring();

private:
    std::mutex FLock;
    std::function<void()> FWake; // guarded by FLock
};

// How many seconds of NowJST pass per real second: 1 in the program; a test that runs a faster clock
// sets it so that deadline waits still end on time. Any thread.
void SetMonitorClockRate(double Rate);
double MonitorClockRate();

// Waits on Signal until NowJST reaches Deadline, but at most MaxWaitMs real milliseconds (the limit for
// a stop flag set without a wake-up). A step of the clock (WakeClockWaiters) ends the wait, so that
// the deadline is looked at again in the new time. Returns at once when the deadline has passed.
void WaitUntilJST(TWakeSignal& Signal, TDateTime Deadline, int MaxWaitMs);
inline void WaitUntilJST(TWakeSignal& Signal, TDateTime Deadline, std::chrono::milliseconds MaxWait) {
    WaitUntilJST(Signal, Deadline, static_cast<int>(MaxWait.count()));
}
// Waits MSec of NowJST time (scaled by MonitorClockRate, without reading the clock) or until woken.
void WaitJSTMilliseconds(TWakeSignal& Signal, double MSec);

// The thread of one worker. The owner starts it with the loop body, and stops it (flag, wake-up,
// join) before its own members go away. Start/Stop on the owner's thread.
class TWorkerThread final {
public:
    explicit TWorkerThread(TWakeSignal& Signal)
        : FSignal(Signal) {}
    ~TWorkerThread() { Stop(); }
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // Runs Body on a new thread named Name (at most 15 characters, shown by top and debuggers) (once;
    // a second call does nothing while the thread exists).
    void Start(std::function<void()> Body, const char* Name);
    // Asks the loop to end and wakes it; does not wait. Any thread.
    void Terminate() {
        FTerminated = true;
        FSignal.Wake();
    }
    // Terminate, then wait for the thread to end.
    void Stop();
    bool Terminated() const { return FTerminated; }
    // For SyncToMainThread: a stop request abandons a main-thread call not yet begun.
    const std::atomic<bool>* TerminatedFlag() const { return &FTerminated; }
    bool Running() const { return FThread.joinable(); }

private:
    TWakeSignal& FSignal;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};
