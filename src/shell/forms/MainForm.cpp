#include "MainForm.h"

#include "clock/NTPClient.h"
#include "clock/TimeControl.h"
#include "config/Options.h"
#include "config/forms/OptionsForm.h"
#include "core/AppState.h"
#include "core/Clock.h"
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
#include "posting/forms/TwitterAuthorizeForm.h"
#include "posting/forms/TwitterForm.h"
#include "video/forms/PlayerCtrl.h"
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
#include <QLabel>
#include <QMenu>
#include <QPainter>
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

QString ColorCss(TAlphaColor Color)
{
    return QColor::fromRgba(Color).name(QColor::HexArgb);
}

QString Percent(float Scale)
{
    return QString::number(std::lround(Scale * 100)) + u'%';
}

} // namespace

THttpSettings HttpSettingsFromOptions(const TOptions& Store)
{
    return {Store.FOptionsNetAccess->UserAgent(), Store.FOptionsNetAccess->TimeOut()};
}

TMainForm::TMainForm(TMainFormSetup Setup)
    : FSetup(std::move(Setup))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tolvo"));
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::FormCreate()
{
    InitFolder();
    setWindowFlag(Qt::FramelessWindowHint);
    resize(1280, 720);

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
    FEEWBase->hide();
    leftLayout->addWidget(FEEWBase);
    // The JMA information block fills the rest of the column.
    FJmaBlock = new TJmaInfoBlock(leftBase);
    leftLayout->addWidget(FJmaBlock, 1);
    body->addWidget(leftBase);

    FMonitorColumn = new TMonitorColumn(FBitmap, this);
    FMapBox = FMonitorColumn->MapBox();
    FShindoPanel = FMonitorColumn->ShindoPanel();
    FMonitorColumn->OnViewChosen = [this](TMapView View) { ViewChosen(View); };
    FMonitorColumn->OnPopup = [this](bool DoShow, TPopupSender Sender) { PopupNow(DoShow, Sender); };
    FMonitorColumn->OnShowEEWBase = [this](bool Visible) { ShowEEWBase(Visible); };
    FMonitorColumn->OnDataFlow = [this](bool Stopped, const QString& Text) { ShowDataFlow(Stopped, Text); };
    body->addWidget(FMonitorColumn);
    FQuickSettings = new TQuickSettings(this);
    FQuickSettings->OnDebugLog = [this] { ShowDebugLogForm(); };
    FQuickSettings->OnKindChanged = [this] {
        if (FLayerCtrl)
            FLayerCtrl->KyoshinIndexChanged();
    };

    FAboutForm = std::make_unique<TAboutForm>();
    FDebugLogForm = std::make_unique<TDebugLogForm>();
    BuildTray();

    FCheckScaleTimer.setInterval(TTimerScheduler::TickInterval);
    connect(&FCheckScaleTimer, &QTimer::timeout, this, &TMainForm::HousekeepingTick);

    // The native window exists from here on, so the platform layer can reach it.
    winId();
    SetMainWindowHandle(windowHandle());
    SetMainWindowRenderer([this] { return grab().toImage(); });
    HideAppOnTaskbar();
}

void TMainForm::BuildTitleBar(QWidget* Bar)
{
    Bar->setObjectName(QStringLiteral("MostTopPanel"));
    Bar->setFixedHeight(32);
    Bar->setAttribute(Qt::WA_StyledBackground);
    Bar->setStyleSheet(QStringLiteral("#MostTopPanel { background: #20324f; } QLabel { color: white; }"
                                      " QToolButton { color: white; border: none; padding: 2px 8px; }"
                                      " QToolButton:hover { background: #3a5584; }"));
    auto* layout = new QHBoxLayout(Bar);
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(6);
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
    FDateTimeLabel = new QLabel(Bar);
    FDateTimeLabel->setObjectName(QStringLiteral("DateTimeLabel"));
    layout->addWidget(FDateTimeLabel);
    FAccessLED = new QLabel(Bar);
    FAccessLED->setObjectName(QStringLiteral("AccessLED"));
    FAccessLED->setFixedSize(10, 10);
    layout->addWidget(FAccessLED);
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
    connect(quickSettings, &QToolButton::clicked, this, [this, quickSettings] {
        if (FQuickSettings->isVisible())
            FQuickSettings->close();
        else
            FQuickSettings->Open(quickSettings);
    });
    auto* minimise = button(QStringLiteral("SpeedButton6"), QStringLiteral("＿"), QString());
    connect(minimise, &QToolButton::clicked, this, [this] { FPopup.Minimise(); });
    auto* closeButton = button(QStringLiteral("CloseBottun"), QStringLiteral("✕"), QString());
    connect(closeButton, &QToolButton::clicked, this, &QWidget::close);
}

