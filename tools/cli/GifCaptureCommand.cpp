#include "CliCommands.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/HttpClient.h"
#include "core/WorkerThread.h"
#include "eew/EEWJson.h"
#include "map/LayerCtrl.h"
#include "map/MapLayer.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/MonitorShared.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <set>
#include <vector>

namespace {

void PrintUsage(QTextStream& Err) {
    Err << "usage: tolvo-cli gif-capture --out DIR/NAME.gif [--text TEXT] [--every N] [--delay-cs N] "
           "IMAGE.gif...\n"
           "       tolvo-cli gif-capture --live --folder DIR [--base URL] [--eew-url FORMAT] [--seconds N] "
           "[--settings Tolvo.ini] [--clock RATE[@ANCHOR_MS]] [--delay-cs N]\n";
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

// A frame of the map as it goes into a GIF: half size keeps a minute of it well below the upload limit.
QImage HalfSize(const QImage& Map) {
    return Map.scaled(Map.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Content into Path through a scratch file beside it, so that a reader never sees half of it.
bool ReplaceFile(const QString& Path, const QByteArray& Content) {
    const QString part = Path + QStringLiteral(".part");
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Content) != Content.size()) {
        file.remove();
        return false;
    }
    file.close();
    QFile::remove(Path);
    return QFile::rename(part, Path);
}

// The picture and then its text: the capture-folder watcher takes a picture once its text is there.
bool WritePair(const QString& GifPath, const std::vector<QImage>& Frames, int DelayCs, const QString& Text,
               QString& Error) {
    const QString part = GifPath + QStringLiteral(".part");
    // Made here first, so that it has the permissions of any other new file (the GIF writer would
    // make it private to this user).
    QFile(part).open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!WriteAnimatedGif(part, Frames, DelayCs, Error)) {
        QFile::remove(part);
        return false;
    }
    const QString textPath = QFileInfo(GifPath).path() + QLatin1Char('/') +
                             QFileInfo(GifPath).completeBaseName() + QStringLiteral(".txt");
    // A text left from an earlier run must not meet the new picture.
    QFile::remove(textPath);
    QFile::remove(GifPath);
    if (!QFile::rename(part, GifPath) || !ReplaceFile(textPath, Text.toUtf8())) {
        Error = QStringLiteral("cannot write ") + QDir::toNativeSeparators(textPath);
        return false;
    }
    return true;
}

// ---- Live recording

// Set by SIGTERM or SIGINT; every wait and transfer of the live mode ends soon after.
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int) {
    StopRequested = true;
}

// The handlers for the life of the live mode; the previous ones come back afterwards.
class TStopSignals final {
public:
    TStopSignals() {
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, &FOldTerm);
        sigaction(SIGINT, &action, &FOldInt);
    }
    ~TStopSignals() {
        sigaction(SIGTERM, &FOldTerm, nullptr);
        sigaction(SIGINT, &FOldInt, nullptr);
    }
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

private:
    struct sigaction FOldTerm {};
    struct sigaction FOldInt {};
};

struct TLiveSettings {
    QString Folder;
    QString BaseURL;     // empty: the settings' monitor address
    QString EEWTemplate; // empty: the settings' EEW address format
    QString SettingsFile;
    QString Clock;
    int Seconds = 60;
    int DelayCs = 20;
};

constexpr int MaxLiveSeconds = 180;
// Published images are asked for this long after the monitor's publication delay.
constexpr double ImageSafetyMs = 200;

TDateTime FloorSecond(TDateTime Value) {
    return std::floor(Value * 86400.0 + 1e-6) / 86400.0;
}

// Sleeps until NowJST reaches Deadline; false when a stop was asked for meanwhile (the signal
// handler only sets a flag, so the flag is looked at every 100 ms).
bool WaitForJST(TDateTime Deadline) {
    TWakeSignal never;
    while (!StopRequested) {
        if (NowJST() >= Deadline) return true;
        WaitUntilJST(never, Deadline, 100);
    }
    return false;
}

