#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString ReadFile(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts the real program headless in its own home folder.
class AppLifecycleTest : public ::testing::Test {
protected:
    // A home whose user has accepted the first-run notice, unless Fresh.
    void Start(bool Fresh = false)
    {
        ASSERT_TRUE(FHome.isValid());
        if (!Fresh) {
            QFile ini(FHome.filePath(QStringLiteral("Tolvo.ini")));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            // No weather page is asked for either.
            ini.write("[NonUI]\r\nNoticeAccepted=1\r\nWeatherEnabled=0\r\n");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // JMA is asked on a loopback port nobody listens on: nothing leaves the machine.
        env.insert(QStringLiteral("TOLVO_JMA_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.insert(QStringLiteral("TOLVO_HOME_SITE"), QStringLiteral("http://127.0.0.1:9/"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
        FProcess.start(QStringLiteral(TOLVO_EXECUTABLE), {QStringLiteral("--home"), FHome.path()});
        ASSERT_TRUE(FProcess.waitForStarted(10000));
    }
    // Waits (for real: this is the program running) until the info log holds Text.
    bool WaitForInfoLine(const QString& Text)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            if (ReadFile(FHome.filePath(QStringLiteral("TolvoInfo.log"))).contains(Text))
                return true;
            if (FProcess.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir FHome;
    QProcess FProcess;
};

TEST_F(AppLifecycleTest, SigtermClosesThroughTheNormalPathAndLeavesLogsAndSettings)
{
    Start();
    ASSERT_TRUE(WaitForInfoLine(QStringLiteral("Tolvo: Start")));
    ASSERT_EQ(::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM), 0);
    ASSERT_TRUE(FProcess.waitForFinished(30000));
    EXPECT_EQ(FProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FProcess.exitCode(), 0);

    for (const char* folder : {"Capture", "LiveImages", "Debug"})
        EXPECT_TRUE(QDir(FHome.filePath(QString::fromLatin1(folder))).exists()) << folder;

    const QString info = ReadFile(FHome.filePath(QStringLiteral("TolvoInfo.log")));
    const QString stamp = QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}-");
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("(^|\\n)") + stamp + QStringLiteral("Tolvo: Start\\r\\n"))))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(stamp + QStringLiteral("Tolvo-Terminate\\r\\n")))) << info.toStdString();

    const QString ini = ReadFile(FHome.filePath(QStringLiteral("Tolvo.ini")));
    EXPECT_TRUE(ini.contains(QStringLiteral("[NonUI]"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("MainFormLeft="))) << ini.toStdString();
    EXPECT_TRUE(ReadFile(FHome.filePath(QStringLiteral("TolvoError.log"))).isEmpty());
}

// On a fresh home the notice waits for an answer before anything starts; closing it (here by
// SIGTERM) ends the program without monitoring and without recording an acceptance.
TEST_F(AppLifecycleTest, FreshHomeWaitsForTheNoticeBeforeMonitoring)
{
    Start(true);
    // Only once the notice waits is the program ready for SIGTERM (before that, under load, the
    // signal could still find the default action).
    ASSERT_TRUE(WaitForInfoLine(QStringLiteral("waiting for the notice")));
    EXPECT_FALSE(ReadFile(FHome.filePath(QStringLiteral("TolvoInfo.log"))).contains(QStringLiteral("Tolvo: Start")));
    ASSERT_EQ(::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM), 0);
    ASSERT_TRUE(FProcess.waitForFinished(30000));
    EXPECT_EQ(FProcess.exitCode(), 0);
    EXPECT_FALSE(ReadFile(FHome.filePath(QStringLiteral("TolvoInfo.log"))).contains(QStringLiteral("Tolvo: Start")));
    EXPECT_TRUE(ReadFile(FHome.filePath(QStringLiteral("Tolvo.ini"))).contains(QStringLiteral("NoticeAccepted=0")));
}

TEST_F(AppLifecycleTest, VersionAndHelpNeedNoDisplay)
{
    QProcess process;
    process.start(QStringLiteral(TOLVO_EXECUTABLE), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(QStringLiteral("Tolvo 1.0.0.1\n"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("NOTICE")));
    process.start(QStringLiteral(TOLVO_EXECUTABLE), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("--home")));
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace
