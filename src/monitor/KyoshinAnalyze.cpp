/*
 * Turns each station list taken from AnalyzeQueue into prefecture alerts and manages the alert
 * episodes. A pass runs AnalyzeSpot, then AnalyzePref, then DetectSmallBlock, then FinalCheck, and
 * PushResult sends out labels only when they succeed. AnalyzeSpot marks reacted stations,
 * AnalyzePref reacts prefectures by their reacted share, DetectSmallBlock reacts them by dense
 * clusters on a grid, and FinalCheck drops known noise patterns. FPrefList is reset at the start
 * of every pass, but its Long fields build up over an episode and are cleared only by EndReact.
 * Step opens an episode with BeginReact and ends it 20 s after the last reacted pass with
 * EndReact, which writes the log line and the slider mark.
 */
#include "KyoshinAnalyze.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/ReferenceData.h"
#include "core/ShindoText.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <numeric>

namespace {

// An episode ends this long after its last reacted pass.
constexpr long long EpisodeEndMs = 20000;

// Prefecture indices the false-alarm rules name.
enum : int {
    // Positions in FPrefList, so FinalCheck needs more than piSagamiBay entries before it indexes
    // them.
    piFukushima = 9,
    piIbaraki = 10,
    piTochigi = 11,
    piGunma = 12,
    piSaitama = 13,
    piChiba = 14,
    piTokyo = 15,
    piKanagawa = 16,
    piShizuoka = 24,
    piOkinawa = 49,
    piSagamiBay = 50
};

struct TOffset {
    int X;
    int Y;
};

// The 96 neighbours of the cluster rule: (dX, dY) != (0, 0) with dX^2 + dY^2 <= 29, by dY then dX.
constexpr std::array<TOffset, 96> MakeNeighbours() {
    // Counted by hand: the disc of radius squared 29 holds 97 lattice points, and leaving out the
    // origin gives 96. For example (5, 2) is in (25 + 4 = 29), but (5, 3) is out (34).
    std::array<TOffset, 96> result{};
    int n = 0;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            if ((dx != 0 || dy != 0) && dx * dx + dy * dy <= 29) result[n++] = {dx, dy};
    return result;
}
constexpr std::array<TOffset, 96> Neighbours = MakeNeighbours();

QString ErrorText(const std::exception& E) {
    return QString::fromUtf8(E.what());
}

// Shortens the four Hokkaido region names and renames the Tokyo islands entry, so that log lines
// and labels carry the short forms.
QString AnalyzeName(const QString& Name) {
    static const std::array<std::pair<const char16_t*, const char16_t*>, 5> replacements{{
        {u"北海道北部", u"道北"},
        {u"北海道東部", u"道東"},
        {u"北海道中部", u"道央"},
        {u"北海道南部", u"道南"},
        {u"東京都島部", u"相模湾"},
    }};
    QString result = Name;
    for (const auto& [from, to] : replacements)
        result.replace(QString::fromUtf16(from), QString::fromUtf16(to));
    return result;
}

} // namespace

// AnalyzePref reacts a prefecture only when its rate is strictly above this value. At 1.0, index
// 27 can never react by rate, since the rate is at most 1.
std::array<float, AnalyzePrefCount> TKyoshinAnalyzeOptions::DefaultPrefSensitivity() {
    std::array<float, AnalyzePrefCount> result;
    result.fill(0.5f);
    // With 10 stations and 6 reacted, the rate is 0.6, which passes 0.5 but not 0.7.
    for (int i : {10, 17, 29, 37, 38, 43, 50})
        result[i] = 0.7f;
    result[27] = 1.0f;
    return result;
}

