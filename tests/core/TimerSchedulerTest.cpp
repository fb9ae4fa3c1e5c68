/*
 * Tests the scheduler that runs timer callbacks from Tick against the fake clock. Once-events fire
 * on the first tick at or after their due time and are then removed. Repeat events run until their
 * callback sets Done, and the timer is enabled while the scheduler holds events. AddTimerEvent
 * hands out the identities that Reset and Delete take, and the fixture's Add helper records each
 * call's tag in FCalls in firing order.
 */
#include "core/Clock.h"
#include "core/TimerScheduler.h"
#include "support/TestEnv.h"

#include <stdexcept>
#include <vector>

namespace {

class TimerSchedulerTest : public TTolvoTest {
protected:
    // Adds an event that records its calls in FCalls; Finish decides Done.
    int Add(TTimerType Type, int Interval, int Tag, std::function<bool(int Call)> Finish = nullptr)
    {
        auto rec = std::make_unique<TTimerRec>();
        rec->TimerType = Type;
        rec->Interval = Interval;
        // calls lives in the mutable lambda, so each event counts only its own calls. The checks
        // hold the scheduler to passing a null Sender and a Done that starts false.
        rec->OnNotify = [this, Tag, Finish, calls = 0](QObject* Sender, bool& Done) mutable {
            EXPECT_EQ(Sender, nullptr);
            EXPECT_FALSE(Done);
            FCalls.push_back(Tag);
            if (Finish)
                Done = Finish(++calls);
        };
        return FScheduler.AddTimerEvent(std::move(rec));
    }
    void Advance(int MSec) { FClock->AdvanceMs(MSec); }

