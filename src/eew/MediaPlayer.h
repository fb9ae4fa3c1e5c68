#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The state of the media player as the audio player reads it.
enum class TMediaState : std::uint8_t { msUnavailable, msPlaying, msStopped };

// A platform media player: one medium at a time. Used on one thread only, which must run a Qt event
// loop for the real player.
class TMediaPlayer {
public:
    virtual ~TMediaPlayer() = default;
    // Loads FileName as the medium (replacing any other).
    virtual void Load(const QString& FileName) = 0;
    // Whether a medium is loaded.
    virtual bool HasMedium() const = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Unloads the medium.
    virtual void Clear() = 0;
    // 0 .. 1.
    virtual void SetVolume(float Volume) = 0;
    virtual TMediaState State() const = 0;
    // Milliseconds.
    virtual std::int64_t Position() const = 0;
    virtual std::int64_t Duration() const = 0;
};

using TMediaPlayerFactory = std::function<std::unique_ptr<TMediaPlayer>()>;

// The Qt Multimedia player on the default audio output. A machine without an audio output gets a
// silent player instead, whose media never play (State msUnavailable); that is logged once per run.
// Call on the thread that will use the player.
std::unique_ptr<TMediaPlayer> CreateMediaPlayer();
// The player of a machine without an audio output: media are taken and dropped, nothing plays.
std::unique_ptr<TMediaPlayer> CreateSilentMediaPlayer();
// Whether the machine has an audio output (the first answer is kept for the whole run).
bool AudioOutputAvailable();
// The audio file types the platform decodes, as a file filter ("*.mp3;*.wav;…").
QString AudioFileFilter();
