#pragma once

#include "Types.h"

#include <deque>
#include <memory>

// Small pacing and queue helpers for worker threads. None of them locks: each instance belongs to
// one thread (or to the main thread only). All times come from NowJST.

// A FIFO of owned records, oldest first. Waiting records are freed with the queue.
template <class T> class TQueueEx final {
public:
    // Appends P; an empty pointer is ignored.
    void Push(std::unique_ptr<T> P) {
        if (P) FList.push_back(std::move(P));
    }
    // The oldest record, or nullptr when the queue is empty.
    std::unique_ptr<T> Pop() {
        if (FList.empty()) return nullptr;
        std::unique_ptr<T> result = std::move(FList.front());
        FList.pop_front();
        return result;
    }
    int Count() const { return static_cast<int>(FList.size()); }

private:
    std::deque<std::unique_ptr<T>> FList;
};

// A one-shot deadline polled by its owner: it does nothing by itself.
class TTimerEx final {
public:
    // Disabled, both times 0.
    explicit TTimerEx(int Interval)
        : FInterval(Interval) {}

    // Takes effect from the next enabling on.
    void ResetInterval(int Interval) { FInterval = Interval; }

    bool Enabled() const { return FEnabled; }
    // True (re)starts the full interval from now, also when already enabled; False clears the times.
    void SetEnabled(bool Value);
    // Enabled and the interval has run out.
    bool IsTimeOut() const;

    TDateTime StartTime() const { return FStartTime; }
    TDateTime EndTime() const { return FEndTime; }

private:
    void StartNow();

    int FInterval = 0; // milliseconds
    TDateTime FStartTime = 0;
    TDateTime FEndTime = 0;
    bool FEnabled = false;
};

// Events per second, double-buffered: the reported buffer has counted for 10 to 20 s once the first
// switch has happened, which smooths the rate without keeping time stamps. Buffers switch only
// when an event is counted.
struct TCountAverage {
    static constexpr int SwitchInterval = 10000; // ms

    int FCount[2] = {0, 0};
    TDateTime FStartTime[2] = {0, 0};
    TDateTime FNextTime = 0;
    bool FActiveBuffer = false; // index of the reported buffer

    void Init();
    void Count();
    // Events per whole second of the reported buffer; 0 before a whole second has passed.
    float Rate() const;
};

// Mean of a value per event over the latest 256 to 512 events (double-buffered like TCountAverage).
struct TRetryAverage {
    static constexpr int SwitchCount = 256;

    bool FActiveBuffer = false;
    int FCounted = 0;
    int FCount[2] = {0, 0};
    int FCountTotal[2] = {0, 0};

    void Init();
    void Add(int Value);
    float Average() const;
};
