/*
 * Checks the monitor images and EEW documents the simulator builds: their GIF layout, 404 answers
 * for malformed paths, and the per-station colour-scale values that StationScales reports against
 * the pixels actually served. Images are decoded two ways, with Qt's reader through DecodeGif and
 * with the monitor's TGifImage plus TColorScale, so a station's scale index must survive both.
 * Physical checks compare scales at a peak second after the S wave with a quiet second before the
 * origin. Extra servers, built from the same TSimConfig on the fixture's clock and never started,
 * supply reference values for determinism and for overlapping earthquakes.
 */
#include "SimTestSupport.h"

#include "core/Geodesy.h"
#include "monitor/ColorScale.h"
#include "monitor/GifImage.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// The quake scenario with its default earthquake; later tests rely on its origin being 5 s after
// the start when they pick quiet and peak seconds.
TSimConfig QuakeConfig() {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake; // 38.1 N 142.9 E, 24 km, M7.2, 5 s after the start
    return config;
}

// The header facts every service image shares: GIF89a, 352 x 400, a 256-entry global palette with
// colour resolution 7, entry 0 black and transparent through the graphic control extension.
void ExpectServiceGifHeader(const std::string& Gif) {
    // The header and logical screen descriptor (13 bytes), the palette (256 × 3 = 768 bytes) and
    // the first bytes of the graphic control extension must all be present before they are
    // indexed.
    ASSERT_GT(Gif.size(), 13u + 768u + 8u);
    const auto* b = reinterpret_cast<const uchar*>(Gif.data());
    EXPECT_EQ(Gif.substr(0, 6), "GIF89a");
    EXPECT_EQ(qFromLittleEndian<quint16>(b + 6), MonitorImageWidth);
    EXPECT_EQ(qFromLittleEndian<quint16>(b + 8), MonitorImageHeight);
    // This is the packed byte of the GIF standard: global palette flag set, bits 6 to 4 equal to
    // 110 for colour resolution 7, unsorted, and size bits 111 for 2^8 = 256 entries.
    EXPECT_EQ(b[10], 0xE7);
    EXPECT_EQ(b[13] | b[14] | b[15], 0); // palette entry 0: (0, 0, 0)
    // The graphic control extension must follow the palette directly, so it starts at offset 13 +
    // 768 = 781.
    const uchar* gce = b + 13 + 768;
    EXPECT_EQ(gce[0], 0x21);
    EXPECT_EQ(gce[1], 0xF9);
    EXPECT_EQ(gce[3] & 0x01, 0x01); // transparency on
    EXPECT_EQ(gce[6], 0);           // transparent index 0
}

} // namespace

TEST_F(TSimTest, EveryKindAnswersUnderBothTemplatesAsServiceGif) {
    StartSim(QuakeConfig());
    const TDateTime second = SecondAfterStart(40);
    SetClockAfterStart(60000);
    // Walks every served kind, by enum value below SimServedKindCount, under both the normal and
    // the long-period URL template.
    for (int k = 0; k < SimServedKindCount; ++k) {
        const auto kind = static_cast<TKyoshinIndex>(k);
        for (const bool longPeriod : {false, true}) {
            SCOPED_TRACE(KyoshinIndexURLText(kind).toStdString() +
                         (longPeriod ? " (long-period template)" : ""));
            const std::string path = ImagePath(kind, second, longPeriod);
            const auto get = Get(path);
            ASSERT_TRUE(get);
            ASSERT_EQ(get->status, 200);
            EXPECT_EQ(get->get_header_value("Content-Type"), "image/gif");
            // Larger than the client's smallest acceptable image (KyoshinBasic.MinGifSize, 2500).
            EXPECT_GT(get->body.size(), 2500u);
            ExpectServiceGifHeader(get->body);
            const QImage image = DecodeGif(get->body);
            EXPECT_EQ(image.width(), MonitorImageWidth);
            EXPECT_EQ(image.height(), MonitorImageHeight);
            // HEAD must announce the same length as the GET body and send no body itself.
            const auto head = Head(path);
            ASSERT_TRUE(head);
            EXPECT_EQ(head->status, 200);
            EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(get->body.size()));
            EXPECT_TRUE(head->body.empty());
        }
    }
}

