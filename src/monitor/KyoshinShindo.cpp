/*
 * Runs the area-intensity worker. A thread loop pops station lists from ShindoQueue, rereads the
 * noise-reduction setting on the main thread after an option change, and ranks the forecast areas
 * loaded from AreaCode_1 by the strongest station scale each one holds. Each pass with a list
 * pushes one lrShindo TListRec to ResultQueue, with area items or with none. The list then goes to
 * the reach-graph queues on the main thread while an EEW is active; otherwise it goes back to
 * KyoshinListPool. FAreaList and FOrder are reused from pass to pass, so each pass first resets
 * them.
 */
#include "KyoshinShindo.h"

#include "MonitorShared.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Geodesy.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/ReferenceData.h"
#include "core/ShindoText.h"

#include <algorithm>
#include <exception>

namespace {

// Scales 30 .. 99 are real-time intensities 0.0 .. 6.9.
constexpr int MinShindoScale = 30;
constexpr int MaxShindoScale = 99;

QString ErrorText(const std::exception& E) {
    return QString::fromUtf8(E.what());
}

QString ClassText(int Scale) {
    // Maps a scale to its intensity before it is turned into text; for example, 45 becomes 1.5 and
    // 62 becomes 3.2.
    return ShindoToText(static_cast<float>(Scale - 30) / 10.0f);
}

// Strongest first (no value counts as -1); equal scales by name, descending, ignoring case.
bool StrongerStation(const TKyoshinRec& A, const TKyoshinRec& B) {
    // A scale above 99 (255 marks no value) ranks as -1, below every real scale. For example, A at
    // 255 and B at 10 give -1 against 10, so B sorts first. Ties compare names, and the greater
    // name comes first.
    const int a = A.Scale > MaxShindoScale ? -1 : A.Scale;
    const int b = B.Scale > MaxShindoScale ? -1 : B.Scale;
    if (a != b) return a > b;
    return QString::compare(A.Name, B.Name, Qt::CaseInsensitive) > 0;
}

// Sorts the space-separated names and drops repeats, so "B A B " becomes "A B". On an exception
// the text is logged and returned unchanged.
QString DeleteDuplication(const QString& Text) {
    try {
        // Text without a space, such as the empty Cities of an area nobody reached, only needs
        // trimming.
        if (!Text.contains(u' ')) return Text.trimmed();
        QStringList words = Text.split(u' ', Qt::SkipEmptyParts);
        words.sort();
        words.removeDuplicates();
        return words.join(u' ').trimmed();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(TKyoshinShindo)DeleteDuplication"), ErrorText(e));
        return Text;
    }
}

} // namespace

// Scans the table from the highest threshold down and takes the first one Scale reaches. Scale 62
// fails 65 and meets 55, giving 3. Anything below 35 falls through to 17.
int ShindoImageIndex(int Scale) {
    // Thresholds of (Scale - 30) / 10 at 0.5, 1.5, 2.5, 3.5, 4.5, 5.0, 5.5, 6.0 and 6.5.
    static constexpr std::pair<int, int> steps[] = {{95, 9}, {90, 8}, {85, 7}, {80, 6}, {75, 5},
                                                    {65, 4}, {55, 3}, {45, 2}, {35, 1}};
    for (const auto& [scale, index] : steps)
        if (Scale >= scale) return index;
    return 17;
}

// When AreaLines is null, the areas come from the AreaCode_1 table. The reserve lets passes with
// up to 2048 candidate stations reuse FOrder without reallocating.
TKyoshinShindo::TKyoshinShindo(TSetup Setup, const QStringList* AreaLines)
    : FSetup(std::move(Setup)) {
    PrepareAreaList(AreaLines ? *AreaLines
                              : TableLines(QStringLiteral("AreaCode_1"),
                                           QStringLiteral("TKyoshinShindo.PrepareAreaList")));
    FOrder.reserve(2048);
}

TKyoshinShindo::~TKyoshinShindo() {
    // Stops the thread before the members go, because Execute runs Step on this object.
    FThread.Stop();
}

