#pragma once

#include "core/EEWTypes.h"
#include "core/Types.h"
#include "eew/Sojihyo.h"

#include <QImage>
#include <QString>

#include <array>

// What the post image panel shows for one report: the black 238 x 662 panel beside the map in a
// posted picture (report summary, countdown for the user's location, distance chart, plate strip).
// The labels are kept as state so they can be checked; Render draws them.
struct TLeftPanelState {
    bool CancelTag = false;
    bool AlertTag = false;
    QString MagnitudeBig = QStringLiteral("0");
    QString MagnitudeSmall = QStringLiteral(".0");
    TAlphaColor MagnitudeColor = 0xFF000000;
    QString ReportLine = QStringLiteral("第 0 報 受信　00:00:00");
    QString Epicenter;
    QString OccurTime = QStringLiteral("00:00:00");
    QString Position = QStringLiteral("00.0N 000.0E");
    QString Depth = QStringLiteral("0 km");
    QString Result;
    QString MaxShindo; // empty: blank icon
    float EstShindo = 0;
    bool EstIcon = false;
    QString CountdownCaption;
    QString Countdown;
    bool CountdownUnit = false;
    TAlphaColor CountdownColor = 0xFFFFFFFF;
    bool CountdownLarge = true; // Arial 40 Black; otherwise Segoe UI 14 or 32 Bold
    int CountdownPointSize = 40;
    QString Reliability = QStringLiteral("-");
    QString CorrectedShindo = QStringLiteral("-");
    bool ReliabilityEnabled = false;
    QString PlateName;
    QString PlateDepth;
    QImage Plate;
    QImage Chart; // the frame's distance chart, colours inverted
    // The wave fronts and the user's location on the distance chart: x from the chart's origin, at
    // 0.6 pixels per kilometre; each shown only while it lies within the chart.
    int PMarkerX = 0;
    int SMarkerX = 0;
    int UserMarkerX = 0;
    bool PMarker = false;
    bool SMarker = false;
    bool UserMarker = false;
};

// Main thread (it draws with fonts). Reads NowJST.
class TTwitterLeftPanel final {
public:
    static constexpr int Width = 238;
    static constexpr int Height = 662;
    // The distance chart: its origin (0 km) and the width the markers may use.
    static constexpr int ChartLeft = 16;
    static constexpr int ChartWidth = Width - ChartLeft - 4;

    TTwitterLeftPanel();

    // Colours of magnitudes 0..7 (EEWPanel.Magnitude0..7).
    void SetMagnitudeColors(const std::array<TAlphaColor, 8>& Colors) { FMagnitudeColors = Colors; }
    // The travel-time table that places the wave markers (not owned; null: no P and S markers) and
    // the user's location (X = longitude; (0, 0): the distance the EEW controller computed last).
    void SetTravelTimeTable(const TSojihyoList* Table) { FTable = Table; }
    void SetLocation(TPointF Location) { FLocation = Location; }
    void ResetControls();
    // Rec may be null (nothing changes). Chart: the frame's distance chart, or null without a frame.
    void SetEEW(TEEWRec* Rec, const QImage* Chart = nullptr, const QString& Reliability = QString(),
                const QString& CorrectedShindo = QString());
    void SetPlateNow(const QString& Name, int DepthKm, const QImage& Plate);
    // A new picture of the whole panel.
    QImage GetBasePanelBitmap() const;
    const TLeftPanelState& State() const { return FState; }

private:
    void UpdatePanel(TEEWRec& Rec);
    void SetYuuyo(const TEEWRec& Rec);

    void PlaceMarkers(const TEEWRec& Rec);

    TLeftPanelState FState;
    std::array<TAlphaColor, 8> FMagnitudeColors;
    const TSojihyoList* FTable = nullptr;
    TPointF FLocation{};
};
