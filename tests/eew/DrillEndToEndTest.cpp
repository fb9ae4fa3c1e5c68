#include "EEWTestSupport.h"

#include "eew/EEWCtrl.h"
#include "eew/EEWPanelLogic.h"
#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"
#include "eew/TrainingArchive.h"
#include "eew/forms/EEWFrame.h"
#include "eew/forms/EEWPanelForm.h"
#include "eew/forms/TrainingForm.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Folders.h"
#include "core/Geodesy.h"
#include "core/WorkerThread.h"
#include "map/LayerCtrl.h"
#include "map/MapLayer.h"
#include "monitor/MonitorShared.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QTableWidget>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace {

// 大阪府北部 2018-06-18, a warning from the first report on: 18 reports within 71 s of the origin.
const QString DrillEvent = QStringLiteral("20180618075838");

// A drill from the archive through the whole EEW path as the program wires it: the training window
// sends onto EEWQueue, the EEW controller and the notification thread run as threads, the layer
// controller feeds the EEW panel and draws the wave fronts. The fake clock runs Speed times faster
// than real time; the timers are driven here, one layer pass per step.
class DrillEndToEndTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        ResetLayerState();
        if (ResourceData(QStringLiteral("EEWData")).isEmpty())
            FAIL() << "this build has no drill archive (EEWData.csv missing from the data folder)";
        // The EEW retrieval thread asks a loopback port where nobody listens.
        Options->FOptionsKyoshinAccess->SetBaseURL(
            QStringLiteral("http://127.0.0.1:%1/").arg(FreeLoopbackPort(SOCK_STREAM)));
        Options->FOptionsKyoshinAccess->SetKyoshinSSL(false);
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        SetMonitorClockRate(Speed);
        FMap = std::make_unique<TMapLayer>();
        FPanel = std::make_unique<TEEWPanelForm>();
        TLayerCtrlSetup setup;
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 2;
        setup.EEWPanel = FPanel.get();
        setup.StartTimer = false;
        FLayer = std::make_unique<TLayerCtrl>(setup);
        FPanel->SetTravelTimeTable(FLayer->SojihyoList());
        FNotify = std::make_unique<TNotifyAudio>();
        FNotify->SetSoundFolder(FHome.filePath(QStringLiteral("Sound")));
        FNotify->Start();
        FTraining = std::make_unique<TTrainingForm>();
    }
    void TearDown() override {
        FTraining.reset();
        if (FPanel) FPanel->ResetAll();
        FNotify.reset();
        FLayer.reset();
        FPanel.reset();
        FMap.reset();
        SetMonitorClockRate(1);
        ResetLayerState();
        TEEWTest::TearDown();
    }

    TEEWFrame* Frame() const { return FPanel->GetEEWFrame(0); }

    // One step of StepMs: the drill's timer, the layer timer and the frame timer, then the sounds.
    void Step() {
        FClock->AdvanceMs(StepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(StepMs / Speed));
        QCoreApplication::processEvents();
        FTraining->Timer1Timer();
        FLayer->OnTimer();
        if (Frame()->Active()) Frame()->OnFrameTimer();
        FAudio += TakeAudio(FHome.filePath(QStringLiteral("Sound/")));
    }
    double SinceStart() const { return (Now() - FStart) / OneSecond; }
    // Steps until Done or Limit seconds of the fake clock have passed; Done's last answer.
    bool StepUntil(const std::function<bool()>& Done, double Limit) {
        const TDateTime until = Now() + Limit * OneSecond;
        while (Now() < until) {
            if (Done()) return true;
            Step();
        }
        return Done();
    }
    // The user's location for the EEW controller, the layer controller and the frames.
    static void MoveUser(TPointF Point) {
        Options->FOptionsLocation->SetPoint(Point);
        CurrentLocation = Point;
        ReloadEEWCtrlOptions = true;
    }
    const TEEWRec* Shown() const { return Frame()->Active() ? Frame()->EEWRec() : nullptr; }

    static constexpr int Speed = 4;
    static constexpr int StepMs = 200;
    std::unique_ptr<TMapLayer> FMap;
    std::unique_ptr<TEEWPanelForm> FPanel;
    std::unique_ptr<TLayerCtrl> FLayer;
    std::unique_ptr<TNotifyAudio> FNotify;
    std::unique_ptr<TTrainingForm> FTraining;
    TDateTime FStart = 0;
    QStringList FAudio;
};

