#pragma once

#include "Types.h"

#include <atomic>

// Japan has kept UTC+9 without daylight saving since 1951, so Japan time is UTC plus nine hours on
// every machine, whatever zone the machine is set to.
inline constexpr TDateTime JapanUTCOffset = 9.0 / 24.0;

// Any thread: the Japan time of an instant given as milliseconds since 1970-01-01 UTC.
TDateTime JSTFromUnixMs(long long Ms);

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
    explicit TFakeClock(TDateTime Start) : FNow(Start) {}
    TDateTime Now() const override { return FNow.load(); }
    void Set(TDateTime Value) { FNow.store(Value); }
    void AdvanceMs(double MSec) { FNow.store(FNow.load() + MSec * OneMillisecond); }

private:
    std::atomic<TDateTime> FNow;
};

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
