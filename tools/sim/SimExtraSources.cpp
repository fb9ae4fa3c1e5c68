/*
 * Renders the Hi-net latest-hypocentre page and the received-data lines of a SignalNow receiver
 * log from simulated events and EEW reports. SimWarnedAreas applies the model's attenuation and
 * intensity functions to the area points to pick the areas forecast 4 or more, and
 * SimSignalNowLine appends those codes to warning lines; each function takes all its input as
 * arguments.
 */
#include "SimExtraSources.h"

#include "SimModel.h"

#include "core/DateTimeUtils.h"
#include "core/Geodesy.h"

#include <QStringEncoder>

#include <algorithm>
#include <cmath>

namespace {

// An intensity of 3.5 or more counts as class 4 or higher.
constexpr double WarnedIntensity = 3.5; // forecast 4 or more
// One site amplification for every area, applied to the base-rock PGV.
constexpr double AreaSiteAmp = 1.4;

// The value is zero-padded to Width but never cut: Digits(7, 3) is "007", while 1234 stays "1234".
QString Digits(long long Value, int Width) {
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}

} // namespace

QByteArray SimHinetPage(const TSimHinetEvent* Event) {
    QString body;
    if (Event) {
        auto row = [](const char* Label, const QString& Value) {
            return QStringLiteral("    <tr>\r\n      <td class=\"td2\">") + QString::fromUtf8(Label) +
                   QStringLiteral("</td>\r\n      <td class=\"td3\">") + Value +
                   QStringLiteral("</td>\r\n    </tr>\r\n");
        };
        const TDateTimeParts p = DecodeDateTime(Event->Origin);
        // The page shows hundredths of a second: 456 ms becomes ".45".
        const QString origin = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Event->Origin) + u'.' +
                               Digits(p.MSec / 10, 2);
        body = QStringLiteral(
                   "  <h2>最新の自動処理震源</h2>\r\n  <table class=\"hypo\" summary=\"最新の震源\">\r\n") +
               row("震源地", Event->Region) + row("震源時", origin) +
               row("震央緯度", QString::number(Event->Latitude, 'f', 3) + u'N') +
               row("震央経度", QString::number(Event->Longitude, 'f', 3) + u'E') +
               row("震源深さ", QString::number(Event->Depth, 'f', 1) + QStringLiteral("km")) +
               row("マグニチュード", QString::number(Event->Magnitude, 'f', 1)) +
               QStringLiteral("  </table>\r\n");
    } else {
        body = QStringLiteral("  <p>現在表示できる自動処理震源はありません。</p>\r\n");
    }
    const QString page =
        QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
            "<html lang=\"ja\">\r\n<head>\r\n"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">\r\n"
            "<title>高感度地震観測網 Hi-net</title>\r\n</head>\r\n<body>\r\n<div id=\"main\">\r\n") +
        body + QStringLiteral("</div>\r\n</body>\r\n</html>\r\n");
    // The bytes are encoded to match the EUC-JP charset that the page's meta tag declares; lines
    // end in CRLF throughout.
    QStringEncoder encoder("EUC-JP");
    return encoder.encode(page);
}

QString SimWarnedAreas(const TSimEEWReport& Report, const std::vector<TAreaCode>& Areas) {
    QString codes;
    const TPointF epicentre{static_cast<float>(Report.Longitude), static_cast<float>(Report.Latitude)};
    for (const TAreaCode& area : Areas) {
        // The distance runs from the announced epicentre and depth to each area's representative
        // point.
        const double x = DistanceBetween(epicentre, Report.Depth, area.LatLon);
        const double intensity =
            SimIntensityOfPGV(SimBaseRockPGV(x, Report.Depth, Report.Magnitude) * AreaSiteAmp);
        // Only codes 0 to 999 fit the three-digit field, so others are skipped; the codes 301 and
        // 311 join as "301311".
        if (intensity >= WarnedIntensity && area.Code >= 0 && area.Code < 1000) codes += Digits(area.Code, 3);
    }
    return codes;
}

QString SimSignalNowLine(const TSimEEWReport& Report, TDateTime Issue, TDateTime Origin,
                         const QString& ReportID, const QString& WarnedAreas) {
    // A cancel gives 0139, the first report gives 0135 and every later one gives 0136.
    const QString code = Report.IsCancel        ? QStringLiteral("0139")
                         : Report.ReportNo <= 1 ? QStringLiteral("0135")
                                                : QStringLiteral("0136");
    const QString yymmdd = QStringLiteral("yymmddhhnnss");
    // The report number keeps its last two digits: 3 gives "03" and 101 gives "01".
    QString data = code + QStringLiteral("00") + FormatDateTime(yymmdd, Issue) +
                   FormatDateTime(yymmdd, Origin) + QStringLiteral("ND") + ReportID +
                   (Report.IsFinal ? u'9' : u'0') + Digits(Report.ReportNo % 100, 2);
    if (Report.IsCancel) {
        // A withdrawn event has no position, depth, magnitude or accuracy.
        data += u'N' + QString(3, u'/') + u'E' + QString(4, u'/') + QString(3 + 2 + 5, u'/');
    } else {
        // 38.1°N gives "381", 142.9°E gives "1429", 24 km gives "024" and M7.2 gives "72".
        data += u'N' + Digits(std::lround(Report.Latitude * 10), 3) + u'E' +
                Digits(std::lround(Report.Longitude * 10), 4) + Digits(std::clamp(Report.Depth, 0, 999), 3) +
                Digits(std::clamp<long>(std::lround(Report.Magnitude * 10), 0, 99), 2) +
                QStringLiteral("33311");
        // Warned areas go only on territory-method lines once a warning is out.
        if (code == QStringLiteral("0136") && Report.IsAlert) data += WarnedAreas;
    }
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Issue) + QStringLiteral(" データ受信: ") +
           data;
}