// Whether a pixel near P (within 2 px) is mainly of Color's hue: the fronts are anti-aliased lines.
bool LineNear(const QImage& Image, QPoint P, QRgb Color) {
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QColor c = Image.pixelColor(P.x() + dx, P.y() + dy);
            const QColor want = QColor::fromRgb(Color);
            if (std::abs(c.red() - want.red()) < 90 && std::abs(c.green() - want.green()) < 90 &&
                std::abs(c.blue() - want.blue()) < 90 && c.alpha() > 100)
                return true;
        }
    return false;
}

TEST_F(DrillEndToEndTest, ArchivedWarningRunsThroughPanelMapAndAnnouncements) {
    FStart = Now();
    ASSERT_TRUE(FTraining->StartDrill(DrillEvent));
    const Training::TMainListRec* event = FTraining->MainRec();
    ASSERT_TRUE(event);
    const int reports = event->Count();
    ASSERT_EQ(reports, 18);
    const double finalDelay = std::round((event->Report(reports - 1)->DateTime - event->EqTime) / OneSecond);
    const QString dir = qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path());

    std::map<int, double> shownAt; // report number -> seconds after the start it was first shown
    std::vector<int> countdown;    // the whole seconds the panel counted down
    bool arrived = false;
    bool sawFronts = false;
    double endedAt = 0;
    TDateTime sArrival = 0; // of the latest report shown
    QDeadlineTimer deadline(std::chrono::minutes(3));
    while (!deadline.hasExpired()) {
        Step();
        const TEEWRec* shown = Frame()->Active() ? Frame()->EEWRec() : nullptr;
        if (shown && shown->ReportNo > 0) {
            if (!shownAt.count(shown->ReportNo)) {
                shownAt[shown->ReportNo] = SinceStart();
                SCOPED_TRACE(shown->ReportNo);
                EXPECT_TRUE(shown->IsTraining);
                EXPECT_FALSE(Frame()->Controls().TrainingTag->isHidden());
                EXPECT_EQ(PriorityReportID(), DrillEvent);
                if (shown->ReportNo == 1 || shown->ReportNo == reports)
                    FPanel->grab().save(
                        QStringLiteral("%1/drill-report-%2.png").arg(dir).arg(shown->ReportNo));
            }
            sArrival = shown->SWaveReached;
            bool isNumber = false;
            const int seconds = Frame()->Controls().Yuuyo->text().toInt(&isNumber);
            if (isNumber && (countdown.empty() || countdown.back() != seconds)) countdown.push_back(seconds);
            arrived = arrived || Frame()->Controls().Yuuyo->text() == QStringLiteral("到 達");
            // The P and S fronts on the map, around the epicentre, once they have left it.
            const double sinceOrigin = (Now() - shown->OccurTime) / OneSecond;
            if (!sawFronts && sinceOrigin > 30 && sinceOrigin < 60) {
                float p = 0, s = 0;
                ASSERT_TRUE(EEWSecToDistance(FLayer->SojihyoList(), static_cast<float>(sinceOrigin),
                                             shown->DepthInt, p, s));
                const TPoint c = LatLonToMonitorPoint(shown->Epicenter);
                const auto onFront = [&](float Distance) {
                    const TPoint west = LatLonToMonitorPoint(Vincenty(shown->Epicenter, 270, Distance));
                    return QPoint(c.X - std::abs(west.X - c.X), c.Y);
                };
                sawFronts = LineNear(FLayer->Bitmap(), onFront(s), 0xFFFF0000) &&
                            LineNear(FLayer->Bitmap(), onFront(p), 0xFF0000FF);
            }
        }
        if (!shownAt.empty() && !FLayer->EEWMode()) {
            endedAt = SinceStart();
            break;
        }
    }

    // Every report went out at its archived delay after the drill's origin (the start), to within a
    // drill tick and a layer pass; the panel showed them in order up to the final one.
    ASSERT_TRUE(shownAt.count(1));
    ASSERT_TRUE(shownAt.count(reports));
    for (const auto& [no, at] : shownAt) {
        SCOPED_TRACE(no);
        const double delay = std::round((event->Report(no - 1)->DateTime - event->EqTime) / OneSecond);
        EXPECT_GE(at, delay);
        EXPECT_LE(at, delay + 1.5);
    }
    // The countdown ran down second by second to the S wave's arrival in Shinjuku (a new report's
    // depth may move the arrival by a second).
    ASSERT_GE(countdown.size(), 20u);
    EXPECT_GT(countdown.front(), 60);
    for (std::size_t i = 1; i < countdown.size(); ++i)
        EXPECT_LE(countdown[i], countdown[i - 1] + 1) << "at " << i;
    EXPECT_LE(countdown.back(), 2);
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(sawFronts);

    // The notification thread queued the warning's announcement: the alert chime first, then the
    // items of a warning elsewhere, among them the epicentre's name (大阪府北部, region 520).
    ASSERT_FALSE(FAudio.isEmpty());
    EXPECT_EQ(FAudio.first(), QStringLiteral("!Infos/NHK+Intro.mp3"));
    EXPECT_EQ(FAudio.mid(1, 5),
              (QStringList{QStringLiteral("Infos/CP_Yoso_Shindo.mp3"),
                           QStringLiteral("DecimalNumbers/09.mp3"), FAudio.value(3),
                           QStringLiteral("Infos/EpiCenter.mp3"), QStringLiteral("AreaNames/520.mp3")}));
    EXPECT_TRUE(FAudio.value(3).startsWith(QStringLiteral("SecondsShorter/ReachTime")));

    // EEW mode ended AfterLastReport (30 s) after the final report's time (a drill dates its reports
    // 300 ms before sending them), or a few seconds after the S wave reached Shinjuku if that came
    // later, and the panel was cleared.
    ASSERT_GT(endedAt, 0);
    const double expectedEnd = std::max(finalDelay + 29.7, (sArrival - FStart) / OneSecond + SWaveMarginSec);
    EXPECT_GE(endedAt, expectedEnd);
    EXPECT_LE(endedAt, expectedEnd + 2.3);
    EXPECT_FALSE(Frame()->Active());
    EXPECT_TRUE(PriorityReportID().isEmpty());
    EXPECT_FALSE(FTraining->Drill().Processing());
}

