/*
 * Drives TLayerCtrl, which composes the monitor map, with no threads or network. A recording view
 * stands in for the window and the intensity panel, every HTTP request fails at once, and a
 * counting panel takes the EEW panel's place. Tests take station lists from the shared pool, fill
 * in scales and colours, and hand them over through DrawQueue or ResultQueue. They call OnTimer
 * for a pass and move the test clock with FClock between passes. Then they compare KyoshinBitmap
 * (stations over the base map), Bitmap (the composed map) and MainBitmap (the window's view) with
 * the base map.
 */
#include "map/LayerCtrl.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Geodesy.h"
#include "core/ReferenceData.h"
#include "eew/EEWState.h"
#include "map/MapGlyphs.h"
#include "monitor/ColorScale.h"
#include "monitor/KyoshinShindo.h"
#include "monitor/MonitorShared.h"
#include "support/Pump.h"
#include "support/TestEnv.h"

#include <QColor>
#include <QPainter>

#include <map>
#include <memory>
#include <vector>

namespace {

// Records what the layer controller shows.
class TRecordingView final : public TLayerView, public TShindoPanelView {
public:
    void SetIndexName(const QString& Text, TAlphaColor Color) override {
        IndexName = Text;
        IndexColor = Color;
    }
    void SetMonitorTime(const QString& Text) override { MonitorTime = Text; }
    void SetDataFlow(const TDataFlow& Flow) override { Flows.push_back(Flow); }
    void SetScaleImage(const QImage& Image) override {
        Scale = Image;
        ++ScaleUpdates;
    }
    void SetLocationGlyph(int ImageIndex, const QString& Hint) override {
        LocationGlyph = ImageIndex;
        LocationHint = Hint;
    }
    void RepaintMap(const QRegion& Region) override {
        ++Repaints;
        Repainted = Region;
    }
    bool MapShown() const override { return Shown; }
    void MapViewChanged(TMapView View) override { Views.push_back(View); }
    void ShowEEWBase(bool Visible) override { EEWBase = Visible; }
    void SetPanelPositionEEW(TPointF) override {}
    void SetPanelPositionNormal(TMapView) override {}
    void PopupNow(bool, TPopupSender) override {}
    void PlateResultEEW(const QImage*, int, TSelectedPlate) override {}

    void SetTime(const QString& Text) override { Time = Text; }
    // A change is counted only when the new row differs from the stored one, so setting a row to
    // what it already shows leaves RowChanges as it was. Row must be below 8, the size of Rows,
    // because operator[] is unchecked.
    void SetRow(int Row, int ImageIndex, const QString& Area, const QString& Cities) override {
        const TRow row{ImageIndex, Area, Cities};
        if (row.Glyph != Rows[Row].Glyph || row.Area != Rows[Row].Area || row.Cities != Rows[Row].Cities)
            ++RowChanges;
        Rows[Row] = row;
    }
    void SetPanelHeight(int Height) override { PanelHeight = Height; }
    TRect PanelBounds() const override { return {600, 400, 860, 500}; }
    int TimeSliderPanelHeight() const override { return SliderHeight; }

    struct TRow {
        int Glyph = -1;
        QString Area;
        QString Cities;
    };
    // Rows set to something other than they showed (in the window, each is a repaint or a new
    // layout).
    int RowChanges = 0;
    QString IndexName;
    TAlphaColor IndexColor = 0;
    std::vector<TDataFlow> Flows;
    QString MonitorTime;
    QImage Scale;
    int ScaleUpdates = 0;
    // -2 differs from the -1 the controller sends when no station is fresh, so a view that was
    // never told anything can be told apart.
    int LocationGlyph = -2;
    QString LocationHint;
    int Repaints = 0;
    QRegion Repainted;
    // Shown is what MapShown reports; tests turn it off to act as a window that is hidden.
    bool Shown = true;
    std::vector<TMapView> Views;
    bool EEWBase = false;
    QString Time;
    // Each of the eight rows starts with glyph -1 and empty texts, as a cleared row does.
    std::array<TRow, 8> Rows{};
    int PanelHeight = 0;
    int SliderHeight = 0;
};

// Every request fails at once: nothing leaves the machine.
class TNoHttp final : public TKyoshinHttp {
public:
    int Head(const QString&) override { return 0; }
    int Get(const QString&, QByteArray&) override { return 0; }
};

// Counts what reaches the EEW panel; it shows the events it was given, one frame each.
class TCountingPanel final : public TEEWPanelLink {
public:
    void AddEEWRec(const TEEWRec& Rec) override { ++Added[Rec.ReportID]; }
    // Takes ownership only for a report ID it was already given. For any other ID it returns false
    // and leaves Rec with the caller.
    bool UpdateAlarmBox(std::unique_ptr<TAlarmListRec>& Rec) override {
        if (!Added.count(Rec->ReportID)) return false;
        AlarmLists.push_back(std::move(Rec));
        return true;
    }
    // Records the report number of each capture, in order.
    void DoCapture(const TEEWRec& Rec) override { Captured.push_back(Rec.HoCount); }
    std::map<QString, int> Added;
    std::vector<std::unique_ptr<TAlarmListRec>> AlarmLists;
    std::vector<int> Captured;
};

class LayerCtrlTest : public TTolvoTest {
protected:
    // Options is a global pointer that the controller reads. For the test's lifetime it points at
    // the fixture's own TOptions, and global monitor, layer and EEW state is reset before any
    // controller exists.
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetMonitorState();
        ResetLayerState();
        ResetEEWState();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        FMap = std::make_unique<TMapLayer>();
    }
    // The controller is destroyed first, then the map. Options is set to null before the TOptions
    // it points at is freed, so the global never refers to freed memory.
    void TearDown() override {
        FLayer.reset();
        FMap.reset();
        Options = nullptr;
        FOptions.reset();
        ResetMonitorState();
        ResetLayerState();
        ResetEEWState();
        ResetReferenceData();
        TTolvoTest::TearDown();
    }
    // No pipeline thread is started and no EEW retrieval is created, so a test controls every pass
    // itself. LayerTimer makes the controller run its own timer, for the test that pumps the event
    // loop.
    void Make(TEEWPanelLink* Panel = nullptr, bool LayerTimer = false) {
        TLayerCtrlSetup setup;
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 2;
        setup.Pipeline.AccessSetup.HttpFactory = [](int) { return std::make_unique<TNoHttp>(); };
        setup.View = &FView;
        setup.EEWPanel = Panel;
        setup.CreateEEW = false;
        setup.StartTimer = LayerTimer;
        FLayer = std::make_unique<TLayerCtrl>(setup);
        // The recording view also serves as the intensity panel's view.
        FLayer->AddShindoCtrls(&FView);
    }
    // A list from the pool in which no station has a value yet.
    std::unique_ptr<TKyoshinList> TakeList(TKyoshinIndex Kind) {
        // A list taken here must go back through Draw, where the controller returns it, or through
        // ReturnToPool.
        std::unique_ptr<TKyoshinList> list = PopThreadList(&KyoshinListPool);
        EXPECT_TRUE(list);
        if (!list) return list;
        for (auto& rec : *list) {
            rec->KMIndex = Kind;
            rec->DateTime = NowJST();
            // NoValue as scale, 0 as noise-reduced scale and colour 0 leave every station undrawn
            // until a test sets one.
            rec->Scale = TColorScale::NoValue;
            rec->NRScale = 0;
            rec->Color = 0;
        }
        return list;
    }
    void Draw(std::unique_ptr<TKyoshinList>& List) {
        // On success PushThreadList takes the list and leaves List null. The same call then draws
        // it through OnTimer.
        ASSERT_TRUE(PushThreadList(DrawQueue.get(), List, DrawQueueTag));
        FLayer->OnTimer();
    }
    void PushResult(std::unique_ptr<TListRec> Rec) {
        ASSERT_TRUE(PushThreadList(ResultQueue.get(), Rec, ResultQueueTag));
    }
    // Stations at least Spacing pixels apart from each other, well inside the map.
    static std::vector<int> Spread(const TKyoshinList& List, int Count, int Spacing) {
        std::vector<int> picked;
        for (int i = 0; i < static_cast<int>(List.size()) && static_cast<int>(picked.size()) < Count; ++i) {
            const TPoint p = List[i]->DispPoint;
            if (p.X < 20 || p.Y < 20 || p.X > BaseMapWidth - 20 || p.Y > BaseMapHeight - 20) continue;
            bool apart = true;
            for (int j : picked) {
                const TPoint q = List[j]->DispPoint;
                apart = apart && (std::abs(p.X - q.X) >= Spacing || std::abs(p.Y - q.Y) >= Spacing);
            }
            if (apart) picked.push_back(i);
        }
        return picked;
    }
    // BaseAt reads the bare base map; DrawnAt reads the station layer drawn over it.
    QRgb BaseAt(TPoint P) const { return FMap->JapanBitmap().pixel(P.X, P.Y); }
    QRgb DrawnAt(TPoint P) const { return FLayer->KyoshinBitmap().pixel(P.X, P.Y); }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TMapLayer> FMap;
    TRecordingView FView;
    std::unique_ptr<TLayerCtrl> FLayer;
};