void TMainForm::BuildTray()
{
    FTrayIcon = std::make_unique<TTrayIconWin>([this] { TrayIconClick(); }, [this] { TrayIconClick(); });
    const auto onMenu = [this](TMenuTag Tag) { TrayMenuClick(Tag); };
    const struct {
        const char16_t* Caption;
        TMenuTag Tag;
    } entries[] = {
        {u"メインウィンドウ", TMenuTag::mtMainWindow}, {u"-", TMenuTag::mtNone},
        {u"基本的な設定", TMenuTag::mtBasicOptions},   {u"詳細な設定", TMenuTag::mtAdvancedOptions},
        {u"ログイン時に起動", TMenuTag::mtAutostart},  {u"-", TMenuTag::mtNone},
        {u"訓練", TMenuTag::mtTraining},               {u"デバッグ", TMenuTag::mtDebug},
        {u"アプリ情報", TMenuTag::mtAbout},            {u"-", TMenuTag::mtNone},
        {u"終了", TMenuTag::mtQuit},
    };
    for (const auto& e : entries)
        FTrayIcon->AddMenu(QString::fromUtf16(e.Caption), onMenu, e.Tag);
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
    const auto add = [this](const QString& Name, const QString& Text, std::function<void()> Command) {
        QAction* action = FMainMenu->addAction(Text);
        action->setObjectName(Name);
        connect(action, &QAction::triggered, this, std::move(Command));
        return action;
    };
    add(QStringLiteral("MenuBasicOptions"), QStringLiteral("基本設定"), [this] {
        if (FOptionsForm)
            FOptionsForm->ShowBasic();
    });
    add(QStringLiteral("MenuAdvancedOptions"), QStringLiteral("詳細設定"), [this] {
        if (FOptionsForm)
            FOptionsForm->ShowAdvanced();
    });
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
    connect(eew, &QAction::triggered, this, [this] { ShowTwitterForm(); });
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
    if (!FTwitterAuthorizeForm)
        FTwitterAuthorizeForm = std::make_unique<TTwitterAuthorizeForm>();
    FTwitterAuthorizeForm->show();
    FTwitterAuthorizeForm->raise();
}

void TMainForm::ShowTwitterForm()
{
    if (!FTwitterForm)
        FTwitterForm = std::make_unique<TTwitterForm>();
    FTwitterForm->show();
    FTwitterForm->raise();
}

void TMainForm::ShowAboutForm()
{
    FAboutForm->show();
    FAboutForm->raise();
    FAboutForm->activateWindow();
}

QString TMainForm::WeatherURL()
{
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
    view.IconHint = (Options ? Options->FOptionsLocation->AreaName() : QString()) + QStringLiteral("の天気 : ") +
                    Reading.IconInfo;
    FMonitorColumn->SetWeather(view);
}

void TMainForm::SetOptionsForm(TOptionsForm* Form)
{
    FOptionsForm = Form;
    if (FOptionsForm)
        FOptionsForm->Link().Applied = [this](TOptionsItemList& List) { OptionsApplied(List); };
}

