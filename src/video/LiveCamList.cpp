/*
 * Keeps the live-camera catalogue: a CSV file whose first line carries a stamp and whose other
 * lines each describe one camera, held in memory as a global list with that stamp as its version.
 * Parsing and writing handle the same eight-field line; Prepare, Save and Unprepare move the list
 * between file and memory. A background thread fetches the home site's copy hourly and, when its
 * stamp is newer and it parses, writes it over the file and reloads the list on the main thread.
 */
#include "LiveCamList.h"

#include "VideoSites.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Geodesy.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

std::unique_ptr<TLiveCamList> LiveCamList;
std::atomic<TDateTime> LiveCamListVersion{0};

namespace {

const QString CommaMark = QStringLiteral("%comma%");

QString CatalogueFile() {
    return AppDir + QStringLiteral("/LiveCamList2.csv");
}

// Unix seconds read as a local time without zone conversion, and back.
TDateTime UnixToDateTime(qint64 Seconds) {
    // Days counted from the fixed offset 25569: 86400 seconds give 25570.0, 43200 give 25569.5.
    return 25569.0 + static_cast<double>(Seconds) / 86400.0;
}
qint64 DateTimeToUnix(TDateTime Value) {
    // Rounded to the nearest second, so a stamp read back from the file equals the stamp saved.
    return std::llround((Value - 25569.0) * 86400.0);
}

QStringList Lines(QString Text) {
    // A leading byte-order mark, as SaveLiveCamList writes one, is dropped before splitting.
    if (Text.startsWith(QChar(0xFEFF))) Text.remove(0, 1);
    QStringList lines = Text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    // Only trailing blank lines go: "a\r\nb\r\n\r\n" yields "a" and "b".
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

void Renumber(TLiveCamList& List) {
    // Stable, so cameras with the same code keep their file order; Index then equals each record's
    // position.
    std::stable_sort(List.begin(), List.end(),
                     [](const PLiveCamRec& A, const PLiveCamRec& B) { return A->Code < B->Code; });
    for (std::size_t i = 0; i < List.size(); ++i)
        List[i]->Index = static_cast<int>(i);
}

} // namespace

bool LiveCamListStamp(const QString& HeaderLine, TDateTime& Version) {
    const QStringList fields = HeaderLine.trimmed().split(u',');
    // The header must have exactly nine fields, the ninth being the stamp in Unix seconds; on any
    // failure Version is left untouched.
    if (fields.size() != 9) return false;
    bool ok = false;
    const qint64 stamp = fields[8].toLongLong(&ok);
    // Stamps beyond the calendar's range are no stamps.
    if (!ok || stamp < 0 || stamp > 253402300799LL) return false;
    Version = UnixToDateTime(stamp);
    return true;
}

std::unique_ptr<TLiveCamList> ParseLiveCamList(const QString& Text, TDateTime& Version, bool Thumbnails) {
    Version = 0;
    const QStringList lines = Lines(Text);
    // A header with at most one camera line gives no list at all; a bad header stamp below only
    // leaves Version at 0.
    if (lines.size() <= 2) return nullptr;
    LiveCamListStamp(lines[0], Version);
    auto list = std::make_unique<TLiveCamList>();
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].trimmed().split(u',');
        // Lines with fewer than eight fields are skipped; an empty or non-numeric code becomes 0.
        if (f.size() <= 7) continue;
        auto cam = std::make_unique<TLiveCamRec>();
        cam->Enabled = f[0] != QStringLiteral("0");
        cam->Code = f[1].isEmpty() ? 0 : f[1].toInt();
        // Text fields lose outer blanks: a keyword "key " would match other titles than "key", and
        // would not survive saving (the last field of a line is trimmed when read back).
        cam->Pref = f[2].trimmed();
        cam->City = f[3].trimmed();
        cam->VideoID = f[4].trimmed();
        // Field 5 is the latitude and field 6 the longitude; an empty latitude or a non-finite
        // value leaves the default point.
        if (!f[5].isEmpty()) cam->LonLat = TPointF{f[6].toFloat(), f[5].toFloat()};
        if (!std::isfinite(cam->LonLat.X) || !std::isfinite(cam->LonLat.Y)) cam->LonLat = TPointF{};
        // "%comma%" stands for a comma inside the keyword, since the line itself is
        // comma-separated.
        cam->Key = QString(f[7]).replace(CommaMark, QStringLiteral(",")).trimmed();
        cam->VideoRec = std::make_unique<TVideoRec>();
        cam->VideoRec->ID = cam->VideoID;
        cam->VideoRec->Key = cam->Key;
        cam->VideoRec->Live = true;
        const QString thumb = LiveImagesDir + u'/' + cam->VideoID + QStringLiteral(".png");
        // Thumbnails are loaded only on request, and only for IDs without a slash, so the path
        // stays inside LiveImagesDir.
        if (Thumbnails && !LiveImagesDir.isEmpty() && !cam->VideoID.contains(u'/') &&
            QFileInfo::exists(thumb))
            cam->VideoRec->Thumbnail = QImage(thumb);
        list->push_back(std::move(cam));
    }
    Renumber(*list);
    return list;
}

