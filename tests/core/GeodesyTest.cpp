/*
 * Checks the geodesy helpers against known distances and positions: Hubeny distance between
 * surface points, the Vincenty destination from a start, azimuth and distance, the straight-line
 * distance from a hypocentre at depth, projection onto monitor pixels at standard and double
 * scale, and sorting station lists nearest first. Each test runs in the TTolvoTest fixture, whose
 * TolvoError log ReadLog reads. Invalid input must give a neutral result (zero, a default point,
 * or false with the list untouched) and a log entry naming the function. Valid input must leave
 * the log empty.
 */
#include "core/Geodesy.h"
#include "core/Clock.h"
#include "support/TestEnv.h"

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

class GeodesyTest : public TTolvoTest {};

// Points are longitude then latitude: X is longitude and Y latitude, as the north and east
// Vincenty cases show.
const TPointF Tokyo{139.6928f, 35.6896f};
const TPointF Osaka{135.5f, 34.69f};
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Distance is the same both ways. One degree of latitude near 35 N is 110.94 km, less than the
// 111.32 km of a degree on the sphere used for Vincenty below, so the distance is taken on an
// ellipsoid.
TEST_F(GeodesyTest, HubenyDistances) {
    const struct {
        const char* Name;
        TPointF P1, P2;
        float Km, Tolerance;
    } cases[] = {
        {"point with itself", Tokyo, Tokyo, 0.0f, 0.0f},
        {"Tokyo to Osaka", Tokyo, Osaka, 397.6f, 0.1f},
        {"Osaka to Tokyo", Osaka, Tokyo, 397.6f, 0.1f},
        {"one degree of latitude at 35 N", {135.0f, 35.0f}, {135.0f, 36.0f}, 110.94f, 0.02f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(GetHubenyDistance(c.P1, c.P2), c.Km, c.Tolerance);
    }
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

// A NaN longitude gives 0 and not NaN, and it adds a log entry prefixed with the function name.
TEST_F(GeodesyTest, HubenyOfAnInvalidPointIsZeroAndLogged) {
    EXPECT_EQ(GetHubenyDistance({NaN, 35.0f}, Tokyo), 0.0f);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("GetHubenyDistance: ")));
}

// degreeKm is 6378.14 × π / 180 ≈ 111.32 km, so each case must move exactly one degree on a sphere
// of that radius. Azimuth is in degrees clockwise from north: 0 north, 90 east, 180 south. A zero
// distance must return the start with no drift at all.
TEST_F(GeodesyTest, VincentyDestinations) {
    // One degree of arc on the 6378.14 km sphere.
    const float degreeKm = static_cast<float>(6378.14 * std::numbers::pi / 180.0);
    const struct {
        const char* Name;
        TPointF Start;
        float Azimuth, Distance;
        TPointF Expected;
        float Tolerance;
    } cases[] = {
        {"distance 0 keeps the start", Tokyo, 45.0f, 0.0f, Tokyo, 0.0f},
        {"north one degree", {135.0f, 35.0f}, 0.0f, degreeKm, {135.0f, 36.0f}, 1e-4f},
        {"east along the equator", {135.0f, 0.0f}, 90.0f, degreeKm, {136.0f, 0.0f}, 1e-4f},
        {"south one degree", {135.0f, 35.0f}, 180.0f, degreeKm, {135.0f, 34.0f}, 1e-4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPointF p = Vincenty(c.Start, c.Azimuth, c.Distance);
        EXPECT_NEAR(p.X, c.Expected.X, c.Tolerance);
        EXPECT_NEAR(p.Y, c.Expected.Y, c.Tolerance);
    }
}

// Each coordinate is rounded to 6 decimals and then stored as float. A float near 135 has a step
// of 2^-16 ≈ 1.5e-5, so it can sit up to about 7.6e-6 from the rounded value, which is 7.6 units
// of v×1e6; hence the tolerance of 8. The Hubeny distance back to the start lands within 0.5 km of
// the 100 km asked for.
TEST_F(GeodesyTest, VincentyRoundsToSixDecimals) {
    const TPointF p = Vincenty({135.0f, 35.0f}, 30.0f, 100.0f);
    for (const double v : {static_cast<double>(p.X), static_cast<double>(p.Y)}) {
        // Stored as float, so the sixth decimal is as close as a float allows.
        EXPECT_NEAR(v * 1e6, std::round(v * 1e6), 8.0);
    }
    EXPECT_NEAR(GetHubenyDistance({135.0f, 35.0f}, p), 100.0f, 0.5f);
}

// A NaN distance gives a default-constructed point and an entry naming Vincenty.
TEST_F(GeodesyTest, VincentyOfAnInvalidDistanceIsLogged) {
    EXPECT_EQ(Vincenty(Tokyo, 0.0f, NaN), TPointF{});
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("Vincenty: ")));
}

// The distance is a straight line through the Earth. Straight below, it is the depth alone. At the
// surface it is a chord, a little shorter than the 397.6 km arc, hence the 2 km tolerance. At 30
// km depth and one degree away it is about hypot(110.9, 30) ≈ 114.9 km.
TEST_F(GeodesyTest, DistanceBetweenHypocentreAndSurface) {
    const struct {
        const char* Name;
        TPointF Hypocentre;
        int Depth;
        TPointF P;
        float Km, Tolerance;
    } cases[] = {
        {"surface point with itself", Tokyo, 0, Tokyo, 0.0f, 1e-3f},
        {"straight below", Tokyo, 10, Tokyo, 10.0f, 1e-3f},
        {"deep, straight below", Osaka, 400, Osaka, 400.0f, 1e-2f},
        {"Tokyo to Osaka at the surface (chord)", Tokyo, 0, Osaka, 397.6f, 2.0f},
        {"one degree away at 30 km depth",
         {135.0f, 35.0f},
         30,
         {135.0f, 36.0f},
         std::hypot(110.9f, 30.0f),
         1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_NEAR(DistanceBetween(c.Hypocentre, c.Depth, c.P), c.Km, c.Tolerance);
    }
}

TEST_F(GeodesyTest, DistanceBetweenInvalidPointIsZeroAndLogged) {
    EXPECT_EQ(DistanceBetween({135.0f, NaN}, 10, Tokyo), 0.0f);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("DistanceBetween: ")));
}

