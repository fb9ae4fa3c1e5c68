/*
 * Converts between pixel colours and positions on the 100-entry colour bar. Every comparison reads
 * only the red, green and blue bytes, so alpha never matters. A grey colour (all three equal)
 * yields NoValue; any other colour is matched by a linear scan for the smallest squared RGB
 * distance. IndexToColor and Distance read the same table and answer 0 outside 0..Count-1.
 */
#include "ColorScale.h"

#include "core/Log.h"

#include <cmath>
#include <limits>

namespace {

// Entry i is the colour of scale i; every entry is opaque.
constexpr std::array<TAlphaColor, TColorScale::Count> ScaleColors = {
    0xFF0004D2, 0xFF000CD4, 0xFF0014D9, 0xFF001BDE, 0xFF0020E1, 0xFF0028E6, 0xFF002FEA, 0xFF0038F0,
    0xFF003FF4, 0xFF0046FB, 0xFF0052F2, 0xFF0060E5, 0xFF006DD9, 0xFF007DCD, 0xFF0087C5, 0xFF0095B9,
    0xFF00A4AD, 0xFF00B3A1, 0xFF00C096, 0xFF00CD91, 0xFF04D384, 0xFF0AD77B, 0xFF12DB71, 0xFF16DE6B,
    0xFF1DE362, 0xFF23E759, 0xFF2AEC50, 0xFF30F047, 0xFF35F441, 0xFF3CF639, 0xFF48FA33, 0xFF56FB2D,
    0xFF64FB28, 0xFF6BFC26, 0xFF79FB21, 0xFF87FD1D, 0xFF93FC19, 0xFFA3FE13, 0xFFABFD11, 0xFFB4FE0E,
    0xFFC2FF0B, 0xFFC9FF09, 0xFFCDFF08, 0xFFD4FF07, 0xFFDBFF05, 0xFFE3FF04, 0xFFE9FF03, 0xFFEEFF02,
    0xFFF5FF01, 0xFFFAFD00, 0xFFFFFB00, 0xFFFFF800, 0xFFFFF600, 0xFFFFF200, 0xFFFFED00, 0xFFFFEA00,
    0xFFFFE700, 0xFFFFE400, 0xFFFFE000, 0xFFFFDC00, 0xFFFFD600, 0xFFFFD100, 0xFFFFC700, 0xFFFFC000,
    0xFFFFB700, 0xFFFFAE00, 0xFFFFAA00, 0xFFFFA100, 0xFFFF9900, 0xFFFF8C00, 0xFFFF8900, 0xFFFF8200,
    0xFFFF7B00, 0xFFFF7300, 0xFFFF6A00, 0xFFFF6100, 0xFFFF5D00, 0xFFFF5500, 0xFFFF4C00, 0xFFFF4600,
    0xFFFE4000, 0xFFFC3800, 0xFFFC3100, 0xFFFB2A00, 0xFFFA2200, 0xFFF91D00, 0xFFF81600, 0xFFF70F00,
    0xFFF50700, 0xFFF20000, 0xFFF00000, 0xFFE90000, 0xFFE10000, 0xFFD80000, 0xFFD00000, 0xFFCA0000,
    0xFFC20000, 0xFFBA0000, 0xFFB20000, 0xFF990000};

int Red(TAlphaColor C) {
    return static_cast<int>((C >> 16) & 0xFF);
}
int Green(TAlphaColor C) {
    return static_cast<int>((C >> 8) & 0xFF);
}
int Blue(TAlphaColor C) {
    return static_cast<int>(C & 0xFF);
}

// At most 3 * 255^2 = 195075, well inside int.
int SquaredDistance(TAlphaColor A, TAlphaColor B) {
    const int r = Red(A) - Red(B);
    const int g = Green(A) - Green(B);
    const int b = Blue(A) - Blue(B);
    return r * r + g * g + b * b;
}

} // namespace

TColorScale::TColorScale()
    : FList(ScaleColors) {}

// Alpha is ignored, so the transparent 0 counts as grey and maps to NoValue.
bool TColorScale::IsGray(TAlphaColor Color) {
    return Red(Color) == Green(Color) && Green(Color) == Blue(Color);
}

float TColorScale::Distance(TAlphaColor Color, int Index) const {
    if (Index < 0 || Index >= Count) {
        AddErrorLog(QStringLiteral("TColorScale.Distance"),
                    QStringLiteral("index out of range: ") + QString::number(Index));
        return 0;
    }
    return std::sqrt(static_cast<float>(SquaredDistance(Color, FList[Index])));
}

int TColorScale::ColorToNearestIndex(TAlphaColor Color) const {
    if (IsGray(Color)) return NoValue;
    // Squared integer distances order exactly as their square roots do (distinct integers below
    // 3 * 255^2 have distinct single-precision roots), so ties fall to the lower index as well.
    int best = std::numeric_limits<int>::max();
    // Only a strictly smaller distance replaces the best, so the lowest index wins a tie; since
    // best starts at INT_MAX, the first colour is always taken, and NoValue is returned only for
    // grey.
    int result = NoValue;
    for (int i = 0; i < Count; ++i) {
        const int d = SquaredDistance(Color, FList[i]);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

TAlphaColor TColorScale::IndexToColor(int Value) const {
    // NoValue (255) lies outside the table and so yields 0.
    return Value >= 0 && Value < Count ? FList[Value] : 0;
}
