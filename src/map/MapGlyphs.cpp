/*
 * Gives out the map's glyph images by image index and pixel size, loading each from the embedded
 * PNG resources on first use and keeping it in a locked cache. MapGlyph picks the drawn size to
 * load and scales it when needed, and DrawMapGlyph draws the result into a rectangle.
 */
#include "MapGlyphs.h"

#include <QPainter>

#include <array>
#include <map>
#include <mutex>

namespace {

// Only these indexes have images; HasMapGlyph checks against this list.
constexpr std::array<int, 13> GlyphIndexes{1, 2, 3, 4, 5, 6, 7, 8, 9, 17, 48, 49, 59};
// Ascending order matters: MapGlyph takes the first entry at least as large as the request.
constexpr std::array<int, 4> DrawnSizes{16, 24, 32, 48};

std::mutex CacheLock;
std::map<std::pair<int, int>, QImage> Cache; // (index, size) -> image; guarded by CacheLock

QImage LoadDrawn(int ImageIndex, int DrawnSize) {
    QImage image(QStringLiteral(":/tolvo/glyphs/glyph_%1_%2.png").arg(ImageIndex).arg(DrawnSize));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

bool HasMapGlyph(int ImageIndex) {
    for (int index : GlyphIndexes)
        if (index == ImageIndex) return true;
    return false;
}

QImage MapGlyph(int ImageIndex, int Size) {
    if (!HasMapGlyph(ImageIndex) || Size < 1) return {};
    std::lock_guard lock(CacheLock);
    const auto key = std::make_pair(ImageIndex, Size);
    // A null image is cached too, so a missing resource is not looked up again for that index and
    // size.
    if (const auto found = Cache.find(key); found != Cache.end()) return found->second;
    // Example: Size 20 loads the 24 px drawing and scales it down to 20; Size 60 finds none, keeps
    // 48 and scales it up.
    int drawn = DrawnSizes.back();
    for (int s : DrawnSizes)
        if (s >= Size) {
            drawn = s;
            break;
        }
    QImage image = LoadDrawn(ImageIndex, drawn);
    if (!image.isNull() && drawn != Size)
        image = image.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Cache.emplace(key, image);
    return image;
}

void DrawMapGlyph(QPainter& Painter, int ImageIndex, const QRect& Rect, qreal Opacity) {
    if (Rect.width() < 1 || Rect.height() < 1) return;
    // A non-square Rect gets the square glyph of its longer side, stretched into Rect by
    // drawImage.
    const QImage image = MapGlyph(ImageIndex, std::max(Rect.width(), Rect.height()));
    if (image.isNull()) return;
    const qreal old = Painter.opacity();
    // Opacity multiplies the painter's current opacity, which is restored afterwards.
    Painter.setOpacity(old * Opacity);
    Painter.drawImage(Rect, image);
    Painter.setOpacity(old);
}