TEST_F(TSimTest, MalformedImagePathsAreNotFound) {
    StartSim();
    SetClockAfterStart(60000);
    const std::string second =
        FormatDateTime(QStringLiteral("yyyymmddhhnnss"), SecondAfterStart(10)).toStdString();
    const std::string day = second.substr(0, 8);
    // The EEW path has a month out of range and the last path matches no route; every case must
    // still get a 404 answer, not a failed connection.
    const std::string cases[] = {
        "/data/map_img/RealTimeImg/acmap_s/" + day + "/" + second + ".jma_s.gif",      // kinds differ
        "/data/map_img/RealTimeImg/acmap_s/20000101/" + second + ".acmap_s.gif",       // day differs
        "/data/map_img/RealTimeImg/nosuch_s/" + day + "/" + second + ".nosuch_s.gif",  // unknown kind
        "/data/map_img/RealTimeImg/acmap_s/" + day + "/" + day + "996199.acmap_s.gif", // no such time
        "/webservice/hypo/eew/20261399120000.json",
        "/no/such/document",
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const auto res = Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 404);
    }
}

// Read as the monitor reads them (its own GIF decoder and colour scale) and with Qt's GIF reader.
TEST_F(TSimTest, StationPixelsCarryTheirScaleColours) {
    const TSimServer& sim = StartSim(QuakeConfig());
    const TDateTime second = SecondAfterStart(65);
    SetClockAfterStart(70000);
    // ScanPoint is each station's pixel in the image; the check needs more than 1000 stations.
    const auto& stations = sim.Model().Stations();
    ASSERT_GT(stations.size(), 1000u);
    const TColorScale scale;
    TGifImage gif;
    for (const TKyoshinIndex kind :
         {TKyoshinIndex::acmap_s, TKyoshinIndex::jma_s, TKyoshinIndex::abrspmx_s}) {
        SCOPED_TRACE(KyoshinIndexURLText(kind).toStdString());
        const auto res = Get(ImagePath(kind, second));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const QImage image = DecodeGif(res->body);
        ASSERT_TRUE(gif.Decode(reinterpret_cast<const std::uint8_t*>(res->body.data()), res->body.size()));
        // StationScales gives the expected colour index for each station, in the order of
        // Stations(), with SimNoValue where the station shows nothing.
        const std::vector<std::uint8_t> scales = sim.StationScales(kind, second);
        ASSERT_EQ(scales.size(), stations.size());
        int withValue = 0, isolatedSquares = 0, highest = 0;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const TPoint p = stations[i].ScanPoint;
            const QRgb pixel = image.pixel(p.X, p.Y);
            // The monitor's nearest-colour lookup must return the station's index, with SimNoValue
            // mapped to TColorScale's own no-value marker.
            ASSERT_EQ(scale.ColorToNearestIndex(gif.Pixel(p.X, p.Y)),
                      scales[i] == SimNoValue ? TColorScale::NoValue : scales[i])
                << "station " << i;
            if (scales[i] == SimNoValue) {
                // A station without a value must leave its pixel transparent (alpha 0).
                EXPECT_EQ(qAlpha(pixel), 0) << "station " << i;
                continue;
            }
            ++withValue;
            highest = std::max<int>(highest, scales[i]);
            // Exactly the table colour, not merely the nearest.
            ASSERT_EQ(pixel, scale.IndexToColor(scales[i])) << "station " << i;
            // A station alone in its neighbourhood is a full 3 x 3 square of its colour.
            const bool alone = std::none_of(stations.begin(), stations.end(), [&](const TSimStation& o) {
                // A neighbour within 2 pixels on both axes could overlap the 3 × 3 square, so only
                // stations with no such neighbour are checked.
                return &o != &stations[i] && std::abs(o.ScanPoint.X - p.X) <= 2 &&
                       std::abs(o.ScanPoint.Y - p.Y) <= 2;
            });
            // Squares that would reach past the image edge are skipped; for example, X = 0 or X =
            // MonitorImageWidth - 1 would put part of the 3 × 3 square outside the image.
            if (!alone || p.X < 1 || p.Y < 1 || p.X >= MonitorImageWidth - 1 || p.Y >= MonitorImageHeight - 1)
                continue;
            ++isolatedSquares;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    EXPECT_EQ(image.pixel(p.X + dx, p.Y + dy), pixel);
        }
        // Most stations have a value, enough for the sampling's minimum; a few are left without, as in
        // the real images.
        EXPECT_GT(withValue, static_cast<int>(stations.size() * 9 / 10));
        EXPECT_LT(withValue, static_cast<int>(stations.size()));
        // At least one full square must have been checked, otherwise the square test would pass
        // without testing anything.
        EXPECT_GT(isolatedSquares, 0);
        EXPECT_GT(highest, 60); // the earthquake shows
    }
}

