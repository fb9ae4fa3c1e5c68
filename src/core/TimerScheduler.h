#pragma once

#include "Types.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

enum class TTimerType { ttOnce, ttRepeat };

// Called with Sender = nullptr and Done = false; set Done to end the event.
using TTimerRecEvent = std::function<void(QObject* Sender, bool& Done)>;

// One scheduled event. The caller fills TimerType, Interval and OnNotify; the scheduler owns it
// from AddTimerEvent on.
struct TTimerRec {
    int Index = 0;
    TTimerType TimerType = TTimerType::ttOnce;
    int Interval = 0; // ms from now (or from the end of the last call) to the next call; 0 = at once
    TTimerRecEvent OnNotify;
    TDateTime NextTime = 0;
};

// Deferred and periodic work on the main thread, checked by a 250 ms timer that runs only while
// events exist. Main thread only.
class TTimerScheduler final : public QObject {
    Q_OBJECT
public:
    static constexpr int TickInterval = 250;

    explicit TTimerScheduler(QObject* Parent = nullptr);
    ~TTimerScheduler() override;

    // The event's identity, or -1 for a null record.
    int AddTimerEvent(std::unique_ptr<TTimerRec> Rec);
    // Restarts the wait of the event: NextTime := now + Interval.
    void ResetTimerEvent(int Index);
    // Removes and frees the event.
    void DeleteTimerEvent(int Index);
    // Frees every pending event and stops the timer (shutdown).
    void Clear();
    // Stops the timer without touching the events (close request).
    void Stop();

    // One timer tick; public so tests drive the scheduler with a fake clock.
    void Tick();

    bool IsTimerEnabled() const { return FTimer.isActive(); }
    int Count() const { return static_cast<int>(FTimerEventList.size()); }

private:
    // Position of the event with that identity, searching from the start or from the end.
    std::ptrdiff_t Find(int Index, bool FromEnd) const;

    QTimer FTimer;
    std::vector<std::unique_ptr<TTimerRec>> FTimerEventList; // in order of registration
    int FTimerIndex = 0;
};
