/*
 * Stands in for GSI's map tiles, address search, reverse geocoder and municipality table, and for
 * the surface-mesh query, on an httplib server. The constructor reads place rows from the CityPos
 * resource into FPlaces, which the address, reverse and table answers search. Tiles and mesh info
 * are computed from the request alone. Install registers one handler per path; the handlers
 * capture this, so the object has to outlive the server's use of them.
 */
#include "SimGsi.h"

#include "core/Folders.h"

#include <httplib.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// The tile zoom may have up to 2 digits and x and y up to 7; Install reads the three captured
// groups.
const char* const TilePath = R"(/xyz/std/(\d{1,2})/(\d{1,7})/(\d{1,7})\.png)";
const char* const AddressSearchPath = "/address-search/AddressSearch";
const char* const ReversePath = "/reverse-geocoder/LonLatToAddress";
const char* const MuniPath = "/js/muni.js";
const char* const MeshInfoPath = R"(/map/api/sstrct/V([1-3])/meshinfo\.gml)";

// Every answer given through here has status 200.
void SetBody(httplib::Response& Res, const QByteArray& Body, const char* Type) {
    Res.status = 200;
    Res.set_content(Body.constData(), static_cast<std::size_t>(Body.size()), Type);
    // The map page on the home site reads these from another origin, as GSI allows.
    Res.set_header("Access-Control-Allow-Origin", "*");
}

// The result is always in [0, 1); -0.25 gives 0.75.
double Fraction(double Value) {
    return Value - std::floor(Value);
}

// A stable pseudo-random value 0..1 for a point.
double Noise(double Latitude, double Longitude) {
    // Both AmpFactorAt and MeshInfo take the AVS from this value, so for a given point the two
    // answers agree.
    return Fraction(std::sin(Latitude * 12.9898 + Longitude * 78.233) * 43758.5453);
}

// Ideographic as well as ASCII spaces are removed, so "東京都 千代田区" matches a key written without the
// space.
QString Compact(QString Text) {
    Text.remove(u' ');
    Text.remove(QChar(0x3000));
    return Text;
}

} // namespace

