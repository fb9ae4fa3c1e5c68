/*
 * Provides the JMA and plate commands of the command-line tool. Each JMA command parses its own
 * arguments, reads its file as UTF-8 and loads the tsunami tables before parsing. jma-list prints
 * one tab-separated row per list record. jma-detail fills one record from a JSON document and
 * prints its comments and either the intensity tree or the tsunami areas. jma-map fills the record
 * the same way, draws it onto a bitmap and saves the cropped PNG. plate finds the nearest plate
 * point for a position and can draw a cross-section. Usage and file errors return 2, and content
 * that cannot be used returns 1.
 */
#include "CliCommands.h"

#include "info/CreateShindoImage.h"
#include "info/JmaParse.h"
#include "info/JmaTypes.h"
#include "info/JmaView.h"
#include "info/TsunamiMap.h"

#include "core/ReferenceData.h"
#include "map/PlateCrossSection.h"

#include "core/DateTimeUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Reports an unreadable file on Err itself, so callers only return 2. The bytes are taken as UTF-8
// with no check.
bool ReadText(const QString& Path, QString& Text, QTextStream& Err) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err << "tolvo-cli: cannot read " << Path << '\n';
        return false;
    }
    Text = QString::fromUtf8(file.readAll());
    return true;
}

// Every JMA command calls this before parsing, so that tsunami codes in a list or document can be
// resolved to areas and blocks.
void PrepareTables() {
    LoadTsunamiAreaTable();
    CreateTsunamiBlockTable();
}

// Formats with the Delphi-style pattern used by FormatDateTime, where "nn" is minutes, for example
// 2:05:09 gives "hh:nn:ss" as 02:05:09.
QString Time(TDateTime T) {
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), T);
}

// CRLF is replaced first so that it becomes a single "\n" marker, not two. Lone LF and CR are each
// replaced afterwards.
QString OneLine(QString S) {
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    S.replace(u'\n', QStringLiteral("\\n"));
    S.replace(u'\r', QStringLiteral("\\n"));
    return S;
}

} // namespace

// Prints one tab-separated line per parsed record, ending with the record's JSON file name. With
// --tsunami, each record is followed by one tab-indented line per tsunami area item.
int RunJmaList(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    QStringList args = Args;
    // The flag may stand anywhere. removeAll drops every copy, so only the file name may remain.
    const bool tsunami = args.removeAll(QStringLiteral("--tsunami")) > 0;
    if (args.size() != 1) {
        Err << "usage: tolvo-cli jma-list FILE [--tsunami]\n";
        return 2;
    }
    QString text;
    if (!ReadText(args.first(), text, Err)) return 2;
    PrepareTables();
    QSet<QString> known;
    // The first cycle keeps every report: forecasts and observations need the details option, on here.
    const TJmaListResult list =
        ParseJmaList(text, tsunami ? TJmaListKind::lkTsunami : TJmaListKind::lkQuake, known, true);
    // IsArray false means the text was not an array with entries. That is a content error (1), not
    // a usage error.
    if (!list.IsArray) {
        Err << "tolvo-cli: " << args.first() << " is not a JSON array with entries\n";
        return 1;
    }
    for (const auto& rec : list.Records) {
        Out << ReportTypeIdent(rec->ReportType) << '\t' << rec->Title << '\t' << Time(rec->OccurTime) << '\t'
            << rec->EpicenterName << '\t' << rec->EpicenterCode << '\t'
            << QString::number(rec->Epicenter.Y, 'f', 4) << '\t' << QString::number(rec->Epicenter.X, 'f', 4)
            << '\t' << rec->Depth << '\t' << QString::number(rec->Magnitude, 'f', 1) << '\t'
            << rec->MaxIntesity << '\t' << (rec->IsTraining ? '1' : '0') << '\t' << rec->Json << '\n';
        // Records without an area list print only their main line, even with --tsunami.
        if (tsunami && rec->TsunamiAreaList)
            for (const TTsunamiItem& item : rec->TsunamiAreaList->Items)
                Out << '\t' << item.TsunamiCode << '\t'
                    << (item.TsunamiArea ? item.TsunamiArea->AreaName : QString()) << '\t' << item.TsunamiKind
                    << '\n';
    }
    return 0;
}

