#include "EEWTestSupport.h"

#include "SimServer.h"

#include "eew/EEWCtrl.h"
#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"
#include "eew/ReachGraph.h"
#include "eew/Sojihyo.h"
#include "eew/forms/EEWFrame.h"
#include "eew/forms/EEWPanelForm.h"

#include "core/AppState.h"
#include "core/ReferenceData.h"
#include "core/WorkerThread.h"
#include "map/LayerCtrl.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

namespace {

// One simulated earthquake as the service announces it.
struct TEvent {
    QString ID;
    TDateTime Origin = 0;
    const TSimEEWSeries* Series = nullptr;

    TDateTime Issue(const TSimEEWReport& Report) const { return IncSecond(Origin, Report.IssueAfterOrigin); }
    TDateTime FirstIssue() const { return Issue(Series->Reports().front()); }
    TDateTime FinalIssue() const { return Issue(Series->Reports().back()); }
    // The newest report issued by Time; null before the first.
    const TSimEEWReport* LatestAt(TDateTime Time) const {
        const TSimEEWReport* latest = nullptr;
        for (const TSimEEWReport& report : Series->Reports())
            if (Issue(report) <= Time) latest = &report;
        return latest;
    }
    int CountAt(TDateTime Time) const {
        const TSimEEWReport* latest = LatestAt(Time);
        return latest ? latest->ReportNo : 0;
    }
};

// The index of the largest value, the lower index on ties.
int Largest(const std::vector<double>& Values) {
    return static_cast<int>(std::max_element(Values.begin(), Values.end()) - Values.begin());
}

class TwoEventsEndToEndTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        ResetLayerState();
        UseMonitorDelay(&FDelay);
        SetMonitorClockRate(Speed);
    }
    void TearDown() override {
        // As at shutdown: a worker calling this thread gives up instead of blocking its join, and the
        // panel outlives the layer controller, whose travel-time table its frames must let go first.
        AppTerminating = true;
        FNotify.reset();
        if (FPanel) FPanel->SetTravelTimeTable(nullptr);
        FLayer.reset();
        FPanel.reset();
        FSim.reset();
        UseMonitorDelay(nullptr);
        SetMonitorClockRate(1);
        ResetKyoshinListPool();
        ResetLayerState();
        ResetReferenceData();
        TEEWTest::TearDown();
    }

    // tolvo-sim with the two earthquakes, the EEW panel and the layer controller with its EEW workers
    // reading from the simulator; the test runs the layer timer.
    void Start(const TSimQuake& First, const TSimQuake& Second) {
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        config.Quake = First;
        config.MoreQuakes = {Second};
        Start(config);
        ASSERT_EQ(FSim->QuakeCount(), 2u);
    }
    void Start(TSimConfig config) {
        config.Clock = FClock.get();
        config.DelayMs = 1200;
        config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
        Options->FOptionsKyoshinAccess->SetBaseURL(FSim->BaseURL());
        Options->FOptionsKyoshinAccess->SetKyoshinSSL(false); // tolvo-sim speaks plain HTTP

        FPanel = std::make_unique<TEEWPanelForm>();
        TLayerCtrlSetup setup;
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 2;
        setup.EEWPanel = FPanel.get();
        setup.CreateEEW = true;
        setup.StartTimer = false;
        FLayer = std::make_unique<TLayerCtrl>(setup);
        FPanel->SetTravelTimeTable(FLayer->SojihyoList());
    }

    // The simulator's events in the order their first reports are issued.
    std::vector<TEvent> Events() const {
        std::vector<TEvent> events;
        for (std::size_t k = 0; k < FSim->QuakeCount(); ++k) {
            TEvent event{QString(), FSim->OriginTime(k), FSim->EEWSeries(k)};
            // The service's own answer at the event's first report names it.
            const QString json = QString::fromUtf8(FSim->EEWData(event.FirstIssue()));
            event.ID = QRegularExpression(QStringLiteral("\"report_id\":\"(\\d+)\"")).match(json).captured(1);
            events.push_back(event);
        }
        std::sort(events.begin(), events.end(),
                  [](const TEvent& A, const TEvent& B) { return A.FirstIssue() < B.FirstIssue(); });
        return events;
    }

    // The moment Settle seconds after a report when every event has issued at least MinReports and no
    // report is issued until a second later: what the panel shows then no longer depends on timing.
    static std::optional<TDateTime> SettledMoment(const std::vector<TEvent>& Events, int MinReports,
                                                  double Settle) {
        std::vector<TDateTime> issues;
        for (const TEvent& event : Events)
            for (const TSimEEWReport& report : event.Series->Reports())
                issues.push_back(event.Issue(report));
        std::sort(issues.begin(), issues.end());
        for (std::size_t i = 0; i < issues.size(); ++i) {
            const TDateTime next =
                i + 1 < issues.size() ? issues[i + 1] : std::numeric_limits<TDateTime>::max();
            if (IncSecond(issues[i], Settle + 1) >= next) continue;
            if (std::all_of(Events.begin(), Events.end(),
                            [&](const TEvent& E) { return E.CountAt(issues[i]) >= MinReports; }))
                return IncSecond(issues[i], Settle);
        }
        return std::nullopt;
    }

    // Runs the fake clock Speed times faster than real time up to Until (or until Done), with a
    // layer-timer pass every 250 ms of it and the main thread's queued calls in between.
    void RunUntil(TDateTime Until, const std::function<bool()>& Done = {}) {
        while (Now() < Until && !(Done && Done())) {
            FClock->AdvanceMs(StepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(StepMs / Speed));
            QCoreApplication::processEvents();
            if (++FSteps % (LayerTimerMs / StepMs) == 0) FLayer->OnTimer();
        }
    }

    // Frame Index shows Event with its reports up to the newest issued by Time, each once, in order.
    void ExpectFrameShows(int Index, const TEvent& Event, TDateTime Time) const {
        SCOPED_TRACE(QStringLiteral("frame %1, event %2").arg(Index).arg(Event.ID).toStdString());
        const TEEWFrame* frame = FPanel->GetEEWFrame(Index);
        const TSimEEWReport* latest = Event.LatestAt(Time);
        ASSERT_TRUE(latest);
        EXPECT_TRUE(frame->Active());
        EXPECT_TRUE(FPanel->IsFrameActive(Event.ID));
        EXPECT_EQ(frame->ReportID(), Event.ID);
        EXPECT_EQ(FPanel->HeaderButton(Index)->text(), Event.ID);
        ASSERT_TRUE(frame->EEWRec());
        const TEEWRec& shown = *frame->EEWRec();
        EXPECT_EQ(shown.ReportNo, latest->ReportNo);
        EXPECT_EQ(shown.IsFinal, latest->IsFinal);
        EXPECT_NEAR(shown.Magnitude, latest->Magnitude, 1e-4);
        EXPECT_NEAR(shown.Epicenter.Y, latest->Latitude, 1e-4);
        EXPECT_NEAR(shown.Epicenter.X, latest->Longitude, 1e-4);
        EXPECT_EQ(shown.MaxShindo, latest->MaxShindo);
        const QTableWidget* grid = frame->Controls().Grid;
        std::vector<int> rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows.push_back(grid->item(row, 0)->text().toInt());
        // The table holds this event's reports only, in order, up to the latest. (A report a busy
        // machine fetched too late is replaced by the next one, so numbers may be missing.)
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<int>()) == rows.end())
            << "report numbers must rise";
        EXPECT_GE(rows.front(), 1);
        EXPECT_EQ(rows.back(), latest->ReportNo);
    }

    // Frame Index's chart shows the estimate curve of the frame's own report: the same image as a chart
    // drawn for that report alone (no station lists reach the charts here, so the curve is all there is).
    void ExpectOwnChart(int Index) const {
        SCOPED_TRACE(QStringLiteral("chart of frame %1").arg(Index).toStdString());
        const TEEWFrame* frame = FPanel->GetEEWFrame(Index);
        ASSERT_TRUE(frame->EEWRec());
        const TEEWRec& shown = *frame->EEWRec();
        struct TStub final : TReachGraphHost {
            void ShowChart(int, const QImage& Chart) override { Last = Chart.copy(); }
            void ShowReliability(int, float, float) override {}
            QImage Last;
        } stub;
        TReachGraph expected(stub, Index, TEEWFrame::ChartWidth, TEEWFrame::ChartHeight);
        expected.SetReport({shown.Epicenter, shown.DepthInt, shown.OccurTime, shown.Magnitude});
        expected.Step();
        ASSERT_FALSE(stub.Last.isNull());
        // The frame's chart thread draws within its next pass; let the main thread take its call.
        QDeadlineTimer wait(std::chrono::seconds(10));
        std::unique_ptr<QImage> chart = frame->GetReachBoxBitmap();
        while (!wait.hasExpired() && !(chart && *chart == stub.Last)) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            chart = frame->GetReachBoxBitmap();
        }
        ASSERT_TRUE(chart);
        EXPECT_TRUE(*chart == stub.Last) << "the chart is not drawn for the frame's own report";
    }

    // The panel puts frame Winner in front: its event has priority, its header is the pressed one and
    // its tab is shown.
    void ExpectInFront(int Winner, const std::vector<TEvent>& Events) const {
        EXPECT_EQ(PriorityReportID(), Events[Winner].ID);
        EXPECT_EQ(FPanel->Tabs()->currentIndex(), Winner);
        EXPECT_EQ(FPanel->CurrentHeader(), FPanel->HeaderButton(Winner));
        for (int i = 0; i < static_cast<int>(Events.size()); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(FPanel->HasPriority(Events[i].ID), i == Winner);
            EXPECT_EQ(FPanel->HeaderButton(i)->isChecked(), i == Winner);
        }
    }

    static constexpr int Speed = 5;
    static constexpr int StepMs = 50;
    static constexpr int LayerTimerMs = 250;
    std::atomic<TDateTime> FDelay{1.2 * OneSecond};
    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TEEWPanelForm> FPanel;
    std::unique_ptr<TLayerCtrl> FLayer;
    std::unique_ptr<TNotifyAudio> FNotify;
    long FSteps = 0;
};

