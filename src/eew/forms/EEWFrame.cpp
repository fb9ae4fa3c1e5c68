/*
 * Shows one earthquake early-warning event as a fixed-size panel: a title bar with blinking
 * warning and cancel tags, the magnitude and maximum intensity, an estimate box for the user's
 * place with a countdown, a reach chart, a grid with one row per report and a box listing warning
 * areas. SetActive(true) creates this frame's slot in ReachGraphQueues and a TReachGraph, whose
 * images come back through ShowChart. Add copies each report into FCurrentRec and refreshes the
 * panel, the countdown and the grid, while a 250 ms timer refreshes the countdown and wave
 * markers. ResetAll and deactivation stop the chart and drain its queue, and UpdatePanel writes
 * the shared CurrentEEW* values for other code to read.
 */
#include "EEWFrame.h"
#include "ReferenceTag.h"

#include "eew/EEWState.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "map/LayerCtrl.h"
#include "map/MapGlyphs.h"
#include "monitor/MonitorShared.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <exception>

namespace {

// Pixel height of the title bar; the report line and the three tags are placed inside it.
constexpr int TitleHeight = 26;
constexpr int ChartLeft = 24;
// Top of the chart area. UpdateAlarmBox also uses it as the highest point (less 4 px) that the
// alarm box may reach.
constexpr int ChartTop = 178;
constexpr int MarkerWidth = 7; // the bar runs down the middle column
constexpr int MarkerTip = 6;   // height of the triangle above the chart
// The grid starts here and reaches down to 2 px above the frame's bottom.
constexpr int GridTop = 320;
constexpr int AlarmTitleHeight = 24;
constexpr int IconSize = 48;
// The countdown and the wave markers are refreshed four times a second.
constexpr int FrameTimerMs = 250;

const QString JapaneseFamily = QStringLiteral("Noto Sans CJK JP");

// Fonts are built per call, so each label gets its own size and weight.
QFont JapaneseFont(double PointSize, bool Bold = false) {
    QFont font(JapaneseFamily);
    font.setPointSizeF(PointSize);
    font.setBold(Bold);
    return font;
}

QFont ArialFont(double PointSize, bool Bold = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(PointSize);
    font.setBold(Bold);
    return font;
}

// TAlphaColor is read as 0xAARRGGBB, so 0xFFFF0000 gives opaque red.
QColor Color(TAlphaColor Value) {
    return QColor::fromRgba(Value);
}

// QLabel draws its text in the WindowText role, so this sets a label's text colour.
void SetTextColor(QWidget* Widget, const QColor& Value) {
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::WindowText, Value);
    Widget->setPalette(palette);
}

// Without autoFillBackground a child widget does not paint its Window role, and the colour would
// not show.
void SetBackColor(QWidget* Widget, const QColor& Value) {
    Widget->setAutoFillBackground(true);
    QPalette palette = Widget->palette();
    palette.setColor(QPalette::Window, Value);
    Widget->setPalette(palette);
}

// The label is a child of Parent, which deletes it; the default alignment is left and vertically
// centred.
QLabel* MakeLabel(QWidget* Parent, const QString& Text, const QRect& Geometry, const QFont& Font,
                  Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(Text, Parent);
    label->setGeometry(Geometry);
    label->setFont(Font);
    label->setAlignment(Align);
    return label;
}

// A chart marker: a small triangle above the chart pointing at a vertical line across it.
QPixmap MarkerPixmap(const QColor& Value) {
    // The pixmap is the tip's height plus the chart's height. Placed at ChartTop - MarkerTip, the
    // line covers exactly the chart.
    QPixmap pixmap(MarkerWidth, TEEWFrame::ChartHeight + MarkerTip);
    // A transparent fill means only the triangle and the one-pixel line cover the chart.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Value);
    const QPointF tip[3] = {{0, 0}, {MarkerWidth, 0}, {MarkerWidth / 2.0, MarkerTip}};
    painter.drawPolygon(tip, 3);
    // The line sits at column MarkerWidth / 2 = 3; SetMarker moves the marker by that amount, so
    // this column lands on the target x.
    painter.fillRect(MarkerWidth / 2, MarkerTip, 1, TEEWFrame::ChartHeight, Value);
    return pixmap;
}

// Pulses Tag's background from From to To and back once a second, with no loop limit. It runs
// until ShowTag stops it. Parent owns the animation.
QVariantAnimation* MakeBlink(QObject* Parent, const QColor& From, const QColor& To, QLabel* Tag) {
    auto* animation = new QVariantAnimation(Parent);
    animation->setStartValue(From);
    animation->setKeyValueAt(0.5, To);
    animation->setEndValue(From);
    animation->setDuration(1000);
    animation->setLoopCount(-1);
    QObject::connect(animation, &QVariantAnimation::valueChanged, Tag,
                     [Tag](const QVariant& Value) { SetBackColor(Tag, Value.value<QColor>()); });
    return animation;
}

} // namespace

