/*
 * Provides a debug window and a process-wide queue of timestamped debug lines. AddDebugLine may be
 * called from any thread; it appends to a deque behind DebugLinesLock, but only while a form
 * exists, because the constructor creates the deque and the destructor deletes it. A 4 s
 * single-shot timer, restarted after each tick, empties the queue into the log view. When
 * DebugMode is on and the window is visible, each tick also refreshes the up-time and a grid of
 * labelled values, each read through its own function from global counters. The Debug check box
 * writes DebugMode and the saved options.
 */
#include "DebugLogForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "eew/SNMonitor.h"
#include "map/LayerCtrl.h"
#include "monitor/MonitorShared.h"
#include "shell/Weather.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <deque>
#include <exception>

namespace {

std::mutex DebugLinesLock;
std::deque<TDebugRec>* DebugLines = nullptr; // guarded by DebugLinesLock; exists with the window

// Loads the atomic counter once and formats it as a decimal number.
QString Count(const std::atomic<std::int64_t>& Counter) {
    return QString::number(Counter.load());
}

} // namespace

void AddDebugLine(const QString& Text) {
    std::lock_guard Lock(DebugLinesLock);
    // The timestamp is taken when the line is queued, not when the tick displays it.
    if (DebugLines) DebugLines->push_back({NowJST(), Text});
}

