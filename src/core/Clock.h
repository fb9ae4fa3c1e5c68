#pragma once

#include "Types.h"

#include <atomic>

// The source of "now". The real one reads the system's local clock; tests install a fake.
class TClockSource {
public:
    virtual ~TClockSource() = default;
    // Any thread. Local wall-clock time as TDateTime.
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

// Correction added to the local clock (days). Written by the clock thread only, read everywhere.
extern std::atomic<TDateTime> ClockBias;

// Any thread, never blocks: the local clock plus ClockBias.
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