// With noise reduction on, acmap_s draws a station only when its noise-reduced value is above 8,
// whatever the raw scale. Without noise reduction, and for jma_s always, the raw scale must be 1
// to 99; 255 counts as no value. A list of a kind other than the one on screen draws nothing.
TEST_F(LayerCtrlTest, NoiseReducedDrawingHasAFloorAndOtherKindsDrawScaleOneUp) {
    Options->FOptionsLocation->SetDrawOnMap(false);
    const TColorScale scale;
    struct TCase {
        const char* Name;
        TKyoshinIndex OnScreen;
        TKyoshinIndex Kind;
        bool NoiseReduction;
        int Scale;
        int NRScale;
        bool Drawn;
    } cases[] = {
        {"NR value 9 is above the floor", TKyoshinIndex::acmap_s, TKyoshinIndex::acmap_s, true, 9, 9, true},
        {"NR value 8 is the floor", TKyoshinIndex::acmap_s, TKyoshinIndex::acmap_s, true, 40, 8, false},
        {"NR value 0: not reacted", TKyoshinIndex::acmap_s, TKyoshinIndex::acmap_s, true, 60, 0, false},
        {"NR off: scale 1", TKyoshinIndex::acmap_s, TKyoshinIndex::acmap_s, false, 1, 0, true},
        {"NR off: scale 0", TKyoshinIndex::acmap_s, TKyoshinIndex::acmap_s, false, 0, 0, false},
        {"jma_s ignores NR: scale 1", TKyoshinIndex::jma_s, TKyoshinIndex::jma_s, true, 1, 0, true},
        {"jma_s scale 99", TKyoshinIndex::jma_s, TKyoshinIndex::jma_s, true, 99, 0, true},
        {"jma_s scale 0", TKyoshinIndex::jma_s, TKyoshinIndex::jma_s, true, 0, 0, false},
        {"jma_s no value", TKyoshinIndex::jma_s, TKyoshinIndex::jma_s, true, 255, 0, false},
        {"a kind not on screen", TKyoshinIndex::acmap_s, TKyoshinIndex::jma_s, false, 50, 50, false},
    };
    Make();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Options->FOptionsKyoshinBasic->SetNoiseReduction(c.NoiseReduction);
        Options->FOptionsNonUI->SetLastIndex(static_cast<int>(c.OnScreen));
        std::unique_ptr<TKyoshinList> list = TakeList(c.Kind);
        ASSERT_TRUE(list);
        TKyoshinRec& station = *(*list)[Spread(*list, 1, 1).front()];
        station.Scale = static_cast<std::uint8_t>(c.Scale);
        station.NRScale = static_cast<std::uint8_t>(c.NRScale);
        // The no-value case gets the colour of scale 50, so the station would show if it were
        // drawn.
        station.Color = scale.IndexToColor(c.Scale == 255 ? 50 : c.Scale);
        const TPoint at = station.DispPoint;
        Draw(list);
        if (c.Drawn)
            EXPECT_EQ(DrawnAt(at), station.Color);
        else
            EXPECT_EQ(DrawnAt(at), BaseAt(at));
        EXPECT_FALSE(list) << "the list went back to the pool";
    }
    // The pool holds three lists once every drawn list has come back.
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), 3);
}

// jma_s has no floor. Each of 100 stations at least 6 px apart, drawn at the smallest spot, gets a
// scale from 0 to 99 and must show exactly its colour. Scale 0 leaves the base map.
TEST_F(LayerCtrlTest, JmaDrawsEveryScaleFromOneToNinetyNineAtItsDispPoint) {
    Options->FOptionsLocation->SetDrawOnMap(false);
    Options->FOptionsKyoshinBasic->SetSpotSize(0);
    Options->FOptionsNonUI->SetLastIndex(static_cast<int>(TKyoshinIndex::jma_s));
    Make();
    const TColorScale scale;
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::jma_s);
    ASSERT_TRUE(list);
    const std::vector<int> picked = Spread(*list, 100, 6);
    ASSERT_EQ(picked.size(), 100u);
    std::vector<std::pair<TPoint, TAlphaColor>> expected;
    for (int s = 0; s <= 99; ++s) {
        TKyoshinRec& station = *(*list)[picked[s]];
        station.Scale = static_cast<std::uint8_t>(s);
        station.Color = scale.IndexToColor(s);
        expected.emplace_back(station.DispPoint, s == 0 ? 0u : station.Color);
    }
    Draw(list);
    for (int s = 0; s <= 99; ++s) {
        SCOPED_TRACE(s);
        const auto& [at, color] = expected[s];
        EXPECT_EQ(DrawnAt(at), s == 0 ? BaseAt(at) : color);
        EXPECT_EQ(FLayer->Bitmap().pixel(at.X, at.Y), DrawnAt(at)) << "the composed map carries the station";
    }
    EXPECT_EQ(FLayer->KyoshinIndex(), TKyoshinIndex::jma_s);
    // The monitor time shown is the lists' DateTime, which TakeList sets from NowJST on the test
    // clock.
    EXPECT_EQ(FView.MonitorTime, QStringLiteral("2026/12/13 12:00:00"));
}

