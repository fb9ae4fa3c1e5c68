/*
 * Implements one embedded video player: a control bar (state gauge, label, video button, caption,
 * volume gauge with speaker button and volume pop-up, and a weather-channel button on player 3)
 * above a web view made with the first page. Playback goes through a script gate. PlayVideo looks
 * the video up, reloads the player page when it is not Ready, and LoadVideo calls the page's load
 * script; the page reports back through PlayerReady, PlayerStateChanged and OnError. A one-second
 * demand timer hides the volume controls and runs the EEW cycle: back up the current video, play
 * the nearest camera or the weather live, try the next camera, then restore. Weather-channel
 * lookups run on worker threads and hand their results to the main thread through QueueCall.
 */
#include "YoutubeBrowserForm.h"

#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"
#include "video/SimpleGate.h"
#include "video/VideoSettings.h"
#include "video/VideoSites.h"
#include "video/WebEngineSetup.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/SharedQueues.h"
#include "eew/EEWState.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString VideoHint = QStringLiteral("ビデオを指定（右クリックでメニュー）");
// How long WaitReady turns the event loop waiting for the page's Ready report, in milliseconds.
constexpr int ReadyWaitMs = 16000;
// Seconds without mouse activity after which OnTimer hides the speaker button and the volume
// pop-up.
constexpr int SpeakerHideSec = 4;

// Only the low 24 bits count, padded to six hex digits: 0xFF00CC00 gives "background: #00cc00;".
QString ColourStyle(quint32 Colour) {
    return QStringLiteral("background: #%1;").arg(Colour & 0xFFFFFF, 6, 16, QChar(u'0'));
}

// Calls the given getter on the video options, or returns Fallback when there are none. For
// example, OptionInt(&TOptionsVideo::InitVolume, 50) is 50 without options.
int OptionInt(int (TOptionsVideo::*Get)() const, int Fallback) {
    return Options && Options->FOptionsVideo ? (Options->FOptionsVideo.get()->*Get)() : Fallback;
}

// Whether this EEW's level (or the all-EEW switch) asks for video.
bool VideoForThisEEW() {
    // Without options every EEW gets video. Otherwise notify level L reads notification slot L−1,
    // so level 2 reads Youtube(1), and a level of 0 or less gets none.
    if (!Options) return true;
    if (Options->FOptionsEEW->AutoPlayInAllEEW()) return true;
    const int slot = static_cast<int>(LastNotifyLevel.load()) - 1;
    return slot >= 0 && Options->FOptionsNotification->Youtube(slot);
}

} // namespace

// Indexed by the stored state, which is the page's code plus one: code −1 gives entry 0, code 6
// gives "Ready". Any index outside 0–8 gives an empty string.
QString PlayerStateName(TPlayerState State) {
    static const char* const names[] = {"Unstarted,", "Ended", "Playing", "Paused", "Buffering",
                                        "_4",         "Cued",  "Ready",   "None"};
    const int i = static_cast<int>(State);
    return i >= 0 && i < 9 ? QString::fromLatin1(names[i]) : QString();
}

// Picks the quality sent to the page from the view's height in device pixels. For example, 540
// gives "large", 719.9 also "large", and anything under 360 (including 0 without a view) gives
// "small".
QString QualityForHeight(double DevicePixels) {
    if (DevicePixels >= 720) return QStringLiteral("hd720");
    if (DevicePixels >= 480) return QStringLiteral("large");
    if (DevicePixels >= 360) return QStringLiteral("medium");
    return QStringLiteral("small");
}

