#pragma once

#include "JmaTypes.h"
#include "core/JsonPath.h"

#include <QJsonValue>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Reading the JMA list and detail documents. Pure functions apart from their log lines; any thread.
// The tsunami area table is read (not changed) by the tsunami parts.

// The value as text: a string as it is, a number or Boolean as written, an object or array as compact
// JSON; nullopt for a missing path.
std::optional<QString> JsonText(const QJsonValue& Root, const QString& Path);
// The members of what usually is an array: the array's members, a lone object as the only member
// (the service writes one item as an object), nothing for anything else.
std::vector<QJsonValue> JsonItems(const QJsonValue& Value);

// ISO 6709 "cod" text ("+35.7+139.7-10000/") into Epicenter (X longitude, Y latitude) and Depth
// ("10km", "ごく浅い" or "-").
void ParseJmaCoordinate(const QString& Cod, TPointF& Epicenter, QString& Depth);
// A coordinate written as degrees and minutes ("+3542.0" for 35°42.0′); Fallback for a text that
// cannot be read that way.
double DegMinToDegree(const QString& Text, double Fallback);

// The report type of a title: the earthquake list's rule (exact title) and the tsunami list's (the
// text before the first "・" as well, else rtTsunamiForecast). An empty Title gives rtOthers.
TReportType QuakeReportType(const QString& Title);
TReportType TsunamiReportType(const QString& Title);

enum class TJmaListKind : std::uint8_t { lkQuake, lkTsunami };

inline constexpr int JmaMaxListRecords = 999;

struct TJmaListResult {
    std::vector<std::unique_ptr<TJmaRec>> Records; // in document order (newest first)
    bool MetKnown = false;                         // the walk stopped at a file name seen before
    bool IsArray = false;                          // the text was a JSON array (an empty one changes nothing)
};

// One walk over a list document. Known holds every detail file name seen so far; the new names are
// added. Tsunami forecasts and observations are kept only with KeepTsunamiDetails.
TJmaListResult ParseJmaList(const QString& Text, TJmaListKind Kind, QSet<QString>& Known,
                            bool KeepTsunamiDetails);

// Fills an earthquake record from its detail document; false for a text that is not a JSON object.
bool FillJmaDetails(TJmaRec& Rec, const QString& Text);
// Fills a tsunami record from its detail document (warning items completed and sorted, forecast or
// observation items created); false for a text that is not a JSON object.
bool FillJmaTsunamiDetails(TJmaRec& Rec, const QString& Text);
// The warning items in display order: block severity ascending, block code descending, item value
// ascending. Items of unknown areas count as block 0. Uses (and changes) the blocks' Value.
void SortTsunamiItems(std::vector<TTsunamiItem>& Items);

// True when a file name from a list may be used as a file name in the cache folder: not empty, no
// path separator, no "..", no control character.
bool IsSafeJmaFileName(const QString& Name);
// AppDir/Json/yyyy/mm of a record's origin time.
QString JsonCacheFolder(const QString& AppDirectory, TDateTime OccurTime);
// The detail document's path under the service address.
QString JmaDetailPath(const TJmaRec& Rec);
