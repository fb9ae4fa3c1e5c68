/*
 * Converts between intensity numbers, class texts and levels by walking fixed tables, and turns
 * colour-scale positions into an acceleration and an intensity class. The class table runs from
 * the highest lower bound down, so the first bound a value reaches gives its class. Values below
 * 0.5, NaN included, match no row and fall through to "0" or NoShindoLevel.
 */
#include "ShindoText.h"

#include <cmath>

namespace {

// Lower bounds of the classes 7 down to 1, with their texts and levels.
struct TShindoClass {
    float Lower;
    const char16_t* Text;
    int Level;
};

constexpr TShindoClass ShindoClasses[] = {
    {6.5f, u"7", 9}, {6.0f, u"6強", 8}, {5.5f, u"6弱", 7}, {5.0f, u"5強", 6}, {4.5f, u"5弱", 5},
    {3.5f, u"4", 4}, {2.5f, u"3", 3},   {1.5f, u"2", 2},   {0.5f, u"1", 1},
};

bool TryTextToFloat(const QString& Text, float& Value) {
    bool ok = false;
    const float v = Text.toFloat(&ok);
    // A text that parses as infinity or NaN counts as not a number, so the callers go on to their
    // class-name checks or 0.
    if (!ok || !std::isfinite(v)) return false;
    Value = v;
    return true;
}

// Acceleration in gal of a colour-scale position.
double ScaleToGal(int Scale) {
    // Every 20 positions is a factor of ten around position 40: scale 40 gives 1 gal, 60 gives 10
    // and 80 gives 100.
    return std::pow(10.0, (Scale - 40) / 20.0);
}

} // namespace

QString ShindoToText(float Value) {
    for (const TShindoClass& c : ShindoClasses)
        if (Value >= c.Lower) return QString::fromUtf16(c.Text);
    return QStringLiteral("0");
}

int ShindoToLevel(float Value) {
    for (const TShindoClass& c : ShindoClasses)
        if (Value >= c.Lower) return c.Level;
    return NoShindoLevel;
}

int ShindoTextToLevel(const QString& Text) {
    static const struct {
        QStringView Text;
        int Level;
    } table[] = {
        {u"1", 1},   {u"2", 2},  {u"3", 3},   {u"4", 4},  {u"5-", 5},  {u"5弱", 5}, {u"5+", 6},
        {u"5強", 6}, {u"6-", 7}, {u"6弱", 7}, {u"6+", 8}, {u"6強", 8}, {u"7", 9},
    };
    for (const auto& row : table)
        if (Text == row.Text) return row.Level;
    return NoShindoLevel;
}

QString LevelToShindoText(int Level) {
    for (const TShindoClass& c : ShindoClasses)
        if (Level == c.Level) return QString::fromUtf16(c.Text);
    return QString();
}

float TextToShindo(const QString& Text) {
    float value = 0;
    if (TryTextToFloat(Text, value)) return value;
    if (Text == u"6強") return 6.0f;
    if (Text == u"6弱") return 5.5f;
    if (Text == u"5強") return 5.0f;
    if (Text == u"5弱") return 4.5f;
    return 0;
}

float ShindoTextToValue(const QString& Text) {
    // These class texts are not numbers, so they get fixed ranks before any parse: "5弱" 4.6 < "5強"
    // 5.5 < "6弱" 5.6 < "6強" 6.5, all below "7", which parses as 7.
    if (Text == u"5-" || Text == u"5弱") return 4.6f;
    if (Text == u"5+" || Text == u"5強") return 5.5f;
    if (Text == u"6-" || Text == u"6弱") return 5.6f;
    if (Text == u"6+" || Text == u"6強") return 6.5f;
    float value = 0;
    if (TryTextToFloat(Text, value)) return value;
    return 0;
}

QString ScaleToGalText(int Scale) {
    const double gal = ScaleToGal(Scale);
    if (!std::isfinite(gal)) return QStringLiteral("-");
    // From 100 gal up no decimals are shown, below that one: scale 80 gives "100 gal", and scale
    // 41, about 1.12, gives "1.1 gal".
    if (gal >= 100) return QString::number(std::nearbyint(gal), 'f', 0) + QStringLiteral(" gal");
    if (gal >= 0.1) return QString::number(gal, 'f', 1) + QStringLiteral(" gal");
    return QStringLiteral("-");
}

QString ScaleToShindoText(int Scale) {
    static const struct {
        double Below;
        const char16_t* Text;
    } table[] = {
        {0.8, u"0"},   {2, u"1"},     {8, u"2"},     {20, u"3"},    {60, u"4"},
        {110, u"5弱"}, {190, u"5強"}, {340, u"6弱"}, {600, u"6強"},
    };
    // The first upper bound above the acceleration gives the class, and 600 gal or more is "7":
    // scale 60 gives 10 gal, which is first below 20, so "3".
    const double gal = ScaleToGal(Scale);
    for (const auto& row : table)
        if (gal < row.Below) return QString::fromUtf16(row.Text);
    return QStringLiteral("7");
}