TYoutubeBrowserForm::TYoutubeBrowserForm(QWidget* Parent)
    : QWidget(Parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("PlayerLabel"));
    FGauge = new QLabel(this);
    FGauge->setObjectName(QStringLiteral("StateGauge"));
    FGauge->setFixedSize(10, 10);
    FVideoButton = new QToolButton(this);
    FVideoButton->setText(QStringLiteral("ビデオ"));
    FCaption = new QLabel(this);
    FCaption->setObjectName(QStringLiteral("Caption"));
    // A long title must not widen the player beyond its place.
    FCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FVolumeGauge = new QLabel(this);
    FVolumeGauge->setObjectName(QStringLiteral("VolumeGauge"));
    FVolumeGauge->setFixedHeight(6);
    FVolumeGauge->setStyleSheet(ColourStyle(0xFF00CC00));
    FVolumeGauge->setMouseTracking(true);
    FVolumeGauge->installEventFilter(this);
    // The speaker button appears while the pointer is over the volume gauge; it opens the volume
    // pop-up (slider and mute). Both go 4 s after the last mouse activity over them.
    FSpeakerButton = new QToolButton(this);
    FSpeakerButton->setObjectName(QStringLiteral("SpeakerButton"));
    FSpeakerButton->setText(QStringLiteral("🔈"));
    FSpeakerButton->installEventFilter(this);
    FSpeakerButton->hide();
    FVolumePopup = new QWidget(this);
    FVolumePopup->setObjectName(QStringLiteral("VolumePopup"));
    FVolumePopup->installEventFilter(this);
    auto* popupLayout = new QHBoxLayout(FVolumePopup);
    popupLayout->setContentsMargins(0, 0, 0, 0);
    FVolumeBar = new QSlider(Qt::Horizontal, FVolumePopup);
    FVolumeBar->setRange(0, 100);
    FVolumeBar->setFixedWidth(60);
    FMuteButton = new QToolButton(FVolumePopup);
    FMuteButton->setText(QStringLiteral("♪"));
    popupLayout->addWidget(FVolumeBar);
    popupLayout->addWidget(FMuteButton);
    FVolumePopup->hide();
    FWniButton = new QToolButton(this);
    FWniButton->setText(QStringLiteral("WNI"));
    FWniButton->hide();
    bar->addWidget(FGauge);
    bar->addWidget(FLabel);
    bar->addWidget(FVideoButton);
    bar->addWidget(FCaption, 1);
    bar->addWidget(FVolumeGauge);
    bar->addWidget(FSpeakerButton);
    bar->addWidget(FVolumePopup);
    bar->addWidget(FWniButton);
    layout->addLayout(bar);
    // The picture's place: black until the browser view (made with the first page) fills it.
    FVideoArea = new QWidget(this);
    FVideoArea->setObjectName(QStringLiteral("VideoArea"));
    FVideoArea->setAttribute(Qt::WA_StyledBackground);
    FVideoArea->setStyleSheet(QStringLiteral("#VideoArea { background: black; }"));
    auto* videoLayout = new QVBoxLayout(FVideoArea);
    videoLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FVideoArea, 1);
    // At most one tick a second. BrowserInit starts the timer, and ClearWebBrowser stops it.
    FTimer.SetSpacing(1000);
    connect(FVideoButton, &QToolButton::clicked, this, [this] {
        if (OnChooseVideo) OnChooseVideo();
    });
    connect(FVolumeBar, &QSlider::sliderMoved, this,
            [this](int Value) { FVolumeBar->setToolTip(QStringLiteral("音量 %1/100").arg(Value)); });
    // The page hears the volume only when the slider is let go; moving it changes only the
    // tooltip.
    connect(FVolumeBar, &QSlider::sliderReleased, this, [this] { SetVolume(FVolumeBar->value()); });
    connect(FMuteButton, &QToolButton::clicked, this, &TYoutubeBrowserForm::ToggleMute);
    connect(FSpeakerButton, &QToolButton::clicked, this, &TYoutubeBrowserForm::SpeakerClicked);
    // The menu is built before SetPopupMenu connects the handler that pops it up.
    BuildPopupMenu();
    SetPopupMenu();
    FWniMenu = new QMenu(this);
    FWniMenu->setObjectName(QStringLiteral("WniMenu"));
    FWniMenu->setToolTipsVisible(true);
    FWniButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click lists the latest weather lives. The menu pops up only after the worker's list
    // has been put into it on the main thread.
    connect(FWniButton, &QToolButton::customContextMenuRequested, this, [this] {
        RecentWniVideos(
            [this] { FWniMenu->popup(FWniButton->mapToGlobal(QPoint(0, FWniButton->height()))); });
    });
    connect(FWniButton, &QToolButton::clicked, this, [this] {
        // The weather channel's newest live, looked up away from the main thread.
        if (FWniThread.joinable()) FWniThread.join();
        VideoSettings(); // the worker reads what the main thread read last
        FWniThread = std::jthread([this] {
            std::shared_ptr<TVideoRec> rec(GetWniVideoID4().release());
            if (rec)
                QueueCall(this, [this, rec] {
                    PlayVideo(rec->ID, QString(), OptionInt(&TOptionsVideo::InitVolume, 50));
                });
        });
    });
}

TYoutubeBrowserForm::~TYoutubeBrowserForm() {
    // The workers capture this, so they are joined before any member they use is destroyed. The
    // view is deleted before the gate whose page it shows.
    if (FWniThread.joinable()) FWniThread.join();
    if (FWniListThread.joinable()) FWniListThread.join();
    delete FBrowser;
    delete FScriptGate;
}

