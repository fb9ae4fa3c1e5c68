/*
 * Keeps a polled deadline, an event rate and a per-event mean, all timed with NowJST; the two
 * averages each keep two buffers that take turns being reported.
 */
#include "CommonClasses.h"

#include "Clock.h"
#include "DateTimeUtils.h"
#include "Log.h"

#include <exception>

void TTimerEx::StartNow() {
    try {
        const TDateTime now = NowJST();
        FStartTime = now;
        FEndTime = IncMilliSecond(now, FInterval);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimerEx.StartNow"), QString::fromUtf8(e.what()));
    }
}

void TTimerEx::SetEnabled(bool Value) {
    if (Value) {
        StartNow();
    } else {
        FStartTime = 0;
        FEndTime = 0;
    }
    FEnabled = Value;
}

bool TTimerEx::IsTimeOut() const {
    return FEnabled && NowJST() >= FEndTime;
}

void TCountAverage::Init() {
    const TDateTime now = NowJST();
    FCount[0] = 0;
    FStartTime[0] = now;
    FCount[1] = 0;
    FStartTime[1] = now;
    FNextTime = IncMilliSecond(now, SwitchInterval);
    FActiveBuffer = false;
}

void TCountAverage::Count() {
    const TDateTime now = NowJST();
    // FActiveBuffer indexes the arrays as 0 or 1: the reported buffer, counting for about 20 s,
    // starts over and the other, counting for about 10 s, is reported instead.
    if (now >= FNextTime) {
        FNextTime = IncMilliSecond(now, SwitchInterval);
        // The reported buffer starts over; the other one, counting since the last switch, is
        // reported from now on.
        FCount[FActiveBuffer] = 0;
        FStartTime[FActiveBuffer] = now;
        FActiveBuffer = !FActiveBuffer;
    }
    // Both buffers count every event; they differ only in when they last started over.
    ++FCount[0];
    ++FCount[1];
}

float TCountAverage::Rate() const {
    // Whole seconds, truncated: 1999 ms counts as 1 s, so 30 events then give 30 per second.
    const long long seconds = MilliSecondsBetweenSigned(FStartTime[FActiveBuffer], NowJST()) / 1000;
    if (seconds <= 0) return 0;
    return static_cast<float>(FCount[FActiveBuffer]) / static_cast<float>(seconds);
}

void TRetryAverage::Init() {
    *this = TRetryAverage();
}

void TRetryAverage::Add(int Value) {
    // On call 257 both buffers hold 256 values; the reported one is cleared and the other becomes
    // the reported one.
    if (FCounted >= SwitchCount) {
        FCounted = 0;
        FCount[FActiveBuffer] = 0;
        FCountTotal[FActiveBuffer] = 0;
        FActiveBuffer = !FActiveBuffer;
    }
    ++FCounted;
    for (int i = 0; i < 2; ++i) {
        ++FCount[i];
        FCountTotal[i] += Value;
    }
}

float TRetryAverage::Average() const {
    if (FCount[FActiveBuffer] <= 0) return 0;
    return static_cast<float>(FCountTotal[FActiveBuffer]) / static_cast<float>(FCount[FActiveBuffer]);
}
