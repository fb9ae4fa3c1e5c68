/*
 * Draws the intensity map. Each mark is placed by looking up its area name, and the marks and the
 * epicentre go on a transparent layer the size of the enlarged map. That layer is then laid over
 * the base map, scaled up to the same size. DrawNow also works out which part of the image to
 * show: padded by 24 pixels and at least about 256 pixels each way. It also finds a corner of that
 * part free of marks for the date and place label, using the sizes from CalcLabelSize. Start must
 * have drawn the base map before DrawNow, which paints FMapBitmap as the background. Distant
 * earthquakes take the other path: the epicentre on the world map, with a box twice FBox's size
 * around it.
 */
#include "CreateShindoImage.h"

#include "config/Options.h"
#include "core/Geodesy.h"
#include "core/Log.h"
#include "core/ReferenceData.h"
#include "map/MapGlyphs.h"
#include "map/MapLayer.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Square of side Size centred on P, where the glyphs are drawn: Size 24 spans P.X - 12 to P.X +
// 12.
QRect Around(TPoint P, int Size) {
    return QRect(P.X - Size / 2, P.Y - Size / 2, Size, Size);
}

// DrawNow sets DispXY to (0, 0) for an area it cannot find, so a point exactly at the map's corner
// also counts as unplaced.
bool Placed(const TShindListRec& Item) {
    return Item.DispXY.X != 0 || Item.DispXY.Y != 0;
}

bool Inside(TPoint P, const QImage& Bitmap) {
    return P.X >= 0 && P.Y >= 0 && P.X < Bitmap.width() && P.Y < Bitmap.height();
}

// Shifts R (its size kept) back inside Width x Height: first the left and top edges, then the right
// and bottom ones.
TRect ShiftInside(TRect R, int Width, int Height) {
    // Only a move, never a resize. For example, R = {-10, 5, 90, 50} in 200 x 100 becomes {0, 5,
    // 100, 50}. A rect wider than the area ends up sticking out on the left instead.
    if (R.Left < 0) R = {0, R.Top, R.Right - R.Left, R.Bottom};
    if (R.Top < 0) R = {R.Left, 0, R.Right, R.Bottom - R.Top};
    if (R.Right > Width) R = {R.Left - (R.Right - Width), R.Top, Width, R.Bottom};
    if (R.Bottom > Height) R = {R.Left, R.Top - (R.Bottom - Height), R.Right, Height};
    return R;
}

} // namespace

// Each size is half the measured bounding box, rounded, plus a small margin: the width comes from
// a full date-and-time sample, and the height adds a place line to a date line. On a
// std::exception the TLabelMetrics defaults stay and the error is logged.
TLabelMetrics CalcLabelSize() {
    TLabelMetrics m;
    try {
        QFont font;
        font.setPointSizeF(23.5);
        font.setBold(true);
        const QFontMetrics fm(font);
        const QRect date =
            fm.boundingRect(QRect(0, 0, 240, 64), Qt::AlignLeft, QStringLiteral("9999/99/99 99:99"));
        m.LabelWidth = static_cast<int>(std::lround(date.width() / 2.0)) + 8;
        m.LabelLineHeight = static_cast<int>(std::lround(date.height() / 2.0));
        const QRect place = fm.boundingRect(QRect(0, 0, 200, 64), Qt::AlignLeft, QStringLiteral("福島県沖"));
        m.LabelHeight = static_cast<int>(std::lround(place.height() / 2.0)) + m.LabelLineHeight + 2;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJmaCtrl.CalcLabelSize"), QString::fromUtf8(e.what()));
    }
    return m;
}

TPoint LatLonToWorldMapPoint(double Lon, double Lat) {
    // A NaN latitude fails both comparisons, so it also returns (0, 0).
    if (!(Lat >= -55.97 && Lat <= 83.63) || !std::isfinite(Lon)) return {0, 0};
    // Longitude is linear, with 150° at column 720, and a negative column wraps by 1440. For
    // example, -30° gives lround(-1.566) = -2, which wraps to 1438.
    long x = std::lround((Lon - 150) * 4.008703 + 720);
    if (x < 0) x += 1440;
    // asinh(tan) of the latitude in radians; 0.0174532925 converts degrees to radians.
    auto m = [](double Deg) { return std::asinh(std::tan(Deg * 0.0174532925)); };
    const double m0 = std::asinh(std::tan(1.11177473225));
    long y;
    // Northern latitudes count from row 331 against the m0 reference. Southern ones are mirrored:
    // the value for the opposite latitude is subtracted from 1324.
    if (Lat >= 0)
        y = std::lround((m(Lat) - m0) * -227.5 + 331);
    else
        y = 1324 - std::lround((m(-Lat) - m0) * -227.5 + 331);
    // The clamp keeps the cast to int in range for huge finite longitudes. y needs none because
    // the latitude is already bounded.
    return {static_cast<int>(std::clamp(x, -100000L, 100000L)), static_cast<int>(y)};
}

