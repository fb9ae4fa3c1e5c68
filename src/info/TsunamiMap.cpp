/*
 * Draws a tsunami warning map. Masked area shapes are painted in their warning colours over a
 * recoloured base map. LoadTsunamiData fills the ARect and Bytes of the shared area table from a
 * binary resource of fixed headers followed by masks. The constructor loads the base mask image
 * and that data. DrawNow then, for each report, repaints the base into FBitmap (DrawMap), blends
 * the report's areas over it (DrawTsunami), and copies the result into the caller's image at
 * double size.
 */
#include "TsunamiMap.h"

#include "config/Options.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "core/StrUtils.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

TTsunamiMapColors TTsunamiMapColors::FromOptions() {
    TTsunamiMapColors c;
    // Without an option store or its tsunami section, the struct's default colours are used.
    if (!Options || !Options->FOptionsTsunami) return c;
    const TOptionsTsunami& t = *Options->FOptionsTsunami;
    c.SeaMonoColor = t.SeaMonoColor();
    c.LandMonoColor = t.JapanMonoColor();
    c.KenkyoColor = t.KenkyoColor();
    c.OutlineColor = t.OutlineColor();
    c.YohoColor = t.YohoColor();
    c.ChuiColor = t.ChuiColor();
    c.KehoColor = t.KehoColor();
    c.OtsunamiColor = t.OtsunamiColor();
    return c;
}

TAlphaColor TsunamiKindColor(const QString& Kind, const TTsunamiMapColors& Colors) {
    // "大津波警報" contains "津波警報", so it must be checked first or it would get the warning colour
    // instead.
    if (Kind.contains(QStringLiteral("大津波警報"))) return Colors.OtsunamiColor;
    if (Kind.contains(QStringLiteral("津波警報"))) return Colors.KehoColor;
    if (Kind.contains(QStringLiteral("津波注意報"))) return Colors.ChuiColor;
    if (Kind.contains(QStringLiteral("津波予報"))) return Colors.YohoColor;
    return 0;
}

void LoadTsunamiData() {
    LoadTsunamiData(ResourceData(QStringLiteral("TsunamiData")));
}

void LoadTsunamiData(const QByteArray& Data) {
    // Each record is six native-order int32 values: area code, left, top, right and bottom
    // (inclusive), then the mask length, followed by that many mask bytes.
    qsizetype at = 0;
    while (at < Data.size()) {
        qint32 v[6];
        if (Data.size() - at < static_cast<qsizetype>(sizeof v)) {
            AddErrorLog(QStringLiteral("TTsunamiMap.LoadData"),
                        QStringLiteral("record cut short at byte %1").arg(at));
            return;
        }
        std::memcpy(v, Data.constData() + at, sizeof v);
        at += sizeof v;
        // Computed in 64 bits so that extreme int32 corners cannot overflow. For example, the
        // rectangle 10,20 to 12,21 gives w = 3 and h = 2, so the mask must be 6 bytes long.
        const qint64 w = qint64(v[3]) - v[1] + 1, h = qint64(v[4]) - v[2] + 1;
        // A mask must fit the map and match its rectangle; anything else would paint outside it.
        if (v[1] < 0 || v[2] < 0 || v[3] >= TsunamiMapWidth || v[4] >= TsunamiMapHeight || w <= 0 || h <= 0 ||
            v[5] != w * h || Data.size() - at < v[5]) {
            AddErrorLog(
                QStringLiteral("TTsunamiMap.LoadData"),
                QStringLiteral("bad record of area %1 at byte %2").arg(v[0]).arg(at - qsizetype(sizeof v)));
            return;
        }
        // A record for an area that is not in the table is still skipped past, so the reading
        // continues.
        if (TTsunamiArea* area = FindTsunamiAreaForUpdate(v[0])) {
            area->ARect = TRect{v[1], v[2], v[3], v[4]};
            area->Bytes = Data.mid(at, v[5]);
        }
        at += v[5];
    }
}

TTsunamiMap::TTsunamiMap(const TTsunamiMapColors& Colors)
    : FColors(Colors) {
    LoadPng(QStringLiteral("TsunamiMap"), FMapBitmap);
    // Converted so that its scan lines can be read as QRgb values in DrawMap.
    if (!FMapBitmap.isNull()) FMapBitmap = FMapBitmap.convertToFormat(QImage::Format_ARGB32);
    FBitmap = QImage(TsunamiMapWidth, TsunamiMapHeight, QImage::Format_ARGB32);
    FBitmap.fill(Qt::transparent);
    // Writes the mask data into the shared area table, so constructing a map refreshes it.
    LoadTsunamiData();
}

