#include "support/TestEnv.h"

#include "map/PlateCrossSection.h"

#include "core/Folders.h"
#include "core/Geodesy.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <thread>

namespace {

class PlateCrossSectionTest : public TTolvoTest {};

TPlates Cell(int X, int Y, float Pacific, float Philippines, float Bearing = 0) {
    TPlates c;
    c.APoint = {X, Y};
    // The cell's own place, from the grid's projection inverted well enough by a search.
    c.LonLat = {static_cast<float>(134.0 + (X * 5 - 1025) / (90.2918014526367 * 0.709505)), 36.472f};
    c.Depth = {Pacific, Philippines};
    c.Bearing = {Bearing, Bearing};
    return c;
}

TEST_F(PlateCrossSectionTest, GridProjection) {
    EXPECT_EQ(PlateGridPoint({134.0f, 36.472f}), (TPoint{1025, 1197}));
    TPlateRequestRec r;
    r.LonLat = {134.0f, 36.472f};
    TPlateGrid empty;
    FindNearestPoint(empty, r);
    EXPECT_EQ(r.CoordPoint, (TPoint{1025, 1197}));
    EXPECT_EQ(r.Distance, -1);
    r.LonLat = {100.0f, 10.0f}; // far outside the grid
    FindNearestPoint(empty, r);
    EXPECT_EQ(r.Distance, -1);
}

TEST_F(PlateCrossSectionTest, NearestPlateAndTies) {
    struct TCase {
        float Pacific, Philippines;
        int Depth;
        TSelectedPlate Plate;
        int Distance;
    };
    const TCase cases[] = {
        {60, 0, 50, TSelectedPlate::spPacific, 10},
        {0, 40, 50, TSelectedPlate::spPhilippines, 10},
        {60, 40, 50, TSelectedPlate::spPhilippines, 10}, // equal distances: the Philippine Sea plate
        {58, 40, 50, TSelectedPlate::spPacific, 8},
        {60, PlateNoValue, 50, TSelectedPlate::spPacific, 10}, // -9999 takes part but is never nearest
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pacific) + "/" + std::to_string(c.Philippines));
        TPlateGrid grid;
        grid.Set(Cell(205, 239, c.Pacific, c.Philippines));
        TPlateRequestRec r;
        r.LonLat = grid.At(205, 239)->LonLat;
        r.Depth = c.Depth;
        FindNearestPoint(grid, r);
        EXPECT_EQ(r.SelectedPlate, c.Plate);
        EXPECT_EQ(r.Distance, c.Distance);
    }
}

// A straight section along +X: the walk goes on over cells without a value and stops at the first
// cell 15 km deep or less; backwards it stops where the cells end.
TEST_F(PlateCrossSectionTest, SectionWalk) {
    TPlateGrid grid;
    const int cy = 239;
    grid.Set(Cell(200, cy, 40, 0));
    grid.Set(Cell(201, cy, 30, 0));
    grid.Set(Cell(202, cy, 50, 0));
    grid.Set(Cell(203, cy, PlateNoValue, 0));
    grid.Set(Cell(204, cy, 70, 0));
    grid.Set(Cell(205, cy, 80, 0));
    grid.Set(Cell(206, cy, 12, 0));
    grid.Set(Cell(207, cy, 90, 0));
    TPlateRequestRec r;
    r.CoordPoint = {200 * 5 + 2, cy * 5 + 2};
    r.SelectedPlate = TSelectedPlate::spPacific;
    std::vector<int> indices, depths;
    for (const TPointListRec& s : SectionSamples(grid, r)) {
        indices.push_back(s.Index);
        depths.push_back(s.Depth);
    }
    // Steps of 7.5 px: cells 201 (x 1007), 203 (1015), 204 (1022), 206 (1030: 12 km, stop).
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(depths, (std::vector<int>{30, -9999, 70, 40}));
    // Shallow at the epicentre: no section.
    r.CoordPoint = {206 * 5, cy * 5};
    EXPECT_TRUE(SectionSamples(grid, r).empty());
    EXPECT_TRUE(DrawCrossSection(grid, r).isNull());
}

// Off Miyagi, 50 km deep, on the real plate geometry: the Pacific plate, its section dipping west.
TEST_F(PlateCrossSectionTest, OffMiyagiOnTheRealGeometry) {
    TPlateGrid grid;
    grid.Load();
    ASSERT_EQ(grid.Count(), ResourceData(QStringLiteral("PlatesDat")).size() / 28); // one cell per record
    TPlateRequestRec r;
    r.LonLat = {142.0f, 38.3f};
    r.Depth = 50;
    r.ImageSize = {420, 300};
    FindNearestPoint(grid, r);
    EXPECT_EQ(r.SelectedPlate, TSelectedPlate::spPacific);
    EXPECT_GE(r.Distance, 0);
    EXPECT_LE(r.Distance, 30);
    const QImage image = DrawCrossSection(grid, r);
    ASSERT_EQ(image.size(), QSize(420, 300));
    EXPECT_EQ(image.pixel(200, 290), 0xFF303030u);
    // The section's white samples: deeper (lower) towards the left.
    int leftWhite = -1, rightWhite = -1;
    for (int y = 0; y < image.height(); ++y) {
        if (leftWhite < 0 && image.pixel(40, y) == 0xFFFFFFFFu) leftWhite = y;
        if (rightWhite < 0 && image.pixel(300, y) == 0xFFFFFFFFu) rightWhite = y;
    }
    ASSERT_GE(leftWhite, 0);
    ASSERT_GE(rightWhite, 0);
    EXPECT_GT(leftWhite, rightWhite);
    EXPECT_TRUE(image.save(QDir(FHome.path()).filePath(QStringLiteral("plate.png"))));
    EXPECT_EQ(PlateName(r.SelectedPlate), QStringLiteral("太平洋プレート"));
}

TEST_F(PlateCrossSectionTest, BrokenDataIsLoggedAndKeepsWhatCameBefore) {
    TPlateGrid grid;
    QByteArray data(28, '\0');
    data[0] = 5;
    data.append(QByteArray(10, '\x01'));
    grid.Load(data);
    EXPECT_EQ(grid.Count(), 1);
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TPlateCrossSection.LoadData")));
}

// The thread: a request from the queue comes back on the main thread with the image; one without a
// plate never does.
TEST_F(PlateCrossSectionTest, ThreadServesTheQueue) {
    TPlateCrossSection plates;
    int results = 0;
    QSize size;
    auto request = [&](float Lon, float Lat) {
        auto r = std::make_unique<TPlateRequestRec>();
        r->LonLat = {Lon, Lat};
        r->Depth = 50;
        r->ImageSize = {200, 120};
        r->ResultProc = [&](const QImage* Bitmap, int, TSelectedPlate) {
            ++results;
            size = Bitmap->size();
        };
        return r;
    };
    auto none = request(100.0f, 10.0f);
    auto miyagi = request(142.0f, 38.3f);
    ASSERT_TRUE(PushThreadList(PlateRequestQueue.get(), none, PlateRequestQueueTag));
    ASSERT_TRUE(PushThreadList(PlateRequestQueue.get(), miyagi, PlateRequestQueueTag));
    plates.Start();
    for (int i = 0; i < 3000 && (results == 0 || ThreadListCount(PlateRequestQueue.get()) > 0); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(results, 1);
    EXPECT_EQ(size, QSize(200, 120));
}

} // namespace