// The cases bound each size's reach to the right of the station. Size 0 covers the next pixel but
// not two away, size 1 at least 1 but not 3, and size 2 at least 3 but not 6.
TEST_F(LayerCtrlTest, SpotSizesAndTheStrongestOnTop) {
    Options->FOptionsLocation->SetDrawOnMap(false);
    Options->FOptionsKyoshinBasic->SetNoiseReduction(false);
    const TColorScale scale;
    struct TCase {
        int Size;
        int Offset; // pixel right of the station
        bool Covered;
    } cases[] = {{0, 1, true}, {0, 2, false}, {1, 1, true}, {1, 3, false}, {2, 3, true}, {2, 6, false}};
    Make();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.Size << " offset " << c.Offset);
        Options->FOptionsKyoshinBasic->SetSpotSize(c.Size);
        std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
        TKyoshinRec& station = *(*list)[Spread(*list, 1, 1).front()];
        station.Scale = 70;
        station.Color = scale.IndexToColor(70);
        const TPoint at{station.DispPoint.X + c.Offset, station.DispPoint.Y};
        Draw(list);
        if (c.Covered)
            EXPECT_EQ(DrawnAt(at), scale.IndexToColor(70));
        else
            EXPECT_EQ(DrawnAt(at), BaseAt(at));
    }
    // Two stations on top of each other: the stronger one is drawn last.
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    const std::vector<int> two = Spread(*list, 2, 1);
    TKyoshinRec& weak = *(*list)[two[0]];
    TKyoshinRec& strong = *(*list)[two[1]];
    // Both stations sit on one pixel, so only the drawing order decides its colour. The stronger
    // one comes second in the list here.
    strong.DispPoint = weak.DispPoint;
    weak.Scale = 80;
    weak.Color = scale.IndexToColor(80);
    strong.Scale = 90;
    strong.Color = scale.IndexToColor(90);
    const TPoint at = weak.DispPoint;
    Draw(list);
    EXPECT_EQ(DrawnAt(at), scale.IndexToColor(90));

    // Equal values: the station whose name comes first in the alphabet is drawn last.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "names swapped" : "names as given");
        list = TakeList(TKyoshinIndex::acmap_s);
        TKyoshinRec& first = *(*list)[two[0]];
        TKyoshinRec& second = *(*list)[two[1]];
        second.DispPoint = first.DispPoint;
        first.Name = swapped ? QStringLiteral("ZZZ") : QStringLiteral("AAA");
        second.Name = swapped ? QStringLiteral("AAA") : QStringLiteral("ZZZ");
        first.Scale = second.Scale = 60;
        first.Color = scale.IndexToColor(60);
        // Equal scales with different colours (60 and 61) show which station was drawn last.
        // Swapping the names swaps the winner, so the order follows the names, not the list
        // positions.
        second.Color = scale.IndexToColor(61);
        Draw(list);
        EXPECT_EQ(DrawnAt(first.DispPoint), swapped ? scale.IndexToColor(61) : scale.IndexToColor(60));
    }
}

// With DrawOnMap on, as a fresh TOptions has it, the pin changes the 24×24 box whose bottom centre
// is CurrentLocationPoint. Turned off, the box is exactly the base map again.
TEST_F(LayerCtrlTest, LocationMarkerFollowsTheOption) {
    Make();
    const TPoint location = CurrentLocationPoint;
    ASSERT_GT(location.X, 0);
    const auto changed = [this, location] {
        int n = 0;
        for (int y = location.Y - 24; y < location.Y; ++y)
            for (int x = location.X - 12; x < location.X + 12; ++x)
                n += DrawnAt({x, y}) != BaseAt({x, y});
        return n;
    };
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);
    EXPECT_GT(changed(), 50) << "the pin stands above the place";
    Options->FOptionsLocation->SetDrawOnMap(false);
    list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);
    EXPECT_EQ(changed(), 0);
}

// Each image puts back only the squares the last one drew on: after an image of strong stations in
// the largest size with the location marker, an image without values leaves exactly the base map.
TEST_F(LayerCtrlTest, EachImageStartsFromTheBareBaseMap) {
    Options->FOptionsKyoshinBasic->SetSpotSize(2);
    Options->FOptionsKyoshinBasic->SetNoiseReduction(false);
    Make();
    const TColorScale scale;
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    ASSERT_TRUE(list);
    for (auto& rec : *list) {
        rec->Scale = 90;
        rec->Color = scale.IndexToColor(90);
    }
    Draw(list);
    // Every station is at scale 90 in the largest spot and the pin is drawn, so the layer differs
    // widely from the base.
    EXPECT_NE(FLayer->KyoshinBitmap(), FMap->JapanBitmap());
    Options->FOptionsLocation->SetDrawOnMap(false);
    list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);
    // Comparing whole images shows that no square drawn for the first image was left behind.
    EXPECT_EQ(FLayer->KyoshinBitmap(), FMap->JapanBitmap());
}

// During a quake the stations around the user's place are drawn large and strong; the marker of the
// place stays on top of them.
TEST_F(LayerCtrlTest, LocationMarkerStaysAboveTheStations) {
    Make();
    const TPoint location = CurrentLocationPoint;
    ASSERT_GT(location.X, 0);
    const QRect box(location.X - 12, location.Y - 24, 24, 24);
    const TColorScale scale;
    const QRgb shaking = scale.IndexToColor(90);
    // The pin alone: the pixels it covers.
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);
    // The pixels the pin alone changes, with no station drawn.
    int pin = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            pin += DrawnAt({x, y}) != BaseAt({x, y});
    ASSERT_GT(pin, 50);
    // Strong stations on a 4-pixel grid over the whole box.
    list = TakeList(TKyoshinIndex::acmap_s);
    std::size_t next = 0;
    // The grid runs 4 px past the box on every side, so spots on its edges reach into it. The list
    // must hold enough stations for every grid point.
    for (int y = box.top() - 4; y <= box.bottom() + 4; y += 4)
        for (int x = box.left() - 4; x <= box.right() + 4; x += 4) {
            ASSERT_LT(next, list->size());
            TKyoshinRec& station = *(*list)[next++];
            station.DispPoint = {x, y};
            station.Scale = 90;
            station.NRScale = 90;
            station.Color = shaking;
        }
    Draw(list);
    int covered = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            covered += DrawnAt({x, y}) == shaking;
    // If the stations covered the pin, nearly every box pixel would have the shaking colour. At
    // least half of the pin's pixel count must show something else.
    EXPECT_LE(covered, box.width() * box.height() - pin / 2) << "the stations hide the marker";
}