// Fills one record from a single JMA JSON document and prints it. For tsunami documents, --list
// names the list file whose matching entry supplies the area list.
int RunJmaDetail(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    QStringList args = Args;
    QString listFile;
    // The option and its value are removed together. For example, ["a.json","--list","l.json"]
    // gives at=1, listFile "l.json" and args ["a.json"].
    const int at = args.indexOf(QStringLiteral("--list"));
    if (at >= 0) {
        if (at + 1 >= args.size()) {
            Err << "usage: tolvo-cli jma-detail FILE [--list LIST]\n";
            return 2;
        }
        listFile = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        Err << "usage: tolvo-cli jma-detail FILE [--list LIST]\n";
        return 2;
    }
    QString text;
    if (!ReadText(args.first(), text, Err)) return 2;
    PrepareTables();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        Err << "tolvo-cli: " << args.first() << " is not a JSON object\n";
        return 1;
    }
    const QJsonValue root = doc.object();
    // A tsunami document names its kind (and carries Body.Tsunami).
    const QString kind = JsonText(root, QStringLiteral("Head.InfoKind")).value_or(QString());
    const bool tsunami =
        kind.contains(QStringLiteral("津波")) || JsonPath(root, QStringLiteral("Body.Tsunami"));
    // Only the bare file name is kept, because list entries refer to their documents by that name.
    const QString fileName = QFileInfo(args.first()).fileName();

    auto rec = std::make_unique<TJmaRec>();
    rec->Json = fileName;
    QString title = JsonText(root, QStringLiteral("Head.Title")).value_or(QString());
    // This title is renamed before the report type is looked up. jma-map does the same, so both
    // commands give such a document the same type.
    if (!tsunami && title == QStringLiteral("震源に関する情報")) title = QStringLiteral("震源速報");
    rec->Title = title;
    rec->ReportType = tsunami ? TsunamiReportType(title) : QuakeReportType(title);
    if (tsunami && !listFile.isEmpty()) {
        QString listText;
        if (!ReadText(listFile, listText, Err)) return 2;
        QSet<QString> known;
        TJmaListResult list = ParseJmaList(listText, TJmaListKind::lkTsunami, known, true);
        // Each list entry whose Json equals this file name hands over its area list. If several
        // match, the last one wins.
        for (auto& entry : list.Records)
            if (entry->Json == fileName) rec->TsunamiAreaList = std::move(entry->TsunamiAreaList);
    }
    // A failed fill exits with 1. Nothing is printed to Out in that case.
    const bool ok = tsunami ? FillJmaTsunamiDetails(*rec, text) : FillJmaDetails(*rec, text);
    if (!ok) {
        Err << "tolvo-cli: cannot read " << args.first() << '\n';
        return 1;
    }
    Out << "Title: " << rec->Title << '\n';
    // Exactly four comment slots are printed, even when empty. OneLine keeps each on its own
    // output line.
    for (int i = 0; i < 4; ++i)
        Out << "Comment" << i << ": " << OneLine(rec->Comments[i]) << '\n';
    // For quakes the output ends with the detailed name and the text of the intensity tree built
    // from the record.
    if (!tsunami) {
        Out << "DetailedName: " << rec->DetailedName << '\n';
        Out << ShindoTreeText(BuildShindoTree(rec->Intensity));
        return 0;
    }
    const TTsunamiAreaList& areas = *rec->TsunamiAreaList;
    for (const TTsunamiItem& item : areas.Items)
        Out << item.TsunamiCode << '\t' << (item.TsunamiArea ? item.TsunamiArea->AreaName : QString()) << '\t'
            << item.KindCode << '\t' << item.Value << '\t' << item.Height << '\n';
    // Forecast lines are followed by their stations, each indented by two tabs.
    for (const TTsunamiForecastItem& f : areas.Forecasts) {
        Out << f.TsunamiCode << '\t' << (f.TsunamiArea ? f.TsunamiArea->AreaName : QString()) << '\t'
            << f.TsunamiMaxHeight << '\t'
            << (f.TsunamiArrivalTime > 0 ? Time(f.TsunamiArrivalTime) : QString()) << '\n';
        for (const TTsunamiStation& s : f.Stations)
            Out << "\t\t" << s.Name << '\t' << s.Code << '\t' << Time(s.ArrivalTime) << '\t'
                << Time(s.HighTideDateTime) << '\n';
    }
    for (const TTsunamiObservationItem& o : areas.Observations) {
        Out << o.Code << '\t' << (o.TsunamiArea ? o.TsunamiArea->AreaName : QString()) << '\t'
            << QString::number(o.MaxHeight, 'f', 1) << '\n';
        for (const TTsunamiStation& s : o.Stations)
            Out << "\t\t" << s.Name << '\t' << s.Code << '\t' << s.TsunamiHeight << '\t'
                << Time(s.ArrivalTime) << '\n';
    }
    return 0;
}

