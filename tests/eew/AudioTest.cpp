/*
 * Tests the audio playback core against a fake player that logs each Play as "file@volume" into a
 * log shared with the test. The fixture creates empty sound files under the home's Sound folder,
 * gives each test a fresh shared audio queue, and hands out a factory that counts the players it
 * builds. Tick drives one core pass in a fixed order. Finish moves the fake player to the end of
 * its medium, so the next Tick moves on. The tests cover queue order, priority interrupts, mute,
 * volume defaults, stop requests, missing files, countdown files, error counting, a silent output
 * and the threaded and main-thread wrappers.
 */
#include "EEWTestSupport.h"

#include "eew/Audio.h"
#include "eew/EEWState.h"

#include "core/AppState.h"
#include "monitor/MonitorShared.h"
#include "support/Pump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <mutex>
#include <stdexcept>

namespace {

// What the fake players did, shared with the test (players may live on the player thread).
struct TPlayerLog {
    // Guards every field below. Take, the factory and the tests that set the flags all lock it.
    std::mutex Lock;
    QStringList Played; // "file@volume" of every Play with a medium
    int Created = 0;
    // Makes every Load throw before the player changes, which drives the core's error path.
    bool ThrowOnLoad = false;
    bool EndAtOnce = false; // media end as soon as they play

    // Returns and clears the log under the lock, so each check sees only the plays since the
    // previous Take.
    QStringList Take() {
        std::lock_guard lock(Lock);
        QStringList played = Played;
        Played.clear();
        return played;
    }
};

// Holds its state in memory. Duration is fixed at 1000, so a position of 1000 means the medium has
// ended.
class TFakePlayer final : public TMediaPlayer {
public:
    explicit TFakePlayer(std::shared_ptr<TPlayerLog> Log)
        : FLog(std::move(Log)) {}
    // The flag is read in an inner scope so the lock is released before the members change. On a
    // throw the previous source stays loaded.
    void Load(const QString& FileName) override {
        {
            std::lock_guard lock(FLog->Lock);
            if (FLog->ThrowOnLoad) throw std::runtime_error("cannot open");
        }
        FSource = FileName;
        FPlaying = false;
        FPosition = 0;
    }
    bool HasMedium() const override { return !FSource.isEmpty(); }
    void Play() override {
        if (FSource.isEmpty()) return;
        std::lock_guard lock(FLog->Lock);
        FLog->Played << QDir(FSource).dirName() + u'@' + QString::number(FVolume, 'g', 3);
        FPlaying = true;
        // Used by the threaded tests, which cannot call Finish on a player they do not hold.
        if (FLog->EndAtOnce) FPosition = 1000;
    }
    void Stop() override { FPlaying = false; }
    void Clear() override {
        FSource.clear();
        FPlaying = false;
    }
    void SetVolume(float Volume) override { FVolume = Volume; }
    // Only ever reports playing or stopped, never msUnavailable.
    TMediaState State() const override { return FPlaying ? TMediaState::msPlaying : TMediaState::msStopped; }
    std::int64_t Position() const override { return FPosition; }
    std::int64_t Duration() const override { return 1000; }