TEEWFrame::TEEWFrame(QWidget* Parent, QPushButton* Button, int Index)
    : QWidget(Parent)
    , FIndex(Index)
    , FButton(Button)
    , FSettings(TEEWPanelSettings::FromOptions()) {
    setFixedSize(FrameWidth, FrameHeight);
    SetBackColor(this, Qt::white);
    Build();
    // The timer must exist before ResetAll, because ResetControls stops it.
    FTimer = new QTimer(this);
    FTimer->setInterval(FrameTimerMs);
    connect(FTimer, &QTimer::timeout, this, [this] { OnFrameTimer(); });
    // A white placeholder; UpdateAlarmBox replaces it with an image sized to the area list.
    FAlarmBoxBitmap = QImage(AlarmBitmapWidth, 32, QImage::Format_ARGB32_Premultiplied);
    FAlarmBoxBitmap.fill(Qt::white);
    // Leaves the frame inactive with its button hidden and every label showing its placeholder.
    ResetAll();
    // Names the configured prefecture and city, read from the settings loaded above.
    FControls.LocationTitle->setText(FSettings.Prefecture + QStringLiteral(" ") + FSettings.City +
                                     QStringLiteral("の予想"));
}

TEEWFrame::~TEEWFrame() {
    // Stops the chart thread and empties its queue while the child widgets that ShowChartImage
    // uses still exist.
    ReleaseChart();
}

// ---- Layout

void TEEWFrame::Build() {
    // Later siblings paint over earlier ones. The chart's grey edge therefore comes before the
    // chart, and the alarm box comes last so it can lie over the chart.
    BuildTitle();
    BuildInfo();
    BuildChart();
    BuildGrid();
    BuildAlarmBox();
}

void TEEWFrame::BuildTitle() {
    TEEWFrameControls& c = FControls;
    c.TitleBar = new QWidget(this);
    c.TitleBar->setGeometry(0, 0, FrameWidth, TitleHeight);
    c.ReportLine = MakeLabel(c.TitleBar, QString(), QRect(8, 0, 300, TitleHeight), JapaneseFont(10.5, true));
    // The tags are placed right to left: alert at 478, cancel at 420, training at 362. ShowTag and
    // UpdatePanel set their visibility.
    c.CancelTag = MakeLabel(c.TitleBar, QStringLiteral("取消"), QRect(420, 3, 52, 20), JapaneseFont(10, true),
                            Qt::AlignCenter);
    c.AlertTag = MakeLabel(c.TitleBar, QStringLiteral("警報"), QRect(478, 3, 48, 20), JapaneseFont(10, true),
                           Qt::AlignCenter);
    c.TrainingTag = MakeLabel(c.TitleBar, QStringLiteral("訓練"), QRect(362, 3, 52, 20),
                              JapaneseFont(10, true), Qt::AlignCenter);
    SetTextColor(c.TrainingTag, Qt::white);
    SetBackColor(c.TrainingTag, Color(FSettings.TrainingBackColor));
    c.TrainingTag->hide();
    SetTextColor(c.CancelTag, Qt::white);
    SetTextColor(c.AlertTag, Qt::white);
    SetBackColor(c.CancelTag, QColor(0x60, 0x60, 0x60));
    SetBackColor(c.AlertTag, Qt::red);
    // Blink colours: the warning tag pulses between dark and light red, the cancel tag between
    // dark and light grey.
    FAlertAnimation = MakeBlink(this, QColor(0xE0, 0x00, 0x00), QColor(0xFF, 0x90, 0x90), c.AlertTag);
    FCancelAnimation = MakeBlink(this, QColor(0x50, 0x50, 0x50), QColor(0xB0, 0xB0, 0xB0), c.CancelTag);
}

