#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>

// A main-thread pass that runs when there is something for it to do, instead of on a fixed tick: a
// program left in the notification area for days should not wake four times a second to find its
// queues empty. Request (any thread: a queue push, a flag set) runs the pass soon, but never sooner
// than the spacing after the previous pass, so a burst of work still gives at most one pass per
// spacing, as the fixed tick did. The pass itself arranges its next run for what it knows is coming
// (an expiry, a deadline, an animation frame) with RunWithin.
class TDemandTimer final : public QObject {
public:
    // Steady milliseconds; tests give their own clock.
    using TClock = std::function<std::int64_t()>;

    // Pass runs on this object's thread (the main thread) while the timer is started.
    explicit TDemandTimer(std::function<void()> Pass, QObject* Parent = nullptr, TClock Clock = {});
    ~TDemandTimer() override;

    // The least time between the start of two passes. Main thread.
    void SetSpacing(int Ms) { FSpacingMs = Ms; }
    // How long a request waits for others that come with it (work of the same moment handed over by
    // several threads), so that one pass takes it all. Main thread.
    void SetGather(int Ms) { FGatherMs = Ms; }

    // Runs the pass as soon as the spacing and the gathering time allow. Any thread; never blocks. A
    // request made while stopped is dropped. Whoever requests must stop doing so before this object
    // goes.
    void Request();
    // Runs the pass at the latest Ms from now (and not before the spacing allows); an earlier
    // arrangement stands. Main thread.
    void RunWithin(int Ms);
    // Starts taking requests and runs a first pass soon; Stop ends both. Main thread.
    void Start();
    void Stop();

    bool Started() const { return FStarted; }
    // Milliseconds until the arranged pass, or -1 when none is arranged. Main thread.
    int DueIn() const;

private:
    void Arm(std::int64_t DueAt);
    void Fire();
    std::int64_t Now() const;

    std::function<void()> FPass;
    TClock FClock;
    QTimer FTimer;
    int FSpacingMs = 0;
    int FGatherMs = 0;
    std::int64_t FLastPass = INT64_MIN / 2; // steady ms of the last pass's start
    std::int64_t FDueAt = -1;               // steady ms the timer is armed for, -1 when idle
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FRequested{false}; // a request is on its way to the main thread or arranged a pass
};
