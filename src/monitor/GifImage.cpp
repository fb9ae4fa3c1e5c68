#include "GifImage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int MaxCodes = 4096;
// Monitor images are 352 x 400; a screen far beyond that is not an image we could use, and its frame
// buffer alone could take gigabytes.
constexpr int MaxScreenSide = 4096;

std::uint16_t ReadU16(const std::uint8_t* P) {
    return static_cast<std::uint16_t>(P[0] | (P[1] << 8));
}

// Reads a colour table of Count RGB entries into Palette (opaque); false when the data ends first.
bool ReadColorTable(const std::uint8_t* Data, std::size_t Size, std::size_t& Pos, int Count,
                    std::array<TAlphaColor, 256>& Palette) {
    if (Size - Pos < static_cast<std::size_t>(Count) * 3) return false;
    for (int i = 0; i < Count; ++i) {
        const std::uint8_t* rgb = Data + Pos + static_cast<std::size_t>(i) * 3;
        Palette[i] = 0xFF000000u | (TAlphaColor(rgb[0]) << 16) | (TAlphaColor(rgb[1]) << 8) | rgb[2];
    }
    Pos += static_cast<std::size_t>(Count) * 3;
    return true;
}

// Skips a chain of data sub-blocks up to and including its terminator.
bool SkipSubBlocks(const std::uint8_t* Data, std::size_t Size, std::size_t& Pos) {
    while (Pos < Size) {
        const std::size_t length = Data[Pos++];
        if (length == 0) return true;
        if (Size - Pos < length) return false;
        Pos += length;
    }
    return false;
}

} // namespace

void TGifImage::Assign(int Width, int Height, const std::array<TAlphaColor, 256>& Palette,
                       std::vector<std::uint8_t> Indices) {
    FWidth = FFrameWidth = std::max(Width, 0);
    FHeight = FFrameHeight = std::max(Height, 0);
    FLeft = FTop = 0;
    FPalette = Palette;
    FIndices = std::move(Indices);
    FIndices.resize(static_cast<std::size_t>(FWidth) * FHeight, 0);
}

bool TGifImage::Decode(const std::uint8_t* Data, std::size_t Size) {
    FWidth = FHeight = FFrameWidth = FFrameHeight = 0;
    if (!Data || Size < 13) return false;
    if (std::memcmp(Data, "GIF87a", 6) != 0 && std::memcmp(Data, "GIF89a", 6) != 0) return false;
    const int screenWidth = ReadU16(Data + 6);
    const int screenHeight = ReadU16(Data + 8);
    if (screenWidth > MaxScreenSide || screenHeight > MaxScreenSide) return false;
    const std::uint8_t screenFlags = Data[10];
    std::size_t pos = 13;

    // Entries a table does not define read as opaque black.
    std::array<TAlphaColor, 256> globalTable;
    globalTable.fill(0xFF000000u);
    if (screenFlags & 0x80) {
        if (!ReadColorTable(Data, Size, pos, 2 << (screenFlags & 7), globalTable)) return false;
    }

    int transparentIndex = -1;
    while (pos < Size) {
        const std::uint8_t introducer = Data[pos++];
        if (introducer == 0x3B) return false; // trailer before any frame
        if (introducer == 0x21) {
            if (pos >= Size) return false;
            const std::uint8_t label = Data[pos++];
            // Graphic control extension: only the transparency of the next frame matters here.
            if (label == 0xF9 && pos + 5 <= Size && Data[pos] == 4) {
                transparentIndex = (Data[pos + 1] & 1) ? Data[pos + 4] : -1;
                pos += 5;
            }
            if (!SkipSubBlocks(Data, Size, pos)) return false;
            continue;
        }
        if (introducer != 0x2C || Size - pos < 9) return false;

        const int left = ReadU16(Data + pos);
        const int top = ReadU16(Data + pos + 2);
        const int frameWidth = ReadU16(Data + pos + 4);
        const int frameHeight = ReadU16(Data + pos + 6);
        const std::uint8_t frameFlags = Data[pos + 8];
        pos += 9;
        // The frame buffer is sized before decoding: a frame must lie on its logical screen.
        if (left + frameWidth > screenWidth || top + frameHeight > screenHeight) return false;
        FPalette = globalTable;
        if (frameFlags & 0x80) {
            FPalette.fill(0xFF000000u);
            if (!ReadColorTable(Data, Size, pos, 2 << (frameFlags & 7), FPalette)) return false;
        }
        if (transparentIndex >= 0) FPalette[transparentIndex] = 0;
        if (pos >= Size) return false;
        const int minCodeSize = Data[pos++];
        if (minCodeSize < 1 || minCodeSize > 11) return false;

        FWidth = screenWidth;
        FHeight = screenHeight;
        FLeft = left;
        FTop = top;
        FFrameWidth = frameWidth;
        FFrameHeight = frameHeight;
        if (!DecodeFrame(Data, Size, pos, minCodeSize, (frameFlags & 0x40) != 0)) {
            FWidth = FHeight = FFrameWidth = FFrameHeight = 0;
            return false;
        }
        return true;
    }
    return false;
}

