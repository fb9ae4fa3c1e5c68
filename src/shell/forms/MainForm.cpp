/*
 * Builds and runs the program's frameless main window. FormCreate lays out the title bar, the left
 * column (information block, hidden EEW area, play history) and the monitor column around one
 * shared map image. It also creates the about and debug windows and the tray icon. The heavy
 * subsystems are created once in FormActivate, posted from the first showEvent, and DeferredStart
 * then runs through the scheduler. Closing sets AppTerminating, stops the timers and quits the
 * application. FormDestroy then frees workers and windows in an order that keeps each one's
 * dependencies alive. Many members are created lazily and may be null.
 */
#include "MainForm.h"

#include "clock/NTPClient.h"
#include "clock/TimeControl.h"
#include "config/Options.h"
#include "config/forms/OptionsForm.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "core/Platform.h"
#include "eew/Audio.h"
#include "eew/EEWState.h"
#include "eew/NotifyAudio.h"
#include "eew/forms/EEWPanelForm.h"
#include "eew/forms/ReferenceTag.h"
#include "eew/forms/TrainingForm.h"
#include "info/forms/JmaInfoBlock.h"
#include "map/LayerCtrl.h"
#include "map/MapGlyphs.h"
#include "map/MapLayer.h"
#include "map/PlateCrossSection.h"
#include "posting/forms/PostingLink.h"
#include "posting/forms/TwitterAuthorizeForm.h"
#include "posting/forms/TwitterForm.h"
#include "posting/forms/TwitterLeftPanelForm.h"
#include "video/forms/BrowserForm.h"
#include "video/forms/BrowserForm2.h"
#include "video/forms/PlayerCtrl.h"
#include "video/forms/LiveCtrlForm.h"
#include "video/forms/ManageLiveCamForm.h"
#include "video/VideoSites.h"
#include "shell/Autostart.h"
#include "shell/HomeSite.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/DebugLogForm.h"
#include "shell/forms/MonitorColumn.h"
#include "shell/forms/QuickSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <exception>

namespace {

// The map box shows the views of the composed map at their own size.
constexpr QSize MapBoxSize(MainBitmapSize.Width, MainBitmapSize.Height);

// Gives a "#AARRGGBB" style-sheet colour, e.g. 0xFF008000 → "#ff008000".
QString ColorCss(TAlphaColor Color)
{
    return QColor::fromRgba(Color).name(QColor::HexArgb);
}

QString Percent(float Scale)
{
    // Rounds the scale to whole percent, e.g. 1.25 → "125%".
    return QString::number(std::lround(Scale * 100)) + u'%';
}

// A player's place: its control bar above a 16:9 picture.
constexpr QSize PlayerBaseSize(184, 26 + 104);
// The play history's rows under the information block.
constexpr int HistoryHeight = 56;

// Players are shown only where they have a page to load: a program without a home site has none.
bool VideoAvailable()
{
    return !VideoSites().HomeSite.isEmpty();
}

} // namespace

THttpSettings HttpSettingsFromOptions(const TOptions& Store)
{
    // Only the user agent and the timeout are taken from the net-access options.
    return {Store.FOptionsNetAccess->UserAgent(), Store.FOptionsNetAccess->TimeOut()};
}

// FSetup is stored before FormCreate runs; its flags are read later, by FormActivate and
// DeferredStart.
TMainForm::TMainForm(TMainFormSetup Setup)
    : FSetup(std::move(Setup))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tolvo"));
    FormCreate();
}

TMainForm::~TMainForm()
{
    // FormDestroy ignores a second call, because FDestroyed is already set.
    FormDestroy();
}

void TMainForm::FormCreate()
{
    InitFolder();
    setWindowFlag(Qt::FramelessWindowHint);
    resize(1280, 720);

    // The composed map image. TMonitorColumn receives it by reference and the layer controller
    // receives its address, so this object must stay in place while both exist. It is filled black
    // so that nothing undefined shows before the first draw.
    FBitmap = QImage(MapBoxSize, QImage::Format_ARGB32_Premultiplied);
    FBitmap.fill(Qt::black);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* titleBar = new QWidget(this);
    BuildTitleBar(titleBar);
    root->addWidget(titleBar);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    root->addLayout(body, 1);

    auto* leftBase = new QWidget(this);
    leftBase->setObjectName(QStringLiteral("LeftBase"));
    // The left column takes whatever width the map leaves in the 1280 px window.
    leftBase->setFixedWidth(1280 - MapBoxSize.width());
    leftBase->setStyleSheet(QStringLiteral("#LeftBase { background: #f0f0f0; }"));
    auto* leftLayout = new QVBoxLayout(leftBase);
    // The EEW panel fills the column's width.
    leftLayout->setContentsMargins(0, 6, 0, 0);
    auto* jmaTitle = new QLabel(QStringLiteral("地震津波情報"), leftBase);
    jmaTitle->setStyleSheet(QStringLiteral("font-weight: bold; padding-left: 8px;"));
    leftLayout->addWidget(jmaTitle);
    // The EEW area: the EEW panel while an EEW runs (or the user tries it out).
    FEEWBase = new QWidget(leftBase);
    FEEWBase->setObjectName(QStringLiteral("EEWBase"));
    auto* eewLayout = new QVBoxLayout(FEEWBase);
    eewLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden until ShowEEWBase(true) is called, from either the monitor column or the EEW panel.
    FEEWBase->hide();
    leftLayout->addWidget(FEEWBase);
    // The JMA information block fills the rest of the column.
    FJmaBlock = new TJmaInfoBlock(leftBase);
    leftLayout->addWidget(FJmaBlock, 1);
    leftLayout->addWidget(BuildVideoStrip(leftBase));
    body->addWidget(leftBase);

    // The monitor column draws from FBitmap. Its map box and shindo panel are kept here because
    // the player bases and the shindo rows are added to them.
    FMonitorColumn = new TMonitorColumn(FBitmap, this);
    FMapBox = FMonitorColumn->MapBox();
    FShindoPanel = FMonitorColumn->ShindoPanel();
    FMonitorColumn->OnViewChosen = [this](TMapView View) { ViewChosen(View); };
    FMonitorColumn->OnPopup = [this](bool DoShow, TPopupSender Sender) { PopupNow(DoShow, Sender); };
    FMonitorColumn->OnShowEEWBase = [this](bool Visible) { ShowEEWBase(Visible); };
    FMonitorColumn->OnPlateResultEEW = [this](const QImage* Bitmap, int Distance, TSelectedPlate Plate) {
        PlateResultEEW(Bitmap, Distance, Plate);
    };
    FMonitorColumn->OnDataFlow = [this](bool Stopped, const QString& Text) { ShowDataFlow(Stopped, Text); };
    body->addWidget(FMonitorColumn);
    // Must run after the monitor column exists, because the player bases are moved into its map
    // box.
    PlaceMapPlayers();
    FQuickSettings = new TQuickSettings(this);
    FQuickSettings->OnDebugLog = [this] { ShowDebugLogForm(); };
    FQuickSettings->OnKindChanged = [this] {
        if (FLayerCtrl)
            FLayerCtrl->KyoshinIndexChanged();
    };

    // Both windows are top-level, with no parent, and owned here. The debug window's constructor
    // creates the debug-line queue, so lines added from now on are kept.
    FAboutForm = std::make_unique<TAboutForm>();
    FDebugLogForm = std::make_unique<TDebugLogForm>();
    BuildTray();

    FHousekeeping.SetSpacing(TTimerScheduler::TickInterval);

    // The native window exists from here on, so the platform layer can reach it.
    winId();
    SetMainWindowHandle(windowHandle());
    SetMainWindowRenderer([this] { return grab().toImage(); });
    HideAppOnTaskbar();
}

