#pragma once

#include "ThreadList.h"
#include "Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Hand-over lists and values that several subsystems share: the sound queue (filled by the EEW
// announcements, later by others), the time slider's history marks (from the monitor, the EEW
// controller and the information sources) and the set of events in progress. The plate requests live
// beside them in PlateRequest.h. A list is created by its owner on the main thread before the threads
// that use it start and freed after they have ended; a missing list (nullptr) refuses every push.

inline constexpr std::uint8_t AudioQueueTag = 8;
inline constexpr std::uint8_t SliderHistQueueTag = 19;

enum class TPlaybackPriority : std::uint8_t { ppLow, ppNormal, ppHigh, ppInsert };

// One sound for the audio player; the player owns it once taken from AudioQueue.
struct TAudioRec {
    QString Filename; // full path
    TPlaybackPriority Priority = TPlaybackPriority::ppNormal;
    float Volume = 0; // outside (0, 1]: the player's default volume
};

enum class TSliderHistKind : std::uint8_t { shEEW, shKyoshin, shJMA, shHinet };

// One history mark on the time slider.
struct TSliderHistRec {
    TSliderHistKind AKind = TSliderHistKind::shKyoshin;
    TDateTime DateTime = 0;
    QString BasicInfo; // first tooltip line
    QString Details;   // second tooltip line
};

// Owned by the main window (created before the audio player).
extern std::unique_ptr<TThreadList<TAudioRec>> AudioQueue;
// The player of AudioQueue runs an event loop; it registers how to be woken. Any thread; an empty
// function removes it.
void SetAudioQueueWaker(std::function<void()> Waker);
// Wakes the player to look at its request flags. Any thread.
void WakeAudioPlayer();
// Any thread, never blocks beyond the list's lock: pushes onto AudioQueue and wakes the player. On
// refusal (full or missing list) Rec still owns the record and the caller frees it.
bool PushAudioRec(std::unique_ptr<TAudioRec>& Rec);
// Owned by the time slider window.
extern std::unique_ptr<TThreadList<TSliderHistRec>> SliderHistQueue;

// What is in progress: a strong-motion reaction, an EEW. A set of members 0..7, changed on the main
// thread only and read anywhere without a lock.
enum class TActiveEvent : std::uint8_t { aeKyoshin, aeEEW };
extern std::atomic<std::uint8_t> ActiveEvents;
bool IsActiveEvent(TActiveEvent Event);
bool NoActiveEvents();
// Main thread. Members outside 0..7 change nothing.
void IncludeActiveEvent(int Member);
void ExcludeActiveEvent(int Member);
