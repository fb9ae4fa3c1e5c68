/*
 * Settings reads go through one cache. A main-thread call reads the option store and refreshes the
 * cache, a worker call copies the cache under its mutex, and both rebase the site addresses.
 */
#include "VideoSettings.h"

#include "VideoSites.h"

#include "config/Options.h"

#include <QCoreApplication>
#include <QThread>

#include <mutex>

namespace {

std::mutex CacheLock; // guards Cache
// The values the main thread read last: what workers see (they never wait for the main thread).
TVideoSettings Cache;

TVideoSettings ReadOptions() {
    TVideoSettings s;
    // Without an option store or its Video part, the struct's defaults are returned.
    if (!Options || !Options->FOptionsVideo) return s;
    const TOptionsVideo& o = *Options->FOptionsVideo;
    s.VideoInfoURL = o.VideoInfoURL();
    s.SearchVideoURL = o.SearchVideoURL();
    s.WniChannelURL = o.WniChannelURL();
    s.WniLiveURL = o.WniLiveURL();
    s.WniLiveTitle = o.WniTitle();
    s.WniChannelID = o.WniChannelID();
    s.WniWithChannelID = o.WniWithChannelID();
    s.MaxHistory = o.MaxHistory();
    s.MaxSearchResult = o.MaxSearchResult();
    return s;
}

} // namespace

TVideoSettings VideoSettings() {
    TVideoSettings s;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        s = ReadOptions();
        std::lock_guard lock(CacheLock);
        Cache = s;
    } else {
        std::lock_guard lock(CacheLock);
        s = Cache;
    }
    // Rebasing follows the copy, so the cache keeps the option values as read, and each call uses
    // the video site configured at that moment.
    s.VideoInfoURL = RebaseVideoSiteURL(s.VideoInfoURL);
    s.SearchVideoURL = RebaseVideoSiteURL(s.SearchVideoURL);
    s.WniChannelURL = RebaseVideoSiteURL(s.WniChannelURL);
    s.WniLiveURL = RebaseVideoSiteURL(s.WniLiveURL);
    return s;
}
