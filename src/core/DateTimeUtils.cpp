/*
 * Converts between TDateTime, a double of days since 1899-12-30 whose fraction is the time of day,
 * and calendar fields, using QDate day counts for the date and whole milliseconds for the time.
 * The QDateTime conversions and FormatDateTime build on these two routines, so their range and
 * rounding hold there too.
 */
#include "DateTimeUtils.h"

#include <cmath>
#include <stdexcept>

namespace {

// A function-local constant: date routines may run during other files' static initialisation.
const QDate& DayZero()
{
    static const QDate zero(1899, 12, 30);
    return zero;
}

} // namespace

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec,
                       TDateTime& Result)
{
    // Years outside 1 to 9999 and days such as a 30th of February are rejected.
    if (Year < 1 || Year > 9999 || !QDate::isValid(Year, Month, Day))
        return false;
    if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || MSec < 0 ||
        MSec > 999)
        return false;
    // Noon two days after day zero gives 2 + 43200000 / 86400000 = 2.5.
    const double days = static_cast<double>(DayZero().daysTo(QDate(Year, Month, Day)));
    const double ms = ((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0 + MSec;
    Result = days + ms / 86400000.0;
    return true;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec)
{
    TDateTime result = 0;
    if (!TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, MSec, result))
        throw std::invalid_argument("invalid date or time");
    return result;
}

TDateTimeParts DecodeDateTime(TDateTime Value)
{
    // Round to the millisecond first so that 23:59:59.9996 does not decode as second 60.
    const long long totalMs = std::llround(Value * 86400000.0);
    // Integer division truncates toward zero, so totalMs -1 first gives day 0 and -1 ms; the
    // adjustment makes it day -1 at 86399999 ms, 23:59:59.999 of the day before day zero.
    long long dayMs = totalMs % 86400000LL;
    long long days = totalMs / 86400000LL;
    if (dayMs < 0) {
        dayMs += 86400000LL;
        --days;
    }
    const QDate date = DayZero().addDays(days);
    TDateTimeParts parts;
    parts.Year = date.year();
    parts.Month = date.month();
    parts.Day = date.day();
    // 45296789 ms into the day gives hour 12, minute 34, second 56 and millisecond 789.
    parts.Hour = static_cast<int>(dayMs / 3600000);
    parts.Minute = static_cast<int>(dayMs / 60000 % 60);
    parts.Second = static_cast<int>(dayMs / 1000 % 60);
    parts.MSec = static_cast<int>(dayMs % 1000);
    return parts;
}

TDateTime DateTimeFromQt(const QDateTime& Value)
{
    const QDate d = Value.date();
    const QTime t = Value.time();
    TDateTime result = 0;
    // The outcome is not checked: fields that encoding rejects leave the value 0.
    TryEncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), result);
    return result;
}

QDateTime DateTimeToQt(TDateTime Value)
{
    const TDateTimeParts p = DecodeDateTime(Value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MSec));
}

QString FormatDateTime(const QString& Format, TDateTime Value)
{
    const TDateTimeParts p = DecodeDateTime(Value);
    auto num = [](int v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); };
    QString out;
    out.reserve(Format.size() + 8);
    // Tokens are tried longest first in any letter case, so "yyyy" is never read as two "yy", "mm"
    // is always the month and minutes are "nn"; at 09:05 "hh:nn" gives "09:05".
    for (qsizetype i = 0; i < Format.size();) {
        const QStringView rest = QStringView(Format).mid(i);
        if (rest.startsWith(u"yyyy", Qt::CaseInsensitive)) {
            out += num(p.Year, 4);
            i += 4;
        } else if (rest.startsWith(u"yy", Qt::CaseInsensitive)) {
            out += num(p.Year % 100, 2);
            i += 2;
        } else if (rest.startsWith(u"mm", Qt::CaseInsensitive)) {
            out += num(p.Month, 2);
            i += 2;
        } else if (rest.startsWith(u"dd", Qt::CaseInsensitive)) {
            out += num(p.Day, 2);
            i += 2;
        } else if (rest.startsWith(u"hh", Qt::CaseInsensitive)) {
            out += num(p.Hour, 2);
            i += 2;
        } else if (rest.startsWith(u"nn", Qt::CaseInsensitive)) {
            out += num(p.Minute, 2);
            i += 2;
        } else if (rest.startsWith(u"ss", Qt::CaseInsensitive)) {
            out += num(p.Second, 2);
            i += 2;
        } else if (rest.startsWith(u"zzz", Qt::CaseInsensitive)) {
            out += num(p.MSec, 3);
            i += 3;
        } else {
            out += Format[i];
            ++i;
        }
    }
    return out;
}

long long MilliSecondsBetweenSigned(TDateTime A, TDateTime B)
{
    // A after B gives a negative count, rounded to the nearest millisecond.
    return std::llround((B - A) * 86400000.0);
}