QString LiveCamListText(const TLiveCamList& List, TDateTime Stamp) {
    QString text = QString::fromLatin1(LiveCamListHeader) + QString::number(DateTimeToUnix(Stamp)) +
                   QStringLiteral("\r\n");
    for (const PLiveCamRec& cam : List) {
        // Eight fields in the order ParseLiveCamList reads them, latitude before longitude with
        // four decimals each; a keyword "a,b" is written "a%comma%b".
        text += QStringList{cam->Enabled ? QStringLiteral("1") : QStringLiteral("0"),
                            QString::number(cam->Code),
                            cam->Pref,
                            cam->City,
                            cam->VideoID,
                            QString::number(cam->LonLat.Y, 'f', 4),
                            QString::number(cam->LonLat.X, 'f', 4),
                            QString(cam->Key).replace(u',', CommaMark)}
                    .join(u',') +
                QStringLiteral("\r\n");
    }
    return text;
}

void PrepareLiveCamList() {
    try {
        QFile file(CatalogueFile());
        // A missing file, or text that yields no list, leaves the current list and version as they
        // are; read errors are logged.
        if (!file.exists()) return;
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        TDateTime version = 0;
        std::unique_ptr<TLiveCamList> list = ParseLiveCamList(QString::fromUtf8(file.readAll()), version);
        if (!list) return;
        LiveCamList = std::move(list);
        LiveCamListVersion = version;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(DataModuleUnit)PrepareLiveCamList"), QString::fromUtf8(e.what()));
    }
}

void UnprepareLiveCamList() {
    LiveCamList.reset();
}

void SaveLiveCamList() {
    try {
        if (!LiveCamList) return;
        // The local clock's time counted as if it were UTC.
        const TDateTime stamp = DateTimeFromQt(QDateTime::currentDateTime());
        QFile file(CatalogueFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        file.write("\xEF\xBB\xBF");
        file.write(LiveCamListText(*LiveCamList, stamp).toUtf8());
        // The version goes through the same rounding as the file's stamp, so a later check
        // compares equal values.
        LiveCamListVersion = UnixToDateTime(DateTimeToUnix(stamp));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(DataModuleUnit)SaveLiveCamList"), QString::fromUtf8(e.what()));
    }
}

void SortLiveCamList() {
    if (LiveCamList) Renumber(*LiveCamList);
}

void CheckLiveCamList(const std::atomic<bool>* Cancel, const std::function<void()>& Installed) {
    if (VideoSites().HomeSite.isEmpty()) return;
    try {
        const QString text = GetDataFromSiteNormal(HomeSiteURL(QStringLiteral("tolvo/LiveCamList2.csv")));
        const QStringList lines = Lines(text);
        TDateTime version = 0;
        // Only a copy whose header stamp is newer than the loaded version goes on; an unreadable
        // or equal stamp ends the check.
        if (lines.isEmpty() || !LiveCamListStamp(lines[0], version) || version <= LiveCamListVersion.load())
            return;
        TDateTime parsedVersion = 0;
        // Parsed once without thumbnails as a test, so a download that yields no list never
        // overwrites the file.
        if (!ParseLiveCamList(text, parsedVersion, false)) return;
        // The list is read by the main thread only, so it is replaced there.
        SyncToMainThread(
            [&text, &Installed] {
                QFile file(CatalogueFile());
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    AddErrorLog(QStringLiteral("(DataModuleUnit)CheckLiveCamList"), file.errorString());
                    return;
                }
                // The downloaded text is written unchanged, then read back through
                // PrepareLiveCamList so that thumbnails load and the version follows the new
                // stamp.
                file.write(text.toUtf8());
                file.close();
                UnprepareLiveCamList();
                PrepareLiveCamList();
                if (Installed) Installed();
            },
            Cancel);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(DataModuleUnit)CheckLiveCamList"), QString::fromUtf8(e.what()));
    }
}

std::vector<TCamListRec> SortCamerasByDistance(const TLiveCamList& List, TPointF Epicentre) {
    std::vector<TCamListRec> cams;
    for (std::size_t i = 0; i < List.size(); ++i)
        if (List[i]->Enabled)
            cams.push_back({static_cast<int>(i), GetHubenyDistance(Epicentre, List[i]->LonLat)});
    // By the distances themselves: comparing rounded differences is no ordering (30.3 ~ 30.6 ~ 30.9 but
    // 30.3 < 30.9), which leaves a sort's result undefined.
    std::stable_sort(cams.begin(), cams.end(),
                     [](const TCamListRec& A, const TCamListRec& B) { return A.Distance < B.Distance; });
    return cams;
}

TLiveCamListCheck::TLiveCamListCheck(std::function<void()> Installed)
    : FInstalled(std::move(Installed)) {}

TLiveCamListCheck::~TLiveCamListCheck() {
    {
        // FStop is set under the lock so the thread cannot test it and begin waiting between the
        // set and the notify.
        std::lock_guard lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

void TLiveCamListCheck::Start() {
    // A second call, or one without a home site, starts nothing.
    if (FThread.joinable() || VideoSites().HomeSite.isEmpty()) return;
    FThread = std::thread([this] {
        while (!FStop && !AppTerminating) {
            // One check right away, then one an hour, until stopped or the application terminates;
            // the wait returns early once FStop is set.
            CheckLiveCamList(&FStop, FInstalled);
            ++FRounds;
            std::unique_lock lock(FLock);
            FWake.wait_for(lock, std::chrono::hours(1), [this] { return FStop.load(); });
        }
    });
}
