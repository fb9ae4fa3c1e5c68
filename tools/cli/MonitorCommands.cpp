/*
 * Provides the monitor commands of the command-line tool, which replay saved monitor GIFs offline.
 * sample decodes one GIF and prints every listed station's pixel colour and scale index. analyze
 * and slider collect the images under a folder by second, install a fake clock and build a monitor
 * pipeline without threads. They then feed each second's images to the accessors and step the
 * analysis by hand, with analyze also stepping the shindo stage and printing area results, and
 * slider drawing the time slider into a PNG.
 */
#include "CliCommands.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/ReferenceData.h"
#include "core/ShindoText.h"
#include "map/TimeSlider.h"
#include "monitor/ColorScale.h"
#include "monitor/GifImage.h"
#include "monitor/KyoshinList.h"
#include "monitor/MonitorPipeline.h"
#include "monitor/MonitorShared.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <memory>

namespace {

// Fails silently. Callers report the error themselves, or skip the image.
bool ReadFile(const QString& Path, QByteArray& Data) {
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    Data = file.readAll();
    return true;
}

// The monitor images of one second.
struct TReplaySecond {
    // Path of the acmap_s image for the second. It is empty when that kind is missing.
    QString Acmap;
    // Path of the jma_s image for the second. It is empty when that kind is missing.
    QString Jma;
};

// Every "yyyymmddhhnnss.acmap_s.gif" / "….jma_s.gif" under Dir, by second.
std::map<TDateTime, TReplaySecond> FindMonitorImages(const QString& Dir) {
    // Six digit groups give year, month, day, hour, minute and second, and group 7 gives the image
    // kind. Subfolders are searched as well.
    static const QRegularExpression name(
        QStringLiteral("^(\\d{4})(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)(\\d\\d)\\.(acmap_s|jma_s)\\.gif$"));
    std::map<TDateTime, TReplaySecond> seconds;
    QDirIterator it(Dir, {QStringLiteral("*.gif")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QRegularExpressionMatch match = name.match(QFileInfo(path).fileName());
        if (!match.hasMatch()) continue;
        // Names whose digits are not a valid date and time are skipped.
        TDateTime second = 0;
        if (!TryEncodeDateTime(match.captured(1).toInt(), match.captured(2).toInt(),
                               match.captured(3).toInt(), match.captured(4).toInt(),
                               match.captured(5).toInt(), match.captured(6).toInt(), 0, second))
            continue;
        // Both kinds of the same second fill one entry. The std::map keeps the seconds sorted, so
        // replays run in time order.
        TReplaySecond& entry = seconds[second];
        (match.captured(7) == QStringLiteral("acmap_s") ? entry.Acmap : entry.Jma) = path;
    }
    return seconds;
}

void PrintAreaResults(QTextStream& Out) {
    // Drains the result queue completely. Only intensity records with a non-empty area list print
    // a line, and it shows the first area.
    while (std::unique_ptr<TListRec> rec = PopThreadList(ResultQueue.get())) {
        if (rec->RecType != TListRecType::lrShindo || !rec->ShindoList || rec->ShindoList->empty()) continue;
        const TAreaListRec& top = rec->ShindoList->front();
        // Shindo is stored scaled: for example, a value of 45 gives (45-30)/10 = 1.5 before it is
        // turned into text.
        Out << FormatDateTime(QStringLiteral("hh:nn:ss"), rec->DateTime) << ' ' << top.Code << ' '
            << top.AreaName << ' ' << ShindoToText(static_cast<float>(top.Shindo - 30) / 10.0f) << '\n';
    }
}

} // namespace

// sample FILE.gif: every station of the station list with its pixel and scale, as the accessors
// read them before the noise rule.
int RunSample(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1) {
        Err << "usage: tolvo-cli sample FILE.gif\n";
        return 2;
    }
    QByteArray data;
    if (!ReadFile(Args[0], data)) {
        Err << "tolvo-cli sample: cannot read " << QDir::toNativeSeparators(Args[0]) << '\n';
        return 1;
    }
    TGifImage image;
    if (!image.Decode(reinterpret_cast<const std::uint8_t*>(data.constData()),
                      static_cast<std::size_t>(data.size()))) {
        Err << "tolvo-cli sample: not a GIF image: " << QDir::toNativeSeparators(Args[0]) << '\n';
        return 1;
    }
    // The station list is read from the SpotList/SetKMList table lines. Each station is sampled at
    // its ScanPoint.
    const std::unique_ptr<TKyoshinList> stations =
        ReadKMList(TableLines(QStringLiteral("SpotList"), QStringLiteral("SetKMList")));
    const TColorScale scale;
    Out << "Index,Name,X,Y,Color,Scale\n";
    for (const std::unique_ptr<TKyoshinRec>& station : *stations) {
        // The colour is printed as eight uppercase hex digits, followed by the nearest index on
        // the colour scale.
        const TAlphaColor color = image.Pixel(station->ScanPoint.X, station->ScanPoint.Y);
        Out << station->Index << ',' << station->Name << ',' << station->ScanPoint.X << ','
            << station->ScanPoint.Y << ','
            << QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper() << ','
            << scale.ColorToNearestIndex(color) << '\n';
    }
    return 0;
}

