/*
 * Runs the whole EEW chain on a simulated clock going ten times faster than real time. A simulated
 * server serves a quake scenario, TEEWJson fetches it, TEEWCtrl processes it and TNotifyAudio
 * queues sound files, each started with Start. RunUntil plays the layer timer and main window. It
 * advances the clock, turns NewEEWEvent into aeEEW, and keeps the first copy of each report by
 * HoCount along with the queued audio files. The expected S-wave times, intensities, announcements
 * and end time are computed independently from the travel-time table, GetShindo and
 * TExpectedAnnouncements. The second test draws the final report's reach graph against simulated
 * station intensities.
 */
#include "EEWTestSupport.h"

#include "SimServer.h"

#include "eew/EEWCtrl.h"
#include "eew/EEWJson.h"
#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"
#include "eew/ReachGraph.h"
#include "eew/Sojihyo.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

namespace {

// The layer controller's and the main window's side, headless: aeEEW and the calls it receives.
class TEndToEndHost final : public TEEWCtrlHost {
public:
    void DoCancel(const TEEWRec& Rec) override { Cancels.push_back(Rec); }
    void EndEEWMode() override {
        // Records the clock time of each end, so the test can check that the mode ended once and
        // when.
        EndTimes.push_back(NowJST());
        ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    }
    void PlateResultEEW(const QImage*, int, TSelectedPlate) override {}
    std::vector<TEEWRec> Cancels;
    std::vector<TDateTime> EndTimes;
};

// What the notification thread should queue for a report, from the announcement item table: the
// files of each item of the level's list, the alert chime once per event, the plain beep for
// reports that neither start nor escalate the event.
class TExpectedAnnouncements {
public:
    explicit TExpectedAnnouncements(const TEEWCtrlSettings& Settings)
        : FSettings(Settings) {}

    // Mirrors the announcement rules. The sound switch comes from the first non-cancel level's
    // NotAudio entry and then stays. The first report of an event always gets the full intro. A
    // later one gets it only as the first alert-level report before the alert chime has played, or
    // when it escalates. Other reports get a beep in place of each chime.
    QStringList For(const TEEWRec& Rec, TNotifyLevel Level, TDateTime ReachTime, TCalcResult Calc) {
        // Maps the level to a zero-based index into NotAudio and NotList.
        const int slot = static_cast<int>(Level) - 1;
        if (!FSound && Level != TNotifyLevel::nlCancel) FSound = FSettings.NotAudio[slot];
        if (!FSound) return {};
        bool enabled = false;
        if (!FKnown) {
            FKnown = true;
            FLevel = Level;
            enabled = true;
        } else if ((Level <= TNotifyLevel::nlAlertInOtherArea && !FNHKDone) || Escalates(Level)) {
            FLevel = Level;
            enabled = true;
        }
        QStringList files;
        // Items are separated by the two characters backslash and n, not by a newline.
        for (const QString& item : FSettings.NotList[slot].split(QStringLiteral("\\n"))) {
            // The alert chime plays at most once per event; every other enabled or disabled report
            // gets a beep in its place.
            if (item == QStringLiteral("警報音")) {
                if (enabled && !FNHKDone) {
                    files << QStringLiteral("!Infos/NHK+Intro.mp3");
                    FNHKDone = true;
                } else {
                    files << QStringLiteral("Effects/Beep.mp3");
                }
            } else if (item == QStringLiteral("通知音")) {
                if (enabled)
                    files << (Level == TNotifyLevel::nlOthersm ? QStringLiteral("Infos/Notification.mp3")
                                                               : QStringLiteral("Infos/Notification2.mp3"))
                          << QStringLiteral("Infos/EEW_Intro.mp3");
                else
                    files << QStringLiteral("Effects/Beep.mp3");
            } else if (item == QStringLiteral("報番号")) {
                files << QStringLiteral("ReportNo/%1.mp3").arg(Rec.ReportNo);
            } else if (item == QStringLiteral("震央名")) {
                files << QStringLiteral("Infos/EpiCenter.mp3")
                      << QStringLiteral("AreaNames/%1.mp3").arg(Rec.EpicenterCoder, 3, 10, QLatin1Char('0'));
            } else if (item == QStringLiteral("マグニチュード")) {
                files << QStringLiteral("Infos/Magnitude.mp3")
                      << QStringLiteral("DecimalNumbers/%1.mp3")
                             .arg(static_cast<int>(std::lround(Rec.Magnitude * 10)), 2, 10, QLatin1Char('0'));
            } else if (item == QStringLiteral("最大震度")) {
                const QString file = MaxShindoFile(Rec.MaxShindo);
                if (!file.isEmpty())
                    files << QStringLiteral("Infos/MaxShindo.mp3")
                          << QStringLiteral("MaxShindo/") + file + QStringLiteral(".mp3");
            } else if (item == QStringLiteral("現在地の予想震度")) {
                // The estimate times ten, floored at 0: 4.2 gives 42.mp3. Above 99 (9.95 and up)
                // no file is spoken.
                const long v = std::max(0L, std::lround(Rec.EstShindo * 10));
                if (v <= 99)
                    files << QStringLiteral("Infos/CP_Yoso_Shindo.mp3")
                          << QStringLiteral("DecimalNumbers/%1.mp3").arg(v, 2, 10, QLatin1Char('0'));
            } else if (item == QStringLiteral("深さ")) {
                const int d = Rec.DepthInt;
                files << QStringLiteral("Depth/%1.mp3")
                             .arg(d >= 150 ? QStringLiteral("150+")
                                           : QString::number(std::max(10, d / 10 * 10)));
            } else if (item == QStringLiteral("猶予時間")) {
                // The countdown file is only queued when the S-wave time is known; its name holds
                // the reach time to the second.
                if (Calc == TCalcResult::crOK)
                    files << QStringLiteral("SecondsShorter/ReachTime") +
                                 FormatDateTime(QStringLiteral("yyyymmddhhnnss"), ReachTime) +
                                 QStringLiteral(".mp3");
            } else if (item == QStringLiteral("状況情報")) {
                // High at an estimate of 5.0 or more, middle from 4.0, and nothing below 4.0.
                if (Rec.EstShindo >= 5.0f)
                    files << QStringLiteral("Shindo/Info_High.mp3");
                else if (Rec.EstShindo >= 4.0f)
                    files << QStringLiteral("Shindo/Info_Middle.mp3");
            }
        }
        return files;
    }

private:
    bool Escalates(TNotifyLevel Level) const {
        // Levels compare with the more urgent ones lower. A report escalates on any rise from
        // nlOthersm, or on a rise from beyond nlAlertInOtherArea to above nlEstShindo.
        return (FLevel == TNotifyLevel::nlOthersm && Level < TNotifyLevel::nlOthersm) ||
               (FLevel > TNotifyLevel::nlAlertInOtherArea && Level < TNotifyLevel::nlEstShindo);
    }

