#pragma once

#include "core/Types.h"

#include <QImage>

class TOptionsMapColorList;

// The base map: Japan with sea, land, foreign land, prefecture borders and plate boundaries, drawn
// from the mask resources "MapData" and "MapPlates", and the world map from "WorldMap".

inline constexpr int BaseMapWidth = 960;
inline constexpr int BaseMapHeight = 970;
inline constexpr int WorldMapWidth = 1440;
inline constexpr int WorldMapHeight = 932;

// Colours of a base map (section JapanMap for the monitor; the intensity map uses IntJapanMap).
// Defaults are those of JapanMap.
struct TDrawMapRec {
    bool IsSeaMono = false;
    TAlphaColor SeaMono = 0xFF3070FF;
    TAlphaColor SeaGrad1 = 0xFF50A0FF;
    TAlphaColor SeaGrad2 = 0xFF1A54FF;
    bool IsJapanMono = false;
    TAlphaColor JapanMono = 0xFF008000;
    TAlphaColor JapanGrad1 = 0xFF26733E;
    TAlphaColor JapanGrad2 = 0xFF000000;
    bool IsForeignDraw = true;
    bool IsForeignMono = true;
    TAlphaColor ForeignMono = 0xFF2B56FF;
    TAlphaColor ForeignGrad1 = 0xFF778899;
    TAlphaColor ForeignGrad2 = 0xFF404040;
    bool IsKenkyoDraw = true;
    float KenkyoBlend = 0.25f;
    bool IsPlateLineDraw = false;
    float PlateLineBlend = 0.3f;
};

// The colours of List (plate lines off: only JapanMap has them). Main thread.
TDrawMapRec DrawMapRecOf(const TOptionsMapColorList& List);
// The monitor map's colours from the option store, the defaults without one. Main thread.
TDrawMapRec JapanMapDrawRec();

// Renders Rec into Target (made 960 x 970 when it is not). Any thread; the masks are loaded once.
// False (logged "TMapLayer.MakeMap") when the mask is missing; Target is then only cleared.
bool MakeMap(const TDrawMapRec& Rec, QImage& Target);

// Main thread: construction, DrawMap and the destructor.
class TMapLayer final {
public:
    // Publishes itself as MapLayer (when none is published) and draws the base map.
    TMapLayer();
    ~TMapLayer();
    TMapLayer(const TMapLayer&) = delete;
    TMapLayer& operator=(const TMapLayer&) = delete;

    // The base map with the JapanMap colours, then the city labels when LabelOnMap is enabled. Run
    // again when the JapanMap options are applied.
    void DrawMap();
    // The base map with Rec's colours into ABitmap (previews, the intensity map).
    void TestMap(const TDrawMapRec& Rec, QImage& ABitmap);
    // The world map (1440 x 932) with the WorldMap colours into TheBitmap.
    void DrawWorldMap(QImage& TheBitmap);

    // The base map, 960 x 970, shared with everyone who draws on it.
    const QImage& JapanBitmap() const { return FJapanBitmap; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Done() const { return FDone; }
    // Set whenever the base map was redrawn; whoever composes on it clears it.
    bool Dirty = false;

private:
    void DrawCityLabels();

    QImage FJapanBitmap;
    int FWidth = BaseMapWidth;
    int FHeight = BaseMapHeight;
    bool FDone = false;
};

// The program's base map; nullptr while none exists.
extern TMapLayer* MapLayer;
