/*
 * Tests the single video player form and the three-player controller against the simulator's
 * player page and video site, which StartSim brings up in SetUp. Each test drives a form through
 * Init and BrowserInit, or through the controller's ticks. It then uses WaitFor to spin the event
 * loop until the page's asynchronous reports move the form's state, and checks state, volume,
 * menus or pixels grabbed from the window. FClock is advanced by hand to reach the time limits,
 * such as the four-second hiding of the controls and the two-minute EEW play duration. OnTimer is
 * called directly where a test needs one exact tick.
 */
#include "VideoTestSupport.h"

#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"
#include "video/SimpleGate.h"
#include "video/forms/PlayerCtrl.h"
#include "video/forms/YoutubeBrowserForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/EEWTypes.h"
#include "core/SharedQueues.h"
#include "eew/EEWState.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <array>

#include <vector>

namespace {

class PlayerTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        StartSim(false);
    }
    void TearDown() override {
        // Resets the globals these tests set (active events, the auto-play request, the EEW
        // epicentre) and the camera catalogue, so the next test starts with no EEW in progress and
        // an epicentre equal to a default TPointF.
        ActiveEvents = 0;
        AutoPlayRequest = false;
        CurrentEEWEpicenter = TPointF{};
        UnprepareLiveCamList();
        TVideoSimTest::TearDown();
    }

    // True only while the player is playing and its current record is the video ID, so a player
    // still on its previous video, or paused on the right one, fails it.
    static bool Playing(const TYoutubeBrowserForm& Player, const QString& ID) {
        return Player.IsPlaying() && Player.VideoRec().ID == ID;
    }

    // The colour of a player's picture in a grab of Window, near its top left corner (the title is
    // written across the middle).
    static QRgb PictureColour(const QImage& Shot, QWidget& Window, const TYoutubeBrowserForm& Player) {
        return Shot.pixel(Player.Browser()->mapTo(&Window, QPoint(15, 15)));
    }
    // A per-channel tolerance below 16 absorbs blending at the sampled pixel: 0x204060 and
    // 0x2F4F6F match (each channel differs by 15), while 0x204060 and 0x304060 do not (red differs
    // by 16).
    static bool Near(QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) < 16 && std::abs(qGreen(A) - qGreen(B)) < 16 &&
               std::abs(qBlue(A) - qBlue(B)) < 16;
    }
};

} // namespace

// The cases pin the height boundaries at 720, 480 and 360: 720 gives hd720, 700 and 480 give
// large, 479 and 360 give medium, and 359 down to 0 give small.
TEST(PlayerQualityTest, QualityFollowsTheBrowsersHeight) {
    struct TCase {
        double Pixels;
        const char* Quality;
    } cases[] = {{720, "hd720"},  {700, "large"}, {480, "large"}, {479, "medium"},
                 {360, "medium"}, {359, "small"}, {0, "small"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Pixels);
        EXPECT_EQ(QualityForHeight(c.Pixels), QString::fromLatin1(c.Quality));
    }
}

