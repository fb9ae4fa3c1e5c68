#pragma once

#include "video/VideoTypes.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <thread>

class QLabel;
class QSlider;
class QTimer;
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
    void Pause();
    void Resume();
    // Sets the volume (0–100) unless a gate call is in progress.
    void SetVolume(int Volume);
    // Toggles mute while playing or paused; the page's answer sets Muted.
    void ToggleMute();

    // Page calls.
    Q_INVOKABLE void PlayerReady();
    Q_INVOKABLE void PlayerStateChanged(int State);
    Q_INVOKABLE void OnError(int Code);

    // Start EEW video on the next tick.
    bool AutoStart = false;

    // Hooks set by the controller: the next camera for EEW video (−1: none), a played video for the
    // history, the video selection window.
    std::function<int()> GetLiveCamNo;
    std::function<void(const TVideoRec& Rec)> OnPlayed;
    std::function<void()> OnChooseVideo;

    int PlayerNo() const { return FPlayerNo; }
    TPlayerState PlayerState() const { return FPlayerState; }
    bool IsPlaying() const { return FPlayerState == TPlayerState::psPlaying; }
    bool IsEEW() const { return FIsEEW; }
    bool Muted() const { return FMuted; }
    int Volume() const { return FVolume; }
    const TVideoRec& VideoRec() const { return FVideoRec; }
    TSimpleGate* Gate() const { return FScriptGate; }
    QWebEngineView* Browser() const { return FBrowser; }
    QLabel* PlayerLabel() const { return FLabel; }
    QLabel* Gauge() const { return FGauge; }
    // The per-player timer's work (every second).
    void OnTimer();

signals:
    // The page reported a state (its number), or the program reset the player (7).
    void StateChanged(int State);

private:
    void LoadVideo(const QString& ID, const QString& Title, int Volume);
    void SetVolumeDisplay(int Volume);
    void SetGauge(quint32 Colour, const QString& Hint);
    bool WaitReady();
    void BeginEEW();
    void BeginWniEEW();
    void RestoreAfterEEW();
    void RetryNextCamera();
    bool PlayCamera(int CamNo);

    int FPlayerNo = 0;
    TSimpleGate* FScriptGate = nullptr;
    QWebEngineView* FBrowser = nullptr;
    QLabel* FLabel = nullptr;
    QLabel* FGauge = nullptr;
    QLabel* FCaption = nullptr;
    QLabel* FVolumeGauge = nullptr;
    QToolButton* FVideoButton = nullptr;
    QToolButton* FMuteButton = nullptr;
    QToolButton* FWniButton = nullptr;
    QSlider* FVolumeBar = nullptr;
    QTimer* FTimer = nullptr;
    bool FBrowserInited = false;
    TDateTime FLastLoadTime = 0;
    bool FIsGateBusy = false;
    TVideoRec FVideoRec;
    bool FVideoLoaded = false;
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
    std::jthread FWniThread;
};
