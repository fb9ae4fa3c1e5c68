/*
 * Turns JMA records into the texts, image indices and tree rows that the information view shows.
 * Each function reads only its arguments and the shared constant tables and returns a new value,
 * so the functions can be called in any order. BuildShindoTree walks the Intensity JSON
 * recursively into a flat list, parents first, which ShindoTreeText turns into clipboard text.
 * GridRowsFor's rows feed EqInfoText, and its position cell feeds ExternalMapPath. The tsunami
 * functions read the record's TsunamiAreaList and share HeightImageIndex for their height images.
 */
#include "JmaView.h"

#include "JmaParse.h"

#include "core/DateTimeUtils.h"
#include "core/ShindoText.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

QString Fixed1(double V) {
    return QString::number(V, 'f', 1);
}

QString Hm(TDateTime T) {
    return FormatDateTime(QStringLiteral("hh:nn"), T);
}

// Earthquake reports with intensities use the intensity level of MaxIntesity as their image; the
// other report types map to fixed images.
int TypeImage(const TJmaRec& Rec) {
    using R = TReportType;
    switch (Rec.ReportType) {
    case R::rtNormal:
    case R::rtIntensityOnly:
        return ShindoTextToLevel(Rec.MaxIntesity);
    case R::rtEpicenterOnly:
        return ImgEpicenterOnly;
    case R::rtTeleseism:
        return ImgTeleseism;
    case R::rtOthers:
    case R::rtEpicenterChanged:
        return ImgOthers;
    case R::rtTsunamiYoho:
    case R::rtTsunamiChuiho:
    case R::rtTsunamiKeiho:
    case R::rtOoTsunamiKeiho:
        // The four warning types are consecutive in both the enum and the image list, so the
        // offset carries over: rtTsunamiYoho gives 19 and rtOoTsunamiKeiho gives 19 + 3 = 22.
        return ImgTsunamiYoho + (static_cast<int>(Rec.ReportType) - static_cast<int>(R::rtTsunamiYoho));
    case R::rtTsunamiForecast:
    case R::rtTsunamiObservation:
        return ImgTsunamiForecast;
    }
    // Reached only for a ReportType value outside the enum.
    return ImgOthers;
}

// Appends the members of Items at depth Level, each followed directly by its own subtree, so the
// vector lists parents before their children.
void AddLevel(std::vector<TShindoTreeNode>& Tree, const QJsonValue& Items, int Level) {
    // Indexed by the parent's level: level 1 recurses into "Area", 2 into "City" and 3 into
    // "IntensityStation". Entry 0 is never read.
    static const char* const Children[] = {"", "Area", "City", "IntensityStation"};
    for (const QJsonValue& m : JsonItems(Items)) {
        const std::optional<QString> name = JsonText(m, QStringLiteral("Name"));
        // A member without a name is dropped together with everything below it.
        if (!name) continue;
        TShindoTreeNode node;
        node.Level = Level;
        node.Text = *name;
        // Prefectures (level 1) keep ImageIndex -1. Areas and cities take their image from
        // "MaxInt", stations from "Int"; a missing key goes through ShindoTextToLevel as an empty
        // text.
        if (Level >= 2) {
            const QString key = Level == 4 ? QStringLiteral("Int") : QStringLiteral("MaxInt");
            node.ImageIndex = ShindoTextToLevel(JsonText(m, key).value_or(QString()));
        }
        // A station with "latlon" gets the tag "lat,lon"; a missing part leaves its side of the
        // comma empty.
        if (Level == 4 && JsonPath(m, QStringLiteral("latlon")))
            node.Tag = JsonText(m, QStringLiteral("latlon.lat")).value_or(QString()) + u',' +
                       JsonText(m, QStringLiteral("latlon.lon")).value_or(QString());
        Tree.push_back(node);
        if (Level < 4)
            AddLevel(Tree, JsonPath(m, QString::fromLatin1(Children[Level])).value_or(QJsonValue()),
                     Level + 1);
    }
}

} // namespace

std::vector<TShindoTreeNode> BuildShindoTree(const QString& IntensityJson) {
    std::vector<TShindoTreeNode> tree;
    // Text that is neither a JSON array nor an object passes an empty QJsonValue as the root.
    const QJsonDocument doc = QJsonDocument::fromJson(IntensityJson.toUtf8());
    const QJsonValue root = doc.isArray()    ? QJsonValue(doc.array())
                            : doc.isObject() ? QJsonValue(doc.object())
                                             : QJsonValue();
    AddLevel(tree, root, 1);
    return tree;
}

