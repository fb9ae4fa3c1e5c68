/*
 * Tests text helpers: token cutting that consumes its input, comparing floats to a number of
 * decimals, finding where a JSON object or array closes while skipping string contents and
 * escapes, building a string from a code point, and blending two ARGB colours. The fixture
 * provides the error log that the code-point test reads.
 */
#include "core/StrUtils.h"
#include "core/Clock.h"
#include "support/TestEnv.h"

namespace {

class StrUtilsTest : public TTolvoTest {};

// CutToken returns the text before the first delimiter and leaves s holding what follows that
// delimiter. With no delimiter in s, the whole text is the token and s becomes empty; an empty
// delimiter yields an empty token and leaves s unchanged. A delimiter of several characters must
// match whole, so "<>" does not split "a<b".
TEST_F(StrUtilsTest, CutToken) {
    const struct {
        const char* S;
        const char* Delimiter;
        const char* Token;
        const char* Rest;
    } cases[] = {
        {"a,b,c", ",", "a", "b,c"},     {"abc", ",", "abc", ""},  {"", ",", "", ""},
        {"abc", "", "", "abc"},         {",a", ",", "", "a"},     {"a,", ",", "a", ""},
        {"a<>b<>c", "<>", "a", "b<>c"}, {"a<b", "<>", "a<b", ""}, {"震度,5強", ",", "震度", "5強"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2")
                         .arg(QString::fromUtf8(c.S), QString::fromUtf8(c.Delimiter))
                         .toStdString());
        QString s = QString::fromUtf8(c.S);
        EXPECT_EQ(CutToken(s, QString::fromUtf8(c.Delimiter)), QString::fromUtf8(c.Token));
        EXPECT_EQ(s, QString::fromUtf8(c.Rest));
    }
}

TEST_F(StrUtilsTest, CutCommaFieldWalksAllFields) {
    QString s = QStringLiteral("1,,三,");
    QStringList fields;
    // The loop ends as soon as s is empty, so the trailing comma adds no fourth empty field:
    // "1,,三," gives three fields.
    while (!s.isEmpty())
        fields << CutCommaField(s);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("1"), QString(), QStringLiteral("三")}));
}

// A Digits of zero or below makes even equal values differ. With one decimal, 1.0 and 1.04 agree
// but 1.06 does not; 2.123 and 2.124 agree at two decimals but not at three.
TEST_F(StrUtilsTest, SameFloat) {
    const struct {
        double A, B;
        int Digits;
        bool Same;
    } cases[] = {
        {1.0, 1.0, 0, false},         {1.0, 1.0, -1, false},
        {1.0, 1.04, 1, true},         {1.0, 1.06, 1, false},
        {0.5, 0.5, 3, true},          {2.123, 2.124, 2, true},
        {2.123, 2.124, 3, false},     {-1.0, 1.0, 2, false},
        {35.6896f, 35.6896, 4, true}, // a stored single against the box's double
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " " << c.B << " " << c.Digits);
        // The last row widens a float to double: 35.6896f is not exactly 35.6896 as a double, yet
        // it agrees to four decimals.
        EXPECT_EQ(SameFloat(c.A, c.B, c.Digits), c.Same);
    }
}

// Positions here are one-based. Start is the opening brace's position and the result is one past
// the closing brace: in x{"a":1}y the brace is at 2, the closing brace at 8, and the result is 9.
// Braces inside strings are skipped, including after an escaped quote. An unclosed object gives
// the text's length plus one, and a Start outside the text comes back as it was.
TEST_F(StrUtilsTest, JsonObjectEnd) {
    const struct {
        const char* Name;
        const char* S;
        int Start;
        int Expected;
    } cases[] = {
        {"flat object", R"(x{"a":1}y)", 2, 9},
        {"nested", R"({"a":{"b":{}}}tail)", 1, 15},
        {"brace is the last character", R"({"a":1})", 1, 8},
        {"braces inside strings", R"({"a":"}{","b":"{"}!)", 1, 19},
        {"escaped quote inside a string", R"({"a":"say \"}\" ok"}z)", 1, 21},
        {"escaped backslash ends before the quote", R"({"a":"\\"}z)", 1, 11},
        {"unterminated", R"({"a":{"b":1})", 1, 13},
        {"unterminated string", R"({"a":"}})", 1, 9},
        {"empty text", "", 5, 5},
        {"start past the end", "{}", 3, 3},
        {"start before the text", "{}", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(JsonObjectEnd(QString::fromUtf8(c.S), c.Start), c.Expected);
    }
}

