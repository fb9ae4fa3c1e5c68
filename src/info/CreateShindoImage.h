#pragma once

#include "core/Types.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

struct TDrawMapRec;

// The intensity map: intensity marks and the epicentre on the Japan base map (1920 x 1940, twice the
// base map), and the world map for distant earthquakes.

enum class TLabelPosition : std::uint8_t { lpNone, lpLeftTop, lpRightTop, lpBottomRight, lpBottomLeft };

// One mark of the intensity map.
struct TShindListRec {
    int ImageIndex = 0; // intensity image 1-9
    TPointF LatLon;
    TPoint DispXY;   // pixel on the 1920 x 1940 map
    QString Caption; // area name
};

// Size of the two-line date and place label in map pixels.
struct TLabelMetrics {
    int LabelWidth = 110;
    int LabelLineHeight = 16;
    int LabelHeight = 34;
};
// The label's size for its bold 23.5 font (main thread: needs the font service).
TLabelMetrics CalcLabelSize();

inline constexpr int ShindoMapWidth = 1920;
inline constexpr int ShindoMapHeight = 1940;

// The world map's pixel of a place; (0, 0) outside −55.97 … 83.63° latitude.
TPoint LatLonToWorldMapPoint(double Lon, double Lat);
// The first corner of R (left top, right top, bottom right, bottom left) whose label-sized block is
// fully transparent in Bitmap; lpNone when none is.
TLabelPosition BitmapRectIsEmpty(const QImage& Bitmap, const TRect& R, const TLabelMetrics& Metrics);

class TCreateShindoImage final {
public:
    TCreateShindoImage();

    // Draws the base map with the intensity map's colours (IntJapanMap options). Main thread.
    void Start();
    void Start(const TDrawMapRec& Colors);
    void SetLabelMetrics(const TLabelMetrics& Metrics) { FLabel = Metrics; }
    // The world map (1440 x 932) for distant earthquakes; the default draws it through the base
    // map layer.
    void SetWorldMapDrawer(std::function<void(QImage&)> Drawer) { FWorldMap = std::move(Drawer); }
    // The map box's size, for the part of the world map shown.
    void SetBoxSize(TSize Size) { FBox = Size; }

    // Japan map: the marks of List (sorted, placed by their area names) and the epicentre; without
    // marks the epicentre alone. World map: the epicentre on the world map. ARect receives the part
    // of ABitmap that holds the drawing, LabelPosition a free corner for the label. False when there
    // is nothing to draw.
    bool DrawNow(std::vector<TShindListRec>& List, TPointF Epicenter, QImage& ABitmap, TRect& ARect,
                 TLabelPosition& LabelPosition, bool IsWorldMap);

    const QImage& MapBitmap() const { return FMapBitmap; }

private:
    bool DrawWorldMap(TPointF Epicenter, QImage& ABitmap, TRect& ARect);

    QImage FMapBitmap;  // 960 x 970
    QImage FTempBitmap; // 1920 x 1940 marks layer
    TLabelMetrics FLabel;
    TSize FBox{400, 300};
    std::function<void(QImage&)> FWorldMap;
};
