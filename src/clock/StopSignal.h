#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// The stop request of a worker thread, and the waits it may cut short: a wait ends at its deadline
// or as soon as Stop is called, never by polling.
class TStopSignal final {
public:
    // Any thread, never blocks for long.
    void Stop() {
        {
            std::lock_guard lock(FLock);
            FStopped = true;
        }
        FChanged.notify_all();
    }
    bool Stopped() const { return FStopped; }
    // For SyncToMainThread: a stop abandons a main-thread call not yet begun.
    const std::atomic<bool>* Flag() const { return &FStopped; }

    // The worker thread. True when Duration passed, false when a stop was requested meanwhile.
    bool WaitFor(std::chrono::milliseconds Duration) {
        std::unique_lock lock(FLock);
        return !FChanged.wait_for(lock, Duration, [this] { return FStopped.load(); });
    }

private:
    std::mutex FLock; // guards the hand-over of FStopped to a waiter
    std::condition_variable FChanged;
    std::atomic<bool> FStopped{false};
};
