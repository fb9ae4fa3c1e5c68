/*
 * Checks TKyoshinShindo, which turns one station list into a ranked list of areas with their
 * strongest stations. Each test builds stations with List, pushes them onto ShindoQueue and calls
 * Step once through Run, then reads the record left on ResultQueue. The area table given to the
 * constructor, the queues and the list pool are rebuilt or cleared around every test. The
 * noise-reduction switch is read through the fixture field FNoiseReduction. The last test also
 * sets an active EEW and checks how lists reach the reach-graph queues and the pool.
 */
#include "MonitorTestSupport.h"
#include "support/TestEnv.h"

#include "core/DateTimeUtils.h"
#include "monitor/KyoshinShindo.h"
#include "monitor/MonitorShared.h"

#include <gtest/gtest.h>

namespace {

// One station as a test gives it. Area is the row of the area table passed in SetUp, so 0 is code
// 100, 1 is 101 and 3 is 350. Scale is the value whose ranking and glyph the tests check.
struct TStation {
    QString Name;
    int Area;
    int Scale;
    int NRScale = -1; // -1: as Scale
};

class KyoshinShindoTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        // Called again in TearDown; calling it here too means each test starts from the same
        // monitor state whatever ran before.
        ResetMonitorState();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        ShindoQueue = std::make_unique<TThreadList<TKyoshinList>>();
        // Line 2 is not an area row but still counts for the indices.
        const QStringList lines = {QStringLiteral("100,石狩地方北部,43.1,141.3"),
                                   QStringLiteral("101,石狩地方中部,43.0,141.4"), QStringLiteral("bad row"),
                                   QStringLiteral("350,東京都２３区,35.7,139.7")};
        // The setup holds a lambda that reads FNoiseReduction when called. A test can therefore
        // flip the field after construction and the next Step sees it, as the noise-reduction test
        // does.
        FShindo =
            std::make_unique<TKyoshinShindo>(TKyoshinShindoSetup{[this] { return FNoiseReduction; }}, &lines);
    }
    void TearDown() override {
        FShindo.reset();
        ResultQueue.reset();
        ShindoQueue.reset();
        // Only the EEW test fills these; resetting each drops any list still waiting, so the next
        // test starts with none.
        for (auto& queue : ReachGraphQueues)
            queue.reset();
        ResetKyoshinListPool();
        ResetMonitorState();
        TTolvoTest::TearDown();
    }

    // Each station is made with scan point (0, 0) and prefecture 0, and NRScale copies Scale
    // unless a test sets it. Every station gets the same DateTime, which the ranking test expects
    // back as the result's DateTime.
    static std::unique_ptr<TKyoshinList> List(const std::vector<TStation>& Stations) {
        auto list = std::make_unique<TKyoshinList>();
        for (std::size_t i = 0; i < Stations.size(); ++i) {
            auto station = MakeStation(static_cast<int>(i), {0, 0}, 0, Stations[i].Area);
            station->Name = Stations[i].Name;
            station->Scale = static_cast<std::uint8_t>(Stations[i].Scale);
            station->NRScale =
                static_cast<std::uint8_t>(Stations[i].NRScale < 0 ? Stations[i].Scale : Stations[i].NRScale);
            station->Color = 0xFF00FF00;
            station->DateTime = EncodeDateTime(2026, 12, 13, 12, 0, 7);
            list->push_back(std::move(station));
        }
        return list;
    }
    // Runs one pass through the queue and returns the result pushed.
    std::unique_ptr<TListRec> Run(const std::vector<TStation>& Stations) {
        std::unique_ptr<TKyoshinList> list = List(Stations);
        PushThreadList(ShindoQueue.get(), list, ShindoQueueTag);
        FShindo->Step();
        return PopThreadList(ResultQueue.get());
    }

    bool FNoiseReduction = false;
    std::unique_ptr<TKyoshinShindo> FShindo;
};

// Scale 29 is below the 30 that the lowest listed area has in the ranking test, and 255 gives
// nothing either. Step still pushes an lrShindo record, but with no area list, and ResultCount
// stays 0.
TEST_F(KyoshinShindoTest, NothingAtIntensityZeroGivesAResultWithoutList) {
    std::unique_ptr<TListRec> rec = Run({{QStringLiteral("A"), 0, 29}, {QStringLiteral("B"), 1, 255}});
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->RecType, TListRecType::lrShindo);
    EXPECT_FALSE(rec->ShindoList);
    EXPECT_EQ(FShindo->ResultCount(), 0);
}

