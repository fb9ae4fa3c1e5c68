/*
 * Converts the JMA list and detail JSON documents into TJmaRec records and derives the related
 * file and request paths. ParseJmaList walks a list array, newest first, and builds one record per
 * entry until it meets a detail file name already in Known. It reads the title, place, times,
 * coordinate and, for tsunami lists, the area items. FillJmaDetails and FillJmaTsunamiDetails
 * later complete one record from its detail document. The tsunami filler can also reorder warning
 * items through SortTsunamiItems, which writes the shared block table's Value fields. Every field
 * lookup goes through JsonText, so a missing path simply leaves a field untouched or at its
 * fallback.
 */
#include "JmaParse.h"

#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A finite number of the text, or Fallback.
double NumberOr(const QString& Text, double Fallback) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : Fallback;
}

// A magnitude or height kept as float: numbers outside float's range count as no number.
float FloatOr(const QString& Text, float Fallback) {
    // Narrowing happens only within float's range. For example, "1e39" parses as a double but is
    // larger than FLT_MAX, so Fallback is returned.
    const double v = NumberOr(Text, Fallback);
    return std::abs(v) <= FLT_MAX ? static_cast<float>(v) : Fallback;
}

int IntOr(const QString& Text, int Fallback) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : Fallback;
}

QString TextOr(const QJsonValue& Root, const QString& Path, const QString& Fallback = {}) {
    return JsonText(Root, Path).value_or(Fallback);
}

// A missing path gives 0 rather than a parsed date.
TDateTime DateOf(const QJsonValue& Root, const QString& Path) {
    const std::optional<QString> s = JsonText(Root, Path);
    return s ? ISO8601ToDateEx(*s) : 0;
}

// Each field is set only when its key exists, so a field whose key is missing keeps whatever value
// the record already had.
void ReadTimesAndPlace(const QJsonValue& E, TJmaRec& Rec) {
    if (auto at = JsonText(E, QStringLiteral("at"))) Rec.OccurTime = ISO8601ToDateEx(*at);
    if (auto rdt = JsonText(E, QStringLiteral("rdt"))) Rec.ReportTime = ISO8601ToDateEx(*rdt);
    if (auto cod = JsonText(E, QStringLiteral("cod"))) ParseJmaCoordinate(*cod, Rec.Epicenter, Rec.Depth);
    if (auto mag = JsonText(E, QStringLiteral("mag"))) Rec.Magnitude = FloatOr(*mag, 0);
    if (auto maxi = JsonText(E, QStringLiteral("maxi"))) Rec.MaxIntesity = *maxi;
}

QJsonValue ParseObject(const QString& Text) {
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8());
    // Anything but a top-level object, including an array or text that does not parse, becomes
    // Undefined. The Fill functions check for this and return false.
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(QJsonValue::Undefined);
}

} // namespace