TLabelPosition BitmapRectIsEmpty(const QImage& Bitmap, const TRect& R, const TLabelMetrics& M) {
    // Both ends are inclusive, so each block tests LabelWidth + 1 by LabelHeight + 1 pixels. Any
    // pixel outside the bitmap makes the block count as occupied. Reading pixels as QRgb needs a
    // 32-bit format, which the marks layer DrawNow passes has.
    auto empty = [&](int L, int T, int Rt, int B) {
        for (int y = T; y <= B; ++y) {
            if (y < 0 || y >= Bitmap.height()) return false;
            const auto* line = reinterpret_cast<const QRgb*>(Bitmap.constScanLine(y));
            for (int x = L; x <= Rt; ++x) {
                if (x < 0 || x >= Bitmap.width()) return false;
                if (line[x] != 0) return false;
            }
        }
        return true;
    };
    // The corners are tried in this fixed order and the first free one wins. Only pixels whose
    // value is exactly 0 (fully transparent) count as free.
    if (empty(R.Left, R.Top, R.Left + M.LabelWidth, R.Top + M.LabelHeight)) return TLabelPosition::lpLeftTop;
    if (empty(R.Right - M.LabelWidth, R.Top, R.Right, R.Top + M.LabelHeight))
        return TLabelPosition::lpRightTop;
    if (empty(R.Right - M.LabelWidth, R.Bottom - M.LabelHeight, R.Right, R.Bottom))
        return TLabelPosition::lpBottomRight;
    if (empty(R.Left, R.Bottom - M.LabelHeight, R.Left + M.LabelWidth, R.Bottom))
        return TLabelPosition::lpBottomLeft;
    return TLabelPosition::lpNone;
}

TCreateShindoImage::TCreateShindoImage()
    : FTempBitmap(ShindoMapWidth, ShindoMapHeight, QImage::Format_ARGB32_Premultiplied) {
    // The marks layer is cleared here and again before each Japan drawing in DrawNow.
    FTempBitmap.fill(Qt::transparent);
    // The default drawer uses the shared MapLayer when one exists, and otherwise a temporary layer
    // for that one call.
    FWorldMap = [](QImage& Out) {
        if (MapLayer) {
            MapLayer->DrawWorldMap(Out);
        } else {
            TMapLayer layer;
            layer.DrawWorldMap(Out);
        }
    };
}

void TCreateShindoImage::Start() {
    TDrawMapRec colors;
    // Without options or an IntJapanMap set, the default colours are used. Plate lines are always
    // left off the intensity map.
    if (Options && Options->FOptionsIntJapanMap) colors = DrawMapRecOf(*Options->FOptionsIntJapanMap);
    colors.IsPlateLineDraw = false;
    Start(colors);
}

void TCreateShindoImage::Start(const TDrawMapRec& Colors) {
    // Each call redraws the base map from scratch, so calling Start again applies new colours.
    FMapBitmap = QImage(BaseMapWidth, BaseMapHeight, QImage::Format_ARGB32_Premultiplied);
    MakeMap(Colors, FMapBitmap);
}

bool TCreateShindoImage::DrawWorldMap(TPointF Epicenter, QImage& ABitmap, TRect& ARect) {
    try {
        // Returns before touching ABitmap or ARect when the latitude is out of range or no world
        // map is drawn.
        if (!(Epicenter.Y >= -56 && Epicenter.Y <= 83)) return false;
        QImage world;
        FWorldMap(world);
        if (world.isNull()) return false;
        ABitmap = world.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const TPoint p = LatLonToWorldMapPoint(Epicenter.X, Epicenter.Y);
        {
            QPainter painter(&ABitmap);
            DrawMapGlyph(painter, GlyphEpicentre, Around(p, 36));
        }
        const int w = FBox.Width, h = FBox.Height;
        // For example, with FBox 400 x 300 and p = (1438, 400) on a 1440-wide map, {1038, 100,
        // 1838, 700} shifts left by 398 to {640, 100, 1440, 700}, keeping the 800 x 600 box.
        ARect = ShiftInside(TRect{p.X - w, p.Y - h, p.X + w, p.Y + h}, ABitmap.width(), ABitmap.height());
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TCreateShindoImage.DrawWorldMap"), QString::fromUtf8(e.what()));
    }
    return false;
}

