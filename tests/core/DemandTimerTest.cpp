#include "core/DemandTimer.h"
#include "support/Pump.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A pass counter on a clock the test moves.
class DemandTimerTest : public ::testing::Test {
protected:
    // Lets every queued request arrive without running a timer that is not yet due.
    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::int64_t FNow = 1000;
    int FPasses = 0;
    TDemandTimer FTimer{[this] { ++FPasses; }, nullptr, [this] { return FNow; }};
};

} // namespace

TEST_F(DemandTimerTest, RequestsFromWorkersGiveOnePassAndNothingTicksWhileIdle) {
    FTimer.Start();
    ASSERT_TRUE(PumpUntil([this] { return FPasses == 1; })) << "the first pass after the start";
    EXPECT_EQ(FTimer.DueIn(), -1) << "nothing asked for: no pass is arranged, so nothing wakes";

    // A burst from several threads before the main thread looks: one pass.
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([this] {
            for (int j = 0; j < 50; ++j)
                FTimer.Request();
        });
    for (std::thread& t : workers)
        t.join();
    ASSERT_TRUE(PumpUntil([this] { return FPasses == 2; }));
    Settle();
    EXPECT_EQ(FPasses, 2);
    EXPECT_EQ(FTimer.DueIn(), -1);

    // Work handed over after the pass began gets a pass of its own.
    FTimer.Request();
    ASSERT_TRUE(PumpUntil([this] { return FPasses == 3; }));
}

TEST_F(DemandTimerTest, SpacingAndDeadlines) {
    FTimer.SetSpacing(250);
    FTimer.Start();
    ASSERT_TRUE(PumpUntil([this] { return FPasses == 1; }));

    // A request 100 ms after a pass waits for the rest of the spacing; later than the spacing it
    // runs at once, or after the gathering time when there is one.
    struct TRequestCase {
        int After;  // ms after the last pass
        int Gather; // gathering time
        int Due;    // DueIn afterwards (0: at once, or already run)
    };
    for (const TRequestCase& c : {TRequestCase{100, 0, 150}, {300, 0, 0}, {300, 30, 30}}) {
        SCOPED_TRACE(c.After);
        const int passes = FPasses;
        FTimer.SetGather(c.Gather);
        FNow += c.After;
        FTimer.Request();
        Settle();
        EXPECT_EQ(std::max(FTimer.DueIn(), 0), c.Due);
        ASSERT_TRUE(PumpUntil([&] { return FPasses == passes + 1; }));
    }
    FTimer.SetGather(0);

    struct TCase {
        std::vector<int> Within; // RunWithin calls, 100 ms after a pass
        int Due;                 // DueIn afterwards
    };
    const std::vector<TCase> cases{
        {{5000}, 5000},       {{5000, 1000}, 1000}, // an earlier deadline moves it forward
        {{1000, 5000}, 1000},                       // a later one does not put it off
        {{0}, 150},                                 // never sooner than the spacing after the last pass
        {{-20, 3000}, 150},                         // a deadline already passed counts as now
    };
    for (const TCase& c : cases) {
        FTimer.Stop();
        const int passes = FPasses;
        FTimer.Start(); // a fresh pass first
        ASSERT_TRUE(PumpUntil([&] { return FPasses == passes + 1; }));
        ASSERT_EQ(FTimer.DueIn(), -1);
        FNow += 100;
        for (int ms : c.Within)
            FTimer.RunWithin(ms);
        EXPECT_EQ(FTimer.DueIn(), c.Due) << c.Within.front();
    }
}

TEST_F(DemandTimerTest, StoppedTakesNoRequest) {
    FTimer.Start();
    ASSERT_TRUE(PumpUntil([this] { return FPasses == 1; }));
    FTimer.Stop();
    std::thread([this] { FTimer.Request(); }).join();
    FTimer.RunWithin(0);
    Settle();
    EXPECT_EQ(FPasses, 1);
    EXPECT_EQ(FTimer.DueIn(), -1);
    EXPECT_FALSE(FTimer.Started());
}