std::optional<QString> JsonText(const QJsonValue& Root, const QString& Path) {
    const std::optional<QJsonValue> v = JsonPath(Root, Path);
    if (!v) return std::nullopt;
    switch (v->type()) {
    case QJsonValue::String:
        return v->toString();
    case QJsonValue::Double: {
        const double d = v->toDouble();
        // Whole numbers below 1e15 are written without a fraction, so 13.0 becomes "13" and IntOr
        // can read it. Other numbers use 15 significant digits, for example 0.5 gives "0.5".
        if (d == std::floor(d) && std::abs(d) < 1e15) return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return v->toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v->toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v->toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined values give nullopt, the same as a missing path.
    default:
        return std::nullopt;
    }
}

std::vector<QJsonValue> JsonItems(const QJsonValue& Value) {
    std::vector<QJsonValue> items;
    if (Value.isArray()) {
        const QJsonArray a = Value.toArray();
        for (const QJsonValue& m : a)
            items.push_back(m);
    } else if (Value.isObject()) {
        items.push_back(Value);
    }
    return items;
}

double DegMinToDegree(const QString& Text, double Fallback) {
    QString s = Text.trimmed();
    bool negative = false;
    // One leading sign is taken off and remembered, then applied to the whole result.
    if (s.startsWith(u'+') || s.startsWith(u'-')) {
        negative = s.startsWith(u'-');
        s.remove(0, 1);
    }
    const QStringList parts = s.split(u'.');
    const QString whole = parts[0];
    // At least three integer digits are needed: the last two are minutes and the rest are degrees.
    // A second "." makes the text unreadable.
    if (parts.size() > 2 || whole.size() < 3) return Fallback;
    for (const QChar c : whole)
        if (!c.isDigit()) return Fallback;
    bool ok = false;
    const int degrees = whole.left(whole.size() - 2).toInt(&ok);
    if (!ok) return Fallback;
    QString minutesText = whole.right(2);
    if (parts.size() == 2) minutesText += u'.' + parts[1];
    const double minutes = minutesText.toDouble(&ok);
    if (!ok || !std::isfinite(minutes)) return Fallback;
    // For example, "-13942.5" gives degrees 139 and minutes 42.5, so 139 + 42.5/60 ≈ 139.708,
    // returned as -139.708.
    const double value = degrees + minutes / 60;
    return negative ? -value : value;
}

void ParseJmaCoordinate(const QString& Cod, TPointF& Epicenter, QString& Depth) {
    QString s;
    // Puts a comma before every sign and drops "/". "+35.7+139.7-10000/" becomes
    // ",+35.7,+139.7,-10000", which splits into an empty first part, then latitude, longitude and
    // depth.
    for (const QChar c : Cod) {
        if (c == u'+' || c == u'-') s += u',';
        if (c != u'/') s += c;
    }
    const QStringList parts = s.split(u',');
    // The defaults (0,0) and "-" remain when the text carries no coordinate.
    Epicenter = TPointF{0, 0};
    Depth = QStringLiteral("-");
    if (parts.size() > 2) {
        // A value beyond 180 in either direction can only be degrees and minutes (the service writes
        // hypocentres of revised reports that way).
        auto coordinate = [](const QString& Part) {
            const double plain = NumberOr(Part, 0);
            // For example, "+3542.0" reads plainly as 3542, which is beyond 180, so it is re-read
            // as 35°42.0′ = 35.7. Plain "+35.7" is kept as it is.
            return std::abs(plain) > 180 ? DegMinToDegree(Part, plain) : plain;
        };
        const double lat = coordinate(parts[1]);
        const double lon = coordinate(parts[2]);
        // Clamping keeps the value within a range float can hold before narrowing. X is longitude
        // and Y is latitude.
        Epicenter = TPointF{static_cast<float>(std::clamp(lon, -1e6, 1e6)),
                            static_cast<float>(std::clamp(lat, -1e6, 1e6))};
    }
    if (parts.size() > 3) {
        bool ok = false;
        // The depth is in metres with a minus sign for below the surface. For example, -10000
        // gives round(10000/1000) = 10, so "10km". Zero, any non-negative value, or text that does
        // not parse gives "ごく浅い".
        const qint64 d = parts[3].trimmed().toLongLong(&ok);
        const qint64 metres = ok ? d : 0;
        if (metres >= 0)
            Depth = QStringLiteral("ごく浅い");
        else
            Depth =
                QString::number(static_cast<qint64>(std::nearbyint(-static_cast<double>(metres) / 1000))) +
                QStringLiteral("km");
    }
}

TReportType QuakeReportType(const QString& Title) {
    if (Title.isEmpty()) return TReportType::rtOthers;
    // The entry for rtOthers is empty and is skipped, so only a real title can match. Any title
    // that does not match falls back to rtOthers.
    for (int i = 0; i < ReportTypeCount; ++i)
        if (!ReportTypeNames[i].isEmpty() && ReportTypeNames[i] == Title) return static_cast<TReportType>(i);
    return TReportType::rtOthers;
}

TReportType TsunamiReportType(const QString& Title) {
    if (Title.isEmpty()) return TReportType::rtOthers;
    auto index = [](const QString& T) {
        for (int i = 0; i < ReportTypeCount; ++i)
            if (!ReportTypeNames[i].isEmpty() && ReportTypeNames[i] == T) return i;
        return -1;
    };
    int i = index(Title);
    // A combined title such as "津波警報・注意報" is matched by the part before the first "・", here
    // "津波警報". A full title that itself contains "・" is matched exactly first.
    if (i < 0 && Title.contains(u'・')) i = index(Title.section(u'・', 0, 0));
    return i < 0 ? TReportType::rtTsunamiForecast : static_cast<TReportType>(i);
}

TJmaListResult ParseJmaList(const QString& Text, TJmaListKind Kind, QSet<QString>& Known,
                            bool KeepTsunamiDetails) {
    TJmaListResult result;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8());
    if (!doc.isArray()) return result;
    result.IsArray = true;
    const bool tsunami = Kind == TJmaListKind::lkTsunami;
    const QJsonArray list = doc.array();
    for (const QJsonValue& e : list) {
        // At most JmaMaxListRecords records are built per walk. Entries after that are not read
        // and their names are not added to Known.
        if (static_cast<int>(result.Records.size()) >= JmaMaxListRecords) break;
        auto rec = std::make_unique<TJmaRec>();
        if (auto json = JsonText(e, QStringLiteral("json"))) {
            // The list is newest first, so the first name already in Known means every later entry
            // was handled on an earlier walk. The walk stops there and reports MetKnown.
            if (Known.contains(*json)) {
                result.MetKnown = true;
                break;
            }
            Known.insert(*json);
            rec->Json = *json;
        }
        if (!tsunami) rec->CttIndex = TextOr(e, QStringLiteral("ctt"));
        rec->ID = TextOr(e, QStringLiteral("eid"));
        rec->IsTraining =
            TextOr(e, QStringLiteral("ift")).contains(QStringLiteral("_K"), Qt::CaseInsensitive);
        rec->EpicenterCode = IntOr(TextOr(e, QStringLiteral("acd")), 0);
        rec->EpicenterName = TextOr(e, QStringLiteral("anm"));
        // An area code without an area name is reset to 0.
        if (rec->EpicenterName.isEmpty()) rec->EpicenterCode = 0;
        if (auto ttl = JsonText(e, QStringLiteral("ttl"))) {
            rec->Title = *ttl;
            // This title is renamed to "震源速報", the title listed for rtEpicenterOnly, so such
            // reports are typed as epicentre-only.
            if (!tsunami && rec->Title == QStringLiteral("震源に関する情報"))
                rec->Title = QStringLiteral("震源速報");
            rec->ReportType = tsunami ? TsunamiReportType(rec->Title) : QuakeReportType(rec->Title);
        } else {
            rec->ReportType = TReportType::rtOthers;
        }
        if (!tsunami && rec->ReportType == TReportType::rtIntensityOnly) {
            if (auto code = JsonText(e, QStringLiteral("int[0].code"))) {
                const int c = IntOr(*code, 0);
                // Prefecture codes 1 to 47 index PrefectureNames from 0. For example, code 13
                // gives entry 12. Codes outside that range leave the area name as it is.
                if (c >= 1 && c <= 47) rec->EpicenterName = PrefectureNames[c - 1];
            }
        }
        if (tsunami) {
            rec->TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
            // Forecast and observation reports are dropped here unless details are kept. Their
            // file name has already been added to Known, so they are not met as new again.
            if (!KeepTsunamiDetails && rec->ReportType >= TReportType::rtTsunamiForecast) continue;
        }
        ReadTimesAndPlace(e, *rec);
        if (tsunami) {
            for (const QJsonValue& k :
                 JsonItems(JsonPath(e, QStringLiteral("kind")).value_or(QJsonValue()))) {
                const std::optional<QString> code = JsonText(k, QStringLiteral("code"));
                if (!code) continue;
                TTsunamiItem item;
                item.TsunamiCode = IntOr(*code, 0);
                item.TsunamiArea = FindTsunamiArea(item.TsunamiCode);
                item.TsunamiKind = TextOr(k, QStringLiteral("kind"));
                rec->TsunamiAreaList->Items.push_back(std::move(item));
            }
        }
        result.Records.push_back(std::move(rec));
    }
    return result;
}

