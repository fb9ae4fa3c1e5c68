#pragma once

#include "core/Types.h"
#include "core/WorkerThread.h"
#include "monitor/KyoshinList.h"

#include <QImage>

#include <atomic>
#include <memory>
#include <vector>

// The EEW frame that owns a chart: it shows the chart image and the reliability box. Main thread
// only: the chart thread calls it through SyncToMainThread.
class TReachGraphHost {
public:
    virtual ~TReachGraphHost() = default;
    // The new chart of frame Index (the frame copies it into its ReachGraphBitmaps entry).
    virtual void ShowChart(int Index, const QImage& Chart) = 0;
    // Reliability: observed / estimated intensity inside the S-wave front (1 = as estimated). In debug
    // mode DebugShindo is the estimated maximum intensity scaled by it (0..7), else -1.
    virtual void ShowReliability(int Index, float Reliability, float DebugShindo) = 0;
};

// One chart column: 5 km of distance from the epicentre, 3 pixels wide.
struct TReachPointRec {
    int Distance = 0;     // km (column i: 5 i + 5)
    float EstShindo = 0;  // estimated intensity
    int EstScale = 0;     // round(EstShindo * 10 + 30); 0 when the estimate is 0
    float RealShindo = 0; // observed intensity of the last update
    int MaxScale = 0;     // largest observed scale in the column in the last update
    int PeakScale = 0;    // largest observed scale since the chart was made
};

// The chart colours (EEWPanel.Chart… options).
struct TReachGraphColors {
    TAlphaColor Background = 0xFFFFFFFF;
    TAlphaColor Gridlines2 = 0xFFE0E0E0;
    TAlphaColor Gridlines4 = 0xFFC0C0C0;
    TAlphaColor Gridlines6 = 0xFFA0A0A0;
    TAlphaColor RealShindo = 0xFFFF8000;
    TAlphaColor EstShindo = 0xFF0000FF;
    // Main thread: the option store's values (the defaults above without one).
    static TReachGraphColors FromOptions();
};

// The chart of one EEW frame: estimated intensity against distance for the report the panel shows
// last (CurrentEEW… values), the intensities the monitor observes (station lists from the frame's
// ReachGraphQueues entry), and a reliability rating from the two. Draws on its own thread every
// 250 ms and ends by itself when EEW mode ends.
//
// Threads: construct, Start and destroy on the main thread; the steps are public for tests, which
// call them on their own thread without starting the loop.
class TReachGraph final {
public:
    TReachGraph(TReachGraphHost& Frame, int Index, int Width, int Height);
    ~TReachGraph();
    TReachGraph(const TReachGraph&) = delete;
    TReachGraph& operator=(const TReachGraph&) = delete;

    void Start();
    void Terminate() { FThread.Terminate(); }
    void SetColors(const TReachGraphColors& Colors) { FColors = Colors; }

    // km the S wave has travelled; set by the frame.
    std::atomic<float> SWaveDistance{0};

    // One pass of the loop (worker thread).
    void Step();
    void SetList();
    void SetRealShindo(std::unique_ptr<TKyoshinList>& List);
    void SetBitmap();
    void CheckEEWReliability();

    const std::vector<TReachPointRec>& List() const { return FList; }
    const QImage& Bitmap() const { return FBitmap; }
    int FirstZero() const { return FFirstZero; }

private:
    void Execute();
    bool ReportChanged();

    TReachGraphHost& FEEWFrame;
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
    int FIndex;
    int FWidth;
    int FHeight;
    std::vector<TReachPointRec> FList;
    QImage FBitmap;
    bool FListChanged = false;
    TPointF FEEWEpicenter;
    int FEEWDepth = 0;
    TDateTime FEEWOccurTime = 0;
    float FEEWMagnitude = 0;
    float FScalePerShindo;
    int FFirstZero = 0;
    TReachGraphColors FColors;
};
