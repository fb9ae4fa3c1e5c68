/*
 * Builds the base-map images from resource masks and the colour options. Each mask pixel's
 * channels choose the layer that paints it: blue is sea, green is Japan, red alone is foreign
 * land, and red with green lightens the pixel toward white for borders. An optional plate-line
 * mask lightens pixels again in a second pass. TMapLayer keeps the composed Japan map, draws city
 * labels over it and sets Dirty after each redraw. The world map uses the same sea and land steps
 * on its own mask.
 */
#include "MapLayer.h"

#include "config/Options.h"
#include "core/Folders.h"
#include "core/Geodesy.h"
#include "core/Log.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

// Points at the first TMapLayer constructed; its destructor clears it only while it still points
// at that object.
TMapLayer* MapLayer = nullptr;

namespace {

using TGradient = std::array<QRgb, 256>;

// The masks never change while the program runs: decode each once.
const QImage& Mask(const QString& Name) {
    // The lock covers both the lookup and the decode. References stay valid because std::map does
    // not move its nodes on insert. A failed load is stored as a null image and never retried.
    static std::mutex lock;
    static std::map<QString, QImage> masks;
    std::lock_guard guard(lock);
    auto found = masks.find(Name);
    if (found == masks.end()) {
        std::unique_ptr<QImage> image = LoadBitmapFromResource(Name);
        found = masks.emplace(Name, image ? image->convertToFormat(QImage::Format_RGB32) : QImage()).first;
    }
    return found->second;
}

// Rounds, then clamps: 255.6 gives 256, which becomes 255, and -0.4 gives 0.
int Channel(double Value) {
    return std::clamp(static_cast<int>(std::lround(Value)), 0, 255);
}

// Entry i runs from C1 (0) to C2 (255), opaque.
TGradient MakeGradient(TAlphaColor C1, TAlphaColor C2) {
    TGradient result{};
    for (int i = 0; i < 256; ++i) {
        // Linear per channel: red 0 to 200 gives entry 51 = round(200 x 51 / 255) = 40.
        const double t = i / 255.0;
        const auto mix = [t](int A, int B) { return Channel(A + (B - A) * t); };
        result[i] =
            qRgba(mix(qRed(C1), qRed(C2)), mix(qGreen(C1), qGreen(C2)), mix(qBlue(C1), qBlue(C2)), 255);
    }
    return result;
}

// One coloured layer: a flat colour or the gradient entry 255 - mask value.
struct TLayerPaint {
    bool Mono = true;
    QRgb Flat = 0;
    TGradient Gradient{};

    TLayerPaint(bool IsMono, TAlphaColor MonoColor, TAlphaColor Grad1, TAlphaColor Grad2)
        : Mono(IsMono)
        , Flat(qPremultiply(MonoColor)) {
        if (!Mono) Gradient = MakeGradient(Grad1, Grad2);
    }
    // The mask value runs against the gradient: mask 255 gives entry 0 (C1) and mask 1 gives entry
    // 254. Gradient entries are opaque, so they are already premultiplied like Flat.
    QRgb At(int Value) const { return Mono ? Flat : Gradient[255 - Value]; }
};

// Each channel moves towards white by G (0..1).
QRgb BlendToWhite(QRgb Pixel, double G, bool Round) {
    const auto one = [G, Round](int C) {
        // Example: C = 100, G = 0.5 gives 177.5, which is 178 when rounded and 177 when truncated.
        // Alpha is kept.
        const double v = G * 255 + C * (1 - G);
        return Round ? Channel(v) : std::clamp(static_cast<int>(v), 0, 255);
    };
    return qRgba(one(qRed(Pixel)), one(qGreen(Pixel)), one(qBlue(Pixel)), qAlpha(Pixel));
}

} // namespace

TDrawMapRec DrawMapRecOf(const TOptionsMapColorList& List) {
    TDrawMapRec rec;
    rec.IsSeaMono = List.IsSeaMono();
    rec.SeaMono = List.SeaMonoColor();
    rec.SeaGrad1 = List.SeaGradColor1();
    rec.SeaGrad2 = List.SeaGradColor2();
    rec.IsJapanMono = List.IsJapanMono();
    rec.JapanMono = List.JapanMonoColor();
    rec.JapanGrad1 = List.JapanGradColor1();
    rec.JapanGrad2 = List.JapanGradColor2();
    rec.IsForeignDraw = List.IsForeignDraw();
    rec.IsForeignMono = List.IsForeignMono();
    rec.ForeignMono = List.ForeignMonoColor();
    rec.ForeignGrad1 = List.ForeignGradColor1();
    rec.ForeignGrad2 = List.ForeignGradColor2();
    rec.IsKenkyoDraw = List.IsKenkyoDraw();
    rec.KenkyoBlend = List.KenkyoBlend();
    // Plate lines stay off here; JapanMapDrawRec turns them on from the Japan map options.
    rec.IsPlateLineDraw = false;
    return rec;
}

