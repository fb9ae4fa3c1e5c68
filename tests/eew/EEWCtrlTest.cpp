/*
 * Tests the EEW controller one pass at a time. Each test pushes reports into the EEW queue with
 * Feed and runs TEEWCtrl::Pass on the test thread. It then inspects the controller's list, the
 * result, notification and slider-history queues, EEW.log and the active-event flags.
 * TRecordingHost stands in for the layer controller, and LayerTimer plays the layer timer's part
 * of turning NewEEWEvent into aeEEW. Expiry tests move the clock with AdvanceSeconds and check
 * both sides of each limit, for example still active at 59.9 s and ended at 60.1 s.
 */
#include "EEWTestSupport.h"

#include "eew/EEWCtrl.h"
#include "eew/EEWState.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/PlateRequest.h"
#include "monitor/MonitorShared.h"
#include "support/Pump.h"

#include <functional>

namespace {

// Records every report passed to DoCancel and counts EndEEWMode calls; EndEEWMode also removes
// aeEEW so tests can see the mode's end through IsActiveEvent.
class TRecordingHost final : public TEEWCtrlHost {
public:
    void DoCancel(const TEEWRec& Rec) override { Cancels.push_back(Rec); }
    void EndEEWMode() override {
        ++Ends;
        ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    }
    void PlateResultEEW(const QImage*, int, TSelectedPlate) override {}

    std::vector<TEEWRec> Cancels;
    int Ends = 0;
};

class EEWCtrlTest : public TEEWTest {
protected:
    // The queues are created before the controller, so each queue its passes write to already
    // exists when FCtrl is built.
    void SetUp() override {
        TEEWTest::SetUp();
        CreateEEWQueue();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
        NotifyQueue = std::make_unique<TThreadList<TNotifyInfo>>();
        FCtrl = std::make_unique<TEEWCtrl>(FHost);
    }
    void TearDown() override {
        // The controller goes first, then the plate request queue that only one test creates, then
        // the base fixture's shared state.
        FCtrl.reset();
        PlateRequestQueue.reset();
        TEEWTest::TearDown();
    }

    // Pushes Rec and runs one pass.
    void Feed(std::unique_ptr<TEEWRec> Rec) {
        // A failed ASSERT here returns from Feed alone without running Pass; the calling test
        // carries on, so its later expectations fail too.
        ASSERT_TRUE(PushEEWRec(Rec));
        FCtrl->Pass();
    }
    // The layer controller's part: a new event puts aeEEW into ActiveEvents.
    void LayerTimer() {
        // exchange(false) clears the flag, so a later check of NewEEWEvent sees only events that
        // arrived since this call; the first test relies on this to see false for report 2.
        if (NewEEWEvent.exchange(false)) IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    }
    // Counts "AlertType=" occurrences, which is one per logged report, since each entry ends with
    // its AlertType line (see LogEntryListsTheReport).
    int LogEntries() const { return ReadLog(QStringLiteral("EEW.log")).count(QStringLiteral("AlertType=")); }
    // Read-modify-write: only the fields the lambda touches change, and the rest keep the
    // controller's current values.
    void ChangeSettings(const std::function<void(TEEWCtrlSettings&)>& Change) {
        TEEWCtrlSettings settings = FCtrl->Settings();
        Change(settings);
        FCtrl->SetSettings(settings);
    }

    // The user where MakeReport's earthquake is: its S wave has passed when the report comes.
    void AtTheEpicentre() {
        // 137.6, 37.6 is the epicentre of MakeReport's report (see the plate request test), so
        // only the report timers decide when EEW mode ends.
        ChangeSettings([](TEEWCtrlSettings& S) { S.CurrentLocation = TPointF{137.6f, 37.6f}; });
    }

