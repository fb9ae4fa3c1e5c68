/*
 * Builds and draws the distance chart of one EEW frame on a worker thread. Execute runs Step every
 * 250 ms, or sooner when SetReport wakes it, while EEW is the active event. Each Step first moves
 * the newest station list from the frame's queue into the observed columns. It then rebuilds the
 * estimated curve if the report differs from the last one computed, and redraws only when either
 * of these changed. Last, it rates reliability. FReport (the report last set) and FComputed (the
 * one the curve was built from) are shared with the main thread under FReportLock, and results
 * reach the frame only through SyncToMainThread.
 */
#include "ReachGraph.h"

#include "EEWState.h"
#include "Sojihyo.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Geodesy.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "monitor/MonitorShared.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// With FList sized FWidth / ColumnWidth, a 600-pixel chart gets 200 columns, and the last one ends
// at 1000 km.
constexpr int ColumnWidth = 3; // pixels; 5 km per column makes 0.6 pixel per km
// The longest sleep between passes; SetReport cuts it short through FSignal.
constexpr int LoopMs = 250;
// CheckEEWReliability stays silent until at least this many columns inside the S-wave front have
// both an estimate and an observation.
constexpr int MinReliabilityColumns = 5;

QColor Color(TAlphaColor Value) {
    return QColor::fromRgba(Value);
}

} // namespace

TReachGraphColors TReachGraphColors::FromOptions() {
    TReachGraphColors c;
    // Without an option store the struct's own defaults stand.
    if (!Options) return c;
    const TOptionsEEWPanel& panel = *Options->FOptionsEEWPanel;
    c.Background = panel.ChartBackgroundColor();
    c.Gridlines2 = panel.ChartGridlines2Color();
    c.Gridlines4 = panel.ChartGridlines4Color();
    c.Gridlines6 = panel.ChartGridlines6Color();
    c.RealShindo = panel.ChartRealShindoColor();
    c.EstShindo = panel.ChartEstShindoColor();
    return c;
}

// Width and height are raised to at least 1, so the image and the column list are never built from
// zero or negative sizes. FScalePerShindo maps a 0..7 axis onto the height, e.g. 350 pixels give
// 50 per intensity unit.
TReachGraph::TReachGraph(TReachGraphHost& Frame, int Index, int Width, int Height)
    : FEEWFrame(Frame)
    , FIndex(Index)
    , FWidth(std::max(Width, 1))
    , FHeight(std::max(Height, 1))
    , FBitmap(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied)
    , FScalePerShindo(static_cast<float>(FHeight) / 7.0f)
    , FColors(TReachGraphColors::FromOptions()) {
    // Distance is the far edge of a column: column 0 holds stations 0..5 km away and has Distance
    // 5, and column 2 holds a station at 12.3 km and has Distance 15.
    FList.resize(FWidth / ColumnWidth);
    for (std::size_t i = 0; i < FList.size(); ++i)
        FList[i].Distance = static_cast<int>(5 * i + 5);
    FBitmap.fill(Color(FColors.Background));
}

TReachGraph::~TReachGraph() {
    // Stops the loop first, since Execute uses FList, FBitmap and FEEWFrame.
    FThread.Stop();
}

void TReachGraph::Start() {
    FThread.Start([this] { Execute(); }, "ReachGraph");
}

void TReachGraph::Execute() {
    // The loop ends by itself once EEW is no longer the active event, as well as on termination or
    // app shutdown.
    while (!FThread.Terminated() && !AppTerminating && IsActiveEvent(TActiveEvent::aeEEW)) {
        try {
            Step();
        } catch (const std::exception& e) {
            // A failing pass is logged, and the loop carries on with the next one.
            AddErrorLog(QStringLiteral("TReachGraph.Execute"), QString::fromUtf8(e.what()));
        }
        FSignal.WaitFor(std::chrono::milliseconds(LoopMs));
    }
}

void TReachGraph::SetReport(const TReachGraphReport& Report) {
    {
        std::lock_guard lock(FReportLock);
        FReport = Report;
    }
    // Wakes the loop so the new report is drawn without waiting out the 250 ms.
    FSignal.Wake();
}

TReachGraphReport TReachGraph::ComputedFor() const {
    std::lock_guard lock(FReportLock);
    return FComputed;
}