    TTimerScheduler FScheduler;
    std::vector<int> FCalls;
};

TEST_F(TimerSchedulerTest, NullRecordIsRefusedAndTimerStaysOff)
{
    // A null record gives -1 and adds no event, so the timer stays off.
    EXPECT_EQ(FScheduler.AddTimerEvent(nullptr), -1);
    EXPECT_EQ(FScheduler.Count(), 0);
    EXPECT_FALSE(FScheduler.IsTimerEnabled());
    EXPECT_EQ(Add(TTimerType::ttOnce, 0, 1), 0); // identities start at 0
    EXPECT_EQ(Add(TTimerType::ttOnce, 0, 2), 1);
    EXPECT_TRUE(FScheduler.IsTimerEnabled());
}

TEST_F(TimerSchedulerTest, IntervalZeroRunsOnFirstTickThenTimerGoesOff)
{
    Add(TTimerType::ttOnce, 0, 7);
    FScheduler.Tick();
    EXPECT_EQ(FCalls, std::vector<int>{7});
    EXPECT_EQ(FScheduler.Count(), 0);
    EXPECT_FALSE(FScheduler.IsTimerEnabled());
}

TEST_F(TimerSchedulerTest, OnceEventFiresOnFirstTickAtOrAfterItsTime)
{
    Add(TTimerType::ttOnce, 2000, 1);
    // Seven ticks 250 ms apart reach only 1750 ms; the eighth reaches 2000 ms and fires.
    for (int t = 0; t < 7; ++t) {
        Advance(250);
        FScheduler.Tick();
    }
    EXPECT_TRUE(FCalls.empty()) << "called before 2000 ms";
    Advance(250);
    FScheduler.Tick();
    EXPECT_EQ(FCalls, std::vector<int>{1});
}

TEST_F(TimerSchedulerTest, RepeatRunsUntilDoneMeasuredFromTheEndOfTheCall)
{
    int calls = 0;
    auto rec = std::make_unique<TTimerRec>();
    rec->TimerType = TTimerType::ttRepeat;
    rec->Interval = 1000;
    rec->OnNotify = [&](QObject*, bool& Done) {
        ++calls;
        FClock->AdvanceMs(300); // a slow callback moves its next call back
        Done = calls == 3;
    };
    FScheduler.AddTimerEvent(std::move(rec));
    Advance(1000);
    FScheduler.Tick();
    EXPECT_EQ(calls, 1);
    Advance(900); // 1000 ms after the start of the call, 700 after its end
    FScheduler.Tick();
    EXPECT_EQ(calls, 1);
    // The first call ended 1300 ms after the start, so the next call is due at 2300. The tick at
    // 2200 was early, and this tick reaches 2300 and fires.
    Advance(100);
    FScheduler.Tick();
    EXPECT_EQ(calls, 2);
    // The second call ended at 2600, so this tick at 3600 fires the third call, which sets Done
    // and removes the event.
    Advance(1000);
    FScheduler.Tick();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(FScheduler.Count(), 0);
    Advance(5000);
    FScheduler.Tick();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(FScheduler.IsTimerEnabled());
}

TEST_F(TimerSchedulerTest, ResetRestartsTheWaitAndUnknownIdentityKeepsTimerRunning)
{
    // Reset restarts the 8000 ms wait from the moment of the call: a reset at 6000 makes the event
    // due at 14000, so the tick at 12000 does nothing.
    const int id = Add(TTimerType::ttOnce, 8000, 1);
    Advance(6000);
    FScheduler.ResetTimerEvent(id);
    Advance(6000);
    FScheduler.Tick();
    EXPECT_TRUE(FCalls.empty());
    Advance(2000);
    FScheduler.Tick();
    EXPECT_EQ(FCalls, std::vector<int>{1});

    EXPECT_FALSE(FScheduler.IsTimerEnabled());
    // An unknown identity still enables the timer, and the next Tick, finding no event, turns it
    // off again.
    FScheduler.ResetTimerEvent(12345);
    EXPECT_TRUE(FScheduler.IsTimerEnabled());
    FScheduler.Tick();
    EXPECT_FALSE(FScheduler.IsTimerEnabled());
}

TEST_F(TimerSchedulerTest, DeletingTheLastEventLeavesTimerOff)
{
    const int a = Add(TTimerType::ttOnce, 1000, 1);
    const int b = Add(TTimerType::ttOnce, 1000, 2);
    // Deleting one of two events keeps the timer on; deleting the last one turns it off at once,
    // without waiting for a tick.
    FScheduler.DeleteTimerEvent(a);
    EXPECT_TRUE(FScheduler.IsTimerEnabled());
    FScheduler.DeleteTimerEvent(b);
    EXPECT_FALSE(FScheduler.IsTimerEnabled());
    EXPECT_EQ(FScheduler.Count(), 0);
    Advance(1000);
    FScheduler.Tick();
    EXPECT_TRUE(FCalls.empty());
}

TEST_F(TimerSchedulerTest, ExceptionIsLoggedAndTheRestRunOnTheNextTick)
{
    Add(TTimerType::ttOnce, 0, 1);
    auto bad = std::make_unique<TTimerRec>();
    bad->OnNotify = [](QObject*, bool&) { throw std::runtime_error("boom"); };
    FScheduler.AddTimerEvent(std::move(bad));
    Add(TTimerType::ttOnce, 0, 3);

    FScheduler.Tick(); // newest first: 3, then the failing one ends the walk
    EXPECT_EQ(FCalls, std::vector<int>{3});
    // The timer stays on because the event tagged 1 has not run yet.
    EXPECT_TRUE(FScheduler.IsTimerEnabled());
    // The exception's message goes to the error log after the fake clock's time and a fixed
    // prefix.
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")),
              QStringLiteral("2026/12/13 12:00:00-TMainForm.TimerCtrlTimer: boom\r\n"));
    // The next tick runs the event that the exception kept from its turn, and the event that threw
    // is gone as well.
    FScheduler.Tick();
    EXPECT_EQ(FCalls, (std::vector<int>{3, 1}));
    EXPECT_EQ(FScheduler.Count(), 0) << "a once-event that threw is not called again";
}

// Newest first, the second event runs before the first one. It deletes that one before its turn
// and then itself, during the walk, so neither is called again.
TEST_F(TimerSchedulerTest, CallbackMayDeleteItselfOrAnotherEvent)
{
    int other = -1;
    int self = -1;
    other = Add(TTimerType::ttRepeat, 0, 1);
    auto rec = std::make_unique<TTimerRec>();
    rec->TimerType = TTimerType::ttRepeat;
    rec->OnNotify = [&](QObject*, bool&) {
        FCalls.push_back(2);
        FScheduler.DeleteTimerEvent(other);
        FScheduler.DeleteTimerEvent(self);
    };
    self = FScheduler.AddTimerEvent(std::move(rec));
    FScheduler.Tick();
    EXPECT_EQ(FCalls, std::vector<int>{2});
    EXPECT_EQ(FScheduler.Count(), 0);
    EXPECT_FALSE(FScheduler.IsTimerEnabled());
}

TEST_F(TimerSchedulerTest, ClockCorrectionMovesDueTimes)
{
    Add(TTimerType::ttOnce, 60000, 1);
    // With the bias past the 60 s due time, the next tick fires the event even though the fake
    // clock has not moved, so due times follow the corrected clock.
    ClockBias = 61 * OneSecond;
    FScheduler.Tick();
    EXPECT_EQ(FCalls, std::vector<int>{1});
}

} // namespace
