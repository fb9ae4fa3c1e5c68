/*
 * Runs the command-line program's "tables" command and checks that it prints one "name count" line
 * per reference table, in a fixed order, with a non-zero count. It also checks the exit codes for
 * an unknown command and for --help.
 */
#include "support/TestEnv.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString RunCli(const QStringList& Args, int& ExitCode) {
    // No home folder is given here. The tables test passes its own --home, while the usage test
    // runs without one.
    return RunProgram(QStringLiteral(TOLVO_CLI_PATH), Args, 60000, ExitCode);
}

TEST(CliTablesTest, TablesPrintsOneNameCountLinePerTable) {
    int exitCode = 0;
    const QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString output =
        RunCli({QStringLiteral("--home"), home.path(), QStringLiteral("tables")}, exitCode);
    ASSERT_EQ(exitCode, 0);
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    const QStringList names = {QStringLiteral("PrefCodeList"), QStringLiteral("EpicenterList"),
                               QStringLiteral("AreaList"),     QStringLiteral("AreaCodeList"),
                               QStringLiteral("CityPosList"),  QStringLiteral("CityRows"),
                               QStringLiteral("Stations"),     QStringLiteral("AreaNameRows")};
    ASSERT_EQ(lines.size(), names.size()) << output.toStdString();
    // The count must begin with a digit from 1 to 9, so a zero count or a leading zero fails the
    // match.
    const QRegularExpression format(QStringLiteral("^(\\w+) ([1-9][0-9]*)$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        const QRegularExpressionMatch match = format.match(lines[i]);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1), names[i]);
    }
    // Beyond the format check, the prefecture code table must hold exactly 51 rows.
    EXPECT_EQ(lines[0], QStringLiteral("PrefCodeList 51"));
}

TEST(CliTablesTest, UnknownCommandFailsWithUsage) {
    int exitCode = 0;
    RunCli({QStringLiteral("no-such-command")}, exitCode);
    // An unknown command exits with 2, while --help exits with 0 and names the tables command.
    EXPECT_EQ(exitCode, 2);
    const QString help = RunCli({QStringLiteral("--help")}, exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(help.contains(QStringLiteral("tables")));
}

} // namespace
