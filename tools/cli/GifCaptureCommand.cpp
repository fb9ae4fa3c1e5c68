#include "CliCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <algorithm>
#include <vector>

namespace {

void PrintUsage(QTextStream& Err) {
    Err << "usage: tolvo-cli gif-capture --out DIR/NAME.gif [--text TEXT] [--every N] [--delay-cs N] "
           "IMAGE.gif...\n";
}

// Frames as one looping GIF89a, each with its own 256-colour table. False with a message on failure.
bool WriteAnimatedGif(const QString& Path, const std::vector<QImage>& Frames, int DelayCs, QString& Error) {
    if (Frames.empty()) {
        Error = QStringLiteral("no frame");
        return false;
    }
    int code = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(Path).constData(), false, &code);
    if (!gif) {
        Error = QString::fromUtf8(GifErrorString(code));
        return false;
    }
    const int width = Frames.front().width();
    const int height = Frames.front().height();
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    EGifSetGifVersion(gif, true);
    // Loop for ever.
    const unsigned char loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif, 3, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (const QImage& frame : Frames) {
        if (!ok) break;
        const QImage indexed =
            frame.scaled(width, height).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        std::vector<GifColorType> colors(256);
        const QList<QRgb> table = indexed.colorTable();
        for (int i = 0; i < table.size() && i < 256; ++i)
            colors[static_cast<std::size_t>(i)] = {static_cast<GifByteType>(qRed(table[i])),
                                                   static_cast<GifByteType>(qGreen(table[i])),
                                                   static_cast<GifByteType>(qBlue(table[i]))};
        ColorMapObject* map = GifMakeMapObject(256, colors.data());
        GraphicsControlBlock control{};
        control.DelayTime = DelayCs;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, map) == GIF_OK;
        for (int y = 0; ok && y < height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), width) == GIF_OK;
        GifFreeMapObject(map);
    }
    if (!ok) Error = QString::fromUtf8(GifErrorString(gif->Error));
    if (EGifCloseFile(gif, &code) != GIF_OK && ok) {
        Error = QString::fromUtf8(GifErrorString(code));
        ok = false;
    }
    return ok;
}

} // namespace

// gif-capture: the helper that fills the capture folder. The live map of the given monitor images,
// every N-th second one frame, as an animated GIF, and beside it the post text in NAME.txt (written
// last, so a watcher that sees the text finds the picture complete).
int RunGifCapture(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    QString outPath;
    QString text = QStringLiteral("強震モニタの揺れの広がり");
    int every = 1;
    int delayCs = 20;
    QStringList images;
    for (int i = 0; i < Args.size(); ++i) {
        const QString& arg = Args[i];
        if (arg == QLatin1String("--out") && i + 1 < Args.size())
            outPath = Args[++i];
        else if (arg == QLatin1String("--text") && i + 1 < Args.size())
            text = Args[++i];
        else if (arg == QLatin1String("--every") && i + 1 < Args.size())
            every = std::max(1, Args[++i].toInt());
        else if (arg == QLatin1String("--delay-cs") && i + 1 < Args.size())
            delayCs = std::clamp(Args[++i].toInt(), 2, 1000);
        else if (arg.startsWith(QLatin1String("--"))) {
            Err << "tolvo-cli gif-capture: unknown option " << arg << '\n';
            PrintUsage(Err);
            return 2;
        } else
            images << arg;
    }
    if (!outPath.endsWith(QLatin1String(".gif")) || images.isEmpty() || text.trimmed().isEmpty()) {
        PrintUsage(Err);
        return 2;
    }
    QTemporaryDir scratch;
    std::vector<QImage> frames;
    int seen = 0;
    QString devNull;
    QTextStream quiet(&devNull);
    const int result =
        RenderMap(QStringList{QStringLiteral("--out"), scratch.filePath(QStringLiteral("last.png"))} + images,
                  quiet, Err, [&](const QImage& Frame) {
                      // Half size keeps a minute of the map well below the upload limit.
                      if (seen++ % every == 0)
                          frames.push_back(
                              Frame.scaled(Frame.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                  });
    if (result != 0) return result;
    QString error;
    if (!WriteAnimatedGif(outPath, frames, delayCs, error)) {
        Err << "tolvo-cli gif-capture: " << QDir::toNativeSeparators(outPath) << ": " << error << '\n';
        return 1;
    }
    const QString textPath = QFileInfo(outPath).path() + QLatin1Char('/') +
                             QFileInfo(outPath).completeBaseName() + QStringLiteral(".txt");
    QFile file(textPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
        Err << "tolvo-cli gif-capture: cannot write " << QDir::toNativeSeparators(textPath) << '\n';
        return 1;
    }
    Out << QDir::toNativeSeparators(outPath) << ' ' << frames.size() << " frames\n";
    return 0;
}