// An intensity result travels through ResultQueue. Its area glyphs reach the composed map with the
// next station image, and the panel rows fill in list order.
TEST_F(LayerCtrlTest, AreaGlyphsSitAtTheirDispXYAndNilClearsThePanel) {
    Make();
    auto rec = std::make_unique<TListRec>();
    rec->RecType = TListRecType::lrShindo;
    rec->DateTime = NowJST();
    rec->ShindoList = std::make_unique<std::vector<TAreaListRec>>();
    const TPoint strong{520, 470};
    const TPoint weak{600, 380};
    const TPoint tooWeak{650, 300};
    rec->ShindoList->push_back({0,
                                350,
                                QStringLiteral("東京都２３区"),
                                {},
                                strong,
                                66,
                                ShindoImageIndex(66),
                                QStringLiteral("千代田区 新宿区")});
    rec->ShindoList->push_back({1,
                                301,
                                QStringLiteral("茨城県南部"),
                                {},
                                weak,
                                40,
                                ShindoImageIndex(40),
                                QStringLiteral("つくば市")});
    rec->ShindoList->push_back({2,
                                300,
                                QStringLiteral("茨城県北部"),
                                {},
                                tooWeak,
                                33,
                                ShindoImageIndex(33),
                                QStringLiteral("日立市")});
    PushResult(std::move(rec));
    // The map is composed when the next image arrives (once a second).
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);

    const QImage glyph = MapGlyph(4, 16);
    // The glyph's centre is fully opaque, so it lands on the area's point unblended and can be
    // compared exactly.
    ASSERT_EQ(qAlpha(glyph.pixel(8, 8)), 255);
    EXPECT_EQ(FLayer->Bitmap().pixel(strong.X, strong.Y), glyph.pixel(8, 8));
    EXPECT_EQ(FLayer->Bitmap().pixel(weak.X, weak.Y), MapGlyph(1, 16).pixel(8, 8));
    EXPECT_EQ(FLayer->Bitmap().pixel(tooWeak.X, tooWeak.Y), BaseAt(tooWeak))
        << "below class 1 (scale 35) in the map";

    EXPECT_EQ(FView.Time, QStringLiteral("12:00:00"));
    EXPECT_EQ(FView.Rows[0].Glyph, 4);
    EXPECT_EQ(FView.Rows[0].Area, QStringLiteral("東京都２３区"));
    EXPECT_EQ(FView.Rows[0].Cities, QStringLiteral("千代田区 新宿区"));
    EXPECT_EQ(FView.Rows[2].Area, QStringLiteral("茨城県北部")) << "the box shows class 0 and up";
    EXPECT_EQ(FView.Rows[3].Glyph, -1);
    // Three rows were filled. The panel takes 34 px per row plus 23, so 3 × 34 + 23 = 125.
    EXPECT_EQ(ShindoRowCount.load(), 3);
    EXPECT_EQ(FView.PanelHeight, 3 * 34 + 23);
    // The same areas in the next second's result leave every row as it is: no row is cleared and
    // filled again (in the window that hid and showed it and laid the panel out every second).
    auto again = std::make_unique<TListRec>();
    again->RecType = TListRecType::lrShindo;
    again->DateTime = NowJST();
    // A copy of the list now shown gives the same areas in the same order.
    again->ShindoList = std::make_unique<std::vector<TAreaListRec>>(*FLayer->ShindoRec()->ShindoList);
    PushResult(std::move(again));
    const int changes = FView.RowChanges;
    // OnTimer alone takes the result from the queue; no new image is needed for the rows.
    FLayer->OnTimer();
    EXPECT_EQ(FView.RowChanges, changes);
    EXPECT_EQ(FView.Rows[0].Area, QStringLiteral("東京都２３区"));

    // A result without areas clears the panel and the glyphs at once.
    rec = std::make_unique<TListRec>();
    rec->RecType = TListRecType::lrShindo;
    rec->DateTime = NowJST();
    PushResult(std::move(rec));
    FClock->AdvanceMs(250);
    list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);
    EXPECT_EQ(FView.Time, QStringLiteral("-:-:-"));
    EXPECT_EQ(FView.Rows[0].Glyph, -1);
    EXPECT_TRUE(FView.Rows[0].Area.isEmpty());
    EXPECT_EQ(ShindoRowCount.load(), 0);
    // Zero rows fall back to the 60 px minimum.
    EXPECT_EQ(FView.PanelHeight, 60);
    EXPECT_EQ(FLayer->Bitmap().pixel(strong.X, strong.Y), BaseAt(strong)) << "the next map shows no glyph";
}

// An intensity result stays shown for a limit of between 7.75 s and 8.25 s after its pass. When it
// ends, the record, the panel rows and the time are cleared together. Scale 50 gives glyph 2.
TEST_F(LayerCtrlTest, IntensitiesExpireAfterTheirDisplayTime) {
    Make();
    auto rec = std::make_unique<TListRec>();
    rec->RecType = TListRecType::lrShindo;
    rec->DateTime = NowJST();
    rec->ShindoList = std::make_unique<std::vector<TAreaListRec>>();
    rec->ShindoList->push_back(
        {0, 350, QStringLiteral("東京都２３区"), {}, {520, 470}, 50, ShindoImageIndex(50), {}});
    PushResult(std::move(rec));
    FLayer->OnTimer();
    FClock->AdvanceMs(7750);
    FLayer->OnTimer();
    EXPECT_EQ(FView.Rows[0].Glyph, 2);
    FClock->AdvanceMs(500);
    FLayer->OnTimer();
    EXPECT_FALSE(FLayer->ShindoRec());
    EXPECT_EQ(FView.Rows[0].Glyph, -1);
    EXPECT_EQ(FView.Time, QStringLiteral("-:-:-"));
}

TEST_F(LayerCtrlTest, TheLayerTimerRunsWhenThereIsWorkNotOnATick) {
    Make(nullptr, true);
    // The first pass after the start shows the data flow; with nothing queued the next one waits
    // for the image deadline, five seconds after the start, no longer than two seconds.
    ASSERT_TRUE(PumpUntil([this] { return !FView.Flows.empty(); }));
    EXPECT_GT(FLayer->NextPassIn(), 1900);
    EXPECT_LE(FLayer->NextPassIn(), 2005);

    // An image handed over wakes it.
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    ASSERT_TRUE(PushThreadList(DrawQueue.get(), list, DrawQueueTag));
    ASSERT_TRUE(PumpUntil([this] { return !FView.MonitorTime.isEmpty(); }));

    // Four seconds on, images are due in one: the pass after a result wakes it then.
    FClock->AdvanceMs(4000);
    auto result = std::make_unique<TListRec>();
    result->RecType = TListRecType::lrShindo;
    result->DateTime = NowJST();
    PushResult(std::move(result));
    ASSERT_TRUE(PumpUntil([this] { return FLayer->ShindoRec() != nullptr; }));
    EXPECT_GT(FLayer->NextPassIn(), 900);
    EXPECT_LE(FLayer->NextPassIn(), 1005);
    // Past it, the stop is shown at that pass.
    FClock->AdvanceMs(1100);
    ASSERT_TRUE(PumpUntil([this] { return FView.Flows.back().ImagesStopped; }));

    // While an EEW is shown the waves move: a pass every interval.
    FLayer->IncludeEvent(static_cast<int>(TActiveEvent::aeEEW));
    ASSERT_TRUE(PumpUntil([this] { return FLayer->EEWMode(); }));
    // While EEW mode is on, the next pass is scheduled within 250 ms.
    EXPECT_LE(FLayer->NextPassIn(), 250);
    EXPECT_GE(FLayer->NextPassIn(), 0);
}

// The height is 34 px per row plus 23, with a floor of 60: two rows give 91 and eight give 295. A
// 150 px time slider raises two rows to 150 only with the bounds at left 600 and top 400. Moving
// the left edge to 500 or the top to 300 leaves 91.
TEST(ShindoPanelHeightTest, FollowsTheRowsTheMinimumAndTheTimeSlider) {
    struct TCase {
        int Rows;
        TRect Bounds;
        int Slider;
        int Height;
    } cases[] = {
        {0, {600, 400, 860, 500}, 0, 60},   {1, {600, 400, 860, 500}, 0, 60},
        {2, {600, 400, 860, 500}, 0, 91},   {2, {600, 400, 860, 500}, 150, 150},
        {2, {500, 400, 860, 500}, 150, 91}, {2, {600, 300, 860, 500}, 150, 91},
        {1, {600, 400, 860, 500}, 50, 60},  {8, {0, 0, 260, 300}, 0, 295},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " rows, slider " << c.Slider);
        EXPECT_EQ(ShindoPanelHeight(c.Rows, c.Bounds, c.Slider), c.Height);
    }
}

