#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// The images of the map's image lists: intensity glyphs, location markers and the epicentre mark,
// drawn by resources/glyphs/make-glyphs.sh at 16, 24, 32 and 48 px and embedded in the program.
// Any thread (the cache is locked); the images are read-only once loaded.

// Intensity classes "1" .. "7" are 1 .. 9, class "0" is NoShindoLevel (17).
inline constexpr int GlyphMarkerPin = 48;  // location marker "TypeB": the tip is the place
inline constexpr int GlyphMarkerRing = 49; // location marker "TypeA": centred on the place
inline constexpr int GlyphEpicentre = 59;

bool HasMapGlyph(int ImageIndex);
// The glyph at Size x Size px: the drawing made for that size, else the next larger one scaled down
// (the largest scaled up past 48 px). Null for an index without an image or a size below 1.
QImage MapGlyph(int ImageIndex, int Size);
// Draws glyph ImageIndex into Rect with Opacity; nothing for an index without an image.
void DrawMapGlyph(QPainter& Painter, int ImageIndex, const QRect& Rect, qreal Opacity = 1.0);
