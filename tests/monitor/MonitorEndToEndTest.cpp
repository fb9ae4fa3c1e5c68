#include "support/Pump.h"
#include "support/TestEnv.h"

#include "SimServer.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Geodesy.h"
#include "core/ReferenceData.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorPipeline.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>

namespace {

// Japan time running Rate times faster than real time from Start: the pipeline and the simulator
// share it, so minutes of monitor time pass in seconds while every wait keeps its proportions.
class TScaledClock final : public TClockSource {
public:
    TScaledClock(TDateTime Start, double Rate)
        : FStart(Start)
        , FRate(Rate)
        , FOrigin(std::chrono::steady_clock::now()) {}
    TDateTime Now() const override {
        const std::chrono::duration<double> real = std::chrono::steady_clock::now() - FOrigin;
        return FStart + real.count() * FRate * OneSecond;
    }

private:
    TDateTime FStart;
    double FRate;
    std::chrono::steady_clock::time_point FOrigin;
};

// One area-intensity result as the map would receive it.
struct TAreaResult {
    TDateTime Second;
    std::vector<TAreaListRec> Areas;
};

class MonitorEndToEndTest : public TTolvoTest {
protected:
    void TearDown() override {
        // As at shutdown: workers waiting for the main thread give up instead of blocking the join.
        AppTerminating = true;
        FPipeline.reset();
        FSim.reset();
        FScaledInstall.reset();
        ResetReferenceData();
        ResetMonitorState();
        TTolvoTest::TearDown();
    }

    // Starts the simulator and the headless pipeline on a clock Rate times real time.
    void Start(TSimConfig Config, double Rate) {
        FScaled = std::make_unique<TScaledClock>(EncodeDateTime(2026, 12, 13, 12, 0, 0), Rate);
        FScaledInstall = std::make_unique<TScopedClock>(*FScaled);
        SetMonitorClockRate(Rate);
        UseMonitorDelay(&FDelay);
        Config.Clock = FScaled.get();
        Config.Port = 0;
        Config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(std::move(Config));
        ASSERT_TRUE(FSim->Start());

        TMonitorPipelineSetup setup;
        setup.CreateDrawQueue = false;
        TKyoshinAccessOptions options;
        options.BaseURL =
            FSim->BaseURL() +
            QStringLiteral("data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
        options.LPEBaseURL =
            FSim->BaseURL() +
            QStringLiteral(
                "monitor/data/data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
        options.TimeOutMs = 2000;
        setup.AccessSetup.ReadOptions = [options] { return options; };
        setup.AnalyzeSetup.OnEpisodeLog = [this](const QString& Line) {
            std::lock_guard lock(FLock);
            FEpisodes << Line;
        };
        FPipeline = std::make_unique<TMonitorPipeline>(setup);
        ASSERT_GT(FPipeline->StationCount(), 1000);
        FPipeline->KyoshinIndexChanged(TKyoshinIndex::acmap_s);
    }

    // Runs the main thread's part (option reads, event changes) and collects the results until
    // Done holds or NowJST passes Until. True when Done held.
    bool RunUntil(TDateTime Until, const std::function<bool()>& Done = {}) {
        while (NowJST() < Until) {
            ServeEventsFor(5);
            DrainResults();
            if (Done && Done()) return true;
        }
        return Done && Done();
    }
    void DrainResults() {
        while (std::unique_ptr<TListRec> rec = PopThreadList(ResultQueue.get())) {
            if (rec->RecType == TListRecType::lrShindo && rec->ShindoList)
                FAreaResults.push_back({rec->DateTime, *rec->ShindoList});
        }
        const bool reacting = IsActiveEvent(TActiveEvent::aeKyoshin);
        if (reacting && FEpisodeBegan == 0) FEpisodeBegan = NowJST();
        if (!reacting && FEpisodeBegan != 0 && FEpisodeEnded == 0) FEpisodeEnded = NowJST();
    }
    QStringList Episodes() {
        std::lock_guard lock(FLock);
        return FEpisodes;
    }
    TDateTime SimTime(double SecondsAfterStart) const {
        return IncMilliSecond(FSim->StartTime(), SecondsAfterStart * 1000);
    }

    std::atomic<TDateTime> FDelay{DefaultSimDelayMs * OneMillisecond};
    std::unique_ptr<TScaledClock> FScaled;
    std::unique_ptr<TScopedClock> FScaledInstall;
    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TMonitorPipeline> FPipeline;
    std::mutex FLock;
    QStringList FEpisodes; // guarded by FLock
    std::vector<TAreaResult> FAreaResults;
    TDateTime FEpisodeBegan = 0;
    TDateTime FEpisodeEnded = 0;
};

// Accessor B writes NearestSpots from its first image on: the pipeline fills it before any accessor
// starts, and a new location changes its items under its lock instead of replacing the object.
TEST_F(MonitorEndToEndTest, NearestStationsExistBeforeTheAccessorsStart) {
    TMonitorPipelineSetup setup;
    setup.CreateDrawQueue = false;
    setup.StartThreads = false;
    setup.UserLocation = TPointF{139.7036f, 35.6938f}; // Shinjuku
    FPipeline = std::make_unique<TMonitorPipeline>(setup);
    ASSERT_GT(FPipeline->StationCount(), 1000);
    ASSERT_TRUE(NearestSpots);
    const TNearestSpots* before = NearestSpots.get();
    std::vector<TNearestSpot> spots;
    {
        std::lock_guard lock(NearestSpots->Lock);
        spots = NearestSpots->Items;
    }
    ASSERT_EQ(spots.size(), 4u);
    const int pool = ThreadListCount(&KyoshinListPool);
    FPipeline->SetNearestSpots(TPointF{135.5f, 34.69f}); // Osaka
    EXPECT_EQ(NearestSpots.get(), before);
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool);
    {
        std::lock_guard lock(NearestSpots->Lock);
        ASSERT_EQ(NearestSpots->Items.size(), 4u);
        EXPECT_NE(NearestSpots->Items[0].Index, spots[0].Index);
    }
    // Every list in use (a busy spell) does not leave the nearest stations empty.
    std::vector<std::unique_ptr<TKyoshinList>> inUse;
    while (auto list = PopThreadList(&KyoshinListPool))
        inUse.push_back(std::move(list));
    FPipeline->SetNearestSpots(TPointF{139.7036f, 35.6938f});
    for (auto& list : inUse)
        ReturnToPool(list);
    std::lock_guard lock(NearestSpots->Lock);
    ASSERT_EQ(NearestSpots->Items.size(), 4u);
    EXPECT_EQ(NearestSpots->Items[0].Index, spots[0].Index);
}

TEST_F(MonitorEndToEndTest, QuietTenMinutesStartNoEpisode) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuiet;
    Start(config, 10);
    RunUntil(SimTime(600));
    EXPECT_TRUE(Episodes().isEmpty());
    EXPECT_EQ(FEpisodeBegan, 0.0);
    // It kept up: most of the 600 seconds were analysed (the area intensity counts only results with
    // an area, and the quiet ground gives none).
    EXPECT_GT(MonitorCounters.AnalyzeRounds.load(), 480);
    EXPECT_GT(ValidSpotCount.load(), 500);
}

// The earliest S arrival (s after the origin) at a station that shows values, of prefecture Pref or of
// any (-1).
double FirstSArrival(const TSimServer& Sim, int Pref = -1) {
    const std::unique_ptr<TKyoshinList> stations =
        ReadKMList(TableLines(QStringLiteral("SpotList"), QStringLiteral("test")));
    double first = 1e9;
    const std::vector<TSimStation>& model = Sim.Model().Stations();
    for (std::size_t i = 0; i < model.size() && i < stations->size(); ++i)
        if (!model[i].NoValue && model[i].STime >= 0 && (Pref < 0 || (*stations)[i]->PrefIndex == Pref))
            first = std::min(first, model[i].STime);
    return first;
}

// One reaction episode as KMMonitor.log records it.
struct TEpisode {
    TDateTime Begin = 0;
    TDateTime LastReacted = 0;
    QStringList Prefectures; // "name:gal", strongest first
};

TEpisode ParseEpisode(const QString& Line) {
    const QRegularExpressionMatch head =
        QRegularExpression(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)>>(\\d\\d):(\\d\\d):(\\d\\d)-(.*)$"))
            .match(Line);
    TEpisode episode;
    if (!head.hasMatch()) return episode;
    auto second = [&head](int First) {
        return EncodeDateTime(2026, 12, 13, head.captured(First).toInt(), head.captured(First + 1).toInt(),
                              head.captured(First + 2).toInt());
    };
    episode.Begin = second(1);
    episode.LastReacted = second(4);
    episode.Prefectures = head.captured(7).split(u',');
    return episode;
}

TEST_F(MonitorEndToEndTest, ShallowQuakeNearTokyoBay) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.Quake.Latitude = 35.5;
    config.Quake.Longitude = 139.9;
    config.Quake.Depth = 10;
    config.Quake.Magnitude = 6.5;
    config.Quake.OriginAfterStartSec = 90;
    Start(config, 6);
    const TPointF epicentre{139.9f, 35.5f};
    const double firstS = FirstSArrival(*FSim);
    // 千葉県, 東京都, 神奈川県 and 埼玉県 count only together with 相模湾 (their stations' known false
    // alarms), so a quake under Tokyo Bay shows once the waves reach the 相模湾 stations too.
    const double sagamiS = FirstSArrival(*FSim, 50);
    const TDateTime sArrival = IncMilliSecond(FSim->OriginTime(), std::max(firstS, sagamiS) * 1000);

    ASSERT_TRUE(RunUntil(SimTime(400), [this] { return FEpisodeEnded != 0 && !Episodes().isEmpty(); }))
        << "no episode ended";
    const QStringList episodes = Episodes();
    ASSERT_EQ(episodes.size(), 1) << episodes.join(u'\n').toStdString();
    SCOPED_TRACE(episodes[0].toStdString());
    const TEpisode episode = ParseEpisode(episodes[0]);
    ASSERT_NE(episode.Begin, 0.0);

    // The episode starts within 5 s of the S wave reaching the land stations it needs.
    EXPECT_GE(episode.Begin, FSim->OriginTime());
    EXPECT_LE(MilliSecondsBetweenSigned(sArrival, episode.Begin), 5000)
        << "first S " << firstS << " s, at 相模湾 " << sagamiS << " s after the origin";
    // It ends 20 s after the last reacted second (plus the publication lag the images come with).
    const long long endDelay = MilliSecondsBetweenSigned(episode.LastReacted, FEpisodeEnded);
    EXPECT_GE(endDelay, 20000);
    EXPECT_LE(endDelay, 20000 + DefaultSimDelayMs + 200 + 2000);

    // The prefectures strongest first, all near the epicentre, the strongest next to it.
    ASSERT_FALSE(episode.Prefectures.isEmpty());
    double previous = 1e9;
    for (const QString& entry : episode.Prefectures) {
        SCOPED_TRACE(entry.toStdString());
        const QStringList parts = entry.split(u':');
        ASSERT_EQ(parts.size(), 2);
        const double gal = parts[1].chopped(4).toDouble();
        EXPECT_LE(gal, previous);
        previous = gal;
        const auto pref = std::find_if(PrefCodeList.begin(), PrefCodeList.end(),
                                       [&parts](const TPrefRec& P) { return P.Name == parts[0]; });
        ASSERT_NE(pref, PrefCodeList.end());
        EXPECT_LT(GetHubenyDistance(pref->GeoPoint, epicentre), 250.0f);
    }
    EXPECT_TRUE(QStringList({QStringLiteral("千葉県"), QStringLiteral("東京都"), QStringLiteral("神奈川県")})
                    .contains(episode.Prefectures[0].section(u':', 0, 0)));

    // At the strongest second the areas nearest the epicentre rank highest.
    ASSERT_FALSE(FAreaResults.empty());
    const TAreaResult* peak = &FAreaResults.front();
    for (const TAreaResult& result : FAreaResults)
        if (result.Areas.front().Shindo > peak->Areas.front().Shindo) peak = &result;
    const std::vector<TAreaListRec>& ranked = peak->Areas;
    for (std::size_t i = 0; i < std::min<std::size_t>(3, ranked.size()); ++i) {
        SCOPED_TRACE(ranked[i].AreaName.toStdString());
        EXPECT_LT(GetHubenyDistance(ranked[i].LatLon, epicentre), 80.0f);
    }
    for (const TAreaListRec& area : ranked) {
        if (GetHubenyDistance(area.LatLon, epicentre) > 300.0f) {
            EXPECT_LT(area.Shindo, ranked.front().Shindo);
        }
    }
}

// Inland, where no false-alarm rule applies, the first S arrivals alone start the episode.
TEST_F(MonitorEndToEndTest, ShallowInlandQuakeShowsWithinFiveSecondsOfTheSWave) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.Quake.Latitude = 36.2;
    config.Quake.Longitude = 138.0;
    config.Quake.Depth = 10;
    config.Quake.Magnitude = 6.5;
    config.Quake.OriginAfterStartSec = 90;
    Start(config, 6);
    const TDateTime sArrival = IncMilliSecond(FSim->OriginTime(), FirstSArrival(*FSim) * 1000);
    ASSERT_TRUE(RunUntil(SimTime(150), [this] { return FEpisodeBegan != 0; })) << "no episode began";
    ASSERT_TRUE(RunUntil(SimTime(400), [this] { return !Episodes().isEmpty(); })) << "no episode ended";
    const TEpisode episode = ParseEpisode(Episodes()[0]);
    SCOPED_TRACE(Episodes()[0].toStdString());
    EXPECT_GE(episode.Begin, FSim->OriginTime());
    EXPECT_LE(MilliSecondsBetweenSigned(sArrival, episode.Begin), 5000);
    ASSERT_FALSE(episode.Prefectures.isEmpty());
    EXPECT_TRUE(episode.Prefectures[0].startsWith(QStringLiteral("長野県:")));
}

TEST_F(MonitorEndToEndTest, KeepsUpWithFailingAnswersAndRecovers) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuiet;
    config.Faults.Share500 = 0.1;
    config.Faults.ShareReset = 0.1;
    config.Faults.ShareTruncated = 0.1;
    Start(config, 10);
    RunUntil(SimTime(120));
    const std::int64_t receivedWithFaults = MonitorCounters.ImagesReceived.load();
    const std::int64_t failures = MonitorCounters.ImageFailures.load();
    // Retries carry nearly every second through: about 2 images a second for 120 s.
    EXPECT_GT(receivedWithFaults, 2 * 90);
    EXPECT_GT(MonitorCounters.AnalyzeRounds.load(), 90);
    EXPECT_GT(FSim->Stats().Fault500 + FSim->Stats().Resets + FSim->Stats().Truncated, 40u);

    FSim->SetFaults(TSimFaults{});
    RunUntil(SimTime(140));
    const std::int64_t before = MonitorCounters.ImagesReceived.load();
    const std::int64_t failuresBefore = MonitorCounters.ImageFailures.load();
    RunUntil(SimTime(200));
    EXPECT_GT(MonitorCounters.ImagesReceived.load() - before, 2 * 50);
    EXPECT_EQ(MonitorCounters.ImageFailures.load(), failuresBefore);
    EXPECT_GE(failuresBefore, failures);
    EXPECT_TRUE(Episodes().isEmpty());
}

} // namespace
