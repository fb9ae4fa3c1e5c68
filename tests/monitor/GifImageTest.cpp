#include "MonitorTestSupport.h"
#include "support/TestEnv.h"

#include "monitor/GifImage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

bool DecodeBytes(TGifImage& Image, const QByteArray& Data) {
    return Image.Decode(reinterpret_cast<const std::uint8_t*>(Data.constData()),
                        static_cast<std::size_t>(Data.size()));
}

QStringList FixtureGifs() {
    QStringList files;
    const QString dir = FixturesDir();
    if (dir.isEmpty()) return files;
    QDirIterator it(dir + QStringLiteral("/kmoni/gif"), {QStringLiteral("*.gif")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

TTestGif Checkerboard(int Width, int Height) {
    TTestGif gif;
    gif.Width = Width;
    gif.Height = Height;
    for (int i = 0; i < 256; ++i)
        gif.Palette[i] = 0xFF000000u | (TAlphaColor(i) << 16) | TAlphaColor(255 - i);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            gif.Pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 17) % 256));
    return gif;
}

// Every real monitor image decodes to exactly the colours Qt's own GIF reader gives.
TEST(GifImageTest, RealImagesMatchQtDecoderPixelForPixel) {
    const QStringList files = FixtureGifs();
    if (files.isEmpty()) FAIL() << "no monitor images in the fixtures folder";
    TGifImage image;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        ASSERT_TRUE(DecodeBytes(image, data));
        const QImage reference = QImage::fromData(data, "GIF").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.Width(), reference.width());
        ASSERT_EQ(image.Height(), reference.height());
        int mismatches = 0;
        for (int y = 0; y < reference.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
            for (int x = 0; x < reference.width(); ++x) {
                const TAlphaColor ours = image.Pixel(x, y);
                const QRgb theirs = line[x];
                const bool same = qAlpha(theirs) == 0 ? (ours >> 24) == 0 : ours == theirs;
                if (!same) ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(GifImageTest, InterlacedRowsComeBackInDisplayOrder) {
    TTestGif gif = Checkerboard(13, 21);
    gif.Interlaced = true;
    TGifImage image;
    ASSERT_TRUE(DecodeBytes(image, EncodeTestGif(gif)));
    for (int y = 0; y < gif.Height; ++y)
        for (int x = 0; x < gif.Width; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            ASSERT_EQ(image.Pixel(x, y),
                      gif.Palette[gif.Pixels[static_cast<std::size_t>(y) * gif.Width + x]]);
        }
}

TEST(GifImageTest, TransparentIndexAndPixelsOutsideTheFrameAreTransparent) {
    TTestGif gif = Checkerboard(20, 10);
    gif.Transparent = gif.Pixels[0];
    gif.FrameLeft = 4;
    gif.FrameTop = 2;
    gif.FrameWidth = 10;
    gif.FrameHeight = 5;
    gif.Pixels[2 * 20 + 4] = static_cast<std::uint8_t>(gif.Transparent);
    TGifImage image;
    ASSERT_TRUE(DecodeBytes(image, EncodeTestGif(gif)));
    EXPECT_EQ(image.Width(), 20);
    EXPECT_EQ(image.Pixel(4, 2), 0u);  // transparent index
    EXPECT_EQ(image.Pixel(3, 2), 0u);  // left of the frame
    EXPECT_EQ(image.Pixel(4, 7), 0u);  // below it
    EXPECT_EQ(image.Pixel(-1, 0), 0u); // off the screen
    EXPECT_EQ(image.Pixel(5, 3), gif.Palette[gif.Pixels[3 * 20 + 5]]);
    EXPECT_EQ(image.PaletteIndex(3, 2), -1);
}

TEST(GifImageTest, BrokenDataIsRefused) {
    const QByteArray good = EncodeTestGif(Checkerboard(40, 30));
    TGifImage image;
    ASSERT_TRUE(DecodeBytes(image, good));
    struct TCase {
        const char* Name;
        QByteArray Data;
    };
    const TCase cases[] = {
        {"empty", QByteArray()},
        {"html", QByteArray("<html><body>404 Not Found</body></html>")},
        {"header only", good.left(13)},
        {"half", good.left(good.size() / 2)},
        {"no frame", good.left(13 + 768) + QByteArray(";")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(DecodeBytes(image, c.Data));
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Pixel(0, 0), 0u);
    }
}

// A 1 x 1 screen whose frame claims Width x Height pixels at (Left, Top): 35 bytes.
QByteArray OversizedFrame(int ScreenWidth, int ScreenHeight, int Left, int Top, int Width, int Height) {
    auto u16 = [](int V) { return QByteArray(1, char(V & 0xFF)) + QByteArray(1, char((V >> 8) & 0xFF)); };
    QByteArray data("GIF89a");
    data += u16(ScreenWidth) + u16(ScreenHeight) + QByteArray("\x80\0\0", 3);
    data += QByteArray(6, '\0'); // two palette entries
    data += ',' + u16(Left) + u16(Top) + u16(Width) + u16(Height) + QByteArray(1, '\0');
    data += QByteArray("\x02\x02\x04\x01\0;", 6); // clear, index 0, then the data ends
    return data;
}

// The frame buffer is sized from the descriptor before any pixel is decoded: a frame off its screen,
// or a screen beyond any monitor image, is refused before that (65535 x 65535 would be 4 GB).
TEST(GifImageTest, FramesOutsideTheirScreenAndHugeScreensAreRefused) {
    struct TCase {
        const char* Name;
        QByteArray Data;
    };
    const TCase cases[] = {
        {"65535 x 65535 frame on a 1 x 1 screen", OversizedFrame(1, 1, 0, 0, 65535, 65535)},
        {"frame wider than the screen", OversizedFrame(40, 30, 0, 0, 41, 30)},
        {"frame shifted off the screen", OversizedFrame(40, 30, 1, 0, 40, 30)},
        {"frame below the screen", OversizedFrame(40, 30, 0, 30, 1, 1)},
        {"65535 x 65535 screen", OversizedFrame(65535, 65535, 0, 0, 65535, 65535)},
        {"screen 4097 wide", OversizedFrame(4097, 1, 0, 0, 1, 1)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Data.size(), 35);
        TGifImage image;
        EXPECT_FALSE(DecodeBytes(image, c.Data));
        EXPECT_EQ(image.Width(), 0);
    }
    // The same bytes with a frame that fits are a good image: the checks are not what refuses.
    TGifImage image;
    EXPECT_TRUE(DecodeBytes(image, OversizedFrame(1, 1, 0, 0, 1, 1)));
    EXPECT_EQ(image.Pixel(0, 0), 0xFF000000u);
}

TEST(GifImageTest, UndefinedCodeIsRefused) {
    // Header and a 1 x 1 frame whose first code after the clear is an undefined string code.
    QByteArray data("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    data.append(QByteArray(6, '\0'));           // two palette entries
    data.append(",\0\0\0\0\x01\0\x01\0\0", 10); // frame descriptor
    data.append('\x02');                        // minimum code size 2: clear 4, end 5, codes of 3 bits
    data.append('\x01');
    data.append(static_cast<char>(4 | (7 << 3))); // clear, then code 7 (undefined)
    data.append('\0');
    data.append(';');
    TGifImage image;
    EXPECT_FALSE(DecodeBytes(image, data));
}

} // namespace