    TEEWCtrlSettings FSettings;
    bool FSound = false;
    // FKnown is set by the first report, FNHKDone by the alert chime, and FLevel by each report
    // that enabled the intro.
    bool FKnown = false;
    bool FNHKDone = false;
    TNotifyLevel FLevel = TNotifyLevel::nlOthersm;
};

class EEWEndToEndTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        CreateEEWQueue();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        // A monitor delay of 1.2 s matches the server's 1200 ms DelayMs, and the monitor clock
        // runs at Speed.
        UseMonitorDelay(&FDelay);
        SetMonitorClockRate(Speed);
    }
    void TearDown() override {
        // The chain is destroyed from the audio end back to the server, then the monitor delay and
        // clock rate are restored for other tests.
        FNotify.reset();
        FCtrl.reset();
        FJson.reset();
        FSim.reset();
        UseMonitorDelay(nullptr);
        SetMonitorClockRate(1);
        TEEWTest::TearDown();
    }

    void StartAll() {
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        config.Clock = FClock.get();
        config.DelayMs = 1200;
        // The server's log is silenced; the JSON client is pointed at its BaseURL before any
        // thread starts.
        config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
        FJson = std::make_unique<TEEWJson>();
        TEEWJsonSettings settings = FJson->Settings();
        settings.BaseURL = FSim->BaseURL();
        FJson->SetSettings(settings);
        FCtrl = std::make_unique<TEEWCtrl>(FHost);
        FNotify = std::make_unique<TNotifyAudio>();
        FNotify->SetSoundFolder(FHome.filePath(QStringLiteral("Sound")));
        FJson->Start();
        FCtrl->Start();
        FNotify->Start();
    }

    // Runs the clock Speed times faster than real time until Until, acting as the layer timer (new
    // events, result lists) and taking the sounds queued.
    void RunUntil(TDateTime Until) {
        while (Now() < Until) {
            // Each step moves the simulated clock 20 ms and sleeps 2 ms of real time, which is the
            // tenfold speed.
            FClock->AdvanceMs(StepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(StepMs / Speed));
            QCoreApplication::processEvents();
            if (NewEEWEvent.exchange(false)) IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
            for (auto& result : TakeResults()) {
                for (const TEEWRec& rec : *result->EEWList)
                    if (!FShown.count(rec.HoCount)) FShown[rec.HoCount] = rec;
            }
            FAudio += TakeAudio(FHome.filePath(QStringLiteral("Sound/")));
        }
    }

    static constexpr int Speed = 10;
    static constexpr int StepMs = 20;
    std::atomic<TDateTime> FDelay{1.2 * OneSecond};
    TEndToEndHost FHost;
    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TEEWJson> FJson;
    std::unique_ptr<TEEWCtrl> FCtrl;
    std::unique_ptr<TNotifyAudio> FNotify;
    // A report appears here as soon as any result list carries it.
    std::map<int, TEEWRec> FShown; // by HoCount: each report as the controller handed it on
    std::unique_ptr<TSojihyoList> FCtrlTable = LoadSojihyo();
    QStringList FAudio;
};