// The post text of a recorded event: what the newest report of it said.
QString EventText(const TEEWRec& Rec) {
    QString text = QStringLiteral("強震モニタの揺れの広がり") + QStringLiteral("\r\n") +
                   FormatDateTime(QStringLiteral("hh:nn:ss"), Rec.OccurTime) + QStringLiteral("頃 ") +
                   Rec.EpicenterName + QStringLiteral(" M") + QString::number(Rec.Magnitude, 'f', 1);
    if (!Rec.MaxShindo.isEmpty()) text += QStringLiteral(" 最大震度") + Rec.MaxShindo;
    return text;
}

// The event being recorded: the newest report of it and the map of every second since it began.
struct TLiveEvent {
    QString ID;
    TDateTime End = 0;
    std::unique_ptr<TEEWRec> Last;
    std::vector<QImage> Frames;
};

class TLiveCapture final {
public:
    TLiveCapture(const TLiveSettings& Settings, TLayerCtrl& Layer, QTextStream& Out, QTextStream& Err)
        : FSettings(Settings)
        , FLayer(Layer)
        , FOut(Out)
        , FErr(Err)
        , FEEW(TEEWJsonSettings::FromOptions())
        , FEpicenters(LoadEpicenterList()) {
        if (!FSettings.EEWTemplate.isEmpty()) FEEW.EEWUrl = FSettings.EEWTemplate;
        FHttp = CreateHTTPClient();
        FHttp->SetDeadlineMs(EEWDeadlineMs);
        FHttp->SetMaxBodyBytes(EEWMaxBodyBytes);
        FHttp->SetAbortFlag(&StopRequested);
    }

    // Second after second until a stop is asked for: the EEW answer of each published second, and
    // while an event is recorded, its map.
    void Run() {
        TKyoshinAccess* access = FLayer.Pipeline().KyoshinA();
        access->BeginLoop();
        access->SetKyoshinEnabled(true);
        access->FollowWishes();
        access->CheckAverage();
        FOut << "waiting for an event\n";
        FOut.flush();
        TDateTime second = FloorSecond(NowJST() - KyoshinMonitorDelay());
        while (!StopRequested) {
            second = IncSecond(second, 1);
            if (!WaitForJST(IncMilliSecond(second + KyoshinMonitorDelay(), ImageSafetyMs))) break;
            // Far behind (a slow machine, a clock set forward): on with the newest second.
            const TDateTime newest = FloorSecond(NowJST() - KyoshinMonitorDelay());
            if (newest - second > 5 * OneSecond) second = newest;
            FollowEEW(second);
            if (FEvent) Record(*access, second);
        }
        if (FEvent) FOut << FEvent->ID << " not finished, dropped\n";
        FOut.flush();
    }

private:
    std::unique_ptr<TEEWRec> FetchEEW(TDateTime Second) {
        const THttpResponse answer = FHttp->Get(BuildEEWUrl(FEEW.EEWUrl, FEEW.BaseURL, Second, ++FCount));
        if (answer.StatusCode != 200) return nullptr;
        const QString text = QString::fromUtf8(answer.Body);
        if (IsNoReportAnswer(text)) return nullptr;
        std::unique_ptr<TEEWRec> rec = ParseEEWJson(text, FEpicenters, false);
        if (!rec || !EEWRejectReason(*rec, NowJST(), FEEW.AcceptableReportDelay).isEmpty()) return nullptr;
        // The ID names the files; it must be the service's 14 digits.
        static const QRegularExpression id(QStringLiteral("^\\d{14}$"));
        if (!id.match(rec->ReportID).hasMatch()) return nullptr;
        return rec;
    }

