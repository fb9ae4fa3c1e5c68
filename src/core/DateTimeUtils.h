#pragma once

#include "Types.h"

#include <QDateTime>
#include <QString>

// Calendar arithmetic on TDateTime (days since 1899-12-30).

struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};

// False (and Result untouched) when the fields do not name a real date and time.
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MSec,
                       TDateTime& Result);
// Throws std::invalid_argument for an invalid date.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0,
                         int MSec = 0);
TDateTimeParts DecodeDateTime(TDateTime Value);

TDateTime DateTimeFromQt(const QDateTime& Value);  // wall-clock fields of Value, zone dropped
QDateTime DateTimeToQt(TDateTime Value);            // local-time QDateTime with the same fields

// Formats with the tokens yyyy, yy, mm, dd, hh, nn, ss, zzz; every other character is copied.
QString FormatDateTime(const QString& Format, TDateTime Value);

inline TDateTime IncMilliSecond(TDateTime Value, double MSec) { return Value + MSec * OneMillisecond; }
inline TDateTime IncSecond(TDateTime Value, double Sec) { return Value + Sec * OneSecond; }
// Whole milliseconds from A to B (B - A), rounded.
long long MilliSecondsBetweenSigned(TDateTime A, TDateTime B);
