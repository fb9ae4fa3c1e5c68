#include "Clock.h"

#include "DateTimeUtils.h"

#include <QDateTime>

std::atomic<TDateTime> ClockBias{0.0};

namespace {

const TSystemClock SystemClock;
std::atomic<const TClockSource*> CurrentSource{&SystemClock};

} // namespace

TDateTime TSystemClock::Now() const
{
    return DateTimeFromQt(QDateTime::currentDateTime());
}

TDateTime NowJST()
{
    return CurrentSource.load(std::memory_order_acquire)->Now() + ClockBias.load(std::memory_order_relaxed);
}

void SetClockSource(const TClockSource* Source)
{
    CurrentSource.store(Source ? Source : &SystemClock, std::memory_order_release);
}