TEST_F(StrUtilsTest, JsonObjectEndCutsTheObject) {
    const QString page = QStringLiteral(R"(var d = {"t":"地震 {速報}","n":[{"x":1}]};)");
    // indexOf is zero-based, so +1 gives the brace's one-based position. mid then starts at start
    // − 1 and takes end − start characters, which runs from the opening brace through the closing
    // one.
    const int start = static_cast<int>(page.indexOf(u'{')) + 1;
    const int end = JsonObjectEnd(page, start);
    EXPECT_EQ(page.mid(start - 1, end - start), QStringLiteral(R"({"t":"地震 {速報}","n":[{"x":1}]})"));
}

// The same matcher for arrays: a bracket closing at the very end is found, and one never closed
// gives -1 rather than the text's length.
TEST_F(StrUtilsTest, JsonClosingIndexOfArrays) {
    const struct {
        const char* S;
        int Expected;
    } cases[] = {
        {R"(["a",["b"],"]"])", 14},
        {R"(["a",{"b":[]}])", 13},
        {R"(["a",["b"])", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.S);
        // Unlike JsonObjectEnd, the start and the result here are zero-based indexes of the
        // brackets themselves: the first text is 15 characters long and closes at 14. A "]" inside
        // a string and a nested object are not counted.
        EXPECT_EQ(JsonClosingIndex(QString::fromUtf8(c.S), 0, u'[', u']'), c.Expected);
    }
}

// Code points above 0xFFFF come back as a UTF-16 surrogate pair, two QChars. 0x110000 is past the
// Unicode range; it gives an empty string and a "CodePointToStr: " log entry.
TEST_F(StrUtilsTest, CodePointToStr) {
    const struct {
        std::uint32_t CodePoint;
        QString Expected;
    } cases[] = {
        {0x41, QStringLiteral("A")},
        {0x5730, QStringLiteral("地")},
        {0xFFFF, QString(QChar(0xFFFF))},
        {0x10000, QString::fromUtf16(u"\U00010000")},
        {0x1F30A, QString::fromUtf16(u"\U0001F30A")},
        {0x10FFFF, QString::fromUtf16(u"\U0010FFFF")},
        {0x110000, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePoint);
        EXPECT_EQ(CodePointToStr(c.CodePoint), c.Expected);
    }
    EXPECT_EQ(CodePointToStr(0x1F30A).size(), 2);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("CodePointToStr: ")));
}

// Each channel is A·Alpha/255 + B·(255 − Alpha)/255, with each half truncated on its own, and the
// result's alpha byte is 0xFF in every row. So 1 and 1 at 128 give 0 + 0 = 0, while 255 and 255
// give 128 + 127 = 255.
TEST_F(StrUtilsTest, BlendColor) {
    const struct {
        TAlphaColor A, B;
        std::uint8_t Alpha;
        TAlphaColor Expected;
    } cases[] = {
        {0x00FF0000u, 0x000000FFu, 255, 0xFFFF0000u}, // all A, result opaque
        {0x80FF0000u, 0x400000FFu, 0, 0xFF0000FFu},   // all B
        {0xFFFFFFFFu, 0xFFFFFFFFu, 128, 0xFFFFFFFFu}, // 128 + 127: no overflow
        {0xFF0A141Eu, 0xFF000000u, 128, 0xFF050A0Fu}, // 10*128/255 = 5.02 -> 5, 20 -> 10, 30 -> 15
        {0xFF010101u, 0xFF010101u, 128, 0xFF000000u}, // both halves truncate to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.A << " " << c.B << " " << int(c.Alpha));
        EXPECT_EQ(BlendColor(c.A, c.B, c.Alpha), c.Expected);
    }
}

} // namespace
