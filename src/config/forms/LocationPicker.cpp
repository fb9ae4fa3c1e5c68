/*
 * Drives the options window's embedded map. ShowMap creates a script gate and a browser inside the
 * given area, and from then on each button call goes through FRunner, which hands a script to the
 * page and may pass its text answer to a callback. The page calls back into MapLoaded, PosChanged
 * and getAddress; MapLoaded sends a locally drawn base map and moves the map to the grid's
 * coordinates, once per picker. Answers reach the form only through the THost callbacks.
 * UseScriptRunner installs a runner without any browser, and every call then goes to it the same
 * way.
 */
#include "LocationPicker.h"

#include "config/Options.h"
#include "core/Log.h"
#include "map/MapLayer.h"
#include "video/VideoSites.h"
#include "video/WebEngineSetup.h"

#include <QBuffer>
#include <QImage>
#include <QLayout>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <cmath>
#include <exception>

namespace {

constexpr int GateTag = 9;
const QString PagePath = QStringLiteral("tolvo/GoogleMaps_v5.html");

QString ExceptionText(const std::exception& E) {
    return QString::fromLocal8Bit(E.what());
}

// A text for a script literal in double quotes.
QString Quoted(const QString& Text) {
    // Backslashes are escaped first so that the backslashes added for quotes and line breaks are
    // not doubled again; a"b comes out as "a\"b" with the outer quotes.
    QString out = Text;
    out.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'"', QStringLiteral("\\\""))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return u'"' + out + u'"';
}

// The corners of the base map (960 x 970, the monitor's Mercator projection): the inverse of
// LatLonToMonitorPoint at the image's edges.
struct TMapCorners {
    double South, West, North, East;
};
// Y grows downward and MercScale is negative, so latitude(Height) gives the south edge and
// latitude(0) the north edge. Longitude is linear in X: West = 135.57 + (0 − 480) / 34.765745 ≈
// 121.76, and for Width 960 East ≈ 149.38.
TMapCorners BaseMapCorners(int Width, int Height) {
    constexpr double CentreLongitude = 135.57;
    constexpr double CentreLatitudeRad = 0.62308254225;
    constexpr double Scale = 34.765745;
    constexpr double CentreX = 480.0;
    constexpr double MercScale = -1996.439536;
    constexpr double CentreY = 485.0;
    const double centreMerc = std::asinh(std::tan(CentreLatitudeRad));
    const auto latitude = [&](double Y) {
        const double merc = (Y + 2 - CentreY) / MercScale + centreMerc;
        return std::atan(std::sinh(merc)) * 180.0 / 3.14159265358979323846;
    };
    return {latitude(Height), CentreLongitude + (0 - CentreX) / Scale, latitude(0),
            CentreLongitude + (Width - CentreX) / Scale};
}

} // namespace

QString LocationPageURL() {
    if (VideoSites().HomeSite.isEmpty()) return {};
    return HomeSiteURL(PagePath);
}

TLocationPicker::TLocationPicker(THost Host, QObject* Parent)
    : QObject(Parent)
    , FHost(std::move(Host)) {}

// FBrowser is a QPointer, so if Area already destroyed the view, data() is null and the delete
// does nothing; FGate is released only after this body.
TLocationPicker::~TLocationPicker() {
    // The view shows the gate's page: it goes first.
    delete FBrowser.data();
}

bool TLocationPicker::ShowMap(QWidget* Area) {
    try {
        // A shown map or an installed runner makes a second click a no-op that still reports
        // success, so no second browser is created.
        if (FRunner) return true;
        const QString url = LocationPageURL();
        if (url.isEmpty()) {
            AddLog(TLogType::ltInfo, QStringLiteral("TOptionsForm.Button1Click"),
                   QStringLiteral("no home site: the map page cannot be shown"));
            return false;
        }
        if (!WebEngineUsable()) {
            AddLog(TLogType::ltInfo, QStringLiteral("TOptionsForm.Button1Click"),
                   QStringLiteral("web pages are off: the map page cannot be shown"));
            return false;
        }
        FScriptGateBusy = false;
        FAreaCode = std::make_unique<TAreaCodeLocation>();
        // The gate must exist before the view because the view is given the gate's page; the
        // runner below holds a raw pointer into FGate, which lives as long as the picker.
        FGate = std::make_unique<TSimpleGate>(this, nullptr, QStringLiteral("appcal"), GateTag);
        FBrowser = new QWebEngineView(Area);
        FBrowser->setObjectName(QStringLiteral("LocationBrowser"));
        FBrowser->setPage(FGate->Page());
        if (Area->layout()) Area->layout()->addWidget(FBrowser);
        FRunner = [gate = FGate.get()](const QString& Script, TResultProc Answer) {
            gate->CallScript(Script, std::move(Answer));
        };
        FBrowser->load(QUrl(url));
        return true;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.Button1Click"), ExceptionText(E));
        return false;
    }
}

void TLocationPicker::UseScriptRunner(TScriptRunner Runner) {
    FRunner = std::move(Runner);
    FAreaCode = std::make_unique<TAreaCodeLocation>();
}

bool TLocationPicker::CallScript(const QString& Script, TResultProc Answer, const QString& Source,
                                 bool CheckBusy) {
    // The busy flag is true only while FRunner runs, so a checked call issued from inside another
    // call's runner is refused; calls made for the page pass CheckBusy false and are not refused
    // by it.
    if (!FRunner || (CheckBusy && FScriptGateBusy)) return false;
    try {
        FScriptGateBusy = true;
        FRunner(Script, std::move(Answer));
        FScriptGateBusy = false;
        return true;
    } catch (const std::exception& E) {
        FScriptGateBusy = false;
        AddErrorLog(Source, ExceptionText(E));
        return false;
    }
}

void TLocationPicker::TakeAddressAnswer(const QString& Answer) {
    // An empty answer leaves the address box as it was.
    if (Answer.isEmpty()) return;
    const QString address = CleanAddressAnswer(Answer);
    if (FHost.SetAddress) FHost.SetAddress(address);
}

void TLocationPicker::SearchAddress() {
    const QString text = FHost.Address ? FHost.Address().trimmed() : QString();
    if (text.isEmpty()) return;
    // Quoting keeps the address from breaking the literal: 港区"a becomes codeAddress("港区\"a").
    CallScript(QStringLiteral("codeAddress(%1)").arg(Quoted(text)), {},
               QStringLiteral("TOptionsForm.SearchEditButton1Click"), true);
}

void TLocationPicker::RequestAddress() {
    CallScript(
        QStringLiteral("codeLatLng()"), [this](const QString& Answer) { TakeAddressAnswer(Answer); },
        QStringLiteral("TOptionsForm.SpeedButton3Click"), true);
}

void TLocationPicker::CenterMarker() {
    CallScript(QStringLiteral("centerMarker()"), {}, QStringLiteral("TOptionsForm.SpeedButton4Click"), true);
}

void TLocationPicker::CenterMap() {
    CallScript(QStringLiteral("setMapCenterToMarkerCenter()"), {},
               QStringLiteral("TOptionsForm.SpeedButton20Click"), true);
}

bool TLocationPicker::GetInfo() {
    try {
        const QString address = FHost.Address ? FHost.Address().trimmed() : QString();
        // FAreaCode is created only by ShowMap or UseScriptRunner, so without either nothing is
        // written and false is returned.
        if (address.isEmpty() || !FRunner || !FAreaCode) return false;
        FAreaCode->SetAddress(address);
        FHost.SetCell(2, FAreaCode->AreaName());
        FHost.SetCell(3, FAreaCode->AreaCode());
        FHost.SetCell(4, FAreaCode->PrefName());
        FHost.SetCell(5, FAreaCode->CityName());
        bool latOk = false, lonOk = false;
        const float lat = FHost.Cell(0).trimmed().toFloat(&latOk);
        const float lon = FHost.Cell(1).trimmed().toFloat(&lonOk);
        // Row 6 is cleared when either row 0 or row 1 fails to parse, so a stale value cannot stay
        // beside new coordinates.
        FHost.SetCell(6, latOk && lonOk ? GetMeshInfo(lat, lon, 3) : QString());
        if (FHost.Changed) FHost.Changed();
        return true;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.SpeedButton5Click"), ExceptionText(E));
        return false;
    }
}

void TLocationPicker::ScriptLoaded() {}

void TLocationPicker::MapLoaded() {
    // A repeated load signal from the page does not resend the base map or move the map again.
    if (FMapLoaded) return;
    FMapLoaded = true;
    SendOfflineBaseMap();
    // Rows 0 and 1 go in unquoted, as script numbers; the base map is sent before the map is
    // moved.
    CallScript(QStringLiteral("gotoHere(%1,%2)").arg(FHost.Cell(0).trimmed(), FHost.Cell(1).trimmed()), {},
               QStringLiteral("TOptionsForm.MapLoaded"), false);
}

void TLocationPicker::PosChanged(const QString& Lat, const QString& Lon) {
    // A half-filled position is ignored, so both rows always change together.
    if (Lat.isEmpty() || Lon.isEmpty()) return;
    FHost.SetCell(0, Lat);
    FHost.SetCell(1, Lon);
}

void TLocationPicker::getAddress() {
    CallScript(
        QStringLiteral("getAddressAfter()"), [this](const QString& Answer) { TakeAddressAnswer(Answer); },
        QStringLiteral("TOptionsForm.getAddress"), false);
}

void TLocationPicker::SendOfflineBaseMap() {
    try {
        // Any failure here (no options, no image, a failed PNG encode) simply sends nothing, and
        // the page keeps its own tiles.
        if (!Options) return;
        QImage map;
        if (!MakeMap(DrawMapRecOf(*Options->FOptionsJapanMap), map) || map.isNull()) return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!map.save(&buffer, "PNG")) return;
        const TMapCorners c = BaseMapCorners(map.width(), map.height());
        // The PNG is sent as a base64 data URL followed by the south, west, north and east edges
        // with six decimals each.
        CallScript(QStringLiteral("setOfflineBaseMap(\"data:image/png;base64,%1\",%2,%3,%4,%5)")
                       .arg(QString::fromLatin1(png.toBase64()))
                       .arg(c.South, 0, 'f', 6)
                       .arg(c.West, 0, 'f', 6)
                       .arg(c.North, 0, 'f', 6)
                       .arg(c.East, 0, 'f', 6),
                   {}, QStringLiteral("TOptionsForm.MapLoaded"), false);
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TOptionsForm.MapLoaded"), ExceptionText(E));
    }
}
