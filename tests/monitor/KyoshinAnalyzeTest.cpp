/*
 * Drives TKyoshinAnalyze one second at a time. The fixture builds a synthetic station list for
 * each second, pushes it onto the analysis queue and calls Step with the test clock set to that
 * second. Results are read back from the analysis (KMonitorOn, PrefList, PrefSubList), the shared
 * active-event set, the audio, result and slider-history queues, the recording host's pop-up calls
 * and the episode-log callback. SetUp loads the prefecture codes, creates fresh queues and a real
 * sound file, and only then builds the analysis. TearDown releases the analysis before the queues
 * it reads.
 */
#include "MonitorTestSupport.h"
#include "support/TestEnv.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/ReferenceData.h"
#include "core/ShindoText.h"
#include "monitor/KyoshinAnalyze.h"
#include "monitor/MonitorShared.h"

#include <QFile>

#include <gtest/gtest.h>

#include <set>

namespace {

// Records what the analysis asks of the main thread and applies the event set like the real host.
class TRecordingHost final : public TMonitorHost {
public:
    // Event changes go through a headless host so that IsActiveEvent in the tests sees them.
    // Pop-up requests are only recorded, as "show" or "hide" plus the sender name, for example
    // "show psKyoshin".
    void SetActiveEvent(TActiveEvent Event, bool Active) override { FHeadless.SetActiveEvent(Event, Active); }
    void PopupNow(bool DoShow, TPopupSender Sender) override {
        Calls << QStringLiteral("%1 %2")
                     .arg(DoShow ? QStringLiteral("show") : QStringLiteral("hide"))
                     .arg(PopupSenderName(Sender));
    }
    // Every pop-up request in call order; tests compare either the whole list or its last entry.
    QStringList Calls;

private:
    THeadlessMonitorHost FHeadless;
};

// One station of a test pass.
struct TSpot {
    // Pixel position of the station on the monitor image; stations close enough to each other form
    // a cluster.
    TPoint At;
    // Index into the analysis' prefecture list, as used by PrefList()[Pref].
    int Pref;
    // Written to the station's uint8 Scale, so it must stay within 0..255.
    int Scale;
};

// Eleven stations two pixels apart around Origin.
std::vector<TSpot> Cluster(TPoint Origin, int Pref, int Scale, int Count = 11) {
    // Stations are laid out in rows of four: i = 0..3 at y + 0, 4..7 at y + 2 and 8..10 at y + 4,
    // with x offsets 0, 2, 4 and 6. Every neighbour is 2 px away, well inside the sqrt(29) px
    // reach shown by the chain case.
    std::vector<TSpot> spots;
    for (int i = 0; i < Count; ++i)
        spots.push_back({{Origin.X + (i % 4) * 2, Origin.Y + (i / 4) * 2}, Pref, Scale});
    return spots;
}

class KyoshinAnalyzeTest : public TTolvoTest {
protected:
    // ReadOptions returns FOptions as it is at each call, so a test that changes FOptions after
    // SetUp affects the next Step. The size check guards indexing such as PrefList()[20].
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetMonitorState();
        LoadPrefCode();
        ASSERT_EQ(PrefCodeList.size(), 51u);
        AnalyzeQueue = std::make_unique<TThreadList<TKyoshinList>>();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        // An empty file is enough for the sound to count as present; the missing-file test points
        // NotifyFile elsewhere.
        FSound = FHome.filePath(QStringLiteral("Beep3.mp3"));
        QFile sound(FSound);
        ASSERT_TRUE(sound.open(QIODevice::WriteOnly));
        FOptions.NotifyFile = FSound;
        TKyoshinAnalyzeSetup setup;
        setup.Host = &FHost;
        setup.ReadOptions = [this] { return FOptions; };
        setup.OnEpisodeLog = [this](const QString& Line) { FEpisodeLines << Line; };
        FAnalyze = std::make_unique<TKyoshinAnalyze>(setup);
    }
    void TearDown() override {
        // The analysis goes first, while the queues it uses still exist. The pool, reference data
        // and monitor state are reset afterwards so the next test starts clean.
        FAnalyze.reset();
        AnalyzeQueue.reset();
        ResultQueue.reset();
        SliderHistQueue.reset();
        AudioQueue.reset();
        ResetKyoshinListPool();
        ResetReferenceData();
        ResetMonitorState();
        TTolvoTest::TearDown();
    }

