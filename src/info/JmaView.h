#pragma once

#include "JmaTypes.h"

#include "core/SharedQueues.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the information view shows of the JMA records, without the controls: list entries, the grid,
// the intensity tree and its clipboard text, the tsunami list. Pure functions; any thread.

// Image indices of the main window's image list.
inline constexpr int ImgOthers = 10;
inline constexpr int ImgTraining = 11;
inline constexpr int ImgEpicenter = 13;
inline constexpr int ImgTeleseism = 15;
inline constexpr int ImgEpicenterOnly = 16;
inline constexpr int ImgTsunamiYoho = 19;
inline constexpr int ImgTsunamiForecast = 24;

// One node of the intensity tree: level 1 prefecture, 2 area, 3 city, 4 station.
struct TShindoTreeNode {
    int Level = 1;
    QString Text;
    int ImageIndex = -1; // -1: none
    QString Tag;         // stations: "lat,lon"
};

// The tree of a record's Intensity text, in display order (parents before their children). Members
// without "Name" are left out; an object where an array usually stands counts as one member.
std::vector<TShindoTreeNode> BuildShindoTree(const QString& IntensityJson);
// The tree as the copy command puts it on the clipboard; empty for an empty tree.
QString ShindoTreeText(const std::vector<TShindoTreeNode>& Tree);

// The report list entry of a record.
struct TListEntryText {
    QString Text;
    QString Detail;
    int ImageIndex = -1;
};
TListEntryText ListEntryFor(const TJmaRec& Rec);
// The date a record is filed under and the header text "yyyy/mm/dd（曜）".
TDateTime ListDateOf(const TJmaRec& Rec);
QString DateHeaderText(TDateTime Date);
// "(T/E件)".
QString CountLabelText(int Tsunami, int Earthquake);

// The four rows of the grid: column 0 and column 1 per row.
struct TGridRows {
    std::array<QString, 4> Caption;
    std::array<QString, 4> Value;
};
TGridRows GridRowsFor(const TJmaRec& Rec);
// The grid rows as "caption: value" lines joined by CR LF.
QString EqInfoText(const TGridRows& Rows);
// Cell (1,2) into the external map's place path; empty when the text has fewer than two parts.
QString ExternalMapPath(const QString& PositionCell);

// The time slider's mark for a record just placed, or none (training, other titles, older than
// 150 minutes).
std::optional<TSliderHistRec> SliderMarkFor(const TEqHistRec& Hist, TDateTime Now);

// Image of a tsunami height (metres).
int HeightImageIndex(double Height);
int HeightImageIndex(const QString& Height);

// The tsunami list of a warning report: block headers and one line per area.
struct TTsunamiListLine {
    bool Header = false;
    QString Text1; // area or block name
    QString Text3; // height
    QString Text4; // kind
    int Image2 = -1;
};
std::vector<TTsunamiListLine> TsunamiListLines(const TJmaRec& Rec);
// The tsunami tree of a forecast or observation report: level 1 areas, level 2 stations.
std::vector<TShindoTreeNode> TsunamiTreeNodes(const TJmaRec& Rec);
