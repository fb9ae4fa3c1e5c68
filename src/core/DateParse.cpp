#include "DateParse.h"

#include "Clock.h"
#include "DateTimeUtils.h"
#include "Log.h"

#include <QTimeZone>

#include <optional>

namespace {

// A fixed-position number field (1-based position). Leading blanks are allowed, as in a blank-padded
// hour; anything else but decimal digits is not a number.
std::optional<int> Field(const QString& S, int Pos, int Length) {
    const QStringView text = QStringView(S).mid(Pos - 1, Length);
    int value = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c == u' ' && digits == 0) continue;
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return value;
}

struct TFieldPos {
    int Pos;
    int Length;
};

// Year, month, day, hour, minute, second at the given positions; 0 for an impossible date, 0 and a
// log line under Source for a field that is not a number.
TDateTime EncodeFields(const QString& S, const TFieldPos (&Fields)[6], const QString& Source) {
    int v[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::optional<int> f = Field(S, Fields[i].Pos, Fields[i].Length);
        if (!f) {
            AddErrorLog(Source, QStringLiteral("'%1' is not a valid integer value")
                                    .arg(QStringView(S).mid(Fields[i].Pos - 1, Fields[i].Length)));
            return 0;
        }
        v[i] = *f;
    }
    TDateTime result = 0;
    if (!TryEncodeDateTime(v[0], v[1], v[2], v[3], v[4], v[5], 0, result)) return 0;
    return result;
}

} // namespace

TDateTime StrToDateTimeEx(const QString& S) {
    static constexpr TFieldPos fields[6] = {{1, 4}, {5, 2}, {7, 2}, {9, 2}, {11, 2}, {13, 2}};
    if (S.size() != 14) return 0;
    return EncodeFields(S, fields, QStringLiteral("StrToDateTimeEx"));
}

TDateTime StrToDateTimeEx2(const QString& S) {
    static constexpr TFieldPos fields19[6] = {{1, 4}, {6, 2}, {9, 2}, {12, 2}, {15, 2}, {18, 2}};
    static constexpr TFieldPos fields18[6] = {{1, 4}, {6, 2}, {9, 2}, {12, 1}, {14, 2}, {17, 2}};
    if (S.size() == 19) return EncodeFields(S, fields19, QStringLiteral("StrToDateTimeEx2"));
    if (S.size() == 18) return EncodeFields(S, fields18, QStringLiteral("StrToDateTimeEx2"));
    return 0;
}

TDateTime ISO8601ToDateEx(const QString& S) {
    const QString text = S.section(u'_', 0, 0);
    if (text.isEmpty()) return 0;
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid()) {
        AddErrorLog(QStringLiteral("ISO8601ToDateEx"),
                    QStringLiteral("'%1' is not a valid ISO 8601 date").arg(S));
        return 0;
    }
    if (value.timeSpec() == Qt::LocalTime) value = QDateTime(value.date(), value.time(), QTimeZone::utc());
    return DateTimeFromQt(value.toUTC()) + JapanUTCOffset;
}