    // Hands one second of stations to the analysis (every station reacted: baseline 0, scale above
    // the thresholds) and runs one loop pass at that second.
    void Pass(const std::vector<TSpot>& Spots, TDateTime Second) {
        // The clock is set before the list is built, so Step judges time at the same second the
        // stations carry.
        FClock->Set(Second);
        auto list = std::make_unique<TKyoshinList>();
        for (std::size_t i = 0; i < Spots.size(); ++i) {
            // The loop index becomes the station index, so every station of one pass is distinct.
            auto station = MakeStation(static_cast<int>(i), Spots[i].At, Spots[i].Pref);
            station->Scale = static_cast<std::uint8_t>(Spots[i].Scale);
            station->DateTime = Second;
            list->push_back(std::move(station));
        }
        PushThreadList(AnalyzeQueue.get(), list, AnalyzeQueueTag);
        // One loop pass consumes the queued list and evaluates it at the current clock.
        FAnalyze->Step();
    }
    // Collects the indexes of prefectures whose Reacted is anything other than prNone.
    std::set<int> ReactedPrefs() const {
        std::set<int> result;
        for (const TKyoshinPrefRec& pref : FAnalyze->PrefList())
            if (pref.Reacted != TPrefReacted::prNone) result.insert(pref.Index);
        return result;
    }
    // Only the time of day matters to the tests; the date shows up in the KMMonitor.log check.
    static TDateTime At(int Hour, int Minute, int Second, int MSec = 0) {
        return EncodeDateTime(2026, 12, 13, Hour, Minute, Second, MSec);
    }

    TRecordingHost FHost;
    TKyoshinAnalyzeOptions FOptions;
    QString FSound;
    QStringList FEpisodeLines;
    std::unique_ptr<TKyoshinAnalyze> FAnalyze;
};

// A is taken by value, so joining clusters never changes the caller's vector.
std::vector<TSpot> operator+(std::vector<TSpot> A, const std::vector<TSpot>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

TEST_F(KyoshinAnalyzeTest, ClusterRuleNeedsElevenStationsAndFourInOnePrefecture) {
    struct TCase {
        const char* Name;
        std::vector<TSpot> Spots;
        bool Reaction;
    };
    // Stations 6 px apart: 36 is more than 29, so no pair is close enough.
    std::vector<TSpot> spread; // 11 stations, no two within sqrt(29) pixels
    for (int i = 0; i < 11; ++i)
        spread.push_back({{20 + i * 6, 100}, 20, 50});
    // A step of (5, 2) gives 25 + 4 = 29, which still counts (the bound is inclusive). A step of
    // (5, 3) gives 34, which breaks the chain.
    std::vector<TSpot> chain, gappedChain; // steps of (5, 2): 29 is inside the circle, (5, 3) is not
    for (int i = 0; i < 11; ++i) {
        chain.push_back({{20 + i * 5, 100 + i * 2}, 20, 50});
        gappedChain.push_back({{20 + i * 5, 100 + i * 3}, 20, 50});
    }
    std::vector<TSpot> mixed = Cluster({100, 100}, 20, 50);
    for (std::size_t i = 0; i < mixed.size(); ++i)
        mixed[i].Pref = 20 + static_cast<int>(i % 4); // 3, 3, 3, 2
    // Two groups of five, labelled apart in the row scan, joined by a station below both.
    std::vector<TSpot> bridged;
    // Two runs at x 100..104 and 110..114, 6 px apart (36 > 29). The bridge at (107, 104) is 25
    // from both (104, 100) and (110, 100), which joins all 11 stations.
    for (int i = 0; i < 5; ++i) {
        bridged.push_back({{100 + i, 100}, 20, 50});
        bridged.push_back({{110 + i, 100}, 20, 50});
    }
    bridged.push_back({{107, 104}, 20, 50});
    const TCase cases[] = {
        {"11 close", Cluster({100, 100}, 20, 50), true},
        {"10 close", Cluster({100, 100}, 20, 50, 10), false},
        {"11 spread", spread, false},
        {"chain at sqrt(29)", chain, true},
        {"chain beyond", gappedChain, false},
        {"no 4 in one prefecture", mixed, false},
        {"merged through a bridge", bridged, true},
    };
    // Each case gets its own later second, so every pass is a new list.
    int second = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Pass(c.Spots, At(12, 0, second++));
        EXPECT_EQ(FAnalyze->KMonitorOn(), c.Reaction);
    }
}