TEST_F(PlayerTest, ThePlayerPageSpeaksTheProtocolWithTheStandInPlayer) {
    QWidget window;
    window.resize(480, 300);
    auto* player = new TYoutubeBrowserForm;
    // Tag 1 is labelled Player 2, so the label counts from one.
    player->Init(&window, 1);
    window.show();
    std::vector<int> states;
    QObject::connect(player, &TYoutubeBrowserForm::StateChanged, [&](int State) { states.push_back(State); });
    EXPECT_EQ(player->PlayerLabel()->text(), QStringLiteral("Player 2"));

    player->BrowserInit();
    // The page is loaded asynchronously, so psReady only arrives after the page's script has
    // reported back through the gate. Gate()->Loaded() then shows that this report was accepted.
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psReady; }));
    EXPECT_TRUE(player->Gate()->Loaded());

    // Cleared so that the sequence checked below holds only this video's states, with the numbers
    // the page reports: -1 unstarted, 3 buffering, 1 playing.
    states.clear();
    ASSERT_TRUE(player->PlayVideo(QStringLiteral("TolvoCam001"), QString(), 30));
    ASSERT_TRUE(WaitFor([&] { return player->IsPlaying(); }));
    // The player's own sequence: unstarted, buffering, playing.
    EXPECT_EQ(states, (std::vector<int>{-1, 3, 1}));
    EXPECT_EQ(player->VideoRec().Title, QStringLiteral("【ライブカメラ】北海道 札幌市"));
    EXPECT_EQ(player->Volume(), 30);

    // Reads a value from the page itself by running Script and waiting for the asynchronous
    // result, so the checks see what the page holds and not only the form's own copy of it.
    const auto pageValue = [&](const QString& Script) {
        QVariant value;
        bool done = false;
        player->Gate()->Page()->runJavaScript(Script, [&](const QVariant& V) {
            value = V;
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }));
        return value;
    };
    EXPECT_EQ(pageValue(QStringLiteral("player.getVolume()")).toInt(), 30);
    player->SetVolume(70);
    EXPECT_EQ(pageValue(QStringLiteral("player.getVolume()")).toInt(), 70);
    EXPECT_EQ(player->Volume(), 70);

    player->ToggleMute();
    ASSERT_TRUE(WaitFor([&] { return player->Muted(); }));
    EXPECT_TRUE(pageValue(QStringLiteral("player.isMuted()")).toBool());
    player->ToggleMute();
    // Also waits until the gate has no answer outstanding, because a later script call with a
    // callback would replace the one still waited for.
    ASSERT_TRUE(WaitFor([&] { return !player->Muted() && !player->Gate()->AnswerPending(); }));

    player->Pause();
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psPaused; }));
    player->Resume();
    ASSERT_TRUE(WaitFor([&] { return player->IsPlaying(); }));

    // A video the site does not know is not played; one the page cannot play reloads the page.
    EXPECT_FALSE(player->PlayVideo(QStringLiteral("NoSuchVide0"), QString(), 30));
    // The refused video leaves the current one playing.
    EXPECT_TRUE(player->IsPlaying());
    // Calling the page's load function directly skips the form's check, so the page tries the
    // unknown video itself. It reports error 100 to the log, and the form falls back to psReady.
    player->Gate()->CallScript(QStringLiteral("loadVideo_Player(\"NoSuchVide0\",30,\"small\")"));
    ASSERT_TRUE(WaitFor(
        [&] { return ReadLog(QStringLiteral("TolvoInfo.log")).contains(QStringLiteral("error 100")); }));
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psReady; }));

    // A recorded video ends.
    states.clear();
    ASSERT_TRUE(player->PlayVideo(QStringLiteral("SimRecord01"), QString(), 30));
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psEnded; }));
    // A recorded video adds the ended state 0 after playing (1).
    EXPECT_EQ(states, (std::vector<int>{-1, 3, 1, 0}));
}