void TMainForm::BuildTitleBar(QWidget* Bar)
{
    Bar->setObjectName(QStringLiteral("MostTopPanel"));
    // The 32 px height is the same value mousePressEvent uses to decide that a press hit the title
    // bar.
    Bar->setFixedHeight(32);
    Bar->setAttribute(Qt::WA_StyledBackground);
    Bar->setStyleSheet(QStringLiteral("#MostTopPanel { background: #20324f; } QLabel { color: white; }"
                                      " QToolButton { color: white; border: none; padding: 2px 8px; }"
                                      " QToolButton:hover { background: #3a5584; }"));
    auto* layout = new QHBoxLayout(Bar);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(6);
    // Creates a tool button on the bar and appends it to the layout in call order, which sets the
    // buttons' left-to-right order.
    auto button = [Bar, layout](const QString& Name, const QString& Text, const QString& Hint) {
        auto* b = new QToolButton(Bar);
        b->setObjectName(Name);
        b->setText(Text);
        b->setToolTip(Hint);
        layout->addWidget(b);
        return b;
    };

    auto* title = new QLabel(QStringLiteral("地震情報通知ツール Tolvo"), Bar);
    title->setObjectName(QStringLiteral("Label6"));
    layout->addWidget(title);
    FDateTimeLabel = new TClockLabel(Bar);
    FDateTimeLabel->setObjectName(QStringLiteral("DateTimeLabel"));
    FixSizeForDigits(FDateTimeLabel, QStringLiteral("0000/00/00 00:00:00"));
    layout->addWidget(FDateTimeLabel);
    FAccessLED = new QLabel(Bar);
    FAccessLED->setObjectName(QStringLiteral("AccessLED"));
    FAccessLED->setFixedSize(10, 10);
    layout->addWidget(FAccessLED);
    // Starts the access LED grey.
    Accessing(false);
    FLocationLabel = new QLabel(Bar);
    FLocationLabel->setObjectName(QStringLiteral("LocationLabel"));
    layout->addWidget(FLocationLabel);
    FWarnLabel = new QLabel(Bar);
    FWarnLabel->setObjectName(QStringLiteral("WarnLabel"));
    FWarnLabel->setStyleSheet(QStringLiteral("color: #ff3030; font-weight: bold;"));
    FWarnLabel->hide();
    layout->addWidget(FWarnLabel);
    layout->addStretch(1);

    FTestButton = button(QStringLiteral("SpeedButtonTest"), QStringLiteral("TEST"), QString());
    // The TEST button is created but kept hidden.
    FTestButton->hide();
    FMenuButton = button(QStringLiteral("MenuFrame"), QStringLiteral("MENU"), QString());
    BuildMainMenu(FMenuButton);
    FMuteButton = button(QStringLiteral("MuteButton"), QStringLiteral("♪"),
                         QStringLiteral("音声ミュートを切り替える（Youtube音声を除く）"));
    connect(FMuteButton, &QToolButton::clicked, this, [this] { ToggleMute(); });
    FCaptureButton = button(QStringLiteral("CaptureButton"), QStringLiteral("◎"), QString());
    connect(FCaptureButton, &QToolButton::clicked, this,
            [this] { CaptureButtonClick(QApplication::keyboardModifiers()); });
    auto* quickSettings = button(QStringLiteral("SpeedButton5"), QStringLiteral("⚙"), QStringLiteral("設定画面を表示する"));
    // The same button opens the quick settings, or closes them when they are already open.
    connect(quickSettings, &QToolButton::clicked, this, [this, quickSettings] {
        if (FQuickSettings->isVisible())
            FQuickSettings->close();
        else
            FQuickSettings->Open(quickSettings);
    });
    auto* minimise = button(QStringLiteral("SpeedButton6"), QStringLiteral("＿"), QString());
    // Minimising goes through FPopup so that the popup logic knows about it.
    connect(minimise, &QToolButton::clicked, this, [this] { FPopup.Minimise(); });
    auto* closeButton = button(QStringLiteral("CloseBottun"), QStringLiteral("✕"), QString());
    // Closing leads to closeEvent, which ends the application rather than only hiding the window.
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
}

void TMainForm::BuildTray()
{
    // A click and the icon's second activation callback both run TrayIconClick.
    FTrayIcon = std::make_unique<TTrayIconWin>([this] { TrayIconClick(); }, [this] { TrayIconClick(); });
    const auto onMenu = [this](TMenuTag Tag) { TrayMenuClick(Tag); };
    const struct {
        const char16_t* Caption;
        TMenuTag Tag;
    } entries[] = {
        {u"メインウィンドウ", TMenuTag::mtMainWindow}, {u"-", TMenuTag::mtNone},
        {u"基本的な設定", TMenuTag::mtBasicOptions},   {u"詳細な設定", TMenuTag::mtAdvancedOptions},
        {u"ログイン時に起動", TMenuTag::mtAutostart},  {u"-", TMenuTag::mtNone},
        {u"ビデオ管理", TMenuTag::mtVideoManage},
        {u"訓練", TMenuTag::mtTraining},               {u"デバッグ", TMenuTag::mtDebug},
        {u"アプリ情報", TMenuTag::mtAbout},            {u"-", TMenuTag::mtNone},
        {u"終了", TMenuTag::mtQuit},
    };
    for (const auto& e : entries)
        FTrayIcon->AddMenu(QString::fromUtf16(e.Caption), onMenu, e.Tag);
    // The autostart entry is found through the tag stored in each action's data, and gets a check
    // mark that shows the current autostart setting.
    for (QAction* action : FTrayIcon->Menu()->actions()) {
        if (static_cast<TMenuTag>(action->data().toInt()) == TMenuTag::mtAutostart) {
            action->setCheckable(true);
            action->setChecked(AutostartEnabled());
        }
    }
    FTrayIcon->SetHint(AppTitle());
    FTrayIcon->SetVisible(true);
}