TSimGsi::TSimGsi(bool TilesDown)
    : FTilesDown(TilesDown) {
    // CityPos rows: code with check digit, prefecture, city, ward, latitude, longitude.
    const std::unique_ptr<QStringList> lines = LoadSListFromResource(QStringLiteral("CityPos"));
    // Without the resource there are no places: address searches answer "[]", reverse lookups "{}"
    // and the table has no rows.
    if (!lines) return;
    for (const QString& raw : *lines) {
        QString line = raw.trimmed();
        // The byte-order mark is stripped so that the first row's code field still has its six
        // characters.
        if (line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        const QStringList f = line.split(u',');
        // The code field must have six characters; its first five are kept as MuniCode, so
        // "131016" gives 13101.
        if (f.size() < 6 || f[0].size() != 6) continue;
        TPlace place;
        bool codeOk = false, latOk = false, lonOk = false;
        place.MuniCode = f[0].left(5).toInt(&codeOk);
        place.Pref = f[1];
        place.City = f[2];
        place.Ward = f[3];
        place.Latitude = f[4].toDouble(&latOk);
        place.Longitude = f[5].toDouble(&lonOk);
        if (!codeOk || !latOk || !lonOk || place.City.isEmpty()) continue;
        FPlaces.push_back(place);
    }
    // A designated city's own row (no ward) is not a place of its own: its wards are.
    QSet<QString> wardCities;
    // The key joins prefecture and city, so cities of the same name in different prefectures stay
    // apart.
    for (const TPlace& place : FPlaces)
        if (!place.Ward.isEmpty()) wardCities.insert(place.Pref + place.City);
    std::erase_if(FPlaces, [&](const TPlace& P) { return P.Ward.isEmpty() && wardCities.contains(P.Pref + P.City); });
}

QByteArray TSimGsi::AddressSearch(const QString& Query) const {
    const QString q = Compact(Query);
    const TPlace* best = nullptr;
    qsizetype bestLength = 0;
    QString rest;
    for (const TPlace& place : FPlaces) {
        const QString full = place.Pref + place.City + place.Ward;
        for (const QString& key : {full, place.City + place.Ward}) {
            // This is a longest-prefix match over the full name and the name without the
            // prefecture. The strict > keeps the earlier place on a tie, and the unmatched tail of
            // the query is appended to the title.
            if (key.size() > bestLength && q.startsWith(key)) {
                best = &place;
                bestLength = key.size();
                rest = q.mid(key.size());
            }
        }
    }
    QJsonArray features;
    if (best) {
        // The coordinates are longitude first, then latitude.
        QJsonObject geometry{{QStringLiteral("coordinates"), QJsonArray{best->Longitude, best->Latitude}},
                             {QStringLiteral("type"), QStringLiteral("Point")}};
        QJsonObject properties{{QStringLiteral("addressCode"), QString()},
                               {QStringLiteral("title"), best->Pref + best->City + best->Ward + rest}};
        features.append(QJsonObject{{QStringLiteral("geometry"), geometry},
                                    {QStringLiteral("type"), QStringLiteral("Feature")},
                                    {QStringLiteral("properties"), properties}});
    }
    return QJsonDocument(features).toJson(QJsonDocument::Compact);
}

QByteArray TSimGsi::ReverseGeocode(double Latitude, double Longitude) const {
    const TPlace* nearest = nullptr;
    double bestDistance = std::numeric_limits<double>::max();
    // The longitude difference is scaled by cos(latitude), which makes the squared distance
    // roughly isotropic in degrees.
    const double c = std::cos(Latitude * 3.14159265358979323846 / 180.0);
    for (const TPlace& place : FPlaces) {
        const double dy = place.Latitude - Latitude;
        const double dx = (place.Longitude - Longitude) * c;
        const double d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            nearest = &place;
        }
    }
    // Far out at sea GSI answers nothing.
    if (!nearest || bestDistance > 0.5 * 0.5) return QByteArrayLiteral("{}");
    const QJsonObject results{{QStringLiteral("muniCd"), QString::number(nearest->MuniCode)},
                              {QStringLiteral("lv01Nm"), QStringLiteral("−")}};
    return QJsonDocument(QJsonObject{{QStringLiteral("results"), results}}).toJson(QJsonDocument::Compact);
}

QByteArray TSimGsi::MuniTable() const {
    QString text = QStringLiteral("var GSI = window.GSI || {};\nGSI.MUNI_ARRAY = {};\n");
    for (const TPlace& place : FPlaces) {
        const QString name = place.Ward.isEmpty() ? place.City : place.City + QChar(0x3000) + place.Ward;
        // Each value reads "prefecture code,prefecture,code,name", with the prefecture code as
        // MuniCode/1000: 13101 gives 13.
        text += QStringLiteral("GSI.MUNI_ARRAY[\"%1\"] = '%2,%3,%1,%4';\n")
                    .arg(place.MuniCode)
                    .arg(place.MuniCode / 1000)
                    .arg(place.Pref, name);
    }
    return text.toUtf8();
}

double TSimGsi::AmpFactorAt(double Latitude, double Longitude) {
    // Shear-wave velocity of the top 30 m between 200 and 600 m/s, and the amplification that goes
    // with it (log ARV = 2.367 - 0.852 log AVS30).
    const double avs = 200 + 400 * Noise(Latitude, Longitude);
    // The factor is rounded to hundredths, matching the two decimals MeshInfo prints.
    return std::round(std::pow(10.0, 2.367 - 0.852 * std::log10(avs)) * 100) / 100;
}

