#include "SimClock.h"

#include "core/DateTimeUtils.h"

#include <cmath>

namespace {

const TSystemClock SystemClock;
constexpr double JapanHours = 9.0;

// UTC of a local wall-clock time by the machine's zone rules.
TDateTime LocalToUTC(TDateTime Local) {
    const int offsetSec = DateTimeToQt(Local).offsetFromUtc();
    return Local - offsetSec * OneSecond;
}

} // namespace

TSimClock::TSimClock(const TClockSource* Clock, bool JapanFromUTC)
    : FClock(Clock ? Clock : &SystemClock)
    , FJapanFromUTC(JapanFromUTC) {}

TDateTime TSimClock::ServiceNow() const {
    const TDateTime local = FClock->Now();
    return FJapanFromUTC ? LocalToUTC(local) + JapanHours / 24.0 : local;
}

TDateTime TSimClock::UTCNow() const {
    return LocalToUTC(FClock->Now());
}

std::int64_t SecondNumber(TDateTime Value) {
    return std::llround(Value * 86400.0);
}

std::int64_t FloorSecondNumber(TDateTime Value) {
    // A hair of tolerance so that 12:00:05.000 computed as 12:00:04.99999999 is still second 5.
    return static_cast<std::int64_t>(std::floor(Value * 86400.0 + 1e-6));
}

TDateTime SecondTime(std::int64_t Number) {
    return static_cast<double>(Number) / 86400.0;
}
