/*
 * Runs the command-line program as a separate process, with --home set to the fixture's folder. It
 * checks the tab-separated camera listing and the exit codes for good and bad input, and how video
 * links and channel IDs are normalised against the simulated video site.
 */
#include "VideoTestSupport.h"

#include "video/LiveCamList.h"

#include "core/Folders.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class VideoCliTest : public TVideoSimTest {};

} // namespace

TEST_F(VideoCliTest, CamerasAreListedNearestFirst) {
    int exitCode = -1;
    // Near Sendai; without a catalogue in the home folder the shipped one is used.
    const QString out = RunProgram(QStringLiteral(TOLVO_CLI_PATH),
                                   {QStringLiteral("--home"), FHome.path(), QStringLiteral("cameras"),
                                    QStringLiteral("--lat"), QStringLiteral("38.27"), QStringLiteral("--lon"),
                                    QStringLiteral("140.87"), QStringLiteral("--count"), QStringLiteral("3")},
                                   60000, exitCode);
    // A failed run prints its output with the failure to help diagnosis.
    ASSERT_EQ(exitCode, 0) << qPrintable(out);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    double last = -1;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QStringList fields = line.split(u'\t');
        ASSERT_EQ(fields.size(), 5);
        // The first field is a distance with exactly one decimal, for example 12.3, and the lines
        // must come in non-decreasing distance.
        EXPECT_TRUE(fields[0].contains(u'.') && fields[0].section(u'.', 1).size() == 1);
        EXPECT_GE(fields[0].toDouble(), last);
        last = fields[0].toDouble();
        // The last field has one of the two ID lengths the catalogue uses: 11 characters, or 24
        // for a channel.
        EXPECT_TRUE(fields[4].size() == 11 || fields[4].size() == 24);
    }
    // The query point is near Sendai, so the nearest camera must lie under 60.
    EXPECT_LT(lines[0].section(u'\t', 0, 0).toDouble(), 60);

    const QString bad = RunProgram(QStringLiteral(TOLVO_CLI_PATH),
                                   {QStringLiteral("--home"), FHome.path(), QStringLiteral("cameras"),
                                    QStringLiteral("--lat"), QStringLiteral("north")},
                                   60000, exitCode);
    // A latitude that is not a number makes the program exit with code 2.
    EXPECT_EQ(exitCode, 2);
}

TEST_F(VideoCliTest, VideoIDsAreNormalised) {
    // The simulator is needed here because a channel ID is resolved to its current live on the
    // video site.
    StartSim(false);
    struct TCase {
        QString Text, Out;
    } cases[] = {
        {QStringLiteral("https://youtu.be/TolvoCam001"), QStringLiteral("TolvoCam001")},
        {QStringLiteral("https://www.youtube.com/watch?v=TolvoCam002"), QStringLiteral("TolvoCam002")},
        {QStringLiteral("UCTolvoSimulatedChannel2"), QStringLiteral("SimCh2Live1")},
        {QStringLiteral("hello"), QStringLiteral("none")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        int exitCode = -1;
        const QString out = RunProgram(QStringLiteral(TOLVO_CLI_PATH),
                                       {QStringLiteral("--home"), FHome.path(), QStringLiteral("video-id"),
                                        QStringLiteral("--video-site"), FSim->BaseURL(), c.Text},
                                       60000, exitCode);
        EXPECT_EQ(exitCode, 0);
        // A full link gives its video ID, a channel ID gives its live's ID, and text that is
        // neither prints none, all with exit code 0.
        EXPECT_EQ(out.trimmed(), c.Out);
    }
}
