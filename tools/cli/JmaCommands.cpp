#include "CliCommands.h"

#include "info/JmaParse.h"
#include "info/JmaTypes.h"
#include "info/JmaView.h"

#include "core/DateTimeUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool ReadText(const QString& Path, QString& Text, QTextStream& Err) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) {
        Err << "tolvo-cli: cannot read " << Path << '\n';
        return false;
    }
    Text = QString::fromUtf8(file.readAll());
    return true;
}

void PrepareTables() {
    LoadTsunamiAreaTable();
    CreateTsunamiBlockTable();
}

QString Time(TDateTime T) {
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), T);
}

QString OneLine(QString S) {
    S.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    S.replace(u'\n', QStringLiteral("\\n"));
    S.replace(u'\r', QStringLiteral("\\n"));
    return S;
}

} // namespace

int RunJmaList(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    QStringList args = Args;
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
    if (!list.IsArray) {
        Err << "tolvo-cli: " << args.first() << " is not a JSON array with entries\n";
        return 1;
    }
    for (const auto& rec : list.Records) {
        Out << ReportTypeIdent(rec->ReportType) << '\t' << rec->Title << '\t' << Time(rec->OccurTime) << '\t'
            << rec->EpicenterName << '\t' << rec->EpicenterCode << '\t' << QString::number(rec->Epicenter.Y, 'f', 4)
            << '\t' << QString::number(rec->Epicenter.X, 'f', 4) << '\t' << rec->Depth << '\t'
            << QString::number(rec->Magnitude, 'f', 1) << '\t' << rec->MaxIntesity << '\t'
            << (rec->IsTraining ? '1' : '0') << '\t' << rec->Json << '\n';
        if (tsunami && rec->TsunamiAreaList)
            for (const TTsunamiItem& item : rec->TsunamiAreaList->Items)
                Out << '\t' << item.TsunamiCode << '\t' << (item.TsunamiArea ? item.TsunamiArea->AreaName : QString())
                    << '\t' << item.TsunamiKind << '\n';
    }
    return 0;
}

int RunJmaDetail(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    QStringList args = Args;
    QString listFile;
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
    const bool tsunami = kind.contains(QStringLiteral("津波")) || JsonPath(root, QStringLiteral("Body.Tsunami"));
    const QString fileName = QFileInfo(args.first()).fileName();

    auto rec = std::make_unique<TJmaRec>();
    rec->Json = fileName;
    QString title = JsonText(root, QStringLiteral("Head.Title")).value_or(QString());
    if (!tsunami && title == QStringLiteral("震源に関する情報")) title = QStringLiteral("震源速報");
    rec->Title = title;
    rec->ReportType = tsunami ? TsunamiReportType(title) : QuakeReportType(title);
    if (tsunami && !listFile.isEmpty()) {
        QString listText;
        if (!ReadText(listFile, listText, Err)) return 2;
        QSet<QString> known;
        TJmaListResult list = ParseJmaList(listText, TJmaListKind::lkTsunami, known, true);
        for (auto& entry : list.Records)
            if (entry->Json == fileName) rec->TsunamiAreaList = std::move(entry->TsunamiAreaList);
    }
    const bool ok = tsunami ? FillJmaTsunamiDetails(*rec, text) : FillJmaDetails(*rec, text);
    if (!ok) {
        Err << "tolvo-cli: cannot read " << args.first() << '\n';
        return 1;
    }
    Out << "Title: " << rec->Title << '\n';
    for (int i = 0; i < 4; ++i)
        Out << "Comment" << i << ": " << OneLine(rec->Comments[i]) << '\n';
    if (!tsunami) {
        Out << "DetailedName: " << rec->DetailedName << '\n';
        Out << ShindoTreeText(BuildShindoTree(rec->Intensity));
        return 0;
    }
    const TTsunamiAreaList& areas = *rec->TsunamiAreaList;
    for (const TTsunamiItem& item : areas.Items)
        Out << item.TsunamiCode << '\t' << (item.TsunamiArea ? item.TsunamiArea->AreaName : QString()) << '\t'
            << item.KindCode << '\t' << item.Value << '\t' << item.Height << '\n';
    for (const TTsunamiForecastItem& f : areas.Forecasts) {
        Out << f.TsunamiCode << '\t' << (f.TsunamiArea ? f.TsunamiArea->AreaName : QString()) << '\t'
            << f.TsunamiMaxHeight << '\t' << (f.TsunamiArrivalTime > 0 ? Time(f.TsunamiArrivalTime) : QString()) << '\n';
        for (const TTsunamiStation& s : f.Stations)
            Out << "\t\t" << s.Name << '\t' << s.Code << '\t' << Time(s.ArrivalTime) << '\t' << Time(s.HighTideDateTime)
                << '\n';
    }
    for (const TTsunamiObservationItem& o : areas.Observations) {
        Out << o.Code << '\t' << (o.TsunamiArea ? o.TsunamiArea->AreaName : QString()) << '\t'
            << QString::number(o.MaxHeight, 'f', 1) << '\n';
        for (const TTsunamiStation& s : o.Stations)
            Out << "\t\t" << s.Name << '\t' << s.Code << '\t' << s.TsunamiHeight << '\t' << Time(s.ArrivalTime) << '\n';
    }
    return 0;
}
