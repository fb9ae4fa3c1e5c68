#include "WorkerThread.h"

#include "core/Clock.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <pthread.h>

namespace {

std::atomic<double> ClockRate{1.0};

constexpr double DeadlineOvershootMs = 2;

// The signals of the threads waiting in WaitUntilJST.
std::mutex ClockWaitersLock;
std::vector<TWakeSignal*> ClockWaiters; // guarded by ClockWaitersLock

} // namespace

void WakeClockWaiters() {
    std::lock_guard lock(ClockWaitersLock);
    for (TWakeSignal* signal : ClockWaiters)
        signal->Wake();
}

void TWakeSignal::Wake() {
    {
        std::lock_guard lock(FLock);
        FPending = true;
    }
    FCondition.notify_all();
}

bool TWakeSignal::WaitFor(std::chrono::microseconds Timeout) {
    std::unique_lock lock(FLock);
    if (Timeout.count() > 0) FCondition.wait_for(lock, Timeout, [this] { return FPending; });
    const bool woken = FPending;
    FPending = false;
    return woken;
}

void TWakeHook::Set(std::function<void()> Wake) {
    std::lock_guard lock(FLock);
    FWake = std::move(Wake);
}

void TWakeHook::Ring() {
    std::lock_guard lock(FLock);
    if (FWake) FWake();
}

void SetMonitorClockRate(double Rate) {
    ClockRate = std::isfinite(Rate) && Rate > 0 ? Rate : 1.0;
}

double MonitorClockRate() {
    return ClockRate;
}

void WaitUntilJST(TWakeSignal& Signal, TDateTime Deadline, int MaxWaitMs) {
    const double remainingMs = (Deadline - NowJST()) * 86400000.0 / ClockRate;
    if (!(remainingMs > 0)) return;
    // The wait runs on the steady clock, which does not keep exact pace with the system clock behind
    // NowJST: aimed exactly, it often ends a fraction of a millisecond early, and the caller, finding
    // its deadline not yet reached, would wake once more for that fraction. Aim a little past it.
    const double waitUs =
        std::min(remainingMs + DeadlineOvershootMs, static_cast<double>(MaxWaitMs)) * 1000.0;
    {
        std::lock_guard lock(ClockWaitersLock);
        ClockWaiters.push_back(&Signal);
    }
    Signal.WaitFor(std::chrono::microseconds(static_cast<long long>(std::ceil(waitUs))));
    std::lock_guard lock(ClockWaitersLock);
    ClockWaiters.erase(std::find(ClockWaiters.begin(), ClockWaiters.end(), &Signal));
}

void WaitJSTMilliseconds(TWakeSignal& Signal, double MSec) {
    const double waitUs = MSec * 1000.0 / ClockRate;
    if (waitUs > 0) Signal.WaitFor(std::chrono::microseconds(static_cast<long long>(std::ceil(waitUs))));
}

void TWorkerThread::Start(std::function<void()> Body, const char* Name) {
    if (FThread.joinable()) return;
    FTerminated = false;
    FThread = std::thread(std::move(Body));
    pthread_setname_np(FThread.native_handle(), Name);
}

void TWorkerThread::Stop() {
    Terminate();
    if (FThread.joinable()) FThread.join();
}
