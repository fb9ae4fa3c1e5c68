#pragma once

#include <QString>

// The build's home site (TOLVO_HOME_SITE), possibly empty.
QString DefaultHomeSite();

// Where the live-video code finds its two outside sites: our home site (the player page, the camera
// catalogue) and the video site (oEmbed, channel, search and watch pages). Both are deployment values;
// the command line points them at tolvo-sim. Addresses end in "/". Without a home site (the build's
// TOLVO_HOME_SITE, empty unless set) the players load no page and the catalogue is not updated.
struct TVideoSites {
    QString HomeSite = DefaultHomeSite();
    QString VideoSite = QStringLiteral("https://www.youtube.com/");
};

// Set on the main thread at start-up (and by tests); read from any thread. Guarded by one mutex.
void SetVideoSites(const TVideoSites& Sites);
TVideoSites VideoSites();
// Restores the defaults (tests).
void ResetVideoSites();

// The home site's document Path (e.g. "tolvo/Youtube_v5.html").
QString HomeSiteURL(const QString& Path);
// The video site's page Path (e.g. "channel/UC…/live").
QString VideoSiteURL(const QString& Path);
// An address of the public video site (as the Video options carry them) moved onto the configured
// video site; any other address is returned as it is.
QString RebaseVideoSiteURL(const QString& URL);