void TMainForm::OptionsApplied(TOptionsItemList& List)
{
    if (!Options)
        return;
    try {
        if (&List == Options->FOptionsNetAccess.get())
            SetHttpSettings(HttpSettingsFromOptions(*Options));
        if (&List == Options->FOptionsLocation.get()) {
            if (FLayerCtrl)
                FLayerCtrl->UserLocationChanged();
            const TOptionsLocation& location = *Options->FOptionsLocation;
            FLocationLabel->setText(location.Prefecture() + u' ' + location.City());
            FMonitorColumn->SetLocationText(location.City());
        }
        // The monitor map's colours and city labels are drawn into the base map.
        if ((&List == Options->FOptionsJapanMap.get() || &List == Options->FOptionsLabelOnMap.get()) && FMapLayer) {
            FMapLayer->DrawMap();
            MapRedrawRequest = true;
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.OptionsApplied"), QString::fromUtf8(e.what()));
    }
}

void TMainForm::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (FTheFirstShow) {
        FTheFirstShow = false;
        if (Options)
            move(Options->FOptionsNonUI->MainFormLeft(), Options->FOptionsNonUI->MainFormTop());
    }
    // The first activation runs once the window is up and the event loop turns.
    if (FTheFirstActivate)
        QTimer::singleShot(0, this, &TMainForm::FormActivate);
}

void TMainForm::hideEvent(QHideEvent* Event)
{
    QWidget::hideEvent(Event);
    if (!Options || FDestroyed)
        return;
    Options->FOptionsNonUI->SetMainFormLeft(x());
    Options->FOptionsNonUI->SetMainFormTop(y());
    Options->WriteAll();
}

void TMainForm::FormActivate()
{
    if (!FTheFirstActivate)
        return;
    try {
        TOptionsNonUI& nonUI = *Options->FOptionsNonUI;
        move(nonUI.MainFormLeft(), nonUI.MainFormTop());
        AddLog(TLogType::ltInfo, QStringLiteral("Tolvo"), QStringLiteral("Start"));
        // Sound first, so that the earliest report can already be announced: the sound queue, one
        // player (a thread, or the main-thread twin) and the notification thread.
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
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
        FNTPClient = std::make_unique<TNTPClient>(static_cast<TClockHost*>(this));
        FNTPClient->Start();
        FTimeControl = std::make_unique<TTimeControl>();
        FTimeControl->Start();
        CreateEEWWindows();
        // The time slider's queues exist before the accessors and the event sources start.
        FTimeSliderForm = std::make_unique<TTimeSliderForm>(FMonitorColumn->TimeSliderPanel(),
                                                            TTimeSliderSettings::FromOptions(), AppDir);
        FLayerCtrl = std::make_unique<TLayerCtrl>(LayerCtrlSetup());
        // The view the user chose last time.
        const TMapView view = nonUI.MapView() == 1 ? TMapView::mvWest : TMapView::mvStandard;
        FLayerCtrl->SetMapView(view);
        FMonitorColumn->MapViewChanged(view);
        FMonitorColumn->SetPanelPositionNormal(FLayerCtrl->MapView());
        FEEWPanel->SetTravelTimeTable(FLayerCtrl->SojihyoList());
        BuildShindoCtrls();
        FLayerCtrl->AddShindoCtrls(this);
        FJmaBlock->OnAccessing = [this](bool On) { Accessing(On); };
        if (FSetup.StartJma)
            FJmaBlock->OnActivate(TJmaAccessSettings::FromOptions());
        // The camera catalogue, then the three video players in the main window's player areas.
        PrepareLiveCamList();
        FPlayerCtrl = std::make_unique<TPlayerCtrl>(std::array<QWidget*, 3>{
            findChild<QWidget*>(QStringLiteral("Player0Base")), findChild<QWidget*>(QStringLiteral("Player1Base")),
            findChild<QWidget*>(QStringLiteral("Player2Base"))});
        FPlayerCtrl->OnPopup = [this](bool Show) { PopupNow(Show, TPopupSender::psYoutube); };
        // A window without monitor threads (tests) polls no outside page either.
        if (Options->FOptionsEqHistory->HinetEnabled() && FSetup.Monitor.Pipeline.StartThreads) {
            FHinetAccess = std::make_unique<THinetAccess>();
            FHinetAccess->Start();
        }
        // The weather box of the location box.
        if (nonUI.WeatherEnabled() && FSetup.Monitor.Pipeline.StartThreads) {
            FGetWeather = std::make_unique<TGetWeather>(static_cast<TWeatherHost&>(*this));
            FGetWeather->Start();
        }
        MapRedrawRequest = true;
        AppReady = true;
        // A start always shows the window, also after a quit from the notification area: a program
        // that comes up as a lone tray icon looks as if it had not started.
        FPopup.PopupByUser();
        FScaleWatch = TScaleWatch(GetScreenScale());
        AddLog(TLogType::ltInfo, QStringLiteral("ScreenScale"), Percent(FScaleWatch.Scale()));
        FCheckScaleTimer.start();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.FormActivate"), QString::fromUtf8(e.what()));
    }
    AppStartTime = NowJST();
    ScheduleOnce(0, [this] { DeferredStart(); });
    FTheFirstActivate = false;
}