// analyze DIR: replays the monitor images of DIR second by second through sampling, the reaction
// analysis and the area intensity, with the clock at each image's second.
int RunAnalyze(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.size() != 1) {
        Err << "usage: tolvo-cli analyze DIR\n";
        return 2;
    }
    const std::map<TDateTime, TReplaySecond> seconds = FindMonitorImages(Args[0]);
    if (seconds.empty()) {
        Err << "tolvo-cli analyze: no monitor images in " << QDir::toNativeSeparators(Args[0]) << '\n';
        return 1;
    }

    // The fake clock starts at the first image's second and stays installed for the whole command.
    // This lets the pipeline see replayed time instead of wall time.
    TFakeClock clock(seconds.begin()->first);
    TScopedClock clockInstall(clock);
    TMonitorPipelineSetup setup;
    // Without threads or a draw queue, nothing runs on its own: every stage is stepped explicitly
    // below.
    setup.ListCount = 4;
    setup.CreateDrawQueue = false;
    setup.StartThreads = false;
    // Episode log lines go straight to Out, interleaved with the area results.
    setup.AnalyzeSetup.OnEpisodeLog = [&Out](const QString& Line) { Out << Line << '\n'; };
    TMonitorPipeline pipeline(setup);
    if (pipeline.StationCount() == 0) {
        Err << "tolvo-cli analyze: no station list\n";
        return 1;
    }
    TKyoshinAccess& accessA = *pipeline.KyoshinA();
    TKyoshinAccess& accessB = *pipeline.KyoshinB();
    // Both accessors are prepared in the same order (BeginLoop, FollowWishes, CheckAverage) before
    // the first image arrives.
    pipeline.KyoshinIndexChanged(TKyoshinIndex::acmap_s);
    for (TKyoshinAccess* access : {&accessA, &accessB}) {
        access->BeginLoop();
        access->FollowWishes();
        access->CheckAverage();
    }

    for (const auto& [second, images] : seconds) {
        clock.Set(second);
        QByteArray data;
        // A missing or unreadable image of either kind is skipped. The analysis and shindo stages
        // still step for that second.
        if (!images.Acmap.isEmpty() && ReadFile(images.Acmap, data)) {
            accessA.ProcessImage(data, second);
            accessA.CheckAverage();
        }
        if (!images.Jma.isEmpty() && ReadFile(images.Jma, data)) {
            accessB.ProcessImage(data, second);
            accessB.CheckAverage();
        }
        // Analysis runs before the shindo stage, and results are printed after both, once per
        // second.
        pipeline.Analyze()->Step();
        pipeline.Shindo()->Step();
        PrintAreaResults(Out);
    }
    // An open episode ends 20 s after its last reacted second: let the clock run on until it has.
    for (int i = 0; i < 30 && pipeline.Analyze()->MonitorEndTimer() != 0; ++i) {
        clock.AdvanceMs(1000);
        pipeline.Analyze()->Step();
    }
    // Prints whatever the run-on steps queued.
    PrintAreaResults(Out);
    return 0;
}

int RunSlider(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    // The arguments must be exactly "--out FILE.png DIR", in that order.
    if (Args.size() != 3 || Args[0] != QStringLiteral("--out")) {
        Err << "usage: tolvo-cli slider --out FILE.png DIR\n";
        return 2;
    }
    const std::map<TDateTime, TReplaySecond> seconds = FindMonitorImages(Args[2]);
    if (seconds.empty()) {
        Err << "tolvo-cli slider: no monitor images in " << QDir::toNativeSeparators(Args[2]) << '\n';
        return 1;
    }
    TFakeClock clock(seconds.begin()->first);
    TScopedClock clockInstall(clock);
    // No cache folder: the hours are neither read nor written.
    TTimeSlider slider(TTimeSliderSettings::FromOptions(), QString());
    TMonitorPipelineSetup setup;
    setup.ListCount = 4;
    setup.CreateDrawQueue = false;
    setup.StartThreads = false;
    TMonitorPipeline pipeline(setup);
    if (pipeline.StationCount() == 0) {
        Err << "tolvo-cli slider: no station list\n";
        return 1;
    }
    TKyoshinAccess& accessA = *pipeline.KyoshinA();
    // Only accessor A is prepared and fed, with the acmap_s images. jma_s images are ignored by
    // this command.
    pipeline.KyoshinIndexChanged(TKyoshinIndex::acmap_s);
    accessA.BeginLoop();
    accessA.FollowWishes();
    accessA.CheckAverage();
    // The accessor makes the slider's records only in a program that is up.
    AppReady = true;
    for (const auto& [second, images] : seconds) {
        clock.Set(second);
        QByteArray data;
        // Seconds without a readable acmap_s image are skipped completely, with no analysis step
        // and no slider step.
        if (images.Acmap.isEmpty() || !ReadFile(images.Acmap, data)) continue;
        accessA.ProcessImage(data, second);
        pipeline.Analyze()->Step();
        // Steps the slider until it has nothing left to do for this second.
        while (slider.Step()) {
        }
    }
    // The header is drawn once, after all seconds have been replayed and before the image is
    // saved.
    slider.DrawHeader();
    if (!slider.Image().save(Args[1], "PNG")) {
        Err << "tolvo-cli slider: cannot write " << Args[1] << '\n';
        return 1;
    }
    Out << Args[1] << '\n';
    return 0;
}
