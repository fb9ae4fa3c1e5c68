#include "SimJma.h"

#include "SimClock.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Geodesy.h"
#include "core/ReferenceData.h"
#include "info/JmaParse.h"
#include "info/JmaTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Gives an empty array when the file can't be opened, so a missing list.json or document reads as
// empty rather than failing.
QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Local Japanese time with the fixed +09:00 offset and seconds included; used for origin and
// arrival times and for the tide-station reading.
QString Iso(std::int64_t Second) {
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), SecondTime(Second)) + u'T' +
           FormatDateTime(QStringLiteral("hh:nn:ss"), SecondTime(Second)) + QStringLiteral("+09:00");
}
// Reports carry the minute of issue.
QString IsoMinute(std::int64_t Second) {
    // The seconds are written as a literal :00, so 12:34:56 reads as 12:34:00+09:00.
    return FormatDateTime(QStringLiteral("yyyy-mm-dd"), SecondTime(Second)) + u'T' +
           FormatDateTime(QStringLiteral("hh:nn"), SecondTime(Second)) + QStringLiteral(":00+09:00");
}
// Fourteen digits from year to second with no separators; used as the event ID, as the list's ctt,
// and as the leading part of each file name.
QString Stamp(std::int64_t Second) {
    return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), SecondTime(Second));
}

// JMA's class text of an intensity ("1" … "4", "5-", "5+", "6-", "6+", "7"); empty below 0.5.
QString ClassText(double I) {
    if (I < 0.5) return {};
    // Below 4.5 the class is the rounded value: 3.4 gives floor(3.9) = 3, and 4.49 gives 4.
    if (I < 4.5) return QString::number(static_cast<int>(std::floor(I + 0.5)));
    if (I < 5.0) return QStringLiteral("5-");
    if (I < 5.5) return QStringLiteral("5+");
    if (I < 6.0) return QStringLiteral("6-");
    if (I < 6.5) return QStringLiteral("6+");
    return QStringLiteral("7");
}
// Rank 0 is "1" and rank 8 is "7"; an empty or unknown text gives -1, so it ranks below every
// class.
int ClassRank(const QString& C) {
    static const QStringList order = {QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),
                                      QStringLiteral("4"),  QStringLiteral("5-"), QStringLiteral("5+"),
                                      QStringLiteral("6-"), QStringLiteral("6+"), QStringLiteral("7")};
    return static_cast<int>(order.indexOf(C));
}
// Gives an empty name for any text outside the nine classes.
QString KindName(const QString& C) {
    static const std::map<QString, QString> names = {{QStringLiteral("1"), QStringLiteral("震度１")},
                                                     {QStringLiteral("2"), QStringLiteral("震度２")},
                                                     {QStringLiteral("3"), QStringLiteral("震度３")},
                                                     {QStringLiteral("4"), QStringLiteral("震度４")},
                                                     {QStringLiteral("5-"), QStringLiteral("震度５弱")},
                                                     {QStringLiteral("5+"), QStringLiteral("震度５強")},
                                                     {QStringLiteral("6-"), QStringLiteral("震度６弱")},
                                                     {QStringLiteral("6+"), QStringLiteral("震度６強")},
                                                     {QStringLiteral("7"), QStringLiteral("震度７")}};
    const auto it = names.find(C);
    return it == names.end() ? QString() : it->second;
}

// An area or city of the reference tables: its code, its name and its position in degrees.
struct TPlace {
    int Code = 0;
    QString Name;
    double Lat = 0, Lon = 0;
};

// Takes the AreaCode_1 rows with exactly four fields (code, name, latitude, longitude) and skips
// all others. A byte order mark is removed from the code so that the first row parses too.
std::vector<TPlace> Areas() {
    std::vector<TPlace> out;
    for (const QString& line : TableLines(QStringLiteral("AreaCode_1"), QStringLiteral("TSimJma"))) {
        const QStringList f = line.trimmed().split(u',');
        if (f.size() != 4) continue;
        QString code = f[0];
        code.remove(QChar(0xFEFF));
        out.push_back({code.toInt(), f[1], f[2].toDouble(), f[3].toDouble()});
    }
    return out;
}

// CityPos rows need six fields: the name joins the third and fourth, the second field isn't used
// here, and the last two give latitude and longitude.
std::vector<TPlace> Cities() {
    std::vector<TPlace> out;
    for (const QString& line : TableLines(QStringLiteral("CityPos"), QStringLiteral("TSimJma"))) {
        const QStringList f = line.trimmed().split(u',');
        if (f.size() != 6) continue;
        QString code = f[0];
        code.remove(QChar(0xFEFF));
        out.push_back({code.toInt(), f[2] + f[3], f[4].toDouble(), f[5].toDouble()});
    }
    return out;
}

