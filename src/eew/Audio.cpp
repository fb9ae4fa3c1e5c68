/*
 * Plays queued sounds through a media player made by a factory, either on its own thread (TAudio's
 * worker) or on the main thread (TAudioEx), and both drive a TAudioCore. Each tick runs the core's
 * steps in order: a pending stop, draining AudioQueue into the core's queue, noticing the end of
 * the current sound, then starting the next. A push rings the waker, which queues a tick on the
 * player's object. Otherwise the single-shot timer ticks every 50 ms while busy and sleeps for the
 * idle wait when not.
 */
#include "Audio.h"

#include "EEWState.h"
#include "NotifyAudio.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/WorkerThread.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <exception>
#include <future>

namespace {

constexpr int BusyInterval = 50;   // ms between ticks while a sound is loaded or waiting
// Otherwise the player sleeps: every push and request wakes it.
constexpr int IdleInterval = static_cast<int>(IdleSafetyWait.count());
constexpr float StartSoundVolume = 0.3f;

bool FileExists(const QString& FileName) {
    return QFileInfo(FileName).isFile();
}

} // namespace

// ---- TAudioCore

TAudioCore::TAudioCore(TMediaPlayerFactory Factory, bool MainThreadTwin)
    : FFactory(std::move(Factory))
    , FMainThreadTwin(MainThreadTwin) {}

TAudioCore::~TAudioCore() {
    try {
        if (FMediaPlayer) {
            FMediaPlayer->Stop();
            FMediaPlayer->Clear();
        }
    } catch (...) {
        // Destruction goes on whatever the player does.
    }
}

QString TAudioCore::Source(const char* Step) const {
    return (FMainThreadTwin ? QStringLiteral("TAudioEx.") : QStringLiteral("TAudio.")) +
           QString::fromUtf8(Step);
}

void TAudioCore::CountError(const char* Step, const std::exception& e) {
    AddErrorLog(Source(Step), QString::fromUtf8(e.what()));
    ++FErrorCount;
}

void TAudioCore::FlushQueue() {
    while (FQueue.Pop()) {
    }
}

bool TAudioCore::Busy() const {
    // Busy while sounds wait in the core's queue or a medium is loaded; the ticks use this to pick
    // the short interval.
    return FQueue.Count() > 0 || (FMediaPlayer && FMediaPlayer->HasMedium());
}

void TAudioCore::AudioInit(bool StartSound, const QString& StartSoundFile, float Volume) {
    try {
        FMediaPlayer = FFactory ? FFactory() : nullptr;
        if (FMediaPlayer && StartSound && FileExists(StartSoundFile)) {
            FMediaPlayer->Load(StartSoundFile);
            FMediaPlayer->SetVolume(StartSoundVolume);
            FMediaPlayer->Play();
        }
        AddLog(TLogType::ltInfo, QStringLiteral("AudioFilter"), AudioFileFilter());
        // Set after the start sound, so the core does not take that sound as playing; CheckStopped
        // reads the player's own state on the next tick.
        FMediaState = TMediaState::msUnavailable;
        SetVolume(Volume);
        AudioStopRequest = false;
    } catch (const std::exception& e) {
        AddErrorLog(Source("AudioInit"), QString::fromUtf8(e.what()));
    }
}

void TAudioCore::SetVolume(float Volume) {
    // An out-of-range volume, NaN included, falls back to 0.7, so SetVolume(1.5) stores 0.7.
    FVolume = Volume >= 0 && Volume <= 1 ? Volume : 0.7f;
}

void TAudioCore::ApplyVolume(float Volume) {
    SetVolume(Volume);
    if (FMediaPlayer) FMediaPlayer->SetVolume(FVolume);
}

// With DropQueue false the waiting sounds and the error count survive and only the player is
// swapped; with true the queue and state are reset as well.
void TAudioCore::Recreate(bool DropQueue) {
    if (FMediaPlayer) {
        FMediaPlayer->Stop();
        FMediaPlayer->Clear();
    }
    FMediaPlayer.reset();
    FMediaPlayer = FFactory ? FFactory() : nullptr;
    if (DropQueue) {
        FlushQueue();
        ResetState();
    }
}

