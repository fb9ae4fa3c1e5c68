/*
 * Keeps the watched-video history in memory (FItems, oldest first) and in LiveHistory.dat in
 * AppDir, one "date,ID,title" line per video, with each thumbnail stored as a PNG named by its ID
 * in LiveImagesDir. The constructor loads the file. Add moves or appends a video to the end, trims
 * the oldest beyond MaxHistory, rewrites the whole file and then calls OnChanged.
 */
#include "LiveHistory.h"

#include "LiveCtrl.h"
#include "VideoSettings.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

// The thumbnail file of a video; empty for an ID that would leave the folder.
QString ThumbnailFile(const QString& ID) {
    if (ID.isEmpty() || ID.contains(u'/') || ID.contains(u'\\') || ID == QStringLiteral("..") ||
        LiveImagesDir.isEmpty())
        return QString();
    return LiveImagesDir + u'/' + ID + QStringLiteral(".png");
}

// Stands in for any missing or unreadable thumbnail, so every entry has a picture.
QImage BlackThumbnail() {
    QImage image(ThumbnailWidth, ThumbnailHeight, QImage::Format_ARGB32);
    image.fill(Qt::black);
    return image;
}

} // namespace

TLiveHistory::TLiveHistory(std::function<void()> OnChanged)
    : FOnChanged(std::move(OnChanged)) {
    LoadList();
}

QString TLiveHistory::FileName() {
    return AppDir + QStringLiteral("/LiveHistory.dat");
}

void TLiveHistory::LoadList() {
    QFile file(FileName());
    // A missing or unreadable file leaves the history empty without logging.
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        try {
            // Trimming also removes the "\r" that SaveList writes before each "\n".
            QString line = raw.trimmed();
            if (line.isEmpty()) continue;
            const int first = line.indexOf(u',');
            const int second = first < 0 ? -1 : line.indexOf(u',', first + 1);
            // Two commas with a non-empty ID between them are required. The title is everything
            // after the second comma, so it may contain commas of its own.
            if (second < 0 || second == first + 1) {
                AddErrorLog(QStringLiteral("TLiveHistory.LoadList"),
                            QStringLiteral("no video ID: %1").arg(line.left(120)));
                continue;
            }
            auto rec = std::make_unique<TVideoRec>();
            rec->DateTime = StrToDateTimeEx2(line.left(first));
            rec->ID = line.mid(first + 1, second - first - 1);
            rec->Title = line.mid(second + 1);
            rec->Registered = true;
            const QString thumb = ThumbnailFile(rec->ID);
            rec->Thumbnail = !thumb.isEmpty() && QFileInfo::exists(thumb) ? QImage(thumb) : QImage();
            if (rec->Thumbnail.isNull()) rec->Thumbnail = BlackThumbnail();
            FItems.push_back(std::move(rec));
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TLiveHistory.LoadList"), QString::fromUtf8(e.what()));
        }
    }
}

void TLiveHistory::SaveList() {
    try {
        QFile file(FileName());
        // The whole file is rewritten each time; an open failure is thrown only to be logged
        // below.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(file.errorString().toStdString());
        QByteArray text;
        for (const PVideoRec& rec : FItems)
            text += (FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), rec->DateTime) + u',' + rec->ID +
                     u',' + QString(rec->Title).remove(u'\r').replace(u'\n', u' ') + QStringLiteral("\r\n"))
                        .toUtf8();
        file.write(text);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLiveHistory.SaveList"), QString::fromUtf8(e.what()));
    }
}

void TLiveHistory::Add(const TVideoRec* Rec) {
    try {
        // Null records, records without an ID and weather-channel live titles are never recorded.
        if (!Rec || Rec->ID.isEmpty() || IsWniLiveTitle(Rec->Title)) return;
        const auto same =
            std::find_if(FItems.begin(), FItems.end(), [&](const PVideoRec& R) { return R->ID == Rec->ID; });
        PVideoRec entry;
        if (same != FItems.end()) {
            // An existing entry is taken out and re-added at the end, keeping its Registered flag.
            // Example: A,B,C plus B gives A,C,B.
            entry = std::move(*same);
            FItems.erase(same);
        } else {
            entry = std::make_unique<TVideoRec>();
            entry->ID = Rec->ID;
            entry->Registered = true;
        }
        entry->DateTime = NowJST();
        entry->Title = Rec->Title;
        entry->Thumbnail = Rec->Thumbnail.isNull() ? BlackThumbnail() : Rec->Thumbnail.copy();
        const QString thumb = ThumbnailFile(entry->ID);
        // The PNG is written only when the record brought a real thumbnail, so a black placeholder
        // never overwrites a stored file.
        if (!thumb.isEmpty() && !Rec->Thumbnail.isNull()) entry->Thumbnail.save(thumb, "PNG");
        FItems.push_back(std::move(entry));
        // A MaxHistory below 1 counts as 1. Trimming removes from the front, the oldest entries:
        // with a limit of 3, A,C,B plus D becomes C,B,D.
        const int max = std::max(1, VideoSettings().MaxHistory);
        while (static_cast<int>(FItems.size()) > max)
            FItems.erase(FItems.begin());
        SaveList();
        if (FOnChanged) FOnChanged();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLiveHistory.Add"), QString::fromUtf8(e.what()));
    }
}
