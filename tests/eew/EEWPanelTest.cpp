/*
 * Tests the early-warning panel in two layers. The first layer is table-driven cases for the pure
 * functions that rank and draw reports, pick the frame in front, time the countdown, place wave
 * markers and lay out the alarm box. The second layer builds a fresh TEEWPanelForm for each test,
 * feeds it reports through AddEEWRec and the other form calls, and checks the widgets exposed
 * through each frame's controls. Reports are timed relative to the fixture's fake clock. Time
 * passes only through AdvanceSeconds followed by a hand call to OnFrameTimer, so every countdown
 * value is predictable.
 */
#include "EEWTestSupport.h"

#include "eew/EEWPanelLogic.h"
#include "eew/EEWState.h"
#include "eew/Sojihyo.h"
#include "eew/forms/EEWFrame.h"
#include "eew/forms/EEWPanelForm.h"

#include "core/ThreadList.h"
#include "map/LayerCtrl.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>
#include <thread>

namespace {

// Colours are checked through the widget palette, so a test sees the colour the panel put into the
// palette's text role.
QColor TextColor(const QWidget* Widget) {
    return Widget->palette().color(QPalette::WindowText);
}

// Background counterpart of TextColor, used for the title bar colour.
QColor BackColor(const QWidget* Widget) {
    return Widget->palette().color(QPalette::Window);
}

// ---- Pure decisions

TEST(EEWPanelLogic, MaxShindoRankAndIcons) {
    // Text is the max-intensity string as received, Rank the float used to order such strings, and
    // Icon the icon index expected for it.
    struct TCase {
        const char* Text;
        float Rank;
        int Icon;
    };
    // Both spellings of each intermediate class (5-/5弱, 5+/5強, 6-/6弱, 6+/6強) must give the same
    // rank and icon. Ranks 4.6, 5.5, 5.6 and 6.5 keep 4 < 5弱 < 5強 < 6弱 < 6強 < 7. The three rank-0
    // rows differ only in icon: an empty string gets NoShindoIcon, while "0" and an unknown level
    // get NoShindoLevelIcon.
    const TCase cases[] = {
        {"1", 1, 1},
        {"4", 4, 4},
        {"5-", 4.6f, 5},
        {"5弱", 4.6f, 5},
        {"5+", 5.5f, 6},
        {"5強", 5.5f, 6},
        {"6-", 5.6f, 7},
        {"6弱", 5.6f, 7},
        {"6+", 6.5f, 8},
        {"6強", 6.5f, 8},
        {"7", 7, 9},
        {"", 0, NoShindoIcon},
        {"0", 0, NoShindoLevelIcon},
        {"不明", 0, NoShindoLevelIcon},
    };
    for (const TCase& c : cases) {
        // SCOPED_TRACE tags any failure with the case's text, so a failing row is identifiable in
        // the loop.
        SCOPED_TRACE(c.Text);
        // fromUtf8 is required because the literals contain multibyte characters; EXPECT_FLOAT_EQ
        // tolerates a few ULPs, so 4.6f matches however the rank is computed.
        EXPECT_FLOAT_EQ(MaxShindoRank(QString::fromUtf8(c.Text)), c.Rank);
        EXPECT_EQ(MaxShindoIcon(QString::fromUtf8(c.Text)), c.Icon);
    }
}

TEST(EEWPanelLogic, EstShindoIconAtClassBounds) {
    struct TCase {
        float Value;
        int Icon;
    };
    // Each pair straddles a class boundary, and the lower bound is inclusive: 6.5 gives 9 but 6.49
    // gives 8, and 5.5 gives 7 but 5.49 gives 6. Anything below 0.5 has no level icon.
    const TCase cases[] = {{7.2f, 9},
                           {6.5f, 9},
                           {6.49f, 8},
                           {6.0f, 8},
                           {5.5f, 7},
                           {5.49f, 6},
                           {5.0f, 6},
                           {4.5f, 5},
                           {3.5f, 4},
                           {2.5f, 3},
                           {1.5f, 2},
                           {0.5f, 1},
                           {0.49f, NoShindoLevelIcon},
                           {0.0f, NoShindoLevelIcon}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(EstShindoIcon(c.Value), c.Icon);
    }
}

// ChoosePriority returns an index into the report list, or -1 when none is chosen. Setting selects
// the criterion: 0 magnitude, 1 max intensity, 2 estimated intensity at the location, 3 time left
// to the S wave.
TEST(EEWPanelLogic, PriorityForEverySetting) {
    const TDateTime now = EncodeDateTime(2026, 12, 13, 12, 0, 0);
    // Builds a report with only the fields the priority criteria read; SecondsLeft is relative to
    // the fixed now.
    auto report = [now](float M, const char* Max, float Est, double SecondsLeft) {
        TEEWRec r;
        r.Magnitude = M;
        r.MaxShindo = QString::fromUtf8(Max);
        r.EstShindo = Est;
        // A zero SWaveReached is the marker for "no arrival time", so a NaN SecondsLeft maps to 0
        // rather than to a time.
        r.SWaveReached = std::isnan(SecondsLeft) ? 0 : IncSecond(now, SecondsLeft);
        return r;
    };
    const double none = std::nan("");
    struct TCase {
        const char* Name;
        std::vector<TEEWRec> Reports;
        int Setting;
        int Expected;
    };
    // Worked cases for setting 3: 30 s against 12.6 s picks index 1. An arrival 3 s in the past
    // (-3) beats one 8 s ahead, so elapsed arrivals rank first. A report with no arrival time
    // loses even to one 100 s away. A tie in magnitude keeps the lower index.
    const TCase cases[] = {
        {"none active", {}, 0, -1},
        {"one active wins under any setting", {report(3, "1", 0, none)}, 9, 0},
        {"magnitude: larger wins", {report(5.0f, "4", 3, 20), report(6.1f, "3", 2, 40)}, 0, 1},
        {"magnitude: tie goes to the lower frame", {report(6.1f, "4", 3, 20), report(6.1f, "7", 6, 5)}, 0, 0},
        {"max intensity: 5強 beats 5弱 and 6弱 beats 5強",
         {report(7, "5弱", 0, 0), report(6, "6弱", 0, 0), report(6, "5強", 0, 0)},
         1,
         1},
        {"max intensity: 5- ranks above 4", {report(7, "4", 0, 0), report(6, "5-", 0, 0)}, 1, 1},
        {"estimated intensity here", {report(7, "7", 2.4f, 0), report(5, "3", 3.1f, 0)}, 2, 1},
        {"time left: fewest whole seconds", {report(7, "7", 6, 30), report(5, "3", 2, 12.6)}, 3, 1},
        {"time left: a report without arrival time loses",
         {report(7, "7", 6, none), report(5, "3", 2, 100)},
         3,
         1},
        {"time left: seconds since arrival count too", {report(7, "7", 6, -3), report(5, "3", 2, 8)}, 3, 0},
        {"unknown setting chooses none", {report(7, "7", 6, 3), report(5, "3", 2, 8)}, 4, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The pointers refer to elements of the const case array, which outlives the call.
        std::vector<const TEEWRec*> reports;
        for (const TEEWRec& r : c.Reports)
            reports.push_back(&r);
        EXPECT_EQ(ChoosePriority(reports, c.Setting, now), c.Expected);
    }
}

TEST(EEWPanelLogic, MagnitudeTextAndColourSlot) {
    struct TCase {
        float M;
        const char* Large;
        const char* Small;
        int Slot;
    };
    // Large is the integer part and Small the first decimal; -0.6 keeps its sign as "-0". The
    // colour slot follows the magnitude in these rows: 6.3 gives 6, 6.6 gives 7, 2.5 gives 3. 9.1
    // and 10.0 also give 7, while 0.2 and -0.6 give 0.
    const TCase cases[] = {{6.3f, "6", ".3", 6},  {6.6f, "6", ".6", 7},   {2.5f, "2", ".5", 3},
                           {0.2f, "0", ".2", 0},  {-0.6f, "-0", ".6", 0}, {9.1f, "9", ".1", 7},
                           {10.0f, "10", ".0", 7}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.M);
        const TMagnitudeText text = SplitMagnitude(c.M);
        EXPECT_EQ(text.Large, QString::fromUtf8(c.Large));
        EXPECT_EQ(text.Small, QString::fromUtf8(c.Small));
        EXPECT_EQ(MagnitudeColorSlot(c.M), c.Slot);
    }
}

// One record drives the report line, the position text and the grid row, then the final and cancel
// flags change both outputs.
TEST(EEWPanelLogic, ReportTexts) {
    TEEWRec r;
    r.ReportNo = 3;
    r.ReportTime = EncodeDateTime(2026, 12, 13, 11, 59, 58);
    r.OccurTime = EncodeDateTime(2026, 12, 13, 11, 59, 40);
    r.Epicenter = TPointF{137.64f, 37.56f};
    r.Magnitude = 6.28f;
    r.Depth = QStringLiteral("10km");
    r.MaxShindo = QStringLiteral("5弱");
    // The report line shows the number and the report time only, not the origin time.
    EXPECT_EQ(ReportLine(r), QStringLiteral("第 3 報 受信　11:59:58"));
    // Latitude comes first and both coordinates round to one decimal: 37.56 → 37.6N, 137.64 →
    // 137.6E.
    EXPECT_EQ(PositionText(r.Epicenter), QStringLiteral("37.6N 137.6E"));
    // Grid columns in order: number, report time, origin time, position, magnitude (6.28 rounded
    // to 6.3), depth text, max intensity.
    EXPECT_EQ(GridRowTexts(r),
              (QStringList{QStringLiteral("3"), QStringLiteral("11:59:58"), QStringLiteral("11:59:40"),
                           QStringLiteral("37.6N 137.6E"), QStringLiteral("6.3"), QStringLiteral("10km"),
                           QStringLiteral("5弱")}));
    // IsFinal adds a final marker after the number and changes nothing else in the line.
    r.IsFinal = true;
    EXPECT_EQ(ReportLine(r), QStringLiteral("第 3 報（終） 受信　11:59:58"));
    // A cancelled report keeps number and report time but blanks the other five columns with "-",
    // and this holds even while IsFinal is still set.
    r.IsCancel = true;
    EXPECT_EQ(GridRowTexts(r), (QStringList{QStringLiteral("3"), QStringLiteral("11:59:58"),
                                            QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                                            QStringLiteral("-"), QStringLiteral("-")}));
}

TEST(EEWPanelLogic, IntensityViewByDepthAndArrival) {
    struct TCase {
        const char* Name;
        int Depth;
        TDateTime SWave;
        const char* Result;
        int MaxIcon;
        int LocationIcon;
        bool Markers;
        bool DropSWave;
    };
    // 150 km is the first depth out of range and the only row that drops the S-wave time. Any
    // nonzero SWave serves as an arrival time. Without one, the max icon stays but the location
    // icon is withheld.
    const TCase cases[] = {
        {"deep: out of range", 150, 46000, "計算範囲外", NoShindoIcon, NoShindoIcon, false, true},
        {"149 km is still computed", 149, 46000, "正常", 5, 4, true, false},
        {"no arrival time", 10, 0, "震央距離異常", 5, NoShindoIcon, true, false},
        {"normal", 10, 46000, "正常", 5, 4, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEEWRec r;
        r.DepthInt = c.Depth;
        r.SWaveReached = c.SWave;
        // 5弱 maps to icon 5, and 3.6 falls in the estimated-intensity class 3.5–4.5, giving
        // location icon 4.
        r.MaxShindo = QStringLiteral("5弱");
        r.EstShindo = 3.6f;
        const TIntensityView v = IntensityView(r);
        EXPECT_EQ(v.ResultText, QString::fromUtf8(c.Result));
        EXPECT_EQ(v.MaxIcon, c.MaxIcon);
        EXPECT_EQ(v.LocationIcon, c.LocationIcon);
        EXPECT_EQ(v.MarkersVisible, c.Markers);
        EXPECT_EQ(v.DropSWave, c.DropSWave);
    }
}

// Each case sets the S wave Ahead seconds from a fixed now and checks caption, text, colour, point
// size and the unit flags.
TEST(EEWPanelLogic, CountdownView) {
    const TDateTime now = EncodeDateTime(2026, 12, 13, 12, 0, 0);
    struct TCase {
        const char* Name;
        double Ahead; // seconds; NaN: no arrival time
        int Depth;
        bool Cancel;
        const char* Caption;
        const char* Text;
        TAlphaColor Color;
        int Size;
        bool Unit;
    };
    const double none = std::nan("");
    // Colour bands by whole seconds: up to 10 red, 11–60 orange, 61–120 light grey, 121 and more
    // dark grey. Seconds are truncated, so 60.9 shows 60 and stays orange. Under one second or
    // past arrival shows the arrived text at 32 pt without unit. The no-arrival row chooses its
    // text by depth (10 vs 200 km), and a cancel overrides the time altogether.
    const TCase cases[] = {
        {"8 s: red", 8, 10, false, "主要動到達まで", "8", 0xFFFF0000, 40, true},
        {"10 s: still red", 10, 10, false, "主要動到達まで", "10", 0xFFFF0000, 40, true},
        {"11 s: orange", 11, 10, false, "主要動到達まで", "11", 0xFFFFA500, 40, true},
        {"45 s: orange", 45, 10, false, "主要動到達まで", "45", 0xFFFFA500, 40, true},
        {"60.9 s counts whole seconds", 60.9, 10, false, "主要動到達まで", "60", 0xFFFFA500, 40, true},
        {"61 s: light grey", 61, 10, false, "主要動到達まで", "61", 0xFFD3D3D3, 40, true},
        {"120 s: light grey", 120, 10, false, "主要動到達まで", "120", 0xFFD3D3D3, 40, true},
        {"121 s: dark grey", 121, 10, false, "主要動到達まで", "121", 0xFFA9A9A9, 40, true},
        {"less than a second: arrived", 0.4, 10, false, "主要動", "到 達", 0xFF000000, 32, false},
        {"passed", -5, 10, false, "主要動", "到 達", 0xFF000000, 32, false},
        {"no arrival time", none, 10, false, "", "震央距離異常", 0xFF000000, 14, false},
        {"no arrival time, deep", none, 200, false, "", "深発地震", 0xFF000000, 14, false},
        {"cancel", 8, 10, true, "", "キャンセル", 0xFF000000, 14, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEEWRec r;
        r.DepthInt = c.Depth;
        r.IsCancel = c.Cancel;
        // Same zero-means-missing rule as the report helper in PriorityForEverySetting.
        r.SWaveReached = std::isnan(c.Ahead) ? 0 : IncSecond(now, c.Ahead);
        const TYuuyoView v = YuuyoView(r, now);
        EXPECT_EQ(v.Caption, QString::fromUtf8(c.Caption));
        EXPECT_EQ(v.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(v.Color, c.Color);
        EXPECT_EQ(v.PointSize, c.Size);
        EXPECT_EQ(v.Arial, c.Unit);
        EXPECT_EQ(v.UnitVisible, c.Unit);
    }
}

// The real travel-time table is loaded so the marker positions can be checked against
// EEWSecToDistance itself.
TEST(EEWPanelLogic, WaveMarkersOnTheChart) {
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    // The size check only guards that the table loaded with plenty of rows before its distances
    // are used.
    ASSERT_TRUE(table && table->size() > 200);
    const TDateTime now = EncodeDateTime(2026, 12, 13, 12, 0, 0);
    TEEWRec r;
    r.DepthInt = 10;
    r.OccurTime = IncSecond(now, -80);
    float p = 0, s = 0;
    // At 80 s after origin and 10 km depth, the asserts below pin the case: P has left the chart's
    // 500 km while S is still on it.
    ASSERT_TRUE(EEWSecToDistance(table.get(), 80, 10, p, s));
    ASSERT_GT(p, 500); // past the chart's 300 px = 500 km
    ASSERT_LT(s, 500);

    // The origin lies 80 s before now, matching the EEWSecToDistance call above.
    TWaveMarkers m = WaveMarkers(table.get(), r, now, 400, 300);
    EXPECT_TRUE(m.Computed);
    EXPECT_FALSE(m.Deep);
    EXPECT_FLOAT_EQ(m.SDistance, s);
    EXPECT_FALSE(m.PVisible);
    EXPECT_TRUE(m.SVisible);
    // The scale is 300 px for 500 km, i.e. 0.6 px per km, so S sits at round(0.6 × s).
    EXPECT_EQ(m.SX, static_cast<int>(std::lround(0.6 * s)));
    EXPECT_TRUE(m.LVisible);
    // The fourth argument is placed on the same scale: 400 × 0.6 = 240 px.
    EXPECT_EQ(m.LX, 240);
    EXPECT_FALSE(WaveMarkers(table.get(), r, now, 500, 300).LVisible); // x = 300 is outside

    // Without a table nothing is computed; the same holds for a 200 km deep report.
    EXPECT_FALSE(WaveMarkers(nullptr, r, now, 400, 300).Computed);
    r.DepthInt = 200;
    EXPECT_FALSE(WaveMarkers(table.get(), r, now, 400, 300).Computed);
}

// Four names are measured with the same font the layout gets, so the expected rectangles come from
// the actual font metrics rather than fixed numbers.
TEST(EEWPanelLogic, AlarmNamesWrapToLinesOfTheFirstNamesHeight) {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(11);
    const QFontMetrics metrics(font);
    TAlarmListRec rec;
    rec.DateTime = EncodeDateTime(2026, 12, 13, 11, 59, 58);
    rec.ReportID = QStringLiteral("20261213115950");
    rec.ReportNo = 4;
    // Every area is created without the current-location flag; only the third is flagged
    // afterwards.
    for (const char* name : {"新潟県上越", "新潟県中越", "長野県北部", "佐渡"})
        rec.List.push_back(TAlarmAreaRec{false, QString::fromUtf8(name), {}});
    rec.List[2].IsCurrentLoc = true;
    int w[4], h[4];
    // Each name is measured in a 400×32 box with top-left alignment.
    for (int i = 0; i < 4; ++i) {
        const QRect box =
            metrics.boundingRect(QRect(0, 0, 400, 32), Qt::AlignLeft | Qt::AlignTop, rec.List[i].AName);
        w[i] = box.width();
        h[i] = box.height();
    }
    // Room for the first two names on a line, not for a third.
    const int width = 4 + w[0] + 8 + w[1] + 8 + 1;
    // The box width is 4 px margin + name 0 + 8 px gap + name 1 + 8 px gap + 1 px. Two names fit
    // on the first line and the third must wrap.
    const TAlarmBoxLayout layout = LayoutAlarmBox(rec, font, width);
    // The second line starts one first-name height below the top margin, whatever the other names
    // measure.
    const int line2 = 4 + h[0];
    // Rectangles are left, top, right, bottom; each keeps its own name's width and height inside
    // its line.
    const TRect expected[4] = {{4, 4, 4 + w[0], 4 + h[0]},
                               {4 + w[0] + 8, 4, 4 + w[0] + 8 + w[1], 4 + h[1]},
                               {4, line2, 4 + w[2], line2 + h[2]},
                               {4 + w[2] + 8, line2, 4 + w[2] + 8 + w[3], line2 + h[3]}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TRectF& r = rec.List[i].ARect;
        // The float rectangles are truncated to int before comparison.
        EXPECT_EQ((TRect{static_cast<int>(r.Left), static_cast<int>(r.Top), static_cast<int>(r.Right),
                         static_cast<int>(r.Bottom)}),
                  expected[i]);
    }
    // Height is two lines of the first name's height plus 4 px at top and bottom.
    EXPECT_EQ(layout.Height, line2 + h[0] + 4);
    // HasCurrentLoc is true because List[2] carries the flag.
    EXPECT_TRUE(layout.HasCurrentLoc);
    EXPECT_EQ(layout.Names, QStringLiteral("新潟県上越,新潟県中越,長野県北部,佐渡"));
    // The log text uses CRLF line ends and takes the joined names passed in, not a fresh join.
    EXPECT_EQ(AlarmLogText(rec, layout.Names),
              QStringLiteral("発報時刻=2026-12-13 11:59:58\r\nID=20261213115950(第4報）\r\n"
                             "警報エリア=新潟県上越,新潟県中越,長野県北部,佐渡\r\n"));

    // A name wider than the box stays on the first line instead of leaving it empty.
    TAlarmListRec wide;
    // One name in a 20 px box, far narrower than the name.
    wide.List.push_back(TAlarmAreaRec{false, QString::fromUtf8("新潟県上越"), {}});
    // The name stays at top 4, so the box is one line high: 4 + h[0] + 4.
    EXPECT_EQ(LayoutAlarmBox(wide, font, 20).Height, 4 + h[0] + 4);
    EXPECT_EQ(wide.List[0].ARect.Top, 4);
}

// ---- The panel

class EEWPanelTest : public TEEWTest {
protected:
    // The base SetUp resets EEW and monitor state and installs Options first; the panel queues and
    // then the form come after.
    void SetUp() override {
        TEEWTest::SetUp();
        CreatePanelQueues();
        FPanel = std::make_unique<TEEWPanelForm>();
    }
    // The form goes first, before the active-event flag set by the chart test is cleared and the
    // station-list pool is reset; the base TearDown then drops the options and shared queues.
    void TearDown() override {
        FPanel.reset();
        ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
        ResetKyoshinListPool();
        TEEWTest::TearDown();
    }
    // A report of event ID: magnitude M, S wave SecondsLeft from now (none: NaN).
    std::unique_ptr<TEEWRec> Report(const QString& ID, int No, float M = 6.3f,
                                    double SecondsLeft = 30) const {
        // Starts from MakeReport's plausible defaults. EstShindo 3.2 is the value
        // CountdownFollowsTheClock reads back as the shindo glyph value.
        std::unique_ptr<TEEWRec> r = MakeReport(ID, No);
        r->Magnitude = M;
        r->SWaveReached = std::isnan(SecondsLeft) ? 0 : IncSecond(Now(), SecondsLeft);
        r->EstShindo = 3.2f;
        return r;
    }
    // Index 0–2 selects one of the panel's frames in the order they are taken.
    TEEWFrame* Frame(int Index) const { return FPanel->GetEEWFrame(Index); }
    const TEEWFrameControls& Controls(int Index) const { return Frame(Index)->Controls(); }

    // Fresh for each test; destroyed first in TearDown.
    std::unique_ptr<TEEWPanelForm> FPanel;
    // Four event IDs: three fill every frame, and D is the one left over.
    const QString A = QStringLiteral("20261213115950");
    const QString B = QStringLiteral("20261213115955");
    const QString C = QStringLiteral("20261213115957");
    const QString D = QStringLiteral("20261213115959");
};

// A lower report number of the same event is dropped, and a repeat of number 4 with another
// magnitude is dropped too. Only a higher number updates the frame.
TEST_F(EEWPanelTest, AnOlderReportOfTheSameEventIsIgnored) {
    FPanel->AddEEWRec(*Report(A, 4, 6.3f));
    FPanel->AddEEWRec(*Report(A, 3, 5.1f));
    FPanel->AddEEWRec(*Report(A, 4, 5.1f));
    ASSERT_TRUE(Frame(0)->EEWRec());
    EXPECT_EQ(Frame(0)->EEWRec()->ReportNo, 4);
    EXPECT_EQ(Controls(0).MagnitudeLarge->text(), QStringLiteral("6"));
    // One grid row per accepted report; the ignored ones added none.
    EXPECT_EQ(Controls(0).Grid->rowCount(), 1);
    EXPECT_FALSE(Frame(1)->Active());

    // Report 5 appends a row and moves the grid's current row to it.
    FPanel->AddEEWRec(*Report(A, 5, 5.1f));
    EXPECT_EQ(Controls(0).Grid->rowCount(), 2);
    EXPECT_EQ(Controls(0).Grid->item(1, 0)->text(), QStringLiteral("5"));
    EXPECT_EQ(Controls(0).Grid->currentRow(), 1);
    EXPECT_EQ(Controls(0).MagnitudeSmall->text(), QStringLiteral(".1"));
}

// Frames fill in arrival order. D is not shown while three events hold frames, but it takes the
// freed frame once B ends.
TEST_F(EEWPanelTest, FramesAreTakenInOrderReusedWhenFreeAndAFourthEventIsNotShown) {
    for (const QString& id : {A, B, C})
        FPanel->AddEEWRec(*Report(id, 1));
    FPanel->AddEEWRec(*Report(D, 1));
    const QString ids[3] = {A, B, C};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Frame(i)->Active());
        EXPECT_EQ(FPanel->HeaderButton(i)->text(), ids[i]);
        EXPECT_TRUE(ReachGraphQueues[i] != nullptr);
    }
    EXPECT_FALSE(FPanel->FrameExists(D));

    // DeactivateFramesExcept frees every frame whose event is absent from this list; B is absent.
    std::vector<TEEWRec> still{*Report(A, 1), *Report(C, 1)};
    FPanel->DeactivateFramesExcept(still);
    EXPECT_FALSE(Frame(1)->Active());
    EXPECT_FALSE(Frame(1)->EEWRec());
    EXPECT_FALSE(FPanel->IsFrameActive(B));
    EXPECT_FALSE(FPanel->HeaderButton(1)->isEnabled());
    EXPECT_TRUE(FPanel->HeaderButton(1)->text().isEmpty());
    // Freeing the frame also releases its chart queue.
    EXPECT_EQ(ReachGraphQueues[1], nullptr);

    // D's report 2 is accepted here although report 1 was never shown, because no frame held D.
    FPanel->AddEEWRec(*Report(D, 2));
    EXPECT_EQ(FPanel->GetEEWFrameByReportID(D), Frame(1));
    EXPECT_TRUE(FPanel->IsFrameActive(D));
    EXPECT_EQ(FPanel->HeaderButton(1)->text(), D);
    // The reused frame shows only its new event's reports.
    ASSERT_EQ(Controls(1).Grid->rowCount(), 1);
    // Grid row 0 is D's report 2; B's earlier row did not survive the reuse.
    EXPECT_EQ(Controls(1).Grid->item(0, 0)->text(), QStringLiteral("2"));

    // Disabling keeps the frame bound to C but marks it inactive.
    FPanel->SetFrameDisabled(C);
    EXPECT_FALSE(FPanel->IsFrameActive(C));
    EXPECT_TRUE(FPanel->FrameExists(C));

    // Ending the session clears every frame, hides the headers, releases all chart queues and
    // clears the priority ID.
    FPanel->EEWEEnd();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(Frame(i)->Active());
        EXPECT_TRUE(Frame(i)->ReportID().isEmpty());
        EXPECT_FALSE(FPanel->HeaderButton(i)->isVisible());
        EXPECT_EQ(ReachGraphQueues[i], nullptr);
    }
    EXPECT_TRUE(PriorityReportID().isEmpty());
}

// Under the default priority, magnitude decides; the shared PriorityReportID, the checked header
// and the visible tab must all follow the chosen frame.
TEST_F(EEWPanelTest, PriorityReportIDFollowsTheFrameInFront) {
    FPanel->AddEEWRec(*Report(A, 1, 6.0f));
    EXPECT_EQ(PriorityReportID(), A);
    FPanel->AddEEWRec(*Report(B, 1, 6.0f));
    // Equal magnitudes: frame 0 keeps priority.
    EXPECT_EQ(PriorityReportID(), A);
    EXPECT_TRUE(FPanel->HasPriority(A));
    EXPECT_FALSE(FPanel->HasPriority(B));
    EXPECT_EQ(FPanel->CurrentHeader(), FPanel->HeaderButton(0));
    EXPECT_EQ(FPanel->Tabs()->currentIndex(), 0);

    // B's second report raises it to 6.4, so priority, tab and header check move to frame 1.
    FPanel->AddEEWRec(*Report(B, 2, 6.4f));
    EXPECT_EQ(PriorityReportID(), B);
    EXPECT_TRUE(FPanel->HasPriority(B));
    EXPECT_EQ(FPanel->Tabs()->currentIndex(), 1);
    EXPECT_TRUE(FPanel->HeaderButton(1)->isChecked());
    EXPECT_FALSE(FPanel->HeaderButton(0)->isChecked());

    // Setting 3: the S wave arriving first.
    Options->FOptionsEEWPanel->SetDisplayPriority(3);
    // Clock unchanged: A's S wave in 9 s beats B's 30 s from its earlier report.
    FPanel->AddEEWRec(*Report(A, 2, 6.0f, 9));
    EXPECT_EQ(PriorityReportID(), A);

    // A click brings a frame to the front until the next report re-applies priority.
    FPanel->HeaderButtonClick(1);
    EXPECT_EQ(FPanel->Tabs()->currentIndex(), 1);
    EXPECT_TRUE(FPanel->HasPriority(B));
    FPanel->AddEEWRec(*Report(B, 3, 6.4f, 40));
    // B's new 40 s still loses to A's 9 s, so the new report puts A back in front despite the
    // click.
    EXPECT_TRUE(FPanel->HasPriority(A));

    // When the event in front ends, the other one takes its place.
    FPanel->DeactivateFramesExcept({*Report(B, 3)});
    // With A gone only B remains, so it takes priority and its tab stays current.
    EXPECT_EQ(PriorityReportID(), B);
    EXPECT_EQ(FPanel->Tabs()->currentIndex(), 1);
    // With no events left, nothing holds priority and no header is current.
    FPanel->DeactivateFramesExcept({});
    EXPECT_TRUE(PriorityReportID().isEmpty());
    EXPECT_EQ(FPanel->CurrentHeader(), nullptr);
}

// A 200 km report exercises the deep branch in every control at once.
TEST_F(EEWPanelTest, DeepReportIsOutOfRange) {
    std::unique_ptr<TEEWRec> r = Report(A, 1);
    // Both depth fields are set: the text is what the Depth label shows and DepthInt what the
    // logic tests.
    r->Depth = QStringLiteral("200km");
    r->DepthInt = 200;
    FPanel->AddEEWRec(*r);
    const TEEWFrameControls& c = Controls(0);
    EXPECT_EQ(c.ResultText->text(), QStringLiteral("計算範囲外"));
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("深発地震"));
    EXPECT_TRUE(c.MaxShindoIcon->pixmap().isNull());
    EXPECT_TRUE(c.LocationIcon->pixmap().isNull());
    EXPECT_TRUE(Frame(0)->GetShindoGlyph().isNull());
    // The stored copy's S-wave time is dropped to 0, as IntensityView's DropSWave requires.
    EXPECT_EQ(Frame(0)->EEWRec()->SWaveReached, 0);
    EXPECT_EQ(c.Depth->text(), QStringLiteral("200km"));
    // The panel also publishes the depth through the shared CurrentEEWDepth.
    EXPECT_EQ(CurrentEEWDepth.load(), 200);
}

