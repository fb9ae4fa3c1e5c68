#pragma once

#include <atomic>
#include <functional>

class QObject;

// Runs Work on the main (GUI) thread and waits for it. Called on the main thread, it runs Work at
// once. Refuses (returns false, Work not run) once AppTerminating is set or when no application
// object exists, so shutdown can never deadlock on a worker waiting for the main thread.
// Cancel is the calling worker's own stop flag: once it is set, a call the main thread has not begun
// is abandoned too, so the main thread can stop and join that worker while it waits here.
// Any thread; blocks until Work has run or the call is abandoned.
bool SyncToMainThread(const std::function<void()>& Work, const std::atomic<bool>* Cancel = nullptr);

// Queues Work to run in Receiver's thread (its event loop) and returns at once; false when it could
// not be queued. Any thread.
// Under ThreadSanitizer the hand-over is made visible to it, so that a real race in Work is still
// reported.
bool QueueCall(QObject* Receiver, std::function<void()> Work);
