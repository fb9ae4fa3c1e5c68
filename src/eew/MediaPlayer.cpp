/*
 * Provides the two TMediaPlayer implementations and the factory that picks between them.
 * CreateMediaPlayer probes once per run for an audio output. With an output it returns a Qt player
 * wired to its own QAudioOutput; without one it returns a silent player that only remembers the
 * loaded name. AudioFileFilter builds a file-dialog filter from the formats Qt Multimedia can
 * decode.
 */
#include "MediaPlayer.h"

#include "core/Log.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMimeType>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <mutex>

namespace {

// FOutput is declared before FPlayer, so it is constructed first and destroyed last. The output
// the constructor attaches therefore outlives the player that uses it.
class TQtMediaPlayer final : public TMediaPlayer {
public:
    TQtMediaPlayer() { FPlayer.setAudioOutput(&FOutput); }
    void Load(const QString& FileName) override { FPlayer.setSource(QUrl::fromLocalFile(FileName)); }
    bool HasMedium() const override { return !FPlayer.source().isEmpty(); }
    void Play() override { FPlayer.play(); }
    void Stop() override { FPlayer.stop(); }
    void Clear() override { FPlayer.setSource(QUrl()); }
    void SetVolume(float Volume) override { FOutput.setVolume(Volume); }
    // A medium that failed to load reports msStopped whatever the playback state, so a broken file
    // is never seen as playing.
    TMediaState State() const override {
        if (FPlayer.mediaStatus() == QMediaPlayer::InvalidMedia) return TMediaState::msStopped;
        return FPlayer.playbackState() == QMediaPlayer::PlayingState ? TMediaState::msPlaying
                                                                     : TMediaState::msStopped;
    }
    std::int64_t Position() const override { return FPlayer.position(); }
    std::int64_t Duration() const override { return FPlayer.duration(); }

private:
    QAudioOutput FOutput;
    QMediaPlayer FPlayer;
};

// Without an audio output: media are taken and dropped, nothing ever plays.
class TSilentMediaPlayer final : public TMediaPlayer {
public:
    void Load(const QString& FileName) override { FSource = FileName; }
    bool HasMedium() const override { return !FSource.isEmpty(); }
    void Play() override {}
    void Stop() override {}
    void Clear() override { FSource.clear(); }
    void SetVolume(float) override {}
    TMediaState State() const override { return TMediaState::msUnavailable; }
    std::int64_t Position() const override { return 0; }
    std::int64_t Duration() const override { return 0; }

private:
    QString FSource;
};

std::once_flag ProbeOnce;
std::atomic<bool> HasOutput{false};

} // namespace

bool AudioOutputAvailable() {
    // call_once makes the probe and its log entry happen once per run, even when several threads
    // create players at the same moment. An output added or removed later is not seen.
    std::call_once(ProbeOnce, [] {
        HasOutput = !QMediaDevices::audioOutputs().isEmpty();
        if (!HasOutput)
            AddLog(TLogType::ltInfo, QStringLiteral("TAudio.AudioInit"),
                   QStringLiteral("no audio output: sounds are skipped"));
    });
    return HasOutput;
}

std::unique_ptr<TMediaPlayer> CreateSilentMediaPlayer() {
    return std::make_unique<TSilentMediaPlayer>();
}

std::unique_ptr<TMediaPlayer> CreateMediaPlayer() {
    if (!AudioOutputAvailable()) return std::make_unique<TSilentMediaPlayer>();
    return std::make_unique<TQtMediaPlayer>();
}

QString AudioFileFilter() {
    QStringList patterns;
    QMediaFormat format;
    // Several formats can share a suffix, so each "*.suffix" pattern is added once, in the order
    // the formats are listed.
    for (const QMediaFormat::FileFormat fileFormat : format.supportedFileFormats(QMediaFormat::Decode)) {
        const QMimeType mime = QMediaFormat(fileFormat).mimeType();
        for (const QString& suffix : mime.suffixes())
            if (!patterns.contains(QStringLiteral("*.") + suffix)) patterns << QStringLiteral("*.") + suffix;
    }
    return patterns.join(u';');
}