// 中止 during a drill: the cancel reaches the frame at once (cancel tag, no warning badge, "キャンセル"
// instead of the countdown), the announcement cuts in with the beep and says the warning is withdrawn,
// the map stops drawing the fronts, and EEW mode ends AfterLastReport after the cancel, not when the
// S wave of the withdrawn earthquake would have arrived.
TEST_F(DrillEndToEndTest, StopShowsTheCancelAtOnceAndAnnouncesIt) {
    FStart = Now();
    ASSERT_TRUE(FTraining->StartDrill(DrillEvent));
    ASSERT_TRUE(StepUntil([this] { return Shown() && Shown()->ReportNo >= 3; }, 60));
    const TEEWFrameControls& c = Frame()->Controls();
    ASSERT_FALSE(c.AlertTag->isHidden());
    const TDateTime sArrival = Shown()->SWaveReached;
    FAudio.clear();

    FTraining->PostCancelReport();
    const TDateTime cancelAt = Now();
    EXPECT_FALSE(FTraining->Drill().Processing());
    ASSERT_TRUE(StepUntil([this] { return Shown() && Shown()->IsCancel; }, 2));
    EXPECT_EQ(Shown()->ReportID, DrillEvent);
    EXPECT_FALSE(c.CancelTag->isHidden());
    EXPECT_TRUE(c.AlertTag->isHidden());
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("キャンセル"));
    EXPECT_TRUE(c.YuuyoUnit->isHidden());
    // The countdown does not come back while the cancel stands.
    StepUntil([] { return false; }, 3);
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("キャンセル"));
    ASSERT_TRUE(FLayer->EEWRec() && FLayer->EEWRec()->EEWList);
    for (const TEEWRec& rec : *FLayer->EEWRec()->EEWList)
        EXPECT_TRUE(rec.IsCancel) << rec.ReportID.toStdString();

    // The cancelled frame as the user sees it: the title bar in the cancel colour, the big label grey
    // text "キャンセル".
    const QString dir = qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path());
    const QImage shot = Frame()->grab().toImage();
    shot.save(dir + QStringLiteral("/drill-cancelled.png"));
    const QPoint titleBar(c.TitleBar->x() + 330, c.TitleBar->y() + 2);
    EXPECT_EQ(shot.pixel(titleBar), TEEWPanelSettings::FromOptions().CancelTitleBackColor);

    // The beep with high priority (it interrupts whatever plays), then "Canceled".
    const qsizetype beep = FAudio.indexOf(QStringLiteral("!Effects/Beep.mp3"));
    ASSERT_GE(beep, 0) << FAudio.join(u' ').toStdString();
    EXPECT_EQ(FAudio.value(beep + 1), QStringLiteral("Infos/Canceled.mp3"));

    // The withdrawn earthquake's S wave would have reached Shinjuku later than this.
    ASSERT_TRUE(StepUntil([this] { return !FLayer->EEWMode(); }, 60));
    const double endedAfter = (Now() - cancelAt) / OneSecond;
    EXPECT_GE(endedAfter, 29.5);
    EXPECT_LE(endedAfter, 32.0);
    EXPECT_LT(Now(), sArrival);
    EXPECT_FALSE(Frame()->Active());
}