// Areas rank by their highest scale: 350 at 62, 101 at 45, 100 at 30. Cities holds only the
// stations of the area's top class, so "a" at 44 is left out of area 101, while w, x and y at 61
// and 62 all share class 3. Index is the table row (3, counting the bad row), not the code.
TEST_F(KyoshinShindoTest, AreasRankedByIntensityWithTheStationsOfTheirClass) {
    std::unique_ptr<TListRec> rec = Run({
        {QStringLiteral("b"), 1, 45}, // intensity 1.5: class 2
        {QStringLiteral("a"), 1, 44}, // 1.4: class 1, not listed
        {QStringLiteral("x"), 3, 62},
        {QStringLiteral("w"), 3, 61}, // same class 3
        {QStringLiteral("y"), 3, 62}, // same scale, names sorted in the text
        {QStringLiteral("w"), 3, 61}, // a name twice is listed once
        {QStringLiteral("q"), 0, 30},
    });
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->ShindoList);
    EXPECT_EQ(rec->DateTime, EncodeDateTime(2026, 12, 13, 12, 0, 7));
    const std::vector<TAreaListRec>& areas = *rec->ShindoList;
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_EQ(areas[0].Code, 350);
    EXPECT_EQ(areas[0].Index, 3);
    EXPECT_EQ(areas[0].Shindo, 62);
    EXPECT_EQ(areas[0].ImageIndex, 3);
    EXPECT_EQ(areas[0].Cities, QStringLiteral("w x y"));
    EXPECT_EQ(areas[1].Code, 101);
    EXPECT_EQ(areas[1].Shindo, 45);
    EXPECT_EQ(areas[1].Cities, QStringLiteral("b"));
    EXPECT_EQ(areas[2].Code, 100);
    // Scale 30 is under 35, so area 100 gets glyph 17, the same as the lowest cases in the glyph
    // test.
    EXPECT_EQ(areas[2].ImageIndex, 17);
    EXPECT_EQ(FShindo->ResultCount(), 1);
}

// "loud" has Scale 50 but NRScale 0. Without noise reduction both areas appear. With it, the walk
// (strongest first) meets "loud" before "next" and stops there, so no list is made even though
// "next" has 40.
TEST_F(KyoshinShindoTest, WithNoiseReductionAnUnreactedStationEndsTheWalk) {
    const std::vector<TStation> stations = {{QStringLiteral("loud"), 0, 50, 0},
                                            {QStringLiteral("next"), 1, 40}};
    FNoiseReduction = false;
    std::unique_ptr<TListRec> plain = Run(stations);
    ASSERT_TRUE(plain->ShindoList);
    EXPECT_EQ(plain->ShindoList->size(), 2u);
    FNoiseReduction = true;
    std::unique_ptr<TListRec> reduced = Run(stations);
    EXPECT_FALSE(reduced->ShindoList);
}

// The pairs mark class edges where both are shown: 35 to 44 gives 1, 55 to 64 gives 3, 85 to 89
// gives 7, and anything below 35 gives 17.
TEST_F(KyoshinShindoTest, GlyphIndexByIntensity) {
    struct TCase {
        int Scale, Index;
    } const cases[] = {{29, 17}, {34, 17}, {35, 1}, {44, 1}, {45, 2}, {55, 3}, {64, 3}, {65, 4}, {74, 4},
                       {75, 5},  {79, 5},  {80, 6}, {85, 7}, {89, 7}, {90, 8}, {94, 8}, {95, 9}, {99, 9}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Scale);
        EXPECT_EQ(ShindoImageIndex(c.Scale), c.Index);
    }
}

// Three spare lists go into the pool first, so lists are there to be taken for the queues.
TEST_F(KyoshinShindoTest, DuringAnEEWTheListGoesToTheEmptyReachGraphQueues) {
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TKyoshinList> spare =
            List({{QStringLiteral("s"), 0, 10}, {QStringLiteral("t"), 0, 10}});
        PushThreadList(&KyoshinListPool, spare, KyoshinListPoolTag);
    }
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    struct TCase {
        const char* Name;
        std::vector<int> Queues; // -1 absent, else the lists already waiting
        std::vector<int> After;
        // In every case this equals one minus the number of empty queues; for example, three empty
        // gives 1 − 3 = −2.
        int PoolChange;
    } const cases[] = {
        {"none active", {-1, -1, -1}, {-1, -1, -1}, +1},
        {"two empty", {0, -1, 0}, {1, -1, 1}, -1},
        {"one busy", {1, 0, -1}, {1, 1, -1}, 0},
        {"three empty", {0, 0, 0}, {1, 1, 1}, -2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int i = 0; i < 3; ++i) {
            // Each case starts from fresh queues; a null pointer stands for an absent queue and is
            // skipped.
            ReachGraphQueues[i].reset();
            if (c.Queues[i] < 0) continue;
            ReachGraphQueues[i] = std::make_unique<TThreadList<TKyoshinList>>();
            for (int k = 0; k < c.Queues[i]; ++k) {
                std::unique_ptr<TKyoshinList> waiting = List({});
                PushThreadList(ReachGraphQueues[i].get(), waiting, ReachGraphQueueTag);
            }
        }
        // Measured after the queues are built and before the run, so only the run's own change
        // counts.
        const int pool = ThreadListCount(&KyoshinListPool);
        Run({{QStringLiteral("a"), 0, 40}, {QStringLiteral("b"), 1, 50}});
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(ReachGraphQueues[i] ? ThreadListCount(ReachGraphQueues[i].get()) : -1, c.After[i]);
        EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool + c.PoolChange);
        // What arrives is a full list, strongest first.
        for (int i = 0; i < 3; ++i) {
            // Busy queues are skipped because their front is the empty list placed there before
            // the run.
            if (!ReachGraphQueues[i] || c.Queues[i] != 0) continue;
            std::unique_ptr<TKyoshinList> got = PopThreadList(ReachGraphQueues[i].get());
            ASSERT_EQ(got->size(), 2u);
            EXPECT_EQ(got->front()->Name, QStringLiteral("b"));
            // Returned so the next case starts with the pool holding it again.
            ReturnToPool(got);
        }
    }
}

} // namespace