QByteArray TSimGsi::MeshInfo(double Latitude, double Longitude) {
    // The third-level mesh code of the point.
    const double a = Latitude * 1.5;
    const int p = static_cast<int>(std::floor(a));
    const int u = static_cast<int>(std::floor(Longitude - 100));
    const int q = static_cast<int>(std::floor((a - p) * 8));
    const int v = static_cast<int>(std::floor((Longitude - 100 - u) * 8));
    const int r = static_cast<int>(std::floor(((a - p) * 8 - q) * 10));
    const int w = static_cast<int>(std::floor(((Longitude - 100 - u) * 8 - v) * 10));
    const QString mesh = QStringLiteral("%1%2%3%4%5%6").arg(p).arg(u).arg(q).arg(v).arg(r).arg(w);
    const double avs = 200 + 400 * Noise(Latitude, Longitude);
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml\" "
                       "xmlns:jshis=\"http://www.j-shis.bosai.go.jp/map/api/sstrct/V3\">\n"
                       "<gml:featureMember>\n<jshis:SurfaceMesh>\n"
                       "<jshis:meshCode>%1</jshis:meshCode>\n<jshis:JCODE>%2</jshis:JCODE>\n"
                       "<jshis:AVS>%3</jshis:AVS>\n<jshis:ARV>%4</jshis:ARV>\n"
                       "</jshis:SurfaceMesh>\n</gml:featureMember>\n</gml:FeatureCollection>\n")
            .arg(mesh)
            .arg(1 + static_cast<int>(Noise(Longitude, Latitude) * 24))
            .arg(static_cast<int>(avs))
            .arg(AmpFactorAt(Latitude, Longitude), 0, 'f', 2);
    return text.toUtf8();
}

QByteArray TSimGsi::Tile(int Z, int X, int Y) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor(0xF2, 0xEF, 0xE9));
    QPainter painter(&tile);
    painter.setPen(QColor(0xD0, 0xCC, 0xC4));
    // Grid lines every 64 pixels.
    for (int i = 0; i < 256; i += 64) {
        painter.drawLine(i, 0, i, 255);
        painter.drawLine(0, i, 255, i);
    }
    // A road-like stripe that changes with the tile, so neighbouring tiles can be told apart.
    painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 6));
    // The stripe offset for z = 5, x = 28, y = 12 is (1036 + 636 + 55) % 256 = 191.
    const int offset = (X * 37 + Y * 53 + Z * 11) % 256;
    painter.drawLine(0, offset, 255, 255 - offset);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return png;
}

void TSimGsi::Install(httplib::Server& Server) {
    Server.Get(TilePath, [this](const httplib::Request& Req, httplib::Response& Res) {
        // When the tiles are down, the answer is 503 with no body.
        if (FTilesDown) {
            Res.status = 503;
            return;
        }
        const int z = std::stoi(Req.matches[1].str());
        const int x = std::stoi(Req.matches[2].str());
        const int y = std::stoi(Req.matches[3].str());
        // The zoom test comes first, so 1 << z is only evaluated for z up to 18; x and y past 2^z
        // - 1 get 404.
        if (z > 18 || x >= (1 << z) || y >= (1 << z)) {
            Res.status = 404;
            return;
        }
        SetBody(Res, Tile(z, x, y), "image/png");
    });
    Server.Get(AddressSearchPath, [this](const httplib::Request& Req, httplib::Response& Res) {
        SetBody(Res, AddressSearch(QString::fromStdString(Req.get_param_value("q"))), "application/json");
    });
    Server.Get(ReversePath, [this](const httplib::Request& Req, httplib::Response& Res) {
        bool latOk = false, lonOk = false;
        const double lat = QString::fromStdString(Req.get_param_value("lat")).toDouble(&latOk);
        const double lon = QString::fromStdString(Req.get_param_value("lon")).toDouble(&lonOk);
        // A missing or unparsable lat or lon gets "{}" rather than an error status.
        SetBody(Res, latOk && lonOk ? ReverseGeocode(lat, lon) : QByteArrayLiteral("{}"), "application/json");
    });
    Server.Get(MuniPath, [this](const httplib::Request&, httplib::Response& Res) {
        SetBody(Res, MuniTable(), "application/javascript; charset=utf-8");
    });
    Server.Get(MeshInfoPath, [](const httplib::Request& Req, httplib::Response& Res) {
        // The position is "longitude,latitude"; anything other than exactly two numbers gets 400.
        const QStringList position = QString::fromStdString(Req.get_param_value("position")).split(u',');
        bool lonOk = false, latOk = false;
        const double lon = position.value(0).toDouble(&lonOk);
        const double lat = position.value(1).toDouble(&latOk);
        if (position.size() != 2 || !lonOk || !latOk) {
            Res.status = 400;
            return;
        }
        SetBody(Res, MeshInfo(lat, lon), "application/xml; charset=utf-8");
    });
}
