#include "core/WorkerThread.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "support/TestEnv.h"

#include <chrono>
#include <functional>
#include <future>

namespace {

class WorkerThreadTest : public TTolvoTest {};

} // namespace

// A worker waiting for a time far off (an hourly check, a keep-alive) does not look at the clock on
// its own for a long while: a step of the clock must wake it, or it would keep to a deadline planned
// in the old time.
TEST_F(WorkerThreadTest, AStepOfTheClockEndsAWaitForATime) {
    const struct {
        const char* Name;
        std::function<void(TFakeClock&)> Step;
    } cases[] = {
        {"a test clock moved", [](TFakeClock& Clock) { Clock.AdvanceMs(60 * 1000.0); }},
        {"a step a worker noticed",
         [](TFakeClock&) { AnnounceClockStep(QStringLiteral("test"), 90 * OneSecond); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWakeSignal signal;
        std::promise<void> waiting;
        std::future<void> ready = waiting.get_future();
        std::future<void> waited = std::async(std::launch::async, [&] {
            waiting.set_value();
            WaitUntilJST(signal, NowJST() + 7200 * OneSecond, std::chrono::minutes(10));
        });
        ready.wait();
        // The step may come before the worker has begun to wait; it must end the wait all the same.
        bool ended = false;
        for (int i = 0; i < 50 && !ended; ++i) {
            c.Step(*FClock);
            ended = waited.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready;
        }
        EXPECT_TRUE(ended);
        if (!ended) signal.Wake();
    }
}
