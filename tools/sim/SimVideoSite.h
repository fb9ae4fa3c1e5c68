#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace httplib {
class Server;
}

// tolvo-sim's stand-in for the video site: oEmbed answers, watch pages, channel live and listing
// pages, the weather channel's pages, the search results page, thumbnails, and an offline stand-in of
// the embedded player's script API (its state sequence included) with the embed page it shows.
// The pages carry the markers and embedded JSON the program's lookups read, as the real site does.
//
// The videos: every 11-character ID of the camera catalogues it is given (live cameras), the live
// broadcasts of the two simulated camera channels, the weather channel's broadcasts (dated by the
// service clock) and a few recorded videos for the search.
struct TSimVideo {
    QString ID;
    QString Title;
    QString Author;
    QString ChannelID;
    bool Live = true;
    bool LiveNow = true;   // a broadcast on air (channel listings mark only these)
    int LengthSeconds = 0; // recorded videos
};

inline constexpr const char* SimWniChannelID = "UCNsidkYpIAQ4QaufptQBPHQ";

// The colour a video's picture (thumbnail band and embed page) is painted in; tests look for it.
std::uint32_t SimVideoColor(const QString& ID);

class TSimVideoSite final {
public:
    // CatalogueText: camera catalogues (one after another); Now: the service clock (any thread).
    TSimVideoSite(const QString& CatalogueText, std::function<TDateTime()> Now);
    // On the thread that owns the server, before it listens.
    void Install(httplib::Server& Server, std::function<QString(const std::string& Host)> BaseURL);

    const std::map<QString, TSimVideo>& Videos() const { return FVideos; }
    // The weather channel's live broadcast now on air (its ID).
    QString WniLiveID() const;

    // Documents, for tests without HTTP; Base is the site's address ("http://host:port/").
    QByteArray OEmbed(const QString& ID, const QString& Base) const;
    QByteArray SearchPage(const QString& Keyword, const QString& Base) const;
    QByteArray ChannelStreamsPage(const QString& ChannelID) const;
    QByteArray WniChannelPage() const;
    QByteArray WniVideosPage() const;
    QByteArray PlayerScript() const;

private:
    std::vector<TSimVideo> WniVideos() const;
    std::vector<const TSimVideo*> ChannelLives(const QString& ChannelID) const;

    std::map<QString, TSimVideo> FVideos;
    std::function<TDateTime()> FNow;
};
