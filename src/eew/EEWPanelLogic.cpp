/*
 * Turns EEW reports into what the EEW panel shows: icon numbers for the maximum and estimated
 * intensity, grid cells and captions, the countdown to the S wave, chart marker positions and the
 * wrapped layout of warned-area names. Apart from FromOptions, which reads the option store, the
 * functions only compute from their arguments and take the current time as a parameter.
 * LayoutAlarmBox also writes each area's rectangle back into the list it is given.
 */
#include "EEWPanelLogic.h"

#include "config/Options.h"
#include "core/DateTimeUtils.h"
#include "core/ShindoText.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

constexpr float PixelsPerKm = 0.6f; // chart columns are 3 pixels per 5 km
constexpr int DeepDepth = 149;      // deeper reports are outside the estimates
constexpr int AlarmMeasureWidth = 400;
constexpr int AlarmMeasureHeight = 32;
constexpr int AlarmMargin = 4;
constexpr int AlarmGap = 8;

QString HMS(TDateTime Value) {
    return FormatDateTime(QStringLiteral("hh:nn:ss"), Value);
}

QString OneDecimal(double Value) {
    return QString::number(Value, 'f', 1);
}

// Whole seconds between two times, either way round.
long long WholeSecondsBetween(TDateTime A, TDateTime B) {
    // The difference is taken in milliseconds and then truncated, so 1999 ms counts as 1 s.
    return std::llabs(MilliSecondsBetweenSigned(A, B)) / 1000;
}

} // namespace

TEEWPanelSettings TEEWPanelSettings::FromOptions() {
    TEEWPanelSettings s;
    if (!Options) return s;
    const TOptionsEEWPanel& panel = *Options->FOptionsEEWPanel;
    s.DisplayPriority = panel.DisplayPriority();
    s.AlertTitleBackColor = panel.AlertTitleBackColor();
    s.NormalTitleBackColor = panel.NormalTitleBackColor();
    s.CancelTitleBackColor = panel.CancelTitleBackColor();
    s.TrainingBackColor = panel.TrainingBackColor();
    s.ChartBackgroundColor = panel.ChartBackgroundColor();
    // Eight magnitude colours, one for each slot that MagnitudeColorSlot returns (0..7).
    s.Magnitude = {panel.Magnitude0(), panel.Magnitude1(), panel.Magnitude2(), panel.Magnitude3(),
                   panel.Magnitude4(), panel.Magnitude5(), panel.Magnitude6(), panel.Magnitude7()};
    s.Prefecture = Options->FOptionsLocation->Prefecture();
    s.City = Options->FOptionsLocation->City();
    return s;
}

int MaxShindoIcon(const QString& MaxShindo) {
    struct TClass {
        const char16_t* A;
        const char16_t* B;
        int Icon;
    };
    static constexpr TClass Classes[] = {
        {u"1", u"1", 1},    {u"2", u"2", 2},    {u"3", u"3", 3},    {u"4", u"4", 4}, {u"5-", u"5弱", 5},
        {u"5+", u"5強", 6}, {u"6-", u"6弱", 7}, {u"6+", u"6強", 8}, {u"7", u"7", 9},
    };
    // Both notations map to icons 1..9 in order, for example "5-" and "5弱" both give 5. An empty
    // text gives NoShindoIcon, and any unknown text gives NoShindoLevelIcon.
    if (MaxShindo.isEmpty()) return NoShindoIcon;
    for (const TClass& c : Classes)
        if (MaxShindo == c.A || MaxShindo == c.B) return c.Icon;
    return NoShindoLevelIcon;
}

int EstShindoIcon(float EstShindo) {
    static constexpr float Lower[] = {6.5f, 6.0f, 5.5f, 5.0f, 4.5f, 3.5f, 2.5f, 1.5f, 0.5f};
    // The thresholds are tried from the highest down and the first match wins: 4.7 first meets 4.5
    // at i = 4 and gives icon 5. Values below 0.5, and NaN (which fails every comparison), give
    // NoShindoLevelIcon.
    for (int i = 0; i < 9; ++i)
        if (EstShindo >= Lower[i]) return 9 - i;
    return NoShindoLevelIcon;
}