TDebugLogForm::TDebugLogForm(QWidget* Parent)
    : QWidget(Parent) {
    setObjectName(QStringLiteral("DebugLogForm"));
    setWindowTitle(QStringLiteral("DebugLog"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(371, 446);
    // Builds a row function that holds a reference to the counter and reads it again at each
    // refresh, so the counter must outlive the form.
    const auto Counter = [](const std::atomic<std::int64_t>& C) { return [&C] { return Count(C); }; };
    // Rows whose values are not gathered show a dash.
    const auto None = [] { return QStringLiteral("-"); };
    // The order here is the grid's row order. This list must be filled before the grid below is
    // created, because the grid takes its row count from it.
    FStatistics = {
        {QStringLiteral("アクセス成功"), Counter(MonitorCounters.ImagesReceived)},
        {QStringLiteral("アクセス失敗"), Counter(MonitorCounters.ImageFailures)},
        {QStringLiteral("アクセス・リトライ"), None},
        {QStringLiteral("アクセス要求"), None},
        {QStringLiteral("モニタ画像取得1"), Counter(MonitorCounters.AccessorImages[0])},
        {QStringLiteral("モニタ画像取得2"), Counter(MonitorCounters.AccessorImages[1])},
        {QStringLiteral("モニタ画像取得3"), Counter(MonitorCounters.AccessorImages[2])},
        {QStringLiteral("EEW Json取得"), None},
        {QStringLiteral("EEW P・S波画像取得"), None},
        {QStringLiteral("EEW予想震度画像取得"), None},
        {QStringLiteral("現在の観測点数"), Counter(ValidSpotCount)},
        {QStringLiteral("NTPアクセス"), None},
        {QStringLiteral("震度監視回数"), Counter(MonitorCounters.AnalyzeRounds)},
        {QStringLiteral("反応スポット数"), None},
        {QStringLiteral("反応都道府県数"), None},
        {QStringLiteral("反応ブロック数"), None},
        {QStringLiteral("Jmaアクセス数"), Counter(WeatherAttempts)},
        {QStringLiteral("KyoshinFreeQueue"), None},
        {QStringLiteral("FramePerSecond"), [] { return QString::number(PaintRate.load() / 1000.0, 'f', 3); }},
        {QStringLiteral("強震震度"), None},
        {QStringLiteral("天気情報取得"), Counter(WeatherSuccesses)},
        {QStringLiteral("SignalNow"), Counter(SignalNowPushCount)},
    };

    auto* Layout = new QVBoxLayout(this);
    auto* Tools = new QHBoxLayout;
    auto* Clear = new QPushButton(QStringLiteral("Clear"), this);
    Clear->setObjectName(QStringLiteral("Button2"));
    auto* Save = new QPushButton(QStringLiteral("Save"), this);
    Save->setObjectName(QStringLiteral("Button3"));
    FToEnd = new QCheckBox(QStringLiteral("ToEnd"), this);
    // ToEnd starts checked, so each appended line scrolls into view.
    FToEnd->setChecked(true);
    FDebug = new QCheckBox(QStringLiteral("Debug"), this);
    FDebug->setObjectName(QStringLiteral("CheckBox2"));
    auto* Folder = new QPushButton(QStringLiteral("Folder"), this);
    Folder->setObjectName(QStringLiteral("SpeedButton2"));
    FUpTime = new QLabel(QStringLiteral("0"), this);
    FUpTime->setObjectName(QStringLiteral("Label1"));
    for (QWidget* W : std::initializer_list<QWidget*>{Clear, Save, FToEnd, FDebug, Folder})
        Tools->addWidget(W);
    Tools->addStretch(1);
    Tools->addWidget(FUpTime);
    Layout->addLayout(Tools);
    auto* Split = new QSplitter(Qt::Vertical, this);
    FLogMemo = new QPlainTextEdit(Split);
    FLogMemo->setObjectName(QStringLiteral("LogMemo"));
    FLogMemo->setReadOnly(true);
    FLogMemo->setMinimumHeight(100);
    // Column 0 holds the labels, column 1 the values; the values stay empty until the first tick
    // in debug mode with the window visible.
    FGrid = new QTableWidget(static_cast<int>(FStatistics.size()), 2, Split);
    FGrid->setObjectName(QStringLiteral("StringGrid1"));
    FGrid->setHorizontalHeaderLabels({QStringLiteral("キー"), QStringLiteral("値")});
    FGrid->verticalHeader()->hide();
    FGrid->setColumnWidth(0, 140);
    FGrid->setColumnWidth(1, 160);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int Row = 0; Row < static_cast<int>(FStatistics.size()); ++Row) {
        FGrid->setItem(Row, 0, new QTableWidgetItem(FStatistics[static_cast<std::size_t>(Row)].Label));
        FGrid->setItem(Row, 1, new QTableWidgetItem());
    }
    Layout->addWidget(Split, 1);

    // Clear only empties the view. Lines still in the queue appear at the next tick.
    connect(Clear, &QPushButton::clicked, FLogMemo, &QPlainTextEdit::clear);
    connect(Save, &QPushButton::clicked, this, [this] {
        // The dialog suggests DebugLog.txt in AppDir. Cancelling returns an empty path, and
        // nothing is written.
        const QString Path =
            QFileDialog::getSaveFileName(this, QString(), AppDir + QStringLiteral("/DebugLog.txt"));
        if (Path.isEmpty()) return;
        QFile File(Path);
        // The whole view is written out as UTF-8 text.
        if (File.open(QIODevice::WriteOnly | QIODevice::Text)) File.write(FLogMemo->toPlainText().toUtf8());
    });
    connect(FDebug, &QCheckBox::clicked, this, [](bool On) {
        // Sets the process-wide flag that each tick reads. The tick also resets the check box from
        // this flag, so a change made elsewhere shows up within 4 s.
        DebugMode = On;
        // The choice outlives the run.
        if (Options) Options->FOptionsNonUI->SetIsDebug(On);
    });
    connect(Folder, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(AppDir)); });
    {
        std::lock_guard Lock(DebugLinesLock);
        // An existing queue is kept, so lines queued before this form was created are not lost.
        if (!DebugLines) DebugLines = new std::deque<TDebugRec>;
    }
    // Single-shot with a manual restart at the end of each tick: a slow tick can never overlap the
    // next one, and the cycle ends once AppTerminating is set.
    FTimer.setInterval(4000);
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, [this] { Timer1Timer(); });
    FTimer.start();
}

TDebugLogForm::~TDebugLogForm() {
    // The timer stops first. The queue is then deleted under the lock, so a concurrent
    // AddDebugLine either finishes before the delete or sees null and drops its line.
    FTimer.stop();
    std::lock_guard Lock(DebugLinesLock);
    delete DebugLines;
    DebugLines = nullptr;
}

