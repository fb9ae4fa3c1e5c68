/*
 * Draws synthetic monitor images and encodes them as single-frame GIFs. RenderMonitorImage fills a
 * per-thread buffer of palette indices with the transparent index and draws a two-line caption in
 * the built-in pixel font. It paints a 3 x 3 square for each station with a value, then each
 * station's own pixel, and hands the buffer to EncodeIndexedGif. That function writes it through
 * giflib into a QByteArray. The palette is built once from TColorScale.
 */
#include "MonitorImage.h"

#include "core/DateTimeUtils.h"
#include "monitor/ColorScale.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// A 5 x 7 pixel font for the captions, drawn at twice its size as the service's bold captions are.
// Rows top to bottom, bit 4 = left column.
struct TGlyph {
    char Char;
    std::uint8_t Rows[7];
};

constexpr TGlyph Glyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'/', {0x01, 0x02, 0x02, 0x04, 0x08, 0x08, 0x10}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'a', {0x00, 0x00, 0x0E, 0x01, 0x0F, 0x11, 0x0F}}, {'c', {0x00, 0x00, 0x0E, 0x10, 0x10, 0x11, 0x0E}},
    {'d', {0x01, 0x01, 0x0D, 0x13, 0x11, 0x11, 0x0F}}, {'e', {0x00, 0x00, 0x0E, 0x11, 0x1F, 0x10, 0x0E}},
    {'f', {0x06, 0x09, 0x08, 0x1C, 0x08, 0x08, 0x08}}, {'h', {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'i', {0x04, 0x00, 0x0C, 0x04, 0x04, 0x04, 0x0E}}, {'l', {0x0C, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'m', {0x00, 0x00, 0x1A, 0x15, 0x15, 0x11, 0x11}}, {'n', {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11}},
    {'o', {0x00, 0x00, 0x0E, 0x11, 0x11, 0x11, 0x0E}}, {'p', {0x00, 0x00, 0x1E, 0x11, 0x1E, 0x10, 0x10}},
    {'r', {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10}}, {'s', {0x00, 0x00, 0x0E, 0x10, 0x0E, 0x01, 0x1E}},
    {'t', {0x08, 0x08, 0x1C, 0x08, 0x08, 0x09, 0x06}}, {'u', {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0D}},
    {'x', {0x00, 0x00, 0x11, 0x0A, 0x04, 0x0A, 0x11}}, {'z', {0x00, 0x00, 0x1F, 0x02, 0x04, 0x08, 0x1F}},
};

constexpr int GlyphScale = 2;
// At scale 2 each character is 10 pixels wide plus a one-pixel gap, so it takes 11 pixels; a
// 20-character caption spans 220 pixels.
constexpr int GlyphAdvance = 5 * GlyphScale + 1;
constexpr int CaptionLeft = 6;
constexpr int CaptionTop1 = 7;
// Line one covers rows 7 to 20 (7 font rows at scale 2), so line two starts at 22, leaving one
// blank row.
constexpr int CaptionTop2 = 22;

const TGlyph* FindGlyph(char C) {
    for (const TGlyph& g : Glyphs)
        if (g.Char == C) return &g;
    return nullptr; // a space, or a character the font lacks: left blank
}

void DrawText(std::vector<std::uint8_t>& Pixels, int Left, int Top, const char* Text) {
    int x0 = Left;
    // The pen advances for every character, even one without a glyph, so spaces keep their width.
    for (const char* c = Text; *c; ++c, x0 += GlyphAdvance) {
        const TGlyph* glyph = FindGlyph(*c);
        if (!glyph) continue;
        for (int row = 0; row < 7 * GlyphScale; ++row) {
            const int y = Top + row;
            // Rows and columns off the image are skipped one by one, so a caption may run past the
            // edge.
            if (y < 0 || y >= MonitorImageHeight) continue;
            const std::uint8_t bits = glyph->Rows[row / GlyphScale];
            for (int col = 0; col < 5 * GlyphScale; ++col) {
                const int x = x0 + col;
                if (x < 0 || x >= MonitorImageWidth) continue;
                // col / GlyphScale is the font column 0..4, and 0x10 shifted right by it picks
                // that column's bit: col 6 gives column 3 and mask 0x02.
                if (bits & (0x10 >> (col / GlyphScale))) Pixels[y * MonitorImageWidth + x] = CaptionIndex;
            }
        }
    }
}

// Every entry starts as opaque black; index 0 is then made fully transparent, and the scale
// colours fill from index 2.
std::array<TAlphaColor, 256> MonitorPalette() {
    std::array<TAlphaColor, 256> palette{};
    palette.fill(0xFF000000);
    palette[TransparentIndex] = 0x00000000;
    palette[CaptionIndex] = 0xFF000000;
    const TColorScale scale;
    for (int i = 0; i < TColorScale::Count; ++i)
        palette[FirstScaleIndex + i] = scale.IndexToColor(i);
    return palette;
}

// giflib's output callback appends the bytes to the QByteArray passed as user data and reports all
// of them as written.
int WriteToByteArray(GifFileType* Gif, const GifByteType* Data, int Length) {
    static_cast<QByteArray*>(Gif->UserData)->append(reinterpret_cast<const char*>(Data), Length);
    return Length;
}

bool InImage(int X, int Y) {
    return X >= 0 && X < MonitorImageWidth && Y >= 0 && Y < MonitorImageHeight;
}

} // namespace

