#pragma once

#include "clock/SNTPClient.h"
#include "clock/StopSignal.h"
#include "core/Types.h"

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

class TClockHost;

// The clock check: true when the seconds field (0..59) of |Offset| is 3 or more. Whole minutes and
// hours do not count, so a clock set to the wrong zone is not called wrong.
bool ClockWarningFor(TDateTime Offset);
inline const QString ClockWarningText = QStringLiteral("Clock is not right");
inline const QString ClockWarningHint = QStringLiteral("設定でハード時計を調整してください（NTP）");

// The clock thread: corrects NowJST by SNTP (ClockBias), keeps the title bar's clock and warns when
// the local clock is off. Created suspended on the main thread, started by Start, stopped and joined
// by the destructor.
class TNTPClient final {
public:
    // Seconds between exchanges: the n-th exchange after start waits Intervals[n], the rest the last.
    static constexpr std::array<int, 5> Intervals{15, 30, 180, 600, 1800};
    // After a clock warning the next exchange comes this much sooner than the table would have it.
    static constexpr int ErrorInterval = 180;
    // Main thread. Host (may be null) must outlive this object.
    explicit TNTPClient(TClockHost* Host);
    // Main thread: stops the thread and waits for it.
    ~TNTPClient();
    TNTPClient(const TNTPClient&) = delete;
    TNTPClient& operator=(const TNTPClient&) = delete;

    // Main thread.
    void Start();
    // Any thread, never blocks: the loop ends within one wait.
    void Terminate();

    // The clock thread (or the creating thread while not started): one exchange with the server of
    // NetAccess, ClockBias and the clock check. Blocks for the exchange and the main-thread calls.
    void DoNow();
    // The clock thread (likewise): plans the next exchange on the local clock.
    void ScheduleNext();

    // Read-outs for the debug window and tests; not synchronised with a running thread.
    TDateTime NextTime() const { return FNextTime; }
    bool ErrorNext() const { return FErrorNext; }
    // The last offset the server gave (days), 0 before the first answer.
    TDateTime MeasuredOffset() const { return FOffset; }

private:
    void Execute();
    void ShowClock();
    // Real time until just after the next second of NowJST.
    static std::chrono::milliseconds UntilNextSecond();
    void CheckClock();

    TDateTime FNextTime = 0;
    int FCount = 0;
    bool FErrorNext = false;
    TDateTime FOffset = 0;
    QString FShownClock; // the time last shown; clock thread only
    TClockHost* FHost = nullptr;
    // The host for calls queued to the main thread: cleared by the destructor, read by the calls, both
    // on the main thread.
    std::shared_ptr<TClockHost*> FHostRef;
    TStopSignal FStop;
    std::thread FThread;
};
