/*
 * Splits delimited text, compares numbers as they print, finds the end of JSON objects by bracket
 * depth, builds strings from code points, blends colours and narrows doubles to floats.
 * JsonObjectEnd turns its 1-based position into the 0-based index that JsonClosingIndex scans
 * from, and then turns the result back.
 */
#include "StrUtils.h"

#include <cmath>
#include <limits>

#include "Log.h"

QString CutToken(QString& S, const QString& Delimiter) {
    if (S.isEmpty() || Delimiter.isEmpty()) return QString();
    const qsizetype pos = S.indexOf(Delimiter);
    if (pos < 0) {
        QString result = S;
        S.clear();
        return result;
    }
    QString result = S.left(pos);
    // The delimiter goes too: "a,b" cut at "," returns "a" and leaves "b".
    S.remove(0, pos + Delimiter.size());
    return result;
}

QString CutCommaField(QString& S) {
    return CutToken(S, QStringLiteral(","));
}

bool SameFloat(double A, double B, int Digits) {
    if (Digits <= 0) return false;
    return QString::number(A, 'f', Digits) == QString::number(B, 'f', Digits);
}

int JsonObjectEnd(const QString& S, int Start) {
    if (S.isEmpty()) return Start;
    const int length = static_cast<int>(S.size());
    if (Start < 1 || Start > length) {
        AddErrorLog(QStringLiteral("JsonObjectEnd"), QStringLiteral("start %1 outside the text").arg(Start));
        return Start;
    }
    const int closing = JsonClosingIndex(S, Start - 1, u'{', u'}');
    // closing is 0-based; one +1 makes it 1-based and a second steps past the brace: "{}" with
    // Start 1 gives closing 1 and a result of 3.
    return closing < 0 ? length + 1 : closing + 2;
}

int JsonClosingIndex(const QString& S, int OpenAt, QChar Open, QChar Close) {
    int depth = 1;
    bool inString = false;
    // The scan starts after OpenAt, so the opening character itself is never checked and depth
    // begins at 1 for it.
    for (int i = OpenAt + 1; i < S.size(); ++i) {
        const QChar c = S[i];
        if (inString) {
            // A backslash escapes the next character, so \" does not end the string.
            if (c == u'\\')
                ++i;
            else if (c == u'"')
                inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == Open) {
            ++depth;
        } else if (c == Close && --depth == 0) {
            return i;
        }
    }
    return -1;
}

QString CodePointToStr(std::uint32_t CodePoint) {
    if (CodePoint < 0x10000) return QString(QChar(static_cast<char16_t>(CodePoint)));
    if (CodePoint > 0x10FFFF) {
        AddErrorLog(QStringLiteral("CodePointToStr"),
                    QStringLiteral("$%1 is not a code point").arg(CodePoint, 0, 16));
        return QString();
    }
    const char32_t c = CodePoint;
    return QString::fromUcs4(&c, 1);
}

TAlphaColor BlendColor(TAlphaColor A, TAlphaColor B, std::uint8_t Alpha) {
    const std::uint32_t wa = Alpha;
    const std::uint32_t wb = 255u - Alpha;
    TAlphaColor result = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t a = (A >> shift) & 0xFFu;
        const std::uint32_t b = (B >> shift) & 0xFFu;
        // Only the three colour channels at shifts 0, 8 and 16 are mixed. Each weighted part is
        // truncated on its own, so blending 1 with 1 at Alpha 128 gives 0 + 0 = 0.
        result |= (a * wa / 255u + b * wb / 255u) << shift;
    }
    return result;
}

bool ToSingle(double Value, float& Out) {
    if (!std::isfinite(Value) || std::fabs(Value) > std::numeric_limits<float>::max()) return false;
    Out = static_cast<float>(Value);
    return true;
}
