/*
 * Runs the command-line program as a separate process and checks its "sample" and "analyze"
 * commands against the recorded monitor images in the fixtures folder. The sample test works out
 * each station's scale independently: it reads the station's pixel with Qt and passes it through
 * ReferenceScale, then compares the result with the program's CSV rows. The other two tests check
 * the exit codes on missing or non-image input, and the shape of the analyze output for one
 * recorded earthquake.
 */
#include "support/TestEnv.h"

#include "core/ReferenceData.h"
#include "monitor/ColorScale.h"
#include "monitor/KyoshinList.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Each run gets its own empty home folder. The QTemporaryDir is removed only when this function
// returns, which is after RunProgram has finished, so the folder exists for the whole run.
QString RunCli(const QStringList& Args, int& ExitCode) {
    const QTemporaryDir home;
    return RunProgram(QStringLiteral(TOLVO_CLI_PATH),
                      QStringList{QStringLiteral("--home"), home.path()} + Args, 120000, ExitCode);
}

// The scale of a colour worked out here from the definition: grey has none, otherwise the table
// colour at the smallest Euclidean distance, the first one on a tie.
int ReferenceScale(QRgb Color) {
    // A pixel whose three channels are equal, such as 0xFF808080, gets 255, the value the program
    // prints for a station with no scale.
    if (qRed(Color) == qGreen(Color) && qGreen(Color) == qBlue(Color)) return 255;
    const TColorScale table;
    // Starting from the largest float lets the first entry always win. The strict "<" below keeps
    // the earlier index when two distances are equal.
    float best = std::numeric_limits<float>::max();
    int result = 255;
    // Indices 0 to 99 are the table's colours; ColorScaleTest shows IndexToColor(99) as the last
    // colour and 100 as outside the table.
    for (int i = 0; i < 100; ++i) {
        const TAlphaColor c = table.IndexToColor(i);
        // The table colour packs red in bits 16-23, green in 8-15 and blue in 0-7, so alpha plays
        // no part in the distance.
        const float dr = float(qRed(Color)) - float((c >> 16) & 0xFF);
        const float dg = float(qGreen(Color)) - float((c >> 8) & 0xFF);
        const float db = float(qBlue(Color)) - float(c & 0xFF);
        // For example, 0xFF0000CD against index 0 (0xFF0004D2) gives dg = -4 and db = -5, so the
        // distance is sqrt(41), about 6.4.
        const float d = std::sqrt(dr * dr + dg * dg + db * db);
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

class CliMonitorTest : public TTolvoTest {};

TEST_F(CliMonitorTest, SampleAgreesWithAnIndependentReading) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) FAIL() << "no fixtures folder";
    const std::unique_ptr<TKyoshinList> stations =
        ReadKMList(TableLines(QStringLiteral("SpotList"), QStringLiteral("test")));
    for (const char* name :
         {"acmap_s/20220620/20220620103140.acmap_s.gif", "jma_s/20220620/20220620103144.jma_s.gif"}) {
        SCOPED_TRACE(name);
        const QString path = fixtures + QStringLiteral("/kmoni/gif/") + QString::fromUtf8(name);
        if (!QFile::exists(path)) FAIL() << "fixture missing: " << name;
        int exitCode = 0;
        const QStringList lines =
            RunCli({QStringLiteral("sample"), path}, exitCode).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(exitCode, 0);
        // The output has one header row plus one row per station, in the station list's order; row
        // i + 1 is station i.
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(stations->size()) + 1);
        EXPECT_EQ(lines[0], QStringLiteral("Index,Name,X,Y,Color,Scale"));
        // Converting to ARGB32 makes pixel() return the alpha channel, so a transparent station
        // pixel can be told apart and must give scale 255.
        const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        int valid = 0;
        for (std::size_t i = 0; i < stations->size(); ++i) {
            const TKyoshinRec& station = *(*stations)[i];
            const QStringList fields = lines[static_cast<qsizetype>(i) + 1].split(u',');
            ASSERT_EQ(fields.size(), 6);
            const QRgb pixel = image.pixel(station.ScanPoint.X, station.ScanPoint.Y);
            const int expected = qAlpha(pixel) == 0 ? 255 : ReferenceScale(pixel);
            SCOPED_TRACE(lines[static_cast<qsizetype>(i) + 1].toStdString());
            EXPECT_EQ(fields[0].toInt(), station.Index);
            EXPECT_EQ(fields[1], station.Name);
            EXPECT_EQ(fields[2].toInt(), station.ScanPoint.X);
            EXPECT_EQ(fields[3].toInt(), station.ScanPoint.Y);
            EXPECT_EQ(fields[5].toInt(), expected);
            if (qAlpha(pixel) != 0) {
                // The colour field is the ARGB value as 8 uppercase hex digits, so 0xFF0000CD must
                // read "FF0000CD".
                EXPECT_EQ(fields[4], QStringLiteral("%1").arg(pixel, 8, 16, QLatin1Char('0')).toUpper());
                ++valid;
            } else {
                // For a transparent pixel only the alpha byte is checked; its RGB digits may be
                // anything.
                EXPECT_EQ(fields[4].toUInt(nullptr, 16) >> 24, 0u);
            }
        }
        EXPECT_GT(valid, 1000); // about 1040 stations carry a colour in these images
    }
}

