#pragma once

#include <QString>

// Conversions between JMA seismic intensity values, class texts ("0" ... "4", "5弱", "5強", "6弱",
// "6強", "7"), levels (1-9) and the monitor's colour-scale positions. Pure functions, any thread.

// The level of "no intensity"; it is also an image index.
inline constexpr int NoShindoLevel = 17;

QString ShindoToText(float Value);
// The number when Text is one, else "6強" 6.0, "6弱" 5.5, "5強" 5.0, "5弱" 4.5, anything else 0.
float TextToShindo(const QString& Text);
// Ordering value for comparing the maximum intensities of EEW reports ("5弱" 4.6 ... "6強" 6.5).
float ShindoTextToValue(const QString& Text);
int ShindoToLevel(float Value);
int ShindoTextToLevel(const QString& Text);
// Empty for a level outside 1-9.
QString LevelToShindoText(int Level);
// Acceleration of a colour-scale position: "1.0 gal", "100 gal", or "-" below 0.1 gal.
QString ScaleToGalText(int Scale);
QString ScaleToShindoText(int Scale);