QString ShindoTreeText(const std::vector<TShindoTreeNode>& Tree) {
    const QString mark = QString(QChar(0x25E2));
    QString out;
    for (const TShindoTreeNode& n : Tree) {
        // A node with no intensity class still gets the bracket, written as " [ ] ".
        const QString cls = LevelToShindoText(n.ImageIndex);
        const QString tag =
            cls.isEmpty() ? QStringLiteral(" [ ] ") : QStringLiteral(" [") + cls + QStringLiteral("] ");
        // Each level indents four spaces more than the one above. Prefectures ignore the tag, and
        // stations have no mark.
        switch (n.Level) {
        case 1:
            out += mark + u' ' + n.Text;
            break;
        case 2:
            out += QStringLiteral("    ") + mark + tag + n.Text;
            break;
        case 3:
            out += QStringLiteral("        ") + mark + tag + n.Text;
            break;
        default:
            out += QStringLiteral("            ") + tag + n.Text;
            break;
        }
        // Every line ends in CR LF, the last one included.
        out += QStringLiteral("\r\n");
    }
    return out;
}

TListEntryText ListEntryFor(const TJmaRec& Rec) {
    TListEntryText e;
    e.Text = Hm(Rec.OccurTime) + u' ' + Rec.EpicenterName;
    // Only a record whose title is the rtNormal title gets the magnitude line, for example "M6.5
    // 35.7N 140.1E  10km". The check goes by title, not by ReportType.
    if (Rec.Title == ReportTypeNames[0]) {
        e.Detail = QStringLiteral("M") + Fixed1(Rec.Magnitude) + QStringLiteral("  ") +
                   Fixed1(Rec.Epicenter.Y) + QStringLiteral("N ") + Fixed1(Rec.Epicenter.X) +
                   QStringLiteral("E  ") + Rec.Depth;
    } else {
        e.Detail = QStringLiteral("［") + Hm(Rec.ReportTime) + QStringLiteral("発表］");
        // A tsunami report shows the kind of its first area when that kind is present; otherwise
        // the title follows the report time.
        const bool kind = IsTsunamiReport(Rec.ReportType) && Rec.TsunamiAreaList &&
                          !Rec.TsunamiAreaList->Items.empty() &&
                          !Rec.TsunamiAreaList->Items[0].TsunamiKind.isEmpty();
        e.Detail += kind ? Rec.TsunamiAreaList->Items[0].TsunamiKind : Rec.Title;
    }
    // The training image overrides any image the report type would give.
    e.ImageIndex = Rec.IsTraining ? ImgTraining : TypeImage(Rec);
    return e;
}

TDateTime ListDateOf(const TJmaRec& Rec) {
    // Teleseisms and tsunami reports are filed under their report time, everything else under the
    // occurrence time.
    const TDateTime t = Rec.ReportType == TReportType::rtTeleseism || IsTsunamiReport(Rec.ReportType)
                            ? Rec.ReportTime
                            : Rec.OccurTime;
    // Drops the time of day: 45000.75 files under day 45000.
    return std::floor(t);
}

QString DateHeaderText(TDateTime Date) {
    static const char16_t Days[] = u"月火水木金土日";
    const int dow = DateTimeToQt(Date).date().dayOfWeek(); // 1 = Monday
    // Qt's dayOfWeek is 1 for Monday through 7 for Sunday, matching the order of Days. An invalid
    // date gives 0 and shows '?'.
    const QChar day = dow >= 1 && dow <= 7 ? QChar(Days[dow - 1]) : QChar(u'?');
    return FormatDateTime(QStringLiteral("yyyy/mm/dd"), Date) + QStringLiteral("（") + day +
           QStringLiteral("）");
}

QString CountLabelText(int Tsunami, int Earthquake) {
    return QStringLiteral("(%1/%2件)").arg(Tsunami).arg(Earthquake);
}