// The countdown labels change only when OnFrameTimer runs after the fake clock advances.
TEST_F(EEWPanelTest, CountdownFollowsTheClock) {
    FPanel->AddEEWRec(*Report(A, 1, 6.3f, 45));
    const TEEWFrameControls& c = Controls(0);
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("45"));
    EXPECT_EQ(TextColor(c.Yuuyo), QColor::fromRgba(0xFFFFA500));
    EXPECT_EQ(c.Yuuyo->font().family(), QStringLiteral("Arial"));
    EXPECT_FALSE(c.YuuyoUnit->isHidden());
    EXPECT_EQ(c.ResultText->text(), QStringLiteral("正常"));
    EXPECT_FALSE(c.LocationIcon->pixmap().isNull());
    EXPECT_FLOAT_EQ(Frame(0)->GetShindoGlyphValue(), 3.2f);

    // 45 − 37 = 8 s left, inside the red band.
    AdvanceSeconds(37);
    Frame(0)->OnFrameTimer();
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("8"));
    EXPECT_EQ(TextColor(c.Yuuyo), QColor(Qt::red));

    // 8 − 9 = −1 s, so the arrival has passed.
    AdvanceSeconds(9);
    Frame(0)->OnFrameTimer();
    // The arrived text replaces the count, the unit hides and the font drops to 32 pt.
    EXPECT_EQ(c.Yuuyo->text(), QStringLiteral("到 達"));
    EXPECT_EQ(c.YuuyoCaption->text(), QStringLiteral("主要動"));
    EXPECT_TRUE(c.YuuyoUnit->isHidden());
    EXPECT_EQ(c.Yuuyo->font().pointSize(), 32);
}