void TMainForm::BuildMainMenu(QToolButton* MenuButton)
{
    // Blue, orange while the pointer is over it.
    MenuButton->setStyleSheet(QStringLiteral("QToolButton { background: #0000ff; color: white; font-weight: bold; }"
                                             " QToolButton:hover { background: #ffa500; }"));
    FMainMenu = new QMenu(this);
    FMainMenu->setObjectName(QStringLiteral("PopupMenu3"));
    // Each entry is a named action whose triggered signal runs Command with this form as context.
    const auto add = [this](const QString& Name, const QString& Text, std::function<void()> Command) {
        QAction* action = FMainMenu->addAction(Text);
        action->setObjectName(Name);
        connect(action, &QAction::triggered, this, std::move(Command));
        return action;
    };
    // Both options entries do nothing until SetOptionsForm has supplied a form.
    add(QStringLiteral("MenuBasicOptions"), QStringLiteral("基本設定"), [this] {
        if (FOptionsForm)
            FOptionsForm->ShowBasic();
    });
    add(QStringLiteral("MenuAdvancedOptions"), QStringLiteral("詳細設定"), [this] {
        if (FOptionsForm)
            FOptionsForm->ShowAdvanced();
    });
    add(QStringLiteral("MenuVideoSelect"), QStringLiteral("Youtubeビデオ選択"), [this] { ShowLiveCtrlForm(); });
    add(QStringLiteral("MenuLiveCamManage"), QStringLiteral("ライブビデオの管理"), [this] { ShowManageLiveCamForm(); });
    FMainMenu->addSeparator();
    add(QStringLiteral("MenuTraining"), QStringLiteral("訓練"), [this] { ShowTrainingForm(); });
    FMainMenu->addSeparator();
    QMenu* twitter = FMainMenu->addMenu(QStringLiteral("Twitter"));
    twitter->setObjectName(QStringLiteral("MenuTwitter"));
    QAction* authorize = twitter->addAction(QStringLiteral("認証"));
    authorize->setObjectName(QStringLiteral("MenuTwitterAuthorize"));
    connect(authorize, &QAction::triggered, this, [this] { ShowTwitterAuthorizeForm(); });
    QAction* eew = twitter->addAction(QStringLiteral("緊急地震速報"));
    eew->setObjectName(QStringLiteral("MenuTwitterEEW"));
    connect(eew, &QAction::triggered, this, [this] { ShowTwitterForm(TTwitterForm::TPage::EEW); });
    QAction* jma = twitter->addAction(QStringLiteral("気象庁地震情報XML"));
    jma->setObjectName(QStringLiteral("MenuTwitterJma"));
    connect(jma, &QAction::triggered, this, [this] { ShowTwitterForm(TTwitterForm::TPage::Jma); });
    QAction* debugLog = add(QStringLiteral("MenuDebugLog"), QStringLiteral("デバッグログ"), [this] { ShowDebugLogForm(); });
    // Offered only in debug mode, as it is when the menu opens.
    connect(FMainMenu, &QMenu::aboutToShow, this, [debugLog] { debugLog->setEnabled(DebugMode); });
    add(QStringLiteral("MenuAbout"), QStringLiteral("アプリ情報"), [this] { ShowAboutForm(); });
    FMainMenu->addSeparator();
    add(QStringLiteral("MenuQuit"), QStringLiteral("終了"), [this] { close(); });
    connect(MenuButton, &QToolButton::clicked, this,
            [this, MenuButton] { FMainMenu->popup(MenuButton->mapToGlobal(QPoint(0, MenuButton->height()))); });
}

void TMainForm::ShowDebugLogForm()
{
    FDebugLogForm->show();
    FDebugLogForm->raise();
}

void TMainForm::ShowTwitterAuthorizeForm()
{
    // AuthorizeForm() creates the form on first use, so FTwitterAuthorizeForm is set by the time
    // raise() runs.
    AuthorizeForm().show();
    FTwitterAuthorizeForm->raise();
}

void TMainForm::ShowTwitterForm(TTwitterForm::TPage Page)
{
    // Created on first use with the posting rules; PostingLink() creates the posting link as well
    // if it does not exist yet.
    if (!FTwitterForm)
        FTwitterForm = std::make_unique<TTwitterForm>(PostingLink().Rules());
    FTwitterForm->ShowPage(Page);
    FTwitterForm->show();
    FTwitterForm->raise();
}

void TMainForm::PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate)
{
    // A null picture is ignored and leaves the previous plate result as it was.
    if (!Bitmap)
        return;
    try {
        // The plate thread frees its picture right after this call.
        EEWPlateBitmap = std::make_unique<QImage>(Bitmap->copy());
        EEWPlateReady = true;
        TPostingLink& posting = PostingLink();
        // The distance is rounded up to a multiple of 5: 23 → ceil(4.6) = 5 → 25, 20 → 20, 0 → 0.
        posting.LeftPanel().SetPlateNow(PlateName(Plate), static_cast<int>(std::ceil(Distance / 5.0)) * 5,
                                        *EEWPlateBitmap);
        if (posting.LeftPanelForm())
            posting.LeftPanelForm()->update();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.PlateResultEEW"), QString::fromUtf8(e.what()));
    }
}

void TMainForm::ShowAboutForm()
{
    // Unlike the debug window, the about window is also activated so that it takes focus.
    FAboutForm->show();
    FAboutForm->raise();
    FAboutForm->activateWindow();
}

QString TMainForm::WeatherURL()
{
    // Returns an empty address without options. Otherwise the stored weather address is combined
    // with the location's latitude and longitude.
    if (!Options)
        return {};
    const TOptionsLocation& location = *Options->FOptionsLocation;
    return WeatherURLFor(Options->FOptionsNonUI->WeatherURL(), location.Latitude(), location.Longitude());
}

void TMainForm::ShowWeather(const TWeatherReading& Reading, const QImage& Icon)
{
    TWeatherView view;
    view.Time = Reading.Time;
    view.Rain = Reading.Rain;
    view.Temperature = Reading.Temperature;
    view.Wind = Reading.Wind;
    view.WindDir = Reading.WindDir;
    view.Icon = Icon;
    // The icon's tooltip is the area name followed by the reading's icon text; the area name is
    // left out when there are no options.
    view.IconHint = (Options ? Options->FOptionsLocation->AreaName() : QString()) + QStringLiteral("の天気 : ") +
                    Reading.IconInfo;
    FMonitorColumn->SetWeather(view);
}

void TMainForm::SetOptionsForm(TOptionsForm* Form)
{
    FOptionsForm = Form;
    // A null form is accepted. Only a real form gets the Applied hook, which routes every applied
    // options list to OptionsApplied.
    if (FOptionsForm)
        FOptionsForm->Link().Applied = [this](TOptionsItemList& List) { OptionsApplied(List); };
}

