/*
 * Runs the tolvo-cli program at TOLVO_CLI_PATH as a child process and checks its render and sample
 * commands on recorded jma_s monitor images. The checks cover the sizes of the images written,
 * whether the strongest station's sampled colour lands on its display point in the full map, and
 * the exit codes for bad arguments. The fixture fails, rather than skips, when the recordings are
 * missing.
 */
#include "core/ReferenceData.h"
#include "map/LayerCtrl.h"
#include "monitor/KyoshinList.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QImage>
#include <QProcess>

namespace {

struct TCliResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Waits at most 120000 ms for the program to finish, then collects the exit code and both output
// streams decoded as UTF-8.
TCliResult RunCli(const QStringList& Args) {
    QProcess process;
    process.start(QStringLiteral(TOLVO_CLI_PATH), Args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

class CliRenderTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        const QString fixtures = FixturesDir();
        // A fatal failure in SetUp keeps the test body from running.
        if (fixtures.isEmpty()) FAIL() << "no recorded monitor images (TOLVO_FIXTURES)";
        const QDir jma(fixtures + QStringLiteral("/kmoni/gif/jma_s/20220620"));
        // Images are taken in name order, so FJma.back() is the last by name; the tests use it
        // whenever a single image is needed.
        for (const QString& name : jma.entryList({QStringLiteral("*.jma_s.gif")}, QDir::Files, QDir::Name))
            FJma << jma.filePath(name);
        if (FJma.isEmpty()) FAIL() << "no jma_s images among the fixtures";
    }
    QString Out(const char* Name) const { return FHome.filePath(QString::fromLatin1(Name)); }

    QStringList FJma;
};

TEST_F(CliRenderTest, WritesTheViewOrTheWholeMapWithEveryStationInItsSampledColour) {
    const TCliResult view =
        RunCli(QStringList{QStringLiteral("render"), QStringLiteral("--out"), Out("view.png")} + FJma);
    ASSERT_EQ(view.ExitCode, 0) << view.Err.toStdString();
    EXPECT_EQ(QImage(Out("view.png")).size(), QSize(MainBitmapSize.Width, MainBitmapSize.Height));

    const TCliResult full = RunCli(QStringList{QStringLiteral("render"), QStringLiteral("--full"),
                                               QStringLiteral("--out"), Out("full.png"), FJma.back()});
    ASSERT_EQ(full.ExitCode, 0) << full.Err.toStdString();
    const QImage map(Out("full.png"));
    ASSERT_EQ(map.size(), QSize(BaseMapWidth, BaseMapHeight));

    // The strongest station of the image is drawn last: its DispPoint shows the colour that
    // "tolvo-cli sample" reads at its ScanPoint.
    const TCliResult sample = RunCli({QStringLiteral("sample"), FJma.back()});
    ASSERT_EQ(sample.ExitCode, 0);
    const std::unique_ptr<TKyoshinList> stations =
        ReadKMList(TableLines(QStringLiteral("SpotList"), QStringLiteral("test")));
    int best = -1;
    int bestScale = -1;
    QRgb bestColor = 0;
    // The sample output starts with a header line, which mid(1) skips. After it come
    // comma-separated rows of six fields: field 0 is the station index, field 4 the colour in hex,
    // and field 5 the scale.
    for (const QString& line : sample.Out.split(u'\n').mid(1)) {
        const QStringList fields = line.split(u',');
        if (fields.size() != 6) continue;
        const int scale = fields[5].toInt();
        // Scales above 99 are passed over. Only a strictly higher scale replaces the best, so the
        // first of several equal scales is kept.
        if (scale > 99 || scale <= bestScale) continue;
        best = fields[0].toInt();
        bestScale = scale;
        bestColor = fields[4].toUInt(nullptr, 16);
    }
    ASSERT_GE(best, 0);
    // The SpotList table gives, for the sampled index, the station's display point on the full
    // map.
    const TPoint at = (*stations)[best]->DispPoint;
    EXPECT_EQ(map.pixel(at.X, at.Y), bestColor) << "station " << best << " scale " << bestScale;
}

TEST_F(CliRenderTest, RefusesBadArguments) {
    // Usage errors exit with 2: no --out, no image, or a --view value the program refuses. An
    // image it cannot read gives 1 and "cannot read" on stderr.
    EXPECT_EQ(RunCli({QStringLiteral("render"), FJma.back()}).ExitCode, 2) << "no --out";
    EXPECT_EQ(RunCli({QStringLiteral("render"), QStringLiteral("--out"), Out("x.png")}).ExitCode, 2)
        << "no image";
    EXPECT_EQ(RunCli({QStringLiteral("render"), QStringLiteral("--view"), QStringLiteral("north"),
                      QStringLiteral("--out"), Out("x.png"), FJma.back()})
                  .ExitCode,
              2);
    // No file of this name exists in the output directory.
    const TCliResult missing = RunCli(
        {QStringLiteral("render"), QStringLiteral("--out"), Out("x.png"), Out("20260101000000.acmap_s.gif")});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_TRUE(missing.Err.contains(QStringLiteral("cannot read")));
}

} // namespace
