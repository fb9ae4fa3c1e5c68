#pragma once

#include "clock/ClockHost.h"
#include "core/DemandTimer.h"
#include "core/HttpClient.h"
#include "core/TimerScheduler.h"
#include "info/HinetAccess.h"
#include "map/LayerCtrl.h"
#include "map/forms/TimeSliderForm.h"
#include "posting/forms/TwitterForm.h"
#include "shell/PopupControl.h"
#include "shell/Weather.h"
#include "shell/forms/TrayIconWin.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

class TPlayerCtrl;
class TLiveCtrlForm;
class TLiveCamListCheck;
class TManageLiveCamForm;
class QListWidget;
class QLabel;
class QToolButton;
class TAboutForm;
class TDebugLogForm;
class TAudio;
class TAudioEx;
class TEEWPanelForm;
class TMapLayer;
class TMonitorColumn;
class TJmaInfoBlock;
class TNTPClient;
class TNotifyAudio;
class TOptions;
class TOptionsForm;
class TOptionsItemList;
class TQuickSettings;
class TTimeControl;
class TTrainingForm;
class TBrowserForm;
class TBrowserForm2;
class TPostingLink;
class TTwitterAuthorizeForm;

// How the main window starts its workers; tests keep the monitor off the network.
struct TMainFormSetup {
    TLayerCtrlSetup Monitor; // View, MainBitmap and EEWPanel are the window's own
    // An archived EEW event replayed as a drill once the window is up (--drill); empty: none.
    QString DrillEventID;
    // The information block polls JMA from the first activation (tests of the window leave it off).
    bool StartJma = true;
    // The about window checks the home site's version and news after start (tests leave it off).
    bool CheckVersion = true;
};

// The HTTP settings the program copies from NetAccess (user agent, time-out); again after every apply.
THttpSettings HttpSettingsFromOptions(const TOptions& Store);