bool TReachGraph::ReportChanged() {
    std::lock_guard lock(FReportLock);
    // Returns true once per change: the report is adopted into FComputed here, so the next pass
    // sees no change until SetReport stores a different one.
    if (FReport == FComputed) return false;
    FComputed = FReport;
    return true;
}

void TReachGraph::Step() {
    // Cleared so that only this pass's changes cause a redraw.
    FListChanged = false;
    if (FIndex >= 0 && FIndex < static_cast<int>(ReachGraphQueues.size()))
        if (std::unique_ptr<TKyoshinList> stations = PopThreadList(ReachGraphQueues[FIndex].get()))
            SetRealShindo(stations);
    if (ReportChanged()) {
        const TReachGraphReport report = ComputedFor();
        // An all-zero or cancelled report still counts as computed, but it leaves the old curve in
        // place.
        if (report.Epicenter.X != 0 && report.OccurTime > 0 && report.Magnitude > 0) SetList();
    }
    if (FListChanged) SetBitmap();
    // Runs every pass, because SWaveDistance moves on its own even when nothing else changes.
    CheckEEWReliability();
}

void TReachGraph::SetList() {
    try {
        const TReachGraphReport report = ComputedFor();
        FFirstZero = 0;
        for (std::size_t i = 0; i < FList.size(); ++i) {
            TReachPointRec& column = FList[i];
            // Each estimate is taken at a point Distance km due north (bearing 0) of the
            // epicentre.
            const TPointF north = Vincenty(report.Epicenter, 0, static_cast<float>(column.Distance));
            column.EstShindo = GetShindoAtLocation(report.Epicenter, north, report.Magnitude, report.Depth);
            if (column.EstShindo > 0) {
                // e.g. an estimate of 4.3 gives EstScale 73. Any positive estimate gives at least
                // 30, so a scale of 0 marks only the columns whose estimate is zero.
                column.EstScale = static_cast<int>(std::lround(column.EstShindo * 10 + 30));
                // FFirstZero ends as the index of the farthest column with a positive estimate,
                // and stays 0 when none has one.
                FFirstZero = static_cast<int>(i);
            } else {
                column.EstScale = 0;
            }
        }
        FListChanged = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TReachGraph.SetList"), QString::fromUtf8(e.what()));
    }
}

