/*
 * Sets up each test's isolated environment: a temporary AppDir, reset process flags and a fake
 * clock installed for the test's life. It also provides helpers for time zones, fixtures, free
 * ports and child processes.
 */
#include "TestEnv.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

void TTolvoTest::SetUp() {
    ResetAppState();
    ClockBias = 0.0;
    ASSERT_TRUE(FHome.isValid());
    AppDir = FHome.path();
    FClock = std::make_unique<TFakeClock>(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    // Installed after the clock exists; TearDown removes it first.
    FClockInstall = std::make_unique<TScopedClock>(*FClock);
}

void TTolvoTest::TearDown() {
    FClockInstall.reset();
    ResetAppState();
    ClockBias = 0.0;
}

QString TTolvoTest::ReadLog(const QString& FileName) const {
    QFile file(FHome.filePath(FileName));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

TScopedZone::TScopedZone(const char* Zone)
    : FSaved(qgetenv("TZ"))
    , FHadOne(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", Zone);
    // tzset makes the C time functions pick up the new TZ at once.
    tzset();
}

TScopedZone::~TScopedZone() {
    if (FHadOne)
        qputenv("TZ", FSaved);
    else
        qunsetenv("TZ");
    tzset();
}

QString FixturesDir() {
    QString dir = qEnvironmentVariable("TOLVO_FIXTURES");
    if (dir.isEmpty()) dir = QStringLiteral(TOLVO_FIXTURES_DEFAULT);
    // Empty when the folder does not exist, so callers can tell that fixtures are absent.
    return QDir(dir).exists() ? dir : QString();
}

int FreeLoopbackPort(int SocketType) {
    const int fd = ::socket(AF_INET, SocketType, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    // Binding port 0 lets the kernel choose the port; getsockname reads that choice before the
    // socket is closed.
    return ntohs(addr.sin_port);
}

QString RunProgram(const QString& Program, const QStringList& Args, int TimeoutMs, int& ExitCode) {
    QProcess process;
    process.start(Program, Args);
    if (!process.waitForFinished(TimeoutMs)) {
        process.kill();
        process.waitForFinished();
        ExitCode = -1;
        return QString();
    }
    // A crash counts as -1, as a timeout does; only standard output is returned.
    ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}
