/*
 * Camera and video-ID commands. RunCameras parses --lat, --lon and an optional --count, loads the
 * camera catalogue and prints the cameras nearest first with their distance. RunVideoID can
 * replace the video site in the global settings and then prints the normalised ID of a text.
 */
#include "CliCommands.h"

#include "core/AppState.h"
#include "core/Folders.h"
#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"
#include "video/VideoSites.h"

#include <QFile>

#include <cmath>

namespace {

// The catalogue the program would use: LiveCamList2.csv of the home folder, else the shipped one.
std::unique_ptr<TLiveCamList> LoadCatalogue() {
    // The file in AppDir is used whenever it opens; otherwise the built-in LiveCamList resource is
    // parsed.
    QFile file(AppDir + QStringLiteral("/LiveCamList2.csv"));
    const QByteArray data =
        file.open(QIODevice::ReadOnly) ? file.readAll() : ResourceData(QStringLiteral("LiveCamList"));
    // The catalogue's version is read into version and then discarded.
    TDateTime version = 0;
    return ParseLiveCamList(QString::fromUtf8(data), version, false);
}

bool ReadNumber(const QString& Text, double Low, double High, double& Value) {
    bool ok = false;
    Value = Text.toDouble(&ok);
    // Both range ends are inclusive; NaN and infinities fail even when the text parses.
    return ok && std::isfinite(Value) && Value >= Low && Value <= High;
}

} // namespace

int RunCameras(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    // A count of -1 means no --count was given, and every camera is printed. A given count must be
    // a whole number from 0 to 1e6, so "3" passes and "2.5" does not.
    double lat = 0, lon = 0, count = -1;
    bool haveLat = false, haveLon = false;
    // Arguments come in name/value pairs. A name with no value gets an empty text, which fails to
    // parse and is reported with the name.
    for (int i = 0; i < Args.size(); i += 2) {
        const QString& name = Args[i];
        const QString value = i + 1 < Args.size() ? Args[i + 1] : QString();
        bool ok = false;
        if (name == QStringLiteral("--lat"))
            ok = haveLat = ReadNumber(value, -90, 90, lat);
        else if (name == QStringLiteral("--lon"))
            ok = haveLon = ReadNumber(value, -180, 180, lon);
        else if (name == QStringLiteral("--count"))
            ok = ReadNumber(value, 0, 1e6, count) && count == std::floor(count);
        if (!ok) {
            Err << "cameras: bad or unknown argument " << name << ' ' << value
                << "\nusage: cameras --lat LAT --lon LON [--count N]\n";
            return 2;
        }
    }
    if (!haveLat || !haveLon) {
        Err << "cameras: --lat and --lon are required\n";
        return 2;
    }
    const std::unique_ptr<TLiveCamList> list = LoadCatalogue();
    if (!list) {
        Err << "cameras: no camera catalogue\n";
        return 1;
    }
    // Longitude is the point's X and latitude its Y.
    const std::vector<TCamListRec> order =
        SortCamerasByDistance(*list, TPointF{static_cast<float>(lon), static_cast<float>(lat)});
    const std::size_t shown =
        count < 0 ? order.size() : std::min(order.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < shown; ++i) {
        // order holds indexes into list, sorted by distance, and each record is looked up through
        // them.
        const TLiveCamRec& cam = *(*list)[static_cast<std::size_t>(order[i].index)];
        Out << QString::number(order[i].Distance, 'f', 1) << '\t' << cam.Code << '\t' << cam.Pref << '\t'
            << cam.City << '\t' << cam.VideoID << '\n';
    }
    return 0;
}

int RunVideoID(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    QStringList args = Args;
    // The site is taken only when it comes first with exactly one text after it; SetVideoSites
    // changes the process-wide setting before normalising.
    if (args.size() == 3 && args[0] == QStringLiteral("--video-site")) {
        TVideoSites sites = VideoSites();
        sites.VideoSite = args[1];
        SetVideoSites(sites);
        args = args.mid(2);
    }
    if (args.size() != 1) {
        Err << "usage: video-id [--video-site URL] TEXT\n";
        return 2;
    }
    QString id;
    Out << (NormalizeVideoID(args[0], id) ? id : QStringLiteral("none")) << '\n';
    return 0;
}
