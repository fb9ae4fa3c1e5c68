/*
 * Unit tests of TColorScale. Grey and transparent colours have no value, each table colour maps
 * back to its own index, and the nearest match breaks ties toward the lower index. Indices outside
 * the table give colour 0 and log an error.
 */
#include "support/TestEnv.h"

#include "monitor/ColorScale.h"

#include <gtest/gtest.h>

namespace {

class ColorScaleTest : public TTolvoTest {};

TEST_F(ColorScaleTest, GreyBlackWhiteAndTransparentHaveNoValue) {
    const TColorScale scale;
    // All five colours have equal RGB channels, including fully transparent white, so IsGray
    // ignores alpha when it decides.
    for (TAlphaColor color : {0xFF000000u, 0xFFFFFFFFu, 0x00000000u, 0xFF808080u, 0x00FFFFFFu}) {
        SCOPED_TRACE(color);
        EXPECT_TRUE(TColorScale::IsGray(color));
        EXPECT_EQ(scale.ColorToNearestIndex(color), TColorScale::NoValue);
    }
    EXPECT_FALSE(TColorScale::IsGray(0xFF0000CDu));
}

TEST_F(ColorScaleTest, EveryTableColourMapsToItsOwnIndex) {
    const TColorScale scale;
    for (int i = 0; i < TColorScale::Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scale.ColorToNearestIndex(scale.IndexToColor(i)), i);
        // Distance against a colour's own index must be exactly zero, for every entry up to Count.
        EXPECT_FLOAT_EQ(scale.Distance(scale.IndexToColor(i), i), 0.0f);
    }
}

TEST_F(ColorScaleTest, NearColoursAndTiesFallToTheLowerIndex) {
    const TColorScale scale;
    struct TCase {
        TAlphaColor Color;
        int Index;
    } const cases[] = {
        {0xFF0008D3, 0},  // 0004D2 and 000CD4 are both sqrt(17) away
        {0xFFF10000, 89}, // F20000 and F00000 both 1 away
        {0xFF0000CD, 0},  // the quiet stations' colour of the real images, 6.4 from index 0
        {0xFF00CF8B, 19}, // quantised acmap_s low range
        {0x000004D2, 0},  // alpha plays no part
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Color);
        EXPECT_EQ(scale.ColorToNearestIndex(c.Color), c.Index);
    }
    // This confirms the tie is real: both indices are equally far, so only the lower-index rule
    // decides the result of 0.
    EXPECT_FLOAT_EQ(scale.Distance(0xFF0008D3, 0), scale.Distance(0xFF0008D3, 1));
}

TEST_F(ColorScaleTest, IndexOutsideTheTable) {
    const TColorScale scale;
    // Indices 255, -1 and 100 all fall outside 0..99 and give 0 rather than a colour.
    EXPECT_EQ(scale.IndexToColor(255), 0u);
    EXPECT_EQ(scale.IndexToColor(-1), 0u);
    EXPECT_EQ(scale.IndexToColor(100), 0u);
    EXPECT_EQ(scale.IndexToColor(0), 0xFF0004D2u);
    EXPECT_EQ(scale.IndexToColor(99), 0xFF990000u);
    // Distance with an index outside the table returns 0 and writes an entry naming
    // TColorScale.Distance to TolvoError.log, which the next line checks.
    EXPECT_FLOAT_EQ(scale.Distance(0xFF123456u, 100), 0.0f);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TColorScale.Distance")));
}

} // namespace