void TEEWFrame::BuildInfo() {
    TEEWFrameControls& c = FControls;
    const QColor caption(0x60, 0x60, 0x60);
    c.Epicenter = MakeLabel(this, QString(), QRect(8, 30, 260, 26), JapaneseFont(14, true));
    QLabel* m = MakeLabel(this, QStringLiteral("M"), QRect(8, 88, 18, 24), ArialFont(14, true));
    SetTextColor(m, caption);
    // The magnitude is split across two labels, the integer part large and right-aligned, the
    // fraction small at x 82. ResetLabels shows "0" and ".0".
    c.MagnitudeLarge = MakeLabel(this, QString(), QRect(24, 56, 58, 66), ArialFont(40, true),
                                 Qt::AlignRight | Qt::AlignBottom);
    c.MagnitudeSmall = MakeLabel(this, QString(), QRect(82, 76, 50, 40), ArialFont(20, true),
                                 Qt::AlignLeft | Qt::AlignBottom);

    QLabel* maxCaption = MakeLabel(this, QStringLiteral("最大震度"), QRect(150, 60, 100, 18), JapaneseFont(9),
                                   Qt::AlignCenter);
    SetTextColor(maxCaption, caption);
    c.MaxShindoIcon =
        MakeLabel(this, QString(), QRect(176, 80, IconSize, IconSize), JapaneseFont(9), Qt::AlignCenter);

    // The box for the user's place: the estimated intensity icon on the left and the time to the
    // main shaking on the right.
    auto* here = new QWidget(this);
    here->setGeometry(270, 30, 256, 120);
    SetBackColor(here, QColor(0xF2, 0xF4, 0xF7));
    c.LocationTitle = MakeLabel(here, QString(), QRect(8, 2, 240, 22), JapaneseFont(10, true));
    QLabel* hereCaption =
        MakeLabel(here, QStringLiteral("予想震度"), QRect(4, 26, 60, 16), JapaneseFont(8), Qt::AlignCenter);
    SetTextColor(hereCaption, caption);
    c.LocationIcon =
        MakeLabel(here, QString(), QRect(10, 44, IconSize, IconSize), JapaneseFont(9), Qt::AlignCenter);
    c.ResultText = MakeLabel(here, QString(), QRect(4, 96, 68, 20), JapaneseFont(8), Qt::AlignCenter);
    SetTextColor(c.ResultText, caption);
    c.YuuyoCaption =
        MakeLabel(here, QStringLiteral("主要動到達まで"), QRect(72, 26, 176, 18), JapaneseFont(9));
    // SetYuuyo changes this label's font, colour and text on every report and tick.
    c.Yuuyo = MakeLabel(here, QString(), QRect(70, 44, 140, 70), ArialFont(40), Qt::AlignCenter);
    c.YuuyoUnit = MakeLabel(here, QStringLiteral("秒"), QRect(212, 80, 36, 28), JapaneseFont(13, true));
    // Both values of this box are our own estimates for the user's location.
    QLabel* tag = NewReferenceTag(here);
    // Puts the tag in the box's top-right corner with a 6 px margin: x = 256 - tag width - 6.
    tag->move(here->width() - tag->width() - 6, 28);

    // Each slot holds a caption and its value. The value starts 6 px after the caption's fitted
    // width and fills the rest of the slot. A 40 px caption in the first slot puts the value at x
    // 54 with width 104.
    const QRect rows[3] = {QRect(8, 152, 150, 20), QRect(160, 152, 200, 20), QRect(368, 152, 158, 20)};
    const QString captions[3] = {QStringLiteral("発生時刻"), QStringLiteral("震源"), QStringLiteral("深さ")};
    QLabel** values[3] = {&c.OriginTime, &c.Position, &c.Depth};
    for (int i = 0; i < 3; ++i) {
        QLabel* label =
            MakeLabel(this, captions[i], QRect(rows[i].x(), rows[i].y(), 56, 20), JapaneseFont(9));
        SetTextColor(label, caption);
        // adjustSize fits the caption's width to its text; the height is then fixed back to 20 to
        // keep the row aligned.
        label->adjustSize();
        label->setFixedHeight(20);
        *values[i] = MakeLabel(
            this, QString(),
            QRect(rows[i].x() + label->width() + 6, rows[i].y(), rows[i].width() - label->width() - 6, 20),
            JapaneseFont(10, true));
    }
}

void TEEWFrame::BuildChart() {
    TEEWFrameControls& c = FControls;
    // A one-pixel grey edge around the chart, so a white chart still reads as one.
    auto* edge = new QWidget(this);
    // The edge is one pixel larger on every side. The chart label, created after it, covers all of
    // it except that border.
    edge->setGeometry(ChartLeft - 1, ChartTop - 1, ChartWidth + 2, ChartHeight + 2);
    SetBackColor(edge, QColor(0xC0, 0xC4, 0xCA));
    c.Chart = new QLabel(this);
    c.Chart->setGeometry(ChartLeft, ChartTop, ChartWidth, ChartHeight);
    const QColor axis(0x60, 0x60, 0x60);
    // The vertical scale labels read 2, 4 and 6. ResetControls sets their heights.
    for (int i = 0; i < 3; ++i) {
        c.AxisLabels[i] = MakeLabel(this, QString::number(2 * (i + 1)), QRect(6, 0, 14, 14), ArialFont(8),
                                    Qt::AlignRight | Qt::AlignVCenter);
        SetTextColor(c.AxisLabels[i], axis);
    }
    // The ruler: 0.6 pixel per km, so 100 km is 60 pixels from the epicentre at the chart's left.
    const int rulerTop = ChartTop + ChartHeight + 2;
    // Labels at 100, 200 and 300 km, each a 30 px box centred on its x position, so the box starts
    // 15 px to the left of it.
    for (int km = 100; km <= 300; km += 100) {
        const int x = ChartLeft + ChartX(static_cast<float>(km));
        QLabel* label = MakeLabel(this, QString::number(km), QRect(x - 15, rulerTop, 30, 14), ArialFont(8),
                                  Qt::AlignCenter);
        SetTextColor(label, axis);
    }
    QLabel* km = MakeLabel(this, QStringLiteral("km"), QRect(ChartLeft + ChartWidth - 20, rulerTop, 20, 14),
                           ArialFont(8), Qt::AlignRight | Qt::AlignVCenter);
    SetTextColor(km, axis);

    // Markers start hidden; only SetMarker moves and shows them.
    auto marker = [this](const QColor& Value, const QString& Hint) {
        auto* label = new QLabel(this);
        label->setPixmap(MarkerPixmap(Value));
        label->setFixedSize(MarkerWidth, ChartHeight + MarkerTip);
        label->setToolTip(Hint);
        label->hide();
        return label;
    };
    c.PMarker = marker(QColor(0x00, 0x40, 0xFF), QStringLiteral("P波"));
    c.SMarker = marker(QColor(0xFF, 0x00, 0x00), QStringLiteral("S波"));
    c.LocationMarker = marker(QColor(0x00, 0x80, 0x00), QStringLiteral("現在地"));

    c.ReliabilityBox = new QWidget(this);
    // The reliability box stays disabled with "-" values until ShowReliability enables it.
    c.ReliabilityBox->setGeometry(340, ChartTop, 186, ChartHeight);
    SetBackColor(c.ReliabilityBox, QColor(0xF2, 0xF4, 0xF7));
    MakeLabel(c.ReliabilityBox, QStringLiteral("信頼度"), QRect(10, 6, 120, 18), JapaneseFont(9, true));
    c.ReliabilityBar = new QWidget(c.ReliabilityBox);
    c.ReliabilityBar->setGeometry(10, 30, 12, 48);
    c.Reliability = MakeLabel(c.ReliabilityBox, QString(), QRect(30, 28, 150, 52), ArialFont(26, true));
    MakeLabel(c.ReliabilityBox, QStringLiteral("補正震度"), QRect(10, 88, 64, 20), JapaneseFont(9));
    c.CorrectedShindo = MakeLabel(c.ReliabilityBox, QString(), QRect(78, 88, 100, 20), ArialFont(11, true));
}