TEST_F(TwoEventsEndToEndTest, TwoFramesAndTheDisplayPriorityUntilEEWModeEnds) {
    // A large event off Miyagi and, ten seconds later, a moderate one in Shizuoka that is nearer the
    // user (Shinjuku by default) and is reported first.
    TSimQuake offMiyagi;
    offMiyagi.Latitude = 38.1;
    offMiyagi.Longitude = 142.9;
    offMiyagi.Magnitude = 7.2;
    offMiyagi.OriginAfterStartSec = 5;
    TSimQuake shizuoka;
    shizuoka.Latitude = 35.0;
    shizuoka.Longitude = 138.0;
    shizuoka.Depth = 20;
    shizuoka.Magnitude = 5.4;
    shizuoka.OriginAfterStartSec = 15;
    Start(offMiyagi, shizuoka);
    ASSERT_FALSE(HasFailure());

    const std::vector<TEvent> events = Events();
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].ID.size(), 14);
    ASSERT_EQ(events[1].ID.size(), 14);
    ASSERT_NE(events[0].ID, events[1].ID);
    const int large = events[0].Origin == FSim->OriginTime(0) ? 0 : 1;
    const int afterLastReport = Options->FOptionsEEW->AfterLastReport();
    const TDateTime firstFinal = std::min(events[0].FinalIssue(), events[1].FinalIssue());
    const TDateTime lastFinal = std::max(events[0].FinalIssue(), events[1].FinalIssue());
    constexpr double Settle = 4;

    // While both run: one frame each, in the order the events arrived, each with its own reports.
    const std::optional<TDateTime> moment = SettledMoment(events, 3, Settle);
    ASSERT_TRUE(moment) << "the scenario has no quiet moment after three reports of each event";
    RunUntil(*moment);
    ASSERT_TRUE(FLayer->EEWMode());
    ExpectFrameShows(0, events[0], *moment);
    ExpectFrameShows(1, events[1], *moment);
    EXPECT_FALSE(FPanel->GetEEWFrame(2)->Active());
    // Each frame's chart is drawn for its own event, whichever report came last.
    ExpectOwnChart(0);
    ExpectOwnChart(1);

    // The rule under each setting, worked out from the service's reports: the largest magnitude, the
    // largest intensity expected here, the fewest whole seconds to the S wave here.
    ASSERT_EQ(Options->FOptionsEEWPanel->DisplayPriority(), 0);
    const TPointF here = Options->FOptionsLocation->Point();
    const float amp = Options->FOptionsLocation->AmpFactor();
    std::vector<double> magnitude, intensity, timeLeft;
    for (const TEvent& event : events) {
        const TSimEEWReport& r = *event.LatestAt(*moment);
        const TPointF epicenter{static_cast<float>(r.Longitude), static_cast<float>(r.Latitude)};
        magnitude.push_back(r.Magnitude);
        intensity.push_back(GetShindo(epicenter, static_cast<float>(r.Magnitude), r.Depth, here, amp));
        float p = 0, s = 0;
        TDateTime pTime = 0, sTime = 0;
        ASSERT_TRUE(EEWLocationToSec(FLayer->SojihyoList(), epicenter, event.Origin, r.Depth, here, p, s,
                                     pTime, sTime));
        timeLeft.push_back(-std::floor(std::abs(sTime - Now()) * 86400.0));
    }
    // Clear margins, so that no rounding decides.
    ASSERT_GT(std::abs(magnitude[0] - magnitude[1]), 0.5);
    ASSERT_GT(std::abs(intensity[0] - intensity[1]), 0.1);
    ASSERT_GE(std::abs(timeLeft[0] - timeLeft[1]), 2);
    EXPECT_EQ(Largest(magnitude), large);
    {
        SCOPED_TRACE("magnitude (as the reports arrived)");
        ExpectInFront(large, events);
    }
    struct TSetting {
        int Value;
        const char* Name;
        int Winner;
    };
    const TSetting settings[] = {
        {3, "time left", Largest(timeLeft)},
        {2, "intensity here", Largest(intensity)},
        {0, "magnitude", Largest(magnitude)},
    };
    // The nearer event's S wave comes first: the settings do not all agree.
    EXPECT_EQ(settings[0].Winner, 1 - large);
    for (const TSetting& setting : settings) {
        SCOPED_TRACE(setting.Name);
        Options->FOptionsEEWPanel->SetDisplayPriority(setting.Value);
        FPanel->CheckDisplayPriority();
        ExpectInFront(setting.Winner, events);
    }

    // Both final reports out, the earlier event still held when the later one ended: each frame has
    // its event's whole series.
    ASSERT_LT(IncSecond(lastFinal, Settle), IncSecond(firstFinal, afterLastReport));
    const TDateTime bothFinal = IncSecond(lastFinal, Settle);
    RunUntil(bothFinal);
    ExpectFrameShows(0, events[0], bothFinal);
    ExpectFrameShows(1, events[1], bothFinal);

    // EEW mode lasts until AfterLastReport after the last final report, or until an event's S wave has
    // reached the user (and SWaveMarginSec more) if that is later; then it ends with the panel empty.
    TDateTime endAt = IncSecond(lastFinal, afterLastReport);
    for (const TEvent& event : events) {
        const TSimEEWReport& r = event.Series->Reports().back();
        const TPointF epicenter{static_cast<float>(r.Longitude), static_cast<float>(r.Latitude)};
        float p = 0, s = 0;
        TDateTime pTime = 0, sTime = 0;
        ASSERT_TRUE(EEWLocationToSec(FLayer->SojihyoList(), epicenter, event.Origin, r.Depth, here, p, s,
                                     pTime, sTime));
        endAt = std::max(endAt, IncSecond(sTime, SWaveMarginSec));
    }
    RunUntil(IncSecond(endAt, -2));
    ASSERT_TRUE(FLayer->EEWMode());
    EXPECT_TRUE(FPanel->GetEEWFrame(0)->Active() || FPanel->GetEEWFrame(1)->Active());
    RunUntil(IncSecond(endAt, 10), [this] { return !FLayer->EEWMode(); });
    ASSERT_FALSE(FLayer->EEWMode());
    EXPECT_GE(Now(), endAt);
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));
    for (int i = 0; i < TEEWPanelForm::FrameCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(FPanel->GetEEWFrame(i)->Active());
        EXPECT_FALSE(FPanel->GetEEWFrame(i)->EEWRec());
        EXPECT_FALSE(FPanel->HeaderButton(i)->isChecked());
    }
    for (const TEvent& event : events)
        EXPECT_FALSE(FPanel->IsFrameActive(event.ID));
    EXPECT_TRUE(PriorityReportID().isEmpty());
    EXPECT_EQ(FPanel->CurrentHeader(), nullptr);
    // No step on the way failed quietly.
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")), QString());
}

