#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

// Locked hand-over lists between threads. Every record is owned by exactly one party at a time: the
// list while it waits, the pusher when a push is refused, the taker after a pop.

// A list refuses a push while this many records wait, so that a stalled taker cannot make the
// pusher's memory grow without limit.
inline constexpr int ThreadListBound = 16;
// Tag of the earthquake-history list, the one list exempt from the bound (it is filled in bursts and
// drained completely).
inline constexpr std::uint8_t UnboundedThreadListTag = 23;

// Any thread may call any member; each call holds FLock for its whole duration and never blocks
// beyond it.
template <typename T> class TThreadList final {
public:
    TThreadList() = default;
    TThreadList(const TThreadList&) = delete;
    TThreadList& operator=(const TThreadList&) = delete;

    // Appends Item (taking it, Item becomes null) unless the bound is reached and Tag is not the
    // exempt one; a refused Item stays with the caller.
    bool Push(std::unique_ptr<T>& Item, std::uint8_t Tag) {
        if (!Item) return false;
        std::lock_guard lock(FLock);
        if (static_cast<int>(FItems.size()) >= ThreadListBound && Tag != UnboundedThreadListTag) return false;
        FItems.push_back(std::move(Item));
        if (FOnPush) FOnPush();
        return true;
    }

    // Appends Item like Push after taking out every waiting record Superseded(record) is true for;
    // those go to Removed, for the caller to recycle or free outside the lock. Nothing is taken out
    // when Item is refused.
    template <typename Pred>
    bool PushReplacing(std::unique_ptr<T>& Item, std::uint8_t Tag, Pred Superseded,
                       std::vector<std::unique_ptr<T>>& Removed) {
        if (!Item) return false;
        std::lock_guard lock(FLock);
        const auto keep = [&Superseded](const std::unique_ptr<T>& R) { return !Superseded(*R); };
        const auto kept = std::count_if(FItems.begin(), FItems.end(), keep);
        if (kept >= ThreadListBound && Tag != UnboundedThreadListTag) return false;
        const auto stale = std::stable_partition(FItems.begin(), FItems.end(), keep);
        std::move(stale, FItems.end(), std::back_inserter(Removed));
        FItems.erase(stale, FItems.end());
        FItems.push_back(std::move(Item));
        if (FOnPush) FOnPush();
        return true;
    }

    // Called after every accepted push, so that a taker living on an event loop is woken instead of
    // looking at the list on a tick. It runs under the list's lock: it must neither block nor use the
    // list. An empty function removes it; the taker removes its own before it goes.
    void SetOnPush(std::function<void()> OnPush) {
        std::lock_guard lock(FLock);
        FOnPush = std::move(OnPush);
    }

    // The first record, or null when the list is empty.
    std::unique_ptr<T> Pop() {
        std::lock_guard lock(FLock);
        if (FItems.empty()) return nullptr;
        std::unique_ptr<T> item = std::move(FItems.front());
        FItems.pop_front();
        return item;
    }

    int Count() const {
        std::lock_guard lock(FLock);
        return static_cast<int>(FItems.size());
    }

    // Frees every waiting record (shutdown). The records are destroyed outside the lock so that a
    // record's destructor may use the list.
    void Clear() {
        std::deque<std::unique_ptr<T>> items;
        {
            std::lock_guard lock(FLock);
            items.swap(FItems);
        }
    }

private:
    mutable std::mutex FLock;
    std::deque<std::unique_ptr<T>> FItems; // guarded by FLock
    std::function<void()> FOnPush;         // guarded by FLock
};

// False for a null List or Item, or when the list is full (ThreadListBound records) and Tag is not
// UnboundedThreadListTag. On success Item has been moved into the list and is null; on refusal Item
// still owns the record, and the caller frees it simply by letting Item go out of scope.
template <typename T> bool PushThreadList(TThreadList<T>* List, std::unique_ptr<T>& Item, std::uint8_t Tag) {
    return List != nullptr && List->Push(Item, Tag);
}

// The first waiting record (now owned by the caller), or null for an empty or null List.
template <typename T> std::unique_ptr<T> PopThreadList(TThreadList<T>* List) {
    return List != nullptr ? List->Pop() : nullptr;
}

// The number of waiting records; 0 for a null List.
template <typename T> int ThreadListCount(const TThreadList<T>* List) {
    return List != nullptr ? List->Count() : 0;
}
