/*
 * Serves Japan time to every thread through NowJST, which adds ClockBias to whichever TClockSource
 * is installed behind an atomic pointer, so sources are swapped without locks. The system source
 * converts UTC milliseconds directly, and the fast source scales real time from an anchor and adds
 * scheduled jumps; ParseFastClock builds it from text. TClockStepWatch compares NowJST with the
 * steady clock to spot jumps, and AnnounceClockStep wakes the waiters and logs each jump once.
 */
#include "Clock.h"

#include "DateTimeUtils.h"
#include "Log.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

std::atomic<TDateTime> ClockBias{0.0};

namespace {

const TSystemClock SystemClock;
// The release store in SetClockSource and the acquire load in NowJST let a reader see a newly
// installed source fully built.
std::atomic<const TClockSource*> CurrentSource{&SystemClock};

} // namespace

TDateTime JSTFromUnixMs(long long Ms) {
    constexpr TDateTime UnixEpoch = 25569.0; // 1970-01-01 in days since 1899-12-30
    // Ms 0 gives 25569 + 0.375, 09:00 of the first day of 1970 in Japan.
    return UnixEpoch + JapanUTCOffset + static_cast<double>(Ms) / 86400000.0;
}

TDateTime TSystemClock::Now() const {
    // Straight from UTC: no zone rules to look up, so this is cheap and the same on every machine.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return JSTFromUnixMs(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// A rate of 0, below 0, NaN or infinite becomes 1.
TFastClock::TFastClock(long long AnchorUnixMs, double Rate, std::vector<TStep> Steps)
    : FAnchorMs(AnchorUnixMs)
    , FRate(Rate > 0 && std::isfinite(Rate) ? Rate : 1.0)
    , FSteps(std::move(Steps)) {}

TDateTime TFastClock::Now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const long long realMs = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // Rate 60 and 10 real seconds past the anchor give 600000 clock milliseconds; before the
    // anchor the value is negative.
    const double runMs = static_cast<double>(realMs - FAnchorMs) * FRate;
    double stepSeconds = 0;
    // Steps add up in any order: each one whose AfterSeconds has been reached counts, so 300:-90
    // sets the clock back 90 s once it has run 5 minutes.
    for (const TStep& step : FSteps)
        if (runMs >= step.AfterSeconds * 1000.0) stepSeconds += step.Seconds;
    return JSTFromUnixMs(FAnchorMs) + (runMs / 1000.0 + stepSeconds) * OneSecond;
}

bool ParseFastClock(const QString& Text, std::unique_ptr<TFastClock>& Clock, QString& Error) {
    const QStringList parts = Text.split(u',');
    const QStringList head = parts.first().split(u'@');
    bool ok = false;
    const double rate = head.first().toDouble(&ok);
    // The rate must lie in (0, 10000]; NaN fails the rate > 0 test, and a second @ is rejected.
    if (!ok || !(rate > 0) || rate > 10000 || head.size() > 2) {
        Error = QStringLiteral("the clock rate must be a factor above 0 (RATE[@ANCHOR_MS])");
        return false;
    }
    long long anchor = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    if (head.size() == 2) {
        anchor = head[1].toLongLong(&ok);
        if (!ok || anchor <= 0) {
            Error = QStringLiteral("the clock anchor must be milliseconds since 1970");
            return false;
        }
    }
    std::vector<TFastClock::TStep> steps;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringList step = parts[i].split(u':');
        bool afterOk = false, secondsOk = false;
        TFastClock::TStep s;
        // A step without exactly one colon leaves both flags false and fails below; Seconds may be
        // zero or negative, AfterSeconds may not be negative.
        if (step.size() == 2) {
            s.AfterSeconds = step[0].toDouble(&afterOk);
            s.Seconds = step[1].toDouble(&secondsOk);
        }
        if (!afterOk || !secondsOk || !(s.AfterSeconds >= 0) || !std::isfinite(s.AfterSeconds) ||
            !std::isfinite(s.Seconds)) {
            Error = QStringLiteral("a clock step is AFTER_SECONDS:SECONDS, not \"%1\"").arg(parts[i]);
            return false;
        }
        steps.push_back(s);
    }
    Clock = std::make_unique<TFastClock>(anchor, rate, std::move(steps));
    return true;
}

TDateTime NowJST() {
    return CurrentSource.load(std::memory_order_acquire)->Now() + ClockBias.load(std::memory_order_relaxed);
}

void SetClockSource(const TClockSource* Source) {
    CurrentSource.store(Source ? Source : &SystemClock, std::memory_order_release);
}

TDateTime TClockStepWatch::Check(double Rate) {
    return Check(NowJST(), std::chrono::steady_clock::now(), Rate);
}

TDateTime TClockStepWatch::Check(TDateTime Now, std::chrono::steady_clock::time_point Steady, double Rate) {
    const bool started = FStarted;
    const TDateTime lastNow = FLastNow;
    const std::chrono::steady_clock::time_point lastSteady = FLastSteady;
    // The new values are stored before any early return, so every call, even one that reports 0,
    // is the base of the next.
    FStarted = true;
    FLastNow = Now;
    FLastSteady = Steady;
    // A clock that does not move at all is a stopped clock of a test or a replay, not a step.
    if (!started || Now == lastNow) return 0;
    if (!(Rate > 0) || !std::isfinite(Rate)) Rate = 1;
    const double realSeconds = std::chrono::duration<double>(Steady - lastSteady).count();
    // At Rate 1, if the steady clock passed 1 s while NowJST moved 91 s, the step is 90 s forward
    // and beyond the 2 s tolerance; at Rate 60 the tolerance is 120 s.
    const TDateTime step = (Now - lastNow) - realSeconds * Rate * OneSecond;
    const double toleranceSeconds = 2.0 * std::max(1.0, Rate);
    return std::fabs(step) > toleranceSeconds * OneSecond ? step : 0;
}

namespace {

std::mutex StepLogLock;
TDateTime LastLoggedStep = 0;                          // guarded by StepLogLock
std::chrono::steady_clock::time_point LastStepLogTime; // guarded by StepLogLock

} // namespace

void AnnounceClockStep(const QString& Source, TDateTime Step) {
    // Wakes before the duplicate check, so every announcing worker wakes the waiters even when its
    // line is not written.
    WakeClockWaiters();
    {
        // The workers notice one step within a second or so of each other; a step of about the same
        // size within a few seconds is the same step.
        std::lock_guard lock(StepLogLock);
        const auto now = std::chrono::steady_clock::now();
        // After 90 s is logged, 90.5 s three seconds later is skipped, while 95 s, or 90 s eleven
        // seconds later, is logged.
        if (LastLoggedStep != 0 && now - LastStepLogTime < std::chrono::seconds(10) &&
            std::fabs(Step - LastLoggedStep) < 2 * OneSecond)
            return;
        LastLoggedStep = Step;
        LastStepLogTime = now;
    }
    // Step is in days: times 86400 gives seconds, printed with one decimal.
    AddLog(TLogType::ltInfo, Source,
           QStringLiteral("the clock was set %1 by %2 s; waits are planned again from the new time")
               .arg(Step < 0 ? QStringLiteral("back") : QStringLiteral("forward"))
               .arg(std::fabs(Step) * 86400.0, 0, 'f', 1));
}