    // The medium has played to its end.
    void Finish() { FPosition = 1000; }

private:
    std::shared_ptr<TPlayerLog> FLog;
    QString FSource;
    bool FPlaying = false;
    std::int64_t FPosition = 0;
    float FVolume = 1;
};

class AudioTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        // A fresh queue per test, so nothing pushed by an earlier test is left.
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        FDir = FHome.filePath(QStringLiteral("Sound"));
        // Empty files are enough, because the fake player never reads them.
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "high.mp3", "SecondsShorter/10-.mp3",
                                 "SecondsShorter/0-.mp3", "SecondsShorter/30-.mp3"})
            Touch(QString::fromUtf8(name));
        FLog = std::make_shared<TPlayerLog>();
    }

    void Touch(const QString& Name) {
        // Creates the parent folders so the SecondsShorter names can be made. The ASSERT ends only
        // this helper, not the test.
        const QString path = FDir + u'/' + Name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TMediaPlayerFactory Factory() {
        // The lambda holds its own copy of the shared log, so players outlive nothing they point
        // to. Each call bumps Created under the lock.
        std::shared_ptr<TPlayerLog> log = FLog;
        return [log]() -> std::unique_ptr<TMediaPlayer> {
            {
                std::lock_guard lock(log->Lock);
                ++log->Created;
            }
            return std::make_unique<TFakePlayer>(log);
        };
    }
    // The 0.7 passed here is the volume that out-of-range record volumes fall back to in the
    // volume test.
    std::unique_ptr<TAudioCore> MakeCore(bool Twin = false) {
        auto core = std::make_unique<TAudioCore>(Factory(), Twin);
        core->AudioInit(false, QString(), 0.7f);
        return core;
    }
    // Builds a record with the full path and puts it on the shared queue. The test fails if
    // PushAudioRec refuses it.
    void Push(const QString& Name, TPlaybackPriority Priority = TPlaybackPriority::ppNormal,
              float Volume = 0.5f) {
        auto rec = std::make_unique<TAudioRec>();
        rec->Filename = FDir + u'/' + Name;
        rec->Priority = Priority;
        rec->Volume = Volume;
        ASSERT_TRUE(PushAudioRec(rec));
    }
    // Play runs last, so a record popped in this pass can start in the same pass. The first Tick
    // of each test relies on that.
    static void Tick(TAudioCore& Core) {
        Core.DoStop();
        Core.PopAudioRec();
        Core.CheckStopped();
        Core.DoPlay();
    }
    // The cast holds only for cores built with Factory, not for the silent player.
    static void Finish(TAudioCore& Core) { static_cast<TFakePlayer*>(Core.Player())->Finish(); }
    // Runs the event loop until Done holds or 5 s have passed.
    QString FDir;
    std::shared_ptr<TPlayerLog> FLog;
};

// Normal, low and insert priority records all play in push order, one per finished medium. After
// the last one ends, both AudioPlaying and Busy are false.
TEST_F(AudioTest, SoundsPlayOneAfterAnother) {
    auto core = MakeCore();
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("b.mp3"), TPlaybackPriority::ppLow);
    Push(QStringLiteral("c.mp3"), TPlaybackPriority::ppInsert);
    Tick(*core);
    EXPECT_EQ(FLog->Take(), QStringList{QStringLiteral("a.mp3@0.5")});
    EXPECT_TRUE(AudioPlaying);
    Tick(*core); // still playing a
    EXPECT_TRUE(FLog->Take().isEmpty());
    for (const char* next : {"b.mp3@0.5", "c.mp3@0.5"}) {
        Finish(*core);
        Tick(*core);
        EXPECT_EQ(FLog->Take(), QStringList{QString::fromUtf8(next)});
        EXPECT_TRUE(AudioPlaying);
    }
    Finish(*core);
    Tick(*core);
    EXPECT_FALSE(AudioPlaying);
    EXPECT_FALSE(core->Busy());
}

// Pushing a high-priority record stops the current sound at once, drops what was queued before it,
// and keeps what was queued after it.
TEST_F(AudioTest, HighPriorityInterruptsAndFlushes) {
    auto core = MakeCore();
    Push(QStringLiteral("a.mp3"));
    Tick(*core);
    Push(QStringLiteral("b.mp3"));
    Push(QStringLiteral("high.mp3"), TPlaybackPriority::ppHigh, 0.9f);
    Push(QStringLiteral("c.mp3"));
    Tick(*core);
    // b came before the high sound and is dropped with the rest of the queue; c came after it.
    EXPECT_EQ(FLog->Take(), (QStringList{QStringLiteral("a.mp3@0.5"), QStringLiteral("high.mp3@0.9")}));
    Finish(*core);
    Tick(*core);
    EXPECT_EQ(FLog->Take(), QStringList{QStringLiteral("c.mp3@0.5")});
    // A missing high-priority file is dropped and interrupts nothing.
    Push(QStringLiteral("missing.mp3"), TPlaybackPriority::ppHigh);
    Tick(*core);
    EXPECT_TRUE(FLog->Take().isEmpty());
    // c is still playing, so the flag stays set.
    EXPECT_TRUE(AudioPlaying);
}

// Under mute, normal records are popped without playing, yet LastRec keeps the latest (b). A
// high-priority record still plays, at its own volume.
TEST_F(AudioTest, MuteSwallowsAllButHighPriority) {
    auto core = MakeCore();
    core->SetMute(true);
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("b.mp3"));
    Tick(*core);
    Tick(*core);
    EXPECT_TRUE(FLog->Take().isEmpty());
    EXPECT_EQ(core->QueueCount(), 0);
    ASSERT_TRUE(core->LastRec());
    EXPECT_TRUE(core->LastRec()->Filename.endsWith(QStringLiteral("b.mp3")));
    Push(QStringLiteral("high.mp3"), TPlaybackPriority::ppHigh);
    Tick(*core);
    EXPECT_EQ(FLog->Take(), QStringList{QStringLiteral("high.mp3@0.5")});
}

