#pragma once

#include "Types.h"

#include <QString>

// Date texts of the services and our own files. All return 0 for a text that does not name a real
// date and time. Pure functions (they may log), any thread.

// "yyyymmddhhnnss", exactly 14 characters.
TDateTime StrToDateTimeEx(const QString& S);
// "yyyy/mm/dd hh:nn:ss" (19 characters) or with a one-digit hour (18 characters); the separators are
// not checked.
TDateTime StrToDateTimeEx2(const QString& S);
// An ISO 8601 date-time, converted to Japan time. Anything from the first "_" on is
// ignored. A text without a zone is taken as UTC, as the services' platform convention has it.
TDateTime ISO8601ToDateEx(const QString& S);
