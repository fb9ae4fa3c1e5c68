/*
 * Two commands over the EEW code. eew-parse reads one saved service answer, tells a no-report
 * answer from a parse failure, applies the same rejection rule as retrieval and prints the record.
 * estimate reads flag and value pairs, computes P and S travel times from the loaded table and the
 * estimated intensity at the site, and prints them on one line.
 */
#include "CliCommands.h"

#include "eew/EEWJson.h"
#include "eew/Sojihyo.h"

#include "core/DateParse.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>

// Exit codes: 2 for bad usage or an unreadable file, 1 for a parse error or a rejected report, 0
// when a report or "no report" was printed.
int RunEEWParse(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1) {
        Err << "usage: tolvo-cli eew-parse FILE.json\n";
        return 2;
    }
    QFile file(Args.first());
    if (!file.open(QIODevice::ReadOnly)) {
        Err << "tolvo-cli: cannot read " << Args.first() << '\n';
        return 2;
    }
    const QString text = QString::fromUtf8(file.readAll());
    if (IsNoReportAnswer(text)) {
        Out << "no report\n";
        return 0;
    }
    QString error;
    std::unique_ptr<TEEWRec> rec = ParseEEWJson(text, LoadEpicenterList(), false, &error);
    // A null record with no error message counts as an answer without a report, not as a failure.
    if (!rec) {
        if (error.isEmpty()) {
            Out << "no report\n";
            return 0;
        }
        Out << "error: " << error << '\n';
        return 1;
    }
    // The retrieval thread would drop these too; only the report's age depends on the clock.
    const QString reason = EEWRejectReason(*rec, rec->ReportTime, 1);
    if (!reason.isEmpty()) {
        Out << "error: " << reason << '\n';
        return 1;
    }
    // The service's files are named after the requested second, which the report carries.
    rec->DateTime = StrToDateTimeEx(QFileInfo(file.fileName()).completeBaseName());
    // The date-time comes from the file name without its last extension, so the saved file must
    // keep the service's name.
    Out << rec->ToString();
    return 0;
}

int RunEstimate(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    static const char* const Usage = "usage: tolvo-cli estimate --lat LAT --lon LON --depth KM --mag M "
                                     "--site-lat LAT --site-lon LON [--amp A]\n";
    // --amp is seeded with 1.44 so it is optional; the six required flags have no entry until
    // given.
    std::map<QString, double> values{{QStringLiteral("--amp"), 1.44}};
    // Arguments are read strictly in pairs: "--lat 35 --lon" fails on --lon because it has no
    // value, a stray value is taken as a name and rejected, and a repeated flag keeps its last
    // value.
    for (int i = 0; i < Args.size(); i += 2) {
        bool ok = false;
        const double value = i + 1 < Args.size() ? Args[i + 1].toDouble(&ok) : 0;
        const QString name = Args[i];
        const bool known = name == u"--lat" || name == u"--lon" || name == u"--depth" || name == u"--mag" ||
                           name == u"--site-lat" || name == u"--site-lon" || name == u"--amp";
        // Non-finite values are refused even when they parse as numbers.
        if (!known || !ok || !std::isfinite(value)) {
            Err << "tolvo-cli estimate: bad or missing value for " << name << '\n' << Usage;
            return 2;
        }
        values[name] = value;
    }
    for (const char* required : {"--lat", "--lon", "--depth", "--mag", "--site-lat", "--site-lon"}) {
        if (!values.count(QString::fromLatin1(required))) {
            Err << "tolvo-cli estimate: " << required << " is missing\n" << Usage;
            return 2;
        }
    }
    // The point is built with longitude as x and latitude as y.
    auto point = [&values](const char* Lon, const char* Lat) {
        return TPointF{static_cast<float>(values[QString::fromLatin1(Lon)]),
                       static_cast<float>(values[QString::fromLatin1(Lat)])};
    };
    const TPointF epicenter = point("--lon", "--lat");
    const TPointF site = point("--site-lon", "--site-lat");
    // Depth is rounded to whole kilometres, halves away from zero: 10.5 becomes 11.
    const int depth = static_cast<int>(std::lround(values[QStringLiteral("--depth")]));
    const float magnitude = static_cast<float>(values[QStringLiteral("--mag")]);
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    float p = -1, s = -1;
    TDateTime pTime = 0, sTime = 0;
    EEWLocationToSec(table.get(), epicenter, 0, depth, site, p, s, pTime, sTime);
    const float est =
        GetShindo(epicenter, magnitude, depth, site, static_cast<float>(values[QStringLiteral("--amp")]));
    // P and S are printed with three decimals and the intensity with two, for example "P=5.123
    // S=9.000 Est=3.45".
    Out << QStringLiteral("P=%1 S=%2 Est=%3\n").arg(p, 0, 'f', 3).arg(s, 0, 'f', 3).arg(est, 0, 'f', 2);
    return 0;
}