void TTsunamiMap::DrawMap() {
    try {
        // Only the overlap of the mask and the map is recoloured; the rest keeps the sea colour
        // from the fill.
        const int w = std::min(FMapBitmap.width(), FBitmap.width());
        const int h = std::min(FMapBitmap.height(), FBitmap.height());
        FBitmap.fill(QColor::fromRgba(FColors.SeaMonoColor));
        for (int y = 0; y < h; ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(FMapBitmap.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(FBitmap.scanLine(y));
            for (int x = 0; x < w; ++x) {
                // The channels are layered in order: blue lays land over sea, green (only on land)
                // the Kenkyo colour, and red the outline. Each BlendColor call takes the channel
                // value as its amount.
                const int blue = qBlue(mask[x]), green = qGreen(mask[x]), red = qRed(mask[x]);
                TAlphaColor c = FColors.SeaMonoColor;
                if (blue > 0) c = BlendColor(FColors.LandMonoColor, c, static_cast<std::uint8_t>(blue));
                if (blue > 0 && green > 0)
                    c = BlendColor(FColors.KenkyoColor, c, static_cast<std::uint8_t>(green));
                if (red > 0) c = BlendColor(FColors.OutlineColor, c, static_cast<std::uint8_t>(red));
                out[x] = c;
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTsunamiMap.DrawMap"), QString::fromUtf8(e.what()));
    }
}

TRect TTsunamiMap::DrawTsunami(const TJmaRec& Rec) {
    // Starts inverted (left past right), so the first painted area sets the bounds. It stays
    // inverted when nothing is painted.
    TRect r{TsunamiMapWidth - 1, TsunamiMapHeight - 1, 0, 0};
    try {
        // Works on a copy sorted by descending Value, so lower values are painted later and cover
        // overlapping pixels. The stable sort keeps the report's order among equal values.
        // Requires TsunamiAreaList to be non-null, which DrawNow checks.
        std::vector<TTsunamiItem> items = Rec.TsunamiAreaList->Items;
        std::stable_sort(items.begin(), items.end(),
                         [](const TTsunamiItem& A, const TTsunamiItem& B) { return A.Value > B.Value; });
        for (const TTsunamiItem& item : items) {
            const TAlphaColor color = TsunamiKindColor(item.TsunamiKind, FColors);
            if (color == 0) continue;
            const TTsunamiArea* area = FindTsunamiArea(item.TsunamiCode);
            if (!area || area->Bytes.isEmpty() || area->ARect.Right < area->ARect.Left ||
                area->ARect.Bottom < area->ARect.Top)
                continue;
            const TRect& a = area->ARect;
            r.Left = std::min(r.Left, a.Left);
            r.Top = std::min(r.Top, a.Top);
            r.Right = std::max(r.Right, a.Right);
            r.Bottom = std::max(r.Bottom, a.Bottom);
            // Bytes is row-major over the inclusive rectangle; the loader guarantees it holds
            // width × height bytes.
            qsizetype k = 0;
            for (int y = a.Top; y <= a.Bottom; ++y) {
                auto* out = reinterpret_cast<QRgb*>(FBitmap.scanLine(y));
                for (int x = a.Left; x <= a.Right; ++x, ++k) {
                    const auto m = static_cast<std::uint8_t>(area->Bytes[k]);
                    // A mask byte of 0 leaves the pixel as it is.
                    if (m != 0) out[x] = BlendColor(color, out[x], m);
                }
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTsunamiMap.DrawTsunmami"), QString::fromUtf8(e.what()));
    }
    return r;
}

TRect TTsunamiMap::DrawNow(const TJmaRec* Rec, QImage& ABitmap) {
    try {
        // The caller's image is not touched on this path, nor when nothing is painted.
        if (!Rec || !Rec->TsunamiAreaList) return {};
        DrawMap();
        const TRect r = DrawTsunami(*Rec);
        if (r.Right < r.Left || r.Bottom < r.Top) return {}; // still inverted: nothing painted
        // A new image is made at double size; an existing image keeps its size and the map is
        // stretched over it.
        if (ABitmap.isNull())
            ABitmap = QImage(TsunamiMapWidth * 2, TsunamiMapHeight * 2, QImage::Format_ARGB32_Premultiplied);
        ABitmap.fill(Qt::transparent);
        {
            // Twice the size, pixel for pixel: the coasts stay in their exact colours.
            QPainter p(&ABitmap);
            p.drawImage(QRect(0, 0, ABitmap.width(), ABitmap.height()), FBitmap);
        }
        // The painted bounds 100,200 to 150,260 grow to 84,184 to 166,276, clamped to the map, and
        // are returned doubled as 168,368 to 332,552.
        const TRect grown{std::max(r.Left - 16, 0), std::max(r.Top - 16, 0),
                          std::min(r.Right + 16, TsunamiMapWidth - 1),
                          std::min(r.Bottom + 16, TsunamiMapHeight - 1)};
        return TRect{grown.Left * 2, grown.Top * 2, grown.Right * 2, grown.Bottom * 2};
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTsunamiMap.DrawNow"), QString::fromUtf8(e.what()));
    }
    return {};
}