// Returns the struct defaults when there is no global Options. Otherwise it copies the advanced
// kyoshin settings and one sensitivity for each prefecture slot.
TKyoshinAnalyzeOptions ReadKyoshinAnalyzeOptions() {
    TKyoshinAnalyzeOptions result;
    if (!Options) return result;
    const TOptionsKyoshinAdvanced& advanced = *Options->FOptionsKyoshinAdvanced;
    // A SpotReactedBy of 0 selects the increment test in AnalyzeSpot; any other value selects the
    // absolute threshold.
    result.SpotReactedByInc = advanced.SpotReactedBy() == 0;
    result.SpotIncThreshold = advanced.SpotIncThreshold();
    result.SpotAbsThreshold = advanced.SpotAbsThreshold();
    result.IsPrefReacted = advanced.IsPrefReacted();
    result.IsBlockReacted = advanced.IsBlockReacted();
    result.MinSpotsInBlock = advanced.MinSpotsInBlock();
    result.MinSpotsInReactedPref = advanced.MinSpotsInReactedPref();
    result.AudioOut = advanced.AudioOut();
    result.NotifyFile = advanced.AudioFile();
    result.PopupMainWindow = advanced.RestoreMainWindow();
    for (int i = 0; i < AnalyzePrefCount; ++i)
        result.PrefSensitivity[i] = Options->FOptionsMonitorPref->Sensitivity(i);
    return result;
}

// Falls back to the built-in headless host when Setup.Host is null. The block grid is allocated
// once and reused on every pass.
TKyoshinAnalyze::TKyoshinAnalyze(TSetup Setup)
    : FSetup(std::move(Setup))
    , FHost(FSetup.Host ? FSetup.Host : &FHeadlessHost)
    , BlockArray(std::make_unique<std::array<TBlockCell, BlockGridWidth * BlockGridHeight>>()) {
    PreparePrefList();
    FOccupied.reserve(2048);
    FBlockList.reserve(2048);
    AddLog(TLogType::ltInfo, QStringLiteral("Kyoshin Analyze"), QStringLiteral("Start"));
}

TKyoshinAnalyze::~TKyoshinAnalyze() {
    // The thread is stopped first, so no later pass can set aeKyoshin again after it is cleared
    // here on the owner's thread.
    FThread.Stop();
    try {
        FHost->SetActiveEvent(TActiveEvent::aeKyoshin, false);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.Destroy"), ErrorText(e));
    }
}

// Builds FPrefList from PrefCodeList with Index equal to its position, then reads the PrefLabel
// table into FPrefSubList. PushResult indexes FPrefSubList by that same position, so the table's
// line order must match the prefecture order.
void TKyoshinAnalyze::PreparePrefList() {
    try {
        FPrefList.clear();
        for (std::size_t i = 0; i < PrefCodeList.size(); ++i) {
            const TPrefRec& pref = PrefCodeList[i];
            TKyoshinPrefRec rec;
            rec.Index = static_cast<int>(i);
            rec.Name = AnalyzeName(pref.Name);
            rec.Code = pref.Code;
            rec.GeoPoint = pref.GeoPoint;
            rec.DispPoint = pref.DispPoint;
            FPrefList.push_back(std::move(rec));
        }
        FPrefSubList.clear();
        const QString source = QStringLiteral("TKyoshinAnalyze.PreparePrefList");
        ForEachTableLine(TableLines(QStringLiteral("PrefLabel"), source), source,
                         [this](const QString& Line) {
                             const QStringList fields = Line.trimmed().split(u',');
                             // A line that does not split into exactly six fields is skipped
                             // without a log entry.
                             if (fields.size() != 6) return;
                             TPrefRecSub label;
                             label.Name = fields[0];
                             label.Point0 = {TableInt(fields[1]), TableInt(fields[2])};
                             label.Point1 = {TableInt(fields[3]), TableInt(fields[4])};
                             const int align = TableInt(fields[5]);
                             // A code of 1 gives Leading, 2 gives Trailing, and anything else
                             // gives Center.
                             label.Align = align == 1   ? TTextAlign::Leading
                                           : align == 2 ? TTextAlign::Trailing
                                                        : TTextAlign::Center;
                             FPrefSubList.push_back(std::move(label));
                         });
        // A count mismatch is only logged. The passes still run on whatever list was built.
        if (FPrefList.size() != AnalyzePrefCount)
            AddErrorLog(
                source,
                QStringLiteral("%1 prefectures instead of %2").arg(FPrefList.size()).arg(AnalyzePrefCount));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.PreparePrefList"), ErrorText(e));
    }
}

void TKyoshinAnalyze::Start() {
    FThread.Start([this] { Execute(); }, "KyoshinAnalyze");
}