    TRecordingHost FHost;
    std::unique_ptr<TEEWCtrl> FCtrl;
};

// One event across its reports: the first opens it (HoCount 0) and is logged, shown and notified;
// a higher number replaces it and raises HoCount; the same number does nothing; a lower number
// replaces it too; a new ReportID is a second entry and a new event.
TEST_F(EEWCtrlTest, NewReportThenUpdateThenRepeat) {
    Feed(MakeReport(QStringLiteral("20261213115950"), 1));
    EXPECT_TRUE(NewEEWEvent);
    ASSERT_EQ(FCtrl->List().size(), 1u);
    EXPECT_EQ(FCtrl->List()[0]->HoCount, 0);
    EXPECT_TRUE(FCtrl->List()[0]->Active);
    EXPECT_EQ(LogEntries(), 1);
    auto results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0]->RecType, TListRecType::lrEEW);
    ASSERT_EQ(results[0]->EEWList->size(), 1u);
    const TEEWRec& shown = (*results[0]->EEWList)[0];
    EXPECT_GT(shown.EstShindo, 0);
    // The S-wave time lies after the origin time, showing that the arrival at the user's location
    // was computed.
    EXPECT_GT(shown.SWaveReached, shown.OccurTime);
    EXPECT_EQ(TakeNotify().size(), 1u);
    EXPECT_EQ(FCtrl->LastRec().ReportNo, 1);
    // Takes the flag set by report 1, so the check after report 2 can show it stays false.
    LayerTimer();

    Feed(MakeReport(QStringLiteral("20261213115950"), 2));
    EXPECT_FALSE(NewEEWEvent); // the same event goes on
    ASSERT_EQ(FCtrl->List().size(), 1u);
    EXPECT_EQ(FCtrl->List()[0]->ReportNo, 2);
    // HoCount counts the reports taken for this event: 0 after the first, 1 after one update, 2
    // after the next.
    EXPECT_EQ(FCtrl->List()[0]->HoCount, 1);
    EXPECT_EQ(LogEntries(), 2);
    results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ((*results[0]->EEWList)[0].ReportNo, 2);
    EXPECT_EQ(TakeNotify().size(), 1u);

    // The same number again: no log line, no notification, no result.
    Feed(MakeReport(QStringLiteral("20261213115950"), 2));
    EXPECT_EQ(LogEntries(), 2);
    EXPECT_TRUE(TakeNotify().empty());
    EXPECT_TRUE(TakeResults().empty());
    // A lower number replaces the report as well.
    Feed(MakeReport(QStringLiteral("20261213115950"), 1));
    EXPECT_EQ(FCtrl->List()[0]->ReportNo, 1);
    EXPECT_EQ(FCtrl->List()[0]->HoCount, 2);
    // Another event is a second current report and a new event.
    Feed(MakeReport(QStringLiteral("20261213115955"), 1));
    EXPECT_EQ(FCtrl->List().size(), 2u);
    EXPECT_TRUE(NewEEWEvent);
    // The last result list carries both current reports, one per event.
    EXPECT_EQ(TakeResults().back()->EEWList->size(), 2u);
}

