/*
 * Checks ParseSimArguments, which fills a TSimConfig from split command-line words and returns
 * scRun, or scError with a message, and checks the built executable's exit codes. Good lines are
 * checked field by field. Bad lines must fail, and the error must name the offending switch or the
 * rule broken. Earthquake switches such as --mag, --cancel-after and --quake2 select the quake
 * scenario when none is given and are refused after --scenario quiet.
 */
#include "SimTestSupport.h"

#include "SimOptions.h"

#include <QProcess>

namespace {

// Splits a line on single spaces and drops empty parts, so test lines cannot hold quoted
// arguments.
QStringList Split(const char* Line) {
    return QString::fromUtf8(Line).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

TEST(SimOptions, QuakeCommandLine) {
    TSimConfig config;
    QString error;
    ASSERT_EQ(
        ParseSimArguments(Split("--scenario quake --lat 38.1 --lon 142.9 --depth 24 --mag 7.2 --delay 1300 "
                                "--ntp-offset 2500 --port 0 --origin +8 --speed 2"),
                          config, error),
        TSimCommand::scRun)
        << error.toStdString();
    EXPECT_EQ(config.Scenario, TSimScenario::ssQuake);
    EXPECT_DOUBLE_EQ(config.Quake.Latitude, 38.1);
    EXPECT_DOUBLE_EQ(config.Quake.Longitude, 142.9);
    EXPECT_DOUBLE_EQ(config.Quake.Depth, 24);
    EXPECT_DOUBLE_EQ(config.Quake.Magnitude, 7.2);
    // --origin +8 gives a relative origin, 8 s after the start.
    EXPECT_DOUBLE_EQ(config.Quake.OriginAfterStartSec, 8);
    EXPECT_EQ(config.DelayMs, 1300);
    EXPECT_DOUBLE_EQ(config.NtpOffsetMs, 2500);
    EXPECT_DOUBLE_EQ(config.Speed, 2);
    EXPECT_EQ(config.Bind, QStringLiteral("127.0.0.1"));
}

TEST(SimOptions, OtherForms) {
    const struct {
        const char* Line;
        std::function<bool(const TSimConfig&)> Check;
    } cases[] = {
        {"--scenario replay /data/rec",
         [](const TSimConfig& c) {
             return c.Scenario == TSimScenario::ssReplay && c.ReplayDir == QStringLiteral("/data/rec");
         }},
        {"--scenario replay --replay-dir /x",
         [](const TSimConfig& c) { return c.ReplayDir == QStringLiteral("/x"); }},
        {"--mag 5.0", [](const TSimConfig& c) { return c.Scenario == TSimScenario::ssQuake; }},
        {"--origin 20261213120030",
         [](const TSimConfig& c) { return c.Quake.Origin == EncodeDateTime(2026, 12, 13, 12, 0, 30); }},
        {"--fail-404 25% --fail-500 0.1 --reset 0.05",
         [](const TSimConfig& c) {
             return c.Faults.Share404 == 0.25 && c.Faults.Share500 == 0.1 && c.Faults.ShareReset == 0.05;
         }},
        {"--slow 1 --slow-ms 500 --too-small 0.5 --too-small-bytes 10",
         [](const TSimConfig& c) {
             return c.Faults.ShareSlow == 1 && c.Faults.SlowMs == 500 && c.Faults.ShareTooSmall == 0.5 &&
                    c.Faults.TooSmallBytes == 10;
         }},
        {"--outage 30:10",
         [](const TSimConfig& c) { return c.Faults.OutageStartSec == 30 && c.Faults.OutageSec == 10; }},
        {"--no-ntp --bind 0.0.0.0",
         [](const TSimConfig& c) { return c.NtpPort == -1 && c.Bind == QStringLiteral("0.0.0.0"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TSimConfig config;
        // Preset so the --no-ntp case shows that the parser changed it.
        config.NtpPort = 123;
        QString error;
        ASSERT_EQ(ParseSimArguments(Split(c.Line), config, error), TSimCommand::scRun) << error.toStdString();
        EXPECT_TRUE(c.Check(config));
    }
}

TEST(SimOptions, BadCommandLinesSayWhy) {
    const struct {
        const char* Line;
        const char* Names;
    } cases[] = {
        {"--delay soon", "--delay"},
        {"--port 70000", "--port"},
        {"--scenario storm", "--scenario"},
        {"--lat 95", "--lat"},
        {"--mag 0", "--mag"},
        {"--fail-404 1.5", "--fail-404"},
        {"--fail-404 0.6 --fail-500 0.6", "add up"},
        {"--outage 10", "--outage"},
        {"--speed -1", "--speed"},
        {"--scenario replay", "folder"},
        {"--scenario quiet --mag 6", "--scenario quake"},
        {"--frobnicate 1", "--frobnicate"},
        {"--delay", "--delay"},
    };
    // Each case must fail, and the message must contain the switch name or a phrase of the rule
    // broken; for example, 'add up' when shares of 0.6 and 0.6 total 1.2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        TSimConfig config;
        QString error;
        EXPECT_EQ(ParseSimArguments(Split(c.Line), config, error), TSimCommand::scError);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Names))) << error.toStdString();
    }
}

TEST(SimOptions, ExecutableHelpAndBadFlag) {
    QProcess help;
    // TOLVO_SIM_PATH is a compile-time path to the built executable; --help must exit 0 and list
    // the switches on standard output.
    help.start(QStringLiteral(TOLVO_SIM_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(20000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().contains("--ntp-offset"));
    QProcess bad;
    bad.start(QStringLiteral(TOLVO_SIM_PATH), {QStringLiteral("--delay"), QStringLiteral("soon")});
    ASSERT_TRUE(bad.waitForFinished(20000));
    // A bad value must exit with code 2 and name the switch on standard error.
    EXPECT_EQ(bad.exitCode(), 2);
    EXPECT_TRUE(bad.readAllStandardError().contains("--delay"));
}

TEST(SimOptions, CancelAfter) {
    TSimConfig config;
    QString error;
    ASSERT_EQ(ParseSimArguments(Split("--cancel-after 25"), config, error), TSimCommand::scRun)
        << error.toStdString();
    EXPECT_EQ(config.Scenario, TSimScenario::ssQuake);
    EXPECT_DOUBLE_EQ(config.CancelAfterSec, 25);
    // Zero, a non-number and use with the quiet scenario are all refused.
    for (const char* line :
         {"--cancel-after 0", "--cancel-after soon", "--scenario quiet --cancel-after 20"}) {
        SCOPED_TRACE(line);
        TSimConfig other;
        EXPECT_EQ(ParseSimArguments(Split(line), other, error), TSimCommand::scError);
    }
}

TEST(SimOptions, FurtherQuakes) {
    TSimConfig config;
    QString error;
    // Each --quake2 takes five comma-separated fields: latitude, longitude, depth, magnitude, and
    // either +SECONDS after the start or a 14-digit absolute origin.
    ASSERT_EQ(
        ParseSimArguments(Split("--quake2 33.0,131.0,10,6.0,+25 --quake2 35,139.5,40,5.5,20261213120030"),
                          config, error),
        TSimCommand::scRun)
        << error.toStdString();
    EXPECT_EQ(config.Scenario, TSimScenario::ssQuake);
    ASSERT_EQ(config.MoreQuakes.size(), 2u);
    const TSimQuake& a = config.MoreQuakes[0];
    EXPECT_DOUBLE_EQ(a.Latitude, 33.0);
    EXPECT_DOUBLE_EQ(a.Longitude, 131.0);
    EXPECT_DOUBLE_EQ(a.Depth, 10);
    EXPECT_DOUBLE_EQ(a.Magnitude, 6.0);
    // A relative origin leaves Origin at 0 and sets OriginAfterStartSec instead.
    EXPECT_EQ(a.Origin, 0);
    EXPECT_DOUBLE_EQ(a.OriginAfterStartSec, 25);
    EXPECT_DOUBLE_EQ(config.MoreQuakes[1].Longitude, 139.5);
    EXPECT_EQ(config.MoreQuakes[1].Origin, EncodeDateTime(2026, 12, 13, 12, 0, 30));
    // The first earthquake keeps its defaults.
    EXPECT_DOUBLE_EQ(config.Quake.Latitude, 38.1);

    const struct {
        const char* Line;
        const char* Names;
    } bad[] = {
        {"--quake2 33,131,10,6", "LAT,LON,DEPTH,MAG,+SECONDS"},
        {"--quake2 33,131,10,6,+5,7", "--quake2"},
        {"--quake2 95,131,10,6,+5", "--quake2"},
        {"--quake2 33,181,10,6,+5", "--quake2"},
        {"--quake2 33,131,-1,6,+5", "--quake2"},
        {"--quake2 33,131,10,10,+5", "--quake2"},
        {"--quake2 33,131,10,6,soon", "--quake2"},
        {"--quake2 33,131,10,6,-5", "--quake2"},
        {"--scenario quiet --quake2 33,131,10,6,+5", "--scenario quake"},
    };
    // Wrong field counts, out-of-range values, a negative or non-numeric offset and the quiet
    // scenario are all refused; the four-field case must quote the expected pattern.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.Line);
        TSimConfig other;
        EXPECT_EQ(ParseSimArguments(Split(c.Line), other, error), TSimCommand::scError);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Names))) << error.toStdString();
    }
}