// Loops until the thread is asked to stop or the application ends, with one Step per wake.
void TKyoshinAnalyze::Execute() {
    while (!FThread.Terminated() && !AppTerminating) {
        try {
            Step();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TKyoshinAnalyze.Execute"), ErrorText(e));
            // The short pause keeps a pass that keeps throwing from spinning the CPU.
            WaitJSTMilliseconds(AnalyzeQueueSignal, 10);
        }
        // Pushes, stop requests and a step of the clock wake the loop.
        WaitUntilJST(AnalyzeQueueSignal, NextWake(), IdleSafetyWait);
    }
}

// Returning 0 means "now", which is used while items are still queued.
TDateTime TKyoshinAnalyze::NextWake() const {
    if (ThreadListCount(AnalyzeQueue.get()) > 0) return 0;
    // One millisecond past the episode limit, so that the strict greater-than test in Step is
    // already true when the thread wakes.
    if (FMonitorEndTimer != 0) return IncMilliSecond(FMonitorEndTimer, EpisodeEndMs + 1);
    return IncMilliSecond(NowJST(), IdleSafetyWait.count()); // only a push brings work
}

void TKyoshinAnalyze::ReadOptions() {
    const TKyoshinAnalyzeOptionsReader& reader =
        FSetup.ReadOptions ? FSetup.ReadOptions : TKyoshinAnalyzeOptionsReader(ReadKyoshinAnalyzeOptions);
    // Copied from the main thread only after an option changed (an injected reader: every time).
    const std::uint64_t generation = OptionsGeneration();
    // The default reader runs only when the options generation has moved on since the last copy.
    if (!FSetup.ReadOptions && generation == FOptionsGeneration) return;
    TKyoshinAnalyzeOptions fresh = FOptions;
    // When the call does not succeed, FOptions and the stored generation stay as they were, so the
    // next pass tries again.
    if (SyncToMainThread([&fresh, &reader] { fresh = reader(); }, FThread.TerminatedFlag())) {
        FOptions = fresh;
        FOptionsGeneration = generation;
    }
}

// Options are refreshed only when there is a list to analyse. The episode-end check below runs on
// every wake, even without a list.
void TKyoshinAnalyze::Step() {
    if (ThreadListCount(AnalyzeQueue.get()) > 0) {
        ReadOptions();
        ++FCount;
        ++MonitorCounters.AnalyzeRounds;
        DoMainJob();
        if (FKMonitor_On) {
            // Every reacted pass moves the end timer forward, so the episode lasts until 20 s
            // after the last reaction.
            FMonitorEndTimer = NowJST();
            FEndTime = FKyoshinTime;
            if (!IsActiveEvent(TActiveEvent::aeKyoshin)) BeginReact();
        }
    }
    // The end depends on the time of the last reacted pass only: should the images stop coming
    // right after a reacted pass, the episode still ends instead of freezing the baseline for good.
    if (FMonitorEndTimer != 0 && IsActiveEvent(TActiveEvent::aeKyoshin) &&
        MilliSecondsBetweenSigned(FMonitorEndTimer, NowJST()) > EpisodeEndMs)
        EndReact();
}