// Each case places one reacting cluster per listed prefecture. It checks which prefectures keep
// their reaction after the false-alarm rules: some are dropped alone, some only when paired, and
// in "茨城県 with 群馬県" only 12 survives.
TEST_F(KyoshinAnalyzeTest, FalseAlarmPatternsAreSuppressed) {
    struct TCase {
        const char* Name;
        std::vector<int> Prefs; // a cluster in each
        std::set<int> Reacted;
    } const cases[] = {
        {"沖縄県 never", {49}, {}},
        {"千葉県 alone", {14}, {}},
        {"千葉県 with 相模湾", {14, 50}, {14, 50}},
        {"東京都 alone", {15}, {}},
        {"茨城県 with 栃木県", {10, 11}, {10, 11}},
        {"茨城県 with 群馬県", {10, 12}, {12}},
        {"埼玉県 with 群馬県", {13, 12}, {12, 13}},
        {"神奈川県 with 静岡県", {16, 24}, {16, 24}},
        {"長野県", {19}, {19}},
    };
    int second = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TSpot> spots;
        for (std::size_t i = 0; i < c.Prefs.size(); ++i)
            spots = spots + Cluster({40 + static_cast<int>(i) * 60, 200}, c.Prefs[i], 50);
        Pass(spots, At(12, 0, second++));
        EXPECT_EQ(ReactedPrefs(), c.Reacted);
        // The monitor is on exactly when at least one prefecture kept its reaction.
        EXPECT_EQ(FAnalyze->KMonitorOn(), !c.Reacted.empty());
    }
}

TEST_F(KyoshinAnalyzeTest, ShareRuleNeedsMoreThanTheSensitivity) {
    // Only the per-prefecture share rule is enabled.
    FOptions.IsPrefReacted = true;
    FOptions.IsBlockReacted = false;
    for (int reacted : {5, 6}) {
        SCOPED_TRACE(reacted);
        std::vector<TSpot> spots;
        for (int i = 0; i < 10; ++i)
            spots.push_back({{10 + i * 20, 300}, 20, i < reacted ? 50 : 5});
        Pass(spots, At(12, 0, reacted));
        EXPECT_FLOAT_EQ(FAnalyze->PrefList()[20].Rate, reacted / 10.0f);
        EXPECT_EQ(FAnalyze->KMonitorOn(), reacted == 6); // 0.5 is not more than 0.5
    }
}

