#pragma once

#include "Types.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

// Japan has kept UTC+9 without daylight saving since 1951, so Japan time is UTC plus nine hours on
// every machine, whatever zone the machine is set to.
inline constexpr TDateTime JapanUTCOffset = 9.0 / 24.0;

// Any thread: the Japan time of an instant given as milliseconds since 1970-01-01 UTC.
TDateTime JSTFromUnixMs(long long Ms);

// Any thread: wakes every thread waiting in WaitUntilJST (WorkerThread.h), so that it looks at the
// clock again after a step.
void WakeClockWaiters();

// The source of "now". The real one reads the system clock as Japan time; tests install a fake.
class TClockSource {
public:
    virtual ~TClockSource() = default;
    // Any thread. Japan time as TDateTime.
    virtual TDateTime Now() const = 0;
};

class TSystemClock final : public TClockSource {
public:
    TDateTime Now() const override;
};

// A clock that stands still until told to move: tests and replays.
class TFakeClock final : public TClockSource {
public:
    explicit TFakeClock(TDateTime Start)
        : FNow(Start) {}
    TDateTime Now() const override { return FNow.load(); }
    // Moving the clock is a step of it: the threads waiting for a time look again.
    void Set(TDateTime Value) {
        FNow.store(Value);
        WakeClockWaiters();
    }
    void AdvanceMs(double MSec) { Set(FNow.load() + MSec * OneMillisecond); }

private:
    std::atomic<TDateTime> FNow;
};

// A clock that runs Rate times faster than the system clock from the instant Anchor (milliseconds
// since 1970-01-01 UTC), so that two programs given the same anchor and rate agree on the time: the
// soak runs Tolvo and tolvo-sim through a day in minutes this way. Steps jump the clock by a number
// of seconds once it has run AfterSeconds past the anchor, as a machine clock set by hand would.
class TFastClock final : public TClockSource {
public:
    struct TStep {
        double AfterSeconds = 0; // clock seconds after the anchor
        double Seconds = 0;      // negative: set back
    };
    TFastClock(long long AnchorUnixMs, double Rate, std::vector<TStep> Steps = {});
    TDateTime Now() const override;
    double Rate() const { return FRate; }

private:
    long long FAnchorMs;
    double FRate;
    std::vector<TStep> FSteps;
};

// "RATE", "RATE@ANCHOR_MS" or either followed by ",AFTER:SECONDS" steps (the command-line form of a
// fast clock). Without an anchor the clock starts from now. False with Error set on anything else.
bool ParseFastClock(const QString& Text, std::unique_ptr<TFastClock>& Clock, QString& Error);

// Correction added to the clock source (days): the error SNTP measured. Written by the clock thread
// only, read everywhere.
extern std::atomic<TDateTime> ClockBias;

// Any thread, never blocks: the clock source (Japan time) plus ClockBias.
TDateTime NowJST();

// Installs Source as the clock behind NowJST (nullptr restores the system clock). The caller keeps
// ownership and must keep it alive while installed.
void SetClockSource(const TClockSource* Source);

// RAII installation of a fake clock for tests.
class TScopedClock final {
public:
    explicit TScopedClock(const TClockSource& Source) { SetClockSource(&Source); }
    ~TScopedClock() { SetClockSource(nullptr); }
    TScopedClock(const TScopedClock&) = delete;
    TScopedClock& operator=(const TScopedClock&) = delete;
};

// Notices when NowJST jumps against the steady clock: the clock set back or forward by an SNTP
// correction or by hand. A deadline planned in the old time is then planned again; otherwise a clock
// set back 90 s would silence a worker for 90 s. One per worker thread, used on that thread only.
class TClockStepWatch final {
public:
    // How far NowJST moved (days; negative: set back) beyond what the steady clock passed since the
    // last call, Rate NowJST seconds per real second (1 in the program; tests may run faster).
    // 0 when within the tolerance (2 s, times Rate when that is larger), on the first call, and while
    // NowJST stands still (a stopped test clock).
    TDateTime Check(double Rate = 1.0);
    TDateTime Check(TDateTime Now, std::chrono::steady_clock::time_point Steady, double Rate);

private:
    bool FStarted = false;
    TDateTime FLastNow = 0;
    std::chrono::steady_clock::time_point FLastSteady;
};

// What a worker that noticed a clock step does besides following it: writes one ltInfo line, however
// many workers notice the same step, and wakes the threads waiting for a time of the clock, which
// may not look at it again for a while. Any thread.
void AnnounceClockStep(const QString& Source, TDateTime Step);
