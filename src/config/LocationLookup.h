#pragma once

#include <QString>

// Where the location look-ups go besides the home site's map page: the J-SHIS map service (NIED) that
// answers the ground amplification of a point. A deployment value; tests and --jshis-site point it at
// tolvo-sim. Main thread.
struct TLocationServices {
    QString JShisSite = QStringLiteral("https://www.j-shis.bosai.go.jp/");
};
void SetLocationServices(const TLocationServices& Services);
TLocationServices LocationServices();

// The J-SHIS query of the surface mesh at a point; empty outside 20..46 N, 122..154 E or for a
// version other than 1..3. Pure function.
QString MeshInfoURL(const QString& Site, double Lat, double Lon, int Version);
// The amplification factor (the text of the first jshis:ARV element) of a J-SHIS mesh answer, or
// "error" when the answer has none or something else than a number there. Pure function: the answer is
// outside input.
QString ParseMeshInfo(const QString& Body);
// Asks J-SHIS (blocking, on the calling thread): "" out of range, "error" when the service had no
// answer to read.
QString GetMeshInfo(float Lat, float Lon, int Version);
// The map page's address answer for the address box: the first blank-separated word (a code) dropped
// and every "日本、" removed. Pure function.
QString CleanAddressAnswer(const QString& Answer);
