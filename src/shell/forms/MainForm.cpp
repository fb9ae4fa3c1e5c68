#include "MainForm.h"

#include "clock/NTPClient.h"
#include "clock/TimeControl.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "core/Platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <exception>

namespace {

constexpr QSize MapBoxSize(900, 660);

QString ColorCss(TAlphaColor Color)
{
    return QColor::fromRgba(Color).name(QColor::HexArgb);
}

QString Percent(float Scale)
{
    return QString::number(std::lround(Scale * 100)) + u'%';
}

// Paints the main bitmap stretched over its whole area.
class TBitmapBox final : public QWidget {
public:
    TBitmapBox(const QImage& Bitmap, QWidget* Parent)
        : QWidget(Parent)
        , FBitmap(Bitmap)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (FBitmap.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), FBitmap);
    }

private:
    const QImage& FBitmap;
};

} // namespace

TMainForm::TMainForm()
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
    leftBase->setFixedWidth(380);
    leftBase->setStyleSheet(QStringLiteral("#LeftBase { background: #f0f0f0; }"));
    auto* leftLayout = new QVBoxLayout(leftBase);
    auto* jmaTitle = new QLabel(QStringLiteral("地震津波情報"), leftBase);
    jmaTitle->setStyleSheet(QStringLiteral("font-weight: bold;"));
    leftLayout->addWidget(jmaTitle);
    leftLayout->addStretch(1);
    body->addWidget(leftBase);

    auto* mainPanel = new QWidget(this);
    mainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* mainLayout = new QHBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    FMapBox = new TBitmapBox(FBitmap, mainPanel);
    FMapBox->setObjectName(QStringLiteral("PaintBox2"));
    FMapBox->setMinimumSize(320, 240);
    mainLayout->addWidget(FMapBox, 1);
    FShindoPanel = new QWidget(FMapBox);
    FShindoPanel->setObjectName(QStringLiteral("ShindoPanel"));
    FShindoPanel->setGeometry(8, 8, 260, 8 * 26 + 44);
    FShindoPanel->hide();
    body->addWidget(mainPanel, 1);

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
    FMuteButton = button(QStringLiteral("MuteButton"), QStringLiteral("♪"),
                         QStringLiteral("音声ミュートを切り替える（Youtube音声を除く）"));
    FCaptureButton = button(QStringLiteral("CaptureButton"), QStringLiteral("◎"), QString());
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
        {u"-", TMenuTag::mtNone},                      {u"ビデオ管理", TMenuTag::mtVideoManage},
        {u"訓練", TMenuTag::mtTraining},               {u"デバッグ", TMenuTag::mtDebug},
        {u"アプリ情報", TMenuTag::mtAbout},            {u"-", TMenuTag::mtNone},
        {u"終了", TMenuTag::mtQuit},
    };
    for (const auto& e : entries)
        FTrayIcon->AddMenu(QString::fromUtf16(e.Caption), onMenu, e.Tag);
    // The windows behind these entries arrive with their own features; until then they are greyed.
    for (QAction* action : FTrayIcon->Menu()->actions()) {
        const auto tag = static_cast<TMenuTag>(action->data().toInt());
        action->setEnabled(tag == TMenuTag::mtMainWindow || tag == TMenuTag::mtQuit || action->isSeparator());
    }
    FTrayIcon->SetHint(AppTitle());
    FTrayIcon->SetVisible(true);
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
        // Audio queue, player and notification thread (steps 4-7) and the base map (step 8) are
        // created here by the features that bring them (issues #5, #6, #7).
        FNTPClient = std::make_unique<TNTPClient>(static_cast<TClockHost*>(this));
        FNTPClient->Start();
        FTimeControl = std::make_unique<TTimeControl>();
        FTimeControl->Start();
        // The layer controller (step 11) comes with its issue.
        BuildShindoCtrls();
        // The plate thread, the JMA view controller and the map-redraw request (steps 13-16) follow
        // the layer controller here (issues #5, #6).
        AppReady = true;
        // The video player controller and the Hi-net thread (steps 18-19) come with their issues.
        if (!nonUI.LastWindowState())
            ScheduleOnce(2000, [this] { FPopup.HideAtStart(); });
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
    FCaptureButton->setToolTip(QStringLiteral("メインウィンドウをキャプチャし、ピクチャ・フォルダに保存\r\n"
                                              "Shiftキーと同時に：マップのみコピー"));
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
    auto* headerLayout = new QHBoxLayout(header);
    FShindoTitle = new QLabel(QStringLiteral("現在の震度"), header);
    FShindoTitle->setStyleSheet(QStringLiteral("color: %1;").arg(ColorCss(shindo.TitleFontColor())));
    FShindoTime = new QLabel(header);
    FShindoTime->setStyleSheet(QStringLiteral("color: %1;").arg(ColorCss(shindo.TimeFontColor())));
    headerLayout->addWidget(FShindoTime);
    headerLayout->addStretch(1);
    headerLayout->addWidget(FShindoTitle);
    layout->addWidget(header);
    for (std::size_t i = 0; i < FShindoCtrlsList.size(); ++i) {
        auto* row = new QWidget(FShindoPanel);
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
    case TMenuTag::mtQuit:
        close();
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
        FTimeControl.reset();
        FNTPClient.reset();
        FShindoCtrlsList = {};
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