bool TCreateShindoImage::DrawNow(std::vector<TShindListRec>& List, TPointF Epicenter, QImage& ABitmap,
                                 TRect& ARect, TLabelPosition& LabelPosition, bool IsWorldMap) {
    if (IsWorldMap) return DrawWorldMap(Epicenter, ABitmap, ARect);
    try {
        const int W = FTempBitmap.width(), H = FTempBitmap.height();
        const TPoint e = LatLonToMonitorPoint2x(Epicenter);
        // An X of 0 or less counts as off the map, matching the (0, 0) used for unplaced points.
        const bool epicentreShown = e.X > 0 && Inside(e, FTempBitmap);
        TRect r;
        if (!List.empty()) {
            // Stable ascending sort, so higher intensities are painted later and lie on top, while
            // equal ones keep their order. List is changed in place, so the caller also gets the
            // sorted order and the DispXY and LatLon filled below.
            std::stable_sort(List.begin(), List.end(), [](const TShindListRec& A, const TShindListRec& B) {
                return A.ImageIndex < B.ImageIndex;
            });
            for (TShindListRec& item : List) {
                const auto area =
                    std::find_if(AreaCodeList.begin(), AreaCodeList.end(),
                                 [&](const TAreaCode& A) { return A.AreaName == item.Caption; });
                if (area == AreaCodeList.end()) {
                    item.DispXY = {0, 0};
                    AddLog(TLogType::ltInfo, QStringLiteral("Not Found!"), item.Caption);
                } else {
                    item.DispXY = area->DispXY;
                    item.LatLon = area->LatLon;
                }
            }
            // Starts inverted so the first grown point sets every edge. If nothing grows it, the
            // normalisation below turns it into {-24, -24, W + 24, H + 24}, which the clip makes
            // the whole map.
            r = TRect{W, H, 0, 0};
            auto grow = [&](TPoint P) {
                r = {std::min(r.Left, P.X), std::min(r.Top, P.Y), std::max(r.Right, P.X),
                     std::max(r.Bottom, P.Y)};
            };
            // An area the table does not know sits at (0, 0): it neither pulls the shown part to the
            // map's corner nor gets a mark there.
            for (const TShindListRec& item : List)
                if (Placed(item) && Inside(item.DispXY, FTempBitmap)) grow(item.DispXY);
            if (epicentreShown) grow(e);
        } else {
            // Without marks the epicentre alone decides: if it is off the map there is nothing to
            // draw.
            if (e.X < 1 || !Inside(e, FTempBitmap)) return false;
            r = TRect{e.X, e.Y, e.X + 24, e.Y + 24};
        }
        r = {std::min(r.Left, r.Right) - 24, std::min(r.Top, r.Bottom) - 24, std::max(r.Left, r.Right) + 24,
             std::max(r.Top, r.Bottom) + 24};
        r = {std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, W), std::min(r.Bottom, H)};
        // The box is widened about its centre, but halving is integer: a width of 101 gives d = 77
        // and ends at 255.
        if (r.Width() < 256) {
            const int d = (256 - r.Width()) / 2;
            r = ShiftInside(TRect{r.Left - d, r.Top, r.Right + d, r.Bottom}, W, H);
        }
        if (r.Height() < 256) {
            const int d = (256 - r.Height()) / 2;
            r = ShiftInside(TRect{r.Left, r.Top - d, r.Right, r.Bottom + d}, W, H);
        }
        ARect = r;

        // Only marks and the epicentre go on this layer, so the free-corner test below ignores the
        // base map's own drawing.
        FTempBitmap.fill(Qt::transparent);
        {
            QPainter p(&FTempBitmap);
            if (epicentreShown) DrawMapGlyph(p, GlyphEpicentre, Around(e, 24));
            for (const TShindListRec& item : List)
                if (Placed(item) && item.ImageIndex >= 1 && item.ImageIndex <= 9)
                    DrawMapGlyph(p, item.ImageIndex, Around(item.DispXY, 24));
        }
        LabelPosition = BitmapRectIsEmpty(FTempBitmap, ARect, FLabel);
        ABitmap = QImage(W, H, QImage::Format_ARGB32_Premultiplied);
        ABitmap.fill(Qt::transparent);
        QPainter p(&ABitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The base map is scaled to W x H with smoothing, then the marks layer is drawn over it
        // unscaled.
        p.drawImage(QRect(0, 0, W, H), FMapBitmap);
        p.drawImage(0, 0, FTempBitmap);
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TCreateShindoImage.DrawNow"), QString::fromUtf8(e.what()));
    }
    return false;
}