void TKyoshinShindo::PrepareAreaList(const QStringList& Lines) {
    try {
        FAreaList.clear();
        // Because i only grows, FAreaList ends up sorted by Index, which DoJob's lookup needs.
        for (qsizetype i = 0; i < Lines.size(); ++i) {
            // A row that is not 4 fields still counts for the index the stations refer to.
            const QStringList fields = Lines[i].trimmed().split(u',');
            if (fields.size() != 4) continue;
            try {
                TAreaListRec area;
                area.Index = static_cast<int>(i);
                area.Code = TableInt(fields[0]);
                area.AreaName = fields[1];
                // Field 3 is the longitude (X) and field 2 the latitude (Y). A field that fails to
                // parse is logged with its 1-based line, and only that row is skipped.
                area.LatLon = {TableFloat(fields[3]), TableFloat(fields[2])};
                area.DispXY = LatLonToMonitorPoint(area.LatLon);
                FAreaList.push_back(std::move(area));
            } catch (const std::exception& e) {
                AddErrorLog(QStringLiteral("TKyoshinShindo.PrepareAreaList"),
                            QStringLiteral("line ") + QString::number(i + 1) + QStringLiteral(": ") +
                                ErrorText(e));
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinShindo.PrepareAreaList"), ErrorText(e));
    }
}

void TKyoshinShindo::Start() {
    FThread.Start([this] { Execute(); }, "KyoshinShindo");
}

void TKyoshinShindo::Execute() {
    while (!FThread.Terminated() && !AppTerminating) {
        try {
            Step();
        } catch (...) {
            // The loop goes on; DoJob logs its own failures.
        }
        // Waits only when the queue is empty, so a backlog is worked off without pauses.
        // IdleSafetyWait bounds a wait that no wake ends.
        if (ThreadListCount(ShindoQueue.get()) == 0)
            ShindoQueueSignal.WaitFor(IdleSafetyWait); // every push and a stop wake it
    }
}

void TKyoshinShindo::Step() {
    if (ThreadListCount(ShindoQueue.get()) == 0) return;
    // Read on the main thread only after an option changed (an injected reader: every time).
    const std::uint64_t generation = OptionsGeneration();
    // An injected reader is called on every pass. Otherwise the main thread is asked only when
    // OptionsGeneration differs from the generation last read.
    if (FSetup.ReadNoiseReduction || generation != FOptionsGeneration) {
        bool noiseReduction = FNoiseReduction;
        const std::function<bool()> reader = FSetup.ReadNoiseReduction;
        if (SyncToMainThread(
                [&noiseReduction, &reader] {
                    noiseReduction =
                        reader ? reader() : (Options && Options->FOptionsShindo->NoiseReduction());
                },
                FThread.TerminatedFlag())) {
            // When the main-thread call does not complete, both the value and the generation stay
            // as they were, so the next pass tries again.
            FNoiseReduction = noiseReduction;
            FOptionsGeneration = generation;
        }
    }
    // DoJob and HandOver both accept an empty pointer.
    std::unique_ptr<TKyoshinList> list = PopThreadList(ShindoQueue.get());
    DoJob(list.get());
    HandOver(list);
}

void TKyoshinShindo::DoJob(TKyoshinList* L) {
    try {
        // The previous pass left FAreaList ordered by Shindo, so it is put back in Index order for
        // areaAt's binary search.
        std::sort(FAreaList.begin(), FAreaList.end(),
                  [](const TAreaListRec& A, const TAreaListRec& B) { return A.Index < B.Index; });
        for (TAreaListRec& area : FAreaList) {
            area.Shindo = 0;
            area.ImageIndex = -1;
            area.Cities.clear();
        }
        // With no list, the areas are reset but no result is pushed.
        if (!L) return;

        // Only stations at 30 .. 99 can carry an intensity, and every other station sorts after
        // them and would end the walk, so the walk needs them alone, in the full order.
        FOrder.clear();
        for (std::size_t i = 0; i < L->size(); ++i) {
            const TKyoshinRec* station = (*L)[i].get();
            // The filter uses Scale even when the walk uses NRScale, so only stations with a real
            // Scale are considered.
            if (station && station->Scale >= MinShindoScale && station->Scale <= MaxShindoScale)
                FOrder.push_back(static_cast<int>(i));
        }
        std::sort(FOrder.begin(), FOrder.end(),
                  [L](int A, int B) { return StrongerStation(*(*L)[A], *(*L)[B]); });

        // Area records are addressed by their line number, and Index is the line number.
        auto areaAt = [this](int Index) -> TAreaListRec* {
            auto it = std::lower_bound(FAreaList.begin(), FAreaList.end(), Index,
                                       [](const TAreaListRec& A, int I) { return A.Index < I; });
            return it != FAreaList.end() && it->Index == Index ? &*it : nullptr;
        };
        for (int position : FOrder) {
            const TKyoshinRec& station = *(*L)[position];
            const int c = FNoiseReduction ? station.NRScale : station.Scale;
            // The walk stops at the first station whose chosen scale is outside 30..99 or whose
            // colour is zero once the top byte is masked off.
            if (c < MinShindoScale || c > MaxShindoScale || (station.Color & 0x00FFFFFFu) == 0) break;
            // A station whose AreaIndex matches no loaded row is skipped, and the walk goes on.
            TAreaListRec* area = areaAt(station.AreaIndex);
            if (!area) continue;
            // The strongest station reaching an area sets its Shindo and its first city name.
            if (c > area->Shindo) {
                area->Shindo = c;
                area->Cities += station.Name + QStringLiteral(" ");
            } else if (ClassText(c) == ClassText(area->Shindo)) {
                area->Cities += station.Name + QStringLiteral(" ");
            }
        }

        // Sorts strongest first. Because the sort is stable, areas with equal Shindo keep their
        // Index order, and untouched areas (0) come last.
        std::stable_sort(FAreaList.begin(), FAreaList.end(),
                         [](const TAreaListRec& A, const TAreaListRec& B) { return A.Shindo > B.Shindo; });
        auto areas = std::make_unique<std::vector<TAreaListRec>>();
        for (const TAreaListRec& area : FAreaList) {
            // The first area below 30 ends the copy, because every area after it is no stronger.
            if (area.Shindo < MinShindoScale) break;
            TAreaListRec copy = area;
            // ImageIndex and the deduplicated names are set only on the copies; FAreaList keeps -1
            // and the raw names.
            copy.ImageIndex = ShindoImageIndex(area.Shindo);
            copy.Cities = DeleteDuplication(area.Cities);
            areas->push_back(std::move(copy));
        }

        auto rec = std::make_unique<TListRec>();
        rec->RecType = TListRecType::lrShindo;
        // The result's time is the strongest candidate's time; without one it is the first
        // station's, and with an empty list it is 0.
        const TKyoshinRec* first =
            !FOrder.empty() ? (*L)[FOrder.front()].get() : (L->empty() ? nullptr : L->front().get());
        rec->DateTime = first ? first->DateTime : 0;
        const bool found = !areas->empty();
        if (found) rec->ShindoList = std::move(areas); // no list clears the intensity display
        PushThreadList(ResultQueue.get(), rec, ResultQueueTag);
        // FCount and AnalyzeRounds count only passes that found at least one area.
        if (found) {
            ++FCount;
            ++MonitorCounters.AnalyzeRounds;
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinShindo.DoJob;"), ErrorText(e));
    }
}

void TKyoshinShindo::HandOver(std::unique_ptr<TKyoshinList>& L) {
    if (!L) return;
    // Outside an EEW the list goes straight back to the pool.
    if (IsActiveEvent(TActiveEvent::aeEEW)) {
        // The reach graphs plot the stations strongest first.
        std::sort(L->begin(), L->end(), [](const auto& A, const auto& B) { return StrongerStation(*A, *B); });
        // The list is sorted in place before the main-thread hand-over. When that call does not
        // complete, the list goes back to the pool below.
        if (SyncToMainThread([&L] { PushToReachGraphQueues(L); }, FThread.TerminatedFlag())) return;
    }
    ReturnToPool(L);
}

void PushToReachGraphQueues(std::unique_ptr<TKyoshinList>& L) {
    try {
        if (!L) return;
        std::vector<TThreadList<TKyoshinList>*> targets;
        for (const auto& queue : ReachGraphQueues)
            if (queue && ThreadListCount(queue.get()) == 0) targets.push_back(queue.get());
        if (targets.empty()) {
            ReturnToPool(L);
            return;
        }
        // Every target but the last gets a copy taken from the pool. A failed copy leaves that
        // target without a list. The original list goes to the last target.
        for (std::size_t i = 0; i + 1 < targets.size(); ++i) {
            std::unique_ptr<TKyoshinList> copy = CopyFromPool(*L);
            if (copy) HandOverList(targets[i], copy, ReachGraphQueueTag);
        }
        HandOverList(targets.back(), L, ReachGraphQueueTag);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinShindo.PushToReachGraphQueues;"), ErrorText(e));
        // If L was already handed over, it is empty here and nothing is returned.
        ReturnToPool(L);
    }
}