// Without the twin, a volume of 0 or 1.5 falls back to 0.7 and 0.4 is kept, while a high-priority
// 0 plays at 0. With the twin, even a high-priority 0 becomes 0.7, and 1 is kept.
TEST_F(AudioTest, VolumeOutsideTheRangeMeansTheDefault) {
    struct TCase {
        bool Twin;
        TPlaybackPriority Priority;
        float Volume;
        const char* Played;
    } cases[] = {
        {false, TPlaybackPriority::ppNormal, 0, "a.mp3@0.7"},
        {false, TPlaybackPriority::ppNormal, 0.4f, "a.mp3@0.4"},
        {false, TPlaybackPriority::ppNormal, 1.5f, "a.mp3@0.7"},
        {false, TPlaybackPriority::ppHigh, 0, "a.mp3@0"},
        {true, TPlaybackPriority::ppHigh, 0, "a.mp3@0.7"},
        {true, TPlaybackPriority::ppHigh, 1, "a.mp3@1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Played);
        auto core = MakeCore(c.Twin);
        Push(QStringLiteral("a.mp3"), c.Priority, c.Volume);
        Tick(*core);
        EXPECT_EQ(FLog->Take(), QStringList{QString::fromUtf8(c.Played)});
    }
    // An out-of-range SetVolume leaves the volume at 0.7.
    auto core = MakeCore();
    core->SetVolume(3);
    EXPECT_FLOAT_EQ(core->Volume(), 0.7f);
}

// The request stops a and flushes the queued b, but c, pushed after the request, still plays. The
// Tick also clears the flag.
TEST_F(AudioTest, StopRequestStopsAndFlushes) {
    auto core = MakeCore();
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("b.mp3"));
    Tick(*core);
    FLog->Take();
    AudioStopRequest = true;
    Push(QStringLiteral("c.mp3")); // pushed after the request: the new announcement
    Tick(*core);
    EXPECT_FALSE(AudioStopRequest);
    EXPECT_EQ(FLog->Take(), QStringList{QStringLiteral("c.mp3@0.5")});
    Finish(*core);
    Tick(*core);
    EXPECT_TRUE(FLog->Take().isEmpty()); // b was flushed
    EXPECT_FALSE(AudioPlaying);
}

// The missing file never reaches the player, and b plays within two ticks.
TEST_F(AudioTest, MissingFilesAreSkipped) {
    auto core = MakeCore();
    Push(QStringLiteral("missing.mp3"));
    Push(QStringLiteral("b.mp3"));
    Tick(*core);
    Tick(*core);
    EXPECT_EQ(FLog->Take(), QStringList{QStringLiteral("b.mp3@0.5")});
}

// The countdown record is resolved when it starts, not when it is queued. At push time 37 s
// remain; when a ends, 17 s remain and 10-.mp3 is chosen.
TEST_F(AudioTest, CountdownIsResolvedWhenItStarts) {
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    auto core = MakeCore();
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("SecondsShorter/ReachTime20261213120037.mp3"));
    Tick(*core);
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 20)); // 17 s left when a has ended
    Finish(*core);
    Tick(*core);
    EXPECT_EQ(FLog->Take(), (QStringList{QStringLiteral("a.mp3@0.5"), QStringLiteral("10-.mp3@0.5")}));
}

// The limit is 16 for a normal core and 15 for the twin. Each throwing Load counts one error and
// consumes its record, and an entry goes to the error log. Recreate(true) resets the count and
// builds exactly one new player.
TEST_F(AudioTest, ErrorsAreCountedUpToTheLimit) {
    auto core = MakeCore();
    EXPECT_EQ(core->ErrorLimit(), 16);
    EXPECT_EQ(MakeCore(true)->ErrorLimit(), 15);
    {
        std::lock_guard lock(FLog->Lock);
        FLog->ThrowOnLoad = true;
    }
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("b.mp3"));
    Tick(*core);
    Tick(*core);
    EXPECT_EQ(core->ErrorCount(), 2);
    EXPECT_EQ(core->QueueCount(), 0);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TAudio.DoPlay-")));
    const int created = FLog->Created;
    core->Recreate(true);
    EXPECT_EQ(core->ErrorCount(), 0);
    EXPECT_EQ(FLog->Created, created + 1);
}

