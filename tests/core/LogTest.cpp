/*
 * Checks the log writer, which appends each log kind to its own file in the home folder. Each
 * entry is one line: a stamp, the source, a separator and the message, ending in CR LF, and
 * ReadLog reads it back. The globals set here (DebugMode, AppTerminating, ClockBias, AppDir and
 * the file limit) change how AddLog filters, formats and places lines. Each test expects empty
 * files at the start and the clock at the fixture's starting time. The cases cover threads writing
 * at once, repeats folded into counts, escaped control characters, files capped by renaming, and a
 * folder that cannot be written.
 */
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <thread>
#include <vector>

namespace {

class LogTest : public TTolvoTest {};

TEST_F(LogTest, EveryKindHasItsFile)
{
    const struct {
        TLogType Type;
        const char* File;
    } cases[] = {
        {TLogType::ltError, "TolvoError.log"}, {TLogType::ltInfo, "TolvoInfo.log"},
        {TLogType::ltEEW, "EEW.log"},          {TLogType::ltKMAnalyze, "KMMonitor.log"},
        {TLogType::ltNetError, "NetError.log"}, {TLogType::ltTwitter, "Twitter.log"},
        {TLogType::ltAlert, "AlertAreas.log"}, {TLogType::ltSignalNow, "SignalNow.log"},
        {TLogType::ltHinet, "Hinet.log"},      {TLogType::ltDebug, "Debug.log"},
    };
    // Debug lines are dropped unless DebugMode is set, so without this the ltDebug row would read
    // back empty.
    DebugMode = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        AddLog(c.Type, QStringLiteral("Src"), QStringLiteral("msg"));
        // Each kind has a separate file, so each read sees only the one line this case wrote,
        // stamped with the fixture's starting time.
        EXPECT_EQ(ReadLog(QString::fromLatin1(c.File)), QStringLiteral("2026/12/13 12:00:00-Src: msg\r\n"));
    }
}

TEST_F(LogTest, SeparatorChangesOnceShutdownBegan)
{
    FClock->Set(EncodeDateTime(2026, 1, 2, 3, 4, 5, 600));
    // Before shutdown the source and message are joined by ": ". The clock's 600 ms are cut, so
    // the stamp shows whole seconds.
    AddLog(TLogType::ltNetError, QStringLiteral("(CommonUnit)Get"), QStringLiteral("timeout"));
    // From here the separator is a single "-". An empty source then leaves two dashes in a row, as
    // the third expected line shows.
    AppTerminating = true;
    AddLog(TLogType::ltNetError, QStringLiteral("Tolvo"), QStringLiteral("Terminate"));
    AddLog(TLogType::ltNetError, QString(), QStringLiteral("x"));
    EXPECT_EQ(ReadLog(QStringLiteral("NetError.log")),
              QStringLiteral("2026/01/02 03:04:05-(CommonUnit)Get: timeout\r\n"
                             "2026/01/02 03:04:05-Tolvo-Terminate\r\n"
                             "2026/01/02 03:04:05--x\r\n"));
}

TEST_F(LogTest, ClockBiasMovesTheTimeStampAndEmptySourceStartsWithColon)
{
    // Ninety seconds of bias move the stamp from 12:00:00 to 12:01:30, so the logged time is the
    // clock plus the bias.
    ClockBias = 90 * OneSecond;
    AddErrorLog(QString(), QStringLiteral("oops"));
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")), QStringLiteral("2026/12/13 12:01:30-: oops\r\n"));
}

TEST_F(LogTest, DebugLinesOnlyInDebugMode)
{
    // The first call is dropped while DebugMode is off. The second shows that an empty message
    // keeps the ": " separator with nothing after it.
    AddLog(TLogType::ltDebug, QStringLiteral("hidden"), QString());
    EXPECT_TRUE(ReadLog(QStringLiteral("Debug.log")).isEmpty());
    DebugMode = true;
    AddLog(TLogType::ltDebug, QStringLiteral("Show(psEEW) Visible:false"), QString());
    EXPECT_EQ(ReadLog(QStringLiteral("Debug.log")),
              QStringLiteral("2026/12/13 12:00:00-Show(psEEW) Visible:false: \r\n"));
}

