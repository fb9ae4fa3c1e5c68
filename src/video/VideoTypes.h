#pragma once

#include "core/Types.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

// One video: a search result, a history entry, a catalogue camera's video or what a player shows.
struct TVideoRec {
    TDateTime DateTime = 0; // when played, or the broadcast date of a weather-channel live
    QString ID;             // 11-character video ID
    QString Title;
    QString Key; // keyword that picks a live video on a channel
    bool IsWeatherNews = false;
    QImage Thumbnail; // 80 × 45, or null
    bool Live = false;
    QString Length; // duration text of a recorded video
    QString ViewCount;
    QString PublishedTime;
    bool Registered = false; // comes from the history or the catalogue
};
using PVideoRec = std::unique_ptr<TVideoRec>;

// One camera of the catalogue.
struct TLiveCamRec {
    int Index = 0; // position in the catalogue, renumbered after every sort
    int Code = 0;  // municipality code
    bool Enabled = true;
    QString Pref;
    QString City;
    QString VideoID; // an 11-character video ID or a 24-character channel ID beginning "UC"
    TPointF LonLat;  // X longitude, Y latitude
    QString Key;
    PVideoRec VideoRec;
};
using PLiveCamRec = std::unique_ptr<TLiveCamRec>;
using TLiveCamList = std::vector<PLiveCamRec>;

// One live broadcast of a channel.
struct TLiveVideoRec {
    QString VideoID;
    QString Title;
};

// One weather-channel video found on its channel page.
struct TWniIdRec {
    QString VideoID;
    QString Title;
    TDateTime DateTime = 0;
};

inline constexpr int ThumbnailWidth = 80;
inline constexpr int ThumbnailHeight = 45;