void TEEWFrame::BuildGrid() {
    // Seven columns and no rows; UpdateGrid adds one row per report.
    auto* grid = new QTableWidget(0, 7, this);
    FControls.Grid = grid;
    grid->setGeometry(8, GridTop, FrameWidth - 16, FrameHeight - GridTop - 2);
    grid->setFont(JapaneseFont(9));
    grid->setHorizontalHeaderLabels({QStringLiteral("報"), QStringLiteral("発報時刻"),
                                     QStringLiteral("発生時刻"), QStringLiteral("緯度 / 経度"),
                                     QStringLiteral("M"), QStringLiteral("深さ"),
                                     QStringLiteral("最大震度")});
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The columns fit the width; a horizontal bar would only cover the newest row.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The first six columns have fixed widths totalling 376 px; the seventh stretches to the
    // grid's edge.
    const int widths[6] = {30, 66, 66, 112, 40, 62};
    for (int i = 0; i < 6; ++i)
        grid->setColumnWidth(i, widths[i]);
    // Read-only, one whole row selectable at a time, and no keyboard focus. Selecting the newest
    // row only marks it.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setFocusPolicy(Qt::NoFocus);
}

void TEEWFrame::BuildAlarmBox() {
    TEEWFrameControls& c = FControls;
    // UpdateAlarmBox sets the geometry; the box stays hidden until a list with areas arrives.
    c.AlarmBox = new QWidget(this);
    SetBackColor(c.AlarmBox, QColor(0xFF, 0xF4, 0xF4));
    MakeLabel(c.AlarmBox, QStringLiteral("警報発表地域"), QRect(6, 2, 96, 20), JapaneseFont(9, true));
    c.AlarmReportNo = MakeLabel(c.AlarmBox, QString(), QRect(100, 2, 100, 20), JapaneseFont(9));
    c.AlarmCurrentLocTag =
        MakeLabel(c.AlarmBox, QStringLiteral("現在地に警報"), QRect(FrameWidth - 16 - 104, 3, 98, 18),
                  JapaneseFont(9, true), Qt::AlignCenter);
    SetTextColor(c.AlarmCurrentLocTag, Qt::white);
    SetBackColor(c.AlarmCurrentLocTag, Qt::red);
    c.AlarmImage = new QLabel(c.AlarmBox);
    c.AlarmBox->hide();
}

// ---- Activation and the chart thread

void TEEWFrame::SetActive(bool Value) {
    // Add calls this on every report. Only the first report after a deactivation clears the frame
    // and starts a new chart.
    if (Value == FActive) return;
    // Runs in both directions. Activation discards any leftover chart and record, and deactivation
    // stops the chart thread.
    ReleaseChart();
    FActive = Value;
    if (Value) {
        // A frame taken for a new event must not show the previous one's reports.
        ClearDisplay();
        StartChart();
        // An empty record whose DateTime of 0 makes OnFrameTimer skip ticks until Add copies a
        // real report into it.
        FCurrentRec = std::make_unique<TEEWRec>();
        FCurrentRec->DateTime = 0;
        FButton->setEnabled(true);
        FButton->show();
        FTimer->start();
    } else {
        // Deactivation keeps the last event's contents on screen; only the next activation clears
        // them.
        FButton->setEnabled(false);
        FButton->setText(QString());
        FTimer->stop();
        FAlarmBoxDrawn = false;
    }
}

void TEEWFrame::StartChart() {
    // The queue exists before the thread that reads it starts.
    ReachGraphQueues[FIndex] = std::make_unique<TThreadList<TKyoshinList>>();
    // Until the first image arrives through ShowChart, the chart shows the background colour.
    FReachGraphBitmap = QImage(ChartWidth, ChartHeight, QImage::Format_ARGB32_Premultiplied);
    FReachGraphBitmap.fill(Color(FSettings.ChartBackgroundColor));
    // The graph is given this frame and its index. Its images come back through ShowChart, which
    // drops those of other indices.
    FReachGraph = std::make_unique<TReachGraph>(*this, FIndex, ChartWidth, ChartHeight);
    FReachGraph->Start();
}

