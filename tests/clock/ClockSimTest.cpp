#include "support/TestEnv.h"

#include "SimServer.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>

#include <memory>

namespace {

// tolvo-cli against tolvo-sim, both on this machine's real clock: the command runs as the user runs
// it, the simulator in this process on a free loopback port.
class ClockSimTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FClockInstall.reset(); // the real clock: the command line tool has no other
    }
    void TearDown() override {
        FSim.reset();
        TTolvoTest::TearDown();
    }
    TSimServer& StartSim(TSimConfig Config) {
        Config.Port = 0;
        Config.Clock = nullptr;
        Config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(std::move(Config));
        EXPECT_TRUE(FSim->Start());
        return *FSim;
    }
    // Runs tolvo-cli with Args; its standard output, trimmed, and its exit code.
    std::pair<QString, int> Cli(const QStringList& Args) {
        QProcess cli;
        cli.start(QStringLiteral(TOLVO_CLI_PATH), QStringList{QStringLiteral("--home"), FHome.path()} + Args);
        if (!cli.waitForFinished(60000)) {
            cli.kill();
            cli.waitForFinished();
            return {QStringLiteral("<still running>"), -1};
        }
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        if (cli.exitCode() != 0) ADD_FAILURE() << err.toStdString();
        return {QString::fromUtf8(cli.readAllStandardOutput()).trimmed(), cli.exitCode()};
    }

    std::unique_ptr<TSimServer> FSim;
};

TEST_F(ClockSimTest, ProbeDelayPublishesTheSimulatorsDelayByTheRule) {
    const struct {
        int DelayMs;
        double PublishedMs; // the rule with the default minimum span of 1200 ms
    } cases[] = {{1300, 1300}, {300, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DelayMs);
        TSimConfig config;
        config.DelayMs = c.DelayMs;
        TSimServer& sim = StartSim(config);
        const auto [out, code] = Cli({QStringLiteral("probe-delay"), sim.BaseURL()});
        ASSERT_EQ(code, 0);
        bool ok = false;
        const int published = out.toInt(&ok);
        ASSERT_TRUE(ok) << out.toStdString();
        // Probes are 100 ms apart: the appearance is seen up to one pause (and a request) late.
        EXPECT_NEAR(published, c.PublishedMs, 150);
        FSim.reset();
    }
}

TEST_F(ClockSimTest, SntpPrintsTheSimulatorsOffset) {
    TSimConfig config;
    config.NtpPort = 0;
    config.NtpOffsetMs = 2500;
    TSimServer& sim = StartSim(config);
    const QString port = QString::number(sim.NtpPort());
    for (const double offset : {2500.0, -1200.0}) {
        SCOPED_TRACE(offset);
        sim.SetNtpOffsetMs(offset);
        const auto [out, code] = Cli({QStringLiteral("sntp"), QStringLiteral("127.0.0.1"), port});
        ASSERT_EQ(code, 0);
        bool ok = false;
        const int measured = out.toInt(&ok);
        ASSERT_TRUE(ok) << out.toStdString();
        EXPECT_NEAR(measured, offset, 50);
    }
}

// The computer's zone never moves Japan time: tolvo-cli now prints UTC + 9 h under any TZ.
TEST_F(ClockSimTest, NowPrintsJapanTimeWhateverTheZone) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo", "EST5EDT"}) {
        SCOPED_TRACE(zone);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(TOLVO_CLI_PATH), {QStringLiteral("--home"), FHome.path(), QStringLiteral("now")});
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0);
        const QString out = QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
        const QDateTime printed = QDateTime::fromString(out, QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
        ASSERT_TRUE(printed.isValid()) << out.toStdString();
        const QDateTime japanNow = QDateTime::currentDateTimeUtc().addSecs(9 * 3600);
        const QDateTime asJapan(japanNow.date(), japanNow.time());
        EXPECT_LT(std::abs(printed.msecsTo(asJapan)), 10000) << out.toStdString();
    }
}

} // namespace
