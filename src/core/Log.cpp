#include "Log.h"

#include "AppState.h"
#include "Clock.h"
#include "DateTimeUtils.h"

#include <QFile>

#include <array>
#include <mutex>

namespace {

// One lock per log file, so lines of one file never interleave and files do not wait on each other.
std::array<std::mutex, LogTypeCount> FileLocks;

} // namespace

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
        const QByteArray line =
            (FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), NowJST()) + Text + QStringLiteral("\r\n"))
                .toUtf8();
        std::lock_guard lock(FileLocks[static_cast<std::size_t>(LogType)]);
        QFile file(AppDir + u'/' + LogFileName(LogType));
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(line);
    } catch (...) {
        // A log line that cannot be written is dropped; logging never fails its caller.
    }
}

void AddLog(TLogType LogType, const QString& Source, const QString& Message)
{
    if (LogType == TLogType::ltDebug && !DebugMode)
        return;
    const QString separator = AppTerminating ? QStringLiteral("-") : QStringLiteral(": ");
    WriteLogLine(LogType, Source + separator + Message);
}

void AddErrorLog(const QString& Source, const QString& Message)
{
    AddLog(TLogType::ltError, Source, Message);
}