bool TGifImage::DecodeFrame(const std::uint8_t* Data, std::size_t Size, std::size_t& Pos, int MinCodeSize,
                            bool Interlaced) {
    // Gather the sub-blocks into one run of code bytes.
    FCodeBytes.clear();
    while (true) {
        if (Pos >= Size) break; // missing terminator: decode what is there
        const std::size_t length = Data[Pos++];
        if (length == 0) break;
        const std::size_t take = std::min(length, Size - Pos);
        FCodeBytes.insert(FCodeBytes.end(), Data + Pos, Data + Pos + take);
        Pos += take;
    }

    const std::size_t total = static_cast<std::size_t>(FFrameWidth) * FFrameHeight;
    std::vector<std::uint8_t>& out = Interlaced ? FRaster : FIndices;
    out.resize(total);
    if (total == 0) return true;

    // Each dictionary entry is a string that has already been written to the output, so an entry is
    // just its position and length there, and emitting it is one memcpy.
    struct TEntry {
        std::uint32_t Start;
        std::uint32_t Length;
    };
    TEntry entries[MaxCodes];
    const int clearCode = 1 << MinCodeSize;
    const int endCode = clearCode + 1;
    int nextCode = clearCode + 2;
    int codeSize = MinCodeSize + 1;
    bool havePrevious = false;
    TEntry previous{0, 0};
    std::size_t written = 0;

    std::uint32_t bits = 0;
    int bitCount = 0;
    std::size_t byte = 0;
    const std::size_t byteCount = FCodeBytes.size();
    const std::uint8_t* codes = FCodeBytes.data();

    while (written < total) {
        while (bitCount < codeSize) {
            if (byte >= byteCount) return false; // truncated
            bits |= std::uint32_t(codes[byte++]) << bitCount;
            bitCount += 8;
        }
        const int code = static_cast<int>(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clearCode) {
            nextCode = clearCode + 2;
            codeSize = MinCodeSize + 1;
            havePrevious = false;
            continue;
        }
        if (code == endCode) return false; // ends before the frame is complete

        TEntry current{static_cast<std::uint32_t>(written), 0};
        if (code < clearCode) {
            out[written] = static_cast<std::uint8_t>(code);
            current.Length = 1;
        } else if (!havePrevious) {
            return false; // a string code right after a clear
        } else if (code < nextCode) {
            const TEntry& entry = entries[code];
            current.Length =
                std::min<std::uint32_t>(entry.Length, static_cast<std::uint32_t>(total - written));
            std::memcpy(out.data() + written, out.data() + entry.Start, current.Length);
        } else if (code == nextCode && nextCode < MaxCodes) {
            // The string being defined: the previous one followed by its own first index.
            const std::uint32_t room = static_cast<std::uint32_t>(total - written);
            current.Length = std::min(previous.Length + 1, room);
            std::memcpy(out.data() + written, out.data() + previous.Start,
                        std::min(previous.Length, current.Length));
            if (previous.Length < current.Length) out[written + previous.Length] = out[previous.Start];
        } else {
            return false; // a code not yet defined
        }

        if (havePrevious && nextCode < MaxCodes) {
            // Previous string plus the first index of this one, which follows it in the output.
            entries[nextCode] = {previous.Start, previous.Length + 1};
            ++nextCode;
            if (nextCode == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        written += current.Length;
        previous = current;
        havePrevious = true;
    }

    if (Interlaced) {
        FIndices.resize(total);
        static constexpr int startRow[4] = {0, 4, 2, 1};
        static constexpr int step[4] = {8, 8, 4, 2};
        std::size_t source = 0;
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = startRow[pass]; y < FFrameHeight; y += step[pass]) {
                std::memcpy(FIndices.data() + static_cast<std::size_t>(y) * FFrameWidth,
                            FRaster.data() + source, static_cast<std::size_t>(FFrameWidth));
                source += static_cast<std::size_t>(FFrameWidth);
            }
        }
    }
    return true;
}
