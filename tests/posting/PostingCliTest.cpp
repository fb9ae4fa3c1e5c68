/*
 * Runs the built command-line program as a child process and checks its subcommands. These are
 * OAuth 1.0a signing and a PKCE challenge on known inputs, inspection of a stored GIF, and GIF
 * capture from recorded monitor images. Output is compared as printed text, and the exit code
 * tells success (0) from a bad call or a missing file (2).
 */
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>

namespace {

// Runs the program at TOLVO_CLI_PATH with Args, returns what it printed and leaves its exit code
// in Exit.
QString Cli(const QStringList& Args, int& Exit) {
    return RunProgram(QStringLiteral(TOLVO_CLI_PATH), Args, 60000, Exit);
}

} // namespace

TEST(PostingCliTest, SignatureAndChallengeMatchPublishedVectors) {
    int exit = -1;
    // The params are given size first, yet the base string must start with file, so the program
    // sorts them. The input is the photos example, so the signature is known.
    const QString sign = Cli({QStringLiteral("oauth1-sign"),
                              QStringLiteral("--method"),
                              QStringLiteral("GET"),
                              QStringLiteral("--url"),
                              QStringLiteral("http://photos.example.net/photos"),
                              QStringLiteral("--param"),
                              QStringLiteral("size=original"),
                              QStringLiteral("--param"),
                              QStringLiteral("file=vacation.jpg"),
                              QStringLiteral("--consumer-key"),
                              QStringLiteral("dpf43f3p2l4k3l03"),
                              QStringLiteral("--consumer-secret"),
                              QStringLiteral("kd94hf93k423kf44"),
                              QStringLiteral("--token"),
                              QStringLiteral("nnch734d00sl2jdk"),
                              QStringLiteral("--token-secret"),
                              QStringLiteral("pfkkdhi9sl3r4s00"),
                              QStringLiteral("--nonce"),
                              QStringLiteral("kllo9940pd9333jh"),
                              QStringLiteral("--timestamp"),
                              QStringLiteral("1191242096")},
                             exit);
    EXPECT_EQ(exit, 0);
    // Two lines are printed: the base string, then the signature.
    const QStringList lines = sign.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(
        QLatin1String("GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg")));
    EXPECT_EQ(lines[1], QStringLiteral("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));

    const QString challenge =
        Cli({QStringLiteral("pkce-challenge"), QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")},
            exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(challenge.trimmed(), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

    // --method with no value is a usage error, giving exit code 2.
    Cli({QStringLiteral("oauth1-sign"), QStringLiteral("--method")}, exit);
    EXPECT_EQ(exit, 2);
}

TEST(PostingCliTest, GifInfo) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.gif"));
    QFile source(QStringLiteral(TOLVO_FUZZ_REGRESSIONS "/gif_blocks/three-frames-all-extensions.gif"));
    ASSERT_TRUE(source.copy(path));
    int exit = -1;
    // The report is four lines in fixed order. The stored file has three 2x2 frames lasting 300 ms
    // in all.
    EXPECT_EQ(Cli({QStringLiteral("gif-info"), path}, exit),
              QStringLiteral("frames 3\nwidth 2\nheight 2\nduration_ms 300\n"));
    EXPECT_EQ(exit, 0);
    // A file that does not exist also gives exit code 2.
    Cli({QStringLiteral("gif-info"), dir.filePath(QStringLiteral("missing.gif"))}, exit);
    EXPECT_EQ(exit, 2);
}

TEST(PostingCliTest, GifCaptureWritesAnAnimationAndItsText) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no fixtures";
    // The first six images of one recorded folder in name order, turned into full paths and placed
    // after the options.
    QStringList images = QDir(fixtures + QStringLiteral("/kmoni/gif/acmap_s/20220620"))
                             .entryList({QStringLiteral("*.gif")}, QDir::Files, QDir::Name);
    ASSERT_GE(images.size(), 6);
    images = images.mid(0, 6);
    for (QString& image : images)
        image = fixtures + QStringLiteral("/kmoni/gif/acmap_s/20220620/") + image;
    QTemporaryDir dir;
    const QString gif = dir.filePath(QStringLiteral("event.gif"));
    int exit = -1;
    // Six frames of 25 hundredths each last 6 × 250 = 1500 ms, which gif-info must report. The
    // --text value must land in event.txt beside event.gif.
    Cli(QStringList{QStringLiteral("gif-capture"), QStringLiteral("--out"), gif, QStringLiteral("--text"),
                    QStringLiteral("揺れの広がり"), QStringLiteral("--delay-cs"), QStringLiteral("25")} +
            images,
        exit);
    ASSERT_EQ(exit, 0);
    const QString info = Cli({QStringLiteral("gif-info"), gif}, exit);
    EXPECT_TRUE(info.startsWith(QStringLiteral("frames 6\n"))) << info.toStdString();
    EXPECT_TRUE(info.endsWith(QStringLiteral("duration_ms 1500\n"))) << info.toStdString();
    QFile text(dir.filePath(QStringLiteral("event.txt")));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(text.readAll()), QStringLiteral("揺れの広がり"));
    // The first frame is a real map: not one flat colour.
    const QImage first(gif);
    ASSERT_FALSE(first.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < first.height(); y += 3)
        for (int x = 0; x < first.width(); x += 3)
            colours.insert(first.pixel(x, y));
    EXPECT_GT(colours.size(), 10);
}