// Returns the first Epicenter row whose second field equals Name exactly, or 0 when there is none;
// entry() then writes that 0 as an empty acd.
int EpicenterCode(const QString& Name) {
    for (const QString& line : TableLines(QStringLiteral("Epicenter"), QStringLiteral("TSimJma"))) {
        const QStringList f = line.trimmed().split(u',');
        if (f.size() >= 2 && f[1] == Name) {
            QString code = f[0];
            code.remove(QChar(0xFEFF));
            return code.toInt();
        }
    }
    return 0;
}

// Uses a flat-earth squared distance, with longitude scaled by the cosine of the query latitude;
// at 35° one degree of longitude counts as about 0.82 of a degree of latitude. Returns index 0
// when Places is empty, so callers check that first; ties keep the earlier place.
std::size_t Nearest(const std::vector<TPlace>& Places, double Lat, double Lon) {
    std::size_t best = 0;
    double bestD = 1e18;
    for (std::size_t i = 0; i < Places.size(); ++i) {
        const double dy = Places[i].Lat - Lat, dx = (Places[i].Lon - Lon) * std::cos(Lat * M_PI / 180);
        const double d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// Returns the one-based index of the first prefecture name that the area name begins with.
// Otherwise, codes below 200 fall to prefecture 1, and 0 tells Observe to drop the station.
int PrefOfArea(const QString& AreaName, int AreaCode) {
    for (std::size_t i = 0; i < PrefectureNames.size(); ++i)
        if (AreaName.startsWith(PrefectureNames[i])) return static_cast<int>(i) + 1;
    return AreaCode < 200 ? 1 : 0;
}

// The observed intensities, prefecture → area → city → station, each level in JMA's order
// (strongest first).
struct TStationObs {
    QString Name;
    int Code = 0;
    // Class text from ClassText, such as "5-".
    QString Int;
    double Lat = 0, Lon = 0;
};
struct TCityObs {
    TPlace City;
    // Strongest class of the stations below, kept up to date by Raise; starts empty.
    QString MaxInt;
    std::vector<TStationObs> Stations;
};
struct TAreaObs {
    TPlace Area;
    QString MaxInt;
    // Keyed by city code; the strongest-first order is made only when Sorted writes the JSON.
    std::map<int, TCityObs> Cities;
};
struct TPrefObs {
    int Code = 0;
    QString MaxInt;
    std::map<int, TAreaObs> Areas;
};

// An empty Max ranks -1, so the first class always replaces it.
void Raise(QString& Max, const QString& C) {
    if (ClassRank(C) > ClassRank(Max)) Max = C;
}

// Classes each station that has a value and a positive peak PGV, then attaches it to the nearest
// area and, independently, to the nearest city, so a city can sit under an area whose code it
// doesn't share. Empty area or city tables give no prefectures at all.
std::map<int, TPrefObs> Observe(const TSimSeismicModel& Model) {
    const std::vector<TPlace> areas = Areas();
    const std::vector<TPlace> cities = Cities();
    std::map<int, TPrefObs> prefs;
    if (areas.empty() || cities.empty()) return prefs;
    int n = 0;
    for (const TSimStation& st : Model.Stations()) {
        ++n;
        if (st.NoValue || st.PeakPGV <= 0) continue;
        // Stations below intensity 0.5 get no class and are left out.
        const QString c = ClassText(SimIntensityOfPGV(st.PeakPGV));
        if (c.isEmpty()) continue;
        // GeoPoint holds longitude in X and latitude in Y.
        const TPlace& area = areas[Nearest(areas, st.GeoPoint.Y, st.GeoPoint.X)];
        const TPlace& city = cities[Nearest(cities, st.GeoPoint.Y, st.GeoPoint.X)];
        const int pref = PrefOfArea(area.Name, area.Code);
        if (pref == 0) continue;
        TPrefObs& p = prefs[pref];
        p.Code = pref;
        Raise(p.MaxInt, c);
        TAreaObs& a = p.Areas[area.Code];
        a.Area = area;
        Raise(a.MaxInt, c);
        TCityObs& ci = a.Cities[city.Code];
        ci.City = city;
        Raise(ci.MaxInt, c);
        // Name and code both use the count taken before the push: the first station of city 13101
        // is named …観測点1 with code 1310100, and the second …観測点2 with code 1310101.
        ci.Stations.push_back({city.Name + QStringLiteral("観測点") + QString::number(ci.Stations.size() + 1),
                               city.Code * 100 + static_cast<int>(ci.Stations.size()), c, st.GeoPoint.Y,
                               st.GeoPoint.X});
    }
    return prefs;
}

// Keeps the entries whose MaxInt reaches Threshold (all of them when Threshold is empty) and
// orders them strongest first; the stable sort leaves equal classes in ascending key order.
template <typename M, typename F> QJsonArray Sorted(const M& Map, F&& ToJson, const QString& Threshold = {}) {
    std::vector<const typename M::mapped_type*> items;
    for (const auto& [k, v] : Map)
        if (Threshold.isEmpty() || ClassRank(v.MaxInt) >= ClassRank(Threshold)) items.push_back(&v);
    std::stable_sort(items.begin(), items.end(),
                     [](auto* A, auto* B) { return ClassRank(A->MaxInt) > ClassRank(B->MaxInt); });
    QJsonArray out;
    for (auto* v : items)
        out.append(ToJson(*v));
    return out;
}

// Body.Intensity.Observation.Pref; Full adds cities and stations, Threshold leaves out weaker areas.
QJsonArray PrefJson(const std::map<int, TPrefObs>& Prefs, bool Full, const QString& Threshold) {
    // Threshold filters prefectures and areas alike; when Full is set, every city is kept.
    return Sorted(
        Prefs,
        [&](const TPrefObs& P) {
            // Code is the prefecture index zero-padded to two digits, so 4 becomes "04"; the index
            // must be 1 or more to index PrefectureNames.
            QJsonObject o{{QStringLiteral("Name"), PrefectureNames[P.Code - 1]},
                          {QStringLiteral("Code"), QStringLiteral("%1").arg(P.Code, 2, 10, QChar(u'0'))},
                          {QStringLiteral("MaxInt"), P.MaxInt}};
            o[QStringLiteral("Area")] = Sorted(
                P.Areas,
                [&](const TAreaObs& A) {
                    QJsonObject a{{QStringLiteral("Name"), A.Area.Name},
                                  {QStringLiteral("Code"), QString::number(A.Area.Code)},
                                  {QStringLiteral("MaxInt"), A.MaxInt}};
                    if (Full)
                        a[QStringLiteral("City")] = Sorted(A.Cities, [](const TCityObs& C) {
                            QJsonArray stations;
                            // Stations keep the order they were observed in, and coordinates are
                            // rounded to two decimals, so 35.6895 becomes 35.69.
                            for (const TStationObs& s : C.Stations)
                                stations.append(QJsonObject{
                                    {QStringLiteral("Name"), s.Name},
                                    {QStringLiteral("Code"), QString::number(s.Code)},
                                    {QStringLiteral("Int"), s.Int},
                                    {QStringLiteral("latlon"),
                                     QJsonObject{{QStringLiteral("lat"), std::round(s.Lat * 100) / 100},
                                                 {QStringLiteral("lon"), std::round(s.Lon * 100) / 100}}}});
                            return QJsonObject{{QStringLiteral("Name"), C.City.Name},
                                               {QStringLiteral("Code"), QString::number(C.City.Code)},
                                               {QStringLiteral("MaxInt"), C.MaxInt},
                                               {QStringLiteral("IntensityStation"), stations}};
                        });
                    return a;
                },
                Threshold);
            return o;
        },
        Threshold);
}

// Head.Headline.Information: one item per intensity class with its areas; an object for one area.
QJsonValue HeadlineItems(const std::map<int, TPrefObs>& Prefs, const QString& Threshold) {
    // std::greater puts the strongest rank first. Each area enters only under its own MaxInt, in
    // prefecture-code then area-code order.
    std::map<int, QJsonArray, std::greater<int>> byClass;
    for (const auto& [pc, p] : Prefs)
        for (const auto& [ac, a] : p.Areas)
            if (ClassRank(a.MaxInt) >= ClassRank(Threshold))
                byClass[ClassRank(a.MaxInt)].append(QJsonObject{
                    {QStringLiteral("Name"), a.Area.Name}, {QStringLiteral("Code"), QString::number(ac)}});
    QJsonArray items;
    static const QStringList classes = {QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),
                                        QStringLiteral("4"),  QStringLiteral("5-"), QStringLiteral("5+"),
                                        QStringLiteral("6-"), QStringLiteral("6+"), QStringLiteral("7")};
    // Rank is an index back into the class list, which lets KindName get the class text. A class
    // with a single area writes that area as an object rather than as a one-item array.
    for (const auto& [rank, list] : byClass)
        items.append(QJsonObject{
            {QStringLiteral("Kind"), QJsonObject{{QStringLiteral("Name"), KindName(classes[rank])}}},
            {QStringLiteral("Areas"),
             QJsonObject{{QStringLiteral("Area"), list.size() == 1 ? list.at(0) : QJsonValue(list)}}}});
    return QJsonObject{{QStringLiteral("Item"), items}};
}

QString Cod(const TSimQuakeSource& Q) {
    // Builds text such as "+35.7+139.7-50000/": latitude and longitude to one decimal with an
    // explicit sign, followed by the depth.
    auto signedText = [](double V) {
        return (V < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(std::abs(V), 'f', 1);
    };
    // Depth is divided by ten, rounded and multiplied by 10000: 47 gives lround(4.7) × 10000 =
    // 50000, written "-50000". Any depth that rounds to 0 (below 5) is written "+0".
    const long depthM = std::lround(Q.Depth / 10) * 10000;
    return signedText(Q.Latitude) + signedText(Q.Longitude) +
           (depthM == 0 ? QStringLiteral("+0") : QStringLiteral("-") + QString::number(depthM)) + u'/';
}

// Moves each digit into the full-width block that starts at U+FF10, so "12" becomes "１２"; other
// characters pass through unchanged.
QString FullWidthDigits(const QString& S) {
    QString out;
    for (const QChar c : S)
        out += c.isDigit() ? QChar(c.unicode() - u'0' + 0xFF10) : c;
    return out;
}

QJsonObject Head(const QString& Title, const QString& InfoKind, std::int64_t Report, std::int64_t Origin,
                 const QString& EventID, const QJsonValue& Serial, const QString& Text,
                 const QJsonValue& Information) {
    // Information is left out of the headline when it is undefined; the reports without an
    // intensity list are made this way.
    QJsonObject headline{{QStringLiteral("Text"), Text}};
    if (!Information.isUndefined()) headline[QStringLiteral("Information")] = Information;
    // Both times are written to the minute. Serial is passed through as given, so it may be null,
    // a number or text.
    return QJsonObject{{QStringLiteral("Title"), Title},
                       {QStringLiteral("ReportDateTime"), IsoMinute(Report)},
                       {QStringLiteral("TargetDateTime"), IsoMinute(Origin)},
                       {QStringLiteral("EventID"), EventID},
                       {QStringLiteral("InfoType"), QStringLiteral("発表")},
                       {QStringLiteral("Serial"), Serial},
                       {QStringLiteral("InfoKind"), InfoKind},
                       {QStringLiteral("InfoKindVersion"), QStringLiteral("1.0_1")},
                       {QStringLiteral("Headline"), headline}};
}

// DateTime is the report second moved back by JapanUTCOffset and marked Z, so 09:30 local time is
// written as 00:30:00Z.
QJsonObject Control(const QString& Title, std::int64_t Report) {
    return QJsonObject{
        {QStringLiteral("Title"), Title},
        {QStringLiteral("DateTime"),
         FormatDateTime(QStringLiteral("yyyy-mm-dd"), SecondTime(Report) - JapanUTCOffset) + u'T' +
             FormatDateTime(QStringLiteral("hh:nn:ss"), SecondTime(Report) - JapanUTCOffset) + u'Z'},
        {QStringLiteral("Status"), QStringLiteral("通常")},
        {QStringLiteral("EditorialOffice"), QStringLiteral("気象庁本庁")},
        {QStringLiteral("PublishingOffice"), QStringLiteral("気象庁")}};
}

} // namespace

QByteArray TSimJma::AsciiJson(const QJsonObject& Object) {
    const QString text = QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size() + text.size() / 2);
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            out.append(static_cast<char>(c.unicode()));
        else
            out.append(QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')).toLatin1());
    }
    return out;
}

