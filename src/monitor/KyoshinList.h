#pragma once

#include "KyoshinTypes.h"

#include "core/ThreadList.h"

#include <QStringList>

#include <memory>
#include <vector>

// Station lists and the pool that recycles them. The lists are allocated once at start-up and then
// circulate between the pool, the queues and the threads that took them, one owner at a time; no
// station record is created or freed while the monitor runs.

using TKyoshinList = std::vector<std::unique_ptr<TKyoshinRec>>;

// Tag of the pool's pushes (PushThreadList).
inline constexpr std::uint8_t KyoshinListPoolTag = 6;

// The free station lists. Any thread; locked. Whoever takes a list gives it back here.
extern TThreadList<TKyoshinList> KyoshinListPool;

// Main thread, before the monitor threads start: builds one station list from the SpotList
// resource (enabled, not suspended rows of 20 fields) and puts it, with ListCount copies
// (NonUI.KyoshinListCount), into KyoshinListPool. The pool keeps at most 16 lists; what it refuses
// is freed. Returns the number of stations taken.
int SetKMList(int ListCount);
int SetKMList(int ListCount, const QStringList& SpotListLines);

// A free station list: one from the pool, or, when every list is in use (a taker has fallen
// behind), a new copy of the list SetKMList built. Null only before SetKMList. Any thread.
std::unique_ptr<TKyoshinList> TakeKMList();

// The station list of SpotList's lines: a row is taken when it has exactly 20 fields and starts
// with "1,0"; Index counts the stations taken before it.
std::unique_ptr<TKyoshinList> ReadKMList(const QStringList& SpotListLines);

// Frees the records of List (the list itself stays, empty).
void ClearKMList(TKyoshinList& List);

// Copies the station fields (all but NameAlpha and Prefecture) of Source into the records of Dest,
// index by index. False (logged) when either list is missing, the lengths differ or a record is
// missing; records up to that point are copied.
bool CopyKMList(const TKyoshinList* Source, TKyoshinList* Dest);

// Frees every list in the pool and forgets SetKMList's list (tests, shutdown).
void ResetKyoshinListPool();