// Each case feeds a higher report number of the same event, so every case updates frame 0 instead
// of being ignored.
TEST_F(EEWPanelTest, TitleColourSaysWarningForecastOrDrill) {
    struct TCase {
        const char* Name;
        bool Alert;
        bool Training;
        TAlphaColor Back;
        QColor Text;
        bool AlertTag;
    };
    const TOptionsEEWPanel& o = *Options->FOptionsEEWPanel;
    // A warning takes the alert background and white text whether or not it is a drill, yet the
    // drill tag still shows for a drilled warning.
    const TCase cases[] = {
        {"forecast", false, false, o.NormalTitleBackColor(), Qt::black, false},
        {"drill", false, true, o.TrainingBackColor(), Qt::black, false},
        {"warning", true, false, o.AlertTitleBackColor(), Qt::white, true},
        {"drilled warning", true, true, o.AlertTitleBackColor(), Qt::white, true},
    };
    int no = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // ++no gives each report a number above the previous one.
        std::unique_ptr<TEEWRec> r = Report(A, ++no);
        r->IsAlert = c.Alert;
        r->IsTraining = c.Training;
        FPanel->AddEEWRec(*r);
        EXPECT_EQ(BackColor(Controls(0).TitleBar), QColor::fromRgba(c.Back));
        EXPECT_EQ(TextColor(Controls(0).ReportLine), c.Text);
        EXPECT_EQ(!Controls(0).AlertTag->isHidden(), c.AlertTag);
        EXPECT_EQ(!Controls(0).TrainingTag->isHidden(), c.Training);
    }
    // Without distinct colours the forecast and drill rows could not be told apart.
    EXPECT_NE(o.TrainingBackColor(), o.NormalTitleBackColor());

    // The cancel comes as a higher number of the same event, so it lands in frame 0 as well.
    std::unique_ptr<TEEWRec> cancel = Report(A, ++no);
    cancel->IsCancel = true;
    FPanel->AddEEWRec(*cancel);
    EXPECT_FALSE(Controls(0).CancelTag->isHidden());
    EXPECT_EQ(Controls(0).Yuuyo->text(), QStringLiteral("キャンセル"));
    // A cancel shows magnitude 0, and its grid row (index no − 1) has "-" in the origin-time
    // column.
    EXPECT_EQ(Controls(0).MagnitudeLarge->text(), QStringLiteral("0"));
    EXPECT_EQ(Controls(0).Grid->item(no - 1, 2)->text(), QStringLiteral("-"));
    // Ending the session hides the cancel, alert and drill tags.
    FPanel->EEWEEnd();
    EXPECT_TRUE(Controls(0).CancelTag->isHidden());
    EXPECT_TRUE(Controls(0).AlertTag->isHidden());
    EXPECT_TRUE(Controls(0).TrainingTag->isHidden());
}

