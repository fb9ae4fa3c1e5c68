#pragma once

#include <QByteArray>
#include <QString>

// The weather service's "onebox" page for a place, as tolvo-sim serves it: the current hour's row of
// the hourly list with its weather icon, rain, temperature and wind with its direction icon. The
// values follow from the place and the hour, so the same request gives the same page. Icons are
// addressed on SiteURL (the simulator itself, "http://127.0.0.1:PORT/").
QByteArray SimWeatherPage(double Latitude, double Longitude, int Hour, const QString& SiteURL);
// A weather icon (152 x 112 PNG) for an icon code such as 100 (sun) or 300 (rain); empty for a code
// that is not one of the service's.
QByteArray SimWeatherIcon(int Code);
