#pragma once

#include <atomic>
#include <functional>

// Runs Work on the main (GUI) thread and waits for it. Called on the main thread, it runs Work at
// once. Refuses (returns false, Work not run) once AppTerminating is set or when no application
// object exists, so shutdown can never deadlock on a worker waiting for the main thread.
// Cancel is the calling worker's own stop flag: once it is set, a call the main thread has not begun
// is abandoned too, so the main thread can stop and join that worker while it waits here.
// Any thread; blocks until Work has run or the call is abandoned.
bool SyncToMainThread(const std::function<void()>& Work, const std::atomic<bool>* Cancel = nullptr);
