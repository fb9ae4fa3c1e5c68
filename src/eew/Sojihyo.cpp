/*
 * Loads the binary travel-time table and answers three kinds of question from it and from plain
 * geometry: when the P and S waves reach a place, how far their fronts have come after a given
 * time, and the intensity an attenuation relation estimates at a site. Distances use geocentric
 * latitudes on a sphere; table lookups pick three neighbouring rows and fit a quadratic through
 * them, either time against distance or distance against time. Each public function catches
 * exceptions, logs them and returns a neutral result, so callers on any thread get a value rather
 * than a throw.
 */
#include "Sojihyo.h"

#include "EEWState.h"

#include "core/Folders.h"
#include "core/Log.h"

#include <QtEndian>

#include <cmath>
#include <exception>
#include <numbers>

namespace {

// Radius of the sphere in km; HypocentralDistanceF repeats it as 6370.291f and, scaled by 10000,
// as 63702910.
constexpr double EarthRadius = 6370.291;
constexpr double Deg = std::numbers::pi / 180.0;

// Geodetic to geocentric latitude (radians).
double Geocentric(double Phi) {
    return Phi - 0.0033597588100890844 * std::sin(2.0 * Phi);
}

// The quadratic through (X[i], Y[i]), i = 0..2, at At. False when two X coincide.
bool Lagrange3(const double X[3], const double Y[3], double At, double& Result) {
    if (X[0] == X[1] || X[0] == X[2] || X[1] == X[2]) return false;
    Result = Y[0] * (At - X[1]) * (At - X[2]) / ((X[0] - X[1]) * (X[0] - X[2])) +
             Y[1] * (At - X[0]) * (At - X[2]) / ((X[1] - X[0]) * (X[1] - X[2])) +
             Y[2] * (At - X[0]) * (At - X[1]) / ((X[2] - X[0]) * (X[2] - X[1]));
    return std::isfinite(Result);
}

// The table's column of a focal depth, or -1 outside 0..150 km (a negative depth would index before
// the row).
int DepthColumn(int Depth) {
    // Integer division floors the depth to its 10 km column, so 45 km reads the 40 km column
    // (index 4) and 150 km reads index 15; there is no interpolation between depths.
    return Depth >= 0 && Depth <= SojihyoMaxDepth ? Depth / 10 : -1;
}

// Travel time of the wave (P or S) at Distance from rows Row .. Row + 2.
bool TimeAt(const TSojihyoList& Table, std::size_t Row, int Column, bool SWave, double Distance,
            double& Seconds) {
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        const TSojihyoRec& rec = Table[Row + i];
        x[i] = rec.Distance;
        y[i] = SWave ? rec.STime[Column] : rec.PTime[Column];
    }
    return Lagrange3(x, y, Distance, Seconds);
}

// Distance reached by the wave (P or S) after Seconds, from rows Row .. Row + 2.
bool DistanceAt(const TSojihyoList& Table, std::size_t Row, int Column, bool SWave, double Seconds,
                double& Distance) {
    double x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        const TSojihyoRec& rec = Table[Row + i];
        x[i] = SWave ? rec.STime[Column] : rec.PTime[Column];
        y[i] = rec.Distance;
    }
    return Lagrange3(x, y, Seconds, Distance);
}

float ShindoOf(TPointF Epicenter, TPointF Site, float Magnitude, int Depth, float AmpFactor) {
    const float x = HypocentralDistanceF(Epicenter, Depth, Site);
    const float mw = Magnitude - 0.171f;
    const float faultLength = std::pow(10.0f, 0.5f * mw - 1.85f);
    const float r = std::max(x - faultLength / 2.0f, 3.0f);
    const float logPgv = 0.58f * mw + 0.0038f * static_cast<float>(Depth) - 1.29f -
                         std::log10(r + 0.0028f * std::pow(10.0f, 0.5f * mw)) - 0.002f * r;
    const float pgv = std::pow(10.0f, logPgv);
    const float intensity = 2.68f + 1.72f * std::log10(pgv * AmpFactor);
    // A negative amplification or a failed logarithm must not pass for an intensity.
    if (!std::isfinite(intensity) || intensity < 0) return 0;
    return intensity;
}

} // namespace

