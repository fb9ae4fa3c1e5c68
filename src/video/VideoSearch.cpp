/*
 * A search runs in two guarded steps: it fetches the result section, then parses it and loads the
 * thumbnails. Each step logs under its own tag and yields an empty list on failure. TVideoSearch
 * runs one search on its own thread and hands non-empty results to the main thread unless it has
 * been stopped.
 */
#include "VideoSearch.h"

#include "LiveCtrl.h"
#include "VideoSettings.h"

#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <QUrl>

#include <exception>

std::vector<PVideoRec> SearchVideos(const QString& Keyword, int Max) {
    QString section;
    try {
        QString url = VideoSettings().SearchVideoURL;
        // The keyword is percent-encoded into the $KEYWORD$ placeholder of the configured search
        // address.
        url.replace(QStringLiteral("$KEYWORD$"), QString::fromLatin1(QUrl::toPercentEncoding(Keyword)));
        section = CutSearchResults(GetDataFromSiteNormal(url));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TVideoSearch.SearchVideos"), QString::fromUtf8(e.what()));
        return {};
    }
    if (section.isEmpty()) return {};
    try {
        std::vector<QString> thumbs;
        std::vector<PVideoRec> results = ParseSearchResults(section, Max, &thumbs);
        for (std::size_t i = 0; i < results.size(); ++i) {
            // A result without a thumbnail address, or whose picture does not load, keeps a null
            // thumbnail.
            if (thumbs[i].isEmpty()) continue;
            const std::unique_ptr<QImage> picture = GetBitmapFromSite(thumbs[i]);
            if (picture) results[i]->Thumbnail = MakeThumbnail(*picture);
        }
        return results;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TVideoSearch.Parse"), QString::fromUtf8(e.what()));
        return {};
    }
}

TVideoSearch::TVideoSearch(const QString& Keyword, TResults OnResults) {
    const int max = VideoSettings().MaxSearchResult;
    FThread = std::jthread([this, Keyword, max, OnResults = std::move(OnResults)] {
        std::vector<PVideoRec> results = SearchVideos(Keyword, max);
        if (!results.empty() && !FStop) SyncToMainThread([&] { OnResults(std::move(results)); }, &FStop);
        FFinished = true;
    });
}

TVideoSearch::~TVideoSearch() {
    // Setting FStop before the join lets the thread skip handing results over.
    FStop = true;
    if (FThread.joinable()) FThread.join();
}