int ChoosePriority(const std::vector<const TEEWRec*>& Reports, int Setting, TDateTime Now) {
    const int n = static_cast<int>(Reports.size());
    if (n == 0) return -1;
    // A single report is chosen without looking at Setting or at whether its pointer is null.
    if (n == 1) return 0;
    // Larger is better for every setting: the time left counts negatively.
    std::function<double(const TEEWRec&)> value;
    switch (Setting) {
    case 0:
        value = [](const TEEWRec& R) { return static_cast<double>(R.Magnitude); };
        break;
    case 1:
        value = [](const TEEWRec& R) { return static_cast<double>(ShindoTextToValue(R.MaxShindo)); };
        break;
    case 2:
        value = [](const TEEWRec& R) { return static_cast<double>(R.EstShindo); };
        break;
    case 3:
        value = [Now](const TEEWRec& R) {
            // The negation makes the nearer arrival win: 5 s away gives -5, which beats -20.
            // Because the distance is absolute, an arrival 5 s in the past ties with one 5 s
            // ahead.
            return -static_cast<double>(WholeSecondsBetween(R.SWaveReached, Now));
        };
        break;
    default:
        return -1;
    }
    int best = -1;
    double bestValue = 0;
    for (int i = 0; i < n; ++i) {
        if (!Reports[i]) continue;
        const double v = value(*Reports[i]);
        // The strict comparison keeps the earliest report on a tie. Null entries are skipped, so a
        // list that holds only nulls gives -1.
        if (best < 0 || v > bestValue) {
            best = i;
            bestValue = v;
        }
    }
    return best;
}

TMagnitudeText SplitMagnitude(float Magnitude) {
    const QString text = OneDecimal(Magnitude);
    // Everything before the decimals stays large, so a 10.0 does not lose a digit.
    return {text.left(text.size() - 2), text.right(2)};
}

int MagnitudeColorSlot(float Magnitude) {
    if (!std::isfinite(Magnitude)) return 0;
    // lround rounds halves away from zero, so 4.5 goes to slot 5. Every magnitude of 6.5 or more
    // lands in slot 7, and NaN or infinity lands in slot 0.
    const long slot = std::lround(Magnitude);
    if (slot < 0) return 0;
    if (slot > 6) return 7;
    return static_cast<int>(slot);
}

QString ReportLine(const TEEWRec& Rec) {
    return QStringLiteral("第 ") + QString::number(Rec.ReportNo) +
           (Rec.IsFinal ? QStringLiteral(" 報（終） 受信　") : QStringLiteral(" 報 受信　")) +
           HMS(Rec.ReportTime);
}

QString PositionText(TPointF Epicenter) {
    // Latitude comes first with N and longitude second with E, each to one decimal, with the sign
    // kept as computed.
    return OneDecimal(Epicenter.Y) + QStringLiteral("N ") + OneDecimal(Epicenter.X) + QStringLiteral("E");
}

QStringList GridRowTexts(const TEEWRec& Rec) {
    QStringList cells{QString::number(Rec.ReportNo), HMS(Rec.ReportTime)};
    if (Rec.IsCancel) {
        // A cancelled report keeps its number and time, and five dashes keep the row at the seven
        // cells of a normal report.
        for (int i = 0; i < 5; ++i)
            cells << QStringLiteral("-");
        return cells;
    }
    cells << HMS(Rec.OccurTime) << PositionText(Rec.Epicenter) << OneDecimal(Rec.Magnitude) << Rec.Depth
          << Rec.MaxShindo;
    return cells;
}

TIntensityView IntensityView(const TEEWRec& Rec) {
    TIntensityView v;
    // A report deeper than DeepDepth gets only the out-of-range text and the S-wave drop. The
    // icons keep their defaults and the markers stay hidden.
    if (Rec.DepthInt > DeepDepth) {
        v.ResultText = QStringLiteral("計算範囲外");
        v.DropSWave = true;
        return v;
    }
    v.MaxIcon = MaxShindoIcon(Rec.MaxShindo);
    // SWaveReached of 0 or less means no arrival was computed, so no location icon is set.
    if (Rec.SWaveReached <= 0) {
        v.ResultText = QStringLiteral("震央距離異常");
    } else {
        v.ResultText = QStringLiteral("正常");
        v.LocationIcon = EstShindoIcon(Rec.EstShindo);
    }
    v.MarkersVisible = true;
    return v;
}

int SecondsUntil(TDateTime SWaveReached, TDateTime Now) {
    const long long ms = MilliSecondsBetweenSigned(Now, SWaveReached);
    // Only a positive remainder counts, truncated and capped at 1,000,000 s to fit an int. 10.9 s
    // shows as 10, and 0.5 s shows as 0, which YuuyoView treats as arrived.
    return ms > 0 ? static_cast<int>(std::min<long long>(ms / 1000, 1000000)) : 0;
}

