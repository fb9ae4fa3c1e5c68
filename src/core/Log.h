#pragma once

#include "Types.h"

#include <QString>

#include <cstdint>

enum class TLogType : std::uint8_t {
    ltError,
    ltInfo,
    ltEEW,
    ltKMAnalyze,
    ltNetError,
    ltTwitter,
    ltAlert,
    ltSignalNow,
    ltHinet,
    ltDebug
};
inline constexpr int LogTypeCount = 10;

struct TLogRec {
    TDateTime DateTime = 0;
    TLogType LogType = TLogType::ltInfo;
    QString Message1; // the source: "Class.Method" or a routine name
    QString Message2; // the message
};

// File name of a log kind inside AppDir, e.g. "TolvoError.log".
QString LogFileName(TLogType LogType);

// Any thread; blocks only for the append itself; never throws. Source + ": " + Message, or
// Source + "-" + Message once AppTerminating is set. ltDebug lines only while DebugMode is on.
// Control characters in Source and Message are written escaped (EscapeLogText), so text from
// outside can never start a line of its own. A message a source repeats within a minute of its last
// occurrence is written once; the repeats are counted and reported when the run ends (another
// message of that source, or the same after a pause), or with the message every RepeatReportMinutes
// while the run goes on.
void AddLog(TLogType LogType, const QString& Source, const QString& Message);
void AddErrorLog(const QString& Source, const QString& Message);
// One entry whose message has several lines (the EEW log's name=value blocks): every line escaped,
// the lines joined with CR LF.
void AddMultiLineLog(TLogType LogType, const QString& Source, const QStringList& Lines);

// Appends the time stamp and Text (escaped) as they are (the unhandled-exception handler writes
// "OnApplicationError-" + message this way).
void WriteLogLine(TLogType LogType, const QString& Text);

// Text with every control character (below U+0020, U+007F..U+009F, U+2028, U+2029) written as
// "\r", "\n", "\t" or "\xHH" / "\uHHHH". Pure function.
QString EscapeLogText(const QString& Text);

inline constexpr int RepeatReportMinutes = 10;
// A log file that would grow beyond this is renamed to its name + ".1" (replacing an older one)
// and started again, so each kind keeps at most twice this on disk.
inline constexpr qint64 DefaultLogFileLimit = qint64(8) * 1024 * 1024;
// Tests: a smaller limit (<= 0 restores the default), and forgetting the repeat counts.
void SetLogFileLimit(qint64 Bytes);
void ResetLogState();
