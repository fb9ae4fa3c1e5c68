/*
 * Tests the FIFO list of owned records shared between threads. A push takes a unique_ptr by
 * reference and nulls it only when the list accepts the record; a pop hands ownership back. Tags
 * 0, 6 and 255 are bounded by ThreadListBound while tag 23 is not. TRecord counts its live
 * instances and TearDown requires that count to be zero, so each test must leave no record alive.
 */
#include "core/ThreadList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A record that counts its live instances, so that leaks and double frees show.
struct TRecord {
    explicit TRecord(int AValue)
        : Value(AValue) {
        ++Live;
    }
    ~TRecord() { --Live; }
    TRecord(const TRecord&) = delete;
    TRecord& operator=(const TRecord&) = delete;
    int Value;
    // The counter is atomic because the concurrent test creates and destroys records on several
    // threads at once.
    static inline std::atomic<int> Live{0};
};

class ThreadListTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(TRecord::Live.load(), 0); }
};

// Each record is pushed with the bounded tag 6. An ASSERT inside a void helper leaves only the
// helper, so the calling test records the failure but carries on.
void Fill(TThreadList<TRecord>& List, int Count) {
    for (int i = 0; i < Count; ++i) {
        auto item = std::make_unique<TRecord>(i);
        ASSERT_TRUE(PushThreadList(&List, item, 6));
        ASSERT_EQ(item, nullptr);
    }
}

// The list holds ThreadListBound records, 16 by the table below, before bounded tags are refused,
// and Fill leaves room for exactly one more. Tag 23 is still accepted when the list is full and
// grows the count past the bound.
TEST_F(ThreadListTest, FullListRefusesAllButTheHistoryTag) {
    TThreadList<TRecord> list;
    Fill(list, ThreadListBound - 1);
    const struct {
        std::uint8_t Tag;
        bool Accepted;
        int CountAfter;
    } cases[] = {
        {6, true, 16},                                    // the 16th record still fits
        {6, false, 16},                                   // a full list refuses
        {0, false, 16}, {255, false, 16}, {23, true, 17}, // the history list is unbounded
        {23, true, 18}, {6, false, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << int(c.Tag) << " count " << ThreadListCount(&list));
        auto item = std::make_unique<TRecord>(100);
        TRecord* raw = item.get();
        EXPECT_EQ(PushThreadList(&list, item, c.Tag), c.Accepted);
        // A refused record is still the caller's, untouched; an accepted one is the list's.
        EXPECT_EQ(item.get(), c.Accepted ? nullptr : raw);
        EXPECT_EQ(ThreadListCount(&list), c.CountAfter);
    }
}

// Records come out in the order they went in, and an empty list pops nullptr.
TEST_F(ThreadListTest, PopsInPushOrder) {
    TThreadList<TRecord> list;
    Fill(list, 5);
    for (int i = 0; i < 5; ++i) {
        const std::unique_ptr<TRecord> item = PopThreadList(&list);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->Value, i);
    }
    EXPECT_EQ(PopThreadList(&list), nullptr);
    EXPECT_EQ(ThreadListCount(&list), 0);
}

// A null list refuses the push and leaves the item with the caller. A null item is refused without
// changing the count. Popping or counting a null list gives nullptr and 0.
TEST_F(ThreadListTest, NullListOrItem) {
    TThreadList<TRecord> list;
    auto item = std::make_unique<TRecord>(1);
    EXPECT_FALSE(PushThreadList<TRecord>(nullptr, item, 23));
    EXPECT_NE(item, nullptr);
    std::unique_ptr<TRecord> none;
    EXPECT_FALSE(PushThreadList(&list, none, 23));
    EXPECT_EQ(ThreadListCount(&list), 0);
    EXPECT_EQ(PopThreadList<TRecord>(nullptr), nullptr);
    EXPECT_EQ(ThreadListCount<TRecord>(nullptr), 0);
}