// Draws the record of one JMA document into a PNG. Tsunami documents go through TTsunamiMap and
// quake documents through TCreateShindoImage. The PNG holds only the part the drawing reports as
// used.
int RunJmaMap(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    static const char* const Usage = "usage: tolvo-cli jma-map --out FILE.png [--list LIST] FILE\n";
    QStringList args = Args;
    QString outFile, listFile;
    // Only the first occurrence of each option is removed with its value. A repeated option stays
    // in args, which makes args.size() differ from 1 and ends in the usage message.
    for (const char* option : {"--out", "--list"}) {
        const int at = args.indexOf(QString::fromLatin1(option));
        if (at < 0) continue;
        if (at + 1 >= args.size()) {
            Err << Usage;
            return 2;
        }
        (QString::fromLatin1(option) == QStringLiteral("--out") ? outFile : listFile) = args[at + 1];
        args.remove(at, 2);
    }
    if (args.size() != 1 || outFile.isEmpty()) {
        Err << Usage;
        return 2;
    }
    QString text;
    if (!ReadText(args.first(), text, Err)) return 2;
    PrepareTables();
    // Unlike the other JMA commands, the map also loads the area code list before drawing.
    LoadAreaCodeList();
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) {
        Err << "tolvo-cli: " << args.first() << " is not a JSON object\n";
        return 1;
    }
    const QJsonValue root = doc.object();
    // Uses the same tsunami test as jma-detail: the kind in Head.InfoKind, or the presence of
    // Body.Tsunami.
    const bool tsunami = JsonText(root, QStringLiteral("Head.InfoKind"))
                             .value_or(QString())
                             .contains(QStringLiteral("津波")) ||
                         JsonPath(root, QStringLiteral("Body.Tsunami"));
    const QString title = JsonText(root, QStringLiteral("Head.Title")).value_or(QString());
    TJmaRec rec;
    rec.Json = QFileInfo(args.first()).fileName();
    rec.ReportType =
        tsunami ? TsunamiReportType(title)
                : QuakeReportType(title == QStringLiteral("震源に関する情報") ? QStringLiteral("震源速報")
                                                                              : title);
    // Epicenter and depth are parsed only when the coordinate string exists. Otherwise they keep
    // the record's defaults.
    if (auto cod = JsonText(root, QStringLiteral("Body.Earthquake.Hypocenter.Area.Coordinate")))
        ParseJmaCoordinate(*cod, rec.Epicenter, rec.Depth);

    QImage bitmap;
    TRect rect;
    if (tsunami) {
        // An empty list is created first, so the tsunami map always gets a list, even when no list
        // entry names this file.
        rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
        if (!listFile.isEmpty()) {
            QString listText;
            if (!ReadText(listFile, listText, Err)) return 2;
            QSet<QString> known;
            for (auto& entry : ParseJmaList(listText, TJmaListKind::lkTsunami, known, true).Records)
                if (entry->Json == rec.Json) rec.TsunamiAreaList = std::move(entry->TsunamiAreaList);
        } else {
            // Without the list the document's own areas and kinds stand in for the list entry's.
            for (const QJsonValue& m : JsonItems(
                     JsonPath(root, QStringLiteral("Body.Tsunami.Forecast.Item")).value_or(QJsonValue()))) {
                // A missing or non-numeric area code gives 0, which is then looked up like any
                // other code.
                const int code = JsonText(m, QStringLiteral("Area.Code")).value_or(QString()).toInt();
                // Each item gets the area found by code, the kind name and the code. The remaining
                // three members are zero or empty.
                rec.TsunamiAreaList->Items.push_back(
                    {FindTsunamiArea(code),
                     JsonText(m, QStringLiteral("Category.Kind.Name")).value_or(QString()),
                     code,
                     0,
                     0,
                     {}});
            }
        }
        // The result is not checked here. An empty drawing is caught below through the returned
        // rectangle instead.
        FillJmaTsunamiDetails(rec, text);
        TTsunamiMap map;
        // The canvas has the fixed shindo map size. DrawNow returns the rectangle it drew into,
        // and that rectangle is later used for cropping.
        bitmap = QImage(ShindoMapWidth, ShindoMapHeight, QImage::Format_ARGB32_Premultiplied);
        rect = map.DrawNow(&rec, bitmap);
        if (rect.IsEmpty()) {
            Err << "tolvo-cli: no known area to draw\n";
            return 1;
        }
    } else {
        // As in the tsunami branch, the fill result is not checked. DrawNow's return value decides
        // whether anything was drawn.
        FillJmaDetails(rec, text);
        TCreateShindoImage image;
        image.SetLabelMetrics(CalcLabelSize());
        image.Start();
        std::vector<TShindListRec> list;
        // Only normal and intensity-only reports pass stations. Every level-2 node of the
        // intensity tree adds its image index and text, and other report types draw with an empty
        // list.
        if (rec.ReportType == TReportType::rtNormal || rec.ReportType == TReportType::rtIntensityOnly)
            for (const TShindoTreeNode& n : BuildShindoTree(rec.Intensity))
                if (n.Level == 2) list.push_back({n.ImageIndex, {}, {}, n.Text});
        TLabelPosition label = TLabelPosition::lpNone;
        // Teleseism reports are drawn on the world map.
        const bool world = rec.ReportType == TReportType::rtTeleseism;
        if (!image.DrawNow(list, rec.Epicenter, bitmap, rect, label, world)) {
            Err << "tolvo-cli: nothing to draw for " << args.first() << '\n';
            return 1;
        }
    }
    // Crops to the drawn rectangle. The same rectangle is then printed as "map L,T WxH".
    const QImage cropped = bitmap.copy(rect.Left, rect.Top, rect.Width(), rect.Height());
    if (!cropped.save(outFile, "PNG")) {
        Err << "tolvo-cli: cannot write " << outFile << '\n';
        return 2;
    }
    Out << "map " << rect.Left << ',' << rect.Top << ' ' << rect.Width() << 'x' << rect.Height() << '\n';
    return 0;
}

