#pragma once

#include "core/Clock.h"
#include "core/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& Value, std::ostream* Out) {
    *Out << '"' << Value.toStdString() << '"';
}

// Sets the process's zone (TZ, POSIX form such as "UTC0" or "EST5") for the life of the object and
// puts the old one back.
class TScopedZone final {
public:
    explicit TScopedZone(const char* Zone);
    ~TScopedZone();
    TScopedZone(const TScopedZone&) = delete;
    TScopedZone& operator=(const TScopedZone&) = delete;

private:
    QByteArray FSaved;
    bool FHadOne;
};

// A test with its own AppDir (a temporary folder), clean process flags and a fake clock standing at
// 2026-12-13 12:00:00 unless the test moves it.
class TTolvoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Text of a log file in AppDir, empty when missing.
    QString ReadLog(const QString& FileName) const;

    QTemporaryDir FHome;
    std::unique_ptr<TFakeClock> FClock;
    std::unique_ptr<TScopedClock> FClockInstall;
};

// A loopback port the kernel just handed out and released again (SOCK_STREAM or SOCK_DGRAM): free
// for a test server, or refusing connections when nothing binds it.
int FreeLoopbackPort(int SocketType);

// Runs Program with Args and waits up to TimeoutMs: its standard output; ExitCode is its exit code,
// or -1 when it crashed or did not end in time (then it is killed).
QString RunProgram(const QString& Program, const QStringList& Args, int TimeoutMs, int& ExitCode);

// The folder of recorded service answers, or empty (the test should GTEST_SKIP) when absent.
QString FixturesDir();