void TMainForm::OptionsApplied(TOptionsItemList& List)
{
    if (!Options)
        return;
    try {
        // The list is identified by comparing addresses with the Options members. The checks are
        // independent, but each list matches at most one of them.
        if (&List == Options->FOptionsNetAccess.get())
            SetHttpSettings(HttpSettingsFromOptions(*Options));
        // A location change updates the layer controller, the title bar's prefecture and city, and
        // the monitor column's city text.
        if (&List == Options->FOptionsLocation.get()) {
            if (FLayerCtrl)
                FLayerCtrl->UserLocationChanged();
            const TOptionsLocation& location = *Options->FOptionsLocation;
            FLocationLabel->setText(location.Prefecture() + u' ' + location.City());
            FMonitorColumn->SetLocationText(location.City());
        }
        // The monitor map's colours and city labels are drawn into the base map.
        if ((&List == Options->FOptionsJapanMap.get() || &List == Options->FOptionsLabelOnMap.get()) && FMapLayer) {
            // After the base map is redrawn, a map redraw is flagged and the layer controller is
            // asked for a pass so the new map appears.
            FMapLayer->DrawMap();
            MapRedrawRequest = true;
            if (FLayerCtrl)
                FLayerCtrl->RequestPass();
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.OptionsApplied"), QString::fromUtf8(e.what()));
    }
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // The saved position is applied only on the first show; later shows keep wherever the window
    // was.
    if (FTheFirstShow) {
        FTheFirstShow = false;
        if (Options)
            move(Options->FOptionsNonUI->MainFormLeft(), Options->FOptionsNonUI->MainFormTop());
    }
    // A map drawn while the window was hidden is painted now.
    if (FLayerCtrl)
        FLayerCtrl->RequestPass();
    // The first activation runs once the window is up and the event loop turns.
    if (FTheFirstActivate)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

void TMainForm::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    // After FormDestroy has started, a hide no longer saves anything.
    if (!Options || FDestroyed)
        return;
    Options->FOptionsNonUI->SetMainFormLeft(x());
    Options->FOptionsNonUI->SetMainFormTop(y());
    // Every hide writes all options to storage, not only the window position.
    Options->WriteAll();
}

void TMainForm::FormActivate()
{
    // Runs once: FTheFirstActivate is cleared at the end, even when an exception stopped the start
    // part-way.
    if (!FTheFirstActivate)
        return;
    try {
        // Options must exist here; it is dereferenced without a check.
        TOptionsNonUI& nonUI = *Options->FOptionsNonUI;
        move(nonUI.MainFormLeft(), nonUI.MainFormTop());
        AddLog(TLogType::ltInfo, QStringLiteral("Tolvo"), QStringLiteral("Start"));
        // Sound first, so that the earliest report can already be announced: the sound queue, one
        // player (a thread, or the main-thread twin) and the notification thread.
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        // Exactly one player exists: the main-thread TAudioEx when the option asks for it,
        // otherwise the threaded TAudio.
        if (nonUI.AudioInMainThread()) {
            FAudioEx = std::make_unique<TAudioEx>();
        } else {
            FAudio = std::make_unique<TAudio>();
            FAudio->Start();
        }
        FMuteButton->setText(nonUI.AudioMute() ? QStringLiteral("✕♪") : QStringLiteral("♪"));
        FNotifyAudio = std::make_unique<TNotifyAudio>();
        FNotifyAudio->Start();
        FMapLayer = std::make_unique<TMapLayer>();
        // The form is passed as the clock host it implements.
        FNTPClient = std::make_unique<TNTPClient>(static_cast<TClockHost*>(this));
        FNTPClient->Start();
        FTimeControl = std::make_unique<TTimeControl>();
        FTimeControl->Start();
        // Must come before LayerCtrlSetup and SetTravelTimeTable below, which both use FEEWPanel.
        CreateEEWWindows();
        // The time slider's queues exist before the accessors and the event sources start.
        FTimeSliderForm = std::make_unique<TTimeSliderForm>(FMonitorColumn->TimeSliderPanel(),
                                                            TTimeSliderSettings::FromOptions(), AppDir);
        // Posting comes up with the program when it is switched on: the client then drains the
        // posting rules' queue from the start.
        PostingLink();
        if (Options->FOptionsTwitter->TwitterBotEnabled())
            AuthorizeForm();
        // The setup gathers FMonitorColumn, FBitmap, FEEWPanel and the posting link, so all of
        // them must already exist.
        FLayerCtrl = std::make_unique<TLayerCtrl>(LayerCtrlSetup());
        // The view the user chose last time.
        const TMapView view = nonUI.MapView() == 1 ? TMapView::mvWest : TMapView::mvStandard;
        FLayerCtrl->SetMapView(view);
        FMonitorColumn->MapViewChanged(view);
        FMonitorColumn->SetPanelPositionNormal(FLayerCtrl->MapView());
        FEEWPanel->SetTravelTimeTable(FLayerCtrl->SojihyoList());
        PostingLink().LeftPanel().SetTravelTimeTable(FLayerCtrl->SojihyoList());
        // The rows must exist before the layer controller is handed this form as the target for
        // shindo rows.
        BuildShindoCtrls();
        FLayerCtrl->AddShindoCtrls(this);
        FJmaBlock->OnAccessing = [this](bool On) { Accessing(On); };
        // The information block is always wired to the LED, but it only starts fetching when
        // FSetup.StartJma is set.
        if (FSetup.StartJma)
            FJmaBlock->OnActivate(TJmaAccessSettings::FromOptions());
        // The camera catalogue, then the three video players in the main window's player areas.
        PrepareLiveCamList();
        // The three player bases are looked up by name. PlaceMapPlayers has already parented and
        // positioned them in the map box.
        FPlayerCtrl = std::make_unique<TPlayerCtrl>(std::array<QWidget*, 3>{
            findChild<QWidget*>(QStringLiteral("Player0Base")), findChild<QWidget*>(QStringLiteral("Player1Base")),
            findChild<QWidget*>(QStringLiteral("Player2Base"))});
        FPlayerCtrl->OnPopup = [this](bool Show) { PopupNow(Show, TPopupSender::psYoutube); };
        // Must follow FPlayerCtrl, because CreateVideoWindows sets its callbacks without a null
        // check.
        CreateVideoWindows();
        // A window without monitor threads (tests) polls no outside page either.
        if (Options->FOptionsEqHistory->HinetEnabled() && FSetup.Monitor.Pipeline.StartThreads) {
            FHinetAccess = std::make_unique<THinetAccess>();
            FHinetAccess->Start();
        }
        // The weather box of the location box.
        if (nonUI.WeatherEnabled() && FSetup.Monitor.Pipeline.StartThreads) {
            // The form is passed as the weather host it implements.
            FGetWeather = std::make_unique<TGetWeather>(static_cast<TWeatherHost&>(*this));
            FGetWeather->Start();
        }
        MapRedrawRequest = true;
        AppReady = true;
        // A start always shows the window, also after a quit from the notification area: a program
        // that comes up as a lone tray icon looks as if it had not started.
        FPopup.PopupByUser();
        // The current scale becomes the reference that later housekeeping ticks compare against.
        FScaleWatch = TScaleWatch(GetScreenScale());
        AddLog(TLogType::ltInfo, QStringLiteral("ScreenScale"), Percent(FScaleWatch.Scale()));
        StartHousekeeping();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.FormActivate"), QString::fromUtf8(e.what()));
    }
    // The start time is set even when the start failed part-way, so the debug window's up-time
    // still counts from here.
    AppStartTime = NowJST();
    // DeferredStart waits for the scheduler, so it runs after this method returns and the event
    // loop turns.
    ScheduleOnce(0, [this] { DeferredStart(); });
    FTheFirstActivate = false;
}

void TMainForm::ScheduleOnce(int Interval, std::function<void()> Work)
{
    auto rec = std::make_unique<TTimerRec>();
    rec->TimerType = TTimerType::ttOnce;
    rec->Interval = Interval;
    // A one-shot entry: Done is set after Work returns, which tells the scheduler to drop it.
    rec->OnNotify = [Work = std::move(Work)](QObject*, bool& Done) {
        Work();
        Done = true;
    };
    FScheduler.AddTimerEvent(std::move(rec));
}

void TMainForm::DeferredStart()
{
    const TOptionsLocation& location = *Options->FOptionsLocation;
    FLocationLabel->setText(location.Prefecture() + u' ' + location.City());
    FMonitorColumn->SetLocationText(location.City());
    FCaptureButton->setToolTip(QStringLiteral("メインウィンドウをキャプチャし、ピクチャ・フォルダに保存\r\n"
                                              "Shiftキーと同時に：マップのみコピー"));
    // The version check runs only when the setup asks for it. A catalogue it installs is passed on
    // to the video windows through CatalogueReplaced.
    if (FSetup.CheckVersion)
        FAboutForm->StartGetVersion(HomeSiteURL(), [this] { CatalogueReplaced(); });
    // A drill is started only when an ID is given and the training form exists. A drill that
    // cannot be found is logged, not shown to the user.
    if (!FSetup.DrillEventID.isEmpty() && FTrainingForm && !FTrainingForm->StartDrill(FSetup.DrillEventID))
        AddErrorLog(QStringLiteral("TMainForm.StartDrill"), QStringLiteral("no drill for ") + FSetup.DrillEventID);
}

void TMainForm::CreateEEWWindows()
{
    // The panel is a child of the EEW area, so showing and hiding that area shows and hides the
    // panel.
    FEEWPanel = new TEEWPanelForm(FEEWBase);
    FEEWPanel->setObjectName(QStringLiteral("EEWPanelForm"));
    FEEWPanel->OnShowArea = [this](bool Visible) { ShowEEWBase(Visible); };
    FEEWBase->layout()->addWidget(FEEWPanel);
    FTrainingForm = std::make_unique<TTrainingForm>();
}

void TMainForm::ShowTrainingForm()
{
    if (!FTrainingForm)
        return;
    FTrainingForm->show();
    FTrainingForm->raise();
    FTrainingForm->activateWindow();
    // Moved aside after showing, in case the EEW area is already visible.
    KeepTrainingFormOffPanel();
}

void TMainForm::ShowEEWBase(bool Visible)
{
    FEEWBase->setVisible(Visible);
    // The area gets its place with the next layout pass.
    if (Visible)
        QTimer::singleShot(0, this, [this] { KeepTrainingFormOffPanel(); });
}

void TMainForm::KeepTrainingFormOffPanel()
{
    // A drill's training window must not cover the panel that shows the drill.
    if (!FTrainingForm || !FEEWBase->isVisible())
        return;
    // The area's rectangle is converted to screen coordinates, because the training form is a
    // top-level window.
    FTrainingForm->MoveOff(QRect(FEEWBase->mapToGlobal(QPoint(0, 0)), FEEWBase->size()));
}

void TMainForm::BuildShindoCtrls()
{
    const TOptionsShindo& shindo = *Options->FOptionsShindo;
    // All panel colours come from the shindo options and are read once, when the panel is built.
    FShindoPanel->setStyleSheet(QStringLiteral("#ShindoPanel { background: %1; }").arg(ColorCss(shindo.ItemBackColor())));
    FShindoPanel->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(FShindoPanel);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);
    auto* header = new QWidget(FShindoPanel);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("background: %1;").arg(ColorCss(shindo.TitleBackColor())));
    header->setFixedHeight(23);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(6, 0, 6, 0);
    FShindoTitle = new QLabel(QStringLiteral("現在の震度"), header);
    FShindoTitle->setObjectName(QStringLiteral("Label41"));
    FShindoTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ColorCss(shindo.TitleFontColor())));
    FShindoTime = new QLabel(QStringLiteral("-:-:-"), header);
    FShindoTime->setObjectName(QStringLiteral("Label40"));
    FShindoTime->setStyleSheet(QStringLiteral("color: %1;").arg(ColorCss(shindo.TimeFontColor())));
    headerLayout->addWidget(FShindoTime);
    headerLayout->addStretch(1);
    headerLayout->addWidget(FShindoTitle);
    headerLayout->addWidget(NewReferenceTag(header));
    layout->addWidget(header);
    // One row is created for each entry in FShindoCtrlsList. The rows start hidden and appear once
    // SetRow gives them content.
    for (std::size_t i = 0; i < FShindoCtrlsList.size(); ++i) {
        auto* row = new QWidget(FShindoPanel);
        row->setFixedHeight(34);
        row->hide();
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 1, 4, 1);
        TShindoCtrls& ctrls = FShindoCtrlsList[i];
        ctrls.Glyph = new QLabel(row);
        ctrls.Glyph->setObjectName(QStringLiteral("Shindo_Glyph_%1").arg(i));
        ctrls.Glyph->setFixedSize(24, 24);
        ctrls.Area = new QLabel(row);
        ctrls.Area->setObjectName(QStringLiteral("ShindoArea_%1").arg(i));
        ctrls.Area->setStyleSheet(QStringLiteral("color: %1;").arg(ColorCss(shindo.ItemFontColor())));
        ctrls.City = new QLabel(row);
        ctrls.City->setObjectName(QStringLiteral("ShindoCity_%1").arg(i));
        ctrls.City->setStyleSheet(QStringLiteral("color: %1;").arg(ColorCss(shindo.Item2FontColor())));
        rowLayout->addWidget(ctrls.Glyph);
        rowLayout->addWidget(ctrls.Area);
        rowLayout->addWidget(ctrls.City, 1);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    FShindoPanel->show();
}

