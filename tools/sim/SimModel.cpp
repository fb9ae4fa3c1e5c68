/*
 * Turns a seed, a station list, a travel-time table and zero or more earthquake sources into a
 * colour-scale position for every station, image kind and second. The constructor draws each
 * station's fixed traits (painted or not, noise level, site amplification) and, per earthquake,
 * each station's arrival times and peak velocity. Scales then asks Value per station, which adds a
 * per-second noise flicker to the strongest envelope-shaped signal of any earthquake already under
 * way and maps the result through ScaleOf. All randomness comes from hashing keys with Uniform and
 * Normal, so nothing depends on call order or shared state.
 */
#include "SimModel.h"

#include "core/Geodesy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;

// Noise: log10 gal of a typical station, its spread, the share of restless stations, the ceiling
// (quiet images stay below about 50 for acceleration and 36 for intensity, as the real ones do).
constexpr double NoiseMedianLog = -1.7;
constexpr double NoiseSpread = 0.3;
constexpr double NoisyShare = 0.03;
constexpr double NoisyBoost = 0.9;
constexpr double NoiseFlicker = 0.12;
constexpr double MaxNoiseLog = 0.45;
constexpr double NoisePeriod = 0.1; // s: noise is high-frequency
// Share of stations that are never painted; each station draws this once, in the constructor.
constexpr double NoValueShare = 0.05;
// Share of painted stations that drop out in a given second; drawn afresh for every second.
constexpr double DropoutShare = 0.003;
// Site amplification scatters log-normally around this median, by SiteAmpSpread in log10.
constexpr double SiteAmpMedian = 2.0;
constexpr double SiteAmpSpread = 0.15; // log10
constexpr double SignalJitter = 0.05;  // log10, per second
// Borehole kinds see this fraction of the surface velocity and BoreholeNoise times the surface
// noise.
constexpr double BoreholeSignal = 0.35;
constexpr double BoreholeNoise = 0.3;
constexpr double PRatio = 0.3; // P amplitude against the S peak
constexpr double SpectrumWidth = 1.2;
constexpr double QuietDominantPeriod = 0.3; // s: any will do, it only shapes a signal

// Indexed by the numeric value of TKyoshinIndex; each entry gives the quantity, whether it is a
// borehole kind, the period in seconds where the quantity needs one, and the caption.
const std::array<TSimKind, KyoshinIndexCount> Kinds{{
    {TSimQuantity::sqAcceleration, false, 0, "PGA (Surface)"},
    {TSimQuantity::sqAcceleration, true, 0, "PGA (Borehole)"},
    {TSimQuantity::sqIntensity, false, 0, "Realtime Sindo (Surface)"},
    {TSimQuantity::sqIntensity, true, 0, "Realtime Sindo (Borehole)"},
    {TSimQuantity::sqVelocity, false, 0, "PGV (Surface)"},
    {TSimQuantity::sqVelocity, true, 0, "PGV (Borehole)"},
    {TSimQuantity::sqDisplacement, false, 0, "PGD (Surface)"},
    {TSimQuantity::sqDisplacement, true, 0, "PGD (Borehole)"},
    {TSimQuantity::sqResponse, false, 8.0, "Response 0.125Hz (Surface)"},
    {TSimQuantity::sqResponse, true, 8.0, "Response 0.125Hz (Borehole)"},
    {TSimQuantity::sqResponse, false, 4.0, "Response 0.25Hz (Surface)"},
    {TSimQuantity::sqResponse, true, 4.0, "Response 0.25Hz (Borehole)"},
    {TSimQuantity::sqResponse, false, 2.0, "Response 0.5Hz (Surface)"},
    {TSimQuantity::sqResponse, true, 2.0, "Response 0.5Hz (Borehole)"},
    {TSimQuantity::sqResponse, false, 1.0, "Response 1.0Hz (Surface)"},
    {TSimQuantity::sqResponse, true, 1.0, "Response 1.0Hz (Borehole)"},
    {TSimQuantity::sqLongPeriodMax, false, 0, "LPGM Class (Max)"},
    {TSimQuantity::sqLongPeriod, false, 1.5, "LPGM Class (1s)"},
    {TSimQuantity::sqLongPeriod, false, 2.5, "LPGM Class (2s)"},
    {TSimQuantity::sqLongPeriod, false, 3.5, "LPGM Class (3s)"},
    {TSimQuantity::sqLongPeriod, false, 4.5, "LPGM Class (4s)"},
    {TSimQuantity::sqLongPeriod, false, 5.5, "LPGM Class (5s)"},
    {TSimQuantity::sqLongPeriod, false, 6.5, "LPGM Class (6s)"},
    {TSimQuantity::sqLongPeriod, false, 7.5, "LPGM Class (7s)"},
    {TSimQuantity::sqAcceleration, false, 0, "PGA (Surface)"},
}};