// FKMonitor_On is cleared first, so a pass that throws or finds nothing never counts as reacted.
// The list goes back to the pool whatever happens inside the try block.
void TKyoshinAnalyze::DoMainJob() {
    FKMonitor_On = false;
    std::unique_ptr<TKyoshinList> list = PopThreadList(AnalyzeQueue.get());
    if (!list) return;
    try {
        ++FAccessCount;
        // The image time is taken from the first station of the list. It becomes the episode's
        // start and end time and the time stamped on the result.
        if (!list->empty() && list->front()) FKyoshinTime = list->front()->DateTime;
        ResetPrefList();
        if (AnalyzeSpot(*list)) {
            const bool byPref = AnalyzePref(*list);
            // Because of short-circuit evaluation, DetectSmallBlock does not run in a pass where
            // the prefecture rule already fired.
            if ((byPref || DetectSmallBlock(*list)) && FinalCheck()) {
                FKMonitor_On = true;
                PushResult();
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.DoMainJob"), ErrorText(e));
    }
    ReturnToPool(list);
}

void TKyoshinAnalyze::ResetPrefList() {
    try {
        for (TKyoshinPrefRec& pref : FPrefList) {
            pref.SpotNo = 0;
            pref.ReactedSpotNo = 0;
            pref.Rate = 0;
            pref.TempCount = 0;
            pref.Reacted = TPrefReacted::prNone;
            pref.MaxScale = 0;
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TAnalyzePref.ResetPrefList"), ErrorText(e));
    }
}

void TKyoshinAnalyze::ClearPrefMaxScale() {
    try {
        for (TKyoshinPrefRec& pref : FPrefList) {
            pref.MaxScaleLong = 0;
            pref.ReactedLong = TPrefReacted::prNone;
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TAnalyzePref.ClearPrefMaxScale"), ErrorText(e));
    }
}

// Stations with a Scale above 99 are skipped. In increment mode, a station whose Average is 12.0,
// with a threshold of 10, reacts at Scale 22 or more.
bool TKyoshinAnalyze::AnalyzeSpot(TKyoshinList& List) {
    try {
        bool any = false;
        for (const std::unique_ptr<TKyoshinRec>& item : List) {
            if (!item || item->Scale > 99) continue;
            TKyoshinRec& station = *item;
            station.Reacted =
                FOptions.SpotReactedByInc
                    ? station.Scale >= station.Average + static_cast<float>(FOptions.SpotIncThreshold)
                    : station.Scale >= FOptions.SpotAbsThreshold;
            any = any || station.Reacted;
        }
        return any;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.AnalyzeSpot"), ErrorText(e));
        return false;
    }
}

// Counts stations and reacted stations per prefecture and tracks the peak Scale for this pass. It
// stops with false at the first station whose prefecture index is out of range.
bool TKyoshinAnalyze::AnalyzePref(const TKyoshinList& List) {
    try {
        const int prefCount = static_cast<int>(FPrefList.size());
        for (const std::unique_ptr<TKyoshinRec>& item : List) {
            if (!item || item->Scale > 99) continue;
            const TKyoshinRec& station = *item;
            if (station.PrefIndex < 0 || station.PrefIndex >= prefCount) {
                AddErrorLog(QStringLiteral("TKyoshinAnalyze.AnalyzePref"),
                            QStringLiteral("prefecture index out of range: ") +
                                QString::number(station.PrefIndex));
                return false;
            }
            TKyoshinPrefRec& pref = FPrefList[station.PrefIndex];
            ++pref.SpotNo;
            if (station.Reacted) ++pref.ReactedSpotNo;
            pref.MaxScale = std::max(pref.MaxScale, station.Scale);
            pref.Reacted = TPrefReacted::prNone;
            pref.DateTime = station.DateTime;
        }
        // With the prefecture rule turned off, the counts above are still kept, but every Reacted
        // stays prNone, so DetectSmallBlock considers all reacted stations.
        if (!FOptions.IsPrefReacted) return false;
        bool any = false;
        for (TKyoshinPrefRec& pref : FPrefList) {
            // A prefecture with no stations gets a rate of 0, which never exceeds a sensitivity.
            pref.Rate = pref.SpotNo == 0 ? 0.0f : static_cast<float>(pref.ReactedSpotNo) / pref.SpotNo;
            const float sensitivity =
                pref.Index < AnalyzePrefCount ? FOptions.PrefSensitivity[pref.Index] : 1.0f;
            pref.Reacted = pref.Rate > sensitivity ? TPrefReacted::prPref : TPrefReacted::prNone;
            any = any || pref.Reacted == TPrefReacted::prPref;
        }
        return any;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.AnalyzePref"), ErrorText(e));
        return false;
    }
}

// Merges the block Other into Keep by adding its count and relabelling its cells. Indices that are
// out of range, and blocks already merged away, are ignored.
void TKyoshinAnalyze::MergeBlocks(int Keep, int Other) {
    const int count = static_cast<int>(FBlockList.size());
    if (Keep < 0 || Other < 0 || Keep >= count || Other >= count) return;
    TBlockRec& keep = FBlockList[Keep];
    TBlockRec& other = FBlockList[Other];
    if (!keep.Alive || !other.Alive) return;
    keep.Count += other.Count;
    // Only occupied cells ever carry a label, so relabelling them relabels the whole grid.
    auto& cells = *BlockArray;
    for (int cell : FOccupied)
        if (cells[cell].BlockID == Other) cells[cell].BlockID = static_cast<std::int16_t>(Keep);
    other.Alive = false;
}

// Finds clusters of reacted stations on the scan-point grid and counts those in large enough
// clusters per prefecture. Stations in prefectures that already reacted by rate are left out.
// Example: cells A (0,0), B (10,0) and C (5,1) are visited in that order. A starts block 0 and
// takes C, since 25 + 1 is at most 29. B starts block 1, finds C in block 0 and merges, giving
// block 1 a count of 3.
bool TKyoshinAnalyze::DetectSmallBlock(const TKyoshinList& List) {
    if (!FOptions.IsBlockReacted) return false;
    auto& cells = *BlockArray;
    // The previous pass left labels only in its occupied cells.
    for (int cell : FOccupied)
        cells[cell] = TBlockCell{};
    FOccupied.clear();
    FBlockList.clear();
    BlockListIndex = 0;
    try {
        const int prefCount = static_cast<int>(FPrefList.size());
        for (const std::unique_ptr<TKyoshinRec>& item : List) {
            if (!item || !item->Reacted) continue;
            const TKyoshinRec& station = *item;
            // A prefecture index out of range ends the pass with no block reaction. The grid
            // labels are still cleared at the start of the next pass.
            if (station.PrefIndex < 0 || station.PrefIndex >= prefCount) return false;
            if (FPrefList[station.PrefIndex].Reacted != TPrefReacted::prNone) continue;
            const TPoint p = station.ScanPoint;
            if (p.X < 0 || p.Y < 0 || p.X >= BlockGridWidth || p.Y >= BlockGridHeight) continue;
            const int cell = p.Y * BlockGridWidth + p.X;
            // Only the first station on a cell records the cell in FOccupied. When two stations
            // share a cell, the cell is counted once.
            if (cells[cell].SpotIndex < 0) FOccupied.push_back(cell);
            cells[cell].SpotIndex = static_cast<std::int16_t>(station.Index); // the later station wins
        }
        // Row by row, within a row left to right: the cell offsets in ascending order.
        std::sort(FOccupied.begin(), FOccupied.end());
        // Each cell not yet labelled starts a new block with count 1. Each unlabelled neighbour
        // inside the radius joins the current block and adds 1. A neighbour already labelled with
        // another block causes a merge.
        for (int cell : FOccupied) {
            if (cells[cell].BlockID < 0) {
                cells[cell].BlockID = static_cast<std::int16_t>(BlockListIndex);
                FBlockList.push_back({BlockListIndex, 1, true});
                ++BlockListIndex;
            }
            const int x = cell % BlockGridWidth;
            const int y = cell / BlockGridWidth;
            for (const TOffset& offset : Neighbours) {
                const int nx = x + offset.X;
                const int ny = y + offset.Y;
                if (nx < 0 || ny < 0 || nx >= BlockGridWidth || ny >= BlockGridHeight) continue;
                TBlockCell& neighbour = cells[ny * BlockGridWidth + nx];
                if (neighbour.SpotIndex < 0) continue;
                const int own = cells[cell].BlockID;
                if (neighbour.BlockID < 0) {
                    neighbour.BlockID = static_cast<std::int16_t>(own);
                    ++FBlockList[own].Count;
                } else if (neighbour.BlockID != own) {
                    MergeBlocks(own, neighbour.BlockID);
                }
            }
        }
        const int listSize = static_cast<int>(List.size());
        // TempCount counts occupied cells, not stations, in blocks that survived and reach
        // MinSpotsInBlock. The stored SpotIndex is looked up in List under a bounds check.
        for (int cell : FOccupied) {
            const int id = cells[cell].BlockID;
            if (id < 0 || !FBlockList[id].Alive || FBlockList[id].Count < FOptions.MinSpotsInBlock) continue;
            const int spot = cells[cell].SpotIndex;
            if (spot < 0 || spot >= listSize || !List[spot]) continue;
            ++FPrefList[List[spot]->PrefIndex].TempCount;
        }
        bool any = false;
        for (TKyoshinPrefRec& pref : FPrefList) {
            // Only prefectures that did not react by rate can get prSpot here.
            if (pref.TempCount >= FOptions.MinSpotsInReactedPref && pref.Reacted == TPrefReacted::prNone) {
                pref.Reacted = TPrefReacted::prSpot;
                any = true;
            }
        }
        FBlockList.clear();
        return any;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.DetectSmallBlock"), ErrorText(e));
        FBlockList.clear();
        return false;
    }
}

// Clears noise-like reactions, then records the survivors into the episode fields. Each prefecture
// these rules consult has no rule of its own, so the loop order does not change the outcome.
bool TKyoshinAnalyze::FinalCheck() {
    try {
        if (static_cast<int>(FPrefList.size()) <= piSagamiBay) return false;
        auto reacted = [this](int Index) { return FPrefList[Index].Reacted != TPrefReacted::prNone; };
        bool any = false;
        for (TKyoshinPrefRec& pref : FPrefList) {
            if (pref.Reacted == TPrefReacted::prNone) continue;
            // Patterns of station noise that look like a local quake.
            bool keep = true;
            // For example, Chiba and Tokyo count only when Sagami Bay reacted in the same pass,
            // and Okinawa is always dropped.
            switch (pref.Index) {
            case piIbaraki:
                keep = reacted(piTochigi) || reacted(piFukushima);
                break;
            case piSaitama:
                keep = reacted(piTochigi) || reacted(piGunma) || reacted(piSagamiBay);
                break;
            case piChiba:
                keep = reacted(piSagamiBay);
                break;
            case piTokyo:
                keep = reacted(piSagamiBay);
                break;
            case piKanagawa:
                keep = reacted(piShizuoka) || reacted(piSagamiBay);
                break;
            case piOkinawa:
                keep = false;
                break;
            default:
                break;
            }
            if (!keep) {
                pref.Reacted = TPrefReacted::prNone;
                continue;
            }
            // ReactedLong keeps the first kind of reaction seen in the episode. MaxScaleLong keeps
            // the highest peak seen.
            if (pref.ReactedLong == TPrefReacted::prNone) pref.ReactedLong = pref.Reacted;
            pref.MaxScaleLong = std::max(pref.MaxScaleLong, pref.MaxScale);
            any = true;
        }
        return any;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.FinalCheck"), ErrorText(e));
        return false;
    }
}

// Sends one label for each prefecture that reacted at any point in the current episode, not only
// in this pass, with its episode peak in gal.
void TKyoshinAnalyze::PushResult() {
    try {
        auto labels = std::make_unique<std::vector<TPrefRecSub>>();
        for (const TKyoshinPrefRec& pref : FPrefList) {
            if (pref.ReactedLong == TPrefReacted::prNone) continue;
            // A single prefecture without a label cancels the whole push for this pass.
            if (pref.Index < 0 || pref.Index >= static_cast<int>(FPrefSubList.size())) {
                AddErrorLog(QStringLiteral("TKyoshinAnalyze.PushResult"),
                            QStringLiteral("no label for prefecture ") + QString::number(pref.Index));
                return;
            }
            TPrefRecSub label = FPrefSubList[pref.Index];
            label.MaxScale = pref.MaxScaleLong;
            label.GalValue = ScaleToGalText(pref.MaxScaleLong);
            labels->push_back(std::move(label));
        }
        if (labels->empty()) return;
        auto rec = std::make_unique<TListRec>();
        rec->RecType = TListRecType::lrGal;
        rec->DateTime = FKyoshinTime;
        rec->GalList = std::move(labels);
        PushThreadList(ResultQueue.get(), rec, ResultQueueTag); // freed here when refused
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.PushResult"), ErrorText(e));
    }
}

// Logs "Audio File not Found" also when there is no audio queue or the file name is empty.
void TKyoshinAnalyze::PlayNotifySound(const QString& FileName) {
    // The audio player takes its requests from AudioQueue; without the queue there is no player.
    if (AudioQueue && !FileName.isEmpty() && QFileInfo::exists(FileName)) {
        auto rec = std::make_unique<TAudioRec>();
        rec->Filename = FileName;
        rec->Priority = TPlaybackPriority::ppNormal;
        rec->Volume = 0;
        PushAudioRec(rec); // a refused sound is dropped: the next reaction beeps again
        return;
    }
    AddLog(TLogType::ltError, QStringLiteral("TKyoshinAnalyze.PlayNotifySound"),
           QStringLiteral("Audio File not Found"));
}

// The beep is tested before aeKyoshin is set, so it plays only when no other event was already
// active.
void TKyoshinAnalyze::BeginReact() {
    try {
        // No beep when an EEW already announces the quake.
        if (NoActiveEvents() && FOptions.AudioOut) PlayNotifySound(FOptions.NotifyFile);
        const bool popup = FOptions.PopupMainWindow;
        TMonitorHost* host = FHost;
        SyncToMainThread(
            [host, popup] {
                host->SetActiveEvent(TActiveEvent::aeKyoshin, true);
                if (popup) host->PopupNow(true, TPopupSender::psKyoshin);
            },
            FThread.TerminatedFlag());
        FStartTime = FKyoshinTime;
        AddLog(TLogType::ltDebug, QStringLiteral("Kyoshin Analyze: Reacted start"), QString());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.BeginReact"), ErrorText(e));
    }
}

// Clears the event and closes the popup on the main thread, then writes the episode log. The log
// runs before ClearPrefMaxScale because it reads the Long fields.
void TKyoshinAnalyze::EndReact() {
    try {
        const bool popup = FOptions.PopupMainWindow;
        TMonitorHost* host = FHost;
        SyncToMainThread(
            [host, popup] {
                host->SetActiveEvent(TActiveEvent::aeKyoshin, false);
                if (popup) host->PopupNow(false, TPopupSender::psKyoshin);
            },
            FThread.TerminatedFlag());
        // Falls back to the current time when no image time was recorded for the episode.
        if (FEndTime == 0) FEndTime = NowJST();
        AddLog(TLogType::ltDebug, QStringLiteral("Kyoshin Analyze: Reacted end"), QString());
        MakeLog();
        ClearPrefMaxScale();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.EndReact"), ErrorText(e));
    }
    // These resets sit outside the try block, so the episode ends even when logging throws.
    FMonitorEndTimer = 0;
    FStartTime = 0;
    FEndTime = 0;
}

// Writes a line such as "hh:nn:ss>>hh:nn:ss-Name:gal,Name:gal" for up to eight of the strongest
// prefectures, and pushes a slider mark for the strongest one. It needs at least eight entries
// because it reads eight sorted positions.
void TKyoshinAnalyze::MakeLog() {
    try {
        if (FPrefList.size() <= 7) return;
        const QString head = FormatDateTime(QStringLiteral("hh:nn:ss>>"), FStartTime) +
                             FormatDateTime(QStringLiteral("hh:nn:ss-"), FEndTime);
        // Strongest first; equal peaks keep the prefecture order.
        std::vector<int> order(FPrefList.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [this](int A, int B) {
            return FPrefList[A].MaxScaleLong > FPrefList[B].MaxScaleLong;
        });
        QString list;
        QString top;
        int topScale = 0;
        bool first = true;
        for (std::size_t i = 0; i < 8; ++i) {
            const TKyoshinPrefRec& pref = FPrefList[order[i]];
            if (pref.ReactedLong == TPrefReacted::prNone) continue;
            // Entries are sorted by peak in descending order, so once a peak of 0 is reached, no
            // later entry is stronger.
            if (pref.MaxScaleLong == 0) break;
            const QString gal = ScaleToGalText(pref.MaxScaleLong);
            if (first) {
                list = pref.Name + QStringLiteral(":") + gal;
                top = pref.Name + QStringLiteral(": ") + gal;
                topScale = pref.MaxScaleLong;
                first = false;
            } else {
                list += QStringLiteral(",") + pref.Name + QStringLiteral(":") + gal;
            }
        }
        const QString line = head + list;
        WriteLogLine(TLogType::ltKMAnalyze, line);
        if (FSetup.OnEpisodeLog) FSetup.OnEpisodeLog(line);

        auto mark = std::make_unique<TSliderHistRec>();
        mark->AKind = TSliderHistKind::shKyoshin;
        mark->DateTime = FStartTime;
        mark->BasicInfo = FormatDateTime(QStringLiteral("hh:nn:ss"), FStartTime);
        // The details show the strongest prefecture with its gal text, followed by the seismic
        // intensity derived from its peak scale.
        mark->Details = top + QStringLiteral(" (震度: ") + ScaleToShindoText(topScale) + QStringLiteral(")");
        PushThreadList(SliderHistQueue.get(), mark, SliderHistQueueTag); // freed here when refused
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAnalyze.MakeLog"), ErrorText(e));
    }
}
