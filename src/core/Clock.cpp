#include "Clock.h"

#include "DateTimeUtils.h"

#include <chrono>

std::atomic<TDateTime> ClockBias{0.0};

namespace {

const TSystemClock SystemClock;
std::atomic<const TClockSource*> CurrentSource{&SystemClock};

} // namespace

TDateTime JSTFromUnixMs(long long Ms)
{
    constexpr TDateTime UnixEpoch = 25569.0; // 1970-01-01 in days since 1899-12-30
    return UnixEpoch + JapanUTCOffset + static_cast<double>(Ms) / 86400000.0;
}

TDateTime TSystemClock::Now() const
{
    // Straight from UTC: no zone rules to look up, so this is cheap and the same on every machine.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return JSTFromUnixMs(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

TDateTime NowJST()
{
    return CurrentSource.load(std::memory_order_acquire)->Now() + ClockBias.load(std::memory_order_relaxed);
}

void SetClockSource(const TClockSource* Source)
{
    CurrentSource.store(Source ? Source : &SystemClock, std::memory_order_release);
}
