#include "Log.h"

#include "AppState.h"
#include "Clock.h"
#include "DateTimeUtils.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

// What was last written for one source of one file, and how often it came again since.
struct TRepeat {
    QString Message;
    int Suppressed = 0;
    TDateTime LastWritten = 0;
    TDateTime LastSeen = 0;
};
// A message that comes again within this time continues a run of repeats; after a longer pause it
// is written again (a line every few minutes is what it should be).
constexpr double RepeatRunSeconds = 60;

// Sources are mostly fixed names, but some carry an address; past this many the counts are reported
// and forgotten, so the table stays small over days.
constexpr qsizetype MaxTrackedSources = 256;

// Per log file: its lock (lines of one file never interleave and files do not wait on each other)
// and the repeat table it guards.
struct TLogFileState {
    std::mutex Lock;
    QHash<QString, TRepeat> Repeats; // by source; guarded by Lock
};
std::array<TLogFileState, LogTypeCount> Files;
std::atomic<qint64> FileLimit{DefaultLogFileLimit};

QString Hex(uint Value, int Digits) {
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

// Appends Line (already stamped and ended) to the file of LogType, starting the file again when it
// would pass the limit. Caller holds the file's lock.
void AppendLocked(TLogType LogType, const QByteArray& Line) {
    const QString path = AppDir + u'/' + LogFileName(LogType);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    if (file.size() > 0 && file.size() + Line.size() > FileLimit) {
        file.close();
        QFile::remove(path + QStringLiteral(".1"));
        QFile::rename(path, path + QStringLiteral(".1"));
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    }
    file.write(Line);
}

QByteArray Stamped(const QString& Text) {
    return (FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), NowJST()) + Text + QStringLiteral("\r\n"))
        .toUtf8();
}

QString RepeatNote(int Count) {
    return QStringLiteral(" (repeated %1 more time%2)").arg(Count).arg(Count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString EscapeLogText(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\t')
            out += QStringLiteral("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x") + Hex(u, 2);
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u") + Hex(u, 4);
        else
            out += c;
    }
    return out;
}

void SetLogFileLimit(qint64 Bytes) {
    FileLimit = Bytes > 0 ? Bytes : DefaultLogFileLimit;
}

void ResetLogState() {
    for (TLogFileState& f : Files) {
        std::lock_guard lock(f.Lock);
        f.Repeats.clear();
    }
    SetLogFileLimit(0);
}

QString LogFileName(TLogType LogType)
{
    switch (LogType) {
    case TLogType::ltError: return QStringLiteral("TolvoError.log");
    case TLogType::ltInfo: return QStringLiteral("TolvoInfo.log");
    case TLogType::ltEEW: return QStringLiteral("EEW.log");
    case TLogType::ltKMAnalyze: return QStringLiteral("KMMonitor.log");
    case TLogType::ltNetError: return QStringLiteral("NetError.log");
    case TLogType::ltTwitter: return QStringLiteral("Twitter.log");
    case TLogType::ltAlert: return QStringLiteral("AlertAreas.log");
    case TLogType::ltSignalNow: return QStringLiteral("SignalNow.log");
    case TLogType::ltHinet: return QStringLiteral("Hinet.log");
    case TLogType::ltDebug: return QStringLiteral("Debug.log");
    }
    return QString();
}

void WriteLogLine(TLogType LogType, const QString& Text)
{
    try {
        if (AppDir.isEmpty())
            return;
        const QByteArray line = Stamped(EscapeLogText(Text));
        TLogFileState& f = Files[static_cast<std::size_t>(LogType)];
        std::lock_guard lock(f.Lock);
        AppendLocked(LogType, line);
    } catch (...) {
        // A log line that cannot be written is dropped; logging never fails its caller.
    }
}

namespace {

// Writes Source + separator + Message (both already escaped), or counts it as a repeat.
void AddEscaped(TLogType LogType, const QString& Source, const QString& Message)
{
    try {
        if (AppDir.isEmpty())
            return;
        const QString separator = AppTerminating ? QStringLiteral("-") : QStringLiteral(": ");
        const TDateTime now = NowJST();
        TLogFileState& f = Files[static_cast<std::size_t>(LogType)];
        std::lock_guard lock(f.Lock);
        if (f.Repeats.size() >= MaxTrackedSources && !f.Repeats.contains(Source)) {
            for (auto it = f.Repeats.cbegin(); it != f.Repeats.cend(); ++it)
                if (it->Suppressed > 0)
                    AppendLocked(LogType, Stamped(it.key() + separator + it->Message + RepeatNote(it->Suppressed)));
            f.Repeats.clear();
        }
        TRepeat& last = f.Repeats[Source];
        const bool inRun = last.LastSeen != 0 && last.Message == Message &&
                           std::fabs(now - last.LastSeen) < RepeatRunSeconds * OneSecond;
        last.LastSeen = now;
        if (inRun) {
            const bool due = std::fabs(now - last.LastWritten) >= RepeatReportMinutes * 60 * OneSecond - OneMillisecond;
            if (!due) {
                ++last.Suppressed;
                return;
            }
            // A run that goes on is reported now and then, so the file shows it still happens.
            AppendLocked(LogType, Stamped(Source + separator + Message + RepeatNote(last.Suppressed + 1)));
        } else {
            if (last.Suppressed > 0)
                AppendLocked(LogType, Stamped(Source + separator + last.Message + RepeatNote(last.Suppressed)));
            AppendLocked(LogType, Stamped(Source + separator + Message));
            last.Message = Message;
        }
        last.Suppressed = 0;
        last.LastWritten = now;
    } catch (...) {
        // A log line that cannot be written is dropped; logging never fails its caller.
    }
}

} // namespace

void AddLog(TLogType LogType, const QString& Source, const QString& Message)
{
    if (LogType == TLogType::ltDebug && !DebugMode)
        return;
    AddEscaped(LogType, EscapeLogText(Source), EscapeLogText(Message));
}

void AddMultiLineLog(TLogType LogType, const QString& Source, const QStringList& Lines)
{
    if (LogType == TLogType::ltDebug && !DebugMode)
        return;
    QStringList escaped;
    for (const QString& line : Lines)
        escaped << EscapeLogText(line);
    AddEscaped(LogType, EscapeLogText(Source), escaped.join(QStringLiteral("\r\n")));
}

void AddErrorLog(const QString& Source, const QString& Message)
{
    AddLog(TLogType::ltError, Source, Message);
}
