/*
 * Replays monitor GIF images through the live map pipeline without a network and saves the
 * resulting map as PNG. ReadImageName turns each file name into a kind and a second, and the
 * images are sorted by second. RenderMap then points AppDir and ConfigDir at a temporary copy of
 * the settings and runs a fake clock. It builds a TLayerCtrl whose HTTP objects do nothing, and
 * for each image it sets the clock, feeds the image to the accessor of its kind, and steps
 * analysis, intensity and the layer timer in that order. RunRender is the same with no per-frame
 * callback.
 */
#include "CliCommands.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/ReferenceData.h"
#include "map/LayerCtrl.h"
#include "map/MapLayer.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/MonitorShared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Nothing leaves the machine while rendering.
class TNoHttp final : public TKyoshinHttp {
public:
    // Both requests do nothing and return 0.
    int Head(const QString&) override { return 0; }
    int Get(const QString&, QByteArray&) override { return 0; }
};

// One input image: its file, its monitor kind and the second it is replayed at.
struct TRenderImage {
    QString Path;
    TKyoshinIndex Kind = TKyoshinIndex::acmap_s;
    TDateTime Second = 0;
};

// Kind and second from the service's file name "yyyymmddhhnnss.KIND.gif"; a file named otherwise is
// taken as acmap_s, one second after the image before it.
bool ReadImageName(const QString& Path, TDateTime Previous, TRenderImage& Image) {
    static const QRegularExpression name(
        QStringLiteral("^(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)\\.([a-z0-9_]+)\\.gif$"),
        QRegularExpression::CaseInsensitiveOption);
    Image.Path = Path;
    // Set before matching, so an unmatched name, or a matched one with an invalid date, still gets
    // Previous plus one second.
    Image.Second = Previous + OneSecond;
    const QRegularExpressionMatch match = name.match(QFileInfo(Path).fileName());
    if (!match.hasMatch()) return false;
    TDateTime second = 0;
    if (TryEncodeDateTime(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                          match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), 0,
                          second))
        Image.Second = second;
    // The lower-cased kind part of the name is compared with the URL text of each index below
    // KyoshinIndexCount - 1; a miss returns false with Kind left at acmap_s.
    for (int k = 0; k < KyoshinIndexCount - 1; ++k)
        if (KyoshinIndexURLText(static_cast<TKyoshinIndex>(k)) == match.captured(7).toLower()) {
            Image.Kind = static_cast<TKyoshinIndex>(k);
            return true;
        }
    return false;
}

void PrintUsage(QTextStream& Err) {
    Err << "usage: tolvo-cli render --out FILE.png [--view standard|west] [--full] IMAGE.gif...\n";
}

} // namespace

// render: the live map of the given monitor images, replayed in time order as the program would
// receive them (sampling, reaction analysis, area intensity, the layer timer), written as PNG.
int RunRender(const QStringList& Args, QTextStream& Out, QTextStream& Err) { return RenderMap(Args, Out, Err, {}); }

