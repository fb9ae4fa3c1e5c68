#include "VideoTestSupport.h"

#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"
#include "video/forms/PlayerCtrl.h"
#include "video/forms/YoutubeBrowserForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/ReferenceData.h"
#include "core/SharedQueues.h"
#include "eew/EEWState.h"
#include "eew/forms/EEWPanelForm.h"
#include "map/LayerCtrl.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

// tolvo-sim's earthquake read by the real EEW retrieval and controller, shown by the EEW panel, with
// the three players and their controller against the simulator's player page and video site.
class VideoEEWEndToEndTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        ResetEEWState();
        ResetMonitorState();
        ResetLayerState();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        UseMonitorDelay(&FDelay);
        SetMonitorClockRate(Speed);
    }
    void TearDown() override {
        // As at shutdown: a worker calling the main thread gives up instead of blocking its join.
        AppTerminating = true;
        FCtrl.reset();
        if (FPanel) FPanel->SetTravelTimeTable(nullptr);
        FLayer.reset();
        FWindow.reset();
        UnprepareLiveCamList();
        UseMonitorDelay(nullptr);
        SetMonitorClockRate(1);
        ResetKyoshinListPool();
        ResetLayerState();
        ResetReferenceData();
        FOptions.reset();
        Options = nullptr;
        ResetEEWState();
        ResetMonitorState();
        TVideoSimTest::TearDown();
    }

    void Start() {
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        config.Clock = FClock.get();
        config.DelayMs = 1200;
        config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
        SetVideoSites({FSim->BaseURL(), FSim->BaseURL()});
        Options->FOptionsKyoshinAccess->SetBaseURL(FSim->BaseURL());
        Options->FOptionsKyoshinAccess->SetKyoshinSSL(false); // tolvo-sim speaks plain HTTP
        ASSERT_TRUE(QFile::copy(QStringLiteral(TOLVO_SITE_DIR "/LiveCamList2.csv"),
                                AppDir + QStringLiteral("/LiveCamList2.csv")));
        PrepareLiveCamList();
        ASSERT_TRUE(LiveCamList);

        // The players above, the EEW panel below.
        FWindow = std::make_unique<QWidget>();
        FWindow->resize(1200, 640);
        auto* column = new QVBoxLayout(FWindow.get());
        auto* row = new QHBoxLayout;
        column->addLayout(row);
        std::array<QWidget*, 3> bases{};
        for (QWidget*& base : bases) {
            base = new QWidget(FWindow.get());
            base->setFixedHeight(300);
            row->addWidget(base);
        }
        FPanel = new TEEWPanelForm(FWindow.get());
        column->addWidget(FPanel, 1);
        TLayerCtrlSetup setup;
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 2;
        setup.EEWPanel = FPanel;
        setup.CreateEEW = true;
        setup.StartTimer = false;
        FLayer = std::make_unique<TLayerCtrl>(setup);
        FPanel->SetTravelTimeTable(FLayer->SojihyoList());
        FCtrl = std::make_unique<TPlayerCtrl>(bases);
        FCtrl->OnPopup = [this](bool Show) { FPopups.push_back(Show); };
        FWindow->show();
    }

    TYoutubeBrowserForm& Player(int No) const { return *FCtrl->YoutubeBrowser(No); }
    static bool Playing(const TYoutubeBrowserForm& P, const QString& ID) {
        return P.IsPlaying() && P.VideoRec().ID == ID;
    }

    // Runs the fake clock Speed times faster than real time until Done, acting as the layer timer
    // every 250 ms of it; Done is asked right after the main thread's events. False at Limit.
    bool RunClockUntil(const std::function<bool()>& Done, TDateTime Limit) {
        while (FClock->Now() < Limit) {
            FClock->AdvanceMs(StepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(StepMs / Speed));
            QCoreApplication::processEvents();
            if (Done()) return true;
            if (++FSteps % (LayerTimerMs / StepMs) == 0) FLayer->OnTimer();
        }
        return false;
    }

    // The video a camera of the catalogue shows (a channel's live picked by the camera's keyword).
    static QString CameraVideo(int Index) {
        const TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(Index)];
        return cam.VideoID.size() == 24 ? GetLiveVideoID(cam.VideoID, cam.Key) : cam.VideoID;
    }

    // The colour of a player's picture in a grab of the window, near its top left corner.
    QRgb PictureColour(const QImage& Shot, int No) const {
        return Shot.pixel(Player(No).Browser()->mapTo(FWindow.get(), QPoint(15, 15)));
    }
    static bool Near(QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) < 16 && std::abs(qGreen(A) - qGreen(B)) < 16 &&
               std::abs(qBlue(A) - qBlue(B)) < 16;
    }

    static constexpr int Speed = 10;
    static constexpr int StepMs = 20;
    static constexpr int LayerTimerMs = 250;
    std::atomic<TDateTime> FDelay{1.2 * OneSecond};
    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<QWidget> FWindow;
    TEEWPanelForm* FPanel = nullptr; // owned by the window
    std::unique_ptr<TLayerCtrl> FLayer;
    std::unique_ptr<TPlayerCtrl> FCtrl;
    std::vector<bool> FPopups;
    long FSteps = 0;
};

} // namespace

