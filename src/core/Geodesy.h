#pragma once

#include "Log.h"
#include "Types.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

// Geodesic distances and the base map's projection. Angles are degrees; geographic points carry
// X = longitude, Y = latitude. Every routine may be called from any thread and never blocks.

// Hubeny distance on the Bessel ellipsoid in km, single precision throughout; 0 (logged) on bad input.
float GetHubenyDistance(TPointF P1, TPointF P2);
// The point reached from P along Azimuth (degrees clockwise from north) after Distance km, on a sphere
// of radius 6378.14 km, rounded to 6 decimals; (0, 0) (logged) on bad input.
TPointF Vincenty(TPointF P, float Azimuth, float Distance);
// Straight-line distance in km from a hypocentre at Depth km to the surface point P; 0 (logged) on bad
// input.
float DistanceBetween(TPointF Hypocentre, int Depth, TPointF P);
// Pixel position on the 960 x 970 base map and on the map drawn at twice that scale. A coordinate that
// cannot be projected becomes 0.
TPoint LatLonToMonitorPoint(TPointF P);
TPoint LatLonToMonitorPoint2x(TPointF P);

namespace GeodesyDetail {

// Lists hold station records either by value or through pointers (raw or smart).
template <typename R> decltype(auto) KansokutenRecord(R& Item) {
    if constexpr (requires { Item->GeoPoint; })
        return (*Item);
    else
        return (Item);
}

template <typename R> bool IsNullRecord(const R& Item) {
    if constexpr (requires { Item == nullptr; })
        return Item == nullptr;
    else
        return false;
}

} // namespace GeodesyDetail

// Sets every record's Distance (km from UserLocation) and sorts the list nearest first; records at the
// same distance keep their order. Returns false and changes nothing when the list is empty or the
// user's location is not set (either coordinate 0). Records need the fields GeoPoint (TPointF) and
// Distance (float). Runs on the caller's thread; the caller guards the list.
template <typename Container> bool NearestKansokuten(Container& List, TPointF UserLocation) {
    using GeodesyDetail::IsNullRecord;
    using GeodesyDetail::KansokutenRecord;
    try {
        if (std::empty(List) || UserLocation.X == 0 || UserLocation.Y == 0) return false;
        if (!std::isfinite(UserLocation.X) || !std::isfinite(UserLocation.Y)) {
            AddErrorLog(QStringLiteral("NearestKansokuten"), QStringLiteral("invalid user location"));
            return false;
        }
        for (const auto& item : List) {
            if (IsNullRecord(item)) {
                AddErrorLog(QStringLiteral("NearestKansokuten"), QStringLiteral("null record in the list"));
                return false;
            }
        }
        for (auto& item : List) {
            auto& rec = KansokutenRecord(item);
            rec.Distance = GetHubenyDistance(rec.GeoPoint, UserLocation);
        }
        std::stable_sort(std::begin(List), std::end(List), [](const auto& A, const auto& B) {
            return KansokutenRecord(A).Distance < KansokutenRecord(B).Distance;
        });
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("NearestKansokuten"), QString::fromUtf8(e.what()));
        return false;
    }
}