TEST_F(EEWEndToEndTest, QuakeScenarioFromRetrievalToAnnouncementAndTheEnd) {
    StartAll();
    const TSimEEWSeries* series = FSim->EEWSeries();
    ASSERT_TRUE(series);
    ASSERT_GE(series->Reports().size(), 3u);
    const TSimEEWReport& last = series->Reports().back();
    ASSERT_TRUE(last.IsFinal);
    // The final report's issue time is the origin plus its IssueAfterOrigin seconds.
    const TDateTime finalIssue = FSim->OriginTime() + last.IssueAfterOrigin * OneSecond;
    // EEW mode lasts AfterLastReport (30 s) after the final report, or until the final report's S wave
    // has reached the user and SWaveMarginSec more, whichever is later.
    float pSec = 0, sSec = 0;
    TDateTime pArrival = 0, sArrival = 0;
    ASSERT_TRUE(EEWLocationToSec(
        FCtrlTable.get(), TPointF{static_cast<float>(last.Longitude), static_cast<float>(last.Latitude)},
        FSim->OriginTime(), last.Depth, FCtrl->Settings().CurrentLocation, pSec, sSec, pArrival, sArrival));
    const TDateTime expectedEnd =
        std::max(finalIssue + 30 * OneSecond, sArrival + SWaveMarginSec * OneSecond);
    // The 5 s extra makes sure the end, and anything wrongly queued after it, has happened.
    RunUntil(expectedEnd + 5 * OneSecond);

    // Every report reached the controller once, and each was logged once.
    const QString log = ReadLog(QStringLiteral("EEW.log"));
    // Counts each ReportNo in EEW.log; a report fetched repeatedly must still be logged only once.
    std::map<int, int> logged;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("ReportNo=(\\d+)")).globalMatch(log);
    while (it.hasNext())
        ++logged[it.next().captured(1).toInt()];
    ASSERT_EQ(logged.size(), series->Reports().size());
    for (const TSimEEWReport& report : series->Reports()) {
        SCOPED_TRACE(report.ReportNo);
        EXPECT_EQ(logged[report.ReportNo], 1);
    }
    ASSERT_EQ(FShown.size(), series->Reports().size());

    // Each report's countdown is the S-wave arrival at the user's location, and the announcements
    // are the item table's files for the level each report deserves.
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    const TEEWCtrlSettings settings = FCtrl->Settings();
    TExpectedAnnouncements expected(settings);
    QStringList wanted;
    for (const auto& [hoCount, rec] : FShown) {
        SCOPED_TRACE(rec.ReportNo);
        float p = 0, s = 0;
        TDateTime pTime = 0, sTime = 0;
        ASSERT_TRUE(EEWLocationToSec(table.get(), rec.Epicenter, rec.OccurTime, rec.DepthInt,
                                     settings.CurrentLocation, p, s, pTime, sTime));
        // The S-wave time must equal the table's arrival exactly, and the estimate must equal
        // GetShindo with the site amplification.
        EXPECT_EQ(rec.SWaveReached, sTime);
        EXPECT_FLOAT_EQ(rec.EstShindo, GetShindo(rec.Epicenter, rec.Magnitude, rec.DepthInt,
                                                 settings.CurrentLocation, settings.SiteAmpFactor));
        // crOK is passed because EEWLocationToSec succeeded for this report.
        wanted += expected.For(rec, FCtrl->GetNotifyLevel(rec), sTime, TCalcResult::crOK);
    }
    // The whole queued sequence must match in order, and it must include the alert chime.
    EXPECT_EQ(FAudio, wanted);
    EXPECT_TRUE(FAudio.contains(QStringLiteral("!Infos/NHK+Intro.mp3")));

    // EEW mode ended then, with one history mark.
    ASSERT_EQ(FHost.EndTimes.size(), 1u);
    // Days converted to seconds: the end must fall after expectedEnd and less than 1.5 s later,
    // which allows for step size and thread latency.
    const double after = (FHost.EndTimes[0] - expectedEnd) * 86400.0;
    EXPECT_GT(after, 0.0);
    EXPECT_LT(after, 1.5);
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));
    EXPECT_EQ(ThreadListCount(SliderHistQueue.get()), 1);
    EXPECT_EQ(PopupHideRequest, TPopupSender::psEEW);

    // A cancel of another origin reaches the layer controller's DoCancel.
    std::unique_ptr<TEEWRec> cancel = MakeReport(FShown.begin()->second.ReportID, 20);
    cancel->AppType = TAppType::apProfessional;
    cancel->IsCancel = true;
    ASSERT_TRUE(PushEEWRec(cancel));
    RunUntil(Now() + OneSecond);
    ASSERT_EQ(FHost.Cancels.size(), 1u);
    EXPECT_EQ(FHost.Cancels[0].ReportID, FShown.begin()->second.ReportID);
    EXPECT_TRUE(FHost.Cancels[0].IsCancel);
}