// Each case changes one field of a fresh report. Kept bounds are inclusive: longitude 110–155,
// latitude 15–55, report number 0–64, magnitude 0–10. A default TPointF epicentre or an empty
// ReportID is dropped.
TEST_F(EEWCtrlTest, PlausibilityBounds) {
    struct TCase {
        const char* What;
        std::function<void(TEEWRec&)> Change;
        bool Kept;
    } cases[] = {
        {"lon 109.9", [](TEEWRec& r) { r.Epicenter.X = 109.9f; }, false},
        {"lon 110", [](TEEWRec& r) { r.Epicenter.X = 110; }, true},
        {"lon 155", [](TEEWRec& r) { r.Epicenter.X = 155; }, true},
        {"lon 155.1", [](TEEWRec& r) { r.Epicenter.X = 155.1f; }, false},
        {"lat 14.9", [](TEEWRec& r) { r.Epicenter.Y = 14.9f; }, false},
        {"lat 15", [](TEEWRec& r) { r.Epicenter.Y = 15; }, true},
        {"lat 55", [](TEEWRec& r) { r.Epicenter.Y = 55; }, true},
        {"lat 55.1", [](TEEWRec& r) { r.Epicenter.Y = 55.1f; }, false},
        {"no epicentre", [](TEEWRec& r) { r.Epicenter = TPointF{}; }, false},
        {"report -1", [](TEEWRec& r) { r.ReportNo = -1; }, false},
        {"report 0", [](TEEWRec& r) { r.ReportNo = 0; }, true},
        {"report 64", [](TEEWRec& r) { r.ReportNo = 64; }, true},
        {"report 65", [](TEEWRec& r) { r.ReportNo = 65; }, false},
        {"M -0.1", [](TEEWRec& r) { r.Magnitude = -0.1f; }, false},
        {"M 0", [](TEEWRec& r) { r.Magnitude = 0; }, true},
        {"M 10", [](TEEWRec& r) { r.Magnitude = 10; }, true},
        {"M 10.1", [](TEEWRec& r) { r.Magnitude = 10.1f; }, false},
        {"no ID", [](TEEWRec& r) { r.ReportID.clear(); }, false},
    };
    // The id is padded to two digits, giving IDs 20261213110000 to 20261213110017, so no case is
    // taken as an update of an earlier kept one.
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<TEEWRec> rec =
            MakeReport(QStringLiteral("202612131100%1").arg(id++, 2, 10, QLatin1Char('0')));
        c.Change(*rec);
        const std::size_t before = FCtrl->List().size();
        Feed(std::move(rec));
        // The list grows by exactly one for a kept report and not at all for a dropped one.
        EXPECT_EQ(FCtrl->List().size() - before, c.Kept ? 1u : 0u);
    }
    // The 8 kept cases are lon 110, lon 155, lat 15, lat 55, report 0, report 64, M 0 and M 10.
    EXPECT_EQ(LogEntries(), 8); // only kept reports are logged
}

TEST_F(EEWCtrlTest, NotifyLevelChoice) {
    struct TCase {
        const char* What;
        bool Cancel, Alert;
        float Est;
        const char* MaxShindo;
        float Magnitude;
        TNotifyLevel Level;
    } cases[] = {
        {"cancel", true, true, 6, "7", 8, TNotifyLevel::nlCancel},
        {"warning", false, true, 0, "1", 3, TNotifyLevel::nlAlertInOtherArea},
        {"estimate 4.0", false, false, 4.0f, "1", 3, TNotifyLevel::nlEstShindo},
        {"max 5弱", false, false, 3.9f, "5弱", 5.0f, TNotifyLevel::nlMaxShindo},
        {"max 4", false, false, 3.9f, "4", 5.0f, TNotifyLevel::nlOthersm},
        {"max 4.5 as number", false, false, 0, "4.5", 0, TNotifyLevel::nlMaxShindo},
        {"M 5.5", false, false, 0, "3", 5.5f, TNotifyLevel::nlMagnitude},
        {"nothing", false, false, 0, "", 5.4f, TNotifyLevel::nlOthersm},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<TEEWRec> rec = MakeReport();
        rec->IsCancel = c.Cancel;
        rec->IsAlert = c.Alert;
        rec->EstShindo = c.Est;
        rec->MaxShindo = QString::fromUtf8(c.MaxShindo);
        rec->Magnitude = c.Magnitude;
        EXPECT_EQ(FCtrl->GetNotifyLevel(*rec), c.Level);
    }
}

