#pragma once

#include "Sojihyo.h"
#include "core/EEWTypes.h"

#include "core/Types.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// The decisions of the EEW panel, apart from its widgets: which event goes in front, what each label
// says and in which colour, where the chart markers and the warned-area names go. Pure functions of
// their arguments (the settings reader excepted); any thread unless noted.

// The panel's options (section EEWPanel) and the user's place name; catalogue defaults without an
// option store.
struct TEEWPanelSettings {
    int DisplayPriority = 0; // 0 magnitude, 1 maximum intensity, 2 intensity here, 3 time left
    TAlphaColor AlertTitleBackColor = 0xFFFF0000;
    TAlphaColor NormalTitleBackColor = 0xFFFFA500;
    TAlphaColor CancelTitleBackColor = 0xFF808080;
    TAlphaColor TrainingBackColor = 0xD0808080;
    TAlphaColor ChartBackgroundColor = 0xFFFFFFFF;
    std::array<TAlphaColor, 8> Magnitude = {0xFFC3C3C3, 0xFF525252, 0xFF0000FF, 0xFF008B3C,
                                            0xFFFFA500, 0xFFF3670A, 0xFFFF0000, 0xFFBA00FF};
    QString Prefecture = QStringLiteral("東京都");
    QString City = QStringLiteral("新宿区");

    // Main thread (reads the option store).
    static TEEWPanelSettings FromOptions();
};

// "Blank": no intensity icon at all (as opposed to the icon for "no intensity").
inline constexpr int NoShindoIcon = -1;
inline constexpr int NoShindoLevelIcon = 17;

// Rank of a forecast maximum intensity for display priority: "5-"/"5弱" 4.6, "5+"/"5強" 5.5, "6-"/"6弱"
// 5.6, "6+"/"6強" 6.5, otherwise the text as a number, 0 when it is none.
float MaxShindoRank(const QString& MaxShindo);

// The icon of a forecast maximum intensity text: classes 1..7 are icons 1..9, an empty text is
// NoShindoIcon and any other text NoShindoLevelIcon.
int MaxShindoIcon(const QString& MaxShindo);
// The icon of an estimated intensity value (0.5 and up is class 1 ... 6.5 and up is class 7).
int EstShindoIcon(float EstShindo);

// Which of the reports of the active frames (in frame order) has display priority under Setting
// (EEWPanel.DisplayPriority): its index, or -1 for none. One report always wins; among several the
// largest magnitude, maximum-intensity rank or estimated intensity wins, or (setting 3) the fewest
// whole seconds between the S-wave arrival and Now. Ties go to the lower index; an unknown setting
// chooses none.
int ChoosePriority(const std::vector<const TEEWRec*>& Reports, int Setting, TDateTime Now);

// The magnitude as "%1.1f" split into its large part (everything before the decimals) and the small
// one (the point and the decimal): 6.3 gives "6" and ".3".
struct TMagnitudeText {
    QString Large;
    QString Small;
};
TMagnitudeText SplitMagnitude(float Magnitude);
// The EEWPanel.Magnitude0..7 slot of a magnitude: rounded, below 0 is 0, above 6 is 7.
int MagnitudeColorSlot(float Magnitude);

// "第 3 報 受信　hh:nn:ss", or "第 3 報（終） 受信　hh:nn:ss" for a final report.
QString ReportLine(const TEEWRec& Rec);
// "37.6N 137.6E" (latitude first, one decimal each).
QString PositionText(TPointF Epicenter);
// The cells of a report's row in the report table: 報, 発報時刻, 発生時刻, 緯度 / 経度, M, 深さ,
// 最大震度 (a cancel shows "-" from the third on).
QStringList GridRowTexts(const TEEWRec& Rec);

// The result line and the two intensity icons of a report. A report deeper than 149 km is out of
// the estimates' range: both icons blank, markers hidden, and its S-wave time is dropped.
struct TIntensityView {
    QString ResultText;
    int MaxIcon = NoShindoIcon;
    int LocationIcon = NoShindoIcon;
    bool MarkersVisible = false;
    bool DropSWave = false;
};
TIntensityView IntensityView(const TEEWRec& Rec);

// The countdown block: its caption, the big text, its colour and size, and whether the "秒" unit shows.
struct TYuuyoView {
    QString Caption;
    QString Text;
    TAlphaColor Color = 0xFF000000;
    int PointSize = 40;
    bool Arial = false; // the digits use Arial; words use the Japanese face
    bool UnitVisible = false;
};
// Whole seconds from Now until the S-wave arrival, 0 once it has arrived.
int SecondsUntil(TDateTime SWaveReached, TDateTime Now);
TYuuyoView YuuyoView(const TEEWRec& Rec, TDateTime Now);

// Chart markers: x = round(0.6 * km) on a chart ChartWidth pixels wide, each visible only inside it.
struct TWaveMarkers {
    bool Computed = false; // the wave fronts are known (else nothing changes)
    bool Deep = false;     // too deep for wave fronts: hide them and blank the intensity icons
    float SDistance = 0;
    int PX = 0, SX = 0, LX = 0;
    bool PVisible = false, SVisible = false, LVisible = false;
};
int ChartX(float Km);
TWaveMarkers WaveMarkers(const TSojihyoList* Table, const TEEWRec& Rec, TDateTime Now, float LocationKm,
                         int ChartWidth);

// The warned-area box: each name measured with Font within 400 x 32, laid out left to right from
// (4, 4) with 8 pixels between names; a name that would reach past Width - 8 starts a new line one
// first-name height lower (a name alone on its line stays there however wide). Fills every ARect
// and gives the box height (last line's bottom + 4) and the names joined by ",".
struct TAlarmBoxLayout {
    int Height = 0;
    QString Names;
    bool HasCurrentLoc = false;
};
TAlarmBoxLayout LayoutAlarmBox(TAlarmListRec& Rec, const QFont& Font, int Width);
// The ltAlert log entry of a warned-area list.
QString AlarmLogText(const TAlarmListRec& Rec, const QString& Names);