std::unique_ptr<TSojihyoList> LoadSojihyo() {
    const QByteArray data = ResourceData(QStringLiteral("SojihyoData"));
    if (data.isEmpty())
        AddErrorLog(QStringLiteral("LoadSojihyo"), QStringLiteral("resource SojihyoData is empty"));
    return LoadSojihyo(data);
}

// Each 132-byte row holds 16 P times at offset 0, 16 S times at offset 64 (int32 milliseconds,
// divided by 1000, so 12345 becomes 12.345 s) and the distance at offset 128. Integer division
// drops a trailing partial row.
std::unique_ptr<TSojihyoList> LoadSojihyo(const QByteArray& Data) {
    auto list = std::make_unique<TSojihyoList>();
    try {
        const int rows = static_cast<int>(Data.size() / SojihyoRowBytes);
        list->reserve(rows);
        const auto* bytes = reinterpret_cast<const uchar*>(Data.constData());
        for (int row = 0; row < rows; ++row) {
            const uchar* p = bytes + static_cast<qsizetype>(row) * SojihyoRowBytes;
            TSojihyoRec rec;
            for (int j = 0; j < SojihyoDepthCount; ++j) {
                rec.PTime[j] = static_cast<float>(qFromLittleEndian<qint32>(p + 4 * j) / 1000.0);
                rec.STime[j] = static_cast<float>(qFromLittleEndian<qint32>(p + 64 + 4 * j) / 1000.0);
            }
            rec.Distance = qFromLittleEndian<qint32>(p + 128);
            list->push_back(rec);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LoadSojihyo"), QString::fromUtf8(e.what()));
    }
    return list;
}

void ClearSojihyo(std::unique_ptr<TSojihyoList>& List) {
    try {
        List.reset();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("ClearSojihyo"), QString::fromUtf8(e.what()));
    }
}

double EpicentralDistance(TPointF P1, TPointF P2) {
    const double phi1 = Geocentric(P1.Y * Deg);
    const double phi2 = Geocentric(P2.Y * Deg);
    const double lambda1 = P1.X * Deg;
    const double lambda2 = P2.X * Deg;
    // c, s and z are the components of the difference of the two unit position vectors, so the
    // square root is the chord; 2·asin(chord/2) turns it into the central angle, scaled to km.
    const double c = std::cos(phi1) * std::cos(lambda1) - std::cos(phi2) * std::cos(lambda2);
    const double s = std::cos(phi1) * std::sin(lambda1) - std::cos(phi2) * std::sin(lambda2);
    const double z = std::sin(phi1) - std::sin(phi2);
    return 2.0 * std::asin(std::sqrt(c * c + s * s + z * z) / 2.0) * EarthRadius;
}

float HypocentralDistanceF(TPointF Epicenter, int Depth, TPointF Site) {
    constexpr float deg = std::numbers::pi_v<float> / 180.0f;
    auto geocentric = [](float Phi) { return Phi - 0.0033597588100890844f * std::sin(2.0f * Phi); };
    const float phi1 = geocentric(Epicenter.Y * deg);
    const float lambda1 = Epicenter.X * deg;
    const float phi2 = geocentric(Site.Y * deg);
    const float lambda2 = Site.X * deg;
    // k = 1 - Depth/6370.291 shrinks the epicentre's radius vector to the hypocentre; depth 10 km
    // gives k of about 0.99843. The chord between the shrunk vector and the site's unit vector,
    // times the radius, is the straight-line distance.
    const float k = (63702910.0f - 10000.0f * static_cast<float>(Depth)) / 63702910.0f;
    const float c = k * std::cos(phi1) * std::cos(lambda1) - std::cos(phi2) * std::cos(lambda2);
    const float s = k * std::cos(phi1) * std::sin(lambda1) - std::cos(phi2) * std::sin(lambda2);
    const float z = k * std::sin(phi1) - std::sin(phi2);
    return std::sqrt(c * c + s * s + z * z) * 6370.291f;
}

