#include "MainThread.h"

#include "AppState.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#if defined(__SANITIZE_THREAD__)
#define TOLVO_TSAN_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVO_TSAN_HANDOVER 1
#endif
#endif

namespace {

// Shared between the waiting worker and the queued call; whoever comes last frees it.
struct TSyncCall {
    std::mutex Lock;
    std::condition_variable Done;
    bool Started = false;
    bool Finished = false;
    bool Abandoned = false; // the worker gave up waiting: Work (and what it refers to) may be gone
};

// Qt hands a queued call over with its own locks and atomics, which ThreadSanitizer cannot see
// into. Under ThreadSanitizer a lock of ours, held while the call is queued and taken before it runs,
// makes the order visible, so that a real race in a queued call is still reported. Elsewhere there is
// no such lock: the woken thread would wait for the queuing one to let go, a second wake-up for every
// call.
#ifdef TOLVO_TSAN_HANDOVER
std::mutex QueueLock;
std::unique_lock<std::mutex> Queuing() {
    return std::unique_lock(QueueLock);
}
void QueueSeen() {
    std::lock_guard seen(QueueLock);
}
#else
int Queuing() {
    return 0;
}
void QueueSeen() {}
#endif

} // namespace

bool QueueCall(QObject* Receiver, std::function<void()> Work) {
    if (!Receiver) return false;
    [[maybe_unused]] const auto queuing = Queuing();
    return QMetaObject::invokeMethod(
        Receiver,
        [Work = std::move(Work)] {
            QueueSeen();
            Work();
        },
        Qt::QueuedConnection);
}

bool SyncToMainThread(const std::function<void()>& Work, const std::atomic<bool>* Cancel) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || AppTerminating) return false;
    if (QThread::currentThread() == app->thread()) {
        Work();
        return true;
    }
    auto call = std::make_shared<TSyncCall>();
    const bool posted = QueueCall(app, [call, &Work] {
        {
            std::lock_guard lock(call->Lock);
            if (call->Abandoned) return;
            call->Started = true;
        }
        try {
            Work();
        } catch (...) {
            // Work logs its own failures; the waiting worker must be released in any case.
        }
        {
            std::lock_guard lock(call->Lock);
            call->Finished = true;
        }
        // Outside the lock: the woken worker would otherwise wake only to wait for it.
        call->Done.notify_all();
    });
    if (!posted) return false;
    // Wait in slices so that a shutdown or a stop request that comes meanwhile releases us instead of
    // deadlocking against a main thread that is joining this very worker.
    std::unique_lock lock(call->Lock);
    while (!call->Finished) {
        // Once Work runs, the main thread is busy with it and will finish soon: keep waiting.
        if ((AppTerminating || (Cancel && *Cancel)) && !call->Started) {
            call->Abandoned = true;
            return false;
        }
        call->Done.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
}