void TAudioCore::ResetState() {
    FMediaState = TMediaState::msUnavailable;
    FErrorCount = 0;
}

void TAudioCore::DoStop() {
    // The stop and the flush happen only while something plays, but the request is cleared either
    // way unless a step throws.
    if (!AudioStopRequest) return;
    try {
        if (FMediaPlayer && FMediaPlayer->HasMedium() && FMediaState == TMediaState::msPlaying) {
            FMediaPlayer->Stop();
            FMediaPlayer->Clear();
            FMediaState = TMediaState::msStopped;
            AudioPlaying = false;
            FlushQueue();
        }
        AudioStopRequest = false;
    } catch (const std::exception& e) {
        CountError("DoStop", e); // the request stays for the next pass
    }
}

void TAudioCore::PopAudioRec() {
    try {
        // Drains the whole shared list on each pass. Low and normal priority records move to the
        // core's queue in order, while a high priority one starts at once.
        while (std::unique_ptr<TAudioRec> rec = PopThreadList(AudioQueue.get())) {
            if (rec->Priority != TPlaybackPriority::ppHigh) {
                FQueue.Push(std::move(rec));
                continue;
            }
            if (rec->Filename.contains(QStringLiteral("ReachTime20"), Qt::CaseInsensitive))
                rec->Filename = ConvertFilename(rec->Filename, NowJST());
            if (!FileExists(rec->Filename) || !FMediaPlayer) continue;
            FMediaPlayer->Stop();
            FMediaPlayer->Clear();
            FMediaPlayer->Load(rec->Filename);
            const float v = rec->Volume;
            // The two players differ at zero: the thread player uses volume 0 as given, and the
            // main-thread twin takes 0 to mean the default volume.
            const bool valid = FMainThreadTwin ? (v > 0 && v <= 1) : (v >= 0 && v <= 1);
            FMediaPlayer->SetVolume(valid ? v : FVolume);
            FMediaPlayer->Play();
            FMediaState = FMediaPlayer->State();
            AudioPlaying = FMediaState != TMediaState::msUnavailable;
            FLastRec = std::move(rec);
            FlushQueue(); // a high-priority sound cancels whatever was waiting
        }
    } catch (const std::exception& e) {
        CountError("PopAudioRec", e);
    }
}

void TAudioCore::CheckStopped() {
    if (!FMediaPlayer || !FMediaPlayer->HasMedium()) return;
    try {
        bool ended = false;
        // A playing medium counts as ended once Position reaches Duration. With a Duration of 0 or
        // less it ends only when the player leaves the playing state.
        FMediaState = FMediaPlayer->State();
        if (FMediaState == TMediaState::msPlaying) {
            const std::int64_t duration = FMediaPlayer->Duration();
            if (duration > 0 && FMediaPlayer->Position() >= duration) {
                FMediaPlayer->Stop();
                FMediaPlayer->Clear();
                ended = true;
            }
        } else {
            // Stopped, failed, or no output to play on: the medium is done with.
            FMediaPlayer->Clear();
            ended = true;
        }
        // AudioPlaying stays true while more sounds wait, so the flag does not drop between two
        // queued sounds.
        if (ended && FQueue.Count() == 0) AudioPlaying = false;
    } catch (const std::exception& e) {
        CountError("CheckStopped", e);
    }
}