// The chart of the scenario's final report with the intensities the simulated monitor shows over
// the first 90 s, as a frame would get it; saved as ReachGraph.png (into TOLVO_SCREENSHOT_DIR when
// that is set) for a look.
TEST_F(EEWEndToEndTest, ReachGraphOfTheScenario) {
    // Keeps the last chart and the reliability the graph reports.
    class TFrame final : public TReachGraphHost {
    public:
        void ShowChart(int, const QImage& Chart) override { Last = Chart; }
        void ShowReliability(int, float Value, float) override { Reliability = Value; }
        QImage Last;
        float Reliability = -1;
    } frame;
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.Clock = FClock.get();
    config.Log = [](const QString&) {};
    TSimServer sim(config);
    const TSimEEWReport& last = sim.EEWSeries()->Reports().back();
    const std::unique_ptr<QStringList> spots = LoadSListFromResource(QStringLiteral("SpotList"));
    ASSERT_TRUE(spots);
    // The pixel checks below read x up to 359 and y 159.
    TReachGraph graph(frame, 0, 360, 160);
    graph.SetReport({TPointF{static_cast<float>(last.Longitude), static_cast<float>(last.Latitude)},
                     last.Depth, sim.OriginTime(), static_cast<float>(last.Magnitude)});
    ReachGraphQueues[0] = std::make_unique<TThreadList<TKyoshinList>>();
    // The first step has no station data and draws only the estimate.
    graph.Step(); // the estimate
    // Station intensities every 3 s from 0 to 90 s, 31 frames in all, each paired with the table's
    // S-wave distance for that second.
    for (int second = 0; second <= 90; second += 3) {
        std::unique_ptr<TKyoshinList> stations = ReadKMList(*spots);
        const std::vector<std::uint8_t> scales =
            sim.StationScales(TKyoshinIndex::jma_s, sim.OriginTime() + second * OneSecond);
        ASSERT_EQ(scales.size(), stations->size());
        for (std::size_t i = 0; i < scales.size(); ++i)
            (*stations)[i]->Scale = scales[i];
        ASSERT_TRUE(PushThreadList(ReachGraphQueues[0].get(), stations, ReachGraphQueueTag));
        float pDistance = 0, sDistance = 0;
        EEWSecToDistance(FCtrlTable.get(), static_cast<float>(second), last.Depth, pDistance, sDistance);
        graph.SWaveDistance = sDistance;
        graph.Step();
    }
    // The queue and the kyoshin list pool are reset before the checks, so nothing outlives the
    // test.
    ResetKyoshinListPool();
    ReachGraphQueues[0].reset();

    ASSERT_FALSE(frame.Last.isNull());
    const QString dir = qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path());
    QDir().mkpath(dir);
    EXPECT_TRUE(frame.Last.save(dir + QStringLiteral("/ReachGraph.png")));
    // Observed columns from the coast (the epicentre is offshore) on, the estimate drawn across them,
    // and a rating.
    const TReachGraphColors colors = TReachGraphColors::FromOptions();
    int observed = 0, nearest = -1;
    // The chart has 120 columns, each 3 pixels wide and standing for 5 km; the middle pixel of the
    // bottom row shows whether a column has an observed intensity.
    for (int column = 0; column < 120; ++column) {
        if (frame.Last.pixel(column * 3 + 1, 159) != colors.RealShindo) continue;
        ++observed;
        if (nearest < 0) nearest = column;
    }
    EXPECT_GE(observed, 60);
    // A first observed column beyond 20 means the nearest station lies more than 100 km away.
    EXPECT_GT(nearest * 5, 100); // no station within 100 km of this epicentre
    EXPECT_GE(graph.FirstZero(), 10);
    EXPECT_GT(frame.Reliability, 0.5);
    EXPECT_LT(frame.Reliability, 1.5);
}

} // namespace