QByteArray EncodeIndexedGif(const std::uint8_t* Pixels, int Width, int Height,
                            const std::array<TAlphaColor, 256>& Palette, int Transparent) {
    QByteArray out;
    out.reserve(8192);
    int error = 0;
    GifFileType* gif = EGifOpen(&out, WriteToByteArray, &error);
    if (!gif) return {};
    // Marks the file as GIF89a, which the graphics control extension below needs.
    EGifSetGifVersion(gif, true);
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i) {
        // Red, green and blue come from bits 16-23, 8-15 and 0-7 of each entry; alpha is dropped,
        // and transparency comes from the control block's transparent index.
        colors[i].Red = static_cast<GifByteType>(Palette[i] >> 16);
        colors[i].Green = static_cast<GifByteType>(Palette[i] >> 8);
        colors[i].Blue = static_cast<GifByteType>(Palette[i]);
    }
    ColorMapObject* map = GifMakeMapObject(256, colors);
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = Transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // Colour resolution 7 bits, background 0: the header bytes of the service's images.
    bool ok = map && EGifPutScreenDesc(gif, Width, Height, 7, 0, map) == GIF_OK &&
              EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, Width, Height, false, nullptr) == GIF_OK;
    // Rows go out one at a time from Pixels, which must hold Width x Height bytes; the first
    // failure stops the loop.
    for (int y = 0; ok && y < Height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(Pixels + static_cast<std::ptrdiff_t>(y) * Width),
                         Width) == GIF_OK;
    // The map is freed and the file closed even after a failure part way through; any failure
    // gives an empty array.
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : QByteArray();
}

QByteArray RenderMonitorImage(const std::vector<TPoint>& ScanPoints, const std::vector<std::uint8_t>& Scales,
                              const char* Caption, TDateTime Second) {
    // Built on the first call and shared by every later call.
    static const std::array<TAlphaColor, 256> palette = MonitorPalette();
    // One buffer per thread, reused: a fresh 140 kB block per image costs more than drawing it.
    thread_local std::vector<std::uint8_t> pixels;
    // assign sets the size and clears the reused buffer, so nothing from this thread's previous
    // image remains.
    pixels.assign(static_cast<std::size_t>(MonitorImageWidth) * MonitorImageHeight, TransparentIndex);
    DrawText(pixels, CaptionLeft, CaptionTop1, Caption);
    DrawText(pixels, CaptionLeft, CaptionTop2,
             FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Second).toLatin1().constData());
    // Scan points or scales beyond the shorter of the two lists are ignored.
    const std::size_t count = std::min(ScanPoints.size(), Scales.size());
    auto colourOf = [&](std::size_t I) {
        return Scales[I] < TColorScale::Count ? static_cast<std::uint8_t>(FirstScaleIndex + Scales[I])
                                              : TransparentIndex;
    };
    // First pass: a 3 x 3 square for each station with a value, clipped at the edges.
    for (std::size_t i = 0; i < count; ++i) {
        if (Scales[i] >= TColorScale::Count) continue;
        const TPoint p = ScanPoints[i];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (InImage(p.X + dx, p.Y + dy))
                    pixels[static_cast<std::size_t>(p.Y + dy) * MonitorImageWidth + (p.X + dx)] = colourOf(i);
    }
    // Squares of close stations overlap; every station's own pixel, the one that is sampled, shows its
    // own value (or stays transparent when it has none).
    for (std::size_t i = 0; i < count; ++i) {
        // With stations at (10,10) and (11,10), the second square overwrites (10,10), and this
        // pass writes the first station's colour back there. A station without a value turns its
        // own pixel transparent, even under a neighbour's square.
        const TPoint p = ScanPoints[i];
        if (InImage(p.X, p.Y)) pixels[static_cast<std::size_t>(p.Y) * MonitorImageWidth + p.X] = colourOf(i);
    }
    return EncodeIndexedGif(pixels.data(), MonitorImageWidth, MonitorImageHeight, palette, TransparentIndex);
}
