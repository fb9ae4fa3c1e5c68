/*
 * Tests loading the travel-time table and the computations built on it: travel times from an
 * epicentre to a site, wave-front distances after a given time, and intensity from the attenuation
 * relation. SetUp loads the table before each test. Row finds a row by its distance, and EastOf
 * places a site a given arc east of an epicentre on the equator, so the expected distance equals a
 * table distance.
 */
#include "EEWTestSupport.h"

#include "eew/EEWState.h"
#include "eew/Sojihyo.h"

#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

class SojihyoTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        FTable = LoadSojihyo();
        ASSERT_TRUE(FTable);
    }

    // Linear search by distance; returns nullptr when no row has that distance.
    const TSojihyoRec* Row(int Distance) const {
        for (const TSojihyoRec& rec : *FTable)
            if (rec.Distance == Distance) return &rec;
        return nullptr;
    }

    // A site on the equator Distance km east of the epicentre (130 E, 0 N): there the epicentral
    // distance is the arc itself.
    static TPointF EastOf(double Distance) {
        // Arc length over the earth radius gives radians, then degrees: 650 km is 0.10204 rad,
        // about 5.846 degrees, which puts the site at 135.846 E.
        return TPointF{static_cast<float>(130.0 + Distance / 6370.291 * 180.0 / std::numbers::pi), 0.0f};
    }
    static constexpr TPointF Origin{130.0f, 0.0f};

    std::unique_ptr<TSojihyoList> FTable;
};

TEST_F(SojihyoTest, TableHoldsTheGridAndTheSampleRows) {
    // 236 rows: 0 to 50 km every 2 km (26 rows), 55 to 200 every 5 km (30 rows), and 210 to 2000
    // every 10 km (180 rows).
    ASSERT_EQ(FTable->size(), 236u);
    EXPECT_EQ((*FTable)[25].Distance, 50);
    EXPECT_EQ((*FTable)[26].Distance, 55);
    EXPECT_EQ((*FTable)[55].Distance, 200);
    EXPECT_EQ((*FTable)[56].Distance, 210);
    EXPECT_EQ((*FTable)[235].Distance, 2000);
    struct TSample {
        int Distance;
        // Index 0 is depth 0 and index 15 is depth 150, one column per 10 km. The values are
        // milliseconds, and the loader converts them to seconds.
        int P0, P150, S0, S150; // ms
    } samples[] = {
        {0, 0, 20155, 0, 35493},
        {2, 416, 20157, 703, 35496},
        {650, 90248, 85447, 158247, 151849},
        {2000, 252705, 241784, 451912, 434190},
    };
    for (const TSample& s : samples) {
        SCOPED_TRACE(s.Distance);
        const TSojihyoRec* row = Row(s.Distance);
        ASSERT_NE(row, nullptr);
        EXPECT_FLOAT_EQ(row->PTime[0], s.P0 / 1000.0f);
        EXPECT_FLOAT_EQ(row->PTime[15], s.P150 / 1000.0f);
        EXPECT_FLOAT_EQ(row->STime[0], s.S0 / 1000.0f);
        EXPECT_FLOAT_EQ(row->STime[15], s.S150 / 1000.0f);
    }
}

TEST_F(SojihyoTest, IncompleteTrailingRowIsIgnored) {
    // Two whole rows plus 40 bytes, too few for a third row. Each column is a little-endian 32-bit
    // millisecond count: offset 4 is P at 10 km, and the distance sits 128 bytes into its row.
    QByteArray data(2 * SojihyoRowBytes + 40, '\0');
    qToLittleEndian<qint32>(1234, data.data() + 4);                  // row 0, P at 10 km
    qToLittleEndian<qint32>(7, data.data() + SojihyoRowBytes + 128); // row 1 distance
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo(data);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_FLOAT_EQ((*table)[0].PTime[1], 1.234f);
    EXPECT_EQ((*table)[1].Distance, 7);
    // Empty data gives an empty table, not a null pointer.
    EXPECT_TRUE(LoadSojihyo(QByteArray())->empty());
}

// At the epicentre the distance is 0, so the first row's depth column gives the times: 0 s at
// depth 0, and the 150 km column at depth 150.
TEST_F(SojihyoTest, TravelTimesAtTheEpicentreAreTheFirstRows) {
    struct TCase {
        int Depth;
        float P, S;
    } cases[] = {{0, 0, 0}, {150, 20.155f, 35.493f}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Depth);
        float p = 0, s = 0;
        TDateTime pTime = 0, sTime = 0;
        const TDateTime origin = Now();
        ASSERT_TRUE(EEWLocationToSec(FTable.get(), Origin, origin, c.Depth, Origin, p, s, pTime, sTime));
        EXPECT_NEAR(p, c.P, 1e-3);
        EXPECT_NEAR(s, c.S, 1e-3);
        // A travel time of 0 leaves the arrival time as it was.
        EXPECT_EQ(sTime == 0, c.S == 0);
        if (c.S != 0) {
            EXPECT_NEAR((sTime - origin) * 86400.0, c.S, 1e-3);
        }
    }
}