TDrawMapRec JapanMapDrawRec() {
    // Without options the record keeps its default colours.
    if (!Options) return {};
    const TOptionsJapanMap& map = *Options->FOptionsJapanMap;
    TDrawMapRec rec = DrawMapRecOf(map);
    rec.IsPlateLineDraw = map.IsPlateLineDraw();
    rec.PlateLineBlend = map.PlateLineBlend();
    return rec;
}

bool MakeMap(const TDrawMapRec& Rec, QImage& Target) {
    try {
        // The target is reallocated only when its size or format differs, so a matching buffer is
        // reused.
        if (Target.width() != BaseMapWidth || Target.height() != BaseMapHeight ||
            Target.format() != QImage::Format_ARGB32_Premultiplied)
            Target = QImage(BaseMapWidth, BaseMapHeight, QImage::Format_ARGB32_Premultiplied);
        // Pixels whose mask is all zero keep this flat sea colour, even when the sea uses a
        // gradient.
        Target.fill(QColor::fromRgba(Rec.SeaMono));
        const QImage& data = Mask(QStringLiteral("MapData"));
        // Fails without drawing any layer when the mask is smaller than the base map, leaving the
        // target filled with sea.
        if (data.width() < BaseMapWidth || data.height() < BaseMapHeight) {
            AddErrorLog(QStringLiteral("TMapLayer.MakeMap"), QStringLiteral("the MapData mask is missing"));
            return false;
        }
        const TLayerPaint sea(Rec.IsSeaMono, Rec.SeaMono, Rec.SeaGrad1, Rec.SeaGrad2);
        const TLayerPaint japan(Rec.IsJapanMono, Rec.JapanMono, Rec.JapanGrad1, Rec.JapanGrad2);
        const TLayerPaint foreign(Rec.IsForeignMono, Rec.ForeignMono, Rec.ForeignGrad1, Rec.ForeignGrad2);
        const double kenkyo = std::clamp(static_cast<double>(Rec.KenkyoBlend), 0.0, 1.0);
        // Every step works on one pixel and its own mask values only, so the steps (sea, Japan,
        // foreign land, borders) run per pixel in one pass.
        for (int y = 0; y < BaseMapHeight; ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(data.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(Target.scanLine(y));
            for (int x = 0; x < BaseMapWidth; ++x) {
                const int r = qRed(mask[x]);
                const int g = qGreen(mask[x]);
                const int b = qBlue(mask[x]);
                QRgb pixel = out[x];
                // Later steps override earlier ones: green beats blue, and foreign land needs red
                // with no green and no blue.
                if (b != 0) pixel = sea.At(b);
                if (g != 0) pixel = japan.At(g);
                if (Rec.IsForeignDraw && r != 0 && g == 0 && b == 0) pixel = foreign.At(r);
                // Border pixels have red and green set, so they start from the Japan colour and
                // move toward white by r/255 x KenkyoBlend. Example: r 255 with blend 0.4 moves 40
                // percent.
                if (Rec.IsKenkyoDraw && r != 0 && g != 0 && b == 0)
                    pixel = BlendToWhite(pixel, r / 255.0 * kenkyo, true);
                out[x] = pixel;
            }
        }
        if (Rec.IsPlateLineDraw) {
            const QImage& plates = Mask(QStringLiteral("MapPlates"));
            const double blend = std::clamp(static_cast<double>(Rec.PlateLineBlend), 0.0, 1.0);
            // Only the overlap of the plate mask and the map is touched; a null mask changes
            // nothing.
            const int height = std::min(plates.height(), BaseMapHeight);
            const int width = std::min(plates.width(), BaseMapWidth);
            for (int y = 0; y < height; ++y) {
                const auto* mask = reinterpret_cast<const QRgb*>(plates.constScanLine(y));
                auto* out = reinterpret_cast<QRgb*>(Target.scanLine(y));
                for (int x = 0; x < width; ++x)
                    if (const int r = qRed(mask[x]); r != 0)
                        out[x] = BlendToWhite(out[x], r / 255.0 * blend, false);
            }
        }
        return true;
    } catch (const std::exception& e) {
        // On an exception the target may be partly drawn; the error is logged and false is
        // returned.
        AddErrorLog(QStringLiteral("TMapLayer.MakeMap"), QString::fromUtf8(e.what()));
        return false;
    }
}

TMapLayer::TMapLayer() {
    // Starts transparent at the layer's own size before the first DrawMap.
    FJapanBitmap = QImage(FWidth, FHeight, QImage::Format_ARGB32_Premultiplied);
    FJapanBitmap.fill(Qt::transparent);
    if (!MapLayer) MapLayer = this;
    DrawMap();
}

TMapLayer::~TMapLayer() {
    if (MapLayer == this) MapLayer = nullptr;
}

void TMapLayer::DrawMap() {
    // FDone records whether the base map was made. Labels and Dirty follow even when it was not.
    FDone = MakeMap(JapanMapDrawRec(), FJapanBitmap);
    if (Options && Options->FOptionsLabelOnMap->Enabled()) DrawCityLabels();
    Dirty = true;
}

void TMapLayer::DrawCityLabels() {
    try {
        const TOptionsLabelOnMap& labels = *Options->FOptionsLabelOnMap;
        QPainter painter(&FJapanBitmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font = painter.font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(labels.FontSize()))));
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(labels.FontColor()));
        const QFontMetrics metrics(font);
        const QRect bounds = FJapanBitmap.rect();
        for (int i = 1; i <= TOptionsCityLabelList::CityCount; ++i) {
            const QString label = labels.CityLabel(i);
            const TPointF pos = labels.CityPos(i);
            // Skips disabled cities, empty labels and positions with a latitude or longitude of
            // zero or below.
            if (!labels.CityEnabled(i) || label.isEmpty() || pos.X <= 0 || pos.Y <= 0) continue;
            const TPoint p = LatLonToMonitorPoint(pos);
            // Labels whose city point falls outside the bitmap are skipped, though the text of a
            // kept label may run past the edge.
            if (!bounds.contains(p.X, p.Y)) continue;
            // The label's top-left corner sits on the city point.
            QRect box(p.X, p.Y, metrics.horizontalAdvance(label), metrics.height());
            // Naha sits alone at the bottom of the map: its label is centred on the city.
            if (label == QStringLiteral("那覇")) box.moveCenter(QPoint(p.X, p.Y));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, label);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMapLayer.DrawMap"), QString::fromUtf8(e.what()));
    }
}