TEST_F(TSimTest, ShakingIsStrongNearTheEpicentreAndAbsentFarAway) {
    const TSimServer& sim = StartSim(QuakeConfig());
    const auto& stations = sim.Model().Stations();
    // Finds the nearest and farthest stations that have a value. Index 0 is only a starting point
    // and is replaced by the first valued station whenever station 0 has none.
    std::size_t nearest = 0, farthest = 0;
    for (std::size_t i = 0; i < stations.size(); ++i) {
        if (stations[i].NoValue) continue;
        if (stations[nearest].NoValue || stations[i].Distance < stations[nearest].Distance) nearest = i;
        if (stations[farthest].NoValue || stations[i].Distance > stations[farthest].Distance) farthest = i;
    }
    const double sSeconds = stations[nearest].STime;
    // A few seconds after the S wave reaches the nearest station (the origin is 5 s after the start).
    const TDateTime peak = SecondAfterStart(5 + static_cast<int>(std::ceil(sSeconds)) + 5);
    // Second 4 is before the origin at second 5, so it shows only noise.
    const TDateTime before = SecondAfterStart(4);
    const struct {
        TKyoshinIndex Kind;
        int NearAtLeast;
    } cases[] = {{TKyoshinIndex::acmap_s, 60}, {TKyoshinIndex::jma_s, 60}, {TKyoshinIndex::vcmap_s, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(KyoshinIndexURLText(c.Kind).toStdString());
        const auto atPeak = sim.StationScales(c.Kind, peak);
        const auto quiet = sim.StationScales(c.Kind, before);
        // The nearest station may have no value at that second; then the check is skipped rather
        // than failed.
        if (atPeak[nearest] != SimNoValue) {
            EXPECT_GE(atPeak[nearest], c.NearAtLeast);
            EXPECT_GT(atPeak[nearest], quiet[nearest] + 20);
        }
        if (atPeak[farthest] != SimNoValue && quiet[farthest] != SimNoValue) {
            // The farthest station may differ from its quiet value by at most 12 steps, the noise
            // margin.
            EXPECT_LE(std::abs(atPeak[farthest] - quiet[farthest]), 12);
        }
    }
    // The borehole sees the same shaking without the site's amplification.
    const auto surface = sim.StationScales(TKyoshinIndex::acmap_s, peak);
    const auto borehole = sim.StationScales(TKyoshinIndex::acmap_b, peak);
    if (surface[nearest] != SimNoValue) {
        EXPECT_LT(borehole[nearest], surface[nearest]);
    }
}

TEST_F(TSimTest, QuietScenarioStaysWithinTheNoise) {
    const TSimServer& sim = StartSim();
    // Ceilings like those of the real quiet images: acceleration about 3 gal, real-time intensity 0.7.
    // Long-period motion has no noise worth a colour step.
    const struct {
        TKyoshinIndex Kind;
        int Floor;
        int Ceiling;
    } cases[] = {{TKyoshinIndex::acmap_s, 30, 50},
                 {TKyoshinIndex::jma_s, 20, 37},
                 {TKyoshinIndex::vcmap_s, 10, 40},
                 {TKyoshinIndex::abrspmx_s, 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(KyoshinIndexURLText(c.Kind).toStdString());
        int highest = 0;
        // Scans 30 s before the start to 90 s after and keeps the highest valued scale; the noise
        // must reach the floor but stay under the ceiling.
        for (int s = -30; s < 90; ++s)
            for (const std::uint8_t scale : sim.StationScales(c.Kind, SecondAfterStart(s)))
                if (scale != SimNoValue) highest = std::max<int>(highest, scale);
        EXPECT_LE(highest, c.Ceiling);
        EXPECT_GE(highest, c.Floor);
    }
    // Every seventh second of the quiet run, the EEW document must report that there is no data.
    for (int s = 0; s < 90; s += 7)
        EXPECT_TRUE(QString::fromUtf8(sim.EEWData(SecondAfterStart(s)))
                        .contains(QStringLiteral("データがありません")));
}

TEST_F(TSimTest, ImagesOfTheSameSecondAreIdentical) {
    const TSimServer& sim = StartSim(QuakeConfig());
    TSimConfig again = QuakeConfig();
    // The second server shares the fixture's clock and a silent log and is never started;
    // ImageData is called on it directly.
    again.Clock = FClock.get();
    again.Log = [](const QString&) {};
    const TSimServer other(again);
    for (const int s : {0, 30, 60}) {
        SCOPED_TRACE(s);
        // Two servers with the same config must give byte-identical images, so the output depends
        // only on the configuration and the second.
        EXPECT_EQ(sim.ImageData(TKyoshinIndex::jma_s, SecondAfterStart(s)),
                  other.ImageData(TKyoshinIndex::jma_s, SecondAfterStart(s)));
        // Neighbouring seconds must differ, so matching output is not just a constant image.
        EXPECT_NE(sim.ImageData(TKyoshinIndex::jma_s, SecondAfterStart(s)),
                  sim.ImageData(TKyoshinIndex::jma_s, SecondAfterStart(s + 1)));
    }
}

TEST_F(TSimTest, DocumentsArePublishedOnlyAfterTheDelay) {
    TSimServer& sim = StartSim();
    const TDateTime second = SecondAfterStart(10);
    const std::string paths[] = {ImagePath(TKyoshinIndex::acmap_s, second),
                                 ImagePath(TKyoshinIndex::abrsp3s_s, second, true), EEWPath(second)};
    // Delays are tried from largest to smallest on the same running server, since SetDelayMs
    // changes publication at run time.
    for (const int delay : {1200, 300, 0}) {
        sim.SetDelayMs(delay);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path + " delay " + std::to_string(delay));
            if (delay > 0) {
                // One millisecond before second + delay the document is still missing; at exactly
                // second + delay it is served. With delay 0, only the second itself is tried.
                FClock->Set(IncMilliSecond(second, delay - 1));
                EXPECT_EQ(Get(path)->status, 404);
                EXPECT_EQ(Head(path)->status, 404);
            }
            FClock->Set(IncMilliSecond(second, delay));
            EXPECT_EQ(Get(path)->status, 200);
            EXPECT_EQ(Head(path)->status, 200);
        }
    }
    // Seconds ahead of the clock never exist.
    FClock->Set(second);
    // A second 5 s ahead of the clock is a 404 whatever the delay.
    EXPECT_EQ(Get(ImagePath(TKyoshinIndex::jma_s, IncSecond(second, 5)))->status, 404);
}

