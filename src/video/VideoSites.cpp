/*
 * Keeps the two site addresses behind one mutex, each ending in '/', and builds addresses from
 * them by joining paths or replacing the default video-site prefix.
 */
#include "VideoSites.h"

#include <mutex>

namespace {

std::mutex SitesLock; // guards Sites
TVideoSites Sites;

QString WithSlash(QString URL) {
    if (!URL.isEmpty() && !URL.endsWith(u'/')) URL += u'/';
    return URL;
}

QString Joined(const QString& Base, QString Path) {
    while (Path.startsWith(u'/'))
        Path.remove(0, 1);
    return Base + Path;
}

} // namespace

QString DefaultHomeSite() { return WithSlash(QStringLiteral(TOLVO_DEFAULT_HOME_SITE)); }

void SetVideoSites(const TVideoSites& Value) {
    std::lock_guard lock(SitesLock);
    Sites.HomeSite = WithSlash(Value.HomeSite);
    Sites.VideoSite = WithSlash(Value.VideoSite);
}

TVideoSites VideoSites() {
    std::lock_guard lock(SitesLock);
    return Sites;
}

void ResetVideoSites() {
    std::lock_guard lock(SitesLock);
    Sites = TVideoSites{};
}

QString HomeSiteURL(const QString& Path) {
    return Joined(VideoSites().HomeSite, Path);
}

QString VideoSiteURL(const QString& Path) {
    return Joined(VideoSites().VideoSite, Path);
}

QString RebaseVideoSiteURL(const QString& URL) {
    // The prefix compared, ignoring case, is the default video site; whatever follows it is kept
    // after the configured site.
    const QString standard = TVideoSites{}.VideoSite;
    if (!URL.startsWith(standard, Qt::CaseInsensitive)) return URL;
    return VideoSites().VideoSite + URL.mid(standard.size());
}