TEST_F(PlayerTest, AnEEWShowsTheNearestCamerasAndTheWeatherLiveAndEachPlayerReturnsAfterwards) {
    QFile::copy(QStringLiteral(TOLVO_SITE_DIR "/LiveCamList2.csv"),
                AppDir + QStringLiteral("/LiveCamList2.csv"));
    // The catalogue is copied into AppDir before PrepareLiveCamList, so the list is built from
    // that file.
    PrepareLiveCamList();
    ASSERT_TRUE(LiveCamList);
    // The simulator's earthquake.
    const TPointF epicentre{static_cast<float>(FSim->Config().Quake.Longitude),
                            static_cast<float>(FSim->Config().Quake.Latitude)};
    // The expected videos are derived the same way the controller picks them: cameras sorted by
    // distance from the simulator's epicentre, taking the first two.
    const std::vector<TCamListRec> order = SortCamerasByDistance(*LiveCamList, epicentre);
    ASSERT_GE(order.size(), 2u);
    const auto cameraVideo = [&](std::size_t N) {
        const TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(order[N].index)];
        // A 24-character VideoID is treated as a channel, and its current live is looked up with
        // the camera's Key; an ID of any other length is played as it is.
        return cam.VideoID.size() == 24 ? GetLiveVideoID(cam.VideoID, cam.Key) : cam.VideoID;
    };
    const QString nearest = cameraVideo(0), second = cameraVideo(1);

    QWidget window;
    window.resize(1200, 320);
    auto* row = new QHBoxLayout(&window);
    std::array<QWidget*, 3> bases{};
    for (QWidget*& base : bases) {
        base = new QWidget(&window);
        row->addWidget(base);
    }
    std::vector<bool> popups;
    // The controller builds one player in each base widget, and OnPopup records every request to
    // show or hide the video area.
    TPlayerCtrl ctrl(bases);
    ctrl.OnPopup = [&](bool Show) { popups.push_back(Show); };
    window.show();
    TYoutubeBrowserForm& one = *ctrl.YoutubeBrowser(0);
    TYoutubeBrowserForm& two = *ctrl.YoutubeBrowser(1);
    TYoutubeBrowserForm& three = *ctrl.YoutubeBrowser(2);
    // The players load their page on the controller's fourth tick.
    ASSERT_TRUE(WaitFor([&] {
        return one.PlayerState() == TPlayerState::psReady && two.PlayerState() == TPlayerState::psReady &&
               three.PlayerState() == TPlayerState::psReady;
    }));
    // What the players show before: player 1 a camera far away, player 2 a channel's live.
    ASSERT_TRUE(ctrl.PlayVideo(0, QStringLiteral("TolvoCam024"), QString(), 35));
    ASSERT_TRUE(ctrl.PlayVideo(1, QStringLiteral("UCTolvoSimulatedChannel2"), QString(), 45));
    ASSERT_TRUE(WaitFor([&] { return one.IsPlaying() && two.IsPlaying(); }));

    // The EEW controller's signs of an EEW with video.
    LastNotifyLevel = TNotifyLevel::nlEstShindo;
    CurrentEEWEpicenter = epicentre;
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    RequestAutoPlay(); // as the EEW controller does: the video controller is woken by it
    // Three pages load their videos at once: on a busy machine that takes a while.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Playing(one, nearest) && Playing(two, second) && Playing(three, FSim->VideoSite().WniLiveID());
        },
        120000));
    // The area is asked to open exactly once. Player 1 drops from 35 to 10 and player 3 plays at
    // 40, and the controller has consumed AutoPlayRequest.
    EXPECT_EQ(popups, std::vector<bool>{true});
    EXPECT_EQ(one.Volume(), 10);
    EXPECT_EQ(three.Volume(), 40);
    EXPECT_FALSE(AutoPlayRequest);

    // Each player's picture is its video's (the stand-in's embed page is painted in the video's colour).
    ASSERT_TRUE(WaitFor([&] {
        // The grab is taken again on every try, because a page can report playing before its
        // picture has been painted.
        const QImage shot = window.grab().toImage();
        return Near(PictureColour(shot, window, one), SimVideoColor(nearest)) &&
               Near(PictureColour(shot, window, two), SimVideoColor(second)) &&
               Near(PictureColour(shot, window, three), SimVideoColor(FSim->VideoSite().WniLiveID()));
    }));
    const QImage shot = window.grab().toImage();
    shot.save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/video_players_eew.png"));

    // The EEW ends; the players keep their EEW video for the play duration (2 minutes), then return.
    ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    // 60 s after the EEW ends, player 1 still shows the nearest camera. The further 90 s brings
    // the total to 150 s, past the two-minute play duration, so the earlier videos come back.
    FClock->AdvanceMs(60 * 1000);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    EXPECT_TRUE(Playing(one, nearest));
    FClock->AdvanceMs(90 * 1000);
    ASSERT_TRUE(WaitFor([&] {
        // Player 2 comes back to the channel's live SimCh2Live1 rather than the channel ID it was
        // given. Player 3 had nothing before, so it is left ready with no video.
        return Playing(one, QStringLiteral("TolvoCam024")) && Playing(two, QStringLiteral("SimCh2Live1")) &&
               three.PlayerState() == TPlayerState::psReady;
    }, 120000)) << static_cast<int>(one.PlayerState()) << one.VideoRec().ID.toStdString() << " "
        << static_cast<int>(two.PlayerState()) << two.VideoRec().ID.toStdString() << " "
        << static_cast<int>(three.PlayerState()) << three.VideoRec().ID.toStdString() << " eew " << one.IsEEW()
        << two.IsEEW() << three.IsEEW();
    // Each player gets back the volume it had before the EEW.
    EXPECT_EQ(one.Volume(), 35);
    EXPECT_EQ(two.Volume(), 45);
    EXPECT_FALSE(one.IsEEW());
    EXPECT_EQ(CurrentEEWEpicenter.load(), TPointF{});
}