// At nlOthersm the report is still listed, but no pop-up, notification or auto-play is requested;
// each of the three "in all EEW" switches turns one of them back on.
TEST_F(EEWCtrlTest, OthersLevelNeitherPopsUpNorSpeaksNorPlays) {
    std::unique_ptr<TEEWRec> rec = MakeReport();
    rec->MaxShindo = QStringLiteral("4");
    rec->Magnitude = 5.0f;
    Feed(std::move(rec));
    EXPECT_EQ(LastNotifyLevel, TNotifyLevel::nlOthersm);
    EXPECT_EQ(PopupShowRequest, TPopupSender::psNone);
    EXPECT_TRUE(TakeNotify().empty());
    EXPECT_FALSE(AutoPlayRequest);
    EXPECT_EQ(TakeResults().size(), 1u); // still shown

    // "For every report" switches override the level's.
    ChangeSettings([](TEEWCtrlSettings& s) {
        s.PopupInAllEEW = true;
        s.SoundInAllEEW = true;
        s.AutoPlayInAllEEW = true;
    });
    // Report 2 of the same ID is an update; a second report 1 would count as a repeat and be
    // ignored.
    std::unique_ptr<TEEWRec> next = MakeReport(QStringLiteral("20261213115950"), 2);
    next->MaxShindo = QStringLiteral("4");
    next->Magnitude = 5.0f;
    Feed(std::move(next));
    EXPECT_EQ(PopupShowRequest, TPopupSender::psEEW);
    EXPECT_EQ(TakeNotify().size(), 1u);
    EXPECT_TRUE(AutoPlayRequest);
}

// The notification copies the kept list entry's computed EstShindo and S-wave time. Its level is
// nlMaxShindo because the report's maximum is 5弱, and its item list is the notification options'
// List(3).
TEST_F(EEWCtrlTest, NotificationCarriesTheReport) {
    Feed(MakeReport());
    auto notes = TakeNotify();
    ASSERT_EQ(notes.size(), 1u);
    const TNotifyInfo& n = *notes[0];
    const TEEWRec& rec = *FCtrl->List()[0];
    EXPECT_EQ(n.Test, -1);
    EXPECT_EQ(n.NotifyLevel, TNotifyLevel::nlMaxShindo);
    EXPECT_EQ(n.EqID, rec.ReportID);
    EXPECT_EQ(n.StrList, Options->FOptionsNotification->List(3));
    EXPECT_EQ(n.CalcResult, TCalcResult::crOK);
    EXPECT_EQ(n.ReportNo, 1);
    EXPECT_EQ(n.EpicenterCode, 379);
    EXPECT_FLOAT_EQ(n.EstShindo, rec.EstShindo);
    EXPECT_FLOAT_EQ(n.Magnitude, 6.3f);
    EXPECT_EQ(n.Depth, 10);
    EXPECT_EQ(n.MaxShindo, QStringLiteral("5弱"));
    EXPECT_EQ(n.ReachTime, rec.SWaveReached);
    EXPECT_FLOAT_EQ(n.Volume, 0.75f);
    EXPECT_EQ(PopupShowRequest, TPopupSender::psEEW);
    EXPECT_TRUE(AutoPlayRequest);
}

// A distant epicentre gives crDistanceNG, and a depth over 150 km gives crDepthNG; exactly 150 km
// is still crOK. Every case uses its own ID.
TEST_F(EEWCtrlTest, CalcResultForDistantAndDeepHypocentres) {
    struct TCase {
        const char* What;
        TPointF Epicenter;
        const char* Depth;
        TCalcResult Result;
    } cases[] = {
        {"2000 km away", TPointF{154.0f, 20.0f}, "10km", TCalcResult::crDistanceNG},
        {"200 km deep", TPointF{139.0f, 35.0f}, "200km", TCalcResult::crDepthNG},
        {"150 km deep", TPointF{139.0f, 35.0f}, "150km", TCalcResult::crOK},
        {"151 km deep", TPointF{139.0f, 35.0f}, "151km", TCalcResult::crDepthNG},
    };
    int id = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        std::unique_ptr<TEEWRec> rec =
            MakeReport(QStringLiteral("202612131100%1").arg(id++, 2, 10, QLatin1Char('0')));
        rec->Epicenter = c.Epicenter;
        rec->Depth = QString::fromUtf8(c.Depth);
        rec->IsAlert = true; // always spoken
        Feed(std::move(rec));
        auto notes = TakeNotify();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0]->CalcResult, c.Result);
        // No S-wave time where the table does not reach.
        EXPECT_EQ(notes[0]->ReachTime == 0, c.Result != TCalcResult::crOK);
    }
}