TEST_F(LogTest, ConcurrentAppendsNeverInterleave)
{
    const int threads = 4, lines = 200;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < lines; ++i)
                AddLog(TLogType::ltInfo, QStringLiteral("T%1").arg(t),
                       QString(64, QLatin1Char('a' + t)) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        });
    for (auto& w : workers)
        w.join();
    const QStringList all = ReadLog(QStringLiteral("TolvoInfo.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Every call must leave a line: 4 threads times 200 gives 800.
    ASSERT_EQ(all.size(), threads * lines);
    for (const QString& line : all) {
        // The 20-character stamp with its dash is followed by "T", so index 21 holds the thread
        // number.
        const int t = line.mid(21, 1).toInt();
        EXPECT_TRUE(line.startsWith(QStringLiteral("2026/12/13 12:00:00-T%1: ").arg(t) + QString(64, QLatin1Char('a' + t))));
        // Length 91 is 20 for the stamp and dash, 4 for "T0: ", 64 letters and 3 digits.
        EXPECT_EQ(line.size(), 20 + 4 + 64 + 3);
    }
}

// An address answering an error page every second wrote the same line 85,000 times a day. A message
// repeated by its source is written once, counted, and the count goes out with the next different
// message of that source or every ten minutes while the repeats go on.
TEST_F(LogTest, RepeatedMessagesAreWrittenOnceThenCounted)
{
    const QString source = QStringLiteral("TEEWJson.JsonParse");
    const QString html = QStringLiteral("not JSON: illegal value");
    // There is one call per second for an hour. Repeats at seconds 1 to 600 make the 12:10:00 line
    // count 600, and each later ten-minute line counts the next 600.
    for (int second = 0; second < 3600; ++second) {
        FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0) + second * OneSecond);
        AddErrorLog(source, html);
        // A different source at second 30 is written at once and does not break the first source's
        // run of repeats.
        if (second == 30) AddErrorLog(QStringLiteral("Other"), QStringLiteral("once")); // its own count
    }
    FClock->Set(EncodeDateTime(2026, 12, 13, 13, 0, 0));
    // The new message first flushes the 599 repeats from seconds 3001 to 3599, then is written
    // itself, both at 13:00:00.
    AddErrorLog(source, QStringLiteral("key not found: depth"));
    const QStringList lines = ReadLog(QStringLiteral("TolvoError.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QStringList expected = {
        QStringLiteral("2026/12/13 12:00:00-TEEWJson.JsonParse: not JSON: illegal value"),
        QStringLiteral("2026/12/13 12:00:30-Other: once"),
        QStringLiteral("2026/12/13 12:10:00-TEEWJson.JsonParse: not JSON: illegal value (repeated 600 more times)"),
        QStringLiteral("2026/12/13 12:20:00-TEEWJson.JsonParse: not JSON: illegal value (repeated 600 more times)"),
        QStringLiteral("2026/12/13 12:30:00-TEEWJson.JsonParse: not JSON: illegal value (repeated 600 more times)"),
        QStringLiteral("2026/12/13 12:40:00-TEEWJson.JsonParse: not JSON: illegal value (repeated 600 more times)"),
        QStringLiteral("2026/12/13 12:50:00-TEEWJson.JsonParse: not JSON: illegal value (repeated 600 more times)"),
        QStringLiteral("2026/12/13 13:00:00-TEEWJson.JsonParse: not JSON: illegal value (repeated 599 more times)"),
        QStringLiteral("2026/12/13 13:00:00-TEEWJson.JsonParse: key not found: depth"),
    };
    EXPECT_EQ(lines, expected);
}