// Trace, all in prefecture 19: at 0 s the episode begins with one sound and one pop-up. The quiet
// pass at 10 s and the quake at 19 s add nothing. At 39 s the gap since the last reacted pass (19
// s) is exactly 20 s, so the episode stays. At 39.001 s it ends and the log line spans 12:00:00 to
// 12:00:19.
TEST_F(KyoshinAnalyzeTest, EpisodeBeginsOnceAndEndsTwentySecondsAfterTheLastReactedPass) {
    const std::vector<TSpot> quake = Cluster({100, 100}, 19, 60);
    const std::vector<TSpot> quiet = Cluster({100, 100}, 19, 5);
    Pass(quake, At(12, 0, 0));
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeKyoshin));
    EXPECT_EQ(FHost.Calls, QStringList{QStringLiteral("show psKyoshin")});
    ASSERT_EQ(ThreadListCount(AudioQueue.get()), 1);
    EXPECT_EQ(PopThreadList(AudioQueue.get())->Filename, FSound);

    Pass(quiet, At(12, 0, 10));
    Pass(quake, At(12, 0, 19)); // 19 s later: the same episode
    EXPECT_EQ(ThreadListCount(AudioQueue.get()), 0);
    EXPECT_EQ(FHost.Calls.size(), 1);

    Pass(quiet, At(12, 0, 39)); // exactly 20 s: not yet
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeKyoshin));
    // Step without a new list still checks the end of the episode from the clock alone.
    FClock->AdvanceMs(1);
    FAnalyze->Step();
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeKyoshin));
    EXPECT_EQ(FHost.Calls.last(), QStringLiteral("hide psKyoshin"));
    ASSERT_EQ(FEpisodeLines.size(), 1);
    EXPECT_TRUE(FEpisodeLines[0].startsWith(QStringLiteral("12:00:00>>12:00:19-")));

    // The next reaction is a new episode, with sound and pop-up again.
    Pass(quake, At(12, 1, 0));
    EXPECT_EQ(ThreadListCount(AudioQueue.get()), 1);
    EXPECT_EQ(FHost.Calls.last(), QStringLiteral("show psKyoshin"));
}

// The only reacted pass is at 0 s. With no further list, a Step at 20.001 s is past the 20 s gap
// and closes the episode.
TEST_F(KyoshinAnalyzeTest, EpisodeEndsAlsoWhenTheImagesStop) {
    Pass(Cluster({100, 100}, 19, 60), At(12, 0, 0));
    ASSERT_TRUE(IsActiveEvent(TActiveEvent::aeKyoshin));
    FClock->Set(At(12, 0, 20, 1));
    FAnalyze->Step(); // no list came since the reacted one
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeKyoshin));
}

TEST_F(KyoshinAnalyzeTest, NoSoundWhenAnEEWIsInProgress) {
    // With an EEW marked active, the pop-up still comes but no sound is queued.
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    Pass(Cluster({100, 100}, 19, 60), At(12, 0, 0));
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeKyoshin));
    EXPECT_EQ(ThreadListCount(AudioQueue.get()), 0);
    EXPECT_EQ(FHost.Calls, QStringList{QStringLiteral("show psKyoshin")});
}

TEST_F(KyoshinAnalyzeTest, MissingSoundFileIsLoggedAndPopupCanBeOff) {
    // A path that was never created makes the sound step log an error instead of queuing audio.
    // PopupMainWindow false suppresses the pop-up, but the episode itself still starts.
    FOptions.NotifyFile = FHome.filePath(QStringLiteral("none.mp3"));
    FOptions.PopupMainWindow = false;
    Pass(Cluster({100, 100}, 19, 60), At(12, 0, 0));
    EXPECT_EQ(ThreadListCount(AudioQueue.get()), 0);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log"))
                    .contains(QStringLiteral("TKyoshinAnalyze.PlayNotifySound: Audio File not Found")));
    EXPECT_TRUE(FHost.Calls.isEmpty());
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeKyoshin));
}