// Distance labels (lrGal) expire 8 s after the last result that carried them. A second result at 5
// s renews them, so they are still there 7.75 s later and gone 0.5 s after that.
TEST_F(LayerCtrlTest, LabelsExpireEightSecondsAfterTheLastResult) {
    Make();
    const auto pushLabel = [this] {
        auto rec = std::make_unique<TListRec>();
        rec->RecType = TListRecType::lrGal;
        rec->DateTime = NowJST();
        rec->GalList = std::make_unique<std::vector<TPrefRecSub>>();
        rec->GalList->push_back({QStringLiteral("道央"),
                                 75,
                                 QStringLiteral("56.2 gal"),
                                 {700, 120},
                                 {730, 100},
                                 true,
                                 TTextAlign::Trailing});
        PushResult(std::move(rec));
    };
    const TPoint inBox{733, 100};
    pushLabel();
    FLayer->OnTimer();
    EXPECT_EQ(FLayer->Bitmap().pixel(inBox.X, inBox.Y), 0xFFFFFFFFu) << "the label's white box";
    FClock->AdvanceMs(5000);
    pushLabel(); // a later pass of the same episode renews the labels
    FLayer->OnTimer();
    FClock->AdvanceMs(7750);
    FLayer->OnTimer();
    EXPECT_TRUE(FLayer->GalRec());
    FClock->AdvanceMs(500);
    FLayer->OnTimer();
    EXPECT_FALSE(FLayer->GalRec());
    EXPECT_EQ(FLayer->Bitmap().pixel(inBox.X, inBox.Y), DrawnAt(inBox)) << "the map was composed without it";
}