// A stateless hash of a few keys (splitmix64 steps), so that values never depend on call order.
std::uint64_t Mix(std::uint64_t X) {
    X += 0x9e3779b97f4a7c15ULL;
    X = (X ^ (X >> 30)) * 0xbf58476d1ce4e5b9ULL;
    X = (X ^ (X >> 27)) * 0x94d049bb133111ebULL;
    return X ^ (X >> 31);
}

// Folds the seed and three keys through nested Mix calls, so changing any one key gives an
// unrelated value. The top 53 bits plus half a step, divided by 2^53, give a number strictly
// inside (0,1), so Normal's log never sees zero.
double Uniform(std::uint64_t Seed, std::uint64_t A, std::uint64_t B, std::uint64_t C) {
    const std::uint64_t h = Mix(Mix(Mix(Seed ^ Mix(A)) ^ B) ^ C);
    return (static_cast<double>(h >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

// Box–Muller transform: one standard normal draw. The second uniform uses the same keys with C
// shifted, so the two inputs are independent but still fixed by the keys.
double Normal(std::uint64_t Seed, std::uint64_t A, std::uint64_t B, std::uint64_t C) {
    const double u1 = Uniform(Seed, A, B, C);
    const double u2 = Uniform(Seed, A, B, C + 0x5bd1e995ULL);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(TwoPi * u2);
}

// Relative spectral level at period P of motion whose energy centres on period T0.
double Spectrum(double P, double T0) {
    const double x = std::log(P / T0) / SpectrumWidth;
    return std::exp(-0.5 * x * x);
}

// NaN or infinity gives 0. Rounding and clamping keep every painted value within 0..99, well clear
// of SimNoValue (255).
std::uint8_t ToScale(double S) {
    if (!std::isfinite(S)) return 0;
    return static_cast<std::uint8_t>(std::clamp(std::lround(S), 0L, 99L));
}

// Zero or negative input gives -12 instead of -infinity, so a station with no signal still gets a
// finite scale.
double Log10Safe(double V) {
    return std::log10(std::max(V, 1e-12));
}

// The colour-scale position of one kind's quantity for noise acceleration Noise (gal) and signal
// velocity PGV (cm/s) of dominant period DominantPeriod, both as the sensor sees them.
double ScaleOf(const TSimKind& Kind, double Noise, double PGV, double DominantPeriod) {
    // Acceleration in gal divided by the angular frequency 2π/NoisePeriod gives the noise as a
    // velocity in cm/s.
    const double noiseVelocity = Noise * NoisePeriod / TwoPi;
    switch (Kind.Quantity) {
    case TSimQuantity::sqAcceleration:
        // Noise and the signal's acceleration (PGV·2π/T0) combine as a root sum of squares. For
        // example, 0.02 gal of noise and no signal gives 40 + 20·log10(0.02) ≈ 6.
        return 40.0 + 20.0 * Log10Safe(std::hypot(Noise, PGV * TwoPi / DominantPeriod));
    case TSimQuantity::sqIntensity: {
        // Noise counts little: the intensity filter passes its high frequencies poorly.
        const double noiseIntensity = 0.94 + 2.0 * Log10Safe(0.25 * Noise);
        const double intensity =
            PGV > 0 ? std::log10(std::pow(10.0, noiseIntensity) + std::pow(10.0, SimIntensityOfPGV(PGV)))
                    : noiseIntensity;
        return 30.0 + 10.0 * intensity;
    }
    case TSimQuantity::sqVelocity:
        return 20.0 * Log10Safe(std::hypot(noiseVelocity, PGV) / 0.001);
    case TSimQuantity::sqDisplacement:
        // Integrates once more from velocity. The signal term uses twice the dominant period,
        // which gives displacement a longer-period reach than velocity.
        return 20.0 *
               Log10Safe(std::hypot(noiseVelocity * NoisePeriod / TwoPi, PGV * 2.0 * DominantPeriod / TwoPi) /
                         0.001);
    case TSimQuantity::sqResponse:
    case TSimQuantity::sqLongPeriod: {
        // Pseudo-velocity response at the kind's period, with 2.5 as the amplification of the
        // spectrum's peak. Response kinds are referenced to 0.001 cm/s and long-period classes to
        // 0.01 cm/s.
        const double sv = 2.5 * std::hypot(noiseVelocity * Spectrum(Kind.Period, NoisePeriod),
                                           PGV * Spectrum(Kind.Period, DominantPeriod));
        return 20.0 * Log10Safe(sv / (Kind.Quantity == TSimQuantity::sqResponse ? 0.001 : 0.01));
    }
    case TSimQuantity::sqLongPeriodMax: {
        double sv = 0;
        // Takes the largest over the seven long-period bands, 1.5 to 7.5 s, which are the same
        // centres as the single-band kinds.
        for (double period = 1.5; period < 8.0; period += 1.0)
            sv = std::max(sv, 2.5 * std::hypot(noiseVelocity * Spectrum(period, NoisePeriod),
                                               PGV * Spectrum(period, DominantPeriod)));
        return 20.0 * Log10Safe(sv / 0.01);
    }
    }
    // Reached only for a value outside the listed quantities.
    return 0;
}

// Stations use keys 0..; the quake and the reports use keys above this.
constexpr std::uint64_t StationKeyNoValue = 1, StationKeyNoise = 2, StationKeyNoisy = 3, StationKeyAmp = 4;
constexpr std::uint64_t SecondKeyFlicker = 11, SecondKeyJitter = 12, SecondKeyDropout = 13;

} // namespace

// An index past the table falls back to the first entry instead of reading out of range.
const TSimKind& SimKindOf(TKyoshinIndex Kind) {
    const auto i = static_cast<std::size_t>(Kind);
    return Kinds[i < Kinds.size() ? i : 0];
}

// Linear search over the served kinds 0..SimServedKindCount-1. Kind is left untouched when nothing
// matches.
bool SimKindFromURLText(const QString& Text, TKyoshinIndex& Kind) {
    for (int i = 0; i < SimServedKindCount; ++i) {
        const auto index = static_cast<TKyoshinIndex>(i);
        if (KyoshinIndexURLText(index) == Text) {
            Kind = index;
            return true;
        }
    }
    return false;
}

// For example, PGV 10 cm/s gives 2.68 + 1.72 = 4.40.
double SimIntensityOfPGV(double PGV) {
    return 2.68 + 1.72 * Log10Safe(PGV);
}

// Worked example: M 7.2, depth 24 km, X = 100 km gives Mw 7.029, a fault length of about 46 km, r
// ≈ 76.9 km and log PGV ≈ 0.79, so about 6.2 cm/s. The r floor of 3 km keeps stations near or
// above the fault finite.
double SimBaseRockPGV(double X, double Depth, double Magnitude) {
    const double mw = Magnitude - 0.171;
    const double faultLength = std::pow(10.0, 0.5 * mw - 1.85);
    const double r = std::max(3.0, X - faultLength / 2.0);
    const double logPGV =
        0.58 * mw + 0.0038 * Depth - 1.29 - std::log10(r + 0.0028 * std::pow(10.0, 0.5 * mw)) - 0.002 * r;
    return std::pow(10.0, logPGV);
}

// Wraps the optional source into a list of zero or one and delegates to the constructor below.
TSimSeismicModel::TSimSeismicModel(std::uint64_t Seed, const TKyoshinList& Stations,
                                   const TTravelTimeTable& Table, std::optional<TSimQuakeSource> Quake)
    : TSimSeismicModel(Seed, Stations, Table,
                       Quake ? std::vector<TSimQuakeSource>{*Quake} : std::vector<TSimQuakeSource>{}) {}

TSimSeismicModel::TSimSeismicModel(std::uint64_t Seed, const TKyoshinList& Stations,
                                   const TTravelTimeTable& Table, const std::vector<TSimQuakeSource>& Quakes)
    : FSeed(Seed) {
    FStations.reserve(Stations.size());
    std::uint64_t key = 0;
    for (const auto& rec : Stations) {
        ++key;
        if (!rec) continue;
        TSimStation st;
        st.ScanPoint = rec->ScanPoint;
        st.GeoPoint = rec->GeoPoint;
        // Each station's traits are drawn once from its key, so a station keeps them for the
        // model's whole life.
        st.NoValue = Uniform(FSeed, key, StationKeyNoValue, 0) < NoValueShare;
        st.NoiseLog10 = NoiseMedianLog + NoiseSpread * Normal(FSeed, key, StationKeyNoise, 0);
        // A restless station's noise is raised by 0.9 in log10, about eightfold.
        if (Uniform(FSeed, key, StationKeyNoisy, 0) < NoisyShare) st.NoiseLog10 += NoisyBoost;
        st.SiteAmp = SiteAmpMedian * std::pow(10.0, SiteAmpSpread * Normal(FSeed, key, StationKeyAmp, 0));
        FStations.push_back(st);
    }
    for (const TSimQuakeSource& q : Quakes) {
        TQuake quake;
        quake.Source = q;
        // The dominant period grows with magnitude: M 4 gives 0.3 s and M 7.2 gives about 0.91 s.
        // The rupture lasts 10^(0.5M−2.2) s, about 0.63 s at M 4 and 25 s at M 7.2.
        quake.DominantPeriod = 0.3 * std::pow(10.0, 0.15 * (q.Magnitude - 4.0));
        quake.Duration = std::pow(10.0, 0.5 * q.Magnitude - 2.2);
        const TPointF epicentre{static_cast<float>(q.Longitude), static_cast<float>(q.Latitude)};
        quake.At.reserve(FStations.size());
        for (const TSimStation& st : FStations) {
            TSimArrival at;
            at.Distance = GetHubenyDistance(epicentre, st.GeoPoint);
            // P and S times come from the table by epicentral distance and depth, in seconds after
            // the origin.
            Table.Times(at.Distance, q.Depth, at.PTime, at.STime);
            // The attenuation relation gets its distance from DistanceBetween, with the depth
            // rounded to whole kilometres.
            const double x = DistanceBetween(epicentre, static_cast<int>(std::lround(q.Depth)), st.GeoPoint);
            at.PeakPGV = SimBaseRockPGV(x, q.Depth, q.Magnitude) * st.SiteAmp;
            // Only painted stations count towards NthPArrival, so it matches what a viewer of the
            // images could see.
            if (!st.NoValue) quake.PArrivals.push_back(at.PTime);
            quake.At.push_back(at);
        }
        std::sort(quake.PArrivals.begin(), quake.PArrivals.end());
        FQuakes.push_back(std::move(quake));
    }
    // Without any earthquake the stations keep their default arrival fields (PTime -1).
    if (FQuakes.empty()) return;
    // The first earthquake's arrivals are copied into each station, so readers of Stations() see
    // them without the per-quake tables.
    FQuake = FQuakes.front().Source;
    for (std::size_t i = 0; i < FStations.size(); ++i) {
        const TSimArrival& at = FQuakes.front().At[i];
        FStations[i].PTime = at.PTime;
        FStations[i].STime = at.STime;
        FStations[i].PeakPGV = at.PeakPGV;
        FStations[i].Distance = at.Distance;
    }
}

// N is clamped into range, so a negative N gives the earliest arrival and an N past the end gives
// the latest. Returns 0 for an unknown earthquake or one that no painted station sees.
double TSimSeismicModel::NthPArrival(int N, std::size_t Quake) const {
    if (Quake >= FQuakes.size() || FQuakes[Quake].PArrivals.empty()) return 0;
    const std::vector<double>& arrivals = FQuakes[Quake].PArrivals;
    return arrivals[static_cast<std::size_t>(std::clamp<int>(N, 0, static_cast<int>(arrivals.size()) - 1))];
}

// Works for any source, not only the modelled earthquakes, and skips unpainted stations. Returns
// -10 when there are none.
double TSimSeismicModel::MaxIntensity(const TSimQuakeSource& Source) const {
    const TPointF epicentre{static_cast<float>(Source.Longitude), static_cast<float>(Source.Latitude)};
    const int depth = static_cast<int>(std::lround(Source.Depth));
    double best = -10;
    for (const TSimStation& st : FStations) {
        if (st.NoValue) continue;
        const double x = DistanceBetween(epicentre, depth, st.GeoPoint);
        best =
            std::max(best, SimIntensityOfPGV(SimBaseRockPGV(x, Source.Depth, Source.Magnitude) * st.SiteAmp));
    }
    return best;
}

// Amplitude of the shaking relative to the station's peak, T seconds after the origin: the P wave
// builds to a fraction of the peak, the S wave rises to it, holds while the rupture lasts and decays
// with a coda that lengthens with distance. Real-time intensity decays more slowly.
double TSimSeismicModel::Envelope(const TSimArrival& At, const TQuake& Quake, double T, bool SlowDecay) {
    if (At.PTime < 0 || T < At.PTime) return 0;
    const double rise = 1.0 + 0.1 * Quake.Duration;
    const double hold = 0.5 * Quake.Duration;
    double tau = 4.0 + 0.5 * Quake.Duration + 0.01 * At.Distance;
    if (SlowDecay) tau *= 2.0;
    // The P phase ramps to PRatio (0.3) of the peak over its first 1.5 s and stays there.
    const double p = PRatio * std::min(1.0, (T - At.PTime) / 1.5);
    const double s = T < At.STime ? 0.0 : std::min(1.0, (T - At.STime) / rise);
    const double decayFrom = At.STime + rise + hold;
    const double decay = T > decayFrom ? std::exp(-(T - decayFrom) / tau) : 1.0;
    // The larger of the two phases is taken rather than their sum, so P never pushes past the S
    // peak.
    return std::max(p, s) * decay;
}

double TSimSeismicModel::Value(std::size_t Index, const TSimKind& Kind, std::int64_t SecondNo,
                               std::span<const double> SinceOrigins) const {
    const TSimStation& station = FStations[Index];
    const auto key = static_cast<std::uint64_t>(Index) + 1;
    const auto second = static_cast<std::uint64_t>(SecondNo);
    const double noiseLog = station.NoiseLog10 + NoiseFlicker * Normal(FSeed, key, second, SecondKeyFlicker);
    // The per-second flicker moves the noise around its station level. The cap of 10^0.45 ≈ 2.8
    // gal bounds even restless stations.
    double noise = std::pow(10.0, std::min(noiseLog, MaxNoiseLog)); // gal
    if (Kind.Borehole) noise *= BoreholeNoise;
    // Overlapping earthquakes: the station shows the larger of their motions. A second's value is a
    // peak, and the peak of two wave trains is close to the larger one's (at most 3 dB above it).
    std::optional<double> strongest;
    // Earthquakes beyond the length of SinceOrigins, or with a negative time since their origin,
    // are skipped, so they have not started yet.
    for (std::size_t q = 0; q < FQuakes.size() && q < SinceOrigins.size(); ++q) {
        const double since = SinceOrigins[q];
        if (since < 0) continue;
        const TQuake& quake = FQuakes[q];
        const double envelope =
            Envelope(quake.At[Index], quake, since, Kind.Quantity == TSimQuantity::sqIntensity);
        if (envelope <= 0) continue;
        // A per-second jitter of about 0.05 in log10 keeps a steady signal from looking perfectly
        // smooth.
        double pgv = quake.At[Index].PeakPGV * envelope *
                     std::pow(10.0, SignalJitter * Normal(FSeed, key, second, SecondKeyJitter)); // cm/s
        if (Kind.Borehole) pgv *= BoreholeSignal;
        const double value = ScaleOf(Kind, noise, pgv, quake.DominantPeriod);
        strongest = strongest ? std::max(*strongest, value) : value;
    }
    // With no earthquake felt, only noise is shown, shaped with the quiet dominant period.
    return strongest ? *strongest : ScaleOf(Kind, noise, 0, QuietDominantPeriod);
}

void TSimSeismicModel::Scales(TKyoshinIndex Kind, std::int64_t SecondNo, double SinceOrigin,
                              std::vector<std::uint8_t>& Out) const {
    // Passes the single time as a one-element span, so only the first earthquake can be felt.
    Scales(Kind, SecondNo, std::span<const double>(&SinceOrigin, 1), Out);
}

// Out is resized to one entry per station, so one buffer can be reused across calls.
void TSimSeismicModel::Scales(TKyoshinIndex Kind, std::int64_t SecondNo, std::span<const double> SinceOrigins,
                              std::vector<std::uint8_t>& Out) const {
    const TSimKind& kind = SimKindOf(Kind);
    Out.resize(FStations.size());
    for (std::size_t i = 0; i < FStations.size(); ++i) {
        const auto key = static_cast<std::uint64_t>(i) + 1;
        // The dropout draw is keyed by the second, so a given second always drops the same
        // stations.
        if (FStations[i].NoValue ||
            Uniform(FSeed, key, static_cast<std::uint64_t>(SecondNo), SecondKeyDropout) < DropoutShare) {
            Out[i] = SimNoValue;
            continue;
        }
        Out[i] = ToScale(Value(i, kind, SecondNo, SinceOrigins));
    }
}
