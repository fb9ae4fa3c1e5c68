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
void AddLog(TLogType LogType, const QString& Source, const QString& Message);
void AddErrorLog(const QString& Source, const QString& Message);

// Appends the time stamp and Text as they are (the unhandled-exception handler writes
// "OnApplicationError-" + message this way).
void WriteLogLine(TLogType LogType, const QString& Text);