// The single main window: its own title bar, the monitor column and the information column, the
// timer-event scheduler, the pop-up logic and the notification-area icon. Main thread only.
class TMainForm final : public QWidget,
                        private TPopupHost,
                        private TClockHost,
                        private TShindoPanelView,
                        private TWeatherHost {
    Q_OBJECT
public:
    explicit TMainForm(TMainFormSetup Setup = {});
    ~TMainForm() override;

    int AddTimerEvent(std::unique_ptr<TTimerRec> Rec) { return FScheduler.AddTimerEvent(std::move(Rec)); }
    void ResetTimerEvent(int Index) { FScheduler.ResetTimerEvent(Index); }
    void DeleteTimerEvent(int Index) { FScheduler.DeleteTimerEvent(Index); }

    void PopupNow(bool DoShow, TPopupSender Sender) { FPopup.PopupNow(DoShow, Sender); }
    void PopupByUser();
    // Red warning text in the title bar; an empty Text hides it and clears text and hint.
    void SetWarnLabel(const QString& Text, const QString& Hint) override;
    // The title bar's access lamp: green while on, grey while off.
    void Accessing(bool OnOff);
    // The lamp turns red (Text as its hint) while images or EEW answers do not arrive, and green
    // again when they do.
    void ShowDataFlow(bool Stopped, const QString& Text);

    const QImage& MainBitmap() const { return FBitmap; }
    float DisplayScaling() const { return FScaleWatch.Scale(); }

    TTimerScheduler& Scheduler() { return FScheduler; }
    // The housekeeping tick (display scale, pop-up requests), at most every 250 ms; public for tests.
    void HousekeepingTick();
    // Starts the housekeeping tick and what wakes it (end of the first activation).
    void StartHousekeeping();
    bool FirstActivationDone() const { return !FTheFirstActivate; }

    // The layer controller and the base map, from the first activation on (nullptr before).
    TLayerCtrl* LayerCtrl() const { return FLayerCtrl.get(); }
    TMapLayer* MapLayerObject() const { return FMapLayer.get(); }
    TQuickSettings* QuickSettings() const { return FQuickSettings; }
    // The EEW panel (in the left column's EEW area) and the training window, from the first
    // activation on (nullptr before).
    TEEWPanelForm* EEWPanel() const { return FEEWPanel; }
    TTrainingForm* TrainingForm() const { return FTrainingForm.get(); }
    QMenu* TrayMenu() const { return FTrayIcon ? FTrayIcon->Menu() : nullptr; }
    // Opens the training window ("訓練").
    void ShowTrainingForm();
    // A tray menu entry was chosen.
    void TrayMenuClick(TMenuTag Tag);
    // Shows or hides the EEW area; shown, it moves the training window off it.
    void ShowEEWBase(bool Visible);
    void KeepTrainingFormOffPanel();
    // The capture button: Shift copies the map, Ctrl opens the post image panel, else the window is
    // saved in the pictures folder.
    void CaptureButtonClick(Qt::KeyboardModifiers Modifiers);
    // Saves the whole window as "TolvoSchreenShot_" + local time + ".png" in the user's pictures
    // folder; returns the file's path.
    QString CaptureToPictures();

    // The options window, opened by the MENU's and the tray's "設定" entries. Not owned; it must outlive
    // the main window or be unset first.
    void SetOptionsForm(TOptionsForm* Form);
    TOptionsForm* OptionsForm() const { return FOptionsForm; }
    // Options were applied in the options window: what the program copied of them follows.
    void OptionsApplied(TOptionsItemList& List);
    // The MENU button's menu (PopupMenu3).
    QMenu* MainMenu() const { return FMainMenu; }
    TMonitorColumn* MonitorColumn() const { return FMonitorColumn; }
    // The about window ("アプリ情報"), from creation on.
    TAboutForm* AboutForm() const { return FAboutForm.get(); }
    void ShowAboutForm();
    // The debug log window ("デバッグログ").
    TDebugLogForm* DebugLogForm() const { return FDebugLogForm.get(); }
    void ShowDebugLogForm();
    // The posting windows of the MENU's "Twitter" entries, made at first use.
    void ShowTwitterAuthorizeForm();
    // The posting settings window on one of its pages.
    void ShowTwitterForm(TTwitterForm::TPage Page);
    TTwitterForm* TwitterForm() const { return FTwitterForm.get(); }
    TTwitterAuthorizeForm* TwitterAuthorizeForm() const { return FTwitterAuthorizeForm.get(); }
    // The authorisation window's local-video player, once a video was chosen there.
    TBrowserForm* VideoBrowser() const { return FVideoBrowser.get(); }
    // The cross-section of the current EEW's hypocentre (from the plate thread, on the main thread):
    // kept as the EEW plate picture and shown on the post image panel with the plate's name and the
    // distance rounded up to 5 km.
    void PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate);
    // The posting rules, the capture thread and the watcher (nullptr until first needed).
    TPostingLink* Posting() const { return FPosting.get(); }
    // The weather thread, from the first activation on when weather is enabled and workers run.
    TGetWeather* Weather() const { return FGetWeather.get(); }
    // The three video players, the video selection window ("Youtubeビデオ選択") and the camera catalogue
    // editor ("ライブビデオの管理"), from the first activation on (nullptr before).
    TPlayerCtrl* PlayerCtrl() const { return FPlayerCtrl.get(); }
    TLiveCtrlForm* LiveCtrlForm() const { return FLiveCtrlForm.get(); }
    TManageLiveCamForm* ManageLiveCamForm() const { return FManageLiveCamForm.get(); }
    // The camera catalogue's update from the home site (at start, then hourly), from the first
    // activation on.
    TLiveCamListCheck* LiveCamListCheck() const { return FLiveCamListCheck.get(); }
    void ShowLiveCtrlForm();
    void ShowManageLiveCamForm();
    // The play history under the information block (ListView2).
    QListWidget* HistoryList() const { return FHistoryList; }

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    struct TShindoCtrls {
        QLabel* Glyph = nullptr;
        QLabel* Area = nullptr;
        QLabel* City = nullptr;
        int GlyphIndex = -1; // the glyph Glyph shows
    };

    void FormCreate();
    void BuildTitleBar(QWidget* Bar);
    void BuildTray();
    void BuildMainMenu(QToolButton* MenuButton);
    void FormActivate();
    void DeferredStart();
    void BuildShindoCtrls();
    void CreateEEWWindows();
    void FormCloseQuery();
    void FormDestroy();
    void TrayIconClick();
    void ScheduleOnce(int Interval, std::function<void()> Work);

    // TPopupHost
    bool IsWindowVisible() const override { return isVisible(); }
    void ShowWindow() override;
    void HideWindow() override;
    void BringToFront() override;
    void WakeDisplay() override;
    bool StayOnTopFor(TPopupSender Sender) const override;
    bool WakeupFor(TPopupSender Sender) const override;
    void SetLastWindowState(bool Visible) override;

    // TWeatherHost
    QString WeatherURL() override;
    void ShowWeather(const TWeatherReading& Reading, const QImage& Icon) override;

    // TClockHost (SetWarnLabel is public above)
    void SetDateTimeLabel(const QString& Text) override;

    // TShindoPanelView: the intensity panel for the layer controller.
    void SetTime(const QString& Text) override;
    void SetRow(int Row, int ImageIndex, const QString& Area, const QString& Cities) override;
    void SetPanelHeight(int Height) override;
    TRect PanelBounds() const override;
    int TimeSliderPanelHeight() const override;

    // The video places: the play history below the information block, the three players over the
    // map; the video windows and their links to the players.
    QWidget* BuildVideoStrip(QWidget* LeftBase);
    void PlaceMapPlayers();
    void CreateVideoWindows();
    void UpdateHistoryList();
    // The video windows let go of the cameras of a catalogue that was replaced.
    void CatalogueReplaced();
    void HistoryMenu(const QPoint& Pos);

    TLayerCtrlSetup LayerCtrlSetup();
    // The posting side, made at first need with the pictures of this window that a capture takes.
    TPostingLink& PostingLink();
    // The authorisation window with its client, made at first need; its in-app browser is the
    // sign-in browser window.
    TTwitterAuthorizeForm& AuthorizeForm();
    void ViewChosen(TMapView View);
    void ToggleMute();

    TTimerScheduler FScheduler;
    TPopupControl FPopup{*this};
    TScaleWatch FScaleWatch{1};
    // The housekeeping tick: runs when a worker leaves a pop-up request or the screen changes, and
    // once more while a scale change settles.
    TDemandTimer FHousekeeping{[this] { HousekeepingTick(); }};
    std::unique_ptr<TTrayIconWin> FTrayIcon;
    std::unique_ptr<TAboutForm> FAboutForm;
    std::unique_ptr<TDebugLogForm> FDebugLogForm;
    std::unique_ptr<TPostingLink> FPosting;
    std::unique_ptr<TTwitterForm> FTwitterForm;
    std::unique_ptr<TTwitterAuthorizeForm> FTwitterAuthorizeForm;
    std::unique_ptr<TBrowserForm2> FAuthBrowser;
    // The posting window's local-video player (a chosen ".mp4"), from its first use on.
    std::unique_ptr<TBrowserForm> FVideoBrowser;
    std::unique_ptr<TGetWeather> FGetWeather;
    std::unique_ptr<TAudio> FAudio;
    std::unique_ptr<TAudioEx> FAudioEx;
    std::unique_ptr<TNotifyAudio> FNotifyAudio;
    std::unique_ptr<TNTPClient> FNTPClient;
    std::unique_ptr<TTimeControl> FTimeControl;
    std::unique_ptr<TMapLayer> FMapLayer;
    std::unique_ptr<TLayerCtrl> FLayerCtrl;
    std::unique_ptr<TTrainingForm> FTrainingForm;
    std::unique_ptr<THinetAccess> FHinetAccess;
    std::unique_ptr<TPlayerCtrl> FPlayerCtrl;
    std::unique_ptr<TLiveCtrlForm> FLiveCtrlForm;
    std::unique_ptr<TManageLiveCamForm> FManageLiveCamForm;
    std::unique_ptr<TLiveCamListCheck> FLiveCamListCheck;
    QListWidget* FHistoryList = nullptr;
    std::unique_ptr<TTimeSliderForm> FTimeSliderForm;
    QImage FBitmap;
    std::array<TShindoCtrls, 8> FShindoCtrlsList{};
    bool FTheFirstActivate = true;
    bool FTheFirstShow = true;
    bool FPlateUpdated = false;
    bool FClosing = false;
    bool FDestroyed = false;

    // Title bar
    QLabel* FDateTimeLabel = nullptr;
    QLabel* FWarnLabel = nullptr;
    QLabel* FAccessLED = nullptr;
    QLabel* FLocationLabel = nullptr;
    QToolButton* FMuteButton = nullptr;
    QToolButton* FCaptureButton = nullptr;
    QToolButton* FTestButton = nullptr;
    QToolButton* FMenuButton = nullptr;
    QMenu* FMainMenu = nullptr;
    TOptionsForm* FOptionsForm = nullptr;
    // Left column
    QWidget* FEEWBase = nullptr;
    TEEWPanelForm* FEEWPanel = nullptr;
    TJmaInfoBlock* FJmaBlock = nullptr;
    // Main column
    TMainFormSetup FSetup;
    TMonitorColumn* FMonitorColumn = nullptr;
    TQuickSettings* FQuickSettings = nullptr;
    QWidget* FMapBox = nullptr;
    QWidget* FShindoPanel = nullptr;
    QLabel* FShindoTitle = nullptr;
    QLabel* FShindoTime = nullptr;
};