TEST_F(PlayerTest, TheMenuPausesResumesAndStopsAndPlayerThreeOffersTheRecentWeatherVideos) {
    QWidget window;
    window.resize(480, 300);
    auto* player = new TYoutubeBrowserForm;
    player->Init(&window, 2);
    window.show();
    player->BrowserInit();
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psReady; }));
    ASSERT_TRUE(player->PlayVideo(QStringLiteral("TolvoCam001"), QString(), 30));
    ASSERT_TRUE(WaitFor([&] { return player->IsPlaying(); }));
    // Menu entries are found by their object names, so renaming an action breaks this lookup.
    const auto entry = [&](const char* Name) {
        return player->PopupMenu()->findChild<QAction*>(QString::fromLatin1(Name));
    };
    for (const char* name : {"MenuPlay", "MenuPause", "MenuStop", "MenuClear", "MenuOpenBrowser",
                             "MenuCopyURL", "MenuCopyPicture"})
        EXPECT_TRUE(entry(name)) << name;
    entry("MenuPause")->trigger();
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psPaused; }));
    entry("MenuPlay")->trigger();
    ASSERT_TRUE(WaitFor([&] { return player->IsPlaying(); }));

    // The four newest weather-channel videos (the simulated channel has two), newest first; choosing
    // one plays it.
    const auto expected = GetWniIDList();
    ASSERT_TRUE(expected && expected->size() == 2u);
    bool shown = false;
    // The menu is filled asynchronously, and the callback marks when it has been shown.
    player->RecentWniVideos([&] { shown = true; });
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    const QList<QAction*> recent = player->WniMenu()->actions();
    ASSERT_EQ(recent.size(), 2);
    // Each entry's tooltip begins with the video's title, a space and an opening parenthesis.
    EXPECT_TRUE(recent[0]->toolTip().startsWith((*expected)[0].Title + QStringLiteral(" (")));
    recent[1]->trigger();
    ASSERT_TRUE(WaitFor([&] { return Playing(*player, (*expected)[1].VideoID); }));
    // A weather video chosen from the menu plays at volume 50, not at the 30 of the video it
    // replaced.
    EXPECT_EQ(player->Volume(), 50);

    entry("MenuStop")->trigger();
    ASSERT_TRUE(WaitFor([&] { return player->PlayerState() == TPlayerState::psReady; }));
    // Stop clears the record's ID as well as returning the player to psReady.
    EXPECT_TRUE(player->VideoRec().ID.isEmpty());
}

TEST_F(PlayerTest, TheSpeakerButtonAndTheVolumePopupGoFourSecondsAfterTheLastMouseActivity) {
    QWidget window;
    auto* player = new TYoutubeBrowserForm;
    player->Init(&window, 0);
    window.show();
    EXPECT_FALSE(player->SpeakerButton()->isVisible());
    EXPECT_FALSE(player->VolumePopup()->isVisible());
    player->VolumeGaugeHovered();
    EXPECT_TRUE(player->SpeakerButton()->isVisible());
    player->SpeakerClicked();
    EXPECT_TRUE(player->VolumePopup()->isVisible());
    // The per-second timer: still there 3 s on, gone after 4.
    FClock->AdvanceMs(3000);
    player->OnTimer();
    EXPECT_TRUE(player->SpeakerButton()->isVisible());
    EXPECT_TRUE(player->VolumePopup()->isVisible());
    FClock->AdvanceMs(1500);
    player->OnTimer();
    EXPECT_FALSE(player->SpeakerButton()->isVisible());
    EXPECT_FALSE(player->VolumePopup()->isVisible());
    // The speaker button closes the pop-up it opened.
    player->VolumeGaugeHovered();
    player->SpeakerClicked();
    // A second click on the speaker closes the pop-up opened by the first.
    player->SpeakerClicked();
    EXPECT_FALSE(player->VolumePopup()->isVisible());
    // Without a page there is no browser view yet.
    EXPECT_FALSE(player->Browser());
}

// A player whose EEW level has no video is done with that EEW when it ends, and acts on the next.
TEST_F(PlayerTest, APlayerWithoutVideoForItsLevelIsReadyForTheNextEEW) {
    // The test swaps in a local options store with YouTube turned off for all six levels, so an
    // EEW at nlEstShindo has no video.
    TOptions store;
    Options = &store;
    for (int i = 0; i < 6; ++i)
        store.FOptionsNotification->SetYoutube(i, false);
    QWidget window;
    auto* player = new TYoutubeBrowserForm;
    player->Init(&window, 0);
    int asked = 0;
    // Counts how often the player asks for a camera number.
    player->GetLiveCamNo = [&] {
        ++asked;
        return -1;
    };
    LastNotifyLevel = TNotifyLevel::nlEstShindo;
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    player->AutoStart = true;
    // One tick with AutoStart set during the EEW marks the player as in the EEW and consumes
    // AutoStart, but it does not ask for a camera because the level has no video.
    player->OnTimer();
    EXPECT_TRUE(player->IsEEW());
    EXPECT_FALSE(player->AutoStart);
    EXPECT_EQ(asked, 0);
    ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    // The first tick after the EEW ends clears IsEEW, and the next tick starts nothing.
    player->OnTimer();
    EXPECT_FALSE(player->IsEEW());
    player->OnTimer();
    EXPECT_FALSE(player->IsEEW()) << "nothing starts between EEWs";

    // The next EEW, at a level with video: the player asks for a camera again.
    store.FOptionsNotification->SetYoutube(static_cast<int>(TNotifyLevel::nlEstShindo) - 1, true);
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    player->AutoStart = true;
    player->OnTimer();
    // The player asks for a camera again, which shows the earlier EEW no longer holds it.
    EXPECT_EQ(asked, 1);
    Options = nullptr;
}
