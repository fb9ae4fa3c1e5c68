/*
 * Time helpers for the simulator. TSimClock reads Japan time from a clock source, or from the
 * system clock when given null, and gets UTC by subtracting JapanUTCOffset.
 */
#include "SimClock.h"

#include <cmath>

namespace {

const TSystemClock SystemClock;

} // namespace

TSimClock::TSimClock(const TClockSource* Clock)
    : FClock(Clock ? Clock : &SystemClock) {}

TDateTime TSimClock::ServiceNow() const {
    return FClock->Now();
}

TDateTime TSimClock::UTCNow() const {
    return FClock->Now() - JapanUTCOffset;
}

// Rounds to the nearest second, where FloorSecondNumber rounds down.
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
