#pragma once

#include "core/PlateRequest.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <array>
#include <memory>
#include <vector>

// Where a hypocentre lies relative to the plates under Japan: the nearest plate boundary surface
// (Pacific or Philippine Sea), the distance to it and a vertical section of that surface along the
// plate's dip through the epicentre. The geometry is the PlatesDat resource.

inline constexpr int PlateGridColumns = 410;
inline constexpr int PlateGridRows = 480;
inline constexpr int PlateGridWidth = 2050;
inline constexpr int PlateGridHeight = 2400;
inline constexpr float PlateNoValue = -9999;

// "太平洋プレート", "フィリピン海プレート".
QString PlateName(TSelectedPlate Plate);

// One grid cell with plate data.
struct TPlates {
    TPoint APoint;
    TPointF LonLat;
    std::array<float, 2> Depth{};   // km of each plate's upper surface; 0 absent, -9999 extent without value
    std::array<float, 2> Bearing{}; // degrees in the grid's pixel frame, from +X towards +Y
};

// The grid's pixel of a place.
TPoint PlateGridPoint(TPointF LonLat);

// The cells by [column][row]; empty cells hold nothing.
class TPlateGrid final {
public:
    // The PlatesDat resource (or Data): 28-byte records until the end; a broken tail is logged and
    // ends the reading.
    void Load();
    void Load(const QByteArray& Data);
    void Set(const TPlates& Cell);
    const TPlates* At(int Column, int Row) const;
    int Count() const { return FCount; }

private:
    std::vector<std::unique_ptr<TPlates>> FCells =
        std::vector<std::unique_ptr<TPlates>>(PlateGridColumns * PlateGridRows);
    int FCount = 0;
};

// Fills CoordPoint, SelectedPlate and Distance (-1 when no plate lies in the 33 x 33 cells around).
void FindNearestPoint(const TPlateGrid& Grid, TPlateRequestRec& R);

// One sample along the section.
struct TPointListRec {
    int Index = 0;
    TPoint APoint;
    int Depth = 0;
};
// The section's samples through the request's cell (empty when the cell is missing or its plate lies
// 15 km deep or less there).
std::vector<TPointListRec> SectionSamples(const TPlateGrid& Grid, const TPlateRequestRec& R);
// The cross-section image of R.ImageSize; null when there is no section.
QImage DrawCrossSection(const TPlateGrid& Grid, const TPlateRequestRec& R);

// The worker: takes requests from PlateRequestQueue as they come and hands each image to its
// ResultProc on the main thread. Construct, Start and destroy on the main thread.
class TPlateCrossSection final {
public:
    TPlateCrossSection();
    ~TPlateCrossSection();
    TPlateCrossSection(const TPlateCrossSection&) = delete;
    TPlateCrossSection& operator=(const TPlateCrossSection&) = delete;
    void Start();
    void Terminate() { FThread.Terminate(); }
    // Reads the plate geometry (the worker does so as it starts).
    void LoadData() { FGrid.Load(); }
    // One request (worker thread; tests call it directly).
    void Serve(TPlateRequestRec& R);
    const TPlateGrid& Grid() const { return FGrid; }

private:
    void Execute();
    TPlateGrid FGrid;
    TWorkerThread FThread{PlateRequestSignal};
};
