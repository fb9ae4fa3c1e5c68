/*
 * Builds station lists from the SpotList table and hands them out through a shared pool. SetKMList
 * parses the enabled, unsuspended rows once and keeps a prototype copy under PrototypeLock. It
 * then pushes the requested copies plus the parsed list into KyoshinListPool. TakeKMList pops a
 * pooled list, or copies the prototype when the pool is empty. It returns nullptr before any
 * successful SetKMList or after ResetKyoshinListPool. CopyKMList refreshes an existing list from
 * another, record by record.
 */
#include "KyoshinList.h"

#include "core/Geodesy.h"
#include "core/Log.h"
#include "core/ReferenceData.h"

#include <exception>
#include <mutex>

TThreadList<TKyoshinList> KyoshinListPool;

namespace {

// SpotList columns.
enum TSpotColumn {
    scEnabled,
    scSuspended,
    scDataKind,
    scSpotCode,
    scSpotName,
    scNameAlpha,
    scAreaCode,
    scAreaIndex,
    scPrefecture,
    scPrefCode,
    scPrefIndex,
    scLatitude,
    scLongitude,
    scElevation,
    scDepth,
    scX,
    scY,
    scOffsetX,
    scOffsetY,
    scTrace50,
    SpotColumnCount
};

// Expects exactly SpotColumnCount fields. ScanPoint adds the offset columns to X and Y, while
// DispPoint is computed from the longitude and latitude rather than read from the row.
std::unique_ptr<TKyoshinRec> StationFromRow(const QStringList& Fields, int Index) {
    auto rec = std::make_unique<TKyoshinRec>();
    rec->Index = Index;
    rec->Name = Fields[scSpotName];
    rec->NameAlpha = Fields[scNameAlpha].toLower();
    rec->AreaCode = TableInt(Fields[scAreaCode]);
    rec->AreaIndex = TableInt(Fields[scAreaIndex]);
    rec->PrefCode = TableInt(Fields[scPrefCode]);
    rec->PrefIndex = TableInt(Fields[scPrefIndex]);
    rec->GeoPoint = {TableFloat(Fields[scLongitude]), TableFloat(Fields[scLatitude])};
    rec->ScanPoint = {TableInt(Fields[scX]) + TableInt(Fields[scOffsetX]),
                      TableInt(Fields[scY]) + TableInt(Fields[scOffsetY])};
    rec->DispPoint = LatLonToMonitorPoint(rec->GeoPoint);
    rec->Trace64Index = TableInt(Fields[scTrace50]);
    return rec;
}

// Copies into an existing record field by field. NameAlpha is not among the copied fields, so Dest
// keeps its own.
void CopyStation(const TKyoshinRec& Source, TKyoshinRec& Dest) {
    Dest.Index = Source.Index;
    Dest.KMIndex = Source.KMIndex;
    Dest.DateTime = Source.DateTime;
    Dest.Name = Source.Name;
    Dest.AreaCode = Source.AreaCode;
    Dest.AreaIndex = Source.AreaIndex;
    Dest.PrefCode = Source.PrefCode;
    Dest.PrefIndex = Source.PrefIndex;
    Dest.GeoPoint = Source.GeoPoint;
    Dest.DispPoint = Source.DispPoint;
    Dest.ScanPoint = Source.ScanPoint;
    Dest.Color = Source.Color;
    Dest.Scale = Source.Scale;
    Dest.NRScale = Source.NRScale;
    Dest.Reacted = Source.Reacted;
    Dest.PrefReacted = Source.PrefReacted;
    Dest.Average = Source.Average;
    Dest.Distance = Source.Distance;
    Dest.Trace64Index = Source.Trace64Index;
}

std::unique_ptr<TKyoshinList> CopyOfList(const TKyoshinList& Source) {
    auto copy = std::make_unique<TKyoshinList>();
    copy->reserve(Source.size());
    for (const auto& rec : Source) {
        auto station = std::make_unique<TKyoshinRec>();
        CopyStation(*rec, *station);
        copy->push_back(std::move(station));
    }
    return copy;
}

// A copy of the list SetKMList built, for TakeKMList to copy when the pool is empty.
std::mutex PrototypeLock;
// Held as shared_ptr so TakeKMList can take a reference under the lock and do the slow copy after
// releasing it.
std::shared_ptr<const TKyoshinList> Prototype; // guarded by PrototypeLock

} // namespace