void TReachGraph::SetRealShindo(std::unique_ptr<TKyoshinList>& List) {
    int step = 0;
    try {
        TReachGraphReport report;
        {
            std::lock_guard lock(FReportLock);
            // Reads FReport, the latest report set, not FComputed, so the stations are placed
            // against the newest epicentre even before its curve is rebuilt.
            report = FReport;
        }
        const TPointF epicenter = report.Epicenter;
        const int depth = report.Depth;
        if (List && !List->empty() && epicenter.X != 0) {
            step = 1;
            // Distances are kept beside the records: the list goes back to the pool in station order.
            struct TStation {
                float Distance;
                int Scale;
            };
            std::vector<TStation> stations;
            stations.reserve(List->size());
            for (const auto& rec : *List) {
                if (!rec) continue;
                // A scale outside 30..99 gets the distance 10000, which sorts it after every real
                // station and past the last column.
                const bool valid = rec->Scale >= 30 && rec->Scale <= 99;
                stations.push_back(
                    {valid ? HypocentralDistanceF(epicenter, depth, rec->GeoPoint) : 10000.0f, rec->Scale});
            }
            step = 2;
            std::stable_sort(stations.begin(), stations.end(),
                             [](const TStation& A, const TStation& B) { return A.Distance < B.Distance; });
            step = 3;
            for (TReachPointRec& column : FList) {
                // PeakScale is not reset: it keeps the largest scale each column has seen since
                // the chart was made.
                column.MaxScale = 0;
                column.RealShindo = 0;
            }
            step = 4;
            const int last = static_cast<int>(FList.size()) - 1;
            for (const TStation& station : stations) {
                const int k = static_cast<int>(std::trunc(station.Distance / 5.0f));
                // The stations are sorted by distance, so the first one beyond the last column
                // ends the loop.
                if (k > last) break;
                if (k < 0) continue;
                FList[k].MaxScale = std::max(FList[k].MaxScale, station.Scale);
                FList[k].PeakScale = std::max(FList[k].PeakScale, station.Scale);
            }
            step = 5;
            for (TReachPointRec& column : FList)
                if (column.MaxScale > 30)
                    column.RealShindo = static_cast<float>(column.MaxScale - 30) / 10.0f;
            FListChanged = true;
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TReachGraph.SetRealShindo(%1)").arg(step), QString::fromUtf8(e.what()));
    }
    // The list goes back to the pool on every path, including empty input and exceptions.
    ReturnToPool(List);
}

void TReachGraph::SetBitmap() {
    int step = 0;
    try {
        FBitmap.fill(Color(FColors.Background));
        QPainter painter(&FBitmap);
        step = 1;
        const TAlphaColor gridColors[3] = {FColors.Gridlines2, FColors.Gridlines4, FColors.Gridlines6};
        for (int k = 2, i = 0; k <= 6; k += 2, ++i) {
            // The grid lines mark intensities 2, 4 and 6, e.g. with a height of 350 the line for 2
            // is at y = 250.
            const int y = FHeight - FHeight * k / 7;
            painter.fillRect(0, y, FWidth, 1, Color(gridColors[i]));
        }
        step = 2;
        for (std::size_t i = 0; i < FList.size(); ++i) {
            const float real = FList[i].RealShindo;
            if (real < 0 || real > 7) continue;
            const int top = static_cast<int>(std::lround(FHeight - real * FScalePerShindo));
            painter.fillRect(static_cast<int>(i) * ColumnWidth, top, ColumnWidth, FHeight - top,
                             Color(FColors.RealShindo));
        }
        step = 3;
        const int count = static_cast<int>(FList.size());
        // The curve is drawn only when at least ten columns have a positive estimate.
        if (FFirstZero >= 10 && FFirstZero < count) {
            auto point = [this](int Column) {
                return QPointF(ColumnWidth * Column, FHeight - FList[Column].EstShindo * FScalePerShindo);
            };
            QPainterPath path(point(0));
            // A cubic Bézier from column 0 to FFirstZero, with control points at its quarter and
            // half, e.g. columns 10 and 20 for an end at 40. It smooths the estimate and does not
            // pass through the control columns.
            path.cubicTo(point(FFirstZero / 4), point(FFirstZero / 2), point(FFirstZero));
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Color(FColors.EstShindo), 1));
            painter.drawPath(path);
        }
        // The painter is ended before the copy, so the copy holds the finished drawing.
        painter.end();
        step = 4;
        const QImage chart = FBitmap.copy();
        SyncToMainThread([this, &chart] { FEEWFrame.ShowChart(FIndex, chart); }, FThread.TerminatedFlag());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TReachGraph.SetBitmap(%1)").arg(step), QString::fromUtf8(e.what()));
    }
}

void TReachGraph::CheckEEWReliability() {
    try {
        const float sWave = SWaveDistance;
        // Written as a negated test, so a NaN distance returns here as well as anything under 10
        // km.
        if (!(sWave >= 10)) return;
        double sum = 0;
        int counted = 0;
        for (const TReachPointRec& column : FList) {
            // FList runs outward in distance, so the first column beyond the S-wave front ends the
            // scan.
            if (column.Distance > sWave) break;
            if (column.EstScale > 29 && column.PeakScale > 0) {
                // e.g. a peak scale of 60 against an estimate of 50 adds 1.2. The rating is the
                // mean of these ratios.
                sum += static_cast<double>(column.PeakScale) / column.EstScale;
                ++counted;
            }
        }
        if (counted < MinReliabilityColumns) return;
        const float reliability = static_cast<float>(sum / counted);
        float debugShindo = -1;
        if (DebugMode) {
            float estMax = 0;
            for (const TReachPointRec& column : FList)
                estMax = std::max(estMax, column.EstShindo);
            // Debug only: the largest estimate on the chart scaled by the rating, kept within
            // 0..7.
            debugShindo = std::clamp(estMax * reliability, 0.0f, 7.0f);
        }
        SyncToMainThread(
            [this, reliability, debugShindo] { FEEWFrame.ShowReliability(FIndex, reliability, debugShindo); },
            FThread.TerminatedFlag());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TReachGraph.CheckEEWReliability"), QString::fromUtf8(e.what()));
    }
}