void TMainForm::StartHousekeeping()
{
    const auto wake = [this] { FHousekeeping.Request(); };
    // A popup request wakes the housekeeping timer instead of waiting for its next tick.
    PopupRequestWake.Set(wake);
    // The display scale is looked at when the window goes to another screen or a screen's
    // resolution changes.
    const auto watchScreen = [this, wake](QScreen* Screen) {
        connect(Screen, &QScreen::logicalDotsPerInchChanged, this, wake);
        connect(Screen, &QScreen::physicalDotsPerInchChanged, this, wake);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    // Screens added later are watched too, through the same connections.
    connect(qApp, &QGuiApplication::screenAdded, this, watchScreen);
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, wake);
    FHousekeeping.Start();
}

void TMainForm::HousekeepingTick()
{
    try {
        // The scale change is logged once, and a second debug entry is added in debug mode.
        if (FScaleWatch.Check(GetScreenScale())) {
            const QString percent = Percent(FScaleWatch.Scale());
            AddLog(TLogType::ltInfo, QStringLiteral("ScreenScaleChanged"), percent);
            if (DebugMode)
                AddLog(TLogType::ltDebug, QStringLiteral("ScreenScaleChanged:") + percent, QString());
        }
        // Popup requests gathered since the last tick are carried out here, on the main thread.
        FPopup.ApplyRequests();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.CheckScaleTimerTimer"), QString::fromUtf8(e.what()));
    }
    // While the scale is still settling, the next tick is requested at once instead of after the
    // usual spacing.
    if (!AppTerminating && FScaleWatch.Settling())
        FHousekeeping.RunWithin(0);
}

void TMainForm::PopupByUser()
{
    FPopup.PopupByUser();
}

void TMainForm::SetWarnLabel(const QString& Text, const QString& Hint)
{
    FWarnLabel->setText(Text);
    // An empty text hides the label and clears its tooltip, so no stale hint remains.
    FWarnLabel->setToolTip(Text.isEmpty() ? QString() : Hint);
    FWarnLabel->setVisible(!Text.isEmpty());
}