// Without a final report, aeEEW holds at 59.9 s and is gone at 60.1 s. The end comes once:
// EndEEWMode, a pop-up hide, sound and visibility off, the report inactive, and one shEEW mark
// with the report's time, place, magnitude and maximum.
TEST_F(EEWCtrlTest, EEWModeEndsWhenNoReportCountsAndLeavesOneMark) {
    AtTheEpicentre();
    Feed(MakeReport());
    LayerTimer();
    // Discards the first report's result list so it does not linger in the queue.
    TakeResults();
    AdvanceSeconds(59.9); // AfterEachReport: 60 s after ReportTime
    FCtrl->Pass();
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeEEW));
    AdvanceSeconds(0.2);
    FCtrl->Pass();
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));
    EXPECT_EQ(FHost.Ends, 1);
    EXPECT_EQ(PopupHideRequest, TPopupSender::psEEW);
    EXPECT_FALSE(AutoPlayRequest);
    EXPECT_FALSE(FCtrl->Visible());
    EXPECT_FALSE(FCtrl->Sound());
    EXPECT_FALSE(FCtrl->List()[0]->Active);
    ASSERT_EQ(ThreadListCount(SliderHistQueue.get()), 1);
    const std::unique_ptr<TSliderHistRec> mark = PopThreadList(SliderHistQueue.get());
    EXPECT_EQ(mark->AKind, TSliderHistKind::shEEW);
    EXPECT_EQ(mark->DateTime, FCtrl->LastRec().DateTime);
    EXPECT_EQ(mark->BasicInfo, QStringLiteral("11:59:50 新潟県上中越沖"));
    EXPECT_EQ(mark->Details, QStringLiteral("M6.3　最大震度 5弱"));
    // A further pass neither ends the mode again nor queues a second mark.
    FCtrl->Pass();
    EXPECT_EQ(FHost.Ends, 1);
    EXPECT_EQ(ThreadListCount(SliderHistQueue.get()), 0);
    // The report leaves the list AfterLastUpdate (480 s) after its monitor second.
    AdvanceSeconds(420);
    FCtrl->Pass();
    EXPECT_TRUE(FCtrl->List().empty());
}

// With IsFinal the shorter limit applies: still active at 29.9 s, ended at 30.1 s.
TEST_F(EEWCtrlTest, FinalReportEndsEEWModeAfterLastReportSeconds) {
    AtTheEpicentre();
    std::unique_ptr<TEEWRec> rec = MakeReport();
    rec->IsFinal = true;
    Feed(std::move(rec));
    LayerTimer();
    AdvanceSeconds(29.9); // AfterLastReport: 30 s after ReportTime
    FCtrl->Pass();
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeEEW));
    AdvanceSeconds(0.2);
    FCtrl->Pass();
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));
}

// 481 s old on arrival, one second past the 480 s life, so it is neither listed, notified nor
// shown.
TEST_F(EEWCtrlTest, ReportPastItsLifeOnArrivalIsNotAnnounced) {
    std::unique_ptr<TEEWRec> rec = MakeReport();
    rec->DateTime = Now() - 481 * OneSecond;
    Feed(std::move(rec));
    EXPECT_TRUE(FCtrl->List().empty());
    EXPECT_TRUE(TakeNotify().empty());
    EXPECT_TRUE(TakeResults().empty());
}