// UpdateAlarmBox takes ownership only when a frame shows the list's event. Otherwise it returns
// false and the caller keeps the list.
TEST_F(EEWPanelTest, AlarmListsGoToTheirFrameOrStayWithTheCaller) {
    FPanel->AddEEWRec(*Report(A, 2));
    auto list = [](const QString& ID, std::initializer_list<std::pair<const char*, bool>> Areas) {
        auto rec = std::make_unique<TAlarmListRec>();
        rec->DateTime = EncodeDateTime(2026, 12, 13, 11, 59, 58);
        rec->ReportID = ID;
        rec->ReportNo = 2;
        for (const auto& [name, here] : Areas)
            rec->List.push_back(TAlarmAreaRec{here, QString::fromUtf8(name), {}});
        return rec;
    };

    // B has no frame in this test.
    std::unique_ptr<TAlarmListRec> stray = list(B, {{"新潟県中越", false}});
    EXPECT_FALSE(FPanel->UpdateAlarmBox(stray));
    // The refused list is still owned by the caller.
    EXPECT_TRUE(stray != nullptr);

    std::unique_ptr<TAlarmListRec> mine = list(A, {{"新潟県中越", false}, {"東京都２３区", true}});
    // A is in frame 0, so the list is consumed and the caller's pointer is nulled.
    EXPECT_TRUE(FPanel->UpdateAlarmBox(mine));
    EXPECT_EQ(mine, nullptr);
    const TEEWFrameControls& c = Controls(0);
    EXPECT_TRUE(Frame(0)->AlarmBoxDrawn());
    EXPECT_FALSE(c.AlarmBox->isHidden());
    EXPECT_FALSE(c.AlarmCurrentLocTag->isHidden());
    EXPECT_EQ(c.AlarmReportNo->text(), QStringLiteral("（第2報）"));
    // The areas are also appended, comma-joined, to AlertAreas.log.
    EXPECT_TRUE(ReadLog(QStringLiteral("AlertAreas.log"))
                    .contains(QStringLiteral("警報エリア=新潟県中越,東京都２３区")));

    // An empty area list for a shown event is accepted but hides the box.
    std::unique_ptr<TAlarmListRec> empty = list(A, {});
    EXPECT_TRUE(FPanel->UpdateAlarmBox(empty));
    EXPECT_TRUE(c.AlarmBox->isHidden());
}