void TEEWFrame::ReleaseChart() {
    // A chart thread waiting for this thread gives up its call when stopped, so the join ends.
    FReachGraph.reset();
    FReachGraphBitmap = QImage();
    // The slot is null when no chart was ever started, for example at construction.
    if (std::unique_ptr<TThreadList<TKyoshinList>>& queue = ReachGraphQueues[FIndex]) {
        while (std::unique_ptr<TKyoshinList> list = PopThreadList(queue.get()))
            ReturnToPool(list);
        queue.reset();
    }
    // With no record, OnFrameTimer and UpdateWaveGlyphs return at once.
    FCurrentRec.reset();
    // The bitmap is now null, so the chart shows the empty background.
    ShowChartImage();
}

void TEEWFrame::ShowChartImage() {
    if (!FReachGraphBitmap.isNull()) {
        FControls.Chart->setPixmap(QPixmap::fromImage(FReachGraphBitmap));
        return;
    }
    QPixmap empty(ChartWidth, ChartHeight);
    empty.fill(Color(FSettings.ChartBackgroundColor));
    FControls.Chart->setPixmap(empty);
}

void TEEWFrame::ShowChart(int Index, const QImage& Chart) {
    // Images for another frame, or ones arriving after deactivation, are dropped. The copy
    // detaches the frame's bitmap from the caller's image.
    if (Index != FIndex || !FActive) return;
    FReachGraphBitmap = Chart.copy();
    ShowChartImage();
}

void TEEWFrame::ShowReliability(int Index, float Reliability, float DebugShindo) {
    if (Index != FIndex || !FActive) return;
    FControls.ReliabilityBox->setEnabled(true);
    // Shown as a rounded percentage: 0.834 gives "83%". A value above 1, such as 1.2, gives "120%"
    // in red.
    FControls.Reliability->setText(QString::number(std::lround(Reliability * 100)) + QStringLiteral("%"));
    SetTextColor(FControls.Reliability, Reliability > 1 ? Color(0xFFFF0000) : QColor(Qt::black));
    SetBackColor(FControls.ReliabilityBar, Color(0xFF008000));
    // A negative DebugShindo means no corrected intensity, and the previous text stays. Otherwise
    // it shows one decimal, such as 4.3.
    if (DebugShindo >= 0) FControls.CorrectedShindo->setText(QString::number(DebugShindo, 'f', 1));
}

// ---- Reports

void TEEWFrame::Add(const TEEWRec& Rec) {
    // Settings are reread on every report, so option changes apply to the next report's colours.
    FSettings = TEEWPanelSettings::FromOptions();
    SetActive(true);
    FReportID = Rec.ReportID;
    FButton->setText(Rec.ReportID);
    // FCurrentRec exists here, because SetActive(true) creates it on the first report after any
    // release.
    Rec.Assign(FCurrentRec.get());
    FButton->setEnabled(true);
    FButton->show();
    // UpdatePanel runs first because it can change the copy (SWaveReached) that the later calls
    // receive.
    UpdatePanel(*FCurrentRec);
    SetYuuyo(*FCurrentRec);
    UpdateGrid(*FCurrentRec);
}

