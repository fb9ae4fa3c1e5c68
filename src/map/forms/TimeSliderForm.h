#pragma once

#include "core/DemandTimer.h"
#include "map/TimeSlider.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <memory>

// The time slider in the main window's TimeSliderPanel: shows the slider's image, drains its queues
// one record at most every 250 ms as records arrive, names the strip's ends while the mouse is over it and
// pops up the details of the mark under the mouse in the header. Main thread only.
class TTimeSliderForm final : public QWidget {
    Q_OBJECT
public:
    // Fills Panel (300 x 66) and starts taking records; the hour cache lives in CacheDir.
    TTimeSliderForm(QWidget* Panel, const TTimeSliderSettings& Settings, const QString& CacheDir);
    ~TTimeSliderForm() override;

    // Runs one timer step at once.
    void Redraw();
    TTimeSlider& Slider() { return *FSlider; }
    // The pop-up with the mark's details (hidden while none is shown).
    QLabel* ToolTip() const { return FToolTip; }
    // Shows the details of the mark nearest to header point (X, Y); false when there is none.
    bool ShowHistRec(int X, int Y);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void ShowLabels(bool Visible);

    std::unique_ptr<TTimeSlider> FSlider;
    // One step per pass while records wait; a push to either queue wakes it.
    TDemandTimer FTimer{[this] { Redraw(); }};
    QTimer FToolTipTimer; // closes the pop-up 8 s after it opened
    QLabel* FToolTip = nullptr;
    QLabel* FNorthLabel = nullptr;
    QLabel* FSouthLabel = nullptr;
};
