#pragma once

#include "core/EEWTypes.h"
#include "core/Types.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Records the monitor pipeline hands to the map, the time slider and the EEW views.

// Horizontal alignment of a map label.
enum class TTextAlign : std::uint8_t { Center, Leading, Trailing };

// One prefecture label of the reaction analysis, drawn on the map.
struct TPrefRecSub {
    QString Name;
    int MaxScale = 0;
    QString GalValue; // ScaleToGalText of MaxScale
    TPoint Point0;    // the point labelled (base-map pixels)
    TPoint Point1;    // the label's anchor
    bool Enabled = false;
    TTextAlign Align = TTextAlign::Center;
};

// One forecast area with the intensity its stations show now.
struct TAreaListRec {
    int Index = 0; // line of the area in AreaCode_1; TKyoshinRec.AreaIndex refers to it
    int Code = 0;
    QString AreaName;
    TPointF LatLon; // X = longitude, Y = latitude
    TPoint DispXY;  // base-map pixel
    int Shindo = 0; // highest jma_s scale of the pass (intensity (Shindo - 30) / 10); 0 = none
    int ImageIndex = -1;
    QString Cities; // names of the stations that carry the area's class, one space apart
};

enum class TListRecType : std::uint8_t { lrGal, lrShindo, lrEEW };

// A result list for the layer controller, handed over through ResultQueue.
struct TListRec {
    TListRecType RecType = TListRecType::lrGal;
    TDateTime ReceivedTime = 0; // set by the layer controller on arrival
    TDateTime DateTime = 0;     // time of the data
    // The items of RecType; an empty pointer is a result without items (lrShindo: clears the
    // intensity display).
    std::unique_ptr<std::vector<TPrefRecSub>> GalList;
    std::unique_ptr<std::vector<TAreaListRec>> ShindoList;
    // lrEEW: copies of the active EEW reports.
    std::unique_ptr<std::vector<TEEWRec>> EEWList;
};

// One second of the 100 traced stations, for the time slider.
struct TTimeSliderRec {
    TDateTime DateTime = 0;
    std::array<std::uint8_t, 100> Scales{};
    std::array<std::uint8_t, 100> NRScales{};
};