// Changing the kind keeps accessors A and B enabled. Here C is enabled for rsp0500_s and abrsp3s_s
// and disabled for jma_s and acmap_s. The view's index name follows the kind, and the legend is
// redrawn on the next pass.
TEST_F(LayerCtrlTest, KindChoiceDrivesAccessorCTheIndexNameAndTheLegend) {
    Make();
    struct TCase {
        TKyoshinIndex Kind;
        bool CEnabled;
    } cases[] = {
        {TKyoshinIndex::rsp0500_s, true},
        {TKyoshinIndex::jma_s, false},
        {TKyoshinIndex::abrsp3s_s, true},
        {TKyoshinIndex::acmap_s, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(KyoshinIndexName(c.Kind).toStdString());
        Options->FOptionsNonUI->SetLastIndex(static_cast<int>(c.Kind));
        FLayer->KyoshinIndexChanged();
        TKyoshinAccess* accessorC = FLayer->Pipeline().KyoshinC();
        EXPECT_TRUE(FLayer->Pipeline().KyoshinA()->KyoshinEnabled());
        EXPECT_TRUE(FLayer->Pipeline().KyoshinB()->KyoshinEnabled());
        EXPECT_EQ(accessorC->KyoshinEnabled(), c.CEnabled);
        if (c.CEnabled) {
            // C takes the new kind with its next request.
            accessorC->FollowWishes();
            // After FollowWishes and 5 s of test time, Step makes C issue a request, and its kind
            // and URL already show the new choice. TNoHttp answers nothing.
            FClock->AdvanceMs(5000);
            accessorC->Step();
            EXPECT_EQ(accessorC->KyoshinIndex(), c.Kind);
            EXPECT_TRUE(accessorC->CurrentURL().contains(KyoshinIndexURLText(c.Kind)));
        }
        EXPECT_EQ(FView.IndexName, KyoshinIndexName(c.Kind));
        // KyoshinIndexChanged raises the global flag. The next pass clears it and redraws the
        // legend exactly once.
        EXPECT_TRUE(KyoshinIndexChangedFlag);
        const int updates = FView.ScaleUpdates;
        FLayer->OnTimer();
        EXPECT_FALSE(KyoshinIndexChangedFlag);
        EXPECT_EQ(FView.ScaleUpdates, updates + 1) << "the legend is redrawn for the new kind";
    }
}

TEST_F(LayerCtrlTest, LegendShowsTheHundredColoursOfTheScale) {
    Make();
    FLayer->OnTimer();
    const QImage& legend = FView.Scale;
    ASSERT_EQ(legend.size(), QSize(ScaleImageSize.Width, ScaleImageSize.Height));
    const TColorScale scale;
    // Every 20th column carries a tick mark.
    for (int i : {1, 11, 33, 55, 77, 99}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(legend.pixel(14 + i, 19), scale.IndexToColor(i));
    }
    struct TCase {
        TKyoshinIndex Kind;
        int Legend;
    } kinds[] = {{TKyoshinIndex::acmap_s, 0},        {TKyoshinIndex::jma_b, 1},
                 {TKyoshinIndex::dcmap_s, 3},        {TKyoshinIndex::rsp0125_s, 4},
                 {TKyoshinIndex::rsp1000_b, 4},      {TKyoshinIndex::abrspmx_s, 5},
                 {TKyoshinIndex::shifted_acmap_s, 5}};
    // LegendKind groups kinds that share one legend; for example, rsp0125_s and rsp1000_b both use
    // 4.
    for (const TCase& c : kinds)
        EXPECT_EQ(LegendKind(c.Kind), c.Legend) << static_cast<int>(c.Kind);
}

// The index name's colour follows ActiveEvents. It is white with no event. A kyoshin event changes
// it, and EEW takes precedence while both are set. Clearing the events goes back step by step.
TEST_F(LayerCtrlTest, EventsRecolourTheIndexName) {
    Make();
    EXPECT_EQ(FView.IndexColor, 0xFFFFFFFFu);
    FLayer->IncludeEvent(static_cast<int>(TActiveEvent::aeKyoshin));
    EXPECT_EQ(FView.IndexColor, 0xFF00FF00u);
    FLayer->IncludeEvent(static_cast<int>(TActiveEvent::aeEEW));
    EXPECT_EQ(FView.IndexColor, 0xFFFFA500u) << "EEW wins";
    FLayer->ExcludeEvent(static_cast<int>(TActiveEvent::aeEEW));
    EXPECT_EQ(FView.IndexColor, 0xFF00FF00u);
    FLayer->IncludeEvent(9);
    EXPECT_EQ(ActiveEvents.load(), 1u) << "members outside 0..7 change nothing";
    FLayer->ExcludeEvent(static_cast<int>(TActiveEvent::aeKyoshin));
    EXPECT_EQ(FView.IndexColor, 0xFFFFFFFFu);
}

// Images and EEW answers each count as stopped after 5 s without one, counted from the start until
// the first one comes.
TEST(DataFlowTest, SourcesStopAfterFiveSecondsWithoutData) {
    const TDateTime start = EncodeDateTime(2026, 12, 13, 12, 0, 0);
    const auto at = [start](double Seconds) { return start + Seconds * OneSecond; };
    const struct {
        const char* Name;
        double Now, LastImage, LastEEW; // seconds after the start; < 0: none yet
        bool WatchEEW;
        bool ImagesStopped, EEWStopped;
        const char* Text;
    } cases[] = {
        {"starting", 4.9, -1, -1, true, false, false, ""},
        {"nothing since the start", 5.1, -1, -1, true, true, true, "更新停止（画像・EEW）"},
        {"images flow", 20, 15.5, 16, true, false, false, ""},
        {"images stopped", 20, 14.9, 19, true, true, false, "更新停止（画像）"},
        {"EEW stopped", 20, 19, 14, true, false, true, "更新停止（EEW）"},
        {"EEW not watched", 20, 19, -1, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A missing last time is passed as 0, and the start is then the reference. So 4.9 s after
        // the start counts as flowing and 5.1 s as stopped. At 20 s, an image at 14.9 s is 5.1 s
        // old and stopped, while one at 15.5 s is not. EEW is never stopped when it is not
        // watched.
        const TDataFlow flow = DataFlowAt(at(c.Now), start, c.LastImage < 0 ? 0 : at(c.LastImage),
                                          c.LastEEW < 0 ? 0 : at(c.LastEEW), c.WatchEEW);
        EXPECT_EQ(flow.ImagesStopped, c.ImagesStopped);
        EXPECT_EQ(flow.EEWStopped, c.EEWStopped);
        EXPECT_EQ(DataFlowText(flow), QString::fromUtf8(c.Text));
    }
}

// The layer timer tells the view once when images stop and once when they return; the intensity
// here, read from the last image, is cleared meanwhile instead of showing "1" for ever.
TEST_F(LayerCtrlTest, StoppedImagesAreReportedOnceAndTheIntensityHereCleared) {
    Make();
    {
        // The items are written under NearestSpots->Lock; NearestSpotsUpdated makes the next pass
        // read them.
        std::lock_guard lock(NearestSpots->Lock);
        NearestSpots->Items[0].Scale = 45;
        NearestSpots->Items[0].DateTime = NowJST();
    }
    NearestSpotsUpdated = true;
    MonitorCounters.LastImageTime = NowJST();
    FLayer->OnTimer();
    ASSERT_EQ(FView.Flows.size(), 1u);
    EXPECT_FALSE(FView.Flows[0].Stopped());
    // Scale 45 on the nearest station gives glyph 2.
    EXPECT_EQ(FView.LocationGlyph, 2);

    for (int tick = 0; tick < 40; ++tick) { // 10 s of layer ticks without an image
        FClock->AdvanceMs(250);
        FLayer->OnTimer();
    }
    // Forty passes bring a single new flow, and the stop is logged once.
    ASSERT_EQ(FView.Flows.size(), 2u);
    EXPECT_TRUE(FView.Flows[1].ImagesStopped);
    EXPECT_FALSE(FView.Flows[1].EEWStopped) << "this controller has no EEW retrieval";
    EXPECT_EQ(FView.LocationGlyph, -1);
    EXPECT_EQ(ReadLog(QStringLiteral("NetError.log")).count(QStringLiteral("更新停止（画像）")), 1);

    // A fresh image time makes the very next pass report the flow as running again.
    MonitorCounters.LastImageTime = NowJST();
    FLayer->OnTimer();
    ASSERT_EQ(FView.Flows.size(), 3u);
    EXPECT_FALSE(FView.Flows[2].Stopped());
}

// The glyph comes from the first of the four nearest stations that has a value and is under 4 s
// old: 3.9 s counts and 4.0 s does not. Stale data clears both glyph and hint. The hint is "観測点:
// ", the station's name and a two-decimal value in parentheses.
TEST_F(LayerCtrlTest, LocationGlyphShowsTheNearestFreshStation) {
    Make();
    ASSERT_TRUE(NearestSpots);
    ASSERT_EQ(NearestSpots->Items.size(), 4u);
    struct TCase {
        const char* Name;
        int FirstScale;
        double AgeSeconds;
        int Glyph;
        const char* Hint;
    } cases[] = {
        {"fresh", 45, 3.9, 2, "(1.50)"},
        {"4 s old", 45, 4.0, -1, ""},
        {"first without value, second fresh", 255, 1.0, 4, "(3.60)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            std::lock_guard lock(NearestSpots->Lock);
            NearestSpots->Items[0].Scale = c.FirstScale;
            NearestSpots->Items[0].DateTime = NowJST() - c.AgeSeconds * OneSecond;
            NearestSpots->Items[1].Scale = 66;
            NearestSpots->Items[1].DateTime = NowJST() - c.AgeSeconds * OneSecond;
        }
        NearestSpotsUpdated = true;
        FLayer->OnTimer();
        EXPECT_FALSE(NearestSpotsUpdated);
        EXPECT_EQ(FView.LocationGlyph, c.Glyph);
        if (c.Glyph < 0)
            EXPECT_TRUE(FView.LocationHint.isEmpty());
        else {
            const int used = c.FirstScale == 255 ? 1 : 0;
            EXPECT_EQ(FView.LocationHint, QStringLiteral("観測点: ") + NearestSpots->Items[used].Name +
                                              QString::fromUtf8(c.Hint));
        }
    }
}

// Wraps the reports into an EEW result for ResultQueue, stamped with the test clock's time.
std::unique_ptr<TListRec> EEWResult(std::vector<TEEWRec> Reports) {
    auto rec = std::make_unique<TListRec>();
    rec->RecType = TListRecType::lrEEW;
    rec->DateTime = NowJST();
    rec->EEWList = std::make_unique<std::vector<TEEWRec>>(std::move(Reports));
    return rec;
}

// A report at depth 10 that occurs now. HoCount numbers the reports of one ID.
TEEWRec Report(const char* ID, int HoCount, TPointF Epicenter) {
    TEEWRec rec;
    rec.ReportID = QString::fromLatin1(ID);
    rec.HoCount = HoCount;
    rec.Epicenter = Epicenter;
    rec.DepthInt = 10;
    rec.OccurTime = NowJST();
    return rec;
}

// An epicentre at 32.5° switches to the west view, while 33.0° and 36.0° keep the standard one.
// Ending the EEW event brings back the standard view and clears the record. MapViewChanged hears
// only of real changes, so it records two.
TEST_F(LayerCtrlTest, SouthWesternEEWShowsTheWestViewUntilItEnds) {
    Make();
    struct TCase {
        float Latitude;
        TMapView View;
    } cases[] = {{32.5f, TMapView::mvWest}, {33.0f, TMapView::mvStandard}, {36.0f, TMapView::mvStandard}};
    int hoCount = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Latitude);
        // NewEEWEvent is raised for each result, and the pass must clear it.
        NewEEWEvent = true;
        PushResult(EEWResult({Report("20261213120000", ++hoCount, {130.6f, c.Latitude})}));
        FLayer->OnTimer();
        EXPECT_FALSE(NewEEWEvent);
        EXPECT_TRUE(IsActiveEvent(TActiveEvent::aeEEW));
        EXPECT_TRUE(FLayer->EEWMode());
        EXPECT_TRUE(FView.EEWBase);
        EXPECT_EQ(FLayer->MapView(), c.View);
        EXPECT_EQ(FLayer->EEWHoCount(), hoCount);
        // The epicentre mark is on the composed map.
        const TPoint epicentre = LatLonToMonitorPoint({130.6f, c.Latitude});
        EXPECT_NE(FLayer->Bitmap().pixel(epicentre.X, epicentre.Y), BaseAt(epicentre));

        FLayer->ExcludeEvent(static_cast<int>(TActiveEvent::aeEEW));
        FLayer->OnTimer();
        EXPECT_FALSE(FLayer->EEWMode());
        EXPECT_FALSE(FView.EEWBase);
        EXPECT_EQ(FLayer->MapView(), TMapView::mvStandard);
        EXPECT_FALSE(FLayer->EEWRec());
    }
    EXPECT_EQ(FView.Views, (std::vector<TMapView>{TMapView::mvWest, TMapView::mvStandard}));
}

