#pragma once

#include "core/Types.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

// Monitor images in the real service's form: GIF89a, 352 x 400, one frame, a 256-entry global
// palette whose entry 0 is the transparent (0, 0, 0) background, entry 1 opaque black for the
// caption and entries 2..101 the 100 colours of the monitor's scale (TColorScale); every station a 3 x 3
// square centred on its pixel; a two-line caption (kind, date and time) in the top left corner. Any thread.

inline constexpr int MonitorImageWidth = 352;
inline constexpr int MonitorImageHeight = 400;

// Palette index of a scale position; 0 (transparent) for a station without value.
inline constexpr std::uint8_t TransparentIndex = 0;
inline constexpr std::uint8_t CaptionIndex = 1;
inline constexpr std::uint8_t FirstScaleIndex = 2;

// Renders one image. ScanPoints and Scales run in station order; a scale of 255 (no value) leaves
// the station transparent. Empty on an encoder failure.
QByteArray RenderMonitorImage(const std::vector<TPoint>& ScanPoints, const std::vector<std::uint8_t>& Scales,
                              const char* Caption, TDateTime Second);

// GIF89a of 8-bit palette indices (Width x Height, row by row) with a transparent palette entry.
QByteArray EncodeIndexedGif(const std::uint8_t* Pixels, int Width, int Height,
                            const std::array<TAlphaColor, 256>& Palette, int Transparent);
