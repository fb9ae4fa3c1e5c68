#pragma once

#include "MediaPlayer.h"

#include "core/CommonClasses.h"
#include "core/SharedQueues.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

// The audio player's steps, shared by the player thread (TAudio) and its main-thread twin (TAudioEx):
// sounds from AudioQueue are played one after another; a ppHigh sound interrupts and flushes; mute
// swallows all but ppHigh; a stop request (AudioStopRequest) stops and flushes. Used on one thread
// only (the one that created it), which must run a Qt event loop.
class TAudioCore final {
public:
    // MainThreadTwin: TAudioEx's rules (a ppHigh volume of 0 means the default; re-created after 15
    // errors instead of 16; its log sources).
    TAudioCore(TMediaPlayerFactory Factory, bool MainThreadTwin);
    ~TAudioCore();
    TAudioCore(const TAudioCore&) = delete;
    TAudioCore& operator=(const TAudioCore&) = delete;

    // AudioInit: the player, the start sound (NonUI.EnabledStartSound) and the default volume.
    void AudioInit(bool StartSound, const QString& StartSoundFile, float Volume);

    void DoStop();
    void PopAudioRec();
    void CheckStopped();
    void DoPlay();
    // A new media player; with DropQueue the waiting sounds are dropped and the state and error count
    // start afresh.
    void Recreate(bool DropQueue);
    // The player state unknown again and no errors counted.
    void ResetState();

    void SetMute(bool Mute) { FMute = Mute; }
    // The default volume; outside 0..1 it becomes 0.7.
    void SetVolume(float Volume);
    float Volume() const { return FVolume; }
    // Applies Volume to the player at once (TAudioEx follows the option on every tick).
    void ApplyVolume(float Volume);
    bool Mute() const { return FMute; }
    int ErrorCount() const { return FErrorCount; }
    // The count above which the player is re-created.
    int ErrorLimit() const { return FMainThreadTwin ? 15 : 16; }
    int QueueCount() const { return FQueue.Count(); }
    TMediaState MediaState() const { return FMediaState; }
    const TAudioRec* LastRec() const { return FLastRec.get(); }
    TMediaPlayer* Player() const { return FMediaPlayer.get(); }
    // Whether a tick could change anything soon (a sound loaded or waiting).
    bool Busy() const;

private:
    QString Source(const char* Step) const;
    void CountError(const char* Step, const std::exception& e);
    void FlushQueue();

    TMediaPlayerFactory FFactory;
    bool FMainThreadTwin;
    TQueueEx<TAudioRec> FQueue;
    std::unique_ptr<TMediaPlayer> FMediaPlayer;
    std::unique_ptr<TAudioRec> FLastRec;
    float FVolume = 0.7f;
    TMediaState FMediaState = TMediaState::msUnavailable;
    bool FMute = false;
    int FErrorCount = 0;
};

// Reads NonUI.AudioMute, NonUI.AudioVolume and the start-sound options (main thread).
struct TAudioOptions {
    bool Mute = false;
    float Volume = 0.7f;
    bool StartSound = true;
    QString StartSoundFile;
    static TAudioOptions FromOptions();
};

// The player thread: plays AudioQueue's sounds on a thread of its own (with an event loop for the
// media player), every 50 ms while sounds are loaded or waiting, woken at once by PushAudioRec and the
// requests (RequestAudioStop, RequestAudioOptionsReload, RequestReInit); otherwise asleep.
// Construct, Start and destroy on the main thread; destruction stops and joins the thread.
class TAudio final {
public:
    explicit TAudio(TMediaPlayerFactory Factory = CreateMediaPlayer);
    ~TAudio();
    TAudio(const TAudio&) = delete;
    TAudio& operator=(const TAudio&) = delete;

    void Start();
    void Terminate();

    // Any thread: have the media player re-created on the next pass; RequestReInit also wakes it.
    std::atomic<bool> ReInit{false};
    void RequestReInit() {
        ReInit = true;
        WakeAudioPlayer();
    }

private:
    class TWorker;
    QThread FThread;
    TWorker* FWorker = nullptr; // lives in FThread; deleted when the thread ends
    TMediaPlayerFactory FFactory;
};

// The main-thread twin of TAudio (NonUI.AudioInMainThread): the same steps on a 50 ms main-thread
// timer. Main thread only.
class TAudioEx final : public QObject {
public:
    explicit TAudioEx(TMediaPlayerFactory Factory = CreateMediaPlayer);
    ~TAudioEx() override;

    std::atomic<bool> ReInit{false};
    // One tick of the timer (public for tests).
    void Tick();
    const TAudioCore& Core() const { return FCore; }

private:
    TAudioCore FCore;
    QTimer FTimer;
};