    // An event begins with its first report and is dropped when it is cancelled.
    void FollowEEW(TDateTime Second) {
        std::unique_ptr<TEEWRec> rec = FetchEEW(Second);
        if (!rec) return;
        if (FEvent && rec->ReportID == FEvent->ID) {
            if (rec->IsCancel) {
                FOut << FEvent->ID << " cancelled, dropped\n";
                FOut.flush();
                FDone.insert(FEvent->ID);
                FEvent.reset();
            } else {
                FEvent->Last = std::move(rec);
            }
            return;
        }
        if (FEvent || rec->IsCancel || FDone.contains(rec->ReportID)) return;
        FEvent = std::make_unique<TLiveEvent>();
        FEvent->ID = rec->ReportID;
        FEvent->End = IncSecond(Second, FSettings.Seconds - 1);
        FEvent->Last = std::move(rec);
        FOut << "recording " << FEvent->ID << '\n';
        FOut.flush();
    }

    void Record(TKyoshinAccess& Access, TDateTime Second) {
        QByteArray image;
        if (!Access.GetImage(Access.BuildURL(Second), image)) Access.ProcessImage(image, Second);
        Access.CheckAverage();
        FLayer.Pipeline().Analyze()->Step();
        FLayer.Pipeline().Shindo()->Step();
        FLayer.OnTimer();
        const QImage& map = FLayer.MainBitmap();
        FEvent->Frames.push_back(HalfSize(map));
        if (Second < FEvent->End - OneMillisecond) return;
        const QString path = FSettings.Folder + QLatin1Char('/') + FEvent->ID + QStringLiteral(".gif");
        QString error;
        if (WritePair(path, FEvent->Frames, FSettings.DelayCs, EventText(*FEvent->Last), error))
            FOut << QDir::toNativeSeparators(path) << ' ' << FEvent->Frames.size() << " frames\n";
        else
            FErr << "tolvo-cli gif-capture: " << QDir::toNativeSeparators(path) << ": " << error << '\n';
        FOut.flush();
        FErr.flush();
        FDone.insert(FEvent->ID);
        FEvent.reset();
    }

    const TLiveSettings& FSettings;
    TLayerCtrl& FLayer;
    QTextStream& FOut;
    QTextStream& FErr;
    TEEWJsonSettings FEEW;
    std::vector<TEpicenterRec> FEpicenters;
    std::unique_ptr<THTTPClient> FHttp;
    int FCount = 0;
    std::unique_ptr<TLiveEvent> FEvent;
    std::set<QString> FDone; // events recorded or dropped: never again
};

