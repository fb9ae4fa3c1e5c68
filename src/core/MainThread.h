#pragma once

#include <functional>

// Runs Work on the main (GUI) thread and waits for it. Called on the main thread, it runs Work at
// once. Refuses (returns false, Work not run) once AppTerminating is set or when no application
// object exists, so shutdown can never deadlock on a worker waiting for the main thread.
// Any thread; blocks until Work has run.
bool SyncToMainThread(const std::function<void()>& Work);
