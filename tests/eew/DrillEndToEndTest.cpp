#include "EEWTestSupport.h"

#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"
#include "eew/TrainingArchive.h"
#include "eew/forms/EEWFrame.h"
#include "eew/forms/EEWPanelForm.h"
#include "eew/forms/TrainingForm.h"

#include "core/Folders.h"
#include "core/Geodesy.h"
#include "core/WorkerThread.h"
#include "map/LayerCtrl.h"
#include "map/MapLayer.h"
#include "monitor/MonitorShared.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
    // 300 ms before sending them), and the panel was cleared.
    ASSERT_GT(endedAt, 0);
    EXPECT_GE(endedAt - finalDelay, 29.7);
    EXPECT_LE(endedAt - finalDelay, 32.0);
    EXPECT_FALSE(Frame()->Active());
    EXPECT_TRUE(PriorityReportID().isEmpty());
    EXPECT_FALSE(FTraining->Drill().Processing());
}

} // namespace