TEST_F(CliMonitorTest, SampleRefusesWhatIsNotAnImage) {
    int exitCode = 0;
    // With no file argument the command fails with exit code 2, which is distinct from code 1 for
    // a file that cannot be read as an image.
    RunCli({QStringLiteral("sample")}, exitCode);
    EXPECT_EQ(exitCode, 2);
    const QString bad = FHome.filePath(QStringLiteral("x.gif"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html>not found</html>");
    file.close();
    RunCli({QStringLiteral("sample"), bad}, exitCode);
    EXPECT_EQ(exitCode, 1);
    // Analyzing the test's home folder, which holds no monitor image, also ends with exit code 1.
    RunCli({QStringLiteral("analyze"), FHome.path()}, exitCode);
    EXPECT_EQ(exitCode, 1);
}

// The recorded Noto earthquake of 2022-06-20 10:31: one episode, 石川県 strongest, and the Noto area
// at the top of the area intensities once the shaking arrived.
TEST_F(CliMonitorTest, AnalyzeReplaysTheRecordedEarthquake) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) FAIL() << "no fixtures folder";
    int exitCode = 0;
    const QStringList lines =
        RunCli({QStringLiteral("analyze"), fixtures + QStringLiteral("/kmoni/gif")}, exitCode)
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(exitCode, 0);
    // An episode line is "start>>end-" followed by comma-separated prefecture entries. An area
    // line is a time, a number and two non-space words.
    const QRegularExpression episode(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d)>>(\\d\\d:\\d\\d:\\d\\d)-(.+)$"));
    const QRegularExpression area(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) (\\d+) (\\S+) (\\S+)$"));
    QStringList episodes;
    int areaLines = 0;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        const QRegularExpressionMatch e = episode.match(line);
        if (e.hasMatch()) {
            episodes << line;
            // Zero-padded "hh:mm:ss" strings compare in the same order as the times they show, so
            // plain string comparison bounds the episode.
            EXPECT_GE(e.captured(1), QStringLiteral("10:31:37"));
            EXPECT_LE(e.captured(2), QStringLiteral("10:32:19"));
            const QStringList prefs = e.captured(3).split(u',');
            EXPECT_LE(prefs.size(), 8);
            EXPECT_TRUE(prefs[0].startsWith(QStringLiteral("石川県:")));
            continue;
        }
        const QRegularExpressionMatch a = area.match(line);
        // Any line that is not an episode must be an area line; an unknown line stops the test.
        ASSERT_TRUE(a.hasMatch());
        ++areaLines;
        // Lines before 10:31:40 are not checked, because the shaking had not yet reached the Noto
        // area.
        if (a.captured(1) >= QStringLiteral("10:31:40")) {
            EXPECT_EQ(a.captured(2), QStringLiteral("390"));
            EXPECT_EQ(a.captured(3), QStringLiteral("石川県能登"));
        }
    }
    EXPECT_EQ(episodes.size(), 1);
    // The analyze output must hold exactly 80 area lines for these images.
    EXPECT_EQ(areaLines, 80);
}

} // namespace
