#pragma once

#include <QString>

// The application's home site (version page, news file, player and map pages), ending in "/": the
// address given on the command line (--home-site), else the environment variable TOLVO_HOME_SITE,
// else the built-in address. Any thread.
QString HomeSiteURL();
// The command line's home site (main thread, at start-up; empty restores the default).
void SetHomeSiteURL(const QString& URL);
// A document under the site's folder "tolvo/", for example "tolvo/Topics.dat".
QString HomeSiteDocument(const QString& Path);
