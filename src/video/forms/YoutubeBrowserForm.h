#pragma once

#include "core/DemandTimer.h"
#include "video/VideoTypes.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <thread>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class QWebEngineView;
class TSimpleGate;

// The player state as the page reports it (the page's number + 1), then the program's own two.
enum class TPlayerState : int {
    psUnstarted,
    psEnded,
    psPlaying,
    psPaused,
    psBuffering,
    ps_4,
    psCued,
    psReady,
    psNone
};
QString PlayerStateName(TPlayerState State);

// Quality asked of the player for a browser DevicePixels high.
QString QualityForHeight(double DevicePixels);

// One of the three embedded video players: our player page in a browser, driven through a script gate
// whose tag is the player number. Main thread.
class TYoutubeBrowserForm final : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("TolvoGateMethods", "PlayerReady,PlayerStateChanged,OnError")
public:
    explicit TYoutubeBrowserForm(QWidget* Parent = nullptr);
    ~TYoutubeBrowserForm() override;

    // Places the player in AParent and creates its gate (tag PlayerNo).
    void Init(QWidget* AParent, int PlayerNo);
    // Loads (or reloads) the player page; also stops a video.
    void BrowserInit();
    void ClearWebBrowser();
    // Looks the video up and plays it; false when there is no information about it.
    bool PlayVideo(const QString& VideoID, const QString& Keyword, int Volume);
    void StopVideo();
    void Reset();
    // The video button's menu opens with a right-click, at the button wherever the window sits.
    void SetPopupMenu();
    void Pause();
    void Resume();
    // Sets the volume (0–100) unless a gate call is in progress.
    void SetVolume(int Volume);
    // Toggles mute while playing or paused; the page's answer sets Muted; the volume pop-up closes.
    void ToggleMute();
    // The pointer is over the volume gauge: the speaker button shows. The speaker button opens or
    // closes the volume pop-up. Each hides 4 s after the last mouse activity over it (OnTimer).
    void VolumeGaugeHovered();
    void SpeakerClicked();
    QToolButton* SpeakerButton() const { return FSpeakerButton; }
    QWidget* VolumePopup() const { return FVolumePopup; }

    // Page calls.
    Q_INVOKABLE void PlayerReady();
    Q_INVOKABLE void PlayerStateChanged(int State);
    Q_INVOKABLE void OnError(int Code);

    // Start EEW video on the next tick.
    bool AutoStart = false;
    // Sets AutoStart and runs the tick soon.
    void StartEEWVideo();

    // Hooks set by the controller: the next camera for EEW video (−1: none), a played video for the
    // history, the video selection window.
    std::function<int()> GetLiveCamNo;
    std::function<void(const TVideoRec& Rec)> OnPlayed;
    std::function<void()> OnChooseVideo;

    int PlayerNo() const { return FPlayerNo; }
    TPlayerState PlayerState() const { return FPlayerState; }
    bool IsPlaying() const { return FPlayerState == TPlayerState::psPlaying; }
    bool IsEEW() const { return FIsEEW; }
    // Playing the video this player started for the current (or just ended) EEW.
    bool PlayingEEWVideo() const { return IsPlaying() && FIsEEW && FPlayByEEWStartTime > 0; }
    bool Muted() const { return FMuted; }
    int Volume() const { return FVolume; }
    const TVideoRec& VideoRec() const { return FVideoRec; }
    // The gate and the browser view exist from the first page load on (nullptr before).
    TSimpleGate* Gate() const { return FScriptGate; }
    QWebEngineView* Browser() const { return FBrowser; }
    QLabel* PlayerLabel() const { return FLabel; }
    QLabel* Gauge() const { return FGauge; }
    // The video button's menu (PopupMenu1) and, on player 3, the menu of recent weather-channel
    // videos (filled by RecentWniVideos).
    QMenu* PopupMenu() const { return FPopupMenu; }
    QMenu* WniMenu() const { return FWniMenu; }
    // Player 3: looks up the four newest weather-channel videos on a worker thread and lists them in
    // WniMenu; Shown is called on the main thread once the menu is filled (tests; the button opens it).
    void RecentWniVideos(std::function<void()> Shown = {});
    // The per-player timer's work (every second while there is something to watch).
    void OnTimer();

signals:
    // The page reported a state (its number), or the program reset the player (7).
    void StateChanged(int State);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Whether a player page can be shown: a home site and a usable web engine.
    bool HasPage();
    // Creates the gate and the browser view when there is a page to show; true when they exist.
    bool CreateBrowser();
    void LoadVideo(const QString& ID, const QString& Title, int Volume);
    void SetVolumeDisplay(int Volume);
    void SetGauge(quint32 Colour, const QString& Hint);
    bool WaitReady();
    void BeginEEW();
    void BeginWniEEW();
    void RestoreAfterEEW();
    void RetryNextCamera();
    bool PlayCamera(int CamNo);
    void BuildPopupMenu();
    // YouTube's short link of the current video.
    QString ShortLink() const;

    int FPlayerNo = 0;
    TSimpleGate* FScriptGate = nullptr;
    QWebEngineView* FBrowser = nullptr;
    QWidget* FVideoArea = nullptr;
    bool FEngineRefusedLogged = false;
    QLabel* FLabel = nullptr;
    QLabel* FGauge = nullptr;
    QLabel* FCaption = nullptr;
    QLabel* FVolumeGauge = nullptr;
    QToolButton* FVideoButton = nullptr;
    QToolButton* FMuteButton = nullptr;
    QToolButton* FWniButton = nullptr;
    QSlider* FVolumeBar = nullptr;
    QToolButton* FSpeakerButton = nullptr;
    QWidget* FVolumePopup = nullptr;
    TDateTime FSpeakerBaseOpen = 0;
    TDateTime FSpeakerBaseOpen2 = 0;
    // Every second while there is something to watch (the speaker button or volume pop-up shown, an
    // EEW's video to start, play or end); woken by the mouse and by StartEEWVideo.
    TDemandTimer FTimer{[this] { OnTimer(); }};
    bool FBrowserInited = false;
    TDateTime FLastLoadTime = 0;
    bool FIsGateBusy = false;
    TVideoRec FVideoRec;
    bool FVideoLoaded = false;
    // The volume of FVideoRec's load sent to a page that was not ready yet (−1: none): it is sent
    // again when the page reports ready.
    int FPendingVolume = -1;
    bool FInTimer = false; // OnTimer is running (a page load inside it turns the event loop)
    TPlayerState FPlayerState = TPlayerState::psNone;
    bool FIsEEW = false;
    bool FLoadedInEEW = false;
    TDateTime FPlayByEEWStartTime = 0;
    QString FBackupVideoIDinEEW;
    int FBackupVolumeinEEW = 0;
    QString BackupID;
    QString BackupTitle;
    int BackupVolume = 0;
    int FVolume = 0;
    bool FMuted = false;
    QMenu* FPopupMenu = nullptr;
    QMenu* FWniMenu = nullptr;
    std::jthread FWniThread;
    std::jthread FWniListThread;
};
