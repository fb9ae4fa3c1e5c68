#pragma once

#include "Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The geographic reference tables built into the executable (resources PrefCode, Epicenter,
// AreaCode_0, AreaCode_1, CityPos) and the shared lists filled from them.
//
// The lists are filled on the main thread before any worker that reads them starts, and are only
// read afterwards, without locks.

struct TPrefRec {
    int Code = 0;
    int Area = 0; // block 0..8 grouping regions
    QString Name;
    TPointF GeoPoint; // X = longitude, Y = latitude
    TPoint DispPoint; // base-map pixel
};

struct TEpicenterRec {
    int Code = 0;
    QString Name;
};

struct TAreaRec {
    int Code = 0;
    QString Name;
};

struct TAreaCode {
    int Code = 0;
    QString AreaName;
    TPointF LatLon; // X = longitude, Y = latitude
    TPoint DispXY;  // pixel on the double-size map
};

struct TCityRec {
    int Code = 0;
    QString Pref;
    QString City0;
    QString City1;   // ward, may be empty
    TPointF LatLong; // X = longitude, Y = latitude
};

// The 51 monitor regions in PrefCode order; the position is the prefecture index used everywhere.
extern std::vector<TPrefRec> PrefCodeList;
// Epicentre regions in file order.
extern std::vector<TEpicenterRec> EpicenterList;
// Forecast areas (AreaCode_0) sorted by Code.
extern std::vector<TAreaRec> AreaList;
// Forecast areas with their representative points (AreaCode_1) in file order.
extern std::vector<TAreaCode> AreaCodeList;
// Municipalities, one inner list per run of rows of the same prefecture, in file order.
extern std::vector<std::vector<TCityRec>> CityPosList;

// Main thread, at start-up, in this order. Each fills its list anew from its resource (or from
// Lines, the same text split into lines). Rows with the wrong number of fields are skipped
// silently; a row with a bad number is skipped with an ltError line; a missing resource leaves the
// list empty (logged).
void LoadPrefCode();
void LoadPrefCode(const QStringList& Lines);
void PrepareEpicenterList();
void PrepareEpicenterList(const QStringList& Lines);
void PrepareAreaList();
void PrepareAreaList(const QStringList& Lines);
void LoadAreaCodeList();
void LoadAreaCodeList(const QStringList& Lines);
void PrepareCityList();
void PrepareCityList(const QStringList& Lines);
void UnprepareCityList();

// Name of a forecast area by its code (binary search of AreaList); empty when absent.
QString AreaCodeToName(int Code);

// A uniform random integer 0 .. N - 1 (N > 0).
using TRandomInt = std::function<int(int N)>;
inline constexpr int RandomEpicenterRange = 291;
inline constexpr int RandomAreaRange = 189;
// A random entry among the first RandomEpicenterRange of EpicenterList (all when fewer); an empty
// record when the list is empty. Random defaults to the process's random generator.
TEpicenterRec RandomEpicenter(const TRandomInt& Random = {});
// The same among the first RandomAreaRange of AreaList.
TAreaRec RandomArea(const TRandomInt& Random = {});

// Empties every list above (tests).
void ResetReferenceData();

// Helpers for the table loaders of every subsystem.

// The lines of a text resource; empty, with an ltError line under LogSource, when it is missing.
QStringList TableLines(const QString& Resource, const QString& LogSource);
// Calls Row for each of Lines from FirstLine (0-based) on. An exception in Row is logged under
// LogSource with the line number and skips that line only.
void ForEachTableLine(const QStringList& Lines, const QString& LogSource,
                      const std::function<void(const QString& Line)>& Row, int FirstLine = 0);
// A table number; blanks around it are allowed. Throws std::invalid_argument otherwise.
int TableInt(const QString& Text);
float TableFloat(const QString& Text);