// With the monitor enabled, apExpress reports are held back. This one is still waiting at 7.9 s
// and is released into the list at 8.0 s.
TEST_F(EEWCtrlTest, SignalNowReportsWaitForTheMonitor) {
    ChangeSettings([](TEEWCtrlSettings& s) { s.SignalNowMonitorEnabled = true; });
    auto signalNow = [this](const QString& ID, int Depth, bool Cancel) {
        std::unique_ptr<TEEWRec> rec = MakeReport(ID);
        rec->AppType = TAppType::apExpress;
        rec->DepthInt = Depth;
        rec->Depth = QStringLiteral("%1km").arg(Depth);
        rec->IsCancel = Cancel;
        return rec;
    };
    Feed(signalNow(QStringLiteral("20261213115950"), 10, false));
    EXPECT_EQ(FCtrl->SignalNowCount(), 1);
    EXPECT_TRUE(FCtrl->List().empty());
    AdvanceSeconds(7.9);
    FCtrl->Pass();
    EXPECT_EQ(FCtrl->SignalNowCount(), 1);
    AdvanceSeconds(0.1);
    FCtrl->Pass();
    EXPECT_EQ(FCtrl->SignalNowCount(), 0);
    ASSERT_EQ(FCtrl->List().size(), 1u);
    // The released entry is marked "Queued SN" in its Json field.
    EXPECT_EQ(FCtrl->List()[0]->Json, QStringLiteral("Queued SN"));

    // A monitor report makes the waiting SignalNow reports obsolete.
    Feed(signalNow(QStringLiteral("20261213120000"), 10, false));
    EXPECT_EQ(FCtrl->SignalNowCount(), 1);
    // The monitor report drops the waiting SignalNow report before its delay runs out.
    Feed(MakeReport(QStringLiteral("20261213120001")));
    EXPECT_EQ(FCtrl->SignalNowCount(), 0);

    // Deep reports and cancels are not held back; a SignalNow cancel goes to DoCancel.
    Feed(signalNow(QStringLiteral("20261213120002"), 150, false));
    EXPECT_EQ(FCtrl->SignalNowCount(), 0);
    EXPECT_EQ(FCtrl->List().size(), 3u);
    // The cancel is not held either, and it reaches the host's DoCancel with its event's ID.
    Feed(signalNow(QStringLiteral("20261213120002"), 10, true));
    EXPECT_EQ(FCtrl->SignalNowCount(), 0);
    ASSERT_EQ(FHost.Cancels.size(), 1u);
    EXPECT_EQ(FHost.Cancels[0].ReportID, QStringLiteral("20261213120002"));
}

// A cancel from the monitor is notified at nlCancel with an empty item list and a volume of 0.80,
// without a DoCancel call.
TEST_F(EEWCtrlTest, MonitorCancelIsAnnouncedAtTheFirstLevelsVolume) {
    Feed(MakeReport(QStringLiteral("20261213115950"), 1));
    TakeNotify();
    std::unique_ptr<TEEWRec> cancel = MakeReport(QStringLiteral("20261213115950"), 2);
    cancel->IsCancel = true;
    Feed(std::move(cancel));
    auto notes = TakeNotify();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->NotifyLevel, TNotifyLevel::nlCancel);
    EXPECT_TRUE(notes[0]->StrList.isEmpty());
    EXPECT_FLOAT_EQ(notes[0]->Volume, 0.80f);
    EXPECT_TRUE(FHost.Cancels.empty()); // the panel shows a monitor cancel from the report itself
}

