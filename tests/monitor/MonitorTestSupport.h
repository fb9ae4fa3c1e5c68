#pragma once

#include "monitor/GifImage.h"
#include "monitor/KyoshinList.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A GIF89a of palette indices coded without compression (literal 9-bit codes, a clear code before
// the table would grow), so that tests can make any image, also interlaced ones and frames smaller
// than the screen.
struct TTestGif {
    int Width = 0;
    int Height = 0;
    std::array<TAlphaColor, 256> Palette{};
    int Transparent = -1;
    std::vector<std::uint8_t> Pixels; // Width x Height, row by row, as shown
    bool Interlaced = false;
    int FrameLeft = 0, FrameTop = 0, FrameWidth = -1, FrameHeight = -1; // -1: the whole screen
};
QByteArray EncodeTestGif(const TTestGif& Gif);

// A station record with the fields the monitor logic reads.
std::unique_ptr<TKyoshinRec> MakeStation(int Index, TPoint ScanPoint, int PrefIndex = 0, int AreaIndex = 0);
// Count stations on a diagonal line far apart (no two within 6 pixels), prefecture 0.
std::unique_ptr<TKyoshinList> MakeStationList(int Count);