TEST_F(KyoshinAnalyzeTest, LogLineAndHistoryMarkOfAnEpisode) {
    // 35.5 gal is scale 71, 12.6 gal scale 62.
    Pass(Cluster({100, 100}, 0, 62) + Cluster({200, 100}, 1, 50), At(12, 3, 41));
    Pass(Cluster({100, 100}, 0, 71) + Cluster({200, 100}, 1, 62), At(12, 4, 2));
    // 20.001 s after the last reacted pass, so this Step closes the episode and writes the log and
    // the history mark.
    FClock->Set(At(12, 4, 22, 1));
    FAnalyze->Step();
    EXPECT_EQ(FEpisodeLines, QStringList{QStringLiteral("12:03:41>>12:04:02-道央:35.5 gal,道南:12.6 gal")});
    // The KMMonitor.log entry repeats the episode line, prefixed with the date and time it was
    // written.
    EXPECT_TRUE(
        ReadLog(QStringLiteral("KMMonitor.log"))
            .contains(QStringLiteral("2026/12/13 12:04:22-12:03:41>>12:04:02-道央:35.5 gal,道南:12.6 gal")));
    // The mark is stamped with the episode's first second; its Details name only 道央 (the highest
    // peak) with its gal and shindo text.
    std::unique_ptr<TSliderHistRec> mark = PopThreadList(SliderHistQueue.get());
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->AKind, TSliderHistKind::shKyoshin);
    EXPECT_EQ(mark->DateTime, At(12, 3, 41));
    EXPECT_EQ(mark->BasicInfo, QStringLiteral("12:03:41"));
    EXPECT_EQ(mark->Details,
              QStringLiteral("道央: 35.5 gal (震度: ") + ScaleToShindoText(71) + QStringLiteral(")"));
}

TEST_F(KyoshinAnalyzeTest, LogListsAtMostEightPrefecturesStrongestFirst) {
    const int prefs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 17};
    std::vector<TSpot> spots;
    for (int i = 0; i < 10; ++i)
        spots = spots + Cluster({10 + (i % 5) * 60, 50 + (i / 5) * 60}, prefs[i], 41 + i * 3);
    Pass(spots, At(12, 0, 0));
    FClock->Set(At(12, 0, 21));
    FAnalyze->Step();
    ASSERT_EQ(FEpisodeLines.size(), 1);
    const QStringList entries =
        FEpisodeLines[0].mid(QStringLiteral("12:00:00>>12:00:00-").size()).split(u',');
    ASSERT_EQ(entries.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const int pref = prefs[9 - i];
        EXPECT_EQ(entries[i],
                  FAnalyze->PrefList()[pref].Name + QStringLiteral(":") + ScaleToGalText(41 + (9 - i) * 3));
    }
}

TEST_F(KyoshinAnalyzeTest, LabelsCarryEveryPrefectureOfTheEpisodeWithItsPeak) {
    Pass(Cluster({100, 100}, 19, 70) + Cluster({200, 100}, 20, 55), At(12, 0, 0));
    // The second pass reacts only in prefecture 19, yet its result record must still carry
    // prefecture 20 from the first pass.
    Pass(Cluster({100, 100}, 19, 60), At(12, 0, 1));
    std::unique_ptr<TListRec> rec;
    // Drains the result queue and keeps only the newest record, which belongs to the second pass.
    while (std::unique_ptr<TListRec> next = PopThreadList(ResultQueue.get()))
        rec = std::move(next);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->RecType, TListRecType::lrGal);
    EXPECT_EQ(rec->DateTime, At(12, 0, 1));
    ASSERT_TRUE(rec->GalList);
    ASSERT_EQ(rec->GalList->size(), 2u);
    const TPrefRecSub& first = rec->GalList->at(0);
    EXPECT_EQ(first.Name, FAnalyze->PrefSubList()[19].Name);
    // 70 is the episode peak from the first pass, not the 60 of the latest one.
    EXPECT_EQ(first.MaxScale, 70);
    EXPECT_EQ(first.GalValue, ScaleToGalText(70));
    EXPECT_EQ(first.Point0.X, FAnalyze->PrefSubList()[19].Point0.X);
    EXPECT_EQ(rec->GalList->at(1).MaxScale, 55);
}

} // namespace