TEST_F(SojihyoTest, TravelTimeAtATableDistanceIsTheTableValue) {
    float p = 0, s = 0;
    TDateTime pTime = 0, sTime = 0;
    ASSERT_TRUE(EEWLocationToSec(FTable.get(), Origin, Now(), 0, EastOf(650), p, s, pTime, sTime));
    // EEWLocationToSec also stores the epicentral distance in the global EpicenterDistance.
    EXPECT_NEAR(EpicenterDistance.load(), 650.0, 0.05);
    EXPECT_NEAR(p, 90.248, 0.01);
    EXPECT_NEAR(s, 158.247, 0.01);
    EXPECT_NEAR((sTime - Now()) * 86400.0, s, 1e-3);
}

// The depth must lie between 0 and 150 km and the distance within about 1970 km. Otherwise the
// call fails, sets both times to -1 and leaves sTime at 0.
TEST_F(SojihyoTest, DepthAndDistanceLimitsOfTheTravelTimes) {
    struct TCase {
        int Depth;
        double Distance;
        bool Computed;
    } cases[] = {
        {150, 300, true}, {151, 300, false}, {-10, 300, false}, {10, 1969.95, true}, {10, 1971, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Depth << " km deep, " << c.Distance << " km away");
        float p = 0, s = 0;
        TDateTime pTime = 0, sTime = 0;
        EXPECT_EQ(
            EEWLocationToSec(FTable.get(), Origin, Now(), c.Depth, EastOf(c.Distance), p, s, pTime, sTime),
            c.Computed);
        if (!c.Computed) {
            EXPECT_EQ(p, -1);
            EXPECT_EQ(s, -1);
            EXPECT_EQ(sTime, 0); // a new report keeps SWaveReached 0
        } else {
            EXPECT_GT(s, p);
        }
    }
}

TEST_F(SojihyoTest, WaveFrontsAtTableTimesAreTheTableDistances) {
    float pDistance = 0, sDistance = 0;
    // EEWSecToDistance inverts the table: the P time at 650 km puts the P front at 650 km, and the
    // S time at 650 km puts the S front there.
    ASSERT_TRUE(EEWSecToDistance(FTable.get(), 90.248f, 0, pDistance, sDistance));
    EXPECT_NEAR(pDistance, 650, 0.5);
    ASSERT_TRUE(EEWSecToDistance(FTable.get(), 158.247f, 0, pDistance, sDistance));
    EXPECT_NEAR(sDistance, 650, 0.5);
    // Depth 150 uses the last column: 20.155 s is the P wave's arrival straight above.
    ASSERT_FALSE(EEWSecToDistance(FTable.get(), 20.155f, 150, pDistance, sDistance)); // S still below
    EXPECT_NEAR(pDistance, 0, 0.5);
}

TEST_F(SojihyoTest, WaveFrontsOutsideTheTable) {
    float pDistance = -1, sDistance = -1;
    // A depth beyond 150 km fails and sets both distances to 0.
    EXPECT_FALSE(EEWSecToDistance(FTable.get(), 30, 151, pDistance, sDistance));
    EXPECT_EQ(pDistance, 0);
    EXPECT_EQ(sDistance, 0);
    // Past the P wave's last time the front keeps moving out instead of jumping back to the start.
    ASSERT_TRUE(EEWSecToDistance(FTable.get(), 300, 0, pDistance, sDistance));
    EXPECT_GT(pDistance, 2000);
    EXPECT_LT(pDistance, 2600);
    EXPECT_GT(sDistance, 1000);
    EXPECT_LT(sDistance, 2000);
}

// GetShindo takes the epicentre, magnitude, depth, site and amplification. Its result never drops
// below 0, and a negative amplification also gives 0.
TEST_F(SojihyoTest, IntensityFollowsTheAttenuationRelation) {
    // Reference values computed in double precision from the relation.
    const TPointF site{139.6928f, 35.6896f};
    EXPECT_NEAR(GetShindo(TPointF{139.0f, 35.0f}, 6.5f, 20, site, 1.44f), 3.4671, 2e-3);
    EXPECT_NEAR(GetShindo(TPointF{142.9f, 38.1f}, 7.2f, 24, site, 1.44f), 2.2035, 2e-3);
    EXPECT_NEAR(HypocentralDistanceF(TPointF{139.0f, 35.0f}, 20, site), 100.9288, 0.01);
    // A small, distant earthquake gives 0, never a negative intensity.
    EXPECT_EQ(GetShindo(TPointF{137.2f, 37.5f}, 3.0f, 10, site, 1.44f), 0.0f);
    // The fixed amplification of the chart, and a useless one.
    EXPECT_FLOAT_EQ(GetShindoAtLocation(TPointF{139.0f, 35.0f}, site, 6.5f, 20),
                    GetShindo(TPointF{139.0f, 35.0f}, 6.5f, 20, site, 1.5f));
    EXPECT_EQ(GetShindo(TPointF{139.0f, 35.0f}, 6.5f, 20, site, -1.0f), 0.0f);
}

} // namespace