void TMainForm::SetDateTimeLabel(const QString& Text)
{
    FDateTimeLabel->setText(Text);
}

void TMainForm::Accessing(bool OnOff)
{
    // The LED is green when data is being fetched and grey otherwise.
    FAccessLED->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                                  .arg(ColorCss(OnOff ? 0xFF008000u : 0xFFC0C0C0u)));
}

void TMainForm::ShowDataFlow(bool Stopped, const QString& Text)
{
    // A running flow resets the LED to green and removes the stop reason from its tooltip.
    if (!Stopped) {
        Accessing(true);
        FAccessLED->setToolTip(QString());
        return;
    }
    // A stopped flow turns the LED red, and its tooltip shows the reason.
    FAccessLED->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(ColorCss(0xFFE02020u)));
    FAccessLED->setToolTip(Text);
}

void TMainForm::TrayIconClick()
{
    // A hidden window is popped up first; the window is then brought to the front in every case.
    if (!isVisible())
        FPopup.PopupByUser();
    BringToFront();
}

void TMainForm::TrayMenuClick(TMenuTag Tag)
{
    switch (Tag) {
    case TMenuTag::mtMainWindow:
        FPopup.PopupByUser();
        break;
    case TMenuTag::mtTraining:
        ShowTrainingForm();
        break;
    case TMenuTag::mtVideoManage:
        ShowLiveCtrlForm();
        break;
    case TMenuTag::mtBasicOptions:
        if (FOptionsForm)
            FOptionsForm->ShowBasic();
        break;
    case TMenuTag::mtAdvancedOptions:
        if (FOptionsForm)
            FOptionsForm->ShowAdvanced();
        break;
    case TMenuTag::mtAbout:
        ShowAboutForm();
        break;
    case TMenuTag::mtDebug:
        ShowDebugLogForm();
        break;
    case TMenuTag::mtQuit:
        close();
        break;
    case TMenuTag::mtAutostart:
        // The setting is flipped, then read back to update the check mark, so the mark shows the
        // actual result even when the change failed.
        SetAutostart(!AutostartEnabled(), QCoreApplication::applicationFilePath());
        for (QAction* action : FTrayIcon->Menu()->actions())
            if (static_cast<TMenuTag>(action->data().toInt()) == TMenuTag::mtAutostart)
                action->setChecked(AutostartEnabled());
        break;
    default:
        // "デバッグ" has no command; the other windows are not built yet.
        break;
    }
}

void TMainForm::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    // A press on the empty title bar moves the window: the user has taken it over.
    if (Event->button() == Qt::LeftButton && Event->position().y() < 32 && windowHandle()) {
        FPopup.ClearPopupBySelf();
        windowHandle()->startSystemMove();
    }
}

void TMainForm::closeEvent(QCloseEvent* Event)
{
    FormCloseQuery();
    Event->accept();
    // Closing the main window ends the event loop, even while the tray icon is still shown.
    QCoreApplication::quit();
}

void TMainForm::FormCloseQuery()
{
    // FClosing makes a second call, for example from another close, do nothing.
    if (FClosing)
        return;
    FClosing = true;
    // Setting AppTerminating stops the debug window's timer and the housekeeping re-arm from
    // scheduling anything further.
    AppTerminating = true;
    FHousekeeping.Stop();
    if (Options) {
        Options->FOptionsNonUI->SetMainFormLeft(x());
        Options->FOptionsNonUI->SetMainFormTop(y());
    }
    AddLog(TLogType::ltInfo, QStringLiteral("Tolvo"), QStringLiteral("Terminate"));
    if (FPlayerCtrl)
        FPlayerCtrl->ForceStop();
    // The scheduler stops here, but its entries are only cleared in FormDestroy.
    FScheduler.Stop();
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    try {
        // The popup wake hook is cleared first, so nothing can wake the housekeeping timer while
        // the rest is being torn down.
        PopupRequestWake.Set({});
        FHousekeeping.Stop();
        FBitmap = QImage();
        AppTerminating = true;
        // Worker threads and controllers are freed here in reverse dependency order as the
        // features that own them arrive.
        FGetWeather.reset();
        FAboutForm.reset();
        FDebugLogForm.reset();
        FTwitterForm.reset();
        FAuthBrowser.reset();
        FVideoBrowser.reset();
        FTwitterAuthorizeForm.reset();
        // The video windows play through the players: they go first, after the catalogue update.
        FLiveCamListCheck.reset();
        FManageLiveCamForm.reset();
        FLiveCtrlForm.reset();
        FPlayerCtrl.reset();
        UnprepareLiveCamList();
        FHinetAccess.reset();
        FTimeControl.reset();
        FNTPClient.reset();
        // No drill report may follow, and the frames stop their chart threads while the layer
        // controller's travel-time table and the station-list pool still exist.
        FTrainingForm.reset();
        if (FEEWPanel) {
            FEEWPanel->ResetAll();
            FEEWPanel->SetTravelTimeTable(nullptr);
        }
        if (FJmaBlock)
            FJmaBlock->Shutdown();
        FMapLayer.reset();
        if (FPosting)
            FPosting->LeftPanel().SetTravelTimeTable(nullptr);
        FLayerCtrl.reset();
        // After the layer controller stopped the capture thread, and after the posting windows.
        FPosting.reset();
        // After every source of marks has stopped; the hours are written to their cache files.
        FTimeSliderForm.reset();
        FShindoCtrlsList = {};
        // The sound threads stop before their queue is freed: a running player must never see it go.
        FNotifyAudio.reset();
        FAudio.reset();
        FAudioEx.reset();
        AudioQueue.reset();
        FScheduler.Clear();
        FTrayIcon.reset();
        SetMainWindowRenderer(nullptr);
        SetMainWindowHandle(nullptr);
    } catch (...) {
        // Destruction goes on whatever fails.
    }
}

void TMainForm::ShowWindow()
{
    show();
    raise();
}

void TMainForm::HideWindow()
{
    // Without a notification area there would be no way back: the window stays visible.
    if (FTrayIcon && FTrayIcon->Visible() && TTrayIconWin::Available())
        hide();
}

void TMainForm::BringToFront()
{
    // Setting and clearing stay-on-top raises the window above the others without leaving it
    // pinned there.
    StayOnTop(true);
    StayOnTop(false);
}

void TMainForm::WakeDisplay()
{
    WakeMonitor();
}

bool TMainForm::StayOnTopFor(TPopupSender Sender) const
{
    if (!Options)
        return false;
    // Only the monitor and EEW senders can make the window stay on top; every other sender, and a
    // run without options, gives false.
    return (Sender == TPopupSender::psKyoshin && Options->FOptionsKyoshinAdvanced->StayOnTop()) ||
           (Sender == TPopupSender::psEEW && Options->FOptionsEEW->StayOnTop());
}

bool TMainForm::WakeupFor(TPopupSender Sender) const
{
    if (!Options)
        return false;
    // As with StayOnTopFor, only the monitor and EEW senders can wake the display, each according
    // to its own option.
    return (Sender == TPopupSender::psKyoshin && Options->FOptionsKyoshinAdvanced->Wakeup()) ||
           (Sender == TPopupSender::psEEW && Options->FOptionsEEW->Wakeup());
}

