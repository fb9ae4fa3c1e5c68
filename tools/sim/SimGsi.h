#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace httplib {
class Server;
}

// The map services of the location picker, as GSI (国土地理院) and J-SHIS (NIED) answer them: the
// standard tiles, the address search, the reverse geocoder with its table of municipality codes
// (muni.js), and J-SHIS's surface-mesh query. Places are the municipalities of the CityPos table, so
// every answer is one the program's own tables know. Answers are built on the server's threads from
// data fixed at construction.
class TSimGsi final {
public:
    struct TPlace {
        int MuniCode = 0;  // five-digit municipality code, as a number (GSI drops the leading zero)
        QString Pref;      // 東京都
        QString City;      // 新宿区, or 仙台市 with Ward 青葉区
        QString Ward;
        double Latitude = 0;
        double Longitude = 0;
    };

    // TilesDown: every tile is answered 503 (GSI unreachable while the home site is there).
    explicit TSimGsi(bool TilesDown = false);

    void Install(httplib::Server& Server);

    // The answers, also for tests.
    QByteArray AddressSearch(const QString& Query) const;          // GeoJSON features, "[]" when none
    QByteArray ReverseGeocode(double Latitude, double Longitude) const; // {"results": {...}}
    QByteArray MuniTable() const;                                   // muni.js
    static QByteArray MeshInfo(double Latitude, double Longitude);  // meshinfo.gml
    // The amplification factor J-SHIS answers for a point (two decimals).
    static double AmpFactorAt(double Latitude, double Longitude);
    static QByteArray Tile(int Z, int X, int Y);                     // a 256 x 256 PNG
    const std::vector<TPlace>& Places() const { return FPlaces; }

private:
    std::vector<TPlace> FPlaces;
    bool FTilesDown = false;
};
