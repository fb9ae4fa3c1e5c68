/*
 * Keeps the base address of the location look-up site in a file-local copy and builds, sends and
 * reads the ground mesh query against it. SetLocationServices must run before GetMeshInfo if a
 * non-default site is wanted, because GetMeshInfo reads that copy. GetMeshInfo chains MeshInfoURL,
 * a blocking fetch and ParseMeshInfo, and it turns a thrown exception into a logged "error".
 */
#include "LocationLookup.h"

#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/StrUtils.h"

#include <cmath>
#include <exception>

namespace {

TLocationServices Services; // main thread

} // namespace

void SetLocationServices(const TLocationServices& Value) {
    Services = Value;
    if (!Services.JShisSite.isEmpty() && !Services.JShisSite.endsWith(u'/')) Services.JShisSite += u'/';
}

TLocationServices LocationServices() {
    return Services;
}

QString MeshInfoURL(const QString& Site, double Lat, double Lon, int Version) {
    // NaN coordinates fail every comparison, so they also give the empty string, and GetMeshInfo
    // then returns it without sending a request.
    if (!(Lat >= 20 && Lat <= 46 && Lon >= 122 && Lon <= 154) || Version < 1 || Version > 3) return {};
    // Longitude comes first in the position. 'g' with 7 significant digits turns 139.691706 into
    // "139.6917".
    return Site + QStringLiteral("map/api/sstrct/V%1/meshinfo.gml?position=%2,%3&epsg=4326")
                      .arg(Version)
                      .arg(QString::number(Lon, 'g', 7), QString::number(Lat, 'g', 7));
}

QString ParseMeshInfo(const QString& Body) {
    const QString open = QStringLiteral("<jshis:ARV>");
    const QString close = QStringLiteral("</jshis:ARV>");
    const qsizetype start = Body.indexOf(open);
    if (start < 0) return QStringLiteral("error");
    // The search for the closing tag starts after the opening one, so a closing tag earlier in the
    // body is never paired with it.
    const qsizetype end = Body.indexOf(close, start + open.size());
    if (end < 0) return QStringLiteral("error");
    const QString value = Body.mid(start + open.size(), end - start - open.size()).trimmed();
    // The row takes a number; anything else (markup, a huge text) is no answer.
    bool ok = false;
    const double number = value.toDouble(&ok);
    // An overflowing value such as "1e400" is turned away here.
    if (!ok || !std::isfinite(number) || value.size() > 24) return QStringLiteral("error");
    return value;
}

QString GetMeshInfo(float Lat, float Lon, int Version) {
    const QString url = MeshInfoURL(Services.JShisSite, Lat, Lon, Version);
    if (url.isEmpty()) return {};
    try {
        return ParseMeshInfo(GetDataFromSiteNormal(url));
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.GetMeshInfo"), QString::fromLocal8Bit(E.what()));
        return QStringLiteral("error");
    }
}

QString CleanAddressAnswer(const QString& Answer) {
    QString rest = Answer;
    CutToken(rest, QStringLiteral(" "));
    return rest.remove(QStringLiteral("日本、"));
}

