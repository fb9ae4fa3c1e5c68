#include "VideoTestSupport.h"

#include "video/LiveCamList.h"
#include "video/forms/LiveCtrlForm.h"
#include "video/forms/ManageLiveCamForm.h"
#include "video/forms/PlayerCtrl.h"
#include "video/forms/YoutubeBrowserForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Platform.h"
#include "posting/forms/TwitterAuthorizeForm.h"
#include "shell/HomeSite.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/MainForm.h"
#include "video/forms/BrowserForm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace {

// The real main window, offscreen, with its monitor and EEW workers unstarted: what it does with the
// three players and the two video windows.
class MainWindowVideoTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        ResetPlatformState();
    }
    void TearDown() override {
        FForm.reset();
        Options = nullptr;
        FOptions.reset();
        TVideoSimTest::TearDown();
    }
    void Start(bool CheckVersion = false) {
        TMainFormSetup setup;
        setup.Monitor.Pipeline.StartThreads = false;
        setup.Monitor.CreateEEW = false;
        setup.StartJma = false;
        setup.CheckVersion = CheckVersion;
        FForm = std::make_unique<TMainForm>(setup);
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        FForm->show();
        for (int i = 0; i < 50 && !FForm->FirstActivationDone(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(FForm->FirstActivationDone());
        ASSERT_TRUE(FForm->PlayerCtrl() && FForm->LiveCtrlForm() && FForm->ManageLiveCamForm());
    }
    QWidget* Base(const char* Name) const { return FForm->findChild<QWidget*>(QString::fromLatin1(Name)); }
    QAction* MenuEntry(QMenu* Menu, const QString& Text) const {
        for (QAction* action : Menu->actions())
            if (action->text() == Text) return action;
        return nullptr;
    }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TMainForm> FForm;
};

} // namespace

TEST_F(MainWindowVideoTest, WithoutAHomeSiteThereAreNoPlayersOnScreenAndNoWebEngine) {
    TVideoSites sites;
    sites.HomeSite.clear();
    SetVideoSites(sites);
    Start();
    // The controller's ticks (its fourth loads the pages) find no page to load.
    for (int i = 0; i < 6; ++i)
        FForm->PlayerCtrl()->OnPlayerTimer();
    EXPECT_TRUE(FForm->findChildren<QWebEngineView*>().isEmpty());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(FForm->PlayerCtrl()->YoutubeBrowser(i)->Gate());
        EXPECT_FALSE(
            FForm->PlayerCtrl()->YoutubeBrowser(i)->PlayVideo(QStringLiteral("TolvoCam001"), QString(), 50));
    }
    for (const char* name : {"Player0Base", "Player1Base", "Player2Base", "HistoryBase"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Base(name));
        EXPECT_FALSE(Base(name)->isVisible());
    }
    // The video windows are there all the same: the selection window lists the history and cameras.
    FForm->TrayMenuClick(TMenuTag::mtVideoManage);
    EXPECT_TRUE(FForm->LiveCtrlForm()->isVisible());
}

// The version check's hourly round also checks the camera catalogue: a newer one empties the camera
// list the video selection window shows ("各地ライブ"), as the catalogue's own update does.
TEST_F(MainWindowVideoTest, TheVersionChecksRoundLetsTheCameraListGoWhenANewerCatalogueCame) {
    StartSim(false);
    SetHomeSiteURL(FSim->BaseURL());
    Start(true);
    ASSERT_TRUE(WaitFor([&] { return FForm->LiveCamListCheck()->Rounds() >= 1; }));
    TLiveCtrlForm* videos = FForm->LiveCtrlForm();
    videos->ShowCameras();
    EXPECT_EQ(videos->List()->count(), 24);
    // The version check starts with the window's deferred start-up work.
    ASSERT_TRUE(WaitFor([&] { return FForm->AboutForm() && FForm->AboutForm()->AppVersion(); }));
    // The same catalogue again changes nothing; one newer than what is installed is taken.
    FForm->AboutForm()->AppVersion()->GetVideoData();
    EXPECT_EQ(videos->List()->count(), 24);
    LiveCamListVersion = 0;
    FForm->AboutForm()->AppVersion()->GetVideoData();
    EXPECT_EQ(videos->List()->count(), 0);
    SetHomeSiteURL(QString());
}

// A video chosen for the test post plays in the local-video window; what that window measures and
// its picture come back to the authorisation window's size label and preview.
TEST_F(MainWindowVideoTest, AVideoForTheTestPostPlaysInTheLocalVideoWindow) {
    Start();
    const QString video = AppDir + QStringLiteral("/clip.mp4");
    QFile file(video);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'v'));
    file.close();
    FForm->ShowTwitterAuthorizeForm();
    TTwitterAuthorizeForm* auth = FForm->TwitterAuthorizeForm();
    ASSERT_TRUE(auth);
    int systemPlayer = 0;
    auth->OpenUrl = [&systemPlayer](const QString&) { return ++systemPlayer > 0; };
    auth->ChooseFile = [&video] { return video; };
    auth->ChooseMedia();
    EXPECT_EQ(systemPlayer, 0);
    TBrowserForm* player = FForm->VideoBrowser();
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isVisible());
    EXPECT_EQ(player->UrlLine()->text(), TBrowserForm::LocalVideoFile());
    QFile page(TBrowserForm::LocalVideoFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("file://") + video));
    player->VideoMetaData(QStringLiteral("12.5_1280_720"));
    EXPECT_EQ(auth->SizeLabel()->text(), QStringLiteral("Size=2.0KB, Len=12.5s, W=1280, H=720"));
    EXPECT_FALSE(auth->PreviewLabel()->pixmap().isNull());
}

