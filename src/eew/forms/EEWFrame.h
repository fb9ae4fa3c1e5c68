#pragma once

#include "core/EEWTypes.h"
#include "eew/EEWPanelLogic.h"
#include "eew/ReachGraph.h"
#include "eew/Sojihyo.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QVariantAnimation;

// The widgets of a frame, for the capture, the post image panel and tests (read them, do not rearrange).
struct TEEWFrameControls {
    QWidget* TitleBar = nullptr;
    QLabel* ReportLine = nullptr;
    QLabel* AlertTag = nullptr;    // "警報"
    QLabel* CancelTag = nullptr;   // "取消"
    QLabel* TrainingTag = nullptr; // "訓練": a drill's report, whatever its title colour
    QLabel* LocationTitle = nullptr;
    QLabel* Epicenter = nullptr;
    QLabel* MagnitudeLarge = nullptr;
    QLabel* MagnitudeSmall = nullptr;
    QLabel* OriginTime = nullptr;
    QLabel* Position = nullptr;
    QLabel* Depth = nullptr;
    QLabel* MaxShindoIcon = nullptr;
    QLabel* LocationIcon = nullptr;
    QLabel* ResultText = nullptr;
    QLabel* YuuyoCaption = nullptr;
    QLabel* Yuuyo = nullptr;
    QLabel* YuuyoUnit = nullptr;
    QLabel* Chart = nullptr;
    QLabel* PMarker = nullptr;
    QLabel* SMarker = nullptr;
    QLabel* LocationMarker = nullptr;
    QLabel* AxisLabels[3] = {}; // "2", "4", "6"
    QWidget* ReliabilityBox = nullptr;
    QWidget* ReliabilityBar = nullptr;
    QLabel* Reliability = nullptr;
    QLabel* CorrectedShindo = nullptr;
    QTableWidget* Grid = nullptr;
    QWidget* AlarmBox = nullptr;
    QLabel* AlarmReportNo = nullptr;
    QLabel* AlarmCurrentLocTag = nullptr; // "現在地に警報"
    QLabel* AlarmImage = nullptr;
};

// One earthquake of the EEW panel: its latest report, the countdown to the S wave at the user's
// place, the table of its reports, the chart of estimated and observed intensity against distance
// (drawn by its own TReachGraph thread while the frame is active) and the warned areas. A frame is
// free while it has no current report.
//
// Main thread only. The chart thread calls ShowChart / ShowReliability through SyncToMainThread;
// the frame stops that thread before anything it uses goes away.
class TEEWFrame final : public QWidget, public TReachGraphHost {
    Q_OBJECT
public:
    static constexpr int FrameWidth = 532;
    static constexpr int FrameHeight = 404;
    static constexpr int ChartWidth = 300;
    static constexpr int ChartHeight = 120;
    static constexpr int AlarmBitmapWidth = 508;

    // Frame Index (0..2) on Parent, with its header button.
    TEEWFrame(QWidget* Parent, QPushButton* Button, int Index);
    ~TEEWFrame() override;

    int Index() const { return FIndex; }
    QPushButton* Button() const { return FButton; }
    // Empty for a frame that has not shown an event since its last reset.
    const QString& ReportID() const { return FReportID; }
    // The latest report shown; null while the frame is free.
    const TEEWRec* EEWRec() const { return FCurrentRec.get(); }
    bool Active() const { return FActive; }
    // Becoming active starts the chart thread and the frame timer; becoming inactive stops both,
    // frees the report and disables the header button. No effect when unchanged.
    void SetActive(bool Value);
    bool AlarmBoxDrawn() const { return FAlarmBoxDrawn; }
    // The warned-area box as the capture photographs it.
    QWidget* AlarmBoxBase() const { return FControls.AlarmBox; }
    const TEEWFrameControls& Controls() const { return FControls; }
    // The layer controller's travel-time table (not owned; null hides the wave markers).
    void SetTravelTimeTable(const TSojihyoList* Table) { FTable = Table; }

    // Shows Rec as the latest report of this frame's event (activating the frame if needed).
    void Add(const TEEWRec& Rec);
    void UpdatePanel(TEEWRec& Rec);
    void SetYuuyo(const TEEWRec& Rec);
    void UpdateWaveGlyphs();
    void UpdateGrid(const TEEWRec& Rec);
    // Shows the warned areas of Rec (or hides the box for an empty list); Rec is freed in any case.
    void UpdateAlarmBox(std::unique_ptr<TAlarmListRec> Rec);
    // Asks the capture thread for a picture of this frame with its own copy of Rec.
    void DoCapture(const TEEWRec& Rec);
    // A cancel is shown when its report is added; nothing to do here.
    void DoCancel(const TEEWRec& Rec);
    void ResetAll();
    void ResetControls();
    void ResetLabels();
    // The 250 ms tick: countdown and wave markers of the current report.
    void OnFrameTimer();

    // For the capture and the post image panel.
    QImage CapturePanel();
    QSize GetTopBaseSize() const;
    // A copy of the latest chart, or null when there is none.
    std::unique_ptr<QImage> GetReachBoxBitmap() const;
    // The icon of the intensity expected here (null image when blank) and the value it stands for.
    QImage GetShindoGlyph() const;
    float GetShindoGlyphValue() const { return FGlyphEstShindo; }

    // TReachGraphHost
    void ShowChart(int Index, const QImage& Chart) override;
    void ShowReliability(int Index, float Reliability, float DebugShindo) override;

private:
    void Build();
    void BuildTitle();
    void BuildInfo();
    void BuildChart();
    void BuildGrid();
    void BuildAlarmBox();
    void ReleaseChart();
    void StartChart();
    void ClearDisplay();
    void ShowTag(QLabel* Tag, QVariantAnimation* Animation, bool Visible);
    void SetIcon(QLabel* Icon, int ImageIndex);
    void SetMarker(QLabel* Marker, int X, bool Visible);
    void ShowChartImage();

    int FIndex;
    QPushButton* FButton;
    bool FActive = false;
    QString FReportID;
    std::unique_ptr<TEEWRec> FCurrentRec;
    std::unique_ptr<TReachGraph> FReachGraph;
    QImage FReachGraphBitmap; // the latest chart while the chart thread exists
    QImage FAlarmBoxBitmap;
    bool FAlarmBoxDrawn = false;
    bool FMarkersEnabled = false;
    float FGlyphEstShindo = 0;
    int FLocationIconIndex = NoShindoIcon;
    const TSojihyoList* FTable = nullptr;
    TEEWPanelSettings FSettings;
    TEEWFrameControls FControls;
    QTimer* FTimer = nullptr;
    QVariantAnimation* FAlertAnimation = nullptr;
    QVariantAnimation* FCancelAnimation = nullptr;
};