// A cancel that names only its event (no position, magnitude 0) stands where its event was: it is
// kept in the event's place and announced. A cancel of an event not kept names nothing plausible.
TEST_F(EEWCtrlTest, ACancelWithoutPositionOfAKeptEventIsKept) {
    // The event is kept at report 3 and its first result, notification and new-event flag are
    // consumed, so the cancel's effects can be checked alone.
    Feed(MakeReport(QStringLiteral("20261213115950"), 3));
    LayerTimer();
    TakeResults();
    TakeNotify();
    const auto cancelOf = [](const QString& ID, int ReportNo) {
        auto cancel = std::make_unique<TEEWRec>();
        cancel->Init(TAppType::apTraining);
        cancel->IsCancel = true;
        cancel->IsFinal = true;
        cancel->ReportID = ID;
        cancel->ReportNo = ReportNo;
        cancel->DateTime = NowJST();
        cancel->ReportTime = NowJST();
        cancel->Depth = QStringLiteral("0");
        return cancel;
    };
    // The same number as the report it withdraws is no repeat.
    Feed(cancelOf(QStringLiteral("20261213115950"), 3));
    ASSERT_EQ(FCtrl->List().size(), 1u);
    const TEEWRec& kept = *FCtrl->List()[0];
    EXPECT_TRUE(kept.IsCancel);
    // The epicentre and its name come from the withdrawn report, since the cancel carries neither.
    EXPECT_EQ(kept.Epicenter, (TPointF{137.6f, 37.6f}));
    EXPECT_EQ(kept.EpicenterName, QStringLiteral("新潟県上中越沖"));
    ASSERT_EQ(FHost.Cancels.size(), 1u);
    auto results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE((*results[0]->EEWList)[0].IsCancel);
    auto notes = TakeNotify();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->NotifyLevel, TNotifyLevel::nlCancel);
    // Once only.
    Feed(cancelOf(QStringLiteral("20261213115950"), 3));
    EXPECT_TRUE(TakeNotify().empty());

    // A cancel for an ID never kept is dropped: the list stays at one entry and nothing is shown.
    Feed(cancelOf(QStringLiteral("20261213115999"), 1));
    EXPECT_EQ(FCtrl->List().size(), 1u);
    EXPECT_TRUE(TakeResults().empty());
}

// A user far from the epicentre (Sapporo, about 500 km away): the final report stays active until its S
// wave has reached the user and SWaveMarginSec more, although AfterLastReport has long passed; a
// cancel never waits for the S wave.
TEST_F(EEWCtrlTest, AReportLastsUntilItsSWaveHasReachedTheUser) {
    // Sapporo, about 500 km from MakeReport's epicentre.
    ChangeSettings([](TEEWCtrlSettings& S) { S.CurrentLocation = TPointF{141.35f, 43.06f}; });
    std::unique_ptr<TEEWRec> rec = MakeReport();
    rec->IsFinal = true;
    Feed(std::move(rec));
    LayerTimer();
    const TDateTime sArrival = FCtrl->List()[0]->SWaveReached;
    ASSERT_GT(sArrival, Now() + 40 * OneSecond);
    // The advance is derived from the S-wave arrival, so this pass falls 0.1 s before arrival plus
    // SWaveMarginSec and the next one 0.1 s after it.
    AdvanceSeconds((sArrival - Now()) / OneSecond + SWaveMarginSec - 0.1);
    FCtrl->Pass();
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeEEW));
    AdvanceSeconds(0.2);
    FCtrl->Pass();
    EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));

    // AwaitingSWave is checked directly with the S wave 60 s ahead: false for a cancel, true for
    // any other report.
    TEEWRec cancel;
    cancel.IsCancel = true;
    cancel.SWaveReached = Now() + 60 * OneSecond;
    EXPECT_FALSE(AwaitingSWave(cancel, Now()));
    cancel.IsCancel = false;
    EXPECT_TRUE(AwaitingSWave(cancel, Now()));
}

// A report of a kept event after EEW mode has ended starts EEW mode again: the pop-up is asked for, and
// the next end of EEW mode resets the pop-up and the sound for the next earthquake.
TEST_F(EEWCtrlTest, ALateReportStartsEEWModeAgain) {
    AtTheEpicentre();
    Feed(MakeReport(QStringLiteral("20261213115950"), 1));
    LayerTimer();
    // 61 s is past the 60 s AfterEachReport limit, so this pass ends EEW mode for the first time.
    AdvanceSeconds(61);
    FCtrl->Pass();
    ASSERT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));
    ASSERT_EQ(FHost.Ends, 1);
    // Cleared so the next check sees only a request made by the late report.
    PopupShowRequest = TPopupSender::psNone;

    std::unique_ptr<TEEWRec> late = MakeReport(QStringLiteral("20261213115950"), 2);
    // The report's times are set to the current clock, so its limits count from now.
    late->ReportTime = Now();
    late->DateTime = Now();
    Feed(std::move(late));
    EXPECT_TRUE(NewEEWEvent);
    EXPECT_EQ(PopupShowRequest, TPopupSender::psEEW);
    LayerTimer();
    AdvanceSeconds(61);
    FCtrl->Pass();
    // The second end of the mode again turns visibility and sound off, ready for the next
    // earthquake.
    EXPECT_EQ(FHost.Ends, 2);
    EXPECT_FALSE(FCtrl->Visible());
    EXPECT_FALSE(FCtrl->Sound());
}

