/*
 * Shows the slider's image in a fixed 300 x 66 widget and feeds the slider from the worker queues.
 * A push to SliderQueue or SliderHistQueue only requests a pass of FTimer. Each pass runs one
 * TTimeSlider::Step, repaints when the step did something, and asks for another pass while either
 * queue still holds records. Moving the mouse over the strip shows the two end labels; over the
 * header it opens a pop-up with the nearest mark's details, which its own single-shot timer
 * closes. The destructor stops the timer and detaches both push hooks, since the hooks capture the
 * form.
 */
#include "TimeSliderForm.h"

#include "core/Log.h"
#include "map/LayerCtrl.h"
#include "monitor/MonitorShared.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <exception>

namespace {

constexpr int TimerInterval = 250;
constexpr int ToolTipMs = 8000;
constexpr int ToolTipWidth = 140;

} // namespace

TTimeSliderForm::TTimeSliderForm(QWidget* Panel, const TTimeSliderSettings& Settings, const QString& CacheDir)
    : QWidget(Panel)
    , FSlider(std::make_unique<TTimeSlider>(Settings, CacheDir)) {
    setObjectName(QStringLiteral("TimeSliderForm"));
    setFixedSize(SliderWidth, SliderHeight);
    if (Panel) Panel->setFixedSize(SliderWidth, SliderHeight);
    setMouseTracking(true);
    // The slider's image covers the whole form: with an opaque header nothing beneath (the panel and
    // the map it sits on) needs painting again whenever a second is added.
    setAttribute(Qt::WA_OpaquePaintEvent, qAlpha(Settings.HeaderColor) == 255);
    auto label = [this](const QString& Text, const char* Name) {
        auto* l = new QLabel(Text, this);
        l->setObjectName(QString::fromLatin1(Name));
        l->setStyleSheet(
            QStringLiteral("color: white; background: rgba(0, 0, 0, 128); font-size: 9px; padding: 0 2px;"));
        l->adjustSize();
        l->hide();
        return l;
    };
    FNorthLabel = label(QStringLiteral("北海道"), "SliderNorthLabel");
    FSouthLabel = label(QStringLiteral("九州"), "SliderSouthLabel");
    FNorthLabel->move(2, SliderHeaderHeight);
    FSouthLabel->move(2, SliderHeight - FSouthLabel->height());

    // A parentless tool-tip window, so it can stand above the map outside the form; having no
    // owner, it is deleted in the destructor.
    FToolTip = new QLabel(nullptr, Qt::ToolTip);
    FToolTip->setObjectName(QStringLiteral("SliderToolTip"));
    FToolTip->setFixedWidth(ToolTipWidth);
    FToolTip->setWordWrap(true);
    FToolTip->setStyleSheet(
        QStringLiteral("background: #FFFFE1; color: black; border: 1px solid gray; padding: 2px;"));
    FToolTipTimer.setSingleShot(true);
    FToolTipTimer.setInterval(ToolTipMs);
    // start() at every show restarts the count, so the pop-up closes 8 s after its latest show.
    FToolTipTimer.callOnTimeout(FToolTip, &QWidget::hide);

    FTimer.SetSpacing(TimerInterval);
    // A second's record comes with the second's image: the slider's pass falls together with the
    // layer timer's, one wake-up and one repaint for both.
    FTimer.SetGather(LayerGatherMs);
    const auto wake = [this] { FTimer.Request(); };
    SliderQueue->SetOnPush(wake);
    SliderHistQueue->SetOnPush(wake);
    FTimer.Start();
}

TTimeSliderForm::~TTimeSliderForm() {
    FTimer.Stop();
    if (SliderQueue) SliderQueue->SetOnPush({});
    if (SliderHistQueue) SliderHistQueue->SetOnPush({});
    delete FToolTip;
}

void TTimeSliderForm::Redraw() {
    if (!FSlider->Step()) return;
    update();
    // While records still wait, a further pass is requested at once instead of waiting for the
    // next push.
    if (ThreadListCount(SliderQueue.get()) > 0 || ThreadListCount(SliderHistQueue.get()) > 0)
        FTimer.RunWithin(0);
}

void TTimeSliderForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, FSlider->Image());
}

void TTimeSliderForm::ShowLabels(bool Visible) {
    FNorthLabel->setVisible(Visible);
    FSouthLabel->setVisible(Visible);
}

bool TTimeSliderForm::ShowHistRec(int X, int Y) {
    try {
        const TSliderHistRec* mark = FSlider->GetHistRec(X, Y);
        if (!mark) return false;
        FToolTip->setText(TTimeSlider::KindText(mark->AKind) + u'\n' + mark->BasicInfo + u'\n' +
                          mark->Details);
        FToolTip->adjustSize();
        // Above the mark, centred on its column, kept on the screen.
        const QPoint column = mapToGlobal(QPoint(FSlider->ColumnOf(mark->DateTime) + 1, 0));
        QPoint pos(column.x() - FToolTip->width() / 2, column.y() - FToolTip->height() - 2);
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            // The upper bound is kept at least area.left() so std::clamp stays valid for a pop-up
            // wider than the screen; with area 0..1919, width 140 and column x 1900, the position
            // 1830 becomes 1779.
            pos.setX(
                std::clamp(pos.x(), area.left(), std::max(area.left(), area.right() - FToolTip->width())));
            // Only the top edge is enforced: near the top of the screen the pop-up moves down and
            // may overlap the form.
            pos.setY(std::max(pos.y(), area.top()));
        }
        FToolTip->move(pos);
        FToolTip->show();
        FToolTipTimer.start();
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeSliderForm.GetHistRec"), QString::fromUtf8(e.what()));
        return false;
    }
}

void TTimeSliderForm::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    const bool inStrip = p.y() >= SliderHeaderHeight;
    ShowLabels(inStrip);
    // A miss leaves an open pop-up as it is; only its timer or hiding the form closes it.
    if (!inStrip) ShowHistRec(p.x(), p.y());
}

void TTimeSliderForm::mousePressEvent(QMouseEvent* Event) {
    const QPoint p = Event->position().toPoint();
    if (p.y() < SliderHeaderHeight) ShowHistRec(p.x(), p.y());
}

void TTimeSliderForm::leaveEvent(QEvent*) {
    ShowLabels(false);
}

// The pop-up is its own top-level window and does not hide with the form.
void TTimeSliderForm::hideEvent(QHideEvent*) {
    FToolTip->hide();
    FToolTipTimer.stop();
}