// DoCapture queues a request only for an event some frame shows.
TEST_F(EEWPanelTest, CaptureRequestsCarryTheirOwnCopy) {
    std::unique_ptr<TEEWRec> r = Report(A, 3);
    FPanel->AddEEWRec(*r);
    FPanel->DoCapture(*r);
    // B has no frame, so this call adds nothing to the queue.
    FPanel->DoCapture(*Report(B, 1)); // no frame shows B
    std::unique_ptr<TAutoCaptureRec> request = PopThreadList(CaptureQueue.get());
    ASSERT_TRUE(request && request->EEWRec);
    EXPECT_EQ(request->EEWFrame, Frame(0));
    // The request holds its own record, not the frame's, with the same content.
    EXPECT_NE(request->EEWRec.get(), Frame(0)->EEWRec());
    EXPECT_EQ(request->EEWRec->ToString(), r->ToString());
    EXPECT_EQ(PopThreadList(CaptureQueue.get()), nullptr);

    // A full queue refuses; the refused request is freed (LeakSanitizer watches).
    for (int i = 0; i < ThreadListBound + 2; ++i)
        FPanel->DoCapture(*r);
    // The queue stops at ThreadListBound and the two extra requests are refused.
    EXPECT_EQ(ThreadListCount(CaptureQueue.get()), ThreadListBound);
}

