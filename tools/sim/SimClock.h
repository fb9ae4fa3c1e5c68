#pragma once

#include "core/Clock.h"
#include "core/Types.h"

#include <cstdint>

// The simulator's sense of time. "Service time" is Japan time as the monitor service names its
// seconds; SNTP answers carry UTC. Both come from one clock source (Japan time on every machine, as
// NowJST), so a test's fake clock drives the simulator and the code under test alike. Any thread;
// never blocks.
class TSimClock final {
public:
    explicit TSimClock(const TClockSource* Clock);

    TDateTime ServiceNow() const;
    TDateTime UTCNow() const;

private:
    const TClockSource* FClock;
};

// Whole seconds since 1899-12-30 of a TDateTime (rounded), and back. Seconds are keys of the served
// documents; integers keep them exact.
std::int64_t SecondNumber(TDateTime Value);
std::int64_t FloorSecondNumber(TDateTime Value);
TDateTime SecondTime(std::int64_t Number);
