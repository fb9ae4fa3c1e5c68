/*
 * Checks how reports become pictures. The tsunami map paints each coast from its area mask in the
 * colour of its warning kind, and the intensity map places glyphs taken from a real report's tree.
 * The epicentre and world maps, the world projection and the search for a free label corner are
 * tested on their own. The fixture loads the area code list before each test and resets reference
 * data after it, so lookups by name and by code see the tables. Drawn maps are saved under the
 * test home folder.
 */
#include "JmaTestSupport.h"

#include "info/CreateShindoImage.h"
#include "info/JmaParse.h"
#include "info/JmaView.h"
#include "info/TsunamiMap.h"

#include "core/ReferenceData.h"
#include "core/StrUtils.h"
#include "map/MapGlyphs.h"
#include "map/MapLayer.h"

#include <QDir>
#include <QImage>

#include <cmath>

#include <cstring>

namespace {

class TJmaMapTest : public TJmaTest {
protected:
    void SetUp() override {
        TJmaTest::SetUp();
        LoadAreaCodeList();
    }
    void TearDown() override {
        ResetReferenceData();
        TJmaTest::TearDown();
    }

    // The area is looked up by code and is null for a code the table lacks; the last number is the
    // item's value. Rec.TsunamiAreaList must already exist.
    static void AddItem(TJmaRec& Rec, int Code, const QString& Kind, int Value) {
        Rec.TsunamiAreaList->Items.push_back({FindTsunamiArea(Code), Kind, Code, 0, Value, {}});
    }
    // A pixel of an area fully covered by its mask.
    static TPoint CoveredPixel(int Code) {
        // Bytes holds one mask byte per pixel of ARect, row by row with both edges inclusive, so k
        // advances on every x. Returns (-1, -1) for an unknown code or for a mask with no 255
        // byte, and callers catch that with ASSERT_GE.
        const TTsunamiArea* a = FindTsunamiArea(Code);
        if (!a) return {-1, -1};
        qsizetype k = 0;
        for (int y = a->ARect.Top; y <= a->ARect.Bottom; ++y)
            for (int x = a->ARect.Left; x <= a->ARect.Right; ++x, ++k)
                if (static_cast<std::uint8_t>(a->Bytes[k]) == 255) return {x, y};
        return {-1, -1};
    }
};

TEST_F(TJmaMapTest, KindColours) {
    const TTsunamiMapColors c;
    struct TCase {
        const char16_t* Kind;
        TAlphaColor Color;
    };
    // A kind with text after 大津波警報 keeps the major warning colour; 警報解除 and the empty kind give 0,
    // which is no colour.
    for (const TCase& t :
         {TCase{u"大津波警報", c.OtsunamiColor}, TCase{u"大津波警報：発表", c.OtsunamiColor},
          TCase{u"津波警報", c.KehoColor}, TCase{u"津波注意報", c.ChuiColor},
          TCase{u"津波予報（若干の海面変動）", c.YohoColor}, TCase{u"警報解除", 0}, TCase{u"", 0}})
        EXPECT_EQ(TsunamiKindColor(QString::fromUtf16(t.Kind), c), t.Color)
            << QString::fromUtf16(t.Kind).toStdString();
}

TEST_F(TJmaMapTest, WarnedCoastsInTheirColours) {
    TTsunamiMap map;
    TJmaRec rec;
    rec.ReportType = TReportType::rtTsunamiKeiho;
    rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    AddItem(rec, 210, QStringLiteral("大津波警報"), 91);
    AddItem(rec, 220, QStringLiteral("津波警報"), 71);
    AddItem(rec, 250, QStringLiteral("津波注意報"), 51);
    AddItem(rec, 802, QStringLiteral("津波予報（若干の海面変動）"), 30);
    QImage bitmap(ShindoMapWidth, ShindoMapHeight, QImage::Format_ARGB32_Premultiplied);
    const TRect r = map.DrawNow(&rec, bitmap);
    ASSERT_FALSE(r.IsEmpty());
    const TTsunamiMapColors c;
    struct TArea {
        int Code;
        TAlphaColor Color;
    };
    // Each area's first full pixel must show its kind's colour on the map and, doubled, inside the
    // returned rectangle. The +1 tests the far pixel of the 2 × 2 block, so a mask pixel at (400,
    // 300) is read at (801, 601).
    for (const TArea& a : {TArea{210, c.OtsunamiColor}, TArea{220, c.KehoColor}, TArea{250, c.ChuiColor},
                           TArea{802, c.YohoColor}}) {
        SCOPED_TRACE(a.Code);
        const TPoint p = CoveredPixel(a.Code);
        ASSERT_GE(p.X, 0);
        EXPECT_EQ(map.Map().pixel(p.X, p.Y), a.Color);
        EXPECT_GE(p.X * 2, r.Left);
        EXPECT_LE(p.X * 2, r.Right);
        EXPECT_GE(p.Y * 2, r.Top);
        EXPECT_LE(p.Y * 2, r.Bottom);
        // The drawn bitmap is the map at twice its size.
        EXPECT_EQ(bitmap.pixel(p.X * 2 + 1, p.Y * 2 + 1), a.Color);
    }
    // Open sea keeps the sea colour.
    EXPECT_EQ(map.Map().pixel(900, 900), c.SeaMonoColor);
    EXPECT_TRUE(bitmap.save(QDir(FHome.path()).filePath(QStringLiteral("tsunami.png"))));
}

// 12345 has no area and 警報解除 has no colour, so nothing is painted: the rectangle is empty and the
// fill stays. A null record and a record without an area list also return empty.
TEST_F(TJmaMapTest, NothingKnownDrawsNothing) {
    TTsunamiMap map;
    TJmaRec rec;
    rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    AddItem(rec, 12345, QStringLiteral("津波警報"), 71);
    AddItem(rec, 210, QStringLiteral("警報解除"), 70);
    QImage bitmap(8, 8, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(0xFF123456);
    EXPECT_TRUE(map.DrawNow(&rec, bitmap).IsEmpty());
    EXPECT_EQ(bitmap.pixel(3, 3), 0xFF123456u);
    EXPECT_TRUE(map.DrawNow(nullptr, bitmap).IsEmpty());
    TJmaRec quake;
    EXPECT_TRUE(map.DrawNow(&quake, bitmap).IsEmpty());
}

// An area touching the right edge: the rectangle is grown by 16, clipped to the map and doubled.
TEST_F(TJmaMapTest, AreaAtTheEdgeIsClippedAndDoubled) {
    TTsunamiMap map;
    QByteArray data;
    // As the expected rectangle reads it, this is code 802 with left 950, top 10, right 959 and
    // bottom 20, then 10 × 11 = 110 mask bytes. Grown by 16 and doubled: left 934 gives 1868, top
    // −6 clips to 0, bottom 36 gives 72, and right 975 clips to 959, giving 1918.
    const qint32 head[6] = {802, 950, 10, 959, 20, 10 * 11};
    data.append(reinterpret_cast<const char*>(head), sizeof head);
    data.append(QByteArray(10 * 11, '\xFF'));
    LoadTsunamiData(data);
    TJmaRec rec;
    rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    AddItem(rec, 802, QStringLiteral("津波注意報"), 51);
    QImage bitmap(ShindoMapWidth, ShindoMapHeight, QImage::Format_ARGB32_Premultiplied);
    const TRect r = map.DrawNow(&rec, bitmap);
    EXPECT_EQ(r, (TRect{(950 - 16) * 2, 0, 1918, (20 + 16) * 2}));

    // Broken records stop the reading with a log line; nothing outside the map is ever taken.
    const qint32 bad[6] = {210, 950, 10, 970, 20, 21 * 11};
    // The right edge 970 lies past column 959, with 21 × 11 bytes to match. The load must stop
    // there and leave area 210's rectangle as it was.
    QByteArray broken(reinterpret_cast<const char*>(bad), sizeof bad);
    broken.append(QByteArray(21 * 11, '\x01'));
    const TRect before = FindTsunamiArea(210)->ARect;
    LoadTsunamiData(broken);
    EXPECT_EQ(FindTsunamiArea(210)->ARect, before);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TTsunamiMap.LoadData")));
}

TEST_F(TJmaMapTest, IntensityMapOfTheRealReport) {
    const QString text = Fixture(QStringLiteral("quake/20260728163148_20260728162718_VXSE5k_1.json"));
    if (text.isEmpty()) GTEST_SKIP() << "no fixtures";
    TJmaRec rec;
    ASSERT_TRUE(FillJmaDetails(rec, text));
    std::vector<TShindListRec> list;
    // Each level-2 tree node becomes a row with its glyph index and name. The extra row names an
    // area no table holds and is only logged.
    for (const TShindoTreeNode& n : BuildShindoTree(rec.Intensity))
        if (n.Level == 2) list.push_back({n.ImageIndex, {}, {}, n.Text});
    list.push_back({4, {}, {}, QStringLiteral("どこにもない地方")});
    TCreateShindoImage image;
    image.Start(TDrawMapRec{});
    QImage bitmap;
    TRect r;
    TLabelPosition label = TLabelPosition::lpNone;
    ASSERT_TRUE(image.DrawNow(list, TPointF{130.7f, 32.6f}, bitmap, r, label, false));
    EXPECT_EQ(bitmap.size(), QSize(ShindoMapWidth, ShindoMapHeight));
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoInfo.log")).contains(QStringLiteral("Not Found!: どこにもない地方")));

    // The 7 of 熊本県熊本 lies on top at its area's point, inside the drawn part.
    const auto kumamoto = std::find_if(AreaCodeList.begin(), AreaCodeList.end(), [](const TAreaCode& A) {
        return A.AreaName == QStringLiteral("熊本県熊本");
    });
    ASSERT_NE(kumamoto, AreaCodeList.end());
    const TPoint p = kumamoto->DispXY;
    EXPECT_GT(p.X, r.Left);
    EXPECT_LT(p.X, r.Right);
    EXPECT_GT(p.Y, r.Top);
    EXPECT_LT(p.Y, r.Bottom);
    // The 24-pixel glyph is centred on the area point, so bitmap column p.X − 12 + 3 on row p.Y
    // matches glyph pixel (3, 12). The base map at half scale, (p.X − 9) / 2, differs there, which
    // shows the glyph is drawn on top.
    const QImage glyph = MapGlyph(9, 24).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(bitmap.pixel(p.X - 12 + 3, p.Y), glyph.pixel(3, 12));
    EXPECT_NE(bitmap.pixel(p.X - 12 + 3, p.Y), image.MapBitmap().pixel((p.X - 9) / 2, p.Y / 2));
    // Kyushu to Kinki fill the drawn part; the unknown area does not pull it to the map's corner.
    EXPECT_GT(r.Width(), 256);
    EXPECT_LT(r.Top, p.Y - 200);
    EXPECT_GT(r.Left, 0);
    EXPECT_TRUE(bitmap.copy(r.Left, r.Top, r.Width(), r.Height())
                    .save(QDir(FHome.path()).filePath(QStringLiteral("shindo.png"))));
}

TEST_F(TJmaMapTest, EpicentreOnlyAndWorldMap) {
    TCreateShindoImage image;
    image.Start(TDrawMapRec{});
    std::vector<TShindListRec> none;
    QImage bitmap;
    TRect r;
    TLabelPosition label = TLabelPosition::lpNone;
    // With no rows, the map frames the epicentre alone in a 256 × 256 rectangle.
    ASSERT_TRUE(image.DrawNow(none, TPointF{142.0f, 38.3f}, bitmap, r, label, false));
    EXPECT_EQ(r.Width(), 256);
    EXPECT_EQ(r.Height(), 256);
    EXPECT_NE(label, TLabelPosition::lpNone); // one mark leaves the corners free
    // Outside the Japan map there is no epicentre map.
    EXPECT_FALSE(image.DrawNow(none, TPointF{-70.4f, -15.0f}, bitmap, r, label, false));

    int drawn = 0;
    image.SetWorldMapDrawer([&](QImage& Out) {
        ++drawn;
        Out = QImage(1440, 932, QImage::Format_ARGB32_Premultiplied);
        Out.fill(0xFF0000FF);
    });
    image.SetBoxSize({200, 150});
    // The world drawer's 1440 × 932 image becomes the bitmap, and the 200 × 150 box comes back
    // doubled as 400 × 300.
    ASSERT_TRUE(image.DrawNow(none, TPointF{-70.4f, -15.0f}, bitmap, r, label, true));
    EXPECT_EQ(bitmap.size(), QSize(1440, 932));
    EXPECT_EQ(r.Width(), 400);
    EXPECT_EQ(r.Height(), 300);
    const TPoint p = LatLonToWorldMapPoint(-70.4, -15.0);
    EXPECT_NE(bitmap.pixel(p.X, p.Y), 0xFF0000FFu); // the epicentre mark
    // At latitude −60 the call fails, and the drawer has run only once over both world-map calls.
    EXPECT_FALSE(image.DrawNow(none, TPointF{-70.4f, -60.0f}, bitmap, r, label, true));
    EXPECT_EQ(drawn, 1);
}

TEST(WorldMapPointTest, Projection) {
    // Longitude 150 falls on column 720 of the 1440-wide map. Longitude −30 lies 180 degrees west
    // of it, left of column 0, and wraps by 1440. Each pair of rows for ±lat sums to 1324, so the
    // map mirrors about row 662; latitudes 84 and −56 give (0, 0).
    EXPECT_EQ(LatLonToWorldMapPoint(150, 0).X, 720);
    // West of the map's left edge the longitude wraps round.
    EXPECT_EQ(LatLonToWorldMapPoint(-30, 0).X, static_cast<int>(std::lround(-180 * 4.008703 + 720)) + 1440);
    for (double lat : {10.0, 35.7, 55.0}) {
        SCOPED_TRACE(lat);
        EXPECT_EQ(LatLonToWorldMapPoint(139.7, lat).Y + LatLonToWorldMapPoint(139.7, -lat).Y, 1324);
    }
    EXPECT_GT(LatLonToWorldMapPoint(139.7, 10).Y, LatLonToWorldMapPoint(139.7, 35.7).Y);
    EXPECT_EQ(LatLonToWorldMapPoint(139.7, 84), (TPoint{0, 0}));
    EXPECT_EQ(LatLonToWorldMapPoint(139.7, -56), (TPoint{0, 0}));
}

TEST(LabelCornerTest, FirstFreeCornerInOrder) {
    const TLabelMetrics m{20, 5, 10};
    QImage bitmap(100, 100, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    const TRect r{10, 10, 90, 90};
    struct TCase {
        std::vector<QPoint> Marks;
        TLabelPosition Expected;
    };
    // Corners are tried in the order left-top, right-top, bottom-right, bottom-left. Each case
    // adds a mark inside the block of the corner the previous case returned, until no corner is
    // free.
    const TCase cases[] = {
        {{}, TLabelPosition::lpLeftTop},
        {{{30, 20}}, TLabelPosition::lpRightTop}, // inclusive bounds
        {{{10, 10}, {90, 10}}, TLabelPosition::lpBottomRight},
        {{{10, 10}, {90, 10}, {70, 80}}, TLabelPosition::lpBottomLeft},
        {{{10, 10}, {90, 10}, {70, 80}, {30, 90}}, TLabelPosition::lpNone},
    };
    for (const TCase& c : cases) {
        // A copy per case keeps marks from carrying over to the next case.
        QImage b = bitmap;
        for (const QPoint& p : c.Marks)
            b.setPixel(p, 0xFF000000);
        EXPECT_EQ(BitmapRectIsEmpty(b, r, m), c.Expected) << c.Marks.size();
    }
    // A block reaching past the bitmap is not free.
    EXPECT_EQ(BitmapRectIsEmpty(bitmap, TRect{-5, -5, 10, 10}, m), TLabelPosition::lpNone);
}

} // namespace
