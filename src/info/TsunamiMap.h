#pragma once

#include "JmaTypes.h"

#include "core/Types.h"

#include <QImage>
#include <QString>

// The colours of the tsunami map (section Tsunami).
struct TTsunamiMapColors {
    TAlphaColor SeaMonoColor = 0xFF3B4582;
    TAlphaColor LandMonoColor = 0xFF5E5E5E;
    TAlphaColor KenkyoColor = 0xFF3B4582;
    TAlphaColor OutlineColor = 0xFF4D4C4C;
    TAlphaColor YohoColor = 0xFFA9A9A9;
    TAlphaColor ChuiColor = 0xFFFFFF00;
    TAlphaColor KehoColor = 0xFFFF0000;
    TAlphaColor OtsunamiColor = 0xFF800080;

    // Main thread: the option store's values, the defaults without one.
    static TTsunamiMapColors FromOptions();
};

inline constexpr int TsunamiMapWidth = 960;
inline constexpr int TsunamiMapHeight = 970;

// The identification colour of a warning kind text; 0 for none.
TAlphaColor TsunamiKindColor(const QString& Kind, const TTsunamiMapColors& Colors);
// The records of the TsunamiData resource (or Data) into the ARect and Bytes of TsunamiAreaTable.
// Records of unknown areas are skipped; a broken record stops the reading (logged).
void LoadTsunamiData();
void LoadTsunamiData(const QByteArray& Data);

// Draws the map of a tsunami warning report: the recoloured base map with every area of the report
// painted in its warning kind's colour. Main thread (uses the tsunami area table).
class TTsunamiMap final {
public:
    explicit TTsunamiMap(const TTsunamiMapColors& Colors = {});

    // Draws into ABitmap (the base map stretched over all of it) and returns the painted part in
    // ABitmap's pixels (grown by 16 map pixels, doubled), or an empty rectangle when nothing was
    // painted (ABitmap is then left alone).
    TRect DrawNow(const TJmaRec* Rec, QImage& ABitmap);
    const QImage& Map() const { return FBitmap; }

private:
    void DrawMap();
    TRect DrawTsunami(const TJmaRec& Rec);

    TTsunamiMapColors FColors;
    QImage FBitmap;    // recoloured for every report
    QImage FMapBitmap; // the TsunamiMap mask
};