// AlarmTest reports showing and hiding through OnShowArea and brings frame 0 to the front.
TEST_F(EEWPanelTest, AlarmTestShowsTheAreaAndTheFirstFrame) {
    std::vector<bool> shown;
    // Records each show flag in call order.
    FPanel->OnShowArea = [&shown](bool Show) { shown.push_back(Show); };
    FPanel->AddEEWRec(*Report(A, 1, 5.0f));
    FPanel->AddEEWRec(*Report(B, 1, 6.0f));
    ASSERT_EQ(FPanel->Tabs()->currentIndex(), 1);
    // B's larger magnitude put frame 1 in front; the test switches to tab 0.
    FPanel->AlarmTest(true, QString());
    EXPECT_EQ(FPanel->Tabs()->currentIndex(), 0);
    FPanel->AlarmTest(false, QString());
    // One call per AlarmTest, in order: true then false.
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
}

// The chart runs on its own thread, so the waits below use deadlines rather than fixed sleeps.
TEST_F(EEWPanelTest, ChartThreadRunsWhileActiveAndStopsWithTheFrame) {
    // The EEW active event is set here and cleared again in TearDown.
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    FPanel->AddEEWRec(*Report(A, 1, 7.0f));
    ASSERT_TRUE(ReachGraphQueues[0] != nullptr);
    const QImage empty = *Frame(0)->GetReachBoxBitmap();
    // The chart thread draws the new report's curve and hands it over through the main thread.
    QDeadlineTimer deadline(10000);
    // Events are processed while waiting so the main-thread hand-over can run; the loop gives up
    // after 10 s.
    while (*Frame(0)->GetReachBoxBitmap() == empty && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_NE(*Frame(0)->GetReachBoxBitmap(), empty);

    // A waiting station list goes back to the pool with the queue. The next report makes the chart
    // thread call the frame again, which must not keep the deactivation from finishing.
    const int pooled = ThreadListCount(&KyoshinListPool);
    // This list is owned by the test until PushThreadList takes it.
    auto stations = std::make_unique<TKyoshinList>();
    ASSERT_TRUE(PushThreadList(ReachGraphQueues[0].get(), stations, ReachGraphQueueTag));
    // The second report sends the chart thread back to the frame for a new curve.
    FPanel->AddEEWRec(*Report(A, 2, 7.4f));
    // Once the chart thread has taken the list it goes on to the new curve and waits for this thread.
    QDeadlineTimer taken(10000);
    // Only yields, never processes events, so the chart thread's call into the frame is still
    // pending when deactivation starts.
    while (ThreadListCount(ReachGraphQueues[0].get()) > 0 && !taken.hasExpired())
        std::this_thread::yield();
    // Deactivation must complete with that call pending: the queue is released, the station list
    // returns to the pool and the bitmap is dropped.
    FPanel->DeactivateFramesExcept({});
    EXPECT_EQ(ReachGraphQueues[0], nullptr);
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), pooled + 1);
    EXPECT_EQ(Frame(0)->GetReachBoxBitmap(), nullptr);
}