void TMainForm::ScheduleOnce(int Interval, std::function<void()> Work)
{
    auto rec = std::make_unique<TTimerRec>();
    rec->TimerType = TTimerType::ttOnce;
    rec->Interval = Interval;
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
    if (FSetup.CheckVersion)
        FAboutForm->StartGetVersion(HomeSiteURL());
    if (!FSetup.DrillEventID.isEmpty() && FTrainingForm && !FTrainingForm->StartDrill(FSetup.DrillEventID))
        AddErrorLog(QStringLiteral("TMainForm.StartDrill"), QStringLiteral("no drill for ") + FSetup.DrillEventID);
}

void TMainForm::CreateEEWWindows()
{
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
    FTrainingForm->MoveOff(QRect(FEEWBase->mapToGlobal(QPoint(0, 0)), FEEWBase->size()));
}

void TMainForm::BuildShindoCtrls()
{
    const TOptionsShindo& shindo = *Options->FOptionsShindo;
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

void TMainForm::HousekeepingTick()
{
    FCheckScaleTimer.stop();
    try {
        if (FScaleWatch.Check(GetScreenScale())) {
            const QString percent = Percent(FScaleWatch.Scale());
            AddLog(TLogType::ltInfo, QStringLiteral("ScreenScaleChanged"), percent);
            if (DebugMode)
                AddLog(TLogType::ltDebug, QStringLiteral("ScreenScaleChanged:") + percent, QString());
        }
        FPopup.ApplyRequests();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.CheckScaleTimerTimer"), QString::fromUtf8(e.what()));
    }
    if (!AppTerminating)
        FCheckScaleTimer.start();
}

void TMainForm::PopupByUser()
{
    FPopup.PopupByUser();
}

void TMainForm::SetWarnLabel(const QString& Text, const QString& Hint)
{
    FWarnLabel->setText(Text);
    FWarnLabel->setToolTip(Text.isEmpty() ? QString() : Hint);
    FWarnLabel->setVisible(!Text.isEmpty());
}

void TMainForm::SetDateTimeLabel(const QString& Text)
{
    FDateTimeLabel->setText(Text);
}

void TMainForm::Accessing(bool OnOff)
{
    FAccessLED->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;")
                                  .arg(ColorCss(OnOff ? 0xFF008000u : 0xFFC0C0C0u)));
}

void TMainForm::ShowDataFlow(bool Stopped, const QString& Text)
{
    if (!Stopped) {
        Accessing(true);
        FAccessLED->setToolTip(QString());
        return;
    }
    FAccessLED->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(ColorCss(0xFFE02020u)));
    FAccessLED->setToolTip(Text);
}

void TMainForm::TrayIconClick()
{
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
    QCoreApplication::quit();
}

void TMainForm::FormCloseQuery()
{
    if (FClosing)
        return;
    FClosing = true;
    AppTerminating = true;
    FCheckScaleTimer.stop();
    if (Options) {
        Options->FOptionsNonUI->SetMainFormLeft(x());
        Options->FOptionsNonUI->SetMainFormTop(y());
    }
    AddLog(TLogType::ltInfo, QStringLiteral("Tolvo"), QStringLiteral("Terminate"));
    if (FPlayerCtrl)
        FPlayerCtrl->ForceStop();
    FScheduler.Stop();
}