// The live mode: the program's own map of the monitor service, in a scratch home with a copy of the
// settings (nothing is written to the user's folders but the capture folder).
int RunLive(TLiveSettings Settings, QTextStream& Out, QTextStream& Err) {
    std::unique_ptr<TFastClock> fastClock;
    if (!Settings.Clock.isEmpty()) {
        QString error;
        if (!ParseFastClock(Settings.Clock, fastClock, error)) {
            Err << "tolvo-cli gif-capture: --clock: " << error << '\n';
            return 2;
        }
    }
    if (!QFileInfo(Settings.Folder).isDir() && !QDir().mkpath(Settings.Folder)) {
        Err << "tolvo-cli gif-capture: cannot make " << QDir::toNativeSeparators(Settings.Folder) << '\n';
        return 1;
    }
    Settings.Folder = QFileInfo(Settings.Folder).absoluteFilePath();
    // Half-written files of a run that was killed.
    for (const QString& part : QDir(Settings.Folder).entryList({QStringLiteral("*.part")}, QDir::Files))
        QFile::remove(Settings.Folder + QLatin1Char('/') + part);
    QTemporaryDir home;
    if (!home.isValid()) {
        Err << "tolvo-cli gif-capture: no temporary folder\n";
        return 1;
    }
    const QString ini =
        Settings.SettingsFile.isEmpty()
            ? QDir(ConfigDir.isEmpty() ? AppDir : ConfigDir).filePath(QStringLiteral("Tolvo.ini"))
            : Settings.SettingsFile;
    if (QFile::exists(ini)) QFile::copy(ini, QDir(home.path()).filePath(QStringLiteral("Tolvo.ini")));
    const QString userAppDir = AppDir;
    const QString userConfigDir = ConfigDir;
    AppDir = ConfigDir = home.path();
    if (fastClock) {
        SetClockSource(fastClock.get());
        SetMonitorClockRate(fastClock->Rate());
    }
    StopRequested = false;
    int result = 0;
    {
        const TStopSignals stopSignals;
        TOptions options;
        Options = &options;
        TOptionsKyoshinAccess& access = *options.FOptionsKyoshinAccess;
        if (!Settings.BaseURL.isEmpty()) {
            access.SetBaseURL(Settings.BaseURL.endsWith(u'/') ? Settings.BaseURL
                                                              : Settings.BaseURL + QLatin1Char('/'));
            access.SetKyoshinSSL(Settings.BaseURL.startsWith(QLatin1String("https:"), Qt::CaseInsensitive));
        }
        // The map shows the surface acceleration, whatever kind the window shows.
        options.FOptionsNonUI->SetLastIndex(static_cast<int>(TKyoshinIndex::acmap_s));
        TMapLayer mapLayer;
        TLayerCtrlSetup setup;
        setup.Pipeline.StartThreads = false;
        setup.Pipeline.ListCount = 6;
        setup.Pipeline.AccessSetup.HttpFactory = [](int TimeOutMs) {
            return CreateKyoshinHttp(TimeOutMs, &StopRequested);
        };
        setup.CreateEEW = false;
        setup.StartTimer = false;
        TLayerCtrl layer(setup);
        if (layer.Pipeline().StationCount() == 0) {
            Err << "tolvo-cli gif-capture: no station list\n";
            result = 1;
        } else {
            TLiveCapture(Settings, layer, Out, Err).Run();
        }
        Options = nullptr;
    }
    if (fastClock) {
        SetClockSource(nullptr);
        SetMonitorClockRate(1);
    }
    AppDir = userAppDir;
    ConfigDir = userConfigDir;
    return result;
}

} // namespace

// gif-capture: the helper that fills the capture folder. The live map of the given monitor images,
// every N-th second one frame, as an animated GIF, and beside it the post text in NAME.txt (written
// last, so a watcher that sees the text finds the picture complete).
//
// --live: the same from the monitor service itself. Each second's EEW answer is read; the first
// report of an event starts a recording of the map, one frame a second for --seconds (60, at most
// 180), written as "<event id>.gif" and ".txt" into --folder; then it waits for the next event. A
// cancelled event is dropped. SIGTERM or SIGINT end it (an unfinished recording is dropped).
int RunGifCapture(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (Args.contains(QStringLiteral("--live"))) {
        TLiveSettings live;
        for (int i = 0; i < Args.size(); ++i) {
            const QString& arg = Args[i];
            const bool hasValue = i + 1 < Args.size();
            if (arg == QLatin1String("--live"))
                continue;
            else if (arg == QLatin1String("--folder") && hasValue)
                live.Folder = Args[++i];
            else if (arg == QLatin1String("--base") && hasValue)
                live.BaseURL = Args[++i];
            else if (arg == QLatin1String("--eew-url") && hasValue)
                live.EEWTemplate = Args[++i];
            else if (arg == QLatin1String("--settings") && hasValue)
                live.SettingsFile = Args[++i];
            else if (arg == QLatin1String("--clock") && hasValue)
                live.Clock = Args[++i];
            else if (arg == QLatin1String("--seconds") && hasValue)
                live.Seconds = std::clamp(Args[++i].toInt(), 1, MaxLiveSeconds);
            else if (arg == QLatin1String("--delay-cs") && hasValue)
                live.DelayCs = std::clamp(Args[++i].toInt(), 2, 1000);
            else {
                Err << "tolvo-cli gif-capture: unknown option " << arg << '\n';
                PrintUsage(Err);
                return 2;
            }
        }
        if (live.Folder.isEmpty()) {
            PrintUsage(Err);
            return 2;
        }
        return RunLive(live, Out, Err);
    }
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
                      if (seen++ % every == 0) frames.push_back(HalfSize(Frame));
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
