/*
 * Checks the GIF block walker TAnimatedGifClass on GIFs built byte by byte in memory, on cut and
 * non-GIF data, on missing paths and on recorded fixture images. Each test loads through LoadBytes
 * or LoadData. It then reads either the totals (ImageBlockCount, Trailer, TotalDelayMs) or the
 * block list through BlockCount and Item.
 */
#include "support/TestEnv.h"

#include "posting/GifAnalyze.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// Two bytes, low byte first, for a value in 0..65535; Le16(300) gives 0x2C then 0x01.
QByteArray Le16(int V) {
    return QByteArray(1, char(V & 255)) + QByteArray(1, char(V >> 8));
}

// A GIF89a of Frames 2x2 frames, each with a graphic control extension of DelayCs hundredths, a
// looping application extension and a comment; Trailer false leaves the trailer off.
QByteArray MakeGif(int Frames, int DelayCs = 10, bool Trailer = true) {
    QByteArray gif = "GIF89a" + Le16(2) + Le16(2) + QByteArray("\x80\x00\x00", 3); // 2-colour global table
    gif += QByteArray("\x00\x00\x00\xff\xff\xff", 6);
    gif += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    gif += QByteArray("\x21\xfe\x05hello\x00", 9);
    for (int i = 0; i < Frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\x04", 4) + Le16(DelayCs) + QByteArray("\x00\x00", 2);
        gif += QByteArray("\x2c", 1) + Le16(0) + Le16(0) + Le16(2) + Le16(2) + QByteArray("\x00", 1);
        gif += QByteArray("\x02\x02\x44\x01\x00", 5); // LZW minimum code size 2, one data sub-block, end
    }
    // The trailer byte ';' is 59, so the cases expect Trailer() to be 59 when it is present and 0
    // when it is not.
    if (Trailer) gif += ';';
    return gif;
}

} // namespace

TEST(GifAnalyzeTest, CountsImageBlocksAndDelays) {
    // Delays add up over the frames. One frame of 10 hundredths is 100 ms, two of 50 are 2 × 500 =
    // 1000 ms, and three of 10 are 300 ms even with no trailer. chopped(1) strips the trailer from
    // a frameless GIF, leaving no block to count.
    const struct {
        const char* Name;
        QByteArray Data;
        int Images;
        int Trailer;
        long long DelayMs;
    } cases[] = {
        {"single frame", MakeGif(1), 1, 59, 100},
        {"two frames", MakeGif(2, 50), 2, 59, 1000},
        {"no trailer", MakeGif(3, 10, false), 3, 0, 300},
        {"not a GIF", QByteArray("this is plainly not a GIF file at all"), 0, 0, 0},
        {"header only", MakeGif(0).chopped(1), 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAnimatedGifClass gif;
        gif.LoadBytes(c.Data);
        EXPECT_EQ(gif.ImageBlockCount(), c.Images);
        EXPECT_EQ(gif.Trailer(), c.Trailer);
        EXPECT_EQ(gif.TotalDelayMs(), c.DelayMs);
    }
}

TEST(GifAnalyzeTest, BlockListFollowsTheFile) {
    TAnimatedGifClass gif;
    gif.LoadBytes(MakeGif(2));
    QStringList captions;
    // Captions keep file order and number each frame's blocks from 0.
    for (int i = 0; i < gif.BlockCount(); ++i)
        captions.append(gif.Item(i)->Caption);
    EXPECT_EQ(captions.join(QLatin1Char(',')),
              QStringLiteral("Header,AppExtension,CommentExtension,GraphicControlExtension(0),ImageBlock(0),"
                             "GraphicControlExtension(1),ImageBlock(1),Trailer"));
    // An index one past the end or below zero gives nullptr.
    EXPECT_EQ(gif.Item(gif.BlockCount()), nullptr);
    EXPECT_EQ(gif.Item(-1), nullptr);
    ASSERT_NE(gif.Header(), nullptr);
    EXPECT_EQ(gif.Header()->Width, 2);
}

TEST(GifAnalyzeTest, NonGifEndsAfterNineUnknownBytes) {
    TAnimatedGifClass gif;
    // Thirteen bytes fill a header's size, so the header is read from the x's. The z's then yield
    // nine unknown entries before the walk stops, with an error recorded.
    gif.LoadBytes(QByteArray(13, 'x') + QByteArray(100, 'z'));
    EXPECT_EQ(gif.ImageBlockCount(), 0);
    EXPECT_EQ(gif.BlockCount(), 1 + 9); // the header as read, then nine unknown entries
    EXPECT_FALSE(gif.Errors().isEmpty());
}

TEST(GifAnalyzeTest, EveryTruncationIsReadSafely) {
    // Cut at every length: the walk never reads past the data (ASan watches) and never counts a
    // frame that is not there.
    const QByteArray full = MakeGif(2);
    // Every prefix from empty to whole; only the last, full pass may see the trailer.
    for (qsizetype n = 0; n <= full.size(); ++n) {
        TAnimatedGifClass gif;
        gif.LoadBytes(full.left(n));
        ASSERT_LE(gif.ImageBlockCount(), 2) << n;
        if (n < full.size()) {
            ASSERT_EQ(gif.Trailer(), 0) << n;
        }
    }
}

TEST(GifAnalyzeTest, MissingFileLeavesCountersAtZero) {
    TAnimatedGifClass gif;
    gif.LoadData(QStringLiteral("/nonexistent/none.gif"));
    gif.LoadData(QString());
    EXPECT_EQ(gif.ImageBlockCount(), 0);
    EXPECT_EQ(gif.BlockCount(), 0);
}

TEST(GifAnalyzeTest, RecordedMonitorImagesAreSingleFrames) {
    const QString fixtures = FixturesDir();
    // Skips when there is no fixture folder. Otherwise it checks at most ten recorded images, and
    // at least one must be found.
    if (fixtures.isEmpty()) GTEST_SKIP() << "no fixtures";
    QDirIterator it(fixtures + QStringLiteral("/kmoni/gif"), {QStringLiteral("*.gif")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext() && checked < 10) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        TAnimatedGifClass gif;
        gif.LoadData(path);
        EXPECT_EQ(gif.ImageBlockCount(), 1);
        EXPECT_EQ(gif.Trailer(), 59);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}
