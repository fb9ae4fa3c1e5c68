#pragma once

#include "core/Types.h"

#include <QByteArray>

#include <memory>
#include <vector>

// The travel-time table and the estimates built on it: S-wave arrival at a place, how far the P and S
// fronts have come, and the intensity an attenuation relation gives. Pure functions of their
// arguments (they may log); any thread.

inline constexpr int SojihyoDepthCount = 16; // focal depths 0, 10, ... 150 km
inline constexpr int SojihyoRowBytes = 132;  // 16 + 16 int32 milliseconds and the distance
inline constexpr int SojihyoMaxDepth = 150;
inline constexpr float SojihyoMaxDistance = 1970; // the last distance that still has two rows beyond it

// One row of the table: travel times in seconds for the 16 depths at one epicentral distance.
struct TSojihyoRec {
    float PTime[SojihyoDepthCount] = {};
    float STime[SojihyoDepthCount] = {};
    int Distance = 0; // km
};
using TSojihyoList = std::vector<TSojihyoRec>;

// The table of the resource "SojihyoData" (132-byte little-endian rows, increasing distance). An
// incomplete trailing row is ignored; an empty resource gives an empty table (logged "LoadSojihyo").
std::unique_ptr<TSojihyoList> LoadSojihyo();
std::unique_ptr<TSojihyoList> LoadSojihyo(const QByteArray& Data);
void ClearSojihyo(std::unique_ptr<TSojihyoList>& List);

// Epicentral distance in km on the sphere of 6370.291 km, with geocentric latitudes.
double EpicentralDistance(TPointF P1, TPointF P2);
// Straight-line distance in km from a hypocentre at Depth km below Epicenter to the surface point
// Site, in single precision (the intensity estimates use it).
float HypocentralDistanceF(TPointF Epicenter, int Depth, TPointF Site);

// Travel times (s) of the P and S waves from the hypocentre to Site, and their arrival times.
// Both travel times are -1 unless the computation applies (0 <= Depth <= 150 km, distance <= 1970
// km), which the result says; the arrival times are set only then, and only for a travel time other
// than 0. Writes the epicentral distance into EpicenterDistance.
bool EEWLocationToSec(const TSojihyoList* Table, TPointF Epicenter, TDateTime OccurTime, int Depth,
                      TPointF Site, float& PSec, float& SSec, TDateTime& PTime, TDateTime& STime);

// How far (km) the P and S fronts have travelled Seconds after the origin at focal depth Depth.
// True when both distances are positive. Beyond the table's last time the last rows extrapolate, so
// the distance grows past the table's end instead of jumping back.
bool EEWSecToDistance(const TSojihyoList* Table, float Seconds, int Depth, float& PDistance,
                      float& SDistance);

// Estimated seismic intensity at Site (0 when the relation gives a negative value or fails), in
// single precision, with the site amplification AmpFactor.
float GetShindo(TPointF Epicenter, float Magnitude, int Depth, TPointF Site, float AmpFactor);
// The same at any point with the fixed amplification 1.5 (the reach-graph curve).
float GetShindoAtLocation(TPointF Epicenter, TPointF Location, float Magnitude, int Depth);
