#pragma once

#include "core/Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The first frame of a GIF as palette indices. Monitor images are decoded a few times a second and
// only about a thousand of their pixels are read, so the frame stays in palette form: no 32-bit
// bitmap is built, and the buffers are reused from one image to the next.
class TGifImage final {
public:
    // Replaces the content with the first frame of Data. False (content undefined) for anything
    // that is not a complete GIF frame: bad signature, truncated data, corrupt LZW codes, a screen
    // wider or higher than 4096 pixels, a frame reaching outside its screen.
    // Any thread; one image per thread.
    bool Decode(const std::uint8_t* Data, std::size_t Size);

    // Logical screen size.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // ARGB colour at (X, Y); 0 (transparent) outside the frame or the screen, and for the
    // frame's transparent index.
    TAlphaColor Pixel(int X, int Y) const {
        const int fx = X - FLeft;
        const int fy = Y - FTop;
        if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || fx < 0 || fy < 0 || fx >= FFrameWidth ||
            fy >= FFrameHeight)
            return 0;
        return FPalette[FIndices[static_cast<std::size_t>(fy) * FFrameWidth + fx]];
    }
    // Palette index at (X, Y) inside the frame, -1 outside it.
    int PaletteIndex(int X, int Y) const {
        const int fx = X - FLeft;
        const int fy = Y - FTop;
        if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || fx < 0 || fy < 0 || fx >= FFrameWidth ||
            fy >= FFrameHeight)
            return -1;
        return FIndices[static_cast<std::size_t>(fy) * FFrameWidth + fx];
    }
    // The frame's colours (a transparent entry is 0); entries past the table are opaque black.
    const std::array<TAlphaColor, 256>& Palette() const { return FPalette; }

    // Builds an image directly (tests, synthetic frames): Width x Height pixels of palette indices.
    void Assign(int Width, int Height, const std::array<TAlphaColor, 256>& Palette,
                std::vector<std::uint8_t> Indices);

private:
    bool DecodeFrame(const std::uint8_t* Data, std::size_t Size, std::size_t& Pos, int MinCodeSize,
                     bool Interlaced);

    int FWidth = 0;
    int FHeight = 0;
    int FLeft = 0;
    int FTop = 0;
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    std::array<TAlphaColor, 256> FPalette{};
    std::vector<std::uint8_t> FIndices;
    // Scratch buffers kept between images.
    std::vector<std::uint8_t> FCodeBytes;
    std::vector<std::uint8_t> FRaster;
};