// A cancel from the service, without coordinates (tolvo-sim --cancel-after): it reaches the event's
// frame, which shows the cancel instead of the countdown, the announcement says it after the beep, and
// EEW mode ends AfterLastReport after it.
TEST_F(TwoEventsEndToEndTest, ServiceCancelReachesTheFrameAndTheAnnouncement) {
    AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.Quake.OriginAfterStartSec = 5;
    config.CancelAfterSec = 30;
    Start(config);
    ASSERT_FALSE(HasFailure());
    FNotify = std::make_unique<TNotifyAudio>();
    const QString soundFolder = FHome.filePath(QStringLiteral("Sound"));
    FNotify->SetSoundFolder(soundFolder);
    FNotify->Start();

    const TSimEEWSeries& series = *FSim->EEWSeries(0);
    ASSERT_GE(series.Reports().size(), 3u);
    const TSimEEWReport& cancel = series.Reports().back();
    ASSERT_TRUE(cancel.IsCancel);
    EXPECT_EQ(cancel.ReportNo, series.Reports()[series.Reports().size() - 2].ReportNo + 1);
    // The service's answer names the event only.
    const TDateTime cancelIssue = IncSecond(FSim->OriginTime(0), cancel.IssueAfterOrigin);
    const QString json = QString::fromUtf8(FSim->EEWData(cancelIssue));
    EXPECT_TRUE(json.contains(QStringLiteral("\"is_cancel\":true"))) << json.toStdString();
    EXPECT_TRUE(json.contains(QStringLiteral("\"longitude\":\"\""))) << json.toStdString();

    const TEEWFrame* frame = FPanel->GetEEWFrame(0);
    QStringList audio;
    RunUntil(IncSecond(cancelIssue, 10), [&] {
        audio += TakeAudio(soundFolder + u'/');
        return frame->EEWRec() && frame->EEWRec()->IsCancel;
    });
    ASSERT_TRUE(frame->EEWRec() && frame->EEWRec()->IsCancel);
    EXPECT_EQ(frame->EEWRec()->ReportNo, cancel.ReportNo);
    const TEEWFrameControls& c = frame->Controls();
    EXPECT_FALSE(c.CancelTag->isHidden());
    EXPECT_TRUE(c.AlertTag->isHidden());
    RunUntil(IncSecond(Now(), 2), [&] {
        audio += TakeAudio(soundFolder + u'/');
        return false;
    });
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("キャンセル"));
    const qsizetype beep = audio.lastIndexOf(QStringLiteral("!Effects/Beep.mp3"));
    ASSERT_GE(beep, 0) << audio.join(u' ').toStdString();
    EXPECT_EQ(audio.value(beep + 1), QStringLiteral("Infos/Canceled.mp3"));

    RunUntil(IncSecond(cancelIssue, 40), [this] { return !FLayer->EEWMode(); });
    ASSERT_FALSE(FLayer->EEWMode());
    EXPECT_GE(Now(), IncSecond(cancelIssue, Options->FOptionsEEW->AfterLastReport()));
    EXPECT_LE(Now(), IncSecond(cancelIssue, Options->FOptionsEEW->AfterLastReport() + 3));
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")), QString());
}

} // namespace