bool FillJmaDetails(TJmaRec& Rec, const QString& Text) {
    const QJsonValue root = ParseObject(Text);
    if (!root.isObject()) return false;
    auto set = [&](QString& Field, const char* Path) {
        if (auto v = JsonText(root, QString::fromLatin1(Path))) Field = *v;
    };
    // Reports typed rtOthers read the EarthquakeInfo fields and clear Intensity. Other types read
    // the comment, intensity and detailed-name paths. Any path that is absent leaves the field as
    // it was.
    if (Rec.ReportType == TReportType::rtOthers) {
        set(Rec.Comments[0], "Body.EarthquakeInfo.InfoKind");
        set(Rec.Comments[1], "Body.EarthquakeInfo.Text");
        set(Rec.Comments[2], "Body.EarthquakeInfo.Appendix");
        set(Rec.Comments[3], "Head.Headline.Text");
        Rec.Intensity.clear();
    } else {
        set(Rec.Comments[0], "Body.Comments.ForecastComment.Text");
        set(Rec.Comments[1], "Body.Comments.VarComment.Text");
        set(Rec.Comments[2], "Body.Comments.FreeFormComment");
        set(Rec.Comments[3], "Head.Headline.Text");
        set(Rec.Intensity, "Body.Intensity.Observation.Pref");
        set(Rec.DetailedName, "Body.Earthquake.Hypocenter.Area.DetailedName");
    }
    return true;
}