bool EEWLocationToSec(const TSojihyoList* Table, TPointF Epicenter, TDateTime OccurTime, int Depth,
                      TPointF Site, float& PSec, float& SSec, TDateTime& PTime, TDateTime& STime) {
    PSec = -1;
    SSec = -1;
    try {
        const double delta = EpicentralDistance(Epicenter, Site);
        // The global is written before any check, so it holds the distance even when the function
        // returns false.
        EpicenterDistance = static_cast<float>(delta);
        const int column = DepthColumn(Depth);
        // The negated comparison also rejects a NaN distance, which a plain delta >
        // SojihyoMaxDistance would let through.
        if (!Table || column < 0 || !(delta <= SojihyoMaxDistance)) return false;
        std::size_t row = 0;
        // Stops at the first row whose distance is not below delta; interpolation uses that row
        // and the next two.
        while (row < Table->size() && (*Table)[row].Distance < delta)
            ++row;
        // Two rows must follow the chosen one; near the table's end this returns false with both
        // travel times still -1.
        if (row + 2 >= Table->size()) return false;
        double p = 0, s = 0;
        if (!TimeAt(*Table, row, column, false, delta, p) || !TimeAt(*Table, row, column, true, delta, s))
            return false;
        PSec = static_cast<float>(p);
        SSec = static_cast<float>(s);
        if (PSec != 0) PTime = OccurTime + std::round(PSec * 1000.0) * OneMillisecond;
        if (SSec != 0) STime = OccurTime + std::round(SSec * 1000.0) * OneMillisecond;
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("EEWLocationToSec"), QString::fromUtf8(e.what()));
        return false;
    }
}

bool EEWSecToDistance(const TSojihyoList* Table, float Seconds, int Depth, float& PDistance,
                      float& SDistance) {
    PDistance = 0;
    SDistance = 0;
    try {
        const int column = DepthColumn(Depth);
        if (!Table || column < 0 || Table->size() < 3 || !std::isfinite(Seconds)) return false;
        // Clamping the search result to this row makes times beyond the table extrapolate from its
        // last three rows.
        const std::size_t last = Table->size() - 3; // the first of the table's last three rows
        auto firstRow = [&](bool SWave) {
            for (std::size_t row = 0; row < Table->size(); ++row) {
                const TSojihyoRec& rec = (*Table)[row];
                // The first row whose time reaches Seconds starts the three-row window; a time
                // before the first row uses rows 0..2.
                if ((SWave ? rec.STime[column] : rec.PTime[column]) >= Seconds) return std::min(row, last);
            }
            return last;
        };
        double p = 0, s = 0;
        if (DistanceAt(*Table, firstRow(false), column, false, Seconds, p)) PDistance = static_cast<float>(p);
        if (DistanceAt(*Table, firstRow(true), column, true, Seconds, s)) SDistance = static_cast<float>(s);
        // A failed interpolation leaves its distance 0, so either failure makes the result false.
        return PDistance > 0 && SDistance > 0;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("EEWSecToDistance"), QString::fromUtf8(e.what()));
        return false;
    }
}

float GetShindo(TPointF Epicenter, float Magnitude, int Depth, TPointF Site, float AmpFactor) {
    try {
        return ShindoOf(Epicenter, Site, Magnitude, Depth, AmpFactor);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("GetShindo"), QString::fromUtf8(e.what()));
        return 0;
    }
}

float GetShindoAtLocation(TPointF Epicenter, TPointF Location, float Magnitude, int Depth) {
    try {
        return ShindoOf(Epicenter, Location, Magnitude, Depth, 1.5f);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("GetShindoAtLocation"), QString::fromUtf8(e.what()));
        return 0;
    }
}
