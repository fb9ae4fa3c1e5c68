/*
 * Holds the shared sound and slider-history lists, one wake-up hook for the sound taker, and the
 * set of active events as a single atomic byte. A sound push rings the hook only after the list
 * has accepted it, so a refused push wakes nobody.
 */
#include "SharedQueues.h"

#include "WorkerThread.h"

std::unique_ptr<TThreadList<TAudioRec>> AudioQueue;
std::unique_ptr<TThreadList<TSliderHistRec>> SliderHistQueue;

namespace {

TWakeHook AudioWaker;

} // namespace

void SetAudioQueueWaker(std::function<void()> Waker) {
    AudioWaker.Set(std::move(Waker));
}

void WakeAudioPlayer() {
    AudioWaker.Ring();
}

bool PushAudioRec(std::unique_ptr<TAudioRec>& Rec) {
    if (!PushThreadList(AudioQueue.get(), Rec, AudioQueueTag)) return false;
    AudioWaker.Ring();
    return true;
}

std::atomic<std::uint8_t> ActiveEvents{0};

bool IsActiveEvent(TActiveEvent Event) {
    return (ActiveEvents.load() & (1u << static_cast<unsigned>(Event))) != 0;
}

bool NoActiveEvents() {
    return ActiveEvents.load() == 0;
}

void IncludeActiveEvent(int Member) {
    // Member n is bit n of the byte: aeEEW (1) sets 0x02.
    if (Member >= 0 && Member <= 7) ActiveEvents.fetch_or(static_cast<std::uint8_t>(1u << Member));
}

void ExcludeActiveEvent(int Member) {
    if (Member >= 0 && Member <= 7) ActiveEvents.fetch_and(static_cast<std::uint8_t>(~(1u << Member)));
}