// Text from outside (a region name, an address, a server's message) cannot start a line of its own.
TEST_F(LogTest, ControlCharactersAreWrittenEscaped)
{
    const struct {
        QString Message;
        const char* Written;
    } cases[] = {
        {QStringLiteral("x\r\n2026/12/13 12:00:00-TEEWCtrl: forged"), "x\\r\\n2026/12/13 12:00:00-TEEWCtrl: forged"},
        {QStringLiteral("tab\there"), "tab\\there"},
        {QString(QChar(0)) + QStringLiteral("nul") + QChar(0x1B) + QChar(0x85), "\\x00nul\\x1B\\x85"},
        {QStringLiteral("line") + QChar(0x2028) + QStringLiteral("sep"), "line\\u2028sep"},
        {QStringLiteral("震度５弱 C:\\path"), "震度５弱 C:\\path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        // Removing the file makes each case read back only its own line.
        QFile::remove(FHome.filePath(QStringLiteral("EEW.log")));
        // The source is escaped too: its newline is written as a backslash and "n".
        AddLog(TLogType::ltEEW, QStringLiteral("Src\n"), c.Message);
        EXPECT_EQ(ReadLog(QStringLiteral("EEW.log")),
                  QStringLiteral("2026/12/13 12:00:00-Src\\n: ") + QString::fromUtf8(c.Written) + QStringLiteral("\r\n"));
    }
    // Each item of a multi-line entry gets its own CR LF line, but a line break inside an item is
    // still escaped.
    AddMultiLineLog(TLogType::ltEEW, QStringLiteral("Src"), {QStringLiteral("A=1"), QStringLiteral("B=x\r\ny")});
    EXPECT_TRUE(ReadLog(QStringLiteral("EEW.log")).endsWith(QStringLiteral("12:00:00-Src: A=1\r\nB=x\\r\\ny\r\n")));
}

// Each kind keeps at most two files of the limit: the full one is renamed to ".1" and started again.
TEST_F(LogTest, FilesAreCappedByStartingAgain)
{
    // With two-digit counts a line is 118 bytes: 20 for the stamp, 23 for the source, 2 for ": ",
    // 11 for "failure NN ", 60 x's and CR LF. Eight lines fit in 1000 at 944 and a ninth would
    // pass the limit, so the renamed file is expected above 900.
    SetLogFileLimit(1000);
    for (int i = 0; i < 100; ++i)
        AddLog(TLogType::ltNetError, QStringLiteral("TKyoshinAccess.GetImage"), QStringLiteral("failure %1 ").arg(i) + QString(60, u'x'));
    const QFileInfo current(FHome.filePath(QStringLiteral("NetError.log")));
    const QFileInfo previous(FHome.filePath(QStringLiteral("NetError.log.1")));
    ASSERT_TRUE(current.exists());
    ASSERT_TRUE(previous.exists());
    EXPECT_LE(current.size(), 1000);
    EXPECT_LE(previous.size(), 1000);
    EXPECT_GT(previous.size(), 900);
    // After the renames, the newest line is in the current file.
    EXPECT_TRUE(ReadLog(QStringLiteral("NetError.log")).contains(QStringLiteral("failure 99 ")));
    // After several rotations only the current file and ".1" remain; no ".2" or further file
    // appears.
    EXPECT_EQ(QDir(FHome.path()).entryList({QStringLiteral("NetError.log*")}, QDir::Files).size(), 2);
}

TEST_F(LogTest, UnwritableFolderIsDroppedSilently)
{
    // A path under folders that do not exist makes the file open fail.
    AppDir = FHome.filePath(QStringLiteral("no/such/folder"));
    AddErrorLog(QStringLiteral("x"), QStringLiteral("y")); // must not throw or crash
    AppDir = FHome.path();
    // Once AppDir is restored, the home folder's error file is still empty, so the lost line was
    // neither written elsewhere nor kept for later.
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

} // namespace