// The wave markers depend on both the travel-time table and the current location, which are global
// and reset at the end.
TEST_F(EEWPanelTest, WaveMarkersStayHiddenWithoutATravelTimeTable) {
    FPanel->AddEEWRec(*Report(A, 1));
    AdvanceSeconds(20);
    // Twenty seconds after the report, the S marker is still hidden because no table is set.
    Frame(0)->OnFrameTimer();
    EXPECT_TRUE(Controls(0).SMarker->isHidden());

    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    // The table is borrowed by pointer and must be detached before it goes out of scope at the end
    // of the test.
    FPanel->SetTravelTimeTable(table.get());
    CurrentLocation = TPointF{139.69f, 35.69f};
    Frame(0)->OnFrameTimer();
    EXPECT_FALSE(Controls(0).SMarker->isHidden());
    EXPECT_FALSE(Controls(0).LocationMarker->isHidden());
    // Global state is restored so later tests start without a table or location.
    FPanel->SetTravelTimeTable(nullptr);
    CurrentLocation = TPointF{};
}

// Pictures of the panel for a look (saved where TOLVO_SCREENSHOT_DIR points, else in the test's
// own folder): a warning with warned areas, and a drill.
TEST_F(EEWPanelTest, Screenshots) {
    // The real table and a set location make the markers and location icon appear in the pictures.
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    FPanel->SetTravelTimeTable(table.get());
    CurrentLocation = TPointF{139.69f, 35.69f};
    // Falls back to the test's home folder when the variable is unset.
    const QString dir = qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path());

    struct TShot {
        const char* File;
        bool Alert;
        bool Training;
    };
    for (const TShot& shot :
         {TShot{"h11-warning.png", true, false}, TShot{"h11-training.png", false, true}}) {
        SCOPED_TRACE(shot.File);
        // Each picture starts a new session on the same form.
        FPanel->EEWBegin();
        std::unique_ptr<TEEWRec> r = Report(A, 1, 6.8f, 24);
        r->OccurTime = IncSecond(Now(), -25);
        r->IsTraining = shot.Training;
        FPanel->AddEEWRec(*r);
        // The same record, changed, is fed again as report 5, so the frame's grid holds two rows.
        r->ReportNo = 5;
        r->IsAlert = shot.Alert;
        r->MaxShindo = QStringLiteral("6弱");
        r->EstShindo = 4.7f;
        r->ReportTime = IncSecond(Now(), 3);
        FPanel->AddEEWRec(*r);
        FPanel->AddEEWRec(*Report(B, 1, 4.2f, 70));
        // A chart stepped once by hand on this thread draws frame 0's curve without the chart
        // thread.
        TReachGraph chart(*Frame(0), 0, TEEWFrame::ChartWidth, TEEWFrame::ChartHeight);
        chart.Step();
        // Sets the reliability display shown in the picture.
        Frame(0)->ShowReliability(0, 0.87f, -1);
        if (shot.Alert) {
            // The warning picture alone gets nine warned areas, with 東京都２３区 as the current
            // location.
            auto areas = std::make_unique<TAlarmListRec>();
            areas->ReportID = A;
            areas->ReportNo = 5;
            for (const char* name : {"新潟県上越", "新潟県中越", "新潟県下越", "長野県北部", "長野県中部",
                                     "富山県東部", "群馬県北部", "東京都２３区", "山形県置賜"})
                areas->List.push_back(
                    TAlarmAreaRec{QString::fromUtf8(name) == u"東京都２３区", QString::fromUtf8(name), {}});
            // The areas must go through UpdateAlarmBox to appear in the box.
            FPanel->UpdateAlarmBox(areas);
        }
        // One timer tick brings countdown and markers up to the fake clock before the grab.
        Frame(0)->OnFrameTimer();
        // Frame 0 is forced to the front before the grab.
        FPanel->Tabs()->setCurrentIndex(0);
        const QImage picture = FPanel->grab().toImage();
        // The grab must match the panel's fixed size.
        ASSERT_EQ(picture.size(), QSize(TEEWPanelForm::PanelWidth, TEEWPanelForm::PanelHeight));
        EXPECT_TRUE(picture.save(dir + QStringLiteral("/") + QString::fromUtf8(shot.File)));
    }
    // Global state is restored, as in the marker test.
    FPanel->SetTravelTimeTable(nullptr);
    CurrentLocation = TPointF{};
}

} // namespace