// During EEW mode the epicentre decides the view, even over a west view the user chose. When the
// mode ends, the user's view comes back in every case.
TEST_F(LayerCtrlTest, TheUsersViewComesBackWhenEEWModeEnds) {
    Make();
    const struct {
        TMapView User;
        float Latitude;
        TMapView During;
    } cases[] = {{TMapView::mvWest, 36.0f, TMapView::mvStandard},
                 {TMapView::mvStandard, 32.5f, TMapView::mvWest},
                 {TMapView::mvWest, 32.5f, TMapView::mvWest}};
    int hoCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Latitude);
        FLayer->SetMapView(c.User);
        NewEEWEvent = true;
        PushResult(EEWResult({Report("20261213120000", ++hoCount, {135.0f, c.Latitude})}));
        FLayer->OnTimer();
        EXPECT_EQ(FLayer->MapView(), c.During);
        FLayer->ExcludeEvent(static_cast<int>(TActiveEvent::aeEEW));
        FLayer->OnTimer();
        EXPECT_FALSE(FLayer->EEWMode());
        EXPECT_EQ(FLayer->MapView(), c.User);
    }
}

// Four passes over one list add each ID to the panel once. EEWHoCount is 7, A's number, even
// though B's report comes later in the list.
TEST_F(LayerCtrlTest, EachReportReachesThePanelOnceWhateverTheListOrder) {
    TCountingPanel panel;
    Make(&panel);
    NewEEWEvent = true;
    // The controller lists events in the order they began: an update of the first event carries a
    // higher number than the second event's report.
    PushResult(EEWResult({Report("A", 7, {142.0f, 38.0f}), Report("B", 6, {135.0f, 34.0f})}));
    FLayer->OnTimer();
    for (int i = 0; i < 3; ++i) {
        FClock->AdvanceMs(250);
        FLayer->OnTimer();
    }
    EXPECT_EQ(panel.Added[QStringLiteral("A")], 1);
    EXPECT_EQ(panel.Added[QStringLiteral("B")], 1);
    EXPECT_EQ(FLayer->EEWHoCount(), 7);
}

// With AutoCapture on, a report that reached the panel gives one capture on a later pass. In the
// same pass the alarm lists are handed over. X's list, for an ID the panel never got, does not
// stay in the queue.
TEST_F(LayerCtrlTest, WarnedAreaListsGoToTheirEventsFrameAndCapturesFollowNewReports) {
    Options->FOptionsEEW->SetAutoCapture(true);
    TCountingPanel panel;
    Make(&panel);
    ASSERT_TRUE(AlarmListQueue && CaptureQueue);
    NewEEWEvent = true;
    PushResult(EEWResult({Report("A", 3, {142.0f, 38.0f})}));
    for (const char* id : {"A", "X"}) {
        auto list = std::make_unique<TAlarmListRec>();
        list->ReportID = QString::fromLatin1(id);
        list->List.push_back({false, QStringLiteral("宮城県北部"), {}});
        ASSERT_TRUE(PushThreadList(AlarmListQueue.get(), list, AlarmListQueueTag));
    }
    FLayer->OnTimer();
    // The list of the shown event reached the panel; the one of an event it does not show was
    // freed (LeakSanitizer would report it otherwise).
    ASSERT_EQ(panel.AlarmLists.size(), 1u);
    EXPECT_EQ(panel.AlarmLists[0]->ReportID, QStringLiteral("A"));
    EXPECT_EQ(ThreadListCount(AlarmListQueue.get()), 0);
    // The capture shows up only after one more pass.
    FClock->AdvanceMs(250);
    FLayer->OnTimer();
    EXPECT_EQ(panel.Captured, std::vector<int>{3}) << "one capture per new report";
}

// After 30 s of test time the S front's distance comes from the travel-time table at depth 10, the
// depth Report sets. Vincenty at azimuth 270 turns it into a radius west of the epicentre. The
// composed map must show the front's red outline within one pixel of that radius.
TEST_F(LayerCtrlTest, WaveFrontsAreCentredOnTheEpicentre) {
    Make();
    ASSERT_TRUE(FLayer->SojihyoList() && !FLayer->SojihyoList()->empty());
    NewEEWEvent = true;
    const TPointF epicentre{138.0f, 37.0f};
    PushResult(EEWResult({Report("W", 1, epicentre)}));
    FClock->AdvanceMs(30000);
    FLayer->OnTimer();
    float p = 0, s = 0;
    ASSERT_TRUE(EEWSecToDistance(FLayer->SojihyoList(), 30, 10, p, s));
    const TPoint c = LatLonToMonitorPoint(epicentre);
    const int radius = std::abs(LatLonToMonitorPoint(Vincenty(epicentre, 270, s)).X - c.X);
    ASSERT_GT(radius, 20);
    // The S front's outline (red) crosses the line through the centre near the radius.
    bool red = false;
    for (int x = c.X - radius - 1; x <= c.X - radius + 1; ++x) {
        const QRgb pixel = FLayer->Bitmap().pixel(x, c.Y);
        red = red || (qRed(pixel) > 150 && qGreen(pixel) < 120 && qBlue(pixel) < 160);
    }
    EXPECT_TRUE(red);
    // A cancelled report draws nothing.
    TEEWRec cancel = Report("W", 2, epicentre);
    // After DoCancel the epicentre pixel equals the station layer's, so neither a front nor a mark
    // is drawn over it.
    FLayer->DoCancel(cancel);
    FLayer->OnTimer();
    EXPECT_EQ(FLayer->Bitmap().pixel(c.X, c.Y), FLayer->KyoshinBitmap().pixel(c.X, c.Y));
}

// MapRedrawRequest makes the next pass repaint once and clear the flag. The standard view shows
// the map from (110, 25), with the framed inset of the south-western islands at (0, 159). A
// capture shows the same view without the inset, and the west view starts at (0, 300).
TEST_F(LayerCtrlTest, ViewsInsetAndCapture) {
    Make();
    MapRedrawRequest = true;
    FLayer->OnTimer();
    EXPECT_FALSE(MapRedrawRequest);
    EXPECT_EQ(FView.Repaints, 1);
    const QImage& map = FLayer->Bitmap();
    const QImage& main = FLayer->MainBitmap();
    ASSERT_EQ(main.size(), QSize(MainBitmapSize.Width, MainBitmapSize.Height));
    const auto mapAt = [&map](int X, int Y) { return map.pixel(X, Y); };
    // Standard view: the map from (110, 25), the inset of the south-western islands at (0, 159).
    EXPECT_EQ(main.pixel(500, 400), mapAt(610, 425));
    EXPECT_EQ(main.pixel(5, 164), mapAt(31, 686)) << "inside the inset";
    EXPECT_EQ(main.pixel(300, 159 + 270), mapAt(410, 25 + 159 + 270))
        << "right of the diagonal the map shows";
    EXPECT_EQ(main.pixel(312, 159 + 50), 0xFFFFFFFFu) << "the frame's right edge";
    EXPECT_EQ(main.pixel(100, 159 + 273), 0xFFFFFFFFu) << "the frame's bottom edge";
    const QImage capture = FLayer->CaptureCurrentMap();
    EXPECT_EQ(capture.size(), main.size());
    EXPECT_EQ(capture.pixel(5, 164), mapAt(115, 189)) << "a capture has no inset";

    FLayer->SetMapView(TMapView::mvWest);
    EXPECT_TRUE(MapRedrawRequest);
    FLayer->OnTimer();
    EXPECT_EQ(main.pixel(5, 164), mapAt(5, 464));
    EXPECT_EQ(FLayer->CaptureCurrentMap().pixel(700, 600), mapAt(700, 900));
}

