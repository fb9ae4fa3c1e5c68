/*
 * Loads a binary table of P and S travel times indexed by epicentral distance and hypocentre
 * depth, and interpolates it. The constructor decodes little-endian rows and keeps them only when
 * there are at least two and their distances strictly rise. Times finds the bracketing pair of
 * rows, interpolates each in depth with ColumnTime and blends them by distance; with no rows it
 * uses straight-line paths at fixed speeds.
 */
#include "TravelTimeTable.h"

#include "core/Folders.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// 16 P and 16 S values of 4 bytes each plus a 4-byte distance: 64 + 64 + 4.
constexpr int RowBytes = 132;
constexpr int Columns = 16;
constexpr double MaxTableDepth = 150;
// Fallbacks and the extra path below the table's deepest column.
constexpr double PSpeed = 7.0; // km/s
constexpr double SSpeed = 4.0;

double ColumnTime(const double* Times, double Depth) {
    const double column = std::clamp(Depth, 0.0, MaxTableDepth) / 10.0;
    // Columns are 10 km apart: depth 25 gives column 2.5, j 2, f 0.5; depth 150 gives j 14, f 1,
    // so the last column is reached without reading past it.
    const int j = std::min(static_cast<int>(column), Columns - 2);
    const double f = column - j;
    return Times[j] + (Times[j + 1] - Times[j]) * f;
}

} // namespace

TTravelTimeTable::TTravelTimeTable()
    : TTravelTimeTable(ResourceData(QStringLiteral("SojihyoData"))) {}

TTravelTimeTable::TTravelTimeTable(const QByteArray& Data) {
    const int count = static_cast<int>(Data.size() / RowBytes);
    const auto* bytes = reinterpret_cast<const uchar*>(Data.constData());
    for (int r = 0; r < count; ++r) {
        const uchar* row = bytes + static_cast<qsizetype>(r) * RowBytes;
        TRow rec{};
        for (int j = 0; j < Columns; ++j) {
            rec.P[j] = qFromLittleEndian<qint32>(row + 4 * j) / 1000.0;
            rec.S[j] = qFromLittleEndian<qint32>(row + 64 + 4 * j) / 1000.0;
        }
        rec.Distance = qFromLittleEndian<qint32>(row + 128);
        // Rows must grow in distance for the search below; a table that does not is unusable.
        if (!FRows.empty() && rec.Distance <= FRows.back().Distance) {
            FRows.clear();
            return;
        }
        FRows.push_back(rec);
    }
    if (FRows.size() < 2) FRows.clear();
}

void TTravelTimeTable::Times(double DistanceKm, double DepthKm, double& P, double& S) const {
    const double distance = std::max(0.0, DistanceKm);
    const double depth = std::max(0.0, DepthKm);
    if (FRows.empty()) {
        const double path = std::hypot(distance, depth);
        P = path / PSpeed;
        S = path / SSpeed;
        return;
    }
    auto upper = std::upper_bound(FRows.begin(), FRows.end(), distance,
                                  [](double D, const TRow& Row) { return D < Row.Distance; });
    std::size_t i = static_cast<std::size_t>(upper - FRows.begin());
    // Clamping always leaves a pair: beyond the last distance the last two rows are used with f
    // above 1, continuing their slope, and below the first f turns negative.
    i = std::clamp<std::size_t>(i, 1, FRows.size() - 1);
    const TRow& a = FRows[i - 1];
    const TRow& b = FRows[i];
    const double f = (distance - a.Distance) / (b.Distance - a.Distance);
    const double pa = ColumnTime(a.P, depth), pb = ColumnTime(b.P, depth);
    const double sa = ColumnTime(a.S, depth), sb = ColumnTime(b.S, depth);
    P = pa + (pb - pa) * f;
    S = sa + (sb - sa) * f;
    if (depth > MaxTableDepth) {
        P += (depth - MaxTableDepth) / PSpeed;
        S += (depth - MaxTableDepth) / SSpeed;
    }
    P = std::max(0.0, P);
    // S is never reported before P.
    S = std::max(P, S);
}
