/*
 * Fills the global reference lists from text tables built into the program. Each loader comes in
 * two forms: the plain one fetches the resource's lines with TableLines and passes them on to the
 * form that takes Lines, which empties its list and hands each line to a row parser through
 * ForEachTableLine. The parsers read numbers with TableInt and TableFloat; these throw on bad
 * text, and the exception is caught and logged for that line only. AreaCodeToName relies on
 * PrepareAreaList having sorted AreaList, and the random picks draw from the lists as they were
 * loaded.
 */
#include "ReferenceData.h"

#include "Folders.h"
#include "Geodesy.h"
#include "Log.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

std::vector<TPrefRec> PrefCodeList;
std::vector<TEpicenterRec> EpicenterList;
std::vector<TAreaRec> AreaList;
std::vector<TAreaCode> AreaCodeList;
std::vector<std::vector<TCityRec>> CityPosList;

namespace {

[[noreturn]] void BadNumber(const QString& Text) {
    // The offending text is quoted in the message as UTF-8, so the logged line shows exactly what
    // failed to parse.
    throw std::invalid_argument("not a number: \"" + Text.toStdString() + "\"");
}

QString LoaderSource(const char16_t* Loader) {
    return QStringLiteral("(DataModuleUnit)") + QString::fromUtf16(Loader);
}

} // namespace

int TableInt(const QString& Text) {
    bool ok = false;
    // Example: " 012 " reads as 12; a value outside the int range, or text with anything beyond
    // the number, fails and throws.
    const int value = Text.trimmed().toInt(&ok, 10);
    if (!ok) BadNumber(Text);
    return value;
}

float TableFloat(const QString& Text) {
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    // "inf" and "nan" parse as doubles but are rejected here along with text that does not parse.
    if (!ok || !std::isfinite(value)) BadNumber(Text);
    return static_cast<float>(value);
}

QStringList TableLines(const QString& Resource, const QString& LogSource) {
    // A null pointer means the resource is missing; otherwise its lines are moved out, not copied.
    std::unique_ptr<QStringList> lines = LoadSListFromResource(Resource);
    if (!lines) {
        AddErrorLog(LogSource, QStringLiteral("resource ") + Resource + QStringLiteral(" not found"));
        return QStringList();
    }
    return std::move(*lines);
}

void ForEachTableLine(const QStringList& Lines, const QString& LogSource,
                      const std::function<void(const QString& Line)>& Row, int FirstLine) {
    // A negative FirstLine counts as 0; the logged number is i + 1, so it counts from the start of
    // Lines, not from FirstLine.
    for (qsizetype i = std::max(FirstLine, 0); i < Lines.size(); ++i) {
        // One bad row costs that row only.
        try {
            Row(Lines[i]);
        } catch (const std::exception& e) {
            AddErrorLog(LogSource, QStringLiteral("line ") + QString::number(i + 1) + QStringLiteral(": ") +
                                       QString::fromUtf8(e.what()));
        }
    }
}

namespace {

// "code,name" tables: Code is the integer before the first comma (leading zeros allowed), Name the
// rest of the trimmed line.
template <class TRec>
void LoadCodeNameTable(const QStringList& Lines, const QString& LogSource, std::vector<TRec>& List) {
    ForEachTableLine(Lines, LogSource, [&List](const QString& Raw) {
        const QString line = Raw.trimmed();
        if (line.isEmpty()) return;
        const qsizetype comma = line.indexOf(u',');
        // A line with no comma is reported through the row's error log line rather than skipped
        // silently.
        if (comma < 0) BadNumber(line);
        TRec rec;
        rec.Code = TableInt(line.left(comma));
        // Only the first comma splits: "013,Foo,Bar" gives Code 13 and Name "Foo,Bar".
        rec.Name = line.mid(comma + 1);
        List.push_back(std::move(rec));
    });
}

} // namespace

void LoadPrefCode() {
    LoadPrefCode(TableLines(QStringLiteral("PrefCode"), LoaderSource(u"LoadPrefCode")));
}

void LoadPrefCode(const QStringList& Lines) {
    PrefCodeList.clear();
    ForEachTableLine(Lines, LoaderSource(u"LoadPrefCode"), [](const QString& Line) {
        // The line is not trimmed here, so blanks stay in the name field; TableInt and TableFloat
        // trim their own fields.
        const QStringList fields = Line.split(u',');
        if (fields.size() != 5) return;
        TPrefRec rec;
        rec.Code = TableInt(fields[0]);
        rec.Area = TableInt(fields[1]);
        rec.Name = fields[2];
        // Column 4 goes to X and column 3 to Y, because the point is stored longitude first.
        rec.GeoPoint = {TableFloat(fields[4]), TableFloat(fields[3])};
        rec.DispPoint = LatLonToMonitorPoint(rec.GeoPoint);
        PrefCodeList.push_back(std::move(rec));
    });
}

