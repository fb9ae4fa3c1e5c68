/*
 * Computes distances between geographic points and projects latitude and longitude onto the pixel
 * grid of the base map. GetHubenyDistance, Vincenty and DistanceBetween are independent formulas
 * that log and return 0 or (0, 0) when the arithmetic yields a non-finite value. The two map
 * functions share Project, which places longitude linearly and latitude on a Mercator scale around
 * fixed centre constants, with one constant TProjection per map scale.
 */
#include "Geodesy.h"

#include <climits>
#include <numbers>

namespace {

// Rounds half to even (the default floating-point rounding mode); false when the value does not fit an int.
bool RoundToInt(double Value, int& Result) {
    // The bounds are exclusive, so exactly INT_MAX or INT_MIN, NaN and infinities are rejected
    // before the cast, which would otherwise be undefined.
    if (!std::isfinite(Value) || Value >= static_cast<double>(INT_MAX) ||
        Value <= static_cast<double>(INT_MIN))
        return false;
    Result = static_cast<int>(std::nearbyint(Value));
    return true;
}

double RoundTo6(double Value) {
    return std::round(Value * 1e6) / 1e6;
}

struct TProjection {
    double Scale;     // pixels per degree of longitude
    double CentreX;   // pixel of the centre longitude
    double MercScale; // pixels per Mercator unit (negative: north is up)
    double CentreY;   // pixel of the centre latitude
};

constexpr double CentreLongitude = 135.57;
constexpr double CentreLatitudeRad = 0.62308254225;
constexpr double DegToRad = 0.0174532925;

TPoint Project(TPointF P, const TProjection& Proj, const QString& Source) {
    TPoint result;
    // Longitude is linear: the centre longitude lands on CentreX, and with the 1x table 136.57
    // gives 480 + 34.77, rounded to 515.
    if (!RoundToInt((static_cast<double>(P.X) - CentreLongitude) * Proj.Scale + Proj.CentreX, result.X)) {
        result.X = 0;
        AddErrorLog(Source, QStringLiteral("invalid longitude"));
    }
    // asinh(tan φ) is the Mercator ordinate; subtracting the centre's value puts the centre
    // latitude on CentreY, and the negative MercScale gives points further north a smaller y.
    const double merc =
        std::asinh(std::tan(static_cast<double>(P.Y) * DegToRad)) - std::asinh(std::tan(CentreLatitudeRad));
    if (RoundToInt(merc * Proj.MercScale + Proj.CentreY, result.Y)) {
        result.Y -= 2;
    } else {
        result.Y = 0;
        AddErrorLog(Source, QStringLiteral("invalid latitude"));
    }
    return result;
}

} // namespace

float GetHubenyDistance(TPointF P1, TPointF P2) {
    constexpr float Rad = std::numbers::pi_v<float> / 180.0f;
    const float lambda1 = P1.X * Rad;
    const float phi1 = P1.Y * Rad;
    const float lambda2 = P2.X * Rad;
    const float phi2 = P2.Y * Rad;
    // mu is the mean latitude; m and n are the meridian and prime-vertical radii of curvature in
    // metres, so a and b are the north-south and east-west separations. Two equator points one
    // degree of longitude apart give w = 1 and b ≈ 6377397 × 0.01745, about 111.3 km. Both
    // differences are squared, so the order of the points does not matter.
    const float mu = (phi1 + phi2) / 2.0f;
    const float dPhi = phi1 - phi2;
    const float dLambda = lambda1 - lambda2;
    const float sinMu = std::sin(mu);
    const float w2 = 1.0f - 0.006674f * sinMu * sinMu;
    const float w = std::sqrt(w2);
    const float m = 6334834.0f / (w * w * w);
    const float n = 6377397.0f / w;
    const float a = m * dPhi;
    const float b = n * std::cos(mu) * dLambda;
    const float result = std::sqrt(a * a + b * b) / 1000.0f;
    if (!std::isfinite(result)) {
        AddErrorLog(QStringLiteral("GetHubenyDistance"), QStringLiteral("invalid point"));
        return 0;
    }
    return result;
}

TPointF Vincenty(TPointF P, float Azimuth, float Distance) {
    constexpr double Rad = std::numbers::pi / 180.0;
    constexpr double RadToDeg = 57.29577951308232;
    constexpr double EarthRadius = 6378.14;
    const double phi1 = P.Y * Rad;
    const double lambda1 = P.X * Rad;
    const double delta = Distance / EarthRadius;
    const double theta = Azimuth * Rad;
    // Spherical great-circle destination with delta as the angular distance. Due north (Azimuth 0)
    // leaves longitude unchanged and adds delta to latitude, so 111.32 km from (135, 35) reaches
    // about (135, 36). Longitude is not wrapped into -180..180.
    const double phi2 =
        std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double lambda2 = lambda1 + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                                std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    const double x = RoundTo6(lambda2 * RadToDeg);
    const double y = RoundTo6(phi2 * RadToDeg);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        AddErrorLog(QStringLiteral("Vincenty"), QStringLiteral("invalid point, azimuth or distance"));
        return TPointF{};
    }
    return TPointF{static_cast<float>(x), static_cast<float>(y)};
}

float DistanceBetween(TPointF Hypocentre, int Depth, TPointF P) {
    constexpr double Rad = std::numbers::pi / 180.0;
    // Geodetic to geocentric latitude.
    auto geocentric = [](double Phi) { return Phi - 0.0033597588100890844 * std::sin(2.0 * Phi); };
    const double phi1 = geocentric(Hypocentre.Y * Rad);
    const double lambda1 = Hypocentre.X * Rad;
    const double phi2 = geocentric(P.Y * Rad);
    const double lambda2 = P.X * Rad;
    // The hypocentre's radius as a fraction of the earth radius 6370.291 km.
    const double k = (63702910.0 - Depth * 10000.0) / 63702910.0;
    // Both points as unit-sphere vectors, the hypocentre pulled in by k; the length of their
    // difference times the radius is the chord in km. A point straight above the hypocentre gives
    // (k - 1) times a unit vector, so the result equals Depth: 10 km deep gives 10.
    const double x = k * std::cos(phi1) * std::cos(lambda1) - std::cos(phi2) * std::cos(lambda2);
    const double y = k * std::cos(phi1) * std::sin(lambda1) - std::cos(phi2) * std::sin(lambda2);
    const double z = k * std::sin(phi1) - std::sin(phi2);
    const double result = std::sqrt(x * x + y * y + z * z) * 6370.291;
    if (!std::isfinite(result)) {
        AddErrorLog(QStringLiteral("DistanceBetween"), QStringLiteral("invalid point"));
        return 0;
    }
    return static_cast<float>(result);
}

TPoint LatLonToMonitorPoint(TPointF P) {
    // Every value of the 2x table is twice this one's, so a 2x pixel is about double the 1x pixel,
    // the shared 2-pixel shift and rounding aside.
    static const TProjection proj{34.765745, 480.0, -1996.439536, 485.0};
    return Project(P, proj, QStringLiteral("LatLonToMonitorPoint"));
}

TPoint LatLonToMonitorPoint2x(TPointF P) {
    static const TProjection proj{69.53149, 960.0, -3992.879072, 970.0};
    return Project(P, proj, QStringLiteral("LatLonToMonitorPoint2x"));
}
