#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "support/TestEnv.h"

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
    DebugMode = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        AddLog(c.Type, QStringLiteral("Src"), QStringLiteral("msg"));
        EXPECT_EQ(ReadLog(QString::fromLatin1(c.File)), QStringLiteral("2026/12/13 12:00:00-Src: msg\r\n"));
    }
}

TEST_F(LogTest, SeparatorChangesOnceShutdownBegan)
{
    FClock->Set(EncodeDateTime(2026, 1, 2, 3, 4, 5, 600));
    AddLog(TLogType::ltNetError, QStringLiteral("(CommonUnit)Get"), QStringLiteral("timeout"));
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
    ClockBias = 90 * OneSecond;
    AddErrorLog(QString(), QStringLiteral("oops"));
    EXPECT_EQ(ReadLog(QStringLiteral("TolvoError.log")), QStringLiteral("2026/12/13 12:01:30-: oops\r\n"));
}

TEST_F(LogTest, DebugLinesOnlyInDebugMode)
{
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
                AddLog(TLogType::ltInfo, QStringLiteral("T%1").arg(t), QString(64, QLatin1Char('a' + t)));
        });
    for (auto& w : workers)
        w.join();
    const QStringList all = ReadLog(QStringLiteral("TolvoInfo.log")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(all.size(), threads * lines);
    for (const QString& line : all) {
        const int t = line.mid(21, 1).toInt();
        EXPECT_EQ(line, QStringLiteral("2026/12/13 12:00:00-T%1: ").arg(t) + QString(64, QLatin1Char('a' + t)));
    }
}

TEST_F(LogTest, UnwritableFolderIsDroppedSilently)
{
    AppDir = FHome.filePath(QStringLiteral("no/such/folder"));
    AddErrorLog(QStringLiteral("x"), QStringLiteral("y")); // must not throw or crash
    AppDir = FHome.path();
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

} // namespace