TGridRows GridRowsFor(const TJmaRec& Rec) {
    TGridRows g;
    g.Caption = {QStringLiteral("発生日時"), QStringLiteral("震央名"), QStringLiteral("震央（経緯度／深さ)"),
                 QStringLiteral("マグニチュード／震度")};
    // An rtOthers record fills only the first row, with the report time under a changed caption;
    // rows 1 to 3 stay empty.
    if (Rec.ReportType == TReportType::rtOthers) {
        g.Caption[0] = QStringLiteral("発表日時");
        g.Value[0] = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Rec.ReportTime);
        return g;
    }
    g.Value[0] = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), Rec.OccurTime);
    // The detailed name takes precedence over the code. A code below 1 is not shown, and with no
    // epicenter name the cell stays empty.
    if (!Rec.EpicenterName.isEmpty()) {
        if (!Rec.DetailedName.isEmpty())
            g.Value[1] = Rec.EpicenterName + QStringLiteral(" (") + Rec.DetailedName + u')';
        else if (Rec.EpicenterCode >= 1)
            g.Value[1] = Rec.EpicenterName + QStringLiteral(" (") + QString::number(Rec.EpicenterCode) + u')';
        else
            g.Value[1] = Rec.EpicenterName;
    }
    // The hemisphere letter follows the sign, and a zero coordinate is left out entirely. Y =
    // -12.34 and X = 140.1 give "12.3S 140.1E " followed by the depth.
    QString pos;
    if (Rec.Epicenter.Y > 0) pos += Fixed1(Rec.Epicenter.Y) + QStringLiteral("N ");
    if (Rec.Epicenter.Y < 0) pos += Fixed1(-Rec.Epicenter.Y) + QStringLiteral("S ");
    if (Rec.Epicenter.X > 0) pos += Fixed1(Rec.Epicenter.X) + QStringLiteral("E ");
    if (Rec.Epicenter.X < 0) pos += Fixed1(-Rec.Epicenter.X) + QStringLiteral("W ");
    g.Value[2] = pos + Rec.Depth;
    // A magnitude of exactly 0 shows "-" in its place.
    g.Value[3] = Rec.Magnitude != 0 ? QStringLiteral("M") + Fixed1(Rec.Magnitude) + QStringLiteral("  ")
                                    : QStringLiteral("-  ");
    if (!Rec.MaxIntesity.isEmpty()) g.Value[3] += QStringLiteral(" 最大 ") + Rec.MaxIntesity;
    return g;
}

QString EqInfoText(const TGridRows& Rows) {
    QStringList lines;
    // The lines are joined without a trailing CR LF.
    for (int i = 0; i < 4; ++i)
        lines << Rows.Caption[i] + QStringLiteral(": ") + Rows.Value[i];
    return lines.join(QStringLiteral("\r\n"));
}

QString ExternalMapPath(const QString& PositionCell) {
    // Reads the cell that GridRowsFor writes: "35.7N 140.1E 10km" gives lat "35.7" and lon
    // "140.1", and S or W negates its coordinate.
    const QStringList parts = PositionCell.split(u' ');
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty()) return {};
    QString lat = parts[0].left(parts[0].size() - 1);
    if (parts[0].endsWith(u'S')) lat.prepend(u'-');
    QString lon = parts[1].left(parts[1].size() - 1);
    if (parts[1].endsWith(u'W')) lon.prepend(u'-');
    // With the values above, this gives "/maps/place/35.7+140.1/@35.7,140.1,5z".
    QString path = QStringLiteral("/maps/place/%Lat%+%Lon%/@%Lat%,%Lon%,%Zoom%z");
    path.replace(QStringLiteral("%Lat%"), lat)
        .replace(QStringLiteral("%Lon%"), lon)
        .replace(QStringLiteral("%Zoom%"), QStringLiteral("5"));
    return path;
}

std::optional<TSliderHistRec> SliderMarkFor(const TEqHistRec& Hist, TDateTime Now) {
    if (!Hist.JmaRec) return std::nullopt;
    const TJmaRec& rec = *Hist.JmaRec;
    if (rec.IsTraining) return std::nullopt;
    // Only titles of normal reports and teleseisms (ReportTypeNames[3]) get a mark.
    if (rec.Title != ReportTypeNames[0] && rec.Title != ReportTypeNames[3]) return std::nullopt;
    // 150 minutes expressed in days (about 0.104), measured either side of Now.
    if (std::abs(Now - rec.OccurTime) > 150.0 / (24 * 60)) return std::nullopt;
    TSliderHistRec mark;
    mark.AKind = TSliderHistKind::shJMA;
    // The mark's time and magnitude come from the history record, while the texts come from the
    // JMA record.
    mark.DateTime = Hist.OccurDateTime;
    mark.BasicInfo =
        FormatDateTime(QStringLiteral("hh:nn"), rec.OccurTime) + QStringLiteral("頃　") + rec.EpicenterName;
    mark.Details = QStringLiteral("M") + Hist.Magnitude + QStringLiteral("　最大震度 ") + rec.MaxIntesity;
    return mark;
}

int HeightImageIndex(double Height) {
    // Bands: above 3 gives 22, above 1 up to 3 gives 21, 0.2 to 1 gives 20, and anything lower
    // gives 19. For example, 1.0 gives 20 and 3.0 gives 21.
    if (Height > 3) return 22;
    if (Height > 1) return 21;
    if (Height >= 0.2) return 20;
    return 19;
}