void TMapLayer::TestMap(const TDrawMapRec& Rec, QImage& ABitmap) {
    // The result of MakeMap is dropped; on failure ABitmap is sea-filled or partly drawn.
    MakeMap(Rec, ABitmap);
}

void TMapLayer::DrawWorldMap(QImage& TheBitmap) {
    try {
        // Always a new image, so anything the caller held in it is lost.
        TheBitmap = QImage(WorldMapWidth, WorldMapHeight, QImage::Format_ARGB32_Premultiplied);
        // Sea and land only; the land takes the Japan fields. Defaults are those of WorldMap.
        TDrawMapRec rec;
        rec.JapanGrad2 = 0xFF002402;
        if (Options) {
            const TOptionsWorldMap& world = *Options->FOptionsWorldMap;
            rec.IsSeaMono = world.IsSeaMono();
            rec.SeaMono = world.SeaMonoColor();
            rec.SeaGrad1 = world.SeaGradColor1();
            rec.SeaGrad2 = world.SeaGradColor2();
            rec.IsJapanMono = world.IsLandMono();
            rec.JapanMono = world.LandMonoColor();
            rec.JapanGrad1 = world.LandGradColor1();
            rec.JapanGrad2 = world.LandGradColor2();
        }
        // Without options, and anywhere outside the mask's overlap, the flat default sea colour
        // remains.
        TheBitmap.fill(QColor::fromRgba(rec.SeaMono));
        const QImage& data = Mask(QStringLiteral("WorldMap"));
        const TLayerPaint sea(rec.IsSeaMono, rec.SeaMono, rec.SeaGrad1, rec.SeaGrad2);
        const TLayerPaint land(rec.IsJapanMono, rec.JapanMono, rec.JapanGrad1, rec.JapanGrad2);
        const int height = std::min(data.height(), WorldMapHeight);
        const int width = std::min(data.width(), WorldMapWidth);
        for (int y = 0; y < height; ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(data.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(TheBitmap.scanLine(y));
            for (int x = 0; x < width; ++x) {
                if (const int b = qBlue(mask[x]); b != 0) out[x] = sea.At(b);
                // Land overrides sea for the same pixel. There are no foreign-land, border or
                // plate steps here.
                if (const int g = qGreen(mask[x]); g != 0) out[x] = land.At(g);
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMapLayer.DrawWorldMap"), QString::fromUtf8(e.what()));
    }
}