void TMainForm::FormDestroy()
{
    if (FDestroyed)
        return;
    FDestroyed = true;
    try {
        FCheckScaleTimer.stop();
        FBitmap = QImage();
        AppTerminating = true;
        // Worker threads and controllers are freed here in reverse dependency order as the
        // features that own them arrive.
        FGetWeather.reset();
        FAboutForm.reset();
        FDebugLogForm.reset();
        FTwitterForm.reset();
        FTwitterAuthorizeForm.reset();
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
        FLayerCtrl.reset();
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
    return (Sender == TPopupSender::psKyoshin && Options->FOptionsKyoshinAdvanced->StayOnTop()) ||
           (Sender == TPopupSender::psEEW && Options->FOptionsEEW->StayOnTop());
}

bool TMainForm::WakeupFor(TPopupSender Sender) const
{
    if (!Options)
        return false;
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
    TLayerCtrlSetup setup = FSetup.Monitor;
    setup.View = FMonitorColumn;
    setup.MainBitmap = &FBitmap;
    setup.EEWPanel = FEEWPanel;
    return setup;
}

void TMainForm::ViewChosen(TMapView View)
{
    if (Options)
        Options->FOptionsNonUI->SetMapView(View == TMapView::mvWest ? 1 : 0);
    if (!FLayerCtrl)
        return;
    FLayerCtrl->SetMapView(View);
    if (!FLayerCtrl->EEWMode())
        FMonitorColumn->SetPanelPositionNormal(View);
}

void TMainForm::ToggleMute()
{
    if (!Options)
        return;
    TOptionsNonUI& nonUI = *Options->FOptionsNonUI;
    nonUI.SetAudioMute(!nonUI.AudioMute());
    ReloadAudioOptions = true;
    FMuteButton->setText(nonUI.AudioMute() ? QStringLiteral("✕♪") : QStringLiteral("♪"));
}

void TMainForm::CaptureButtonClick(Qt::KeyboardModifiers Modifiers)
{
    if (Modifiers & Qt::ShiftModifier) {
        if (FLayerCtrl)
            FLayerCtrl->CopyMapToClipboard();
        return;
    }
    // With Ctrl the post image panel opens; it comes with the posting feature.
    if (Modifiers & Qt::ControlModifier)
        return;
    CaptureToPictures();
}

QString TMainForm::CaptureToPictures()
{
    QImage shot;
    CaptureWindow(windowHandle(), shot);
    // A failed capture is still saved, as an empty picture of the window's size.
    if (shot.isNull()) {
        shot = QImage(size(), QImage::Format_ARGB32);
        shot.fill(Qt::transparent);
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        folder = AppDir;
    QDir().mkpath(folder);
    // The file is named by this computer's clock, as the user reads it, not by the corrected time.
    const QString name = QStringLiteral("TolvoSchreenShot_") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".png");
    const QString path = QDir(folder).filePath(name);
    if (!shot.save(path, "PNG"))
        AddErrorLog(QStringLiteral("TMainForm.CaptureButtonClick"), QStringLiteral("cannot write ") + path);
    return path;
}

void TMainForm::SetTime(const QString& Text)
{
    FShindoTime->setText(Text);
}

void TMainForm::SetRow(int Row, int ImageIndex, const QString& Area, const QString& Cities)
{
    if (Row < 0 || Row >= static_cast<int>(FShindoCtrlsList.size()) || !FShindoCtrlsList[Row].Glyph)
        return;
    TShindoCtrls& ctrls = FShindoCtrlsList[Row];
    if (ImageIndex < 0)
        ctrls.Glyph->clear();
    else
        ctrls.Glyph->setPixmap(QPixmap::fromImage(MapGlyph(ImageIndex, 24)));
    ctrls.Area->setText(Area);
    ctrls.City->setText(Cities);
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
    return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

int TMainForm::TimeSliderPanelHeight() const
{
    QWidget* slider = FMonitorColumn->TimeSliderPanel();
    return slider->isVisible() ? slider->height() : 0;
}