int HeightImageIndex(const QString& Height) {
    bool ok = false;
    const double h = Height.trimmed().toDouble(&ok);
    // Text that does not parse, or parses to infinity or NaN, counts as 0 and gives 19.
    return HeightImageIndex(ok && std::isfinite(h) ? h : 0);
}

std::vector<TTsunamiListLine> TsunamiListLines(const TJmaRec& Rec) {
    std::vector<TTsunamiListLine> lines;
    if (!Rec.TsunamiAreaList) return lines;
    // Starts at -1, so the first item always opens a header. After that, a header is added
    // whenever the block code differs from the previous item's, so a block repeats if its items
    // are not next to each other. Unknown areas count as block 0 under an empty header.
    int block = -1;
    for (const TTsunamiItem& item : Rec.TsunamiAreaList->Items) {
        const int code = item.TsunamiArea ? item.TsunamiArea->BlockCode : 0;
        if (code != block) {
            block = code;
            TTsunamiListLine h;
            h.Header = true;
            h.Text1 = item.TsunamiArea ? item.TsunamiArea->BlockName : QString();
            lines.push_back(h);
        }
        TTsunamiListLine l;
        // An unknown area shows its numeric code instead of a name.
        l.Text1 = item.TsunamiArea ? item.TsunamiArea->AreaName : QString::number(item.TsunamiCode);
        l.Text3 = item.Height.isEmpty() ? QString() : item.Height + u'm';
        l.Text4 = item.TsunamiKind;
        // Strips the forecast wrapper: "津波予報（若干の海面変動）" becomes "若干の海面変動". Every "）" is removed,
        // not only the closing one.
        if (l.Text4.contains(QStringLiteral("津波予報")))
            l.Text4.remove(QStringLiteral("津波予報（")).remove(QStringLiteral("）"));
        l.Image2 = HeightImageIndex(item.Height);
        lines.push_back(l);
    }
    return lines;
}

std::vector<TShindoTreeNode> TsunamiTreeNodes(const TJmaRec& Rec) {
    std::vector<TShindoTreeNode> nodes;
    if (!Rec.TsunamiAreaList) return nodes;
    auto areaName = [](const TTsunamiArea* A, int Code) { return A ? A->AreaName : QString::number(Code); };
    // Every other type, rtTsunamiForecast included, reads Forecasts.
    if (Rec.ReportType == TReportType::rtTsunamiObservation) {
        for (const TTsunamiObservationItem& o : Rec.TsunamiAreaList->Observations) {
            TShindoTreeNode n{1, areaName(o.TsunamiArea, o.Code), HeightImageIndex(o.MaxHeight), {}};
            // The height is appended only when it is above 0.
            if (o.MaxHeight > 0) n.Text += u'(' + Fixed1(o.MaxHeight) + QStringLiteral("m)");
            nodes.push_back(n);
            for (const TTsunamiStation& s : o.Stations)
                nodes.push_back({2,
                                 s.Name + QStringLiteral("  ") + s.TsunamiHeight + QStringLiteral("m  ") +
                                     Hm(s.ArrivalTime) + QStringLiteral(" 到達"),
                                 HeightImageIndex(s.TsunamiMaxHeight),
                                 {}});
        }
    } else {
        for (const TTsunamiForecastItem& f : Rec.TsunamiAreaList->Forecasts) {
            // The forecast height is always shown in parentheses, even when its text is empty; the
            // arrival time is added only when it is set.
            TShindoTreeNode n{1,
                              areaName(f.TsunamiArea, f.TsunamiCode) + QStringLiteral("  (") +
                                  f.TsunamiMaxHeight + QStringLiteral("m)"),
                              HeightImageIndex(f.TsunamiMaxHeight),
                              {}};
            if (f.TsunamiArrivalTime > 0)
                n.Text += QStringLiteral("  ") + Hm(f.TsunamiArrivalTime) + QStringLiteral(" 到達");
            nodes.push_back(n);
            // Stations repeat their area's height image, because forecast stations carry only
            // times.
            for (const TTsunamiStation& s : f.Stations)
                nodes.push_back({2,
                                 s.Name + QStringLiteral("  ") + Hm(s.ArrivalTime) +
                                     QStringLiteral(" 到達  ") + Hm(s.HighTideDateTime) +
                                     QStringLiteral(" 満潮"),
                                 n.ImageIndex,
                                 {}});
        }
    }
    return nodes;
}