void SortTsunamiItems(std::vector<TTsunamiItem>& Items) {
    // Items whose area is unknown get block code 0. FindTsunamiBlock finds no block for it, so the
    // block's value counts as 0 and these items sort first.
    auto blockCode = [](const TTsunamiItem& I) { return I.TsunamiArea ? I.TsunamiArea->BlockCode : 0; };
    // Every block value is reset first, so results from an earlier sort cannot leak in. Each block
    // then holds the highest Value among this call's items.
    for (TTsunamiBlock& b : TsunamiBlockTable)
        b.Value = 0;
    for (const TTsunamiItem& item : Items)
        if (TTsunamiBlock* b = FindTsunamiBlock(blockCode(item)); b && item.Value > b->Value)
            b->Value = item.Value;
    // For example, with one block whose top value is 51 and another whose top value is 71, the
    // items of the first block come first. The sort is stable, so fully equal items keep their
    // list order.
    std::stable_sort(Items.begin(), Items.end(), [&](const TTsunamiItem& A, const TTsunamiItem& B) {
        const int va = TsunamiBlockValue(blockCode(A)), vb = TsunamiBlockValue(blockCode(B));
        if (va != vb) return va < vb;
        if (blockCode(A) != blockCode(B)) return blockCode(A) > blockCode(B);
        return A.Value < B.Value;
    });
}