void TDebugLogForm::Timer1Timer() {
    FTimer.stop();
    // Once the program is terminating, the tick does nothing and the timer is not restarted.
    if (AppTerminating) return;
    try {
        FDebug->setChecked(DebugMode);
        // In non-debug mode, or while the window is hidden, the up-time and the grid are left as
        // they are.
        if (DebugMode && isVisible()) {
            FUpTime->setText(UpTime());
            for (int Row = 0; Row < static_cast<int>(FStatistics.size()); ++Row)
                FGrid->item(Row, 1)->setText(FStatistics[static_cast<std::size_t>(Row)].Value());
        }
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TDebugLogForm.Timer1Timer1"), QString::fromUtf8(E.what()));
    }
    // A separate try block, so an exception in the refresh above still lets the queue be emptied.
    try {
        std::deque<TDebugRec> Taken;
        {
            std::lock_guard Lock(DebugLinesLock);
            // Swapping under the lock empties the shared queue in one step and keeps all
            // formatting outside the lock.
            if (DebugLines) Taken.swap(*DebugLines);
        }
        // Lines are always taken off the queue; shown only in debug mode.
        if (DebugMode)
            for (const TDebugRec& Rec : Taken) {
                FLogMemo->appendPlainText(FormatDateTime(QStringLiteral("hh:nn:ss.zzz: "), Rec.DateTime) +
                                          Rec.Text);
                if (FToEnd->isChecked()) FLogMemo->moveCursor(QTextCursor::End);
            }
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TDebugLogForm.Timer1Timer2"), QString::fromUtf8(E.what()));
    }
    if (!AppTerminating) FTimer.start();
}

// Span is the time since AppStartTime in days; a clock behind the start gives "0". Under two days
// the result is total hours, e.g. 1.5 days = 129600 s → "36:00:00". From two days on it is days
// plus the hour of the day: 2.25 days = 194400 s → 54 h, 54 % 24 = 6 → "02 06:00:00".
QString TDebugLogForm::UpTime() const {
    const TDateTime Span = NowJST() - AppStartTime.load();
    if (Span < 0) return QStringLiteral("0");
    // Rounded to the nearest whole second before it is split into fields.
    const long long Seconds = std::llround(Span * 86400.0);
    const QString Clock = QStringLiteral("%1:%2:%3")
                              .arg((Seconds / 3600) % 24, 2, 10, QLatin1Char('0'))
                              .arg((Seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                              .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
    const long long Days = Seconds / 86400;
    return Days < 2 ? QStringLiteral("%1:%2:%3")
                          .arg(Seconds / 3600, 2, 10, QLatin1Char('0'))
                          .arg((Seconds / 60) % 60, 2, 10, QLatin1Char('0'))
                          .arg(Seconds % 60, 2, 10, QLatin1Char('0'))
                    : QStringLiteral("%1 %2").arg(Days, 2, 10, QLatin1Char('0')).arg(Clock);
}

QString TDebugLogForm::Value(int Row) const {
    // A row outside the grid gives an empty string, because QTableWidget::item returns null there.
    return FGrid->item(Row, 1) ? FGrid->item(Row, 1)->text() : QString();
}

QString TDebugLogForm::Label(int Row) const {
    return FGrid->item(Row, 0) ? FGrid->item(Row, 0)->text() : QString();
}

QString TDebugLogForm::LogText() const {
    return FLogMemo->toPlainText();
}

void TDebugLogForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The saved position is applied on every show; without Options the window stays where it is.
    if (Options) move(Options->FOptionsNonUI->DebugFormLeft(), Options->FOptionsNonUI->DebugFormTop());
}

void TDebugLogForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    if (!Options) return;
    // The position is recorded on every hide, so the next show restores it.
    Options->FOptionsNonUI->SetDebugFormLeft(x());
    Options->FOptionsNonUI->SetDebugFormTop(y());
}

void TDebugLogForm::keyPressEvent(QKeyEvent* Event) {
    // Only a bare Esc closes the window. Every other key goes to QWidget's default handling.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        close();
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}