// Rec is taken non-const because a view asking for DropSWave clears its SWaveReached. An exception
// is logged and leaves the panel partly updated.
void TEEWFrame::UpdatePanel(TEEWRec& Rec) {
    try {
        TEEWFrameControls& c = FControls;
        ShowTag(c.AlertTag, FAlertAnimation, Rec.IsAlert);
        // A drilled warning keeps the warning colours; the tag tells it from a real one.
        c.TrainingTag->setVisible(Rec.IsTraining);
        // A cancel report shows only its report line on the cancel colour, with placeholder
        // labels. Returning early leaves the shared CurrentEEW* values as the last real report set
        // them.
        if (Rec.IsCancel) {
            ShowTag(c.CancelTag, FCancelAnimation, true);
            ResetLabels();
            SetBackColor(c.TitleBar, Color(FSettings.CancelTitleBackColor));
            SetTextColor(c.ReportLine, Qt::white);
            c.ReportLine->setText(ReportLine(Rec));
            return;
        }
        ShowTag(c.CancelTag, FCancelAnimation, false);
        // Title colour: warning first, then training, then normal.
        if (Rec.IsAlert) {
            SetBackColor(c.TitleBar, Color(FSettings.AlertTitleBackColor));
            SetTextColor(c.ReportLine, Qt::white);
        } else {
            SetBackColor(c.TitleBar, Color(Rec.IsTraining ? FSettings.TrainingBackColor
                                                          : FSettings.NormalTitleBackColor));
            SetTextColor(c.ReportLine, Qt::black);
        }
        c.ReportLine->setText(ReportLine(Rec));
        const TMagnitudeText magnitude = SplitMagnitude(Rec.Magnitude);
        // The magnitude picks one of the configured colours through MagnitudeColorSlot; both parts
        // share it.
        const QColor magnitudeColor = Color(FSettings.Magnitude[MagnitudeColorSlot(Rec.Magnitude)]);
        c.MagnitudeLarge->setText(magnitude.Large);
        c.MagnitudeSmall->setText(magnitude.Small);
        SetTextColor(c.MagnitudeLarge, magnitudeColor);
        SetTextColor(c.MagnitudeSmall, magnitudeColor);
        c.Epicenter->setText(Rec.EpicenterName);
        c.OriginTime->setText(FormatDateTime(QStringLiteral("hh:nn:ss"), Rec.OccurTime));
        c.Position->setText(PositionText(Rec.Epicenter));
        c.Depth->setText(Rec.Depth);

        const TIntensityView view = IntensityView(Rec);
        c.ResultText->setText(view.ResultText);
        SetIcon(c.MaxShindoIcon, view.MaxIcon);
        SetIcon(c.LocationIcon, view.LocationIcon);
        FLocationIconIndex = view.LocationIcon;
        // The glyph's intensity is kept only while a location icon is shown, and is otherwise 0.
        FGlyphEstShindo = view.LocationIcon == NoShindoIcon ? 0.0f : Rec.EstShindo;
        FMarkersEnabled = view.MarkersVisible;
        // Hiding the markers here also keeps them hidden on later ticks, because UpdateWaveGlyphs
        // combines visibility with FMarkersEnabled.
        if (!FMarkersEnabled) {
            c.PMarker->hide();
            c.SMarker->hide();
            c.LocationMarker->hide();
        }
        if (view.DropSWave) Rec.SWaveReached = 0;

        // Shared values for other code. They hold the last non-cancel report of whichever frame
        // updated last.
        CurrentEEWEpicenter = Rec.Epicenter;
        CurrentEEWDepth = Rec.DepthInt;
        CurrentEEWOccurTime = Rec.OccurTime;
        CurrentEEWMagnitude = Rec.Magnitude;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWFrame.UpdatePanel"), QString::fromUtf8(e.what()));
    }
}

void TEEWFrame::SetYuuyo(const TEEWRec& Rec) {
    try {
        // The view is rebuilt from the record and the current JST time on each report and each
        // tick. A non-Arial view uses the bold Japanese font.
        const TYuuyoView view = YuuyoView(Rec, NowJST());
        TEEWFrameControls& c = FControls;
        c.YuuyoCaption->setText(view.Caption);
        c.YuuyoUnit->setVisible(view.UnitVisible);
        c.Yuuyo->setFont(view.Arial ? ArialFont(view.PointSize) : JapaneseFont(view.PointSize, true));
        SetTextColor(c.Yuuyo, Color(view.Color));
        c.Yuuyo->setText(view.Text);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWFrame.SetYuuyo"), QString::fromUtf8(e.what()));
    }
}

void TEEWFrame::UpdateWaveGlyphs() {
    try {
        // Cancelled or released events keep their markers as they are.
        if (!FCurrentRec || FCurrentRec->IsCancel) return;
        const TEEWRec& rec = *FCurrentRec;
        // The distance of this frame's own epicentre: the shared value belongs to whichever report
        // the EEW controller computed last, maybe another event's.
        const TPointF here = CurrentLocation;
        // A CurrentLocation of (0, 0) counts as unset. The frame then falls back to the shared
        // atomic distance.
        const float locationKm = here.X != 0 || here.Y != 0
                                     ? static_cast<float>(EpicentralDistance(rec.Epicenter, here))
                                     : EpicenterDistance.load();
        const TWaveMarkers m = WaveMarkers(FTable, rec, NowJST(), locationKm, ChartWidth);
        // When nothing could be computed, the markers and icons stay as they were.
        if (!m.Computed) return;
        // Gives the chart's graph the S-wave distance found for this tick.
        if (FReachGraph) FReachGraph->SWaveDistance = m.SDistance;
        TEEWFrameControls& c = FControls;
        // For a deep event both icons are cleared and the P and S markers hidden; the location
        // marker is left as it is.
        if (m.Deep) {
            SetIcon(c.MaxShindoIcon, NoShindoIcon);
            SetIcon(c.LocationIcon, NoShindoIcon);
            FLocationIconIndex = NoShindoIcon;
            c.PMarker->hide();
            c.SMarker->hide();
            return;
        }
        // Each marker shows only when the computation places it and IntensityView enabled markers
        // for this report.
        SetMarker(c.PMarker, m.PX, m.PVisible && FMarkersEnabled);
        SetMarker(c.SMarker, m.SX, m.SVisible && FMarkersEnabled);
        SetMarker(c.LocationMarker, m.LX, m.LVisible && FMarkersEnabled);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWFrame.UpdateWaveGlyphs"), QString::fromUtf8(e.what()));
    }
}