int RenderMap(const QStringList& Args, QTextStream& Out, QTextStream& Err,
              const std::function<void(const QImage& Frame)>& OnFrame) {
    QString outPath;
    TMapView view = TMapView::mvStandard;
    bool full = false;
    QStringList paths;
    for (int i = 0; i < Args.size(); ++i) {
        const QString& arg = Args[i];
        if (arg == QStringLiteral("--out") && i + 1 < Args.size()) {
            outPath = Args[++i];
        } else if (arg == QStringLiteral("--view") && i + 1 < Args.size()) {
            const QString name = Args[++i];
            if (name == QStringLiteral("west"))
                view = TMapView::mvWest;
            else if (name != QStringLiteral("standard")) {
                Err << "tolvo-cli render: unknown view " << name << '\n';
                PrintUsage(Err);
                return 2;
            }
        } else if (arg == QStringLiteral("--full")) {
            full = true;
        } else if (arg.startsWith(QStringLiteral("--"))) {
            Err << "tolvo-cli render: unknown option " << arg << '\n';
            PrintUsage(Err);
            return 2;
        } else {
            paths << arg;
        }
    }
    if (outPath.isEmpty() || paths.isEmpty()) {
        PrintUsage(Err);
        return 2;
    }

    std::vector<TRenderImage> images;
    // Base for undated names: a first file without a date plays at 2000/01/01 00:00:01, the next
    // one at 00:00:02, and so on after whatever second precedes them.
    TDateTime previous = EncodeDateTime(2000, 1, 1, 0, 0, 0);
    for (const QString& path : paths) {
        TRenderImage image;
        if (!ReadImageName(path, previous, image))
            Err << "tolvo-cli render: " << QDir::toNativeSeparators(path)
                << ": kind not in the name, taken as acmap_s\n";
        previous = image.Second;
        images.push_back(image);
    }
    // Stable, so images of the same second keep their command-line order.
    std::stable_sort(images.begin(), images.end(),
                     [](const TRenderImage& A, const TRenderImage& B) { return A.Second < B.Second; });

    // The settings of the home folder when it has them, in a copy: rendering never writes there.
    QTemporaryDir home;
    if (!home.isValid()) {
        Err << "tolvo-cli render: no temporary folder\n";
        return 1;
    }
    // Settings come from ConfigDir, or from AppDir when ConfigDir is empty; without that file the
    // temporary folder simply has none.
    const QString ini = QDir(ConfigDir.isEmpty() ? AppDir : ConfigDir).filePath(QStringLiteral("Tolvo.ini"));
    if (QFile::exists(ini)) QFile::copy(ini, QDir(home.path()).filePath(QStringLiteral("Tolvo.ini")));
    const QString userAppDir = AppDir;
    const QString userConfigDir = ConfigDir;
    // From here the globals point at the temporary folder. Every path below restores them before
    // returning, and the early returns above happen before the swap.
    AppDir = ConfigDir = home.path();
    // The images are sorted, so front() is the earliest second. Paths was checked non-empty, so
    // images is not empty either.
    TFakeClock clock(images.front().Second);
    TScopedClock clockInstall(clock);
    int result = 0;
    {
        TOptions options;
        Options = &options;
        // The kind on screen is the kind of the last image.
        options.FOptionsNonUI->SetLastIndex(static_cast<int>(images.back().Kind));
        TMapLayer mapLayer;
        TLayerCtrlSetup setup;
        // No worker threads, no EEW and no timer: every step below is driven by hand, once per
        // image.
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 6;
        // Every HTTP object the accessors ask for is a TNoHttp.
        setup.Pipeline.AccessSetup.HttpFactory = [](int) { return std::make_unique<TNoHttp>(); };
        setup.CreateEEW = false;
        setup.StartTimer = false;
        TLayerCtrl layer(setup);
        TMonitorPipeline& pipeline = layer.Pipeline();
        if (pipeline.StationCount() == 0) {
            Err << "tolvo-cli render: no station list\n";
            result = 1;
        } else {
            // Kinds other than acmap_s and jma_s are sampled by an accessor of their own kind.
            std::vector<std::unique_ptr<TKyoshinAccess>> others;
            // An accessor for another kind is created on first use and kept in others, so later
            // images of that kind reuse the same one and its state.
            const auto accessorFor = [&](TKyoshinIndex Kind) -> TKyoshinAccess* {
                if (Kind == TKyoshinIndex::acmap_s) return pipeline.KyoshinA();
                if (Kind == TKyoshinIndex::jma_s) return pipeline.KyoshinB();
                for (const auto& other : others)
                    if (other->KyoshinIndex() == Kind) return other.get();
                others.push_back(std::make_unique<TKyoshinAccess>(TKyoshinType::ktTimeShift, Kind,
                                                                  setup.Pipeline.AccessSetup));
                TKyoshinAccess* access = others.back().get();
                access->BeginLoop();
                access->SetKyoshinEnabled(true);
                access->FollowWishes();
                return access;
            };
            // The two built-in accessors are started and set to follow wishes before the first
            // image, as accessorFor does for the others.
            for (TKyoshinAccess* access : {pipeline.KyoshinA(), pipeline.KyoshinB()}) {
                access->BeginLoop();
                access->FollowWishes();
                access->CheckAverage();
            }
            layer.SetMapView(view);
            for (const TRenderImage& image : images) {
                // The clock moves before the image is processed, so anything that reads the clock
                // during this step sees the image's second.
                clock.Set(image.Second);
                QFile file(image.Path);
                if (!file.open(QIODevice::ReadOnly)) {
                    Err << "tolvo-cli render: cannot read " << QDir::toNativeSeparators(image.Path) << '\n';
                    result = 1;
                    // An unreadable file stops the replay, and result 1 also skips the PNG below.
                    break;
                }
                TKyoshinAccess* access = accessorFor(image.Kind);
                // An unusable image is only reported; the steps below still run for this second.
                if (!access->ProcessImage(file.readAll(), image.Second))
                    Err << "tolvo-cli render: " << QDir::toNativeSeparators(image.Path)
                        << ": not a usable monitor image\n";
                access->CheckAverage();
                pipeline.Analyze()->Step();
                pipeline.Shindo()->Step();
                layer.OnTimer();
                // OnFrame gets the same bitmap that --full selects for the PNG, once per image.
                if (OnFrame) OnFrame(full ? layer.Bitmap() : layer.MainBitmap());
            }
            if (result == 0) {
                // The redraw request is set before one more timer pass, and the saved picture
                // comes from that pass.
                MapRedrawRequest = true;
                layer.OnTimer();
                const QImage& picture = full ? layer.Bitmap() : layer.MainBitmap();
                if (!picture.save(outPath, "PNG")) {
                    Err << "tolvo-cli render: cannot write " << QDir::toNativeSeparators(outPath) << '\n';
                    result = 1;
                } else {
                    Out << QDir::toNativeSeparators(outPath) << ' ' << picture.width() << 'x'
                        << picture.height() << '\n';
                }
            }
        }
        // Cleared before options goes out of scope at the closing brace, so the global does not
        // outlive the object it points to.
        Options = nullptr;
    }
    // Restored on every path after the swap, error results included.
    AppDir = userAppDir;
    ConfigDir = userConfigDir;
    return result;
}