TEST_F(MainWindowVideoTest, PlayersHaveTheirPlacesTheMenusOpenTheVideoWindowsAndPlaysFillTheHistory) {
    StartSim(false);
    Start();
    // The shipped catalogue (116 cameras) is replaced by the home site's newer one at start.
    ASSERT_TRUE(FForm->LiveCamListCheck());
    ASSERT_TRUE(WaitFor([&] { return FForm->LiveCamListCheck()->Rounds() >= 1; }));
    ASSERT_TRUE(LiveCamList);
    EXPECT_EQ(LiveCamList->size(), 24u);
    QWidget* map = FForm->findChild<QWidget*>(QStringLiteral("PaintBox2"));
    QWidget* left = FForm->findChild<QWidget*>(QStringLiteral("LeftBase"));
    ASSERT_TRUE(map && left);
    // The three players over the map, apart from each other and from the map's own boxes; the play
    // history under the information block; the window keeps its size.
    std::vector<QRect> taken;
    for (const char* name : {"IndexPanel", "LocationState"})
        if (QWidget* box = FForm->findChild<QWidget*>(QString::fromLatin1(name)))
            taken.emplace_back(box->mapTo(map, QPoint(0, 0)), box->size());
    ASSERT_EQ(taken.size(), 2u);
    const char* bases[] = {"Player0Base", "Player1Base", "Player2Base"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(bases[i]);
        QWidget* base = Base(bases[i]);
        ASSERT_TRUE(base);
        EXPECT_TRUE(base->isVisible());
        EXPECT_TRUE(map->isAncestorOf(base));
        EXPECT_EQ(FForm->PlayerCtrl()->YoutubeBrowser(i)->parentWidget(), base);
        const QRect place(base->mapTo(map, QPoint(0, 0)), base->size());
        EXPECT_TRUE(map->rect().contains(place));
        for (const QRect& other : taken)
            EXPECT_FALSE(place.intersects(other)) << other.x() << "," << other.y();
        taken.push_back(place);
    }
    QWidget* history = Base("HistoryBase");
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(left->isAncestorOf(history));
    EXPECT_EQ(FForm->size(), QSize(1280, 720));

    // The MENU's entries and the tray's "ビデオ管理" open the two video windows.
    QAction* select = MenuEntry(FForm->MainMenu(), QStringLiteral("Youtubeビデオ選択"));
    QAction* manage = MenuEntry(FForm->MainMenu(), QStringLiteral("ライブビデオの管理"));
    ASSERT_TRUE(select && manage);
    select->trigger();
    EXPECT_TRUE(FForm->LiveCtrlForm()->isVisible());
    FForm->LiveCtrlForm()->hide();
    manage->trigger();
    EXPECT_TRUE(FForm->ManageLiveCamForm()->isVisible());
    FForm->ManageLiveCamForm()->hide();
    QAction* tray = MenuEntry(FForm->TrayMenu(), QStringLiteral("ビデオ管理"));
    ASSERT_TRUE(tray);
    const QList<QAction*> trayEntries = FForm->TrayMenu()->actions();
    EXPECT_EQ(trayEntries.indexOf(tray) + 1,
              trayEntries.indexOf(MenuEntry(FForm->TrayMenu(), QStringLiteral("訓練"))));
    tray->trigger();
    EXPECT_TRUE(FForm->LiveCtrlForm()->isVisible());
    FForm->LiveCtrlForm()->hide();

    // A video played from the selection window on player 3 shows there and enters the history list.
    TYoutubeBrowserForm& three = *FForm->PlayerCtrl()->YoutubeBrowser(2);
    ASSERT_TRUE(WaitFor([&] { return three.PlayerState() == TPlayerState::psReady; }));
    ASSERT_TRUE(FForm->LiveCtrlForm()->OnPlay(2, QStringLiteral("TolvoCam001"), QString(), 30));
    ASSERT_TRUE(WaitFor([&] { return three.IsPlaying(); }));
    ASSERT_EQ(FForm->HistoryList()->count(), 1);
    EXPECT_TRUE(
        FForm->HistoryList()->item(0)->text().startsWith(QStringLiteral("【ライブカメラ】北海道 札幌市\n")));
    const QRgb colour = SimVideoColor(QStringLiteral("TolvoCam001"));
    const auto pictureColour = [&] {
        const QImage shot = FForm->grab().toImage();
        return shot.pixel(three.Browser()->mapTo(FForm.get(), QPoint(15, 15)));
    };
    ASSERT_TRUE(WaitFor([&] {
        const QRgb c = pictureColour();
        return std::abs(qRed(c) - qRed(colour)) < 16 && std::abs(qGreen(c) - qGreen(colour)) < 16 &&
               std::abs(qBlue(c) - qBlue(colour)) < 16;
    }));
    FForm->grab().save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/main_window_players.png"));
}
