#pragma once

#include "core/Types.h"

#include <QString>

#include <cstdint>

// Records and enumerations shared by the whole strong-motion monitor subsystem.

// Which accessor a monitor image thread is.
enum class TKyoshinType : std::uint8_t { ktKyoshinA, ktKyoshinB, ktKyoshinC, ktTimeShift };

// The 25 image kinds. 0..15 come from the monitor service, 16..23 from the long-period monitor
// ("LPE" kinds), 24 is the time slider's time-shift mode (it fetches acmap_s images).
enum class TKyoshinIndex : std::uint8_t {
    acmap_s,
    acmap_b,
    jma_s,
    jma_b,
    vcmap_s,
    vcmap_b,
    dcmap_s,
    dcmap_b,
    rsp0125_s,
    rsp0125_b,
    rsp0250_s,
    rsp0250_b,
    rsp0500_s,
    rsp0500_b,
    rsp1000_s,
    rsp1000_b,
    abrspmx_s,
    abrsp1s_s,
    abrsp2s_s,
    abrsp3s_s,
    abrsp4s_s,
    abrsp5s_s,
    abrsp6s_s,
    abrsp7s_s,
    shifted_acmap_s
};
inline constexpr int KyoshinIndexCount = 25;

// The text put in place of "[KyoshinType]" in the image URL ("acmap_s").
QString KyoshinIndexURLText(TKyoshinIndex Index);
// The name shown on the map ("地表最大加速度").
QString KyoshinIndexName(TKyoshinIndex Index);
// A long-period monitor kind (16..23).
bool IsLPEIndex(TKyoshinIndex Index);

// One monitor station. Station lists are sorted by Index, so Index is also the list position.
struct TKyoshinRec {
    int Index = 0;
    TKyoshinIndex KMIndex = TKyoshinIndex::acmap_s; // kind of the last sampling
    TDateTime DateTime = 0;                         // image last sampled (Japan time)
    QString Name;
    QString NameAlpha; // romanised, lower case
    int AreaCode = 0;
    int AreaIndex = 0;
    int PrefCode = 0;
    int PrefIndex = 0;  // into PrefCodeList
    QString Prefecture; // not filled by the station loader
    TPointF GeoPoint;   // X = longitude, Y = latitude
    TPoint ScanPoint;   // pixel in the monitor image
    TPoint DispPoint;   // pixel on the base map
    TAlphaColor Color = 0;
    std::uint8_t Scale = 255; // colour-scale index 0..99; 255 = no value
    std::uint8_t NRScale = 0; // Scale when the station counts as reacted, else 0
    float Average = 0;        // noise baseline of Scale
    bool Reacted = false;
    bool PrefReacted = false;
    float Distance = 0;     // km from the user's location
    int Trace64Index = 255; // time-slider slot 0..99; 100 or more = not traced
};

// One of the four stations nearest the user's location.
struct TNearestSpot {
    int Index = 0;
    QString Name;
    TPointF LonLat;
    TPoint DispPoint;
    float Distance = 0;
    TDateTime DateTime = 0; // last update
    int Scale = 0;
    int NRScale = 0;
};