// The window is repainted only by a pass that changed the map; a pass with no new image paints
// nothing. While MapShown is false, images are drawn into the map but not painted. The first pass
// after it shows again paints once.
TEST_F(LayerCtrlTest, PaintsOnlyWhenSomethingChanged) {
    Make();
    FLayer->OnTimer();
    EXPECT_EQ(FView.Repaints, 0);
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    Draw(list);
    EXPECT_EQ(FView.Repaints, 1);
    FLayer->OnTimer();
    EXPECT_EQ(FView.Repaints, 1);

    // In the notification area images are drawn into the map but not painted into the window,
    // until it shows again.
    FView.Shown = false;
    Options->FOptionsKyoshinBasic->SetNoiseReduction(false);
    const TColorScale scale;
    for (int i = 0; i < 3; ++i) {
        list = TakeList(TKyoshinIndex::acmap_s);
        TKyoshinRec& station = *(*list)[Spread(*list, 1, 1).front()];
        station.Scale = static_cast<std::uint8_t>(40 + i);
        station.Color = scale.IndexToColor(40 + i);
        Draw(list);
    }
    EXPECT_EQ(FView.Repaints, 1);
    FView.Shown = true;
    FLayer->OnTimer();
    EXPECT_EQ(FView.Repaints, 2);
}

// Repainted regions cover only what changed. The first image repaints the whole window and the
// same picture repaints nothing. One station's change repaints at most 32×32 px around its window
// point. windowShowsTheMap samples every third pixel right of x = 320, outside the inset, against
// the map at the view's offset.
TEST_F(LayerCtrlTest, RepaintsOnlyWhatChangedAndTheWindowStillShowsTheWholeMap) {
    Options->FOptionsLocation->SetDrawOnMap(false);
    Options->FOptionsKyoshinBasic->SetNoiseReduction(false);
    Options->FOptionsNonUI->SetLastIndex(static_cast<int>(TKyoshinIndex::acmap_s));
    Make();
    const TColorScale scale;
    const QRect view(110, 25, MainBitmapSize.Width, MainBitmapSize.Height); // the standard view
    const QRect inset(InsetSourceRect.Left, InsetSourceRect.Top, InsetSourceRect.Width(),
                      InsetSourceRect.Height());
    std::unique_ptr<TKyoshinList> list = TakeList(TKyoshinIndex::acmap_s);
    ASSERT_TRUE(list);
    // One station on the main part of the view and one in the south-western islands of the inset.
    int mainStation = -1;
    int islandStation = -1;
    QPoint mainPoint;
    QPoint islandPoint;
    for (const auto& rec : *list) {
        const QPoint p(rec->DispPoint.X, rec->DispPoint.Y);
        // The main station lies well inside the view, clear of the inset. The island station lies
        // in the top 80 px of the inset's source area, 10 px in from its sides.
        if (mainStation < 0 && view.adjusted(400, 100, -100, -100).contains(p)) {
            mainStation = rec->Index;
            mainPoint = p;
        }
        if (islandStation < 0 &&
            QRect(inset.left() + 10, inset.top() + 10, inset.width() - 20, 80).contains(p)) {
            islandStation = rec->Index;
            islandPoint = p;
        }
    }
    ASSERT_GE(mainStation, 0);
    ASSERT_GE(islandStation, 0);
    const auto drawWith = [&](int Main, int Island) {
        std::unique_ptr<TKyoshinList> l = TakeList(TKyoshinIndex::acmap_s);
        for (auto& rec : *l) {
            // Any other station gets -1 and keeps the no-value state TakeList gave it.
            const int value = rec->Index == mainStation ? Main : rec->Index == islandStation ? Island : -1;
            if (value < 0) continue;
            rec->Scale = static_cast<std::uint8_t>(value);
            rec->Color = scale.IndexToColor(value);
        }
        Draw(l);
    };
    const auto windowShowsTheMap = [&] {
        const QImage& main = FLayer->MainBitmap();
        const QImage& map = FLayer->Bitmap();
        for (int y = 0; y < main.height(); y += 3)
            for (int x = 320; x < main.width(); x += 3)
                if (main.pixel(x, y) != map.pixel(x + view.left(), y + view.top())) return false;
        return true;
    };

    drawWith(30, 30);
    ASSERT_EQ(FView.Repaints, 1);
    EXPECT_EQ(FView.Repainted.boundingRect(), FLayer->MainBitmap().rect()) << "the first image: everything";

    drawWith(30, 30);
    EXPECT_EQ(FView.Repaints, 1) << "the same picture again: nothing to repaint";

    drawWith(60, 30);
    ASSERT_EQ(FView.Repaints, 2);
    const QPoint at = mainPoint - view.topLeft();
    EXPECT_TRUE(FView.Repainted.contains(at));
    EXPECT_LE(FView.Repainted.boundingRect().width(), 32);
    EXPECT_LE(FView.Repainted.boundingRect().height(), 32);
    EXPECT_EQ(FLayer->MainBitmap().pixel(at), scale.IndexToColor(60));
    EXPECT_TRUE(windowShowsTheMap());

    // A station of the islands changes the inset, drawn at its own place in the window.
    drawWith(60, 70);
    ASSERT_EQ(FView.Repaints, 3);
    // A point in the inset's source moves to the window by subtracting the source's corner and
    // adding InsetPos.
    const QPoint island = islandPoint - inset.topLeft() + QPoint(InsetPos.X, InsetPos.Y);
    EXPECT_TRUE(FView.Repainted.contains(island));
    EXPECT_FALSE(FView.Repainted.contains(at));
    EXPECT_EQ(FLayer->MainBitmap().pixel(island), scale.IndexToColor(70));
    EXPECT_TRUE(windowShowsTheMap());

    // A label drawn over the stations, and gone again: the window follows both ways.
    auto label = std::make_unique<TListRec>();
    label->RecType = TListRecType::lrGal;
    label->DateTime = NowJST();
    label->GalList = std::make_unique<std::vector<TPrefRecSub>>();
    label->GalList->push_back(
        {QStringLiteral("道央"), 75, QStringLiteral("56.2 gal"), {700, 120}, {730, 100}, true, TTextAlign::Trailing});
    PushResult(std::move(label));
    drawWith(60, 70);
    EXPECT_EQ(FLayer->MainBitmap().pixel(QPoint(733, 100) - view.topLeft()), 0xFFFFFFFFu) << "the label's box";
    EXPECT_TRUE(windowShowsTheMap());
    // 9 s is past the labels' expiry, so this pass composes the map without the label.
    FClock->AdvanceMs(9000);
    drawWith(60, 70);
    EXPECT_FALSE(FLayer->GalRec());
    EXPECT_TRUE(windowShowsTheMap());

    // Smaller spots change every station at once.
    Options->FOptionsKyoshinBasic->SetSpotSize(0);
    drawWith(60, 70);
    EXPECT_TRUE(windowShowsTheMap());
    drawWith(30, 70);
    EXPECT_TRUE(FView.Repainted.contains(at));
    EXPECT_TRUE(windowShowsTheMap());

    // The western view moves everything: the window follows in full.
    FLayer->SetMapView(TMapView::mvWest);
    FLayer->OnTimer();
    const QRect west(0, 300, MainBitmapSize.Width, MainBitmapSize.Height);
    EXPECT_EQ(FLayer->MainBitmap().pixel(5, 164), FLayer->Bitmap().pixel(5 + west.left(), 164 + west.top()));
    // This list was only read and never drawn, so it goes back to the pool by hand.
    ReturnToPool(list);
}

} // namespace
