#include "core/CommonClasses.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

struct TItem {
    explicit TItem(int V, int* Freed = nullptr)
        : Value(V)
        , FreedCounter(Freed) {}
    ~TItem() {
        if (FreedCounter) ++*FreedCounter;
    }
    int Value;
    int* FreedCounter;
};

// Times are set as offsets from the start, never accumulated, so that a deadline computed from
// the same start is met exactly.
class TCommonClassesTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FStart = NowJST();
    }
    void At(double MSec) { FClock->Set(IncMilliSecond(FStart, MSec)); }
    TDateTime FStart = 0;
};

TEST_F(TCommonClassesTest, QueueExIsFifoAndIgnoresEmptyPushes) {
    TQueueEx<TItem> queue;
    EXPECT_EQ(queue.Pop(), nullptr);
    queue.Push(nullptr);
    EXPECT_EQ(queue.Count(), 0);

    queue.Push(std::make_unique<TItem>(1));
    queue.Push(std::make_unique<TItem>(2));
    queue.Push(std::make_unique<TItem>(3));
    EXPECT_EQ(queue.Count(), 3);
    for (int expected : {1, 2, 3}) {
        auto item = queue.Pop();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Value, expected);
    }
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Count(), 0);
}

TEST_F(TCommonClassesTest, QueueExFreesWaitingItemsWithItself) {
    int freed = 0;
    {
        TQueueEx<TItem> queue;
        queue.Push(std::make_unique<TItem>(1, &freed));
        queue.Push(std::make_unique<TItem>(2, &freed));
        auto taken = queue.Pop();
        EXPECT_EQ(freed, 0);
    }
    EXPECT_EQ(freed, 2);
}

TEST_F(TCommonClassesTest, TimerExTimesOutAfterItsIntervalOnly) {
    TTimerEx timer(60000);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(timer.IsTimeOut());
    EXPECT_EQ(timer.StartTime(), 0);

    timer.SetEnabled(true);
    EXPECT_EQ(timer.StartTime(), NowJST());
    At(59999);
    EXPECT_FALSE(timer.IsTimeOut());
    At(60000);
    EXPECT_TRUE(timer.IsTimeOut());
    At(3600000);
    EXPECT_TRUE(timer.IsTimeOut()) << "stays timed out until its owner reacts";

    timer.SetEnabled(false);
    EXPECT_FALSE(timer.IsTimeOut());
    EXPECT_EQ(timer.StartTime(), 0);
    EXPECT_EQ(timer.EndTime(), 0);
}

TEST_F(TCommonClassesTest, TimerExEnablingAgainRestartsTheFullInterval) {
    TTimerEx timer(60000);
    timer.SetEnabled(true);
    At(50000);
    timer.SetEnabled(true); // already enabled: restarts
    At(109999);
    EXPECT_FALSE(timer.IsTimeOut());
    At(110001);
    EXPECT_TRUE(timer.IsTimeOut());

    timer.SetEnabled(false);
    timer.SetEnabled(true);
    At(169999);
    EXPECT_FALSE(timer.IsTimeOut());
}

TEST_F(TCommonClassesTest, TimerExNewIntervalAppliesFromTheNextEnabling) {
    TTimerEx timer(60000);
    timer.SetEnabled(true);
    timer.ResetInterval(1000);
    At(2000);
    EXPECT_FALSE(timer.IsTimeOut());
    timer.SetEnabled(true);
    At(2999);
    EXPECT_FALSE(timer.IsTimeOut());
    At(3001);
    EXPECT_TRUE(timer.IsTimeOut());
}

TEST_F(TCommonClassesTest, CountAverageRateIsZeroBeforeAWholeSecond) {
    TCountAverage average;
    average.Init();
    EXPECT_EQ(average.Rate(), 0);
    average.Count();
    average.Count();
    At(999);
    EXPECT_EQ(average.Rate(), 0);
    At(1000);
    EXPECT_FLOAT_EQ(average.Rate(), 2);
}

TEST_F(TCommonClassesTest, CountAverageKeepsFallingWithoutEvents) {
    TCountAverage average;
    average.Init();
    for (int i = 1; i <= 5; ++i) {
        At(i * 1000);
        average.Count();
    }
    EXPECT_FLOAT_EQ(average.Rate(), 1); // 5 events in 5 s

    // No event after the 10 s mark: no switch, the same buffer keeps being reported.
    At(20000);
    EXPECT_FLOAT_EQ(average.Rate(), 0.25f); // 5 events in 20 s
    At(50000);
    EXPECT_FLOAT_EQ(average.Rate(), 0.1f); // 5 events in 50 s
}

TEST_F(TCommonClassesTest, CountAverageSwitchesToTheOlderBufferOnTheFirstEventAfterTenSeconds) {
    TCountAverage average;
    average.Init();
    // Two events a second up to 9.5 s: 19 events.
    for (int i = 1; i < 20; ++i) {
        At(i * 500);
        average.Count();
    }
    // The 20th event lands at 10 s exactly: buffer 0 starts over, buffer 1 (counting since Init,
    // 19 events plus this one) becomes the reported one.
    At(10000);
    average.Count();
    EXPECT_TRUE(average.FActiveBuffer);
    EXPECT_EQ(average.FCount[0], 1);
    EXPECT_EQ(average.FCount[1], 20);
    EXPECT_FLOAT_EQ(average.Rate(), 2);

    // Ten more seconds at one event a second: the reported buffer has counted 20 s.
    for (int i = 1; i <= 9; ++i) {
        At(10000 + i * 1000);
        average.Count();
    }
    At(19999);
    EXPECT_FLOAT_EQ(average.Rate(), 29.0f / 19.0f);
    At(20001);
    average.Count(); // past 20 s: back to buffer 0, which started at 10 s
    EXPECT_FALSE(average.FActiveBuffer);
    EXPECT_EQ(average.FCount[0], 11);
    EXPECT_FLOAT_EQ(average.Rate(), 1.1f);
}

TEST_F(TCommonClassesTest, RetryAverageIsTheMeanOfTheAddedValues) {
    TRetryAverage average;
    average.Init();
    EXPECT_EQ(average.Average(), 0);
    average.Add(1);
    average.Add(3);
    EXPECT_FLOAT_EQ(average.Average(), 2);
}

TEST_F(TCommonClassesTest, RetryAverageCoversTheLatest256To512Values) {
    TRetryAverage average;
    average.Init();
    for (int i = 0; i < 256; ++i)
        average.Add(1);
    EXPECT_FLOAT_EQ(average.Average(), 1);
    // The 257th value switches: buffer 0 starts over, buffer 1 (all 256 ones) is reported.
    average.Add(5);
    EXPECT_FLOAT_EQ(average.Average(), (256.0f + 5.0f) / 257.0f);
    for (int i = 0; i < 255; ++i)
        average.Add(5);
    EXPECT_FLOAT_EQ(average.Average(), (256.0f + 256.0f * 5.0f) / 512.0f);
    // Next switch: only the 256 fives plus the new one remain.
    average.Add(5);
    EXPECT_FLOAT_EQ(average.Average(), 5);
}

} // namespace