// Reads --lat, --lon, --depth and --out as name/value pairs, prints the nearest plate and its
// distance, and with --out also saves the cross-section image.
int RunPlate(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    static const char* const Usage = "usage: tolvo-cli plate --lat LAT --lon LON --depth KM [--out F.png]\n";
    TPlateRequestRec r;
    // Every cross-section is drawn at 420×300.
    r.ImageSize = {420, 300};
    QString outFile;
    bool lat = false, lon = false;
    // The condition is the same as i < Args.size(), taken two at a time. With three arguments, i=2
    // leaves no value (3 >= 3), so the usage message is printed.
    for (int i = 0; i + 1 < Args.size() + 1; i += 2) {
        if (i + 1 >= Args.size()) {
            Err << Usage;
            return 2;
        }
        bool ok = true;
        const QString name = Args[i], value = Args[i + 1];
        if (name == QStringLiteral("--lat")) {
            r.LonLat.Y = value.toFloat(&ok);
            lat = ok;
        } else if (name == QStringLiteral("--lon")) {
            r.LonLat.X = value.toFloat(&ok);
            lon = ok;
        } else if (name == QStringLiteral("--depth")) {
            // Depth is optional. Without it, the request keeps its default depth.
            r.Depth = value.toInt(&ok);
        } else if (name == QStringLiteral("--out")) {
            outFile = value;
        } else {
            // Any unknown name is a usage error, just like a value that does not parse.
            ok = false;
        }
        if (!ok) {
            Err << Usage;
            return 2;
        }
    }
    // Only latitude and longitude are required, and each must have parsed as a number.
    if (!lat || !lon) {
        Err << Usage;
        return 2;
    }
    TPlateGrid grid;
    grid.Load();
    FindNearestPoint(grid, r);
    // A negative distance means no plate point was found. This is a normal answer, so the exit
    // code is 0.
    if (r.Distance < 0) {
        Out << "plate=none\n";
        return 0;
    }
    Out << "plate=" << PlateName(r.SelectedPlate) << " distance=" << r.Distance << '\n';
    if (!outFile.isEmpty()) {
        const QImage image = DrawCrossSection(grid, r);
        if (image.isNull()) {
            Err << "tolvo-cli: no cross-section here (the plate lies 15 km deep or less)\n";
            return 1;
        }
        if (!image.save(outFile, "PNG")) {
            Err << "tolvo-cli: cannot write " << outFile << '\n';
            return 2;
        }
    }
    return 0;
}
