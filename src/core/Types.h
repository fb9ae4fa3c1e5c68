#pragma once

#include <cstdint>

// Basic value types shared by every subsystem.

// A point in time: days since 1899-12-30 00:00 local Japan time; the fraction is the time of day.
using TDateTime = double;
// 32-bit ARGB, alpha in the top byte.
using TAlphaColor = std::uint32_t;

inline constexpr double OneSecond = 1.0 / 86400.0;
inline constexpr double OneMillisecond = 1.0 / 86400000.0;

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Geographic points carry X = longitude, Y = latitude in degrees.
struct TPointF {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TPointF&, const TPointF&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TRectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    friend bool operator==(const TRectF&, const TRectF&) = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TSize&, const TSize&) = default;
};
