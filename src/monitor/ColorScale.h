#pragma once

#include "core/Types.h"

#include <array>
#include <cstdint>

// The monitor's 100-colour bar, dark blue (0) to dark red (99), and the conversions between a pixel
// colour and its position on the bar (the station's "scale"). Each thread that samples or draws owns
// its own instance; an instance is never shared.
class TColorScale final {
public:
    static constexpr int Count = 100;
    // Scale of a pixel that carries no value.
    static constexpr int NoValue = 255;

    TColorScale();

    // Red, green and blue equal (alpha ignored): black, white, greys and the transparent 0.
    static bool IsGray(TAlphaColor Color);
    // Euclidean RGB distance to the table colour at Index; 0 (logged) outside the table.
    float Distance(TAlphaColor Color, int Index) const;
    // NoValue for a grey colour, else the index of the nearest table colour; on a tie the lower index.
    int ColorToNearestIndex(TAlphaColor Color) const;
    // The table colour; 0 (transparent) outside 0..Count-1.
    TAlphaColor IndexToColor(int Value) const;

private:
    std::array<TAlphaColor, Count> FList;
};