TEST_F(AudioTest, WithoutAnOutputSoundsAreConsumedAndNothingStaysPlaying) {
    // A player whose state is Unavailable, as on a machine without an audio output.
    TAudioCore core(CreateSilentMediaPlayer, false);
    core.AudioInit(false, QString(), 0.7f);
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("b.mp3"));
    Push(QStringLiteral("high.mp3"), TPlaybackPriority::ppHigh);
    // Four ticks are enough to consume all three records.
    for (int i = 0; i < 4; ++i)
        Tick(core);
    EXPECT_FALSE(AudioPlaying);
    EXPECT_FALSE(core.Busy());
}

// TAudio plays on its own thread. EndAtOnce lets each sound end without Finish.
TEST_F(AudioTest, PlayerThreadPlaysWhatIsPushed) {
    {
        std::lock_guard lock(FLog->Lock);
        FLog->EndAtOnce = true;
    }
    TAudio audio(Factory());
    audio.Start();
    Push(QStringLiteral("a.mp3"));
    Push(QStringLiteral("b.mp3"));
    QStringList played;
    EXPECT_TRUE(PumpUntil([&] {
        played += FLog->Take();
        return played.size() >= 2;
    }));
    EXPECT_EQ(played, (QStringList{QStringLiteral("a.mp3@0.5"), QStringLiteral("b.mp3@0.5")}));
    // The idle player sleeps far longer than these waits: each request must wake it.
    audio.RequestReInit();
    // Each wait ends once the player thread has cleared the flag it handled.
    EXPECT_TRUE(PumpUntil([&] { return !audio.ReInit; }));
    RequestAudioStop();
    EXPECT_TRUE(PumpUntil([] { return !AudioStopRequest; }));
    RequestAudioOptionsReload();
    EXPECT_TRUE(PumpUntil([] { return !ReloadAudioOptions; }));
}

TEST_F(AudioTest, MainThreadTwinPlaysWhatIsPushed) {
    {
        std::lock_guard lock(FLog->Lock);
        FLog->EndAtOnce = true;
    }
    Options->FOptionsNonUI->SetAudioVolume(0.6f);
    TAudioEx audio(Factory());
    Push(QStringLiteral("a.mp3"), TPlaybackPriority::ppNormal, 0);
    QStringList played;
    EXPECT_TRUE(PumpUntil([&] {
        played += FLog->Take();
        return !played.isEmpty();
    }));
    EXPECT_EQ(played, QStringList{QStringLiteral("a.mp3@0.6")});
    // Mute follows the option on every tick.
    Options->FOptionsNonUI->SetAudioMute(true);
    Push(QStringLiteral("b.mp3"));
    // Waits until both the core's queue and the shared queue are empty. Then LastRec names b,
    // though nothing was played.
    EXPECT_TRUE(
        PumpUntil([&] { return audio.Core().QueueCount() == 0 && ThreadListCount(AudioQueue.get()) == 0; }));
    EXPECT_TRUE(PumpUntil([&] {
        return audio.Core().LastRec() && audio.Core().LastRec()->Filename.endsWith(QStringLiteral("b.mp3"));
    }));
    EXPECT_TRUE(FLog->Take().isEmpty());
}

// The platform player must track its medium through Load and Clear even without an output. Without
// an output its state is msUnavailable, and creating a second player must not log the notice
// again.
TEST_F(AudioTest, PlatformPlayerIsAvailableOrSilent) {
    std::unique_ptr<TMediaPlayer> player = CreateMediaPlayer();
    ASSERT_TRUE(player);
    player->Load(FDir + QStringLiteral("/a.mp3"));
    EXPECT_TRUE(player->HasMedium());
    player->Clear();
    EXPECT_FALSE(player->HasMedium());
    if (!AudioOutputAvailable()) {
        EXPECT_EQ(player->State(), TMediaState::msUnavailable);
        CreateMediaPlayer();
        // Said once per run, not once per player.
        EXPECT_LE(ReadLog(QStringLiteral("TolvoInfo.log")).count(QStringLiteral("no audio output")), 1);
    }
    // The file filter either lists mp3 or is empty.
    EXPECT_TRUE(AudioFileFilter().contains(QStringLiteral("*.mp3")) || AudioFileFilter().isEmpty());
}

} // namespace
