#pragma once

#include <QString>

// The application's home site (version page, news file, player and map pages), ending in "/". The
// environment variable TOLVO_HOME_SITE overrides the built-in address (tolvo-sim in tests).
QString HomeSiteURL();
// A document under the site's folder "tolvo/", for example "tolvo/Topics.dat".
QString HomeSiteDocument(const QString& Path);