TYuuyoView YuuyoView(const TEEWRec& Rec, TDateTime Now) {
    TYuuyoView v;
    v.PointSize = 14;
    if (Rec.IsCancel) {
        v.Text = QStringLiteral("キャンセル");
        return v;
    }
    if (Rec.SWaveReached > 0) {
        const int s = SecondsUntil(Rec.SWaveReached, Now);
        if (s == 0) {
            v.Caption = QStringLiteral("主要動");
            v.Text = QStringLiteral("到 達");
            v.PointSize = 32;
            return v;
        }
        v.Caption = QStringLiteral("主要動到達まで");
        v.Text = QString::number(s);
        v.Arial = true;
        v.PointSize = 40;
        v.UnitVisible = true;
        // The colours are ARGB. For example, 45 s falls in the band from 11 to 60 s and is shown
        // orange.
        v.Color = s <= 10 ? 0xFFFF0000 : s <= 60 ? 0xFFFFA500 : s <= 120 ? 0xFFD3D3D3 : 0xFFA9A9A9;
        return v;
    }
    // The cutoff here (151) differs from IntensityView's DeepDepth (149). A report 150 km deep
    // therefore gets the out-of-range intensity view together with this distance text.
    v.Text = Rec.DepthInt < 151 ? QStringLiteral("震央距離異常") : QStringLiteral("深発地震");
    return v;
}

int ChartX(float Km) {
    // At 0.6 pixels per km, 100 km is column 60.
    return static_cast<int>(std::lround(PixelsPerKm * Km));
}

TWaveMarkers WaveMarkers(const TSojihyoList* Table, const TEEWRec& Rec, TDateTime Now, float LocationKm,
                         int ChartWidth) {
    TWaveMarkers m;
    // The elapsed time is negative when Now is before the origin time.
    const double elapsed = static_cast<double>(MilliSecondsBetweenSigned(Rec.OccurTime, Now)) / 1000.0;
    float p = 0, s = 0;
    if (!EEWSecToDistance(Table, static_cast<float>(elapsed), Rec.DepthInt, p, s)) return m;
    // Deeper than the table reaches, EEWSecToDistance gives nothing: such a report has no markers.
    m.Computed = true;
    m.SDistance = s;
    auto place = [ChartWidth](float Km, int& X, bool& Visible) {
        // Clamping keeps lround within range. A non-finite distance gives -1, which is never
        // visible; only columns 0 to ChartWidth - 1 are visible.
        X = std::isfinite(Km) ? ChartX(std::clamp(Km, -1.0e6f, 1.0e6f)) : -1;
        Visible = X >= 0 && X < ChartWidth;
    };
    place(p, m.PX, m.PVisible);
    place(s, m.SX, m.SVisible);
    place(LocationKm, m.LX, m.LVisible);
    return m;
}

TAlarmBoxLayout LayoutAlarmBox(TAlarmListRec& Rec, const QFont& Font, int Width) {
    TAlarmBoxLayout layout;
    const QFontMetrics metrics(Font);
    // A lineHeight of -1 marks that no area has been placed yet. The first area's height then
    // serves as the height of every line.
    int x = AlarmMargin, y = AlarmMargin, lineHeight = -1;
    QStringList names;
    for (TAlarmAreaRec& area : Rec.List) {
        const QRect box = metrics.boundingRect(QRect(0, 0, AlarmMeasureWidth, AlarmMeasureHeight),
                                               Qt::AlignLeft | Qt::AlignTop, area.AName);
        // Each name is measured within a 400 by 32 box and its size is clipped to that box.
        const int w = std::min(box.width(), AlarmMeasureWidth);
        const int h = std::min(box.height(), AlarmMeasureHeight);
        if (lineHeight < 0) lineHeight = h;
        // A line breaks only after its first name, so a name wider than the box still starts a
        // line of its own and never leaves an empty line behind.
        if (x > AlarmMargin && x + w > Width - AlarmGap) {
            x = AlarmMargin;
            y += lineHeight;
        }
        area.ARect = TRectF{static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                            static_cast<float>(y + h)};
        x += w + AlarmGap;
        names << area.AName;
        layout.HasCurrentLoc = layout.HasCurrentLoc || area.IsCurrentLoc;
    }
    // An empty list gives height 0. Two lines of 16 pixels give 4 + 16 + 16 + 4 = 40.
    layout.Height = lineHeight < 0 ? 0 : y + lineHeight + AlarmMargin;
    layout.Names = names.join(u',');
    return layout;
}

QString AlarmLogText(const TAlarmListRec& Rec, const QString& Names) {
    const QString crlf = QStringLiteral("\r\n");
    // Each of the three lines ends with CR LF, the last one included.
    return QStringLiteral("発報時刻=") + FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Rec.DateTime) +
           crlf + QStringLiteral("ID=") + Rec.ReportID + QStringLiteral("(第") +
           QString::number(Rec.ReportNo) + QStringLiteral("報）") + crlf + QStringLiteral("警報エリア=") +
           Names + crlf;
}