bool FillJmaTsunamiDetails(TJmaRec& Rec, const QString& Text) {
    const QJsonValue root = ParseObject(Text);
    if (!root.isObject()) return false;
    if (auto v = JsonText(root, QStringLiteral("Head.Headline.Text"))) Rec.Comments[0] = *v;
    if (auto v = JsonText(root, QStringLiteral("Body.Text"))) Rec.Comments[1] = *v;
    if (auto v = JsonText(root, QStringLiteral("Body.Comments.WarningComment.Text"))) {
        QString c = *v;
        // Turns the two characters backslash and "n" into CR LF.
        c.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
        Rec.Comments[2] = c;
    }
    if (!Rec.TsunamiAreaList) Rec.TsunamiAreaList = std::make_unique<TTsunamiAreaList>();
    TTsunamiAreaList& list = *Rec.TsunamiAreaList;
    const QJsonValue forecast =
        JsonPath(root, QStringLiteral("Body.Tsunami.Forecast.Item")).value_or(QJsonValue());
    // Items that came from the list are completed by area code. Only the first item with that code
    // is updated, and items the document does not mention keep their values. New observation or
    // forecast items are built only when the list gave no items.
    if (!list.Items.empty()) {
        for (const QJsonValue& m : JsonItems(forecast)) {
            const std::optional<QString> code = JsonText(m, QStringLiteral("Area.Code"));
            if (!code) continue;
            const int c = IntOr(*code, 0);
            for (TTsunamiItem& item : list.Items) {
                if (item.TsunamiCode != c) continue;
                item.KindCode = IntOr(TextOr(m, QStringLiteral("Category.Kind.Code")), 0);
                item.Value = GetKindValue(item.KindCode);
                item.Height = TextOr(m, QStringLiteral("MaxHeight.TsunamiHeight"));
                break;
            }
        }
        // A single item needs no ordering, so the shared block values are left untouched.
        if (list.Items.size() > 1) SortTsunamiItems(list.Items);
    } else if (Rec.ReportType == TReportType::rtTsunamiObservation) {
        // The previous observations are cleared first, so filling again replaces them instead of
        // appending.
        list.Observations.clear();
        const QJsonValue observed =
            JsonPath(root, QStringLiteral("Body.Tsunami.Observation.Item")).value_or(QJsonValue());
        for (const QJsonValue& m : JsonItems(observed)) {
            const std::optional<QString> code = JsonText(m, QStringLiteral("Area.Code"));
            if (!code) continue;
            TTsunamiObservationItem item;
            item.Code = IntOr(*code, 0);
            item.TsunamiArea = FindTsunamiArea(item.Code);
            for (const QJsonValue& s :
                 JsonItems(JsonPath(m, QStringLiteral("Station")).value_or(QJsonValue()))) {
                TTsunamiStation st;
                st.Name = TextOr(s, QStringLiteral("Name"));
                st.Code = IntOr(TextOr(s, QStringLiteral("Code")), 0);
                st.ArrivalTime = DateOf(s, QStringLiteral("MaxHeight.DateTime"));
                st.TsunamiHeight = TextOr(s, QStringLiteral("MaxHeight.TsunamiHeight"));
                st.TsunamiMaxHeight = FloatOr(st.TsunamiHeight, 0);
                item.MaxHeight = std::max(item.MaxHeight, st.TsunamiMaxHeight);
                item.Stations.push_back(std::move(st));
            }
            list.Observations.push_back(std::move(item));
        }
    } else if (Rec.ReportType == TReportType::rtTsunamiForecast) {
        // As with observations, the previous forecasts are replaced, not added to.
        list.Forecasts.clear();
        for (const QJsonValue& m : JsonItems(forecast)) {
            const std::optional<QString> code = JsonText(m, QStringLiteral("Area.Code"));
            if (!code) continue;
            TTsunamiForecastItem item;
            item.TsunamiCode = IntOr(*code, 0);
            item.TsunamiArea = FindTsunamiArea(item.TsunamiCode);
            item.TsunamiMaxHeight = TextOr(m, QStringLiteral("MaxHeight.TsunamiHeight"));
            item.TsunamiArrivalTime = DateOf(m, QStringLiteral("FirstHeight.ArrivalTime"));
            for (const QJsonValue& s :
                 JsonItems(JsonPath(m, QStringLiteral("Station")).value_or(QJsonValue()))) {
                TTsunamiStation st;
                st.Name = TextOr(s, QStringLiteral("Name"));
                st.Code = IntOr(TextOr(s, QStringLiteral("Code")), 0);
                st.ArrivalTime = DateOf(s, QStringLiteral("FirstHeight.ArrivalTime"));
                st.HighTideDateTime = DateOf(s, QStringLiteral("HighTideDateTime"));
                item.Stations.push_back(std::move(st));
            }
            list.Forecasts.push_back(std::move(item));
        }
    }
    return true;
}

bool IsSafeJmaFileName(const QString& Name) {
    // Rejects "..", "." and the empty name, so a list entry cannot leave or name the cache folder
    // itself.
    if (Name.isEmpty() || Name == QStringLiteral(".") || Name.contains(QStringLiteral(".."))) return false;
    for (const QChar c : Name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

QString JsonCacheFolder(const QString& AppDirectory, TDateTime OccurTime) {
    return AppDirectory + QStringLiteral("/Json/") + FormatDateTime(QStringLiteral("yyyy"), OccurTime) +
           u'/' + FormatDateTime(QStringLiteral("mm"), OccurTime);
}

QString JmaDetailPath(const TJmaRec& Rec) {
    const QString folder = IsTsunamiReport(Rec.ReportType) ? QStringLiteral("/bosai/tsunami/data/")
                                                           : QStringLiteral("/bosai/quake/data/");
    // Letters, digits and "._-~" stay as they are. Everything else, "/" included, is
    // percent-encoded, so the name stays a single path segment.
    return folder + QString::fromUtf8(QUrl::toPercentEncoding(Rec.Json, "._-~"));
}