// A report of an event that arrives after EEW mode has ended: the same drill run a second time. Each
// run is an EEW mode of its own: the pop-up is requested, the panel shows the reports, and at the end
// the pop-up is closed again (nothing is left set for the next earthquake).
TEST_F(DrillEndToEndTest, ASecondRunOfTheSameDrillIsAnEEWModeOfItsOwn) {
    // Kumamoto M4.9, five reports within 45 s; the user nearby, so that the S wave is no reason to wait.
    const QString event = QStringLiteral("20160417193033");
    MoveUser({130.74f, 32.79f});
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        PopupShowRequest = TPopupSender::psNone;
        PopupHideRequest = TPopupSender::psNone;
        FAudio.clear();
        ASSERT_TRUE(FTraining->StartDrill(event));
        ASSERT_TRUE(StepUntil([this] { return FLayer->EEWMode(); }, 40));
        EXPECT_EQ(PopupShowRequest.load(), TPopupSender::psEEW);
        ASSERT_TRUE(StepUntil([this] { return Shown() && Shown()->IsFinal; }, 60));
        EXPECT_EQ(Shown()->ReportID, event);
        EXPECT_EQ(Frame()->Controls().Grid->rowCount(), 5);
        EXPECT_FALSE(FAudio.isEmpty());
        ASSERT_TRUE(StepUntil([this] { return !FLayer->EEWMode(); }, 60));
        EXPECT_EQ(PopupHideRequest.load(), TPopupSender::psEEW);
        EXPECT_FALSE(IsActiveEvent(TActiveEvent::aeEEW));
        EXPECT_FALSE(FTraining->Drill().Processing());
    }
}