TEST_F(VideoEEWEndToEndTest, TheSimulatedQuakeBringsTheNearestCamerasAndTheWeatherLiveThenTheEarlierVideos) {
    Start();
    // The players load their page on the controller's fourth tick (real time; the fake clock stands).
    ASSERT_TRUE(WaitFor(
        [&] {
            return Player(0).PlayerState() == TPlayerState::psReady &&
                   Player(1).PlayerState() == TPlayerState::psReady &&
                   Player(2).PlayerState() == TPlayerState::psReady;
        },
        120000));
    // What the user watches before: player 1 a camera far away, player 2 a channel's live.
    ASSERT_TRUE(FCtrl->PlayVideo(0, QStringLiteral("TolvoCam024"), QString(), 35));
    ASSERT_TRUE(FCtrl->PlayVideo(1, QStringLiteral("UCTolvoSimulatedChannel2"), QString(), 45));
    ASSERT_TRUE(WaitFor([&] { return Player(0).IsPlaying() && Player(1).IsPlaying(); }));
    ASSERT_TRUE(FPopups.empty());

    // The quake: its first reports reach the controller, the panel shows the epicentre and the player
    // controller makes its camera list. The clock stops there, so the list's epicentre stays put.
    const TDateTime origin = FSim->OriginTime();
    ASSERT_TRUE(RunClockUntil([&] { return FCtrl->EEWCamList() != nullptr; }, origin + 60 * OneSecond));
    EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeEEW));
    const TPointF epicentre = CurrentEEWEpicenter.load();
    EXPECT_NEAR(epicentre.Y, FSim->Config().Quake.Latitude, 0.5);
    EXPECT_NEAR(epicentre.X, FSim->Config().Quake.Longitude, 0.5);
    const std::vector<TCamListRec> order = SortCamerasByDistance(*LiveCamList, epicentre);
    ASSERT_GE(order.size(), 2u);
    EXPECT_LT(order[0].Distance, order[1].Distance + 0.01f);
    const QString nearest = CameraVideo(order[0].index), second = CameraVideo(order[1].index);
    const QString wni = FSim->VideoSite().WniLiveID();

    // Three pages load their videos at once: on a busy machine that takes a while.
    ASSERT_TRUE(WaitFor(
        [&] { return Playing(Player(0), nearest) && Playing(Player(1), second) && Playing(Player(2), wni); },
        120000));
    const TDateTime videoStart = FClock->Now();
    EXPECT_EQ(FPopups, std::vector<bool>{true});
    EXPECT_EQ(Player(0).Volume(), 10);
    EXPECT_EQ(Player(1).Volume(), 10);
    EXPECT_EQ(Player(2).Volume(), 40);

    // Each player's picture is its video's (the stand-in's embed page is painted in the video's
    // colour), and the panel beside them shows the report.
    ASSERT_TRUE(WaitFor([&] {
        const QImage shot = FWindow->grab().toImage();
        return Near(PictureColour(shot, 0), SimVideoColor(nearest)) &&
               Near(PictureColour(shot, 1), SimVideoColor(second)) &&
               Near(PictureColour(shot, 2), SimVideoColor(wni));
    }));
    const QImage shot = FWindow->grab().toImage();
    EXPECT_EQ(shot.size(), FWindow->size() * FWindow->devicePixelRatio());
    shot.save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/video_eew_end_to_end.png"));

    // The reports run on to the final one; EEW mode ends when none is active any more.
    ASSERT_TRUE(RunClockUntil([&] { return !IsActiveEvent(TActiveEvent::aeEEW); }, origin + 600 * OneSecond));
    const TDateTime eewEnd = FClock->Now();
    const TSimEEWReport& last = FSim->EEWSeries()->Reports().back();
    EXPECT_TRUE(last.IsFinal);
    EXPECT_GT(eewEnd, origin + last.IssueAfterOrigin * OneSecond);

    // The EEW videos keep playing until Video.EEWPlayDuration (2 minutes) after they started.
    const TDateTime restoreDue = videoStart + 2 * 60 * OneSecond;
    if (eewEnd < restoreDue - 5 * OneSecond) {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
        EXPECT_TRUE(Playing(Player(0), nearest));
        EXPECT_TRUE(Playing(Player(2), wni));
        EXPECT_EQ(FPopups, std::vector<bool>{true}) << "the area stays while the EEW videos run";
        FClock->Set(restoreDue + OneSecond);
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            return Playing(Player(0), QStringLiteral("TolvoCam024")) &&
                   Playing(Player(1), QStringLiteral("SimCh2Live1")) &&
                   Player(2).PlayerState() == TPlayerState::psReady;
        },
        120000));
    EXPECT_EQ(Player(0).Volume(), 35);
    EXPECT_EQ(Player(1).Volume(), 45);
    EXPECT_EQ(CurrentEEWEpicenter.load(), TPointF{}) << "the controller forgets the epicentre";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(Player(i).IsEEW()) << i;
    // The earlier videos playing again do not hold the video area open.
    ASSERT_TRUE(WaitFor([&] { return FPopups.size() == 2; }));
    EXPECT_EQ(FPopups, (std::vector<bool>{true, false}));
}
