/*
 * Turns picture files that appear in a watched folder into queued post commands, each with the
 * text of a matching ".txt" file. Start runs Execute on the object's own thread. Execute calls
 * DoNow whenever the next scan time has passed and then waits on the wake signal until the
 * following one. DoNow lists ".gif" and ".mp4" files and hands each young, unseen one to
 * FindNewFile. FFileList holds the lower-case keys that are finished for good. FPending holds
 * pictures whose text was missing or blank, so that later scans can try them again.
 */
#include "JmaMonitor.h"

#include "posting/TwitterTypes.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

namespace {

// The first scan comes 120 s after construction. Each later scan is set 60 s after the previous
// scan ends, not after it starts.
constexpr double FirstScanSec = 120;
constexpr double ScanPeriodSec = 60;
// Files older than this are not posted any more.
constexpr long long MaxAgeMs = 4 * 60 * 1000;

// Converts to the same JST clock as NowJST, so file stamps and "now" can be compared directly.
TDateTime FileTime(const QFileInfo& Info) {
    return JSTFromUnixMs(Info.lastModified().toMSecsSinceEpoch());
}

} // namespace

TJmaMonitor::TJmaMonitor(const QString& FolderName) {
    // A name that is empty or not a directory leaves FFolderName empty. Enabled is then false, so
    // Start creates no thread and DoNow returns at once.
    if (!FolderName.isEmpty() && QFileInfo(FolderName).isDir()) FFolderName = FolderName;
    // Because FLastTime starts at construction time, the first scan skips files last modified
    // before the monitor existed.
    FLastTime = NowJST();
    FNextTime = IncSecond(FLastTime, FirstScanSec);
}

TJmaMonitor::~TJmaMonitor() {
    FThread.Stop();
}

void TJmaMonitor::Start() {
    if (Enabled()) FThread.Start([this] { Execute(); }, "JmaMonitor");
}

void TJmaMonitor::Terminate() {
    FThread.Terminate();
}

void TJmaMonitor::Execute() {
    while (!FThread.Terminated() && !AppTerminating) {
        try {
            if (NowJST() >= FNextTime.load()) {
                DoNow();
                // The next time is counted from the end of the scan, so a slow scan pushes every
                // later one back.
                FNextTime = IncSecond(NowJST(), ScanPeriodSec);
            }
        } catch (const std::exception& e) {
            AddLog(TLogType::ltError, QStringLiteral("TJmaMonitor.Execute"), QString::fromUtf8(e.what()));
        }
        WaitUntilJST(FSignal, FNextTime.load(), 100);
    }
}

void TJmaMonitor::DoNow() {
    if (!Enabled()) return;
    const TDateTime now = NowJST();
    // The listing is sorted by name, so new files are tried, and posts queued, in file-name order.
    const QFileInfoList files = QDir(FFolderName).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        const QString suffix = info.suffix();
        if (suffix != QLatin1String("gif") && suffix != QLatin1String("mp4")) continue;
        const QString path = info.absoluteFilePath();
        // The key is lower case, so one file seen under two spellings of its path is handled only
        // once.
        const QString key = path.toLower();
        if (FFileList.contains(key)) continue;
        const TDateTime stamp = FileTime(info);
        // For example, with MaxAgeMs = 240000, a file modified 180000 ms ago is young, while one
        // modified 250000 ms ago is skipped for good.
        const bool young = MilliSecondsBetweenSigned(stamp, now) < MaxAgeMs;
        // A picture seen before its text file is looked at again, as long as it is young.
        if (!young || (stamp <= FLastTime && !FPending.contains(key))) continue;
        // A true result means the file was queued, or failed in a way that will not be retried.
        // False means its text was not readable yet.
        if (FindNewFile(path)) {
            FFileList.insert(key);
            FPending.remove(key);
        } else {
            FPending.insert(key, path);
        }
    }
    // Pending pictures that grew too old, or vanished, are given up for good.
    for (auto it = FPending.begin(); it != FPending.end();) {
        const QFileInfo info(it.value());
        if (!info.exists() || MilliSecondsBetweenSigned(FileTime(info), now) >= MaxAgeMs) {
            AddLog(TLogType::ltTwitter, QStringLiteral("TJmaMonitor.FindNewFile"),
                   QStringLiteral("no text for ") + it.value() + QStringLiteral("; not posted"));
            FFileList.insert(it.key());
            it = FPending.erase(it);
        } else {
            ++it;
        }
    }
    // Uses the time taken at the start of the scan, so a file written while the scan ran has a
    // later stamp and is caught next time.
    FLastTime = now;
}

bool TJmaMonitor::FindNewFile(const QString& Path) {
    try {
        const QFileInfo info(Path);
        const QString textPath =
            info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".txt");
        QFile file(textPath);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
        // At most 64 KiB of text is read. A leading UTF-8 byte-order mark is dropped so it does
        // not reach the post.
        QByteArray data = file.read(64 * 1024);
        if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
        const QString text = QString::fromUtf8(data).trimmed();
        // Empty or whitespace-only text counts as not ready, so DoNow keeps the picture in
        // FPending while it is young.
        if (text.isEmpty()) return false;
        AddLog(TLogType::ltTwitter, QStringLiteral("TJmaMonitor.FindNewFile"),
               QStringLiteral("GifFile=") + Path + QStringLiteral(" TextFile=") + textPath);
        auto rec = std::make_unique<TTwitterBotRec>();
        rec->DateTime = NowJST();
        rec->Command = TTwitterCommand::tcPostTweet;
        rec->AText = text;
        rec->ImageFilename = Path;
        rec->Response = [](const QString& Response) { AddLog(TLogType::ltTwitter, Response, QString()); };
        QueueTwitterPost(std::move(rec));
        return true;
    } catch (const std::exception& e) {
        AddLog(TLogType::ltError, QStringLiteral("TJmaMonitor.FindNewFile"), QString::fromUtf8(e.what()));
        // An exception also returns true, so DoNow marks the picture handled and never tries it
        // again.
        return true;
    }
}