TEST_F(ThreadListTest, ClearFreesEverything) {
    TThreadList<TRecord> list;
    Fill(list, 10);
    // The Live counter shows that Clear destroys the ten records the list held, not only unlinks
    // them.
    EXPECT_EQ(TRecord::Live.load(), 10);
    list.Clear();
    EXPECT_EQ(TRecord::Live.load(), 0);
    EXPECT_EQ(ThreadListCount(&list), 0);
}

// Four producers push 20,000 records with distinct values while two consumers pop until that many
// are taken. seen counts each value, so a record lost or popped twice leaves a count other than 1.
// Bounded producers retry on refusal while the consumers drain, which drives the full-list path
// under contention.
TEST_F(ThreadListTest, ConcurrentPushAndPopLoseAndDuplicateNothing) {
    constexpr int Producers = 4;
    constexpr int PerProducer = 5000;
    constexpr int Total = Producers * PerProducer;
    TThreadList<TRecord> list;
    std::vector<std::atomic<int>> seen(Total);
    std::atomic<int> taken{0};
    std::atomic<int> refused{0};

    std::vector<std::thread> threads;
    for (int p = 0; p < Producers; ++p) {
        threads.emplace_back([&, p] {
            // Half the producers use the bounded tag and retry on refusal, as a stalled queue would.
            const std::uint8_t tag = p % 2 == 0 ? 6 : UnboundedThreadListTag;
            for (int i = 0; i < PerProducer; ++i) {
                auto item = std::make_unique<TRecord>(p * PerProducer + i);
                while (!PushThreadList(&list, item, tag)) {
                    ++refused;
                    std::this_thread::yield();
                }
            }
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&] {
            // Both consumers stop once the shared taken count reaches Total, so neither keeps
            // polling an empty list after the last record.
            while (taken.load() < Total) {
                if (std::unique_ptr<TRecord> item = PopThreadList(&list)) {
                    ++seen[item->Value];
                    ++taken;
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    EXPECT_EQ(ThreadListCount(&list), 0);
    int wrong = 0;
    for (const std::atomic<int>& s : seen)
        wrong += s.load() != 1;
    EXPECT_EQ(wrong, 0) << "records lost or taken twice";
}

} // namespace

// SetOnPush installs a hook that the list calls on each accepted push. PushReplacing moves the
// waiting records that match the predicate into removed, here the four with values 0 to 3, and is
// accepted although the list was full.
TEST_F(ThreadListTest, EveryAcceptedPushAndOnlyThoseWakeTheTaker) {
    TThreadList<TRecord> list;
    int wakes = 0;
    list.SetOnPush([&wakes] { ++wakes; });
    Fill(list, ThreadListBound);
    EXPECT_EQ(wakes, ThreadListBound);
    auto refused = std::make_unique<TRecord>(99);
    EXPECT_FALSE(list.Push(refused, 6));
    EXPECT_EQ(wakes, ThreadListBound) << "a refused push brings no work";
    // A push that replaces waiting records wakes as well.
    std::vector<std::unique_ptr<TRecord>> removed;
    auto newest = std::make_unique<TRecord>(100);
    EXPECT_TRUE(list.PushReplacing(newest, 6, [](const TRecord& R) { return R.Value < 4; }, removed));
    EXPECT_EQ(removed.size(), 4u);
    EXPECT_EQ(wakes, ThreadListBound + 1);
    // The taker takes its hook away before it goes.
    list.SetOnPush({});
    auto late = std::make_unique<TRecord>(101);
    // Every waiting record matches, so all are moved to removed and the late record is accepted,
    // yet with the hook cleared nothing is counted.
    EXPECT_TRUE(list.PushReplacing(late, 6, [](const TRecord&) { return true; }, removed));
    EXPECT_EQ(wakes, ThreadListBound + 1);
    // Clear destroys what the list still holds, and the records in removed die with the vector at
    // the end of the test, so TearDown sees zero live records.
    list.Clear();
}
