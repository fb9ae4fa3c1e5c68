/*
 * Tests the conversions between intensity (shindo) values, their display texts, the level numbers
 * of the classes, and scale positions in gal. Each table row is one boundary case checked in both
 * directions, and SCOPED_TRACE names the row on failure. Levels run from 1 to 9 for the classes
 * "1" through "7". 17 is what both the value and the text conversions return when no class
 * applies.
 */
#include "core/ShindoText.h"

#include <gtest/gtest.h>

namespace {

// Classes change at half steps, so 0.49 is still "0" and 0.5 is "1". From 4.5 to 4.99 the class is
// 5弱 (level 5), and 5.0 is already 5強 (level 6). Anything from 6.5 up, 9.0 included, is "7", and
// negative values read as "0".
TEST(ShindoText, ValueToTextAndLevelAtTheClassBoundaries) {
    const struct {
        float Value;
        const char* Text;
        int Level;
    } cases[] = {
        {-1.0f, "0", 17},  {0.0f, "0", 17},  {0.4f, "0", 17},   {0.49f, "0", 17}, {0.5f, "1", 1},
        {1.49f, "1", 1},   {1.5f, "2", 2},   {2.5f, "3", 3},    {3.49f, "3", 3},  {3.5f, "4", 4},
        {4.49f, "4", 4},   {4.5f, "5弱", 5}, {4.99f, "5弱", 5}, {5.0f, "5強", 6}, {5.5f, "6弱", 7},
        {5.99f, "6弱", 7}, {6.0f, "6強", 8}, {6.49f, "6強", 8}, {6.5f, "7", 9},   {9.0f, "7", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(ShindoToText(c.Value), QString::fromUtf8(c.Text));
        EXPECT_EQ(ShindoToLevel(c.Value), c.Level);
    }
}

// The ASCII forms "5-" and "5+" map to the same levels as the Japanese weak and strong forms, but
// a level maps back only to the Japanese form. A bare "5", "8", a leading space or unknown text
// all give 17, which maps back to empty.
TEST(ShindoText, TextToLevelAndBack) {
    const struct {
        const char* Text;
        int Level;
        const char* Back;
    } cases[] = {
        {"1", 1, "1"},     {"2", 2, "2"},     {"3", 3, "3"},     {"4", 4, "4"},    {"5-", 5, "5弱"},
        {"5弱", 5, "5弱"}, {"5+", 6, "5強"},  {"5強", 6, "5強"}, {"6-", 7, "6弱"}, {"6弱", 7, "6弱"},
        {"6+", 8, "6強"},  {"6強", 8, "6強"}, {"7", 9, "7"},     {"0", 17, ""},    {"", 17, ""},
        {"8", 17, ""},     {"5", 17, ""},     {" 4", 17, ""},    {"不明", 17, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ShindoTextToLevel(QString::fromUtf8(c.Text)), c.Level);
        EXPECT_EQ(LevelToShindoText(c.Level), QString::fromUtf8(c.Back));
    }
    // Levels outside the table, 0 and 10, have no text.
    EXPECT_EQ(LevelToShindoText(0), QString());
    EXPECT_EQ(LevelToShindoText(10), QString());
}

// TextToShindo gives a class's lower bound and reads only numbers and the Japanese forms, so "5-"
// gives 0. ShindoTextToValue gives a sort key that also reads "5-" and "5+" and puts each weak
// class just above its bound, 5弱 at 4.6 against 4.5. Text that is no finite number, "nan" and
// "inf" included, gives 0 from both.
TEST(ShindoText, TextToNumber) {
    const struct {
        const char* Text;
        float Shindo;   // TextToShindo
        float Ordering; // ShindoTextToValue
    } cases[] = {
        {"3", 3.0f, 3.0f},    {"4.5", 4.5f, 4.5f}, {"5弱", 4.5f, 4.6f}, {"5強", 5.0f, 5.5f},
        {"6弱", 5.5f, 5.6f},  {"6強", 6.0f, 6.5f}, {"5-", 0.0f, 4.6f},  {"5+", 0.0f, 5.5f},
        {"6-", 0.0f, 5.6f},   {"6+", 0.0f, 6.5f},  {"7", 7.0f, 7.0f},   {"", 0.0f, 0.0f},
        {"不明", 0.0f, 0.0f}, {"nan", 0.0f, 0.0f}, {"inf", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_FLOAT_EQ(TextToShindo(QString::fromUtf8(c.Text)), c.Shindo);
        EXPECT_FLOAT_EQ(ShindoTextToValue(QString::fromUtf8(c.Text)), c.Ordering);
    }
    // The ordering puts every weak/strong class strictly between its neighbours.
    EXPECT_LT(ShindoTextToValue(QStringLiteral("4")), ShindoTextToValue(QStringLiteral("5弱")));
    EXPECT_LT(ShindoTextToValue(QStringLiteral("5強")), ShindoTextToValue(QStringLiteral("6弱")));
    EXPECT_LT(ShindoTextToValue(QStringLiteral("6強")), ShindoTextToValue(QStringLiteral("7")));
}

// A scale position s maps to 10^(s/20 − 2) gal, so every 20 steps is a factor of ten; 85 gives
// 10^2.25 ≈ 177.8, shown as "178 gal". Values under 100 gal keep one decimal, and position 0 shows
// "-".
TEST(ShindoText, ScalePositionTexts) {
    const struct {
        int Scale;
        const char* Gal;
        const char* Shindo;
    } cases[] = {
        {0, "-", "0"},          // 0.01 gal
        {20, "0.1 gal", "0"},   // 0.1 gal
        {40, "1.0 gal", "1"},   // 1 gal
        {46, "2.0 gal", "1"},   // 1.995 gal
        {47, "2.2 gal", "2"},   // 2.24 gal
        {60, "10.0 gal", "3"},  // 10 gal
        {70, "31.6 gal", "4"},  // 31.6 gal
        {80, "100 gal", "5弱"}, // 100 gal
        {85, "178 gal", "5強"}, // 177.8 gal
        {90, "316 gal", "6弱"}, // 316 gal
        {95, "562 gal", "6強"}, // 562 gal
        {100, "1000 gal", "7"}, // 1000 gal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scale);
        EXPECT_EQ(ScaleToGalText(c.Scale), QString::fromUtf8(c.Gal));
        // The class boundary falls between positions 46 and 47, near 2 gal: 1.995 gal is still "1"
        // and 2.24 gal is "2".
        EXPECT_EQ(ScaleToShindoText(c.Scale), QString::fromUtf8(c.Shindo));
    }
    // A position far past the top also shows "-" rather than a huge gal figure.
    EXPECT_EQ(ScaleToGalText(1000000), QStringLiteral("-"));
}

} // namespace