void TAudioCore::DoPlay() {
    // Starts a sound only when no medium is loaded. CheckStopped clears a finished medium, which
    // is why each tick calls it before DoPlay.
    if (!FMediaPlayer || FMediaPlayer->HasMedium() || FQueue.Count() == 0) return;
    QString fileName;
    try {
        FMediaPlayer->Stop();
        FMediaPlayer->Clear();
        if (AppTerminating) return;
        std::unique_ptr<TAudioRec> rec = FQueue.Pop();
        rec->Filename = ConvertFilename(rec->Filename, NowJST());
        fileName = rec->Filename;
        // A muted or missing sound still leaves the queue and becomes FLastRec, so mute skips
        // sounds instead of holding them back.
        if (!FMute && FileExists(rec->Filename)) {
            FMediaPlayer->Load(rec->Filename);
            const float v = rec->Volume;
            FMediaPlayer->SetVolume(v > 0 && v <= 1 ? v : FVolume);
            FMediaPlayer->Play();
            FMediaState = FMediaPlayer->State();
            AudioPlaying = FMediaState != TMediaState::msUnavailable;
        }
        FLastRec = std::move(rec);
    } catch (const std::exception& e) {
        AddErrorLog(Source("DoPlay-") + fileName, QString::fromUtf8(e.what()));
        ++FErrorCount;
    }
}

// ---- Options

TAudioOptions TAudioOptions::FromOptions() {
    TAudioOptions o;
    if (!Options) return o;
    const TOptionsNonUI& nonUI = *Options->FOptionsNonUI;
    o.Mute = nonUI.AudioMute();
    o.Volume = nonUI.AudioVolume();
    o.StartSound = nonUI.EnabledStartSound();
    o.StartSoundFile = nonUI.StartSoundFile();
    return o;
}

// ---- TAudio

// Lives in the player thread; everything it does runs there.
class TAudio::TWorker final : public QObject {
public:
    // The main thread writes these from the RequestOptions call and the worker reads them; Fresh
    // tells the next tick to apply them. A queued call holds its own shared_ptr, so the state
    // outlives a deleted worker.
    struct TShared {
        std::atomic<bool> Fresh{false};
        std::atomic<bool> Mute{false};
        std::atomic<float> Volume{0.7f};
    };

    TWorker(TMediaPlayerFactory Factory, const TAudioOptions& Start, std::atomic<bool>& ReInit)
        : FCore(std::move(Factory), false)
        , FStart(Start)
        , FReInit(ReInit)
        , FShared(std::make_shared<TShared>()) {
        FShared->Mute = Start.Mute;
        FShared->Volume = Start.Volume;
        FShared->Fresh = true;
        FTimer.setSingleShot(true);
        FTimer.callOnTimeout(this, [this] { Tick(); });
    }

    // The player thread, when it starts.
    void Init() {
        FCore.AudioInit(FStart.StartSound, FStart.StartSoundFile, FStart.Volume);
        Tick();
    }

    // The player thread, before it ends.
    void Shutdown() {
        // FStopped makes any tick the waker has already queued return before touching the
        // torn-down player.
        FStopped = true;
        FTimer.stop();
        FCore.Recreate(true);
    }

    void Tick() {
        if (FStopped) return;
        FTimer.stop();
        try {
            // exchange clears the shared flag, so one reload request asks the main thread only
            // once.
            if (ReloadAudioOptions.exchange(false)) RequestOptions();
            if (FShared->Fresh.exchange(false)) {
                FCore.SetMute(FShared->Mute);
                FCore.SetVolume(FShared->Volume);
            }
            // Up to ErrorLimit errors the tick runs the core steps. Past it the player is rebuilt
            // and the queue and error count are reset.
            if (FCore.ErrorCount() <= FCore.ErrorLimit()) {
                FCore.DoStop();
                FCore.PopAudioRec();
                FCore.CheckStopped();
                FCore.DoPlay();
                if (FReInit.exchange(false)) FCore.Recreate(false);
            } else {
                FCore.Recreate(true);
            }
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TAudio.Execute"), QString::fromUtf8(e.what()));
        }
        if (!AppTerminating) FTimer.start(FCore.Busy() || AudioPlaying ? BusyInterval : IdleInterval);
    }

private:
    // The options are read on the main thread without waiting for it: the values come back through
    // FShared and apply at a later tick.
    void RequestOptions() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        std::shared_ptr<TShared> shared = FShared;
        QueueCall(app, [shared] {
            const TAudioOptions o = TAudioOptions::FromOptions();
            shared->Mute = o.Mute;
            shared->Volume = o.Volume;
            shared->Fresh = true;
        });
    }

    TAudioCore FCore;
    TAudioOptions FStart;
    std::atomic<bool>& FReInit;
    std::shared_ptr<TShared> FShared;
    QTimer FTimer{this};
    bool FStopped = false;
};

