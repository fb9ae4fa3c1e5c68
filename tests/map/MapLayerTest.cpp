/*
 * These tests check map rendering against the MapData bitmap, which sorts pixels into classes by
 * colour channel. SetUp loads that bitmap as RGB32 into FMask. FindPixel picks one pixel of each
 * class, and GradientEntry recomputes the expected colour for it, so each test compares MakeMap's
 * output with values worked out here. Further tests cover plate-line blending, the global map
 * layer's options and city labels, the world map, and map glyph sizes.
 */
#include "map/MapLayer.h"
#include "config/Options.h"
#include "core/Folders.h"
#include "core/Geodesy.h"
#include "map/MapGlyphs.h"
#include "support/TestEnv.h"

#include <QColor>

#include <cmath>
#include <memory>

namespace {

// A class is set only by which channels are non-zero (see FindPixel). Channel strength is used
// separately as a gradient index.
enum class TMaskClass { Sea, Japan, Foreign, Border };

// The first pixel of the mask of a class, found independently of the renderer.
QPoint FindPixel(const QImage& Mask, TMaskClass Class) {
    // The scan goes row by row, so the result is the topmost pixel, and the leftmost within that
    // row.
    for (int y = 0; y < Mask.height(); ++y)
        for (int x = 0; x < Mask.width(); ++x) {
            const QRgb p = Mask.pixel(x, y);
            const int r = qRed(p), g = qGreen(p), b = qBlue(p);
            switch (Class) {
            case TMaskClass::Sea:
                // Red is ignored here, but blue must be non-zero. So no Sea pixel can also match
                // Japan, Foreign or Border, which all need blue zero.
                if (b != 0 && g == 0) return {x, y};
                break;
            case TMaskClass::Japan:
                if (g != 0 && r == 0 && b == 0) return {x, y};
                break;
            case TMaskClass::Foreign:
                if (r != 0 && g == 0 && b == 0) return {x, y};
                break;
            case TMaskClass::Border:
                if (r != 0 && g != 0 && b == 0) return {x, y};
                break;
            }
        }
    // Callers check x() >= 0 before using the point, because FMask.pixel at (-1,-1) is outside the
    // image.
    return {-1, -1};
}

// Gradient entry i of C1 .. C2 as the map defines it.
QRgb GradientEntry(TAlphaColor C1, TAlphaColor C2, int I) {
    // This is linear interpolation rounded to nearest. With A=0x50 and B=0x1A, I=0 gives 0x50 and
    // I=255 gives 0x1A. qRgb drops both alphas, so the result is opaque.
    const auto mix = [I](int A, int B) { return static_cast<int>(std::lround(A + (B - A) * I / 255.0)); };
    return qRgb(mix(qRed(C1), qRed(C2)), mix(qGreen(C1), qGreen(C2)), mix(qBlue(C1), qBlue(C2)));
}

class MapLayerTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        std::unique_ptr<QImage> mask = LoadBitmapFromResource(QStringLiteral("MapData"));
        ASSERT_TRUE(mask);
        // RGB32 makes pixel() always return 0xFFRRGGBB, whatever the resource's stored format, so
        // MaskAt values compare directly with map pixels.
        FMask = mask->convertToFormat(QImage::Format_RGB32);
    }
    QRgb MaskAt(QPoint P) const { return FMask.pixel(P); }

    QImage FMask;
};