// Moves the form into AParent, giving the area a zero-margin vertical layout when it has none. The
// label shows the number plus one, and only number 2 (player 3) shows the WNI button.
void TYoutubeBrowserForm::Init(QWidget* AParent, int PlayerNo) {
    try {
        FPlayerNo = PlayerNo;
        FLabel->setText(QStringLiteral("Player %1").arg(PlayerNo + 1));
        FWniButton->setVisible(PlayerNo == 2);
        if (AParent) {
            setParent(AParent);
            if (!AParent->layout()) {
                auto* host = new QVBoxLayout(AParent);
                host->setContentsMargins(0, 0, 0, 0);
            }
            AParent->layout()->addWidget(this);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TYoutubeBrowserForm.Init"), QString::fromUtf8(e.what()));
    }
}

// Without a home site there is nothing to load. A refused web engine is logged only once per
// player.
bool TYoutubeBrowserForm::HasPage() {
    if (VideoSites().HomeSite.isEmpty()) return false;
    if (WebEngineUsable()) return true;
    if (!FEngineRefusedLogged) {
        FEngineRefusedLogged = true;
        AddLog(TLogType::ltInfo, QStringLiteral("TYoutubeBrowserForm.Init"),
               QStringLiteral("web pages are off (root without the browser sandbox): no player %1")
                   .arg(FPlayerNo + 1));
    }
    return false;
}

bool TYoutubeBrowserForm::CreateBrowser() {
    // The web engine (its profile, processes and threads) starts with the first view: only once
    // there is a page to show, so that a program without a home site never pays for it.
    if (FBrowser) return true;
    if (!HasPage()) return false;
    // The gate is made first because the view shows the gate's page. The view goes into the black
    // video area's layout to fill it.
    FScriptGate = new TSimpleGate(this, nullptr, QStringLiteral("appcal"), FPlayerNo);
    FBrowser = new QWebEngineView(FVideoArea);
    FBrowser->setPage(FScriptGate->Page());
    FVideoArea->layout()->addWidget(FBrowser);
    return true;
}

// Resets the player to empty and reloads the player page; state 7 is stored as "None" until the
// page's Ready report. The view is shown before loading in case ClearWebBrowser left it blank.
void TYoutubeBrowserForm::BrowserInit() {
    try {
        FPendingVolume = -1;
        FMuted = false;
        FIsGateBusy = false;
        FCaption->clear();
        FVideoRec = TVideoRec{};
        PlayerStateChanged(7);
        if (CreateBrowser()) {
            FBrowser->show();
            FBrowser->setUrl(QUrl(HomeSiteURL(QStringLiteral("tolvo/Youtube_v5.html"))));
        }
        // Set and the video button enabled even when no view could be made, so the user can still
        // choose a video.
        FBrowserInited = true;
        FVideoButton->setEnabled(true);
        FVolume = 0;
        FLastLoadTime = 0;
        FVideoLoaded = false;
        FTimer.Start();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TYoutubeBrowserForm.SetPlayerNo"), QString::fromUtf8(e.what()));
    }
}

// Unlike BrowserInit, the timer stops and the view is left blank instead of showing the player
// page. The next PlayVideo reloads the page, because the state is no longer Ready.
void TYoutubeBrowserForm::ClearWebBrowser() {
    FTimer.Stop();
    FPendingVolume = -1;
    FMuted = FIsGateBusy = FVideoLoaded = FIsEEW = false;
    FCaption->clear();
    FVideoRec = TVideoRec{};
    PlayerStateChanged(7);
    if (FBrowser) FBrowser->setUrl(QUrl(QStringLiteral("about:blank")));
    FBrowserInited = false;
}

void TYoutubeBrowserForm::StopVideo() {
    // A page already Ready has no video to stop, so it is not reloaded.
    if (FPlayerState != TPlayerState::psReady) BrowserInit();
}

// Turns the event loop in 10 ms slices for up to 16 s, ending early when the application is
// terminating. Timer ticks can run inside this wait, which OnTimer guards against. The result is
// whether the page reported Ready.
bool TYoutubeBrowserForm::WaitReady() {
    // A steady deadline: the page's readiness is real time, whatever the program's clock does.
    QDeadlineTimer deadline(ReadyWaitMs);
    while (FPlayerState != TPlayerState::psReady && !deadline.hasExpired() && !AppTerminating)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return FPlayerState == TPlayerState::psReady;
}

bool TYoutubeBrowserForm::PlayVideo(const QString& VideoID, const QString& Keyword, int Volume) {
    if (!HasPage()) return false;
    try {
        // The video is looked up before the page is reloaded: a video that cannot be played leaves
        // the player as it is.
        QString id = VideoID;
        // A 24-character ID starting with "UC" is resolved to a live video by Keyword. An
        // unresolved ID then fails the oEmbed lookup, and the method returns false.
        if (id.size() == 24 && id.startsWith(QStringLiteral("UC"))) id = GetLiveVideoID(id, Keyword);
        PVideoRec info = GetVideoInfo_oembed(id);
        if (!info) return false;
        if (FPlayerState != TPlayerState::psReady) {
            BrowserInit();
            WaitReady();
        }
        FVideoRec = *info;
        // The time stamp is the moment playback was started, for the OnPlayed history.
        FVideoRec.DateTime = NowJST();
        // A page still loading after the wait (a busy machine) may lose the load script: the video is
        // loaded again once the page reports ready.
        const bool ready = FPlayerState == TPlayerState::psReady;
        LoadVideo(FVideoRec.ID, FVideoRec.Title, Volume);
        // For example, the page is still "None" after 16 s: the load is sent now and the volume
        // kept. The Ready report (case 6) then loads the video again at that volume, while a
        // report of any other state clears it.
        FPendingVolume = ready ? -1 : Volume;
        if (OnPlayed) OnPlayed(FVideoRec);
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TYoutubeBrowserForm.PlayVideo"), QString::fromUtf8(e.what()));
        return false;
    }
}

void TYoutubeBrowserForm::LoadVideo(const QString& ID, const QString& Title, int Volume) {
    try {
        // The Backup fields are cleared by every load.
        BackupID.clear();
        BackupTitle.clear();
        BackupVolume = 0;
        // FIsGateBusy refuses a second load or volume call while one is being sent. Every exit
        // below, including the catch, sets it back.
        if (FIsGateBusy || !FScriptGate) return;
        FMuted = false;
        FMuteButton->setText(QStringLiteral("♪"));
        SetVolumeDisplay(Volume);
        FCaption->setText(Title);
        FIsGateBusy = true;
        // The height in device pixels chooses the quality. Without a view it is 0, giving "small".
        const double height = FBrowser ? FBrowser->height() * FBrowser->devicePixelRatioF() : 0;
        // The ID goes into the page's script: only the characters video IDs are made of.
        static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
        // For example, "abc_DEF-9" passes. An ID with quotes, spaces or over 64 characters is
        // refused and logged, cut to 80 characters.
        if (!idForm.match(ID).hasMatch()) {
            AddErrorLog(QStringLiteral("TLiveCtrl.LoadVideo"),
                        QStringLiteral("not a video ID: %1").arg(ID.left(80)));
            FIsGateBusy = false;
            return;
        }
        // For ID "abc", volume 30 and a 720-pixel view, the script is
        // loadVideo_Player("abc",30,"hd720").
        FScriptGate->CallScript(QStringLiteral("loadVideo_Player(\"%1\",%2,\"%3\")")
                                    .arg(ID, QString::number(Volume), QualityForHeight(height)));
        FVideoLoaded = true;
        // RetryNextCamera measures the time since this load.
        FLastLoadTime = NowJST();
        if (DebugMode) AddLog(TLogType::ltInfo, QStringLiteral("Play(%1)").arg(FPlayerNo), ID + u':' + Title);
        FIsGateBusy = false;
    } catch (const std::exception& e) {
        FIsGateBusy = false;
        AddErrorLog(QStringLiteral("TLiveCtrl.LoadVideo"), QString::fromUtf8(e.what()));
    }
}

void TYoutubeBrowserForm::SetVolumeDisplay(int Volume) {
    // Two pixels per full ten of volume, at least one: 45 gives 8 px, and 5 gives 0, raised to 1.
    // FVolume is what BeginEEW and Reset take as the current volume.
    FVolumeGauge->setFixedWidth(std::max(1, (Volume / 10) * 2));
    FVolume = Volume;
    FVolumeGauge->setToolTip(QStringLiteral("音量 %1/100").arg(Volume));
    FVolumeBar->setValue(Volume);
}

void TYoutubeBrowserForm::SetVolume(int Volume) {
    if (FIsGateBusy || !FScriptGate) return;
    // Out-of-range values are pulled in, so 150 becomes 100.
    Volume = std::clamp(Volume, 0, 100);
    FScriptGate->CallScript(QStringLiteral("Do_setVolume_Player(%1)").arg(Volume));
    SetVolumeDisplay(Volume);
}

void TYoutubeBrowserForm::ToggleMute() {
    // Only a playing or paused video can be muted.
    if (FIsGateBusy || !FScriptGate ||
        (FPlayerState != TPlayerState::psPlaying && FPlayerState != TPlayerState::psPaused))
        return;
    QPointer<TYoutubeBrowserForm> self(this);
    // The page answers with its mute state, "True" meaning muted. The QPointer drops an answer
    // arriving after the form is gone.
    FScriptGate->CallScript(QStringLiteral("Do_toggleMute_Player()"), [self](const QString& Answer) {
        if (!self) return;
        self->FMuted = Answer == QStringLiteral("True");
        self->FMuteButton->setText(self->FMuted ? QStringLiteral("✕♪") : QStringLiteral("♪"));
    });
    FVolumePopup->hide();
}

void TYoutubeBrowserForm::Pause() {
    // Pause acts only while playing, and Resume only when not playing, both on a loaded video.
    if (FScriptGate && FVideoLoaded && IsPlaying()) FScriptGate->CallScript(QStringLiteral("pauseVideo()"));
}

void TYoutubeBrowserForm::Resume() {
    if (FScriptGate && FVideoLoaded && !IsPlaying()) FScriptGate->CallScript(QStringLiteral("playVideo()"));
}

void TYoutubeBrowserForm::SetGauge(quint32 Colour, const QString& Hint) {
    FGauge->setStyleSheet(ColourStyle(Colour));
    FVideoButton->setToolTip(Hint);
}

void TYoutubeBrowserForm::PlayerReady() {
    // Code 6 is stored as "Ready", which WaitReady and PlayVideo look for.
    PlayerStateChanged(6);
}

void TYoutubeBrowserForm::PlayerStateChanged(int State) {
    const TPlayerState previous = FPlayerState;
    // Any report of the video's own states means the load script arrived.
    const int pending = FPendingVolume;
    // The page's code is stored plus one and clamped to 0–8. For example, 1 becomes "Playing", 6
    // "Ready", 7 "None", and 99 also becomes 8. Code 7 comes from this form's own resets, not from
    // the page, so it keeps the pending volume.
    if (State != 7) FPendingVolume = -1;
    FPlayerState = static_cast<TPlayerState>(std::clamp(State + 1, 0, 8));
    const QString hint = VideoHint + u'\n';
    switch (State) {
    case 0:
        // On player 3, a weather live that ends while playing shows a caption. One second later
        // the WNI button is clicked, which fetches and plays the newest live.
        if (FPlayerNo == 2 && previous == TPlayerState::psPlaying && IsWniLiveTitle(FVideoRec.Title)) {
            FCaption->setText(QStringLiteral("WNI ライブ 更新中"));
            QTimer::singleShot(1000, this, [this] { FWniButton->click(); });
        }
        SetGauge(0xFFC0C0C0, hint + PlayerStateName(FPlayerState));
        break;
    case 1:
        SetGauge(0xFF00CC00, hint + PlayerStateName(FPlayerState));
        break;
    case 2:
        SetGauge(0xFFFFA500, hint + PlayerStateName(FPlayerState));
        break;
    case 3:
    case 5:
        SetGauge(0xFFC0C0C0, hint + PlayerStateName(FPlayerState));
        break;
    case -1:
        SetGauge(0xFFD3D3D3, hint + PlayerStateName(FPlayerState));
        break;
    case 6:
        SetGauge(0xFF0000FF, hint + QStringLiteral("Ready"));
        FLabel->setStyleSheet(QStringLiteral("color: #0000ff;"));
        // A load sent before the page was ready is sent again with the volume PlayVideo kept.
        if (pending >= 0 && !FVideoRec.ID.isEmpty()) LoadVideo(FVideoRec.ID, FVideoRec.Title, pending);
        break;
    case 7:
        SetGauge(0xFFFFFFFF, QString());
        FLabel->setStyleSheet(QStringLiteral("color: #808080;"));
        break;
    // Codes with no case, such as 4, show red with the raw number.
    default:
        SetGauge(0xFFFF0000, hint + QString::number(State));
        FLabel->setStyleSheet(QStringLiteral("color: #ff0000;"));
        break;
    }
    emit StateChanged(State);
}

// Any page error is logged with the player number and video ID, and the page is reloaded, leaving
// the player empty.
void TYoutubeBrowserForm::OnError(int Code) {
    AddLog(TLogType::ltInfo, QStringLiteral("TYoutubeBrowserForm.OnError"),
           QStringLiteral("player %1: error %2 (%3)").arg(FPlayerNo + 1).arg(Code).arg(FVideoRec.ID));
    BrowserInit();
}

void TYoutubeBrowserForm::VolumeGaugeHovered() {
    // Hovering restarts the four-second count and wakes the timer so that it can hide the button
    // later.
    FSpeakerBaseOpen = NowJST();
    FSpeakerButton->show();
    FTimer.Request();
}

void TYoutubeBrowserForm::SpeakerClicked() {
    // Both times are renewed, so the pop-up stays at least four seconds from the click.
    FSpeakerBaseOpen = FSpeakerBaseOpen2 = NowJST();
    FVolumePopup->setVisible(!FVolumePopup->isVisible());
    FTimer.Request();
}

bool TYoutubeBrowserForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Only entering, moving and pressing count as activity. The base result is returned, so the
    // events still reach the widgets.
    const bool activity = Event->type() == QEvent::Enter || Event->type() == QEvent::MouseMove ||
                          Event->type() == QEvent::MouseButtonPress;
    if (activity) {
        if (Watched == FVolumeGauge) VolumeGaugeHovered();
        if (Watched == FSpeakerButton) FSpeakerBaseOpen = NowJST();
        if (Watched == FVolumePopup) FSpeakerBaseOpen2 = NowJST();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TYoutubeBrowserForm::OnTimer() {
    // A tick that loads a page waits for it with the event loop turning, and the reload starts the
    // timer again: a tick arriving inside that wait would begin the EEW a second time (clearing the
    // backup just made and taking the next camera).
    if (FInTimer) return;
    FInTimer = true;
    const TDateTime now = NowJST();
    // For example, after 5 s without activity the speaker button goes. The pop-up stays while
    // either the button or the pop-up had activity within the last 4 s.
    if (FSpeakerButton->isVisible() && now - FSpeakerBaseOpen > SpeakerHideSec * OneSecond)
        FSpeakerButton->hide();
    if (FVolumePopup->isVisible() &&
        now - std::max(FSpeakerBaseOpen, FSpeakerBaseOpen2) > SpeakerHideSec * OneSecond)
        FVolumePopup->hide();
    // Only one step per tick, in this order: a pending start begins the EEW; an EEW that has ended
    // is restored; otherwise players 1 and 2 move to the next camera while the EEW lasts and
    // nothing plays.
    if (AutoStart && !FIsEEW) {
        BeginEEW();
    } else if (FIsEEW && !IsActiveEvent(TActiveEvent::aeEEW)) {
        RestoreAfterEEW();
    } else if (FPlayerNo < 2 && IsActiveEvent(TActiveEvent::aeEEW) && FIsEEW && FLoadedInEEW &&
               !IsPlaying()) {
        RetryNextCamera();
    }
    FInTimer = false;
    // While terminating, no further tick is scheduled.
    if (AppTerminating) return;
    // A page reloaded in this tick stopped the timer: the ticks go on all the same.
    if (!FTimer.Started()) FTimer.Start();
    // Ticks keep coming while an EEW or a request is pending or a volume control is shown;
    // otherwise they wait for a Request.
    const bool watching = AutoStart || FIsEEW || FSpeakerButton->isVisible() || FVolumePopup->isVisible();
    if (watching) FTimer.RunWithin(0);
}

void TYoutubeBrowserForm::StartEEWVideo() {
    // The next tick finds AutoStart set and calls BeginEEW.
    AutoStart = true;
    FTimer.Request();
}

void TYoutubeBrowserForm::BeginEEW() {
    if (!VideoForThisEEW()) {
        // No video for this EEW: the request is used up, so it cannot start one once the EEW is over.
        FIsEEW = true;
        AutoStart = false;
        return;
    }
    if (FPlayerNo == 2) {
        BeginWniEEW();
        return;
    }
    if (!GetLiveCamNo) return;
    // Only a playing video is backed up. With nothing playing, the start time is also cleared, and
    // only a successful camera sets it again.
    if (IsPlaying()) {
        FBackupVideoIDinEEW = FVideoRec.ID;
        FBackupVolumeinEEW = FVolume;
    } else {
        FBackupVideoIDinEEW.clear();
        FPlayByEEWStartTime = 0;
    }
    // If the camera fails, FIsEEW stays false and AutoStart stays set, so the next tick calls
    // BeginEEW again and takes the next camera.
    PlayCamera(GetLiveCamNo());
}

bool TYoutubeBrowserForm::PlayCamera(int CamNo) {
    // The number must index LiveCamList. A 24-character ID is resolved with the camera's Key, and
    // an unresolved one fails.
    if (CamNo < 0 || !LiveCamList || CamNo >= static_cast<int>(LiveCamList->size())) return false;
    const TLiveCamRec& cam = *(*LiveCamList)[static_cast<std::size_t>(CamNo)];
    QString id = cam.VideoID;
    if (id.size() == 24) id = GetLiveVideoID(id, cam.Key);
    if (id.isEmpty()) return false;
    // Cameras play at the EEW volume for players 1 and 2, 10 without options.
    const bool played = PlayVideo(id, QString(), OptionInt(&TOptionsVideo::InitVolumeInEEW01, 10));
    // Success ends the request and records the start time that RestoreAfterEEW counts from;
    // failure leaves the player out of the EEW.
    FIsEEW = played;
    if (played) {
        FPlayByEEWStartTime = NowJST();
        FLoadedInEEW = true;
        AutoStart = false;
    }
    return played;
}

void TYoutubeBrowserForm::BeginWniEEW() {
    // The request is used up at once. If the lookup finds nothing, the player keeps what it shows
    // and is not in the EEW.
    AutoStart = false;
    if (FWniThread.joinable()) FWniThread.join();
    VideoSettings(); // the worker reads what the main thread read last
    FWniThread = std::jthread([this] {
        std::shared_ptr<TVideoRec> rec(GetWniVideoID4().release());
        if (!rec) return;
        QueueCall(this, [this, rec] {
            // The EEW's video is known only now: the ticks watch it from here.
            FTimer.Request();
            const bool force = Options && Options->FOptionsVideo->WniForceLoadInEEW();
            // The same live already playing, without a forced reload, is kept and only marked as
            // in the EEW.
            if (IsPlaying() && FVideoRec.ID == rec->ID && !force) {
                FIsEEW = true;
                return;
            }
            if (IsPlaying()) {
                FBackupVideoIDinEEW = FVideoRec.ID;
                FBackupVolumeinEEW = FVolume;
            } else {
                FBackupVideoIDinEEW.clear();
            }
            // The weather live plays at its own EEW volume, 40 without options.
            FIsEEW = PlayVideo(rec->ID, QString(), OptionInt(&TOptionsVideo::InitVolumeInEEW2, 40));
            if (FIsEEW) FPlayByEEWStartTime = NowJST();
        });
    });
}

void TYoutubeBrowserForm::RestoreAfterEEW() {
    // A player that started nothing for the EEW (its level has no video, or it kept the weather live
    // it already showed) is done with it at once, so that the next EEW finds it ready again.
    if (FPlayByEEWStartTime <= 0) {
        FIsEEW = false;
        FLoadedInEEW = false;
        FBackupVideoIDinEEW.clear();
        FBackupVolumeinEEW = 0;
        return;
    }
    const int minutes = OptionInt(&TOptionsVideo::EEWPlayDuration, 2);
    // TDateTime counts days, so the minutes are divided by 1440. With the default 2, the restore
    // waits until 2 minutes after the EEW video started, and earlier ticks return here.
    if (!(FPlayByEEWStartTime > 0 && FPlayByEEWStartTime + minutes / 1440.0 < NowJST())) return;
    FIsEEW = false;
    FLoadedInEEW = false;
    FPlayByEEWStartTime = 0;
    const QString id = FBackupVideoIDinEEW;
    const int volume = FBackupVolumeinEEW;
    FBackupVideoIDinEEW.clear();
    FBackupVolumeinEEW = 0;
    // The earlier video plays again at its backed-up volume. Without one, the page is reloaded and
    // the player left empty.
    if (!id.isEmpty())
        PlayVideo(id, QString(), volume);
    else
        BrowserInit();
}

void TYoutubeBrowserForm::RetryNextCamera() {
    if (!GetLiveCamNo) return;
    // Whole seconds since the last load; the small epsilon keeps a value such as 9.9999999 s from
    // flooring to 9.
    const double seconds = std::floor((NowJST() - FLastLoadTime) * 86400.0 + 1e-6);
    const int timeout = OptionInt(&TOptionsVideo::LiveRetryTimeout, 10);
    // Retries only between the timeout (10 s without options) and 60 s. For example, 12 s moves to
    // the next camera, while 75 s gives up.
    if (seconds < timeout || seconds > 60) return;
    PlayCamera(GetLiveCamNo());
}

void TYoutubeBrowserForm::Reset() {
    // The ID and volume are read before BrowserInit clears them. The page must be Ready before the
    // same video is loaded again.
    if (IsPlaying()) {
        const QString id = FVideoRec.ID;
        const int volume = FVolume;
        BrowserInit();
        WaitReady();
        PlayVideo(id, QString(), volume);
    } else {
        BrowserInit();
    }
    SetPopupMenu();
}

void TYoutubeBrowserForm::BuildPopupMenu() {
    FPopupMenu = new QMenu(this);
    FPopupMenu->setObjectName(QStringLiteral("PopupMenu1"));
    // Each action's work runs inside try/catch, and a failure is logged under the action's name
    // followed by "Click".
    const auto add = [this](const char* Name, const QString& Text, std::function<void()> Work) {
        QAction* action = FPopupMenu->addAction(Text);
        action->setObjectName(QString::fromLatin1(Name));
        connect(action, &QAction::triggered, this, [Name, Work = std::move(Work)] {
            try {
                Work();
            } catch (const std::exception& e) {
                AddErrorLog(QStringLiteral("TYoutubeBrowserForm.") + QString::fromLatin1(Name) +
                                QStringLiteral("Click"),
                            QString::fromUtf8(e.what()));
            }
        });
    };
    add("MenuPlay", QStringLiteral("再生"), [this] { Resume(); });
    add("MenuPause", QStringLiteral("一時停止"), [this] { Pause(); });
    add("MenuStop", QStringLiteral("停止"), [this] { BrowserInit(); });
    add("MenuClear", QStringLiteral("ブラウザをクリア"), [this] { ClearWebBrowser(); });
    FPopupMenu->addSeparator();
    add("MenuOpenBrowser", QStringLiteral("既定のブラウザで視聴"), [this] {
        // Opens the video's short link in the default browser, only while a video is playing.
        if (IsPlaying() && !FVideoRec.ID.isEmpty()) QDesktopServices::openUrl(QUrl(ShortLink()));
    });
    add("MenuCopyURL", QStringLiteral("URLをコピー"), [this] {
        if (!FVideoRec.ID.isEmpty()) QGuiApplication::clipboard()->setText(ShortLink());
    });
    add("MenuCopyPicture", QStringLiteral("画像をコピー"), [this] {
        if (FBrowser) QGuiApplication::clipboard()->setImage(FBrowser->grab().toImage());
    });
}

void TYoutubeBrowserForm::SetPopupMenu() {
    FVideoButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // Old handlers are disconnected first, so repeated calls (Reset) do not stack up and open the
    // menu more than once.
    disconnect(FVideoButton, &QToolButton::customContextMenuRequested, this, nullptr);
    connect(FVideoButton, &QToolButton::customContextMenuRequested, this,
            [this](const QPoint& Pos) { FPopupMenu->popup(FVideoButton->mapToGlobal(Pos)); });
}

QString TYoutubeBrowserForm::ShortLink() const {
    return QStringLiteral("https://youtu.be/") + FVideoRec.ID;
}

void TYoutubeBrowserForm::RecentWniVideos(std::function<void()> Shown) {
    if (FWniListThread.joinable()) FWniListThread.join();
    // The option is read on the main thread before the worker starts. The worker only calls the
    // lookup.
    const bool withChannel =
        VideoSettings().WniWithChannelID; // the worker reads what the main thread read last
    FWniListThread = std::jthread([this, withChannel, Shown = std::move(Shown)] {
        std::optional<std::vector<TWniIdRec>> found = withChannel ? GetWniIDList1() : GetWniIDList();
        // A failed lookup becomes an empty list, so the menu is still rebuilt and shown, empty.
        auto list =
            std::make_shared<std::vector<TWniIdRec>>(found ? std::move(*found) : std::vector<TWniIdRec>{});
        QueueCall(this, [this, list, Shown] {
            try {
                FWniMenu->clear();
                // At most the first four lives, each labelled with its time and playing its video
                // at InitVolume (50 without options).
                for (std::size_t i = 0; i < list->size() && i < 4; ++i) {
                    const TWniIdRec& rec = (*list)[i];
                    const QString when = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), rec.DateTime);
                    QAction* action = FWniMenu->addAction(when);
                    action->setToolTip(rec.Title + QStringLiteral(" (") + when + u')');
                    const QString id = rec.VideoID;
                    connect(action, &QAction::triggered, this, [this, id] {
                        try {
                            PlayVideo(id, QString(), OptionInt(&TOptionsVideo::InitVolume, 50));
                        } catch (const std::exception& e) {
                            AddErrorLog(QStringLiteral("TYoutubeBrowserForm.BtnWNIVideoClick"),
                                        QString::fromUtf8(e.what()));
                        }
                    });
                }
                // Shown runs after the menu is filled, which is how the WNI button's handler pops
                // it up.
                if (Shown) Shown();
            } catch (const std::exception& e) {
                AddErrorLog(QStringLiteral("TYoutubeBrowserForm.BtnWeatherNewsMouseDown"),
                            QString::fromUtf8(e.what()));
            }
        });
    });
}
