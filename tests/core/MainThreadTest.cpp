#include "core/MainThread.h"
#include "core/AppState.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// A worker's call reaches the main thread once its event loop turns.
TEST(MainThreadTest, WorkRunsOnTheMainThread) {
    const std::thread::id main = std::this_thread::get_id();
    std::thread::id ranOn;
    auto worker = std::async(std::launch::async,
                             [&] { return SyncToMainThread([&] { ranOn = std::this_thread::get_id(); }); });
    while (worker.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ranOn, main);
}

// While the main thread is busy (here: waiting for the worker, as an owner joining it would), a call
// not yet begun is abandoned on shutdown or on the worker's own stop request, and never runs later.
TEST(MainThreadTest, StopRequestOrShutdownAbandonsACallNotYetBegun) {
    for (const bool byShutdown : {false, true}) {
        SCOPED_TRACE(byShutdown ? "AppTerminating" : "worker's stop flag");
        std::atomic<bool> stop{false};
        bool ran = false;
        auto worker =
            std::async(std::launch::async, [&] { return SyncToMainThread([&] { ran = true; }, &stop); });
        EXPECT_EQ(worker.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
        if (byShutdown)
            AppTerminating = true;
        else
            stop = true;
        const bool released = worker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        AppTerminating = true; // frees a worker that ignored the request, so a failure cannot hang
        EXPECT_TRUE(released);
        EXPECT_FALSE(worker.get());
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
        AppTerminating = false;
    }
}

} // namespace
