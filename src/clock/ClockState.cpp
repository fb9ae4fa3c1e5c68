#include "ClockState.h"

#include <condition_variable>
#include <mutex>

std::atomic<TDateTime> MonitorDelay{DefaultMonitorDelay};
std::atomic<bool> NTPDone{false};
std::atomic<TDateTime> LastNTPTime{0.0};
std::atomic<int> NTPAccessCount{0};

namespace {

// Guards nothing but the hand-over of NTPDone to a waiter, so a wake cannot be lost between the
// waiter's test and its sleep.
std::mutex NTPDoneLock;
std::condition_variable NTPDoneChanged;

} // namespace

void SetNTPDone() {
    {
        std::lock_guard lock(NTPDoneLock);
        NTPDone = true;
    }
    NTPDoneChanged.notify_all();
}

void WakeNTPDoneWaiters() {
    { std::lock_guard lock(NTPDoneLock); }
    NTPDoneChanged.notify_all();
}

bool WaitForNTPDone(std::chrono::steady_clock::time_point Deadline, const std::function<bool()>& Stop) {
    std::unique_lock lock(NTPDoneLock);
    NTPDoneChanged.wait_until(lock, Deadline, [&] { return NTPDone.load() || Stop(); });
    return NTPDone;
}

void ResetClockState() {
    MonitorDelay = DefaultMonitorDelay;
    NTPDone = false;
    LastNTPTime = 0.0;
    NTPAccessCount = 0;
}