TEST_F(MapLayerTest, EachMaskClassTakesItsMonoOrGradientColour) {
    TDrawMapRec rec;
    rec.IsKenkyoDraw = false;
    struct TCase {
        const char* Name;
        TMaskClass Class;
        bool Mono;
    } cases[] = {
        {"sea mono", TMaskClass::Sea, true},         {"sea gradient", TMaskClass::Sea, false},
        {"japan mono", TMaskClass::Japan, true},     {"japan gradient", TMaskClass::Japan, false},
        {"foreign mono", TMaskClass::Foreign, true}, {"foreign gradient", TMaskClass::Foreign, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDrawMapRec r = rec;
        // All three mono flags switch together, but each case checks only its own class's pixel.
        r.IsSeaMono = r.IsJapanMono = r.IsForeignMono = c.Mono;
        r.SeaMono = 0xFF102030;
        r.JapanMono = 0xFF405060;
        r.ForeignMono = 0xFF708090;
        QImage map;
        ASSERT_TRUE(MakeMap(r, map));
        ASSERT_EQ(map.size(), QSize(BaseMapWidth, BaseMapHeight));
        const QPoint p = FindPixel(FMask, c.Class);
        ASSERT_GE(p.x(), 0);
        const QRgb m = MaskAt(p);
        QRgb expected = 0;
        switch (c.Class) {
        case TMaskClass::Sea:
            // The index is 255 minus the class channel. A mask blue of 255 gives entry 0, which is
            // SeaGrad1 exactly.
            expected = c.Mono ? r.SeaMono : GradientEntry(r.SeaGrad1, r.SeaGrad2, 255 - qBlue(m));
            break;
        case TMaskClass::Japan:
            expected = c.Mono ? r.JapanMono : GradientEntry(r.JapanGrad1, r.JapanGrad2, 255 - qGreen(m));
            break;
        default:
            expected = c.Mono ? r.ForeignMono : GradientEntry(r.ForeignGrad1, r.ForeignGrad2, 255 - qRed(m));
            break;
        }
        // Comparing HexArgb names makes a failure print readable colours rather than raw integers.
        EXPECT_EQ(QColor::fromRgba(map.pixel(p)).name(QColor::HexArgb),
                  QColor::fromRgba(expected).name(QColor::HexArgb));
    }
}

TEST_F(MapLayerTest, ForeignLandIsSeaWhenNotDrawnAndBordersBlendTowardsWhite) {
    TDrawMapRec rec;
    rec.IsForeignDraw = false;
    rec.IsJapanMono = true;
    rec.JapanMono = 0xFF204080;
    rec.KenkyoBlend = 0.5f;
    QImage map;
    ASSERT_TRUE(MakeMap(rec, map));
    const QPoint foreign = FindPixel(FMask, TMaskClass::Foreign);
    // SeaMono keeps its default here, so this passes only if hidden foreign land takes the sea's
    // mono value.
    EXPECT_EQ(map.pixel(foreign), rec.SeaMono) << "cleared to the sea's mono colour, nothing drawn over it";

    const QPoint border = FindPixel(FMask, TMaskClass::Border);
    // The blend weight is the border mask's red scaled by KenkyoBlend. Each channel then moves
    // towards 255 by that weight. With red 255, g=0.5, so 0x20 becomes lround(127.5+16)=144.
    const double g = qRed(MaskAt(border)) / 255.0 * 0.5;
    const auto blend = [g](int C) { return static_cast<int>(std::lround(g * 255 + C * (1 - g))); };
    EXPECT_EQ(map.pixel(border), qRgb(blend(0x20), blend(0x40), blend(0x80)));

    rec.IsKenkyoDraw = false;
    ASSERT_TRUE(MakeMap(rec, map));
    // Once the border layer is off, a border pixel shows the plain Japan colour.
    EXPECT_EQ(map.pixel(border), rec.JapanMono);
}

TEST_F(MapLayerTest, PlateLinesBlendWithTruncation) {
    std::unique_ptr<QImage> plates = LoadBitmapFromResource(QStringLiteral("MapPlates"));
    ASSERT_TRUE(plates);
    QPoint line(-1, -1);
    // The first plate pixel with red above 100 over sea (mask blue set, green zero) is taken. The
    // outer condition ends the row loop once one is found.
    for (int y = 0; y < plates->height() && line.x() < 0; ++y)
        for (int x = 0; x < plates->width(); ++x)
            if (qRed(plates->pixel(x, y)) > 100 && FindPixel(FMask, TMaskClass::Sea).x() >= 0 &&
                qBlue(MaskAt({x, y})) != 0 && qGreen(MaskAt({x, y})) == 0) {
                line = {x, y};
                break;
            }
    ASSERT_GE(line.x(), 0) << "a plate line over the sea";
    TDrawMapRec rec;
    rec.IsSeaMono = true;
    rec.SeaMono = 0xFF000000;
    rec.IsPlateLineDraw = true;
    rec.PlateLineBlend = 0.3f;
    QImage map;
    ASSERT_TRUE(MakeMap(rec, map));
    const double g = qRed(plates->pixel(line)) / 255.0 * 0.3;
    // This truncates instead of rounding. Red 255 gives 0.3*255=76.5, so 76 is expected, not 77.
    // The sea is black, so the line's grey adds to 0.
    const int v = static_cast<int>(g * 255);
    EXPECT_EQ(map.pixel(line), qRgb(v, v, v));
}

TEST_F(MapLayerTest, LayerUsesTheJapanMapOptionsAndDrawsCityLabels) {
    TOptions store;
    // Options is a global pointing at this local store. It is cleared again at the end of the
    // test.
    Options = &store;
    store.FOptionsJapanMap->SetIsSeaMono(true);
    store.FOptionsJapanMap->SetSeaMonoColor(0xFF001122);
    TMapLayer plain;
    // Constructing the first layer publishes it through the global MapLayer.
    EXPECT_EQ(MapLayer, &plain);
    EXPECT_TRUE(plain.Done());
    EXPECT_EQ(plain.JapanBitmap().pixel(FindPixel(FMask, TMaskClass::Sea)), 0xFF001122u);

    store.FOptionsLabelOnMap->SetEnabled(true);
    TMapLayer labelled;
    EXPECT_EQ(MapLayer, &plain) << "the first layer stays the published one";
    // 札幌 is enabled by default: its label starts at the city's point.
    const TPoint sapporo = LatLonToMonitorPoint(store.FOptionsLabelOnMap->CityPos(1));
    // This counts pixels in a 24×14 box from the city's monitor point that differ between the
    // unlabelled and labelled bitmaps.
    int changed = 0;
    for (int y = sapporo.Y; y < sapporo.Y + 14; ++y)
        for (int x = sapporo.X; x < sapporo.X + 24; ++x)
            changed += plain.JapanBitmap().pixel(x, y) != labelled.JapanBitmap().pixel(x, y);
    EXPECT_GT(changed, 10);
    // Otherwise the global would outlive the local store.
    Options = nullptr;
}

TEST_F(MapLayerTest, WorldMapHasItsOwnSizeMaskAndColours) {
    TMapLayer layer;
    QImage world;
    layer.DrawWorldMap(world);
    ASSERT_EQ(world.size(), QSize(WorldMapWidth, WorldMapHeight));
    std::unique_ptr<QImage> mask = LoadBitmapFromResource(QStringLiteral("WorldMap"));
    ASSERT_TRUE(mask);
    const QImage worldMask = mask->convertToFormat(QImage::Format_RGB32);
    // Without an option store the WorldMap defaults apply: both layers as gradients.
    const QPoint sea = FindPixel(worldMask, TMaskClass::Sea);
    // The world mask uses the green-only Japan class for all land.
    const QPoint land = FindPixel(worldMask, TMaskClass::Japan);
    ASSERT_GE(sea.x(), 0);
    ASSERT_GE(land.x(), 0);
    // These constants are the world map's default sea and land gradient ends.
    EXPECT_EQ(world.pixel(sea), GradientEntry(0xFF50A0FF, 0xFF1A54FF, 255 - qBlue(worldMask.pixel(sea))));
    EXPECT_EQ(world.pixel(land), GradientEntry(0xFF26733E, 0xFF002402, 255 - qGreen(worldMask.pixel(land))));
}

TEST(MapGlyphsTest, EveryGlyphExistsAtTheDrawnAndOtherSizes) {
    for (int index : {1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 48, 49, 59}) {
        SCOPED_TRACE(index);
        for (int size : {16, 24, 20, 64}) {
            const QImage glyph = MapGlyph(index, size);
            ASSERT_FALSE(glyph.isNull());
            EXPECT_EQ(glyph.size(), QSize(size, size));
        }
    }
    // The index and size are each outside the values tested above, and both give a null image.
    EXPECT_TRUE(MapGlyph(10, 16).isNull());
    EXPECT_TRUE(MapGlyph(1, 0).isNull());
    // Intensity glyphs are opaque in the middle, in their class colour around the text.
    EXPECT_EQ(qAlpha(MapGlyph(5, 16).pixel(8, 8)), 255);
    // The corner of a 24-px glyph lies outside the opaque middle, so it shows the class colour.
    EXPECT_EQ(MapGlyph(9, 24).pixel(3, 3), 0xFFB40068u) << "class 7";
}

} // namespace