// The double-scale values are not the standard ones doubled: the map centre's row is 483 at
// standard scale but 968 at double, not 966, so each projection is rounded on its own.
TEST_F(GeodesyTest, MonitorProjection) {
    const struct {
        const char* Name;
        TPointF P;
        TPoint Standard, Double;
    } cases[] = {
        {"map centre", {135.57f, 35.7f}, {480, 483}, {960, 968}},
        {"Tokyo", Tokyo, {623, 483}, {1247, 969}},
        {"Sapporo", {141.35f, 43.06f}, {681, 151}, {1362, 303}},
        {"Naha", {127.68f, 26.21f}, {206, 869}, {411, 1741}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LatLonToMonitorPoint(c.P), c.Standard);
        EXPECT_EQ(LatLonToMonitorPoint2x(c.P), c.Double);
    }
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

// A NaN coordinate sends only its own axis to 0. The other axis is still projected, as the
// centre's 480 and 483 show.
TEST_F(GeodesyTest, ProjectionOfAnInvalidLatitudeGivesRowZero) {
    EXPECT_EQ(LatLonToMonitorPoint({135.57f, NaN}), (TPoint{480, 0}));
    EXPECT_EQ(LatLonToMonitorPoint2x({135.57f, NaN}), (TPoint{960, 0}));
    EXPECT_EQ(LatLonToMonitorPoint({NaN, 35.7f}), (TPoint{0, 483}));
}

// A minimal record with the Id, GeoPoint and Distance members that NearestKansokuten reads and
// writes. Distance starts at -1 so a test can see whether it was written.
struct TStation {
    int Id = 0;
    TPointF GeoPoint;
    float Distance = -1;
};

// The list is in no distance order, and stations 2 and 6 are at the same point, so the sort must
// keep 2 ahead of 6.
std::vector<TStation> Stations() {
    // Seen from Tokyo: 2 and 6 stand in Tokyo (2 listed first), then 1 Yokohama, 3, 4 Nagoya, 5 Osaka.
    return {{5, Osaka}, {3, {140.0f, 35.0f}}, {1, {139.64f, 35.44f}}, {4, {136.9f, 35.18f}}, {2, Tokyo},
            {6, Tokyo}};
}

std::vector<int> Ids(const std::vector<TStation>& List) {
    std::vector<int> ids;
    for (const TStation& s : List)
        ids.push_back(s.Id);
    return ids;
}

// The list is sorted in place, nearest first, and ties keep their input order. Each record's
// Distance is filled in km: 0 for the two at Tokyo, 397.6 for Osaka.
TEST_F(GeodesyTest, NearestKansokutenSortsByDistanceKeepingTies) {
    std::vector<TStation> list = Stations();
    ASSERT_TRUE(NearestKansokuten(list, Tokyo));
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 6, 1, 3, 4, 5}));
    EXPECT_EQ(list[0].Distance, 0.0f);
    EXPECT_NEAR(list[5].Distance, 397.6f, 0.1f);
}

// Value, raw-pointer and unique_ptr elements are all accepted and give the same order.
TEST_F(GeodesyTest, NearestKansokutenOverPointers) {
    std::vector<std::unique_ptr<TStation>> owned;
    for (const TStation& s : Stations())
        owned.push_back(std::make_unique<TStation>(s));
    std::vector<TStation*> raw;
    for (const auto& s : owned)
        raw.push_back(s.get());

    ASSERT_TRUE(NearestKansokuten(raw, Tokyo));
    ASSERT_TRUE(NearestKansokuten(owned, Tokyo));
    std::vector<int> rawIds, ownedIds;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        rawIds.push_back(raw[i]->Id);
        ownedIds.push_back(owned[i]->Id);
    }
    EXPECT_EQ(rawIds, (std::vector<int>{2, 6, 1, 3, 4, 5}));
    EXPECT_EQ(ownedIds, rawIds);
}

// A zero longitude or latitude in the user's point counts as not set. The call returns false,
// keeps the given order and leaves every Distance at -1; an empty list is refused the same way.
TEST_F(GeodesyTest, NearestKansokutenRefusesWithoutChanging) {
    const struct {
        const char* Name;
        bool Empty;
        TPointF User;
    } cases[] = {
        {"empty list", true, Tokyo},
        {"longitude not set", false, {0.0f, 35.0f}},
        {"latitude not set", false, {139.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TStation> list = c.Empty ? std::vector<TStation>{} : Stations();
        EXPECT_FALSE(NearestKansokuten(list, c.User));
        const std::vector<TStation> untouched = c.Empty ? std::vector<TStation>{} : Stations();
        ASSERT_EQ(Ids(list), Ids(untouched));
        for (const TStation& s : list)
            EXPECT_EQ(s.Distance, -1.0f);
    }
}

// One null record makes the whole call fail. The record ahead of it keeps its -1, so no distance
// is written before the check.
TEST_F(GeodesyTest, NearestKansokutenRefusesANullRecord) {
    TStation a{1, Osaka};
    std::vector<TStation*> list{&a, nullptr};
    EXPECT_FALSE(NearestKansokuten(list, Tokyo));
    EXPECT_EQ(a.Distance, -1.0f);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("NearestKansokuten: ")));
}

} // namespace