TEST_F(EEWCtrlTest, EachReportAsksForAPlateCrossSection) {
    // The request queue exists only in this test; TearDown resets it.
    PlateRequestQueue = std::make_unique<TThreadList<TPlateRequestRec>>();
    std::unique_ptr<TEEWRec> rec = MakeReport();
    rec->Depth = QStringLiteral("30km");
    Feed(std::move(rec));
    const std::unique_ptr<TPlateRequestRec> request = PopThreadList(PlateRequestQueue.get());
    ASSERT_TRUE(request);
    // The request carries the epicentre and the depth parsed from "30km". It also has a default
    // CoordPoint, a 238×198 image and a result callback.
    EXPECT_EQ(request->LonLat, (TPointF{137.6f, 37.6f}));
    EXPECT_EQ(request->Depth, 30);
    EXPECT_EQ(request->CoordPoint, TPoint{});
    EXPECT_EQ(request->ImageSize, (TSize{238, 198}));
    EXPECT_TRUE(request->ResultProc);
}

TEST_F(EEWCtrlTest, LogEntryListsTheReport) {
    std::unique_ptr<TEEWRec> rec = MakeReport(QStringLiteral("20220620103137"), 2);
    rec->DateTime = EncodeDateTime(2022, 6, 20, 10, 31, 45);
    rec->ReportTime = EncodeDateTime(2022, 6, 20, 10, 31, 45);
    rec->OccurTime = EncodeDateTime(2022, 6, 20, 10, 31, 32);
    rec->AppType = TAppType::apTraining;
    // Each field is one Key=value line in a fixed order, and the lines are joined with CRLF.
    EXPECT_EQ(JsonTestOutLines(*rec).join(QStringLiteral("\r\n")),
              QStringLiteral(
                  "DateTime=2022/06/20 10:31:45\r\nAppType=Training\r\nIsCancel=false\r\nIsFinal=false\r\n"
                  "IsTraining=false\r\nReportNo=2\r\nReportID=20220620103137\r\n"
                  "ReportTime=2022/06/20 10:31:45\r\nOccurTime=2022/06/20 10:31:32\r\nMagunitude=6.3\r\n"
                  "EpicenterCoder=-\r\nEpicenterName=新潟県上中越沖\r\nEpicenter=137.6 37.6\r\n"
                  "Depth=10km\r\nMaxShindo=5弱\r\nHypeType=eew\r\nAlertType=予報"));
    JsonTestOut(*rec, false);
    // One entry: the writer as its source, the report as its message.
    const QString log = ReadLog(QStringLiteral("SignalNow.log"));
    // The entry in SignalNow.log starts with "-TEEWCtrl.JsonTestOut: " and ends with the report's
    // last line.
    EXPECT_TRUE(log.contains(QStringLiteral("-TEEWCtrl.JsonTestOut: DateTime=2022/06/20 10:31:45\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral("AlertType=予報"))) << log.toStdString();
}

TEST_F(EEWCtrlTest, TheIdleThreadTakesAnOptionReloadAtOnce) {
    // With nothing to do the thread sleeps far longer than these waits: the request must wake it.
    FOptions->FOptionsEEW->SetSignalNowDelaySecond(7);
    FCtrl->Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Two rounds show the thread wakes again after going back to sleep. Each time the thread
        // itself must clear the reload flag within PumpUntil's wait.
        RequestEEWCtrlOptionsReload();
        EXPECT_TRUE(PumpUntil([] { return !ReloadEEWCtrlOptions; }));
    }
    EXPECT_TRUE(PumpUntil([&] { return FCtrl->Settings().SignalNowDelaySecond == 7; }));
}

} // namespace
