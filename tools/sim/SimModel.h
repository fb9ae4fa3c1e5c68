#pragma once

#include "TravelTimeTable.h"

#include "monitor/KyoshinList.h"
#include "monitor/KyoshinTypes.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The simulated ground motion: every station's value of every image kind in every second, as the
// colour-scale position (0..99) the monitor image paints at the station, or SimNoValue.
//
// One quantity per kind, each with its own mapping onto the 100-colour scale:
//   acceleration  s = 40 + 20 log10(gal)          (0.01 gal at 0, 1 gal at 40, 100 gal at 80)
//   intensity     s = 30 + 10 I                   (real-time intensity 0.0 at 30, 6.9 at 99)
//   velocity      s = 20 log10(cm/s / 0.001)      (0.1 cm/s at 40, 10 cm/s at 80)
//   displacement  s = 20 log10(cm / 0.001)
//   response      s = 20 log10(Sv cm/s / 0.001)   (5 % damped velocity response at the kind's period)
//   long period   s = 20 log10(Sva cm/s / 0.01)   (class 1 from 5 cm/s at 54, class 4 from 100 at 80)
// Borehole kinds (_b) see the ground motion without the site's amplification and with less noise.
//
// Every value is a pure function of the seed, the station, the kind and the second, so a second
// looks the same however often and in whatever order it is asked for. Read-only after
// construction; any thread.

inline constexpr std::uint8_t SimNoValue = 255;

enum class TSimQuantity : std::uint8_t {
    sqAcceleration,
    sqIntensity,
    sqVelocity,
    sqDisplacement,
    sqResponse,
    sqLongPeriod,
    sqLongPeriodMax,
};

struct TSimKind {
    TSimQuantity Quantity;
    bool Borehole;
    double Period;       // s: the response's period or the long-period band's centre
    const char* Caption; // first caption line of the image
};

const TSimKind& SimKindOf(TKyoshinIndex Kind);
// The kind served under a URL text ("acmap_s" ... "abrsp7s_s"); false for anything else.
bool SimKindFromURLText(const QString& Text, TKyoshinIndex& Kind);
// Image kinds the service answers: 0..23 (the time-shift mode fetches acmap_s).
inline constexpr int SimServedKindCount = 24;

struct TSimQuakeSource {
    double Latitude = 0;
    double Longitude = 0;
    double Depth = 0; // km
    double Magnitude = 0;
};

// One earthquake at one station.
struct TSimArrival {
    double PTime = -1; // s after the origin
    double STime = -1;
    double PeakPGV = 0;  // cm/s at the surface
    double Distance = 0; // epicentral, km
};

struct TSimStation {
    TPoint ScanPoint;
    TPointF GeoPoint;
    bool NoValue = false;  // never painted, like the stations the real images leave transparent
    double NoiseLog10 = 0; // log10 of the station's noise acceleration in gal
    double SiteAmp = 1.5;  // amplification of its site
    // The (first) earthquake at this station (unset without one).
    double PTime = -1; // s after the origin
    double STime = -1;
    double PeakPGV = 0;  // cm/s at the surface
    double Distance = 0; // epicentral, km
};

// JMA intensity of a surface peak ground velocity in cm/s.
double SimIntensityOfPGV(double PGV);
// Peak ground velocity on base rock (cm/s) at hypocentral distance X km: the attenuation relation of
// the EEW estimate (magnitude converted to Mw, fault length, shortest fault distance).
double SimBaseRockPGV(double X, double Depth, double Magnitude);

class TSimSeismicModel final {
public:
    // Stations in list order; Quake empty for station noise only.
    TSimSeismicModel(std::uint64_t Seed, const TKyoshinList& Stations, const TTravelTimeTable& Table,
                     std::optional<TSimQuakeSource> Quake);
    // Several earthquakes, each with its own origin (overlapping events); none for station noise only.
    TSimSeismicModel(std::uint64_t Seed, const TKyoshinList& Stations, const TTravelTimeTable& Table,
                     const std::vector<TSimQuakeSource>& Quakes);

    const std::vector<TSimStation>& Stations() const { return FStations; }
    // The first earthquake.
    const std::optional<TSimQuakeSource>& Quake() const { return FQuake; }
    std::size_t QuakeCount() const { return FQuakes.size(); }
    const TSimQuakeSource& QuakeSource(std::size_t Quake) const { return FQuakes.at(Quake).Source; }

    // Fills Out (one entry per station) for image kind Kind in second SecondNo (the noise's key),
    // SinceOrigin seconds after the first earthquake's origin (negative: before it or none).
    void Scales(TKyoshinIndex Kind, std::int64_t SecondNo, double SinceOrigin,
                std::vector<std::uint8_t>& Out) const;
    // The same with the seconds after each earthquake's own origin, in the order of the earthquakes
    // (missing entries: before that earthquake).
    void Scales(TKyoshinIndex Kind, std::int64_t SecondNo, std::span<const double> SinceOrigins,
                std::vector<std::uint8_t>& Out) const;

    // Largest intensity the attenuation relation gives over the stations for a source: the forecast
    // maximum of an EEW report with these parameters.
    double MaxIntensity(const TSimQuakeSource& Source) const;
    // Seconds after the origin at which the N-th station (0-based, stations with values only) sees the
    // P wave of an earthquake; 0 without that earthquake.
    double NthPArrival(int N, std::size_t Quake = 0) const;

private:
    // One earthquake as the stations feel it.
    struct TQuake {
        TSimQuakeSource Source;
        double DominantPeriod = 0.3;   // s
        double Duration = 1;           // s, of the rupture
        std::vector<TSimArrival> At;   // per station
        std::vector<double> PArrivals; // sorted, stations with values
    };

    static double Envelope(const TSimArrival& At, const TQuake& Quake, double T, bool SlowDecay);
    double Value(std::size_t Index, const TSimKind& Kind, std::int64_t SecondNo,
                 std::span<const double> SinceOrigins) const;

    std::uint64_t FSeed;
    std::optional<TSimQuakeSource> FQuake;
    std::vector<TSimStation> FStations;
    std::vector<TQuake> FQuakes;
};