void PrepareEpicenterList() {
    PrepareEpicenterList(TableLines(QStringLiteral("Epicenter"), LoaderSource(u"PrepareEpicenterList")));
}

void PrepareEpicenterList(const QStringList& Lines) {
    EpicenterList.clear();
    LoadCodeNameTable(Lines, LoaderSource(u"PrepareEpicenterList"), EpicenterList);
}

void PrepareAreaList() {
    PrepareAreaList(TableLines(QStringLiteral("AreaCode_0"), LoaderSource(u"PrepareAreaList")));
}

void PrepareAreaList(const QStringList& Lines) {
    AreaList.clear();
    LoadCodeNameTable(Lines, LoaderSource(u"PrepareAreaList"), AreaList);
    // A stable sort keeps duplicate codes in file order, so AreaCodeToName returns the first of
    // them in the file.
    std::stable_sort(AreaList.begin(), AreaList.end(),
                     [](const TAreaRec& A, const TAreaRec& B) { return A.Code < B.Code; });
}

void LoadAreaCodeList() {
    LoadAreaCodeList(TableLines(QStringLiteral("AreaCode_1"), LoaderSource(u"LoadAreaCodeList")));
}

void LoadAreaCodeList(const QStringList& Lines) {
    AreaCodeList.clear();
    ForEachTableLine(Lines, LoaderSource(u"LoadAreaCodeList"), [](const QString& Line) {
        const QStringList fields = Line.split(u',');
        if (fields.size() != 4) return;
        TAreaCode rec;
        rec.Code = TableInt(fields[0]);
        rec.AreaName = fields[1];
        // The same column swap as in LoadPrefCode; DispXY is computed for the double-size map
        // instead.
        rec.LatLon = {TableFloat(fields[3]), TableFloat(fields[2])};
        rec.DispXY = LatLonToMonitorPoint2x(rec.LatLon);
        AreaCodeList.push_back(std::move(rec));
    });
}

void PrepareCityList() {
    PrepareCityList(TableLines(QStringLiteral("CityPos"), LoaderSource(u"PrepareCityList")));
}

void PrepareCityList(const QStringList& Lines) {
    CityPosList.clear();
    ForEachTableLine(Lines, LoaderSource(u"PrepareCityList"), [](const QString& Line) {
        // Unlike the other parsers, this one trims the whole line before splitting, so the text
        // fields lose leading and trailing blanks.
        const QStringList fields = Line.trimmed().split(u',');
        if (fields.size() != 6) return;
        TCityRec rec;
        rec.Code = TableInt(fields[0]);
        rec.Pref = fields[1];
        rec.City0 = fields[2];
        rec.City1 = fields[3];
        rec.LatLong = {TableFloat(fields[5]), TableFloat(fields[4])};
        // A prefecture that comes back after another one starts a run of its own.
        if (CityPosList.empty() || CityPosList.back().back().Pref != rec.Pref) CityPosList.emplace_back();
        CityPosList.back().push_back(std::move(rec));
    });
}

void UnprepareCityList() {
    CityPosList.clear();
}

QString AreaCodeToName(int Code) {
    // Binary search: correct only while AreaList stays sorted by Code, as PrepareAreaList leaves
    // it.
    const auto it = std::lower_bound(AreaList.begin(), AreaList.end(), Code,
                                     [](const TAreaRec& Rec, int Value) { return Rec.Code < Value; });
    if (it == AreaList.end() || it->Code != Code) return QString();
    return it->Name;
}

namespace {

std::size_t DrawIndex(const TRandomInt& Random, int Limit, std::size_t Size) {
    // The tables may hold fewer rows than the drawing range: never index past the end.
    const int n = static_cast<int>(std::min<std::size_t>(Limit, Size));
    const int index = Random ? Random(n) : QRandomGenerator::global()->bounded(n);
    // Guards a supplied Random that returns out of range: with n = 100, a draw of 150 becomes 99
    // and one of -3 becomes 0.
    return static_cast<std::size_t>(std::clamp(index, 0, n - 1));
}

} // namespace

TEpicenterRec RandomEpicenter(const TRandomInt& Random) {
    if (EpicenterList.empty()) return {};
    return EpicenterList[DrawIndex(Random, RandomEpicenterRange, EpicenterList.size())];
}

TAreaRec RandomArea(const TRandomInt& Random) {
    if (AreaList.empty()) return {};
    return AreaList[DrawIndex(Random, RandomAreaRange, AreaList.size())];
}

void ResetReferenceData() {
    PrefCodeList.clear();
    EpicenterList.clear();
    AreaList.clear();
    AreaCodeList.clear();
    CityPosList.clear();
}