TAudio::TAudio(TMediaPlayerFactory Factory)
    : FFactory(std::move(Factory)) {
    FThread.setObjectName(QStringLiteral("TAudio"));
}

TAudio::~TAudio() {
    Terminate();
}

void TAudio::Start() {
    if (FWorker) return;
    // The worker is built here and moved to the player thread before that thread starts, so Init
    // runs there through started.
    FWorker = new TWorker(FFactory, TAudioOptions::FromOptions(), ReInit);
    FWorker->moveToThread(&FThread);
    TWorker* worker = FWorker;
    QObject::connect(&FThread, &QThread::started, worker, [worker] { worker->Init(); });
    // The waker only queues a tick onto the worker's thread, so the pushing thread never runs
    // player code under the hook's lock.
    SetAudioQueueWaker([worker] { QueueCall(worker, [worker] { worker->Tick(); }); });
    FThread.start();
}

void TAudio::Terminate() {
    if (!FWorker) return;
    SetAudioQueueWaker({});
    TWorker* worker = FWorker;
    if (FThread.isRunning()) {
        std::promise<void> done;
        std::future<void> finished = done.get_future();
        // Shutdown has to run on the player thread, and the promise lets this thread wait for it.
        // The wait happens only when QueueCall reports the call as queued.
        if (QueueCall(worker, [worker, &done] {
                worker->Shutdown();
                done.set_value();
            }))
            finished.wait();
    }
    FThread.quit();
    FThread.wait();
    delete FWorker; // its thread has ended: nothing of it runs any more
    FWorker = nullptr;
}

// ---- TAudioEx

TAudioEx::TAudioEx(TMediaPlayerFactory Factory)
    : FCore(std::move(Factory), true) {
    const TAudioOptions o = TAudioOptions::FromOptions();
    FCore.AudioInit(o.StartSound, o.StartSoundFile, o.Volume);
    FCore.SetMute(o.Mute);
    FTimer.setSingleShot(true);
    FTimer.callOnTimeout(this, [this] { Tick(); });
    SetAudioQueueWaker([this] { QueueCall(this, [this] { Tick(); }); });
    FTimer.start(BusyInterval);
}

TAudioEx::~TAudioEx() {
    SetAudioQueueWaker({});
    FTimer.stop();
}

void TAudioEx::Tick() {
    FTimer.stop();
    if (AppTerminating) return;
    try {
        // This player reads the options directly on every tick instead of through a reload flag.
        const TAudioOptions o = TAudioOptions::FromOptions();
        FCore.SetMute(o.Mute);
        const bool tooManyErrors = FCore.ErrorCount() > FCore.ErrorLimit();
        if (tooManyErrors || ReInit.exchange(false)) {
            // Only a player that kept failing loses the sounds waiting for it.
            FCore.Recreate(tooManyErrors);
            // After a plain re-init this also clears the error count, which Recreate(false) keeps.
            FCore.ResetState();
        } else {
            FCore.DoStop();
            FCore.PopAudioRec();
            FCore.CheckStopped();
            FCore.DoPlay();
            // A new volume in the options reaches the loaded player here, while the thread player
            // only stores its new volume for the next sound.
            if (o.Volume != FCore.Volume()) FCore.ApplyVolume(o.Volume);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TAudioEx.Execute"), QString::fromUtf8(e.what()));
    }
    // A tick during termination returns before this line, so from then on the timer is never
    // restarted.
    FTimer.start(FCore.Busy() || AudioPlaying ? BusyInterval : IdleInterval);
}
