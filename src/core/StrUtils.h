#pragma once

#include "Types.h"

#include <QString>

#include <cstdint>

// Small text and colour helpers. Pure functions, any thread.

// Returns the text before the first Delimiter and leaves the text after it in S; without a Delimiter
// in S returns all of S and empties S. Empty S or Delimiter: returns empty, S unchanged.
QString CutToken(QString& S, const QString& Delimiter);
QString CutCommaField(QString& S);

// True when A and B print the same with Digits decimals (false for Digits <= 0): whether a number box
// shows the stored value.
bool SameFloat(double A, double B, int Digits);

// Start is the 1-based position of an opening "{" in S. Returns the 1-based position just after the
// matching "}" (braces inside JSON strings do not count), Length + 1 when the object is not closed,
// and Start for an empty S.
int JsonObjectEnd(const QString& S, int Start);
// The 0-based index of the Close that matches the Open at the 0-based index Open (brackets inside
// JSON strings do not count), -1 when it is not closed.
int JsonClosingIndex(const QString& S, int OpenAt, QChar Open, QChar Close);

// One UTF-16 unit below U+10000, else a surrogate pair; empty (logged) beyond U+10FFFF.
QString CodePointToStr(std::uint32_t CodePoint);

// Value as a Single when it is finite and within the Single range; false otherwise (a cast of a larger
// double to float is undefined).
bool ToSingle(double Value, float& Out);

// Per channel A * Alpha / 255 + B * (255 - Alpha) / 255, each part truncated; the result is opaque.
TAlphaColor BlendColor(TAlphaColor A, TAlphaColor B, std::uint8_t Alpha);