void TEEWFrame::UpdateGrid(const TEEWRec& Rec) {
    try {
        QTableWidget* grid = FControls.Grid;
        const QStringList cells = GridRowTexts(Rec);
        const int row = grid->rowCount();
        grid->insertRow(row);
        // Cells beyond the seven columns are dropped. Only column 3, latitude and longitude, is
        // left-aligned.
        for (int col = 0; col < cells.size() && col < grid->columnCount(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setTextAlignment(col == 3 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
            grid->setItem(row, col, item);
        }
        // Selects and scrolls to the newest row, so the latest report is always in view.
        grid->selectRow(row);
        grid->scrollToItem(grid->item(row, 0));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWFrame.UpdateGrid"), QString::fromUtf8(e.what()));
    }
}

void TEEWFrame::UpdateAlarmBox(std::unique_ptr<TAlarmListRec> Rec) {
    try {
        TEEWFrameControls& c = FControls;
        // A null record or an empty area list hides the box. The previous image stays in
        // FAlarmBoxBitmap.
        if (!Rec || Rec->List.empty()) {
            c.AlarmBox->hide();
            return;
        }
        const QFont font = JapaneseFont(11);
        // The layout gives each area's rectangle and the total height, so the image is sized
        // before anything is drawn on it.
        const TAlarmBoxLayout layout = LayoutAlarmBox(*Rec, font, AlarmBitmapWidth);
        FAlarmBoxBitmap = QImage(AlarmBitmapWidth, layout.Height, QImage::Format_ARGB32_Premultiplied);
        FAlarmBoxBitmap.fill(Qt::white);
        {
            QPainter painter(&FAlarmBoxBitmap);
            painter.setFont(font);
            for (const TAlarmAreaRec& area : Rec->List) {
                painter.setPen(area.IsCurrentLoc ? QColor(Qt::red) : QColor(Qt::black));
                painter.drawText(QRectF(QPointF(area.ARect.Left, area.ARect.Top),
                                        QPointF(area.ARect.Right, area.ARect.Bottom)),
                                 Qt::AlignLeft | Qt::AlignTop, area.AName);
            }
        }
        AddLog(TLogType::ltAlert, QStringLiteral("TEEWFrame.UpdateAlarmBox"),
               AlarmLogText(*Rec, layout.Names));
        c.AlarmReportNo->setText(QStringLiteral("（第") + QString::number(Rec->ReportNo) +
                                 QStringLiteral("報）"));
        c.AlarmCurrentLocTag->setVisible(layout.HasCurrentLoc);
        c.AlarmImage->setPixmap(QPixmap::fromImage(FAlarmBoxBitmap));
        c.AlarmImage->setGeometry(4, AlarmTitleHeight, AlarmBitmapWidth, layout.Height);
        // The box grows upwards from the frame's bottom; at most it covers the chart, never the report.
        const int height = AlarmTitleHeight + layout.Height + 4;
        // For example, with a 60 px image the box is 88 px high and its top is FrameHeight - 90,
        // unless that lies above ChartTop - 4.
        const int top = std::max(ChartTop - 4, FrameHeight - 2 - height);
        // When the clamp applies, the box is shorter than its content, and the image's lower rows
        // fall outside it.
        c.AlarmBox->setGeometry(8, top, FrameWidth - 16, FrameHeight - 2 - top);
        c.AlarmBox->show();
        c.AlarmBox->raise();
        // Cleared again on deactivation and in ResetAll.
        FAlarmBoxDrawn = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWFrame.UpdateAlarmBox"), QString::fromUtf8(e.what()));
    }
}

void TEEWFrame::DoCapture(const TEEWRec& Rec) {
    try {
        // The request carries this frame and its own copy of the report, so Rec may change after
        // the push.
        auto request = std::make_unique<TAutoCaptureRec>();
        request->EEWFrame = this;
        request->EEWRec = std::make_unique<TEEWRec>();
        Rec.Assign(request->EEWRec.get());
        // A refused request is freed here when it goes out of scope.
        PushThreadList(CaptureQueue.get(), request, CaptureQueueTag);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWFrame.DoCapture"), QString::fromUtf8(e.what()));
    }
}

void TEEWFrame::DoCancel(const TEEWRec&) {}

// ---- Resets

void TEEWFrame::ResetAll() {
    // The ID and button are cleared first. ResetControls then marks the frame inactive, so the
    // next SetActive(true) performs a full activation.
    FReportID.clear();
    FButton->setText(QString());
    FButton->setEnabled(false);
    FButton->hide();
    ResetControls();
    // Runs after ResetControls, which does not stop the chart thread itself.
    ReleaseChart();
    FAlarmBoxDrawn = false;
}

void TEEWFrame::ResetControls() {
    try {
        // Set directly, without ReleaseChart; ResetAll does the release.
        FActive = false;
        FTimer->stop();
        FSettings = TEEWPanelSettings::FromOptions();
        ClearDisplay();
        for (int i = 0; i < 3; ++i) {
            // Puts label i at 2(i+1)/7 of the chart height above its bottom, so 2, 4 and 6 sit at
            // 2/7, 4/7 and 6/7. Each label is centred on its line.
            const int y = ChartTop + ChartHeight - ChartHeight * 2 * (i + 1) / 7;
            FControls.AxisLabels[i]->move(FControls.AxisLabels[i]->x(),
                                          y - FControls.AxisLabels[i]->height() / 2);
        }
        // Shows the chart bitmap when one exists, otherwise the empty background.
        ShowChartImage();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWPanelForm.ResetControls"), QString::fromUtf8(e.what()));
    }
}

// Clears the event's contents but leaves the chart bitmap; callers release or replace that
// themselves.
void TEEWFrame::ClearDisplay() {
    TEEWFrameControls& c = FControls;
    ShowTag(c.AlertTag, FAlertAnimation, false);
    ShowTag(c.CancelTag, FCancelAnimation, false);
    c.TrainingTag->hide();
    SetBackColor(c.TitleBar, Color(FSettings.NormalTitleBackColor));
    SetTextColor(c.ReportLine, Qt::black);
    ResetLabels();
    // Removes every report row, so a new event's grid starts at its first report.
    c.Grid->setRowCount(0);
    c.AlarmBox->hide();
}

// Used both for resets and for cancel reports, so a cancelled event shows no magnitude, place or
// countdown.
void TEEWFrame::ResetLabels() {
    TEEWFrameControls& c = FControls;
    c.MagnitudeLarge->setText(QStringLiteral("0"));
    c.MagnitudeSmall->setText(QStringLiteral(".0"));
    SetTextColor(c.MagnitudeLarge, Qt::black);
    SetTextColor(c.MagnitudeSmall, Qt::black);
    c.ReportLine->setText(QStringLiteral("第 0 報 受信　00:00:00"));
    c.Epicenter->clear();
    c.OriginTime->setText(QStringLiteral("00:00:00"));
    c.Position->setText(QStringLiteral("00.0N 000.0E"));
    c.Depth->setText(QStringLiteral("0 km"));
    c.ResultText->clear();
    SetIcon(c.MaxShindoIcon, NoShindoIcon);
    SetIcon(c.LocationIcon, NoShindoIcon);
    FLocationIconIndex = NoShindoIcon;
    FGlyphEstShindo = 0;
    c.YuuyoCaption->setText(QStringLiteral("主要動到達まで"));
    c.YuuyoUnit->hide();
    c.Yuuyo->setFont(ArialFont(40));
    SetTextColor(c.Yuuyo, Qt::black);
    c.Yuuyo->clear();
    // Turning markers off here keeps UpdateWaveGlyphs from showing them until the next UpdatePanel
    // enables them.
    FMarkersEnabled = false;
    c.PMarker->hide();
    c.SMarker->hide();
    c.LocationMarker->hide();
    c.ReliabilityBox->setEnabled(false);
    c.Reliability->setText(QStringLiteral("-"));
    SetTextColor(c.Reliability, Qt::black);
    c.CorrectedShindo->setText(QStringLiteral("-"));
    // The bar stays light grey until ShowReliability paints it green.
    SetBackColor(c.ReliabilityBar, Color(0xFFD3D3D3));
}

void TEEWFrame::OnFrameTimer() {
    // Skips ticks until a report with a positive DateTime has been copied in.
    if (!FCurrentRec || FCurrentRec->DateTime <= 0) return;
    SetYuuyo(*FCurrentRec);
    UpdateWaveGlyphs();
}

// ---- Small helpers

void TEEWFrame::ShowTag(QLabel* Tag, QVariantAnimation* Animation, bool Visible) {
    // A shown tag blinks. Hiding a tag stops its animation, so a hidden tag never repaints.
    Tag->setVisible(Visible);
    if (!Visible)
        Animation->stop();
    else if (Animation->state() != QAbstractAnimation::Running)
        Animation->start();
}

void TEEWFrame::SetIcon(QLabel* Icon, int ImageIndex) {
    // NoShindoIcon, or a glyph that comes back null, leaves the label empty.
    const QImage glyph = ImageIndex == NoShindoIcon ? QImage() : MapGlyph(ImageIndex, IconSize);
    if (glyph.isNull())
        Icon->clear();
    else
        Icon->setPixmap(QPixmap::fromImage(glyph));
}

void TEEWFrame::SetMarker(QLabel* Marker, int X, bool Visible) {
    if (Visible) {
        // The marker's middle column lands on chart x, with its tip above the chart. X = 60 gives
        // a left edge of 24 + 60 - 3 = 81.
        Marker->move(ChartLeft + X - MarkerWidth / 2, ChartTop - MarkerTip);
        Marker->raise();
    }
    // A hidden marker keeps its last position; it moves only when shown.
    Marker->setVisible(Visible);
}

// ---- Pictures for the capture and the post image panel

QImage TEEWFrame::CapturePanel() {
    // Renders the whole frame with its children, including the alarm box when shown.
    return grab().toImage();
}

QSize TEEWFrame::GetTopBaseSize() const {
    // The title bar and the report block above the details row.
    return {FrameWidth, FControls.OriginTime->geometry().bottom() + 1};
}

std::unique_ptr<QImage> TEEWFrame::GetReachBoxBitmap() const {
    // Null while no chart exists. Otherwise the caller gets its own copy, unaffected by later
    // chart images.
    if (FReachGraphBitmap.isNull()) return nullptr;
    return std::make_unique<QImage>(FReachGraphBitmap.copy());
}

QImage TEEWFrame::GetShindoGlyph() const {
    // An empty image when no location icon is shown.
    return FLocationIconIndex == NoShindoIcon ? QImage() : MapGlyph(FLocationIconIndex, IconSize);
}