void TMainForm::SetLastWindowState(bool Visible)
{
    if (Options)
        Options->FOptionsNonUI->SetLastWindowState(Visible);
}

TLayerCtrlSetup TMainForm::LayerCtrlSetup()
{
    // Starts from the setup's monitor settings and adds pointers into this form, so the form must
    // outlive the layer controller.
    TLayerCtrlSetup setup = FSetup.Monitor;
    setup.View = FMonitorColumn;
    setup.MainBitmap = &FBitmap;
    setup.EEWPanel = FEEWPanel;
    setup.Posting = &PostingLink();
    return setup;
}

TTwitterAuthorizeForm& TMainForm::AuthorizeForm()
{
    if (!FTwitterAuthorizeForm) {
        FTwitterAuthorizeForm = std::make_unique<TTwitterAuthorizeForm>();
        TTwitterAuthorizeForm* form = FTwitterAuthorizeForm.get();
        form->InAppBrowser = [this, form](const QString& Url, const QString& Hint) {
            if (!FAuthBrowser) {
                // The browser is created on the first call that brings a URL; an empty URL before
                // that does nothing.
                if (Url.isEmpty())
                    return;
                FAuthBrowser = std::make_unique<TBrowserForm2>();
                FAuthBrowser->OnUrlChanged = [form](const QString& NewUrl) {
                    form->UrlChanged(NewUrl);
                    // Returning false after reporting the new URL; what false means is up to the
                    // browser form.
                    return false;
                };
            }
            FAuthBrowser->BrowserForm2Show(Url, Hint);
        };
        form->PlayVideo = [this, form](const QString& FileName) {
            if (!FVideoBrowser) {
                FVideoBrowser = std::make_unique<TBrowserForm>();
                // The video browser's metadata and captured pictures are passed back to the
                // authorize form.
                FVideoBrowser->OnVideoMetaData = [form](const QString& Text) { form->AddVideoMetaData(Text); };
                FVideoBrowser->OnCapture = [form](const QImage& Picture) { form->SetBitmapToImage(Picture); };
            }
            FVideoBrowser->ShowVideo(FileName);
        };
        form->Init();
    }
    return *FTwitterAuthorizeForm;
}

TPostingLink& TMainForm::PostingLink()
{
    if (!FPosting) {
        FPosting = std::make_unique<TPostingLink>();
        // Each source gives a null image while its part is missing, for example before the layer
        // controller exists or while no shindo row is filled.
        FPosting->CaptureMap = [this] { return FLayerCtrl ? FLayerCtrl->CaptureCurrentMap() : QImage(); };
        FPosting->ShindoList = [this] {
            return ShindoRowCount > 0 && FShindoPanel ? FShindoPanel->grab().toImage() : QImage();
        };
        FPosting->IndexDisplay = [this] {
            QWidget* index = FMonitorColumn ? FMonitorColumn->IndexPanel() : nullptr;
            return index ? index->grab().toImage() : QImage();
        };
    }
    return *FPosting;
}

void TMainForm::ViewChosen(TMapView View)
{
    // The choice is saved even before the layer controller exists: 1 for the west view, 0
    // otherwise.
    if (Options)
        Options->FOptionsNonUI->SetMapView(View == TMapView::mvWest ? 1 : 0);
    if (!FLayerCtrl)
        return;
    FLayerCtrl->SetMapView(View);
    // In EEW mode the panel keeps its current position; the normal position is applied only
    // outside it.
    if (!FLayerCtrl->EEWMode())
        FMonitorColumn->SetPanelPositionNormal(View);
}

void TMainForm::ToggleMute()
{
    if (!Options)
        return;
    TOptionsNonUI& nonUI = *Options->FOptionsNonUI;
    nonUI.SetAudioMute(!nonUI.AudioMute());
    // The new mute state is stored first, then the audio side is asked to reload its options.
    RequestAudioOptionsReload();
    FMuteButton->setText(nonUI.AudioMute() ? QStringLiteral("✕♪") : QStringLiteral("♪"));
}

void TMainForm::CaptureButtonClick(Qt::KeyboardModifiers Modifiers)
{
    // Shift wins when Shift and Ctrl are both held.
    if (Modifiers & Qt::ShiftModifier) {
        if (FLayerCtrl)
            FLayerCtrl->CopyMapToClipboard();
        return;
    }
    // With Ctrl the post image panel opens, as the last capture left it.
    if (Modifiers & Qt::ControlModifier) {
        PostingLink().ShowLeftPanelForm();
        return;
    }
    CaptureToPictures();
}