// Two earthquakes far apart: stations near each epicentre react, and every station shows the stronger
// of the two motions, exactly what it shows for either earthquake alone.
TEST_F(TSimTest, OverlappingQuakesShakeStationsNearBothEpicentres) {
    // The second earthquake, far from the first, with its origin 25 s after the start, as the peak
    // calculation below uses.
    const TSimQuake other{33.0, 131.0, 10, 6.0, 0, 25};
    TSimConfig both = QuakeConfig(); // the first, 5 s after the start
    both.MoreQuakes = {other};
    const TSimServer& sim = StartSim(both);
    // Builds an unstarted server holding one earthquake on the fixture's clock, as a reference for
    // what that earthquake alone shows.
    auto unstarted = [this](TSimQuake Quake) {
        TSimConfig config = QuakeConfig();
        config.Quake = Quake;
        config.Clock = FClock.get();
        config.Log = [](const QString&) {};
        return std::make_unique<TSimServer>(config);
    };
    const std::unique_ptr<TSimServer> firstAlone = unstarted(QuakeConfig().Quake);
    const std::unique_ptr<TSimServer> otherAlone = unstarted(other);

    const auto& stations = sim.Model().Stations();
    auto nearest = [&](double Lat, double Lon) {
        std::size_t best = 0;
        // Picks the valued station with the least Hubeny distance; the point passed is built
        // longitude first, then latitude.
        double bestKm = 1e9;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const double km =
                GetHubenyDistance(stations[i].GeoPoint, {static_cast<float>(Lon), static_cast<float>(Lat)});
            if (!stations[i].NoValue && km < bestKm) {
                best = i;
                bestKm = km;
            }
        }
        return best;
    };
    const std::size_t nearFirst = nearest(38.1, 142.9), nearOther = nearest(other.Latitude, other.Longitude);
    // A few seconds after the S wave reaches each nearest station; "alone" tells whose shaking it is.
    const struct {
        const char* Name;
        std::size_t Station;
        TDateTime Peak;
        const TSimServer& Alone;
        const TSimServer& Elsewhere;
    } cases[] = {
        {"near the first", nearFirst,
         SecondAfterStart(5 + static_cast<int>(std::ceil(stations[nearFirst].STime)) + 5), *firstAlone,
         *otherAlone},
        {"near the other", nearOther,
         SecondAfterStart(25 + static_cast<int>(std::ceil(otherAlone->Model().Stations()[nearOther].STime)) +
                          5),
         *otherAlone, *firstAlone},
    };
    const TDateTime quiet = SecondAfterStart(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto atPeak = sim.StationScales(TKyoshinIndex::jma_s, c.Peak);
        const auto before = sim.StationScales(TKyoshinIndex::jma_s, quiet);
        const auto elsewhere = c.Elsewhere.StationScales(TKyoshinIndex::jma_s, c.Peak);
        // Stations without a value at the peak or at the quiet second are skipped.
        if (atPeak[c.Station] == SimNoValue || before[c.Station] == SimNoValue) continue;
        EXPECT_GE(atPeak[c.Station], 60);
        EXPECT_GT(atPeak[c.Station], before[c.Station] + 20);
        if (elsewhere[c.Station] != SimNoValue) {
            // The distant earthquake alone barely changes this station (at most 12 steps), so the
            // rise comes from the nearby one.
            EXPECT_LE(std::abs(elsewhere[c.Station] - before[c.Station]), 12);
        }
        // The served image carries it.
        const QByteArray gif = sim.ImageData(TKyoshinIndex::jma_s, c.Peak);
        TGifImage decoded;
        ASSERT_TRUE(decoded.Decode(reinterpret_cast<const std::uint8_t*>(gif.constData()),
                                   static_cast<std::size_t>(gif.size())));
        const TPoint p = stations[c.Station].ScanPoint;
        // The pixel at the station, read through the monitor's decoder and scale, must match the
        // combined scale value.
        EXPECT_EQ(TColorScale().ColorToNearestIndex(decoded.Pixel(p.X, p.Y)), atPeak[c.Station]);
    }

    for (const TKyoshinIndex kind :
         {TKyoshinIndex::acmap_s, TKyoshinIndex::acmap_b, TKyoshinIndex::jma_s, TKyoshinIndex::abrspmx_s}) {
        for (int s = 0; s < 120; s += 3) {
            SCOPED_TRACE(KyoshinIndexURLText(kind).toStdString() + " second " + std::to_string(s));
            const auto combined = sim.StationScales(kind, SecondAfterStart(s));
            const auto a = firstAlone->StationScales(kind, SecondAfterStart(s));
            const auto b = otherAlone->StationScales(kind, SecondAfterStart(s));
            for (std::size_t i = 0; i < combined.size(); ++i) {
                // The combined value is the larger of the two lone values, and no value wherever
                // the first earthquake alone has none; for example, 40 and 75 give 75.
                const std::uint8_t expected = a[i] == SimNoValue ? SimNoValue : std::max(a[i], b[i]);
                ASSERT_EQ(combined[i], expected) << "station " << i;
            }
        }
    }
}