// Two earthquakes at once: a second, warned earthquake's first report is announced with the alert chime
// at once, although the panel gives priority to the first earthquake when it arrives (the panel
// decides on the second one only at its next pass).
TEST_F(DrillEndToEndTest, ASecondEarthquakesFirstWarningIsAnnouncedAtOnce) {
    const QString first =
        QStringLiteral("20251109170343"); // off Iwate M6.8, no warning, first report at 11 s
    ASSERT_TRUE(FTraining->StartDrill(first));
    StepUntil([] { return false; }, 5);
    // The warned Osaka earthquake joins the drill before EEW mode begins (as a start with Shift does);
    // its first report goes out at 12 s, a second after the first earthquake's (the test takes the
    // queued sounds once a step, so the two announcements must not fill the sound queue at once).
    const Training::TMainListRec* second = FTraining->Archive().FindEvent(DrillEvent);
    ASSERT_TRUE(second);
    ASSERT_EQ(FTraining->Drill().Start(second, {Qt::ShiftModifier, Qt::LeftButton}, NowJST()),
              Training::TTrainingDrill::TStartResult::srStarted);
    const auto sent = [this](int ReportNo) {
        for (const Training::TTimeTableRec& entry : FTraining->Drill().TimeTable())
            if (entry.Done && entry.Text.startsWith(DrillEvent + u',') &&
                entry.Text.section(u',', 5, 5).toInt() == ReportNo)
                return true;
        return false;
    };
    ASSERT_TRUE(StepUntil([&] { return PriorityReportID() == first; }, 20));
    const qsizetype chimesBefore = FAudio.count(QStringLiteral("!Infos/NHK+Intro.mp3"));
    ASSERT_FALSE(sent(1));
    // Every step until the second report goes out: what had been queued by then.
    qsizetype chimes = chimesBefore;
    ASSERT_TRUE(StepUntil(
        [&] {
            if (sent(2)) return true;
            chimes = FAudio.count(QStringLiteral("!Infos/NHK+Intro.mp3"));
            return false;
        },
        30));
    EXPECT_EQ(chimes, chimesBefore + 1) << FAudio.join(u' ').toStdString();
}

// A user far from the epicentre (Sendai, about 600 km from the Osaka earthquake): the S wave arrives
// long after AfterLastReport has passed since the final report. EEW mode, the frame and its countdown
// last until the S wave is there, and end SWaveMarginSec later.
TEST_F(DrillEndToEndTest, CountdownLastsUntilTheSWaveReachesAFarUser) {
    MoveUser({140.8719f, 38.2682f});
    FStart = Now();
    ASSERT_TRUE(FTraining->StartDrill(DrillEvent));
    const Training::TMainListRec* event = FTraining->MainRec();
    ASSERT_TRUE(event);
    const double finalDelay =
        std::round((event->Report(event->Count() - 1)->DateTime - event->EqTime) / OneSecond);
    TDateTime sArrival = 0;
    bool arrived = false;
    bool goneEarly = false;
    QDeadlineTimer deadline(std::chrono::minutes(3));
    while (!deadline.hasExpired()) {
        Step();
        if (const TEEWRec* shown = Shown()) {
            sArrival = shown->SWaveReached;
            arrived = arrived || Frame()->Controls().Yuuyo->text() == QStringLiteral("到 達");
        }
        if (sArrival > 0 && !FLayer->EEWMode()) break;
        // Before the S wave: the frame must still count down.
        if (sArrival > 0 && Now() < sArrival && !Shown()) goneEarly = true;
    }
    ASSERT_GT(sArrival, 0);
    const double arrival = (sArrival - FStart) / OneSecond;
    ASSERT_GT(arrival, finalDelay + 30 + 10) << "the user is not far enough for the rule to matter";
    EXPECT_FALSE(goneEarly);
    EXPECT_TRUE(arrived);
    ASSERT_FALSE(FLayer->EEWMode());
    EXPECT_GE(SinceStart(), arrival + SWaveMarginSec);
    EXPECT_LE(SinceStart(), arrival + SWaveMarginSec + 1.5);
}

} // namespace