QString TMainForm::CaptureToPictures()
{
    QImage shot;
    // CaptureWindow fills shot; a null result is replaced below.
    CaptureWindow(windowHandle(), shot);
    // A failed capture is still saved, as an empty picture of the window's size.
    if (shot.isNull()) {
        shot = QImage(size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Without a pictures folder, the file goes to AppDir. The folder is created if it is missing.
    if (folder.isEmpty())
        folder = AppDir;
    QDir().mkpath(folder);
    // The file is named by this computer's clock, as the user reads it, not by the corrected time.
    const QString name = QStringLiteral("TolvoSchreenShot_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".png");
    const QString path = QDir(folder).filePath(name);
    if (!shot.save(path, "PNG"))
        AddErrorLog(QStringLiteral("TMainForm.CaptureButtonClick"), QStringLiteral("cannot write ") + path);
    // The path is returned even when saving failed; the failure only shows in the error log.
    return path;
}

void TMainForm::SetTime(const QString& Text)
{
    FShindoTime->setText(Text);
}

void TMainForm::SetRow(int Row, int ImageIndex, const QString& Area, const QString& Cities)
{
    // Row indices outside the list, and calls made before BuildShindoCtrls has created the labels,
    // are ignored.
    if (Row < 0 || Row >= static_cast<int>(FShindoCtrlsList.size()) || !FShindoCtrlsList[Row].Glyph)
        return;
    TShindoCtrls& ctrls = FShindoCtrlsList[Row];
    ShowGlyph(ctrls.Glyph, ctrls.GlyphIndex, ImageIndex);
    ctrls.Area->setText(Area);
    ctrls.City->setText(Cities);
    // A row is shown when it has a glyph index of 0 or more, or an area name. For example,
    // SetRow(2, -1, "", "") hides row 2.
    ctrls.Glyph->parentWidget()->setVisible(ImageIndex >= 0 || !Area.isEmpty());
}

void TMainForm::SetPanelHeight(int Height)
{
    FShindoPanel->setFixedHeight(Height);
    FMonitorColumn->PlaceShindoPanel();
}

TRect TMainForm::PanelBounds() const
{
    const QRect r = FShindoPanel->geometry();
    // QRect's right() and bottom() are inclusive, so 1 is added to get exclusive edges: x 10 and
    // width 100 give right() 109, stored as 110.
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

int TMainForm::TimeSliderPanelHeight() const
{
    QWidget* slider = FMonitorColumn->TimeSliderPanel();
    // A hidden slider counts as 0 px high.
    return slider->isVisible() ? slider->height() : 0;
}

QWidget* TMainForm::BuildVideoStrip(QWidget* LeftBase)
{
    // The play history (HistoryBase) under the information block: a few rows, so that the column
    // still fits the window's height.
    auto* history = new QWidget(LeftBase);
    history->setObjectName(QStringLiteral("HistoryBase"));
    auto* layout = new QHBoxLayout(history);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* title = new QLabel(QStringLiteral("再生履歴"), history);
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    title->setAlignment(Qt::AlignTop);
    layout->addWidget(title);
    FHistoryList = new QListWidget(history);
    FHistoryList->setObjectName(QStringLiteral("ListView2"));
    FHistoryList->setToolTip(QStringLiteral("右クリックで再生するプレイヤーを指定"));
    // Thumbnails are shown at a quarter of their stored size.
    FHistoryList->setIconSize(QSize(ThumbnailWidth / 4, ThumbnailHeight / 4));
    FHistoryList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FHistoryList, &QListWidget::customContextMenuRequested, this, &TMainForm::HistoryMenu);
    layout->addWidget(FHistoryList, 1);
    history->setFixedHeight(HistoryHeight);
    // Without a video home site, the whole strip stays hidden.
    history->setVisible(VideoAvailable());
    return history;
}

void TMainForm::PlaceMapPlayers()
{
    // The monitor column's top bar and the information column have no room for a picture: the three
    // players hang over the map's north-west (the Sea of Japan in both views), right of the index
    // panel and clear of the location box: players 1 and 2 side by side, player 3 under player 1.
    auto* player2 = new QWidget(FMapBox);
    player2->setObjectName(QStringLiteral("Player2Base"));
    const struct {
        const char* Name;
        QPoint Place;
    } places[] = {{"Player0Base", {146, 4}}, {"Player1Base", {146 + PlayerBaseSize.width() + 4, 4}},
                  {"Player2Base", {146, 4 + PlayerBaseSize.height() + 4}}};
    // The bases sit at (146, 4), (146 + 184 + 4 = 334, 4) and (146, 4 + 130 + 4 = 138). A name
    // with no matching child is skipped.
    for (const auto& place : places) {
        auto* base = findChild<QWidget*>(QString::fromLatin1(place.Name));
        if (!base)
            continue;
        base->setParent(FMapBox);
        base->setFixedSize(PlayerBaseSize);
        base->move(place.Place);
        base->setAttribute(Qt::WA_StyledBackground);
        base->setStyleSheet(QStringLiteral("background: #f0f0f0;"));
        base->setVisible(VideoAvailable());
        // Raised so that the bases stay above the map views in the map box.
        base->raise();
    }
}

void TMainForm::CreateVideoWindows()
{
    FLiveCtrlForm = std::make_unique<TLiveCtrlForm>();
    FLiveCtrlForm->OnPlay = [this](int PlayerNo, const QString& VideoID, const QString& Keyword, int Volume) {
        return FPlayerCtrl && FPlayerCtrl->PlayVideo(PlayerNo, VideoID, Keyword, Volume);
    };
    FLiveCtrlForm->OnHistoryChanged = [this] { UpdateHistoryList(); };
    FManageLiveCamForm = std::make_unique<TManageLiveCamForm>();
    FManageLiveCamForm->OnPlay3 = [this](const QString& VideoID, const QString& Keyword, int Volume) {
        // Playing from the camera manager first pops up a hidden main window, so the picture can
        // be seen.
        if (!isVisible())
            PopupByUser();
        // The manager always plays in index 2, the third player.
        return FPlayerCtrl && FPlayerCtrl->PlayVideo(2, VideoID, Keyword, Volume);
    };
    FManageLiveCamForm->OnStop3 = [this] {
        if (FPlayerCtrl && FPlayerCtrl->YoutubeBrowser(2))
            FPlayerCtrl->YoutubeBrowser(2)->StopVideo();
    };
    FManageLiveCamForm->IsPlaying3 = [this] {
        return FPlayerCtrl && FPlayerCtrl->YoutubeBrowser(2) && FPlayerCtrl->YoutubeBrowser(2)->IsPlaying();
    };
    FPlayerCtrl->OnPlayed = [this](const TVideoRec& Rec) {
        // Each played video is added to the selection window's history. That window's
        // OnHistoryChanged then refreshes the strip.
        if (FLiveCtrlForm)
            FLiveCtrlForm->LiveHistory().Add(&Rec);
    };
    FPlayerCtrl->OnChooseVideo = [this] { ShowLiveCtrlForm(); };
    UpdateHistoryList();
    // The catalogue check starts with the video windows and reports a newer catalogue through
    // CatalogueReplaced.
    FLiveCamListCheck = std::make_unique<TLiveCamListCheck>([this] { CatalogueReplaced(); });
    FLiveCamListCheck->Start();
}

// A newer catalogue from the home site (start-up, the hourly check or the version check's round)
// replaces the cameras the windows may be listing.
void TMainForm::CatalogueReplaced()
{
    // Either window may be absent; only the ones that exist are told.
    if (FLiveCtrlForm)
        FLiveCtrlForm->CatalogueReplaced();
    if (FManageLiveCamForm)
        FManageLiveCamForm->CatalogueReplaced();
}

void TMainForm::ShowLiveCtrlForm()
{
    if (FLiveCtrlForm)
        FLiveCtrlForm->ShowNow();
}

void TMainForm::ShowManageLiveCamForm()
{
    if (!FManageLiveCamForm)
        return;
    FManageLiveCamForm->show();
    FManageLiveCamForm->raise();
}

void TMainForm::UpdateHistoryList()
{
    // Newest first, as the video selection window lists it.
    FHistoryList->clear();
    if (!FLiveCtrlForm)
        return;
    const auto& items = FLiveCtrlForm->LiveHistory().Items();
    // Walked from the end, so the newest entry comes first in the strip.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const TVideoRec& rec = **it;
        auto* item = new QListWidgetItem(rec.Title + u'\n' + FormatDateTime(QStringLiteral("yy/mm/dd hh:nn"), rec.DateTime) +
                                             u' ' + rec.ID,
                                         FHistoryList);
        // The video ID is stored under Qt::UserRole for the context menu.
        item->setData(Qt::UserRole, rec.ID);
        if (!rec.Thumbnail.isNull())
            item->setIcon(QIcon(QPixmap::fromImage(rec.Thumbnail)));
    }
}

void TMainForm::HistoryMenu(const QPoint& Pos)
{
    try {
        QListWidgetItem* item = FHistoryList->itemAt(Pos);
        // Right-clicking empty space, or before the players exist, shows no menu.
        if (!item || !FPlayerCtrl)
            return;
        FHistoryList->setCurrentItem(item);
        const QString id = item->data(Qt::UserRole).toString();
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("PopupMenu2"));
        for (int i = 0; i < 3; ++i)
            connect(menu.addAction(QStringLiteral("Player %1 で再生").arg(i + 1)), &QAction::triggered, this, [this, i, id] {
                // Menu entries 1 to 3 play in player indices 0 to 2, at the options' initial
                // volume, or 50 without options.
                FPlayerCtrl->PlayVideo(i, id, QString(), Options ? Options->FOptionsVideo->InitVolume() : 50);
            });
        // exec blocks until the menu closes; the menu lives on the stack and is destroyed after
        // it.
        menu.exec(FHistoryList->viewport()->mapToGlobal(Pos));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.ListView2MouseDown"), QString::fromUtf8(e.what()));
    }
}