std::unique_ptr<TKyoshinList> ReadKMList(const QStringList& Lines) {
    auto list = std::make_unique<TKyoshinList>();
    // Lines 1 and 2 are the version line and the column names.
    ForEachTableLine(
        Lines, QStringLiteral("SetKMList"),
        [&list](const QString& Raw) {
            // Enabled 1 and Suspended 0.
            const QString line = Raw.trimmed();
            const QStringList fields = line.split(u',');
            // The prefix test keeps only rows with Enabled 1 and Suspended 0; a row starting "1,1"
            // or with 19 fields is skipped. Index counts kept rows, not table lines.
            if (fields.size() != SpotColumnCount || !line.startsWith(QStringLiteral("1,0"))) return;
            list->push_back(StationFromRow(fields, static_cast<int>(list->size())));
        },
        2);
    return list;
}

int SetKMList(int ListCount) {
    return SetKMList(ListCount, TableLines(QStringLiteral("SpotList"), QStringLiteral("SetKMList")));
}

int SetKMList(int ListCount, const QStringList& Lines) {
    try {
        std::unique_ptr<TKyoshinList> list = ReadKMList(Lines);
        const int stations = static_cast<int>(list->size());
        // An empty table leaves the pool and the prototype unchanged.
        if (stations == 0) return 0;
        {
            // The copy is built before locking, so the lock covers only the pointer swap.
            std::shared_ptr<const TKyoshinList> prototype = CopyOfList(*list);
            std::lock_guard lock(PrototypeLock);
            Prototype = std::move(prototype);
        }
        // The pool gets ListCount copies plus the parsed list itself; with ListCount 3, up to four
        // identical lists are pushed.
        for (int i = 0; i < ListCount; ++i) {
            std::unique_ptr<TKyoshinList> copy = CopyOfList(*list);
            PushThreadList(&KyoshinListPool, copy, KyoshinListPoolTag); // a refused copy is freed here
        }
        PushThreadList(&KyoshinListPool, list, KyoshinListPoolTag);
        return stations;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("SetKMList"), QString::fromUtf8(e.what()));
        return 0;
    }
}

void ClearKMList(TKyoshinList& List) {
    List.clear();
}

bool CopyKMList(const TKyoshinList* Source, TKyoshinList* Dest) {
    const QString logSource = QStringLiteral("CopyKMList");
    if (!Source || !Dest) return false;
    try {
        // The common prefix is copied even when sizes differ. For example, lists of 5 and 3
        // stations copy 3 records and still return false.
        const std::size_t count = std::min(Source->size(), Dest->size());
        for (std::size_t i = 0; i < count; ++i) {
            const TKyoshinRec* from = (*Source)[i].get();
            TKyoshinRec* to = (*Dest)[i].get();
            // Stopping here leaves the records before index i already overwritten.
            if (!from || !to) {
                AddErrorLog(logSource, QStringLiteral("missing station record at ") + QString::number(i));
                return false;
            }
            CopyStation(*from, *to);
        }
        if (Source->size() != Dest->size()) {
            AddErrorLog(logSource,
                        QStringLiteral("lists of %1 and %2 stations").arg(Source->size()).arg(Dest->size()));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        AddErrorLog(logSource, QString::fromUtf8(e.what()));
        return false;
    }
}

std::unique_ptr<TKyoshinList> TakeKMList() {
    // The pool is tried first; the prototype copy is only the fallback for an empty pool.
    if (std::unique_ptr<TKyoshinList> list = PopThreadList(&KyoshinListPool)) return list;
    std::shared_ptr<const TKyoshinList> prototype;
    {
        std::lock_guard lock(PrototypeLock);
        prototype = Prototype;
    }
    return prototype ? CopyOfList(*prototype) : nullptr;
}

// Clearing both pool and prototype makes TakeKMList return nullptr until SetKMList succeeds again.
void ResetKyoshinListPool() {
    KyoshinListPool.Clear();
    std::lock_guard lock(PrototypeLock);
    Prototype.reset();
}