// Moves the second to UTC and formats it in the C locale, which keeps English day and month names
// whatever the system locale; local 09:30:00 is written with 00:30:00 GMT.
QByteArray TSimJma::HttpDate(std::int64_t Second) {
    const QDateTime utc = DateTimeToQt(SecondTime(Second) - JapanUTCOffset);
    return QLocale::c()
               .toString(QDateTime(utc.date(), utc.time(), QTimeZone::utc()),
                         QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
               .toLatin1() +
           " GMT";
}

// Loads the recorded quake and tsunami folders. Each list.json is kept verbatim, and every other
// *.json, in name order, becomes a document published at StartSecond. These documents carry no
// list entry, so List serves the recorded list or, when that file is missing or empty, an empty
// array.
std::unique_ptr<TSimJma> TSimJma::FromFolder(const QString& Dir, std::int64_t StartSecond) {
    auto jma = std::make_unique<TSimJma>();
    jma->FRecordedSecond = StartSecond;
    // Index 0 is quake and index 1 is tsunami, matching FRecordedList and the Tsunami flag.
    const QString kinds[2] = {QStringLiteral("quake"), QStringLiteral("tsunami")};
    for (int k = 0; k < 2; ++k) {
        const QDir folder(QDir(Dir).filePath(kinds[k]));
        jma->FRecordedList[k] = ReadFile(folder.filePath(QStringLiteral("list.json")));
        for (const QFileInfo& f : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            if (f.fileName() == QStringLiteral("list.json")) continue;
            TDoc doc;
            doc.Tsunami = k == 1;
            doc.PublishSecond = StartSecond;
            doc.FileName = f.fileName();
            doc.Body = ReadFile(f.filePath());
            jma->FDocs.push_back(std::move(doc));
        }
    }
    return jma;
}

// Builds the reports of one quake: a 震度速報 when the strongest class is 3 or more, then the
// hypocentre report and the hypocentre-and-intensity report, and, with Tsunami set, a warning and
// an observation report. ServedSecond turns each number passed to it (90, 120, 180, 900, 960) into
// the second that the report or reading carries. A Quake index past the model's count gives an
// empty set.
std::unique_ptr<TSimJma> TSimJma::FromQuake(const TSimSeismicModel& Model, std::size_t Quake,
                                            std::int64_t OriginSecond, const QString& RegionName,
                                            bool Tsunami,
                                            const std::function<std::int64_t(double)>& ServedSecond) {
    auto jma = std::make_unique<TSimJma>();
    if (Quake >= Model.QuakeCount()) return jma;
    const TSimQuakeSource q = Model.QuakeSource(Quake);
    // The observed classes are computed once and shared by every report below.
    const std::map<int, TPrefObs> prefs = Observe(Model);
    // The event ID is the origin second as Stamp text, shared by every report and file name of
    // this quake.
    const QString eid = Stamp(OriginSecond);
    const QString at = IsoMinute(OriginSecond);
    const QString mag = QString::number(q.Magnitude, 'f', 1);
    const int acd = EpicenterCode(RegionName);
    QString maxi;
    // maxi stays empty when no station got a class, and then no 震度速報 is made.
    for (const auto& [c, p] : prefs)
        Raise(maxi, p.MaxInt);
    const QString day = FullWidthDigits(FormatDateTime(QStringLiteral("d"), SecondTime(OriginSecond)));
    const QString hour = FullWidthDigits(FormatDateTime(QStringLiteral("h"), SecondTime(OriginSecond)));
    const QString minute = FullWidthDigits(FormatDateTime(QStringLiteral("n"), SecondTime(OriginSecond)));
    // Full-width day, hour and minute followed by 日, 時 and 分ころ、; this text opens each quake
    // headline.
    const QString when =
        day + QStringLiteral("日") + hour + QStringLiteral("時") + minute + QStringLiteral("分ころ、");
    // The list's "int" names the prefectures strongest first, as JMA's does.
    QJsonArray intList = Sorted(prefs, [](const TPrefObs& P) {
        return QJsonObject{{QStringLiteral("code"), QStringLiteral("%1").arg(P.Code, 2, 10, QChar(u'0'))},
                           {QStringLiteral("maxi"), P.MaxInt}};
    });
    // Files are named from the publish stamp, event ID, report code and serial, as in
    // <stamp>_<eid>_VXSE53_1.json. The name is also written into the list entry as json, which is
    // how a client finds Detail from the list.
    auto add = [&](bool IsTsunami, std::int64_t Second, const QString& Code, int Serial, QJsonObject Entry,
                   const QJsonObject& Body) {
        TDoc doc;
        doc.Tsunami = IsTsunami;
        doc.PublishSecond = Second;
        doc.FileName = Stamp(Second) + u'_' + eid + u'_' + Code + u'_' + QString::number(Serial) +
                       QStringLiteral(".json");
        Entry[QStringLiteral("json")] = doc.FileName;
        doc.ListEntry = Entry;
        doc.Body = AsciiJson(Body);
        jma->FDocs.push_back(std::move(doc));
    };
    // acd is written empty when the epicentre code is 0; reports without a hypocentre pass empty
    // anm, cod and mag.
    auto entry = [&](std::int64_t Second, const QString& Title, const QString& Anm, int Acd,
                     const QString& CodText, const QString& Mag, const QString& Maxi, const QJsonValue& Ser) {
        return QJsonObject{{QStringLiteral("ctt"), Stamp(Second)},
                           {QStringLiteral("eid"), eid},
                           {QStringLiteral("rdt"), IsoMinute(Second)},
                           {QStringLiteral("ttl"), Title},
                           {QStringLiteral("ift"), QStringLiteral("発表")},
                           {QStringLiteral("ser"), Ser},
                           {QStringLiteral("at"), at},
                           {QStringLiteral("anm"), Anm},
                           {QStringLiteral("acd"), Acd ? QString::number(Acd) : QString()},
                           {QStringLiteral("cod"), CodText},
                           {QStringLiteral("mag"), Mag},
                           {QStringLiteral("maxi"), Maxi}};
    };
    const QJsonObject hypocenter{
        {QStringLiteral("Area"), QJsonObject{{QStringLiteral("Name"), RegionName},
                                             {QStringLiteral("Code"), QString::number(acd)},
                                             {QStringLiteral("Coordinate"), Cod(q)}}}};
    const QJsonObject earthquake{{QStringLiteral("OriginTime"), Iso(OriginSecond)},
                                 {QStringLiteral("ArrivalTime"), Iso(OriginSecond)},
                                 {QStringLiteral("Hypocenter"), hypocenter},
                                 {QStringLiteral("Magnitude"), mag}};

    // 震度速報: areas of intensity 3 and more.
    if (ClassRank(maxi) >= ClassRank(QStringLiteral("3"))) {
        // Only prefectures of class 3 or more (rank 2 up) go into this list's int; the body and
        // headline use the same threshold.
        const std::int64_t s = ServedSecond(90);
        QJsonObject e = entry(s, QStringLiteral("震度速報"), QString(), 0, QString(), QString(), maxi, 0);
        QJsonArray int3;
        for (const QJsonValue& v : intList)
            if (ClassRank(prefs.at(v.toObject()[QStringLiteral("code")].toString().toInt()).MaxInt) >= 2)
                int3.append(v);
        e[QStringLiteral("int")] = int3;
        const QJsonObject body{
            {QStringLiteral("Intensity"),
             QJsonObject{
                 {QStringLiteral("Observation"),
                  QJsonObject{{QStringLiteral("MaxInt"), maxi},
                              {QStringLiteral("Pref"), PrefJson(prefs, false, QStringLiteral("3"))}}}}},
            {QStringLiteral("Comments"),
             QJsonObject{
                 {QStringLiteral("ForecastComment"),
                  QJsonObject{{QStringLiteral("Text"), QStringLiteral("今後の情報に注意してください。")},
                              {QStringLiteral("Code"), QStringLiteral("0217")}}}}}};
        add(false, s, QStringLiteral("VXSE51"), 0, e,
            QJsonObject{
                {QStringLiteral("Control"), Control(QStringLiteral("震度速報"), s)},
                {QStringLiteral("Head"),
                 Head(QStringLiteral("震度速報"), QStringLiteral("震度速報"), s, OriginSecond, eid,
                      QJsonValue(),
                      when +
                          QStringLiteral(
                              "地震による強い揺れを感じました。震度３以上が観測された地域をお知らせします。"),
                      HeadlineItems(prefs, QStringLiteral("3")))},
                {QStringLiteral("Body"), body}});
    }
    // Shared by the hypocentre report and the intensity report.
    const QString tsunamiComment =
        Tsunami ? QStringLiteral("津波警報等（大津波警報・津波警報あるいは津波注意報）を発表中です。")
                : QStringLiteral("この地震による津波の心配はありません。");
    {
        const std::int64_t s = ServedSecond(120);
        add(false, s, QStringLiteral("VXSE52"), 0,
            entry(s, QStringLiteral("震源に関する情報"), RegionName, acd, Cod(q), mag, QString(), 0),
            QJsonObject{
                {QStringLiteral("Control"), Control(QStringLiteral("震源に関する情報"), s)},
                {QStringLiteral("Head"),
                 Head(QStringLiteral("震源に関する情報"), QStringLiteral("震源に関する情報"), s, OriginSecond,
                      eid, QJsonValue(), when + QStringLiteral("地震がありました。"), QJsonValue::Undefined)},
                {QStringLiteral("Body"),
                 QJsonObject{{QStringLiteral("Earthquake"), earthquake},
                             {QStringLiteral("Comments"),
                              QJsonObject{{QStringLiteral("ForecastComment"),
                                           QJsonObject{{QStringLiteral("Text"), tsunamiComment}}}}}}}});
    }
    {
        // Serial 1 appears in the file name, in ser and in Head.Serial. The full body lists every
        // area with its cities and stations, and the headline lists every area of class 1 or more.
        const std::int64_t s = ServedSecond(180);
        QJsonObject e = entry(s, QStringLiteral("震源・震度情報"), RegionName, acd, Cod(q), mag, maxi,
                              QStringLiteral("1"));
        e[QStringLiteral("int")] = intList;
        add(false, s, QStringLiteral("VXSE53"), 1, e,
            QJsonObject{
                {QStringLiteral("Control"), Control(QStringLiteral("震源・震度に関する情報"), s)},
                {QStringLiteral("Head"),
                 Head(QStringLiteral("震源・震度情報"), QStringLiteral("地震情報"), s, OriginSecond, eid,
                      QStringLiteral("1"), when + QStringLiteral("地震がありました。"),
                      HeadlineItems(prefs, QStringLiteral("1")))},
                {QStringLiteral("Body"),
                 QJsonObject{
                     {QStringLiteral("Earthquake"), earthquake},
                     {QStringLiteral("Intensity"),
                      QJsonObject{{QStringLiteral("Observation"),
                                   QJsonObject{{QStringLiteral("MaxInt"), maxi},
                                               {QStringLiteral("Pref"), PrefJson(prefs, true, QString())}}}}},
                     {QStringLiteral("Comments"),
                      QJsonObject{
                          {QStringLiteral("ForecastComment"),
                           QJsonObject{{QStringLiteral("Text"), tsunamiComment}}},
                          {QStringLiteral("VarComment"),
                           QJsonObject{
                               {QStringLiteral("Text"),
                                QStringLiteral("＊印は気象庁以外の震度観測点についての情報です。")}}}}}}}});
    }
    // Without a tsunami, the quake reports above are the whole set.
    if (!Tsunami) return jma;

    // The coasts nearest to the epicentre on the tsunami map: the nearest two get a warning, the next
    // four an advisory, four more a forecast.
    struct TCoast {
        int Code;
        QString Name;
        double Distance;
    };
    std::vector<TCoast> coasts;
    std::map<int, QString> names;
    // The first row of TsunamiArea is skipped; four-field rows map the code in the first field to
    // the name in the fourth.
    for (const QString& line : TableLines(QStringLiteral("TsunamiArea"), QStringLiteral("TSimJma")).mid(1)) {
        const QStringList f = line.trimmed().split(u',');
        if (f.size() == 4) names[f[0].toInt()] = f[3];
    }
    // TsunamiData is read as records of six native-order 32-bit integers: a coast code, two (x, y)
    // points whose midpoint stands for the coast, and the byte length of data that follows and is
    // skipped, with a negative length taken as 0. Reading stops when fewer than 24 bytes remain.
    const QByteArray data = ResourceData(QStringLiteral("TsunamiData"));
    // The epicentre is turned into the same monitor coordinates so that distances to coasts can be
    // compared.
    const TPoint e =
        LatLonToMonitorPoint(TPointF{static_cast<float>(q.Longitude), static_cast<float>(q.Latitude)});
    for (qsizetype at = 0; at + 24 <= data.size();) {
        qint32 v[6];
        std::memcpy(v, data.constData() + at, sizeof v);
        at += 24 + std::max<qint32>(v[5], 0);
        // Coasts missing from the name table are left out.
        if (!names.contains(v[0])) continue;
        const double cx = (v[1] + v[3]) / 2.0, cy = (v[2] + v[4]) / 2.0;
        coasts.push_back({v[0], names[v[0]], std::hypot(cx - e.X, cy - e.Y)});
    }
    // Orders coasts nearest first by straight-line distance from the epicentre to each coast's
    // midpoint.
    std::sort(coasts.begin(), coasts.end(),
              [](const TCoast& A, const TCoast& B) { return A.Distance < B.Distance; });
    struct TGrade {
        const char16_t* Kind;
        int Code;
        const char16_t* Height;
    };
    // Warning, advisory and forecast, with their kind codes and heights; the forecast grade gets
    // no MaxHeight.
    static const TGrade grades[] = {
        {u"津波警報", 51, u"3"}, {u"津波注意報", 62, u"1"}, {u"津波予報（若干の海面変動）", 71, u"0.2"}};
    QJsonArray kinds, items, observed;
    for (std::size_t i = 0; i < coasts.size() && i < 10; ++i) {
        // Indexes 0–1 take the warning, 2–5 the advisory and 6–9 the forecast. With fewer than ten
        // coasts the lower grades shrink or vanish; five coasts give two warnings and three
        // advisories.
        const TGrade& g = grades[i < 2 ? 0 : i < 6 ? 1 : 2];
        const QString kind = QString::fromUtf16(g.Kind);
        kinds.append(QJsonObject{{QStringLiteral("code"), QString::number(coasts[i].Code)},
                                 {QStringLiteral("kind"), kind}});
        QJsonObject item{
            {QStringLiteral("Area"), QJsonObject{{QStringLiteral("Name"), coasts[i].Name},
                                                 {QStringLiteral("Code"), QString::number(coasts[i].Code)}}},
            {QStringLiteral("Category"),
             QJsonObject{
                 {QStringLiteral("Kind"), QJsonObject{{QStringLiteral("Name"), kind},
                                                      {QStringLiteral("Code"), QString::number(g.Code)}}}}}};
        if (g.Code != 71)
            item[QStringLiteral("MaxHeight")] =
                QJsonObject{{QStringLiteral("TsunamiHeight"), QString::fromUtf16(g.Height)}};
        items.append(item);
        // The two warned coasts also get a tide-station reading of 0.4, with a station code of the
        // coast code times ten and the time ServedSecond(900).
        if (i < 2)
            observed.append(QJsonObject{
                {QStringLiteral("Area"),
                 QJsonObject{{QStringLiteral("Name"), coasts[i].Name},
                             {QStringLiteral("Code"), QString::number(coasts[i].Code)}}},
                {QStringLiteral("Station"),
                 QJsonObject{{QStringLiteral("Name"), coasts[i].Name + QStringLiteral("検潮所")},
                             {QStringLiteral("Code"), QString::number(coasts[i].Code * 10)},
                             {QStringLiteral("MaxHeight"),
                              QJsonObject{{QStringLiteral("DateTime"), Iso(ServedSecond(900))},
                                          {QStringLiteral("TsunamiHeight"), QStringLiteral("0.4")}}}}}});
    }
    {
        // Published at the same second as the intensity report. ctt and maxi are dropped from this
        // list entry, and the per-coast kinds are added.
        const std::int64_t s = ServedSecond(180);
        QJsonObject e =
            entry(s, QStringLiteral("津波警報・注意報・予報"), RegionName, acd, Cod(q), mag, QString(), 0);
        e.remove(QStringLiteral("ctt"));
        e.remove(QStringLiteral("maxi"));
        e[QStringLiteral("kind")] = kinds;
        add(true, s, QStringLiteral("VTSE41"), 0, e,
            QJsonObject{
                {QStringLiteral("Control"), Control(QStringLiteral("津波警報・注意報・予報a"), s)},
                {QStringLiteral("Head"),
                 Head(QStringLiteral("津波警報・注意報・予報a"), QStringLiteral("津波警報・注意報・予報"), s,
                      OriginSecond, eid, QJsonValue(), QStringLiteral("津波警報を発表しました。"),
                      QJsonValue::Undefined)},
                {QStringLiteral("Body"),
                 QJsonObject{
                     {QStringLiteral("Tsunami"), QJsonObject{{QStringLiteral("Forecast"),
                                                              QJsonObject{{QStringLiteral("Item"), items}}}}},
                     {QStringLiteral("Earthquake"), earthquake},
                     {QStringLiteral("Comments"),
                      QJsonObject{{QStringLiteral("WarningComment"),
                                   QJsonObject{{QStringLiteral("Text"),
                                                QStringLiteral(
                                                    "津波と満潮が重なると、津波はより高くなりますので一層厳重"
                                                    "な警戒が必要です。\\n海岸から離れてください。")}}}}}}}});
    }
    {
        // Uses an empty kind array. Item is one object for a single observed coast and an array
        // otherwise.
        const std::int64_t s = ServedSecond(960);
        QJsonObject e =
            entry(s, QStringLiteral("津波観測に関する情報"), RegionName, acd, Cod(q), mag, QString(), 0);
        e.remove(QStringLiteral("ctt"));
        e.remove(QStringLiteral("maxi"));
        e[QStringLiteral("kind")] = QJsonArray();
        add(true, s, QStringLiteral("VTSE52"), 0, e,
            QJsonObject{
                {QStringLiteral("Control"), Control(QStringLiteral("津波観測に関する情報"), s)},
                {QStringLiteral("Head"),
                 Head(QStringLiteral("津波観測に関する情報"), QStringLiteral("津波観測に関する情報"), s,
                      OriginSecond, eid, QJsonValue(), QStringLiteral("津波を観測しています。"),
                      QJsonValue::Undefined)},
                {QStringLiteral("Body"),
                 QJsonObject{{QStringLiteral("Tsunami"),
                              QJsonObject{{QStringLiteral("Observation"),
                                           QJsonObject{{QStringLiteral("Item"),
                                                        observed.size() == 1 ? observed.at(0)
                                                                             : QJsonValue(observed)}}}}},
                             {QStringLiteral("Earthquake"), earthquake}}}});
    }
    return jma;
}

// A recorded list for the kind wins and is dated FRecordedSecond. Otherwise the entries of
// documents published by Now are listed newest first, with the stable sort keeping creation order
// for equal seconds. Last-Modified is the newest publish second, or FRecordedSecond when none is
// out yet.
QByteArray TSimJma::List(bool Tsunami, std::int64_t Now, QByteArray& LastModified) const {
    const int k = Tsunami ? 1 : 0;
    if (!FRecordedList[k].isEmpty()) {
        LastModified = HttpDate(FRecordedSecond);
        return FRecordedList[k];
    }
    std::vector<const TDoc*> published;
    for (const TDoc& d : FDocs)
        if (d.Tsunami == Tsunami && d.PublishSecond <= Now && !d.ListEntry.isEmpty()) published.push_back(&d);
    std::stable_sort(published.begin(), published.end(),
                     [](const TDoc* A, const TDoc* B) { return A->PublishSecond > B->PublishSecond; });
    QJsonArray list;
    for (const TDoc* d : published)
        list.append(d->ListEntry);
    LastModified = HttpDate(published.empty() ? FRecordedSecond : published.front()->PublishSecond);
    const QString text = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    QByteArray out;
    // Uses the same escaping as AsciiJson, so lists and details are both pure ASCII.
    for (const QChar c : text)
        out += c.unicode() < 0x80 ? QByteArray(1, static_cast<char>(c.unicode()))
                                  : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0')).toLatin1();
    return out;
}

// Names failing IsSafeJmaFileName are refused before any lookup. A document not yet published by
// Now is answered as if absent, matching List, which doesn't show it yet.
std::optional<QByteArray> TSimJma::Detail(bool Tsunami, const QString& Name, std::int64_t Now) const {
    if (!IsSafeJmaFileName(Name)) return std::nullopt;
    for (const TDoc& d : FDocs)
        if (d.Tsunami == Tsunami && d.FileName == Name && d.PublishSecond <= Now) return d.Body;
    return std::nullopt;
}
