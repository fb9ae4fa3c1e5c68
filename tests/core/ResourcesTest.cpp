/*
 * Checks the embedded data tables through the resource readers: each listed name yields bytes, two
 * binary tables have fixed sizes, the map bitmap decodes to its pixel size, and unknown or empty
 * names give empty data or no list.
 */
#include "core/Folders.h"

#include <gtest/gtest.h>

namespace {

TEST(ResourcesTest, EveryBuiltInTableIsEmbeddedUnderItsName) {
    // (The drill archive "EEWData" is optional; the training tests cover it.)
    const char* names[] = {"SpotList",    "PrefCode",    "PrefLabel",     "AreaCode_0", "AreaCode_1",
                           "AreaName",    "CityPos",     "Epicenter",     "TsunamiArea", "SojihyoData",
                           "EpicenterMesh", "MapData",   "MapPlates",     "WorldMap",   "TsunamiMap",
                           "TsunamiData", "PlatesDat"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // SCOPED_TRACE tags a failure with the table's name, so one missing table does not hide
        // the others.
        EXPECT_FALSE(ResourceData(QString::fromUtf8(name)).isEmpty());
    }
}

// 600 × 700 × 4 is 1,680,000 bytes exactly; one byte more or less would shift every offset read
// from the grid.
TEST(ResourcesTest, BinaryResourcesKeepTheirExactSize) {
    // The epicentre grid is read by byte offset: 600 rows of 700 four-byte cells.
    EXPECT_EQ(ResourceData(QStringLiteral("EpicenterMesh")).size(), 600 * 700 * 4);
    // The data length must be a whole multiple of 132 bytes.
    EXPECT_EQ(ResourceData(QStringLiteral("SojihyoData")).size() % 132, 0);
}

TEST(ResourcesTest, MapMasksDecode) {
    const std::unique_ptr<QImage> map = LoadBitmapFromResource(QStringLiteral("MapData"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->size(), QSize(960, 970));
}

TEST(ResourcesTest, UnknownNamesReadAsEmpty) {
    EXPECT_TRUE(ResourceData(QStringLiteral("NoSuchTable")).isEmpty());
    EXPECT_TRUE(ResourceData(QString()).isEmpty());
    // An unknown name gives no list at all (nullptr), not an empty one.
    EXPECT_EQ(LoadSListFromResource(QStringLiteral("NoSuchTable")), nullptr);
}

} // namespace
