#pragma once

#include "KyoshinList.h"
#include "MonitorHost.h"
#include "MonitorRecords.h"
#include "core/WorkerThread.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The reaction analysis: decides once a second whether the acmap_s stations show a real earthquake
// rather than noise, and runs the reaction episode (sound, ActiveEvents, pop-up, map labels, log line
// and time-slider mark).

inline constexpr int AnalyzePrefCount = 51;

enum class TPrefReacted : std::uint8_t { prNone, prPref, prSpot };

// One prefecture (monitor region) of the analysis, in PrefCodeList order.
struct TKyoshinPrefRec {
    int Index = 0;
    TDateTime DateTime = 0;
    QString Name; // Hokkaido regions shortened, 東京都島部 as 相模湾
    int Code = 0;
    TPointF GeoPoint;
    TPoint DispPoint;
    int SpotNo = 0;        // stations with a value in this pass
    int ReactedSpotNo = 0; // of those, reacted
    float Rate = 0;
    int TempCount = 0; // stations inside a large enough cluster
    TPrefReacted Reacted = TPrefReacted::prNone;
    std::uint8_t MaxScale = 0;
    std::uint8_t MaxScaleLong = 0; // peak over the episode
    TPrefReacted ReactedLong = TPrefReacted::prNone;
};

struct TKyoshinAnalyzeOptions {
    bool SpotReactedByInc = true;
    int SpotIncThreshold = 10;
    int SpotAbsThreshold = 18;
    bool IsPrefReacted = false;
    bool IsBlockReacted = true;
    int MinSpotsInBlock = 11;
    int MinSpotsInReactedPref = 4;
    std::array<float, AnalyzePrefCount> PrefSensitivity = DefaultPrefSensitivity();
    bool AudioOut = true;
    QString NotifyFile;
    bool PopupMainWindow = true;

    static std::array<float, AnalyzePrefCount> DefaultPrefSensitivity();
};
// From the global Options; defaults (no sound file) when there is none. Main thread.
TKyoshinAnalyzeOptions ReadKyoshinAnalyzeOptions();
using TKyoshinAnalyzeOptionsReader = std::function<TKyoshinAnalyzeOptions()>;

// The image grid of the cluster rule: one cell per monitor pixel.
inline constexpr int BlockGridWidth = 352;
inline constexpr int BlockGridHeight = 400;

struct TKyoshinAnalyzeSetup {
    TMonitorHost* Host = nullptr;             // nullptr: a THeadlessMonitorHost of its own
    TKyoshinAnalyzeOptionsReader ReadOptions; // empty: ReadKyoshinAnalyzeOptions
    // Called with each episode's KMMonitor.log line (after the time stamp), on the analysis thread.
    std::function<void(const QString& Line)> OnEpisodeLog;
};

// Threads: construction, Start and destruction on the owner's (main) thread; the rest on the
// analysis thread, or on the caller's thread when a test or replay drives Step without the thread.
class TKyoshinAnalyze final {
public:
    using TSetup = TKyoshinAnalyzeSetup;

    // Needs PrefCodeList loaded; reads the PrefLabel resource. Logs "Start".
    explicit TKyoshinAnalyze(TSetup Setup = {});
    // Stops the thread; removes aeKyoshin from ActiveEvents.
    ~TKyoshinAnalyze();
    TKyoshinAnalyze(const TKyoshinAnalyze&) = delete;
    TKyoshinAnalyze& operator=(const TKyoshinAnalyze&) = delete;

    void Start();
    void Terminate() { FThread.Terminate(); }

    // One pass of the loop: analyse a waiting list, begin or end the episode.
    void Step();
    TDateTime NextWake() const;

    // Pass steps (public for tests).
    void DoMainJob();
    bool AnalyzeSpot(TKyoshinList& List);
    bool AnalyzePref(const TKyoshinList& List);
    bool DetectSmallBlock(const TKyoshinList& List);
    bool FinalCheck();

    bool KMonitorOn() const { return FKMonitor_On; }
    TDateTime MonitorEndTimer() const { return FMonitorEndTimer; }
    TDateTime StartTime() const { return FStartTime; }
    TDateTime EndTime() const { return FEndTime; }
    int PassCount() const { return FCount; }
    const std::vector<TKyoshinPrefRec>& PrefList() const { return FPrefList; }
    const std::vector<TPrefRecSub>& PrefSubList() const { return FPrefSubList; }
    const TKyoshinAnalyzeOptions& CurrentOptions() const { return FOptions; }

private:
    struct TBlockCell {
        std::int16_t SpotIndex = -1;
        std::int16_t BlockID = -1;
    };
    struct TBlockRec {
        int ID = 0;
        int Count = 0;
        bool Alive = true;
    };

    void PreparePrefList();
    void ReadOptions();
    void ResetPrefList();
    void ClearPrefMaxScale();
    void MergeBlocks(int Keep, int Other);
    void PushResult();
    void BeginReact();
    void EndReact();
    void MakeLog();
    void PlayNotifySound(const QString& FileName);
    void Execute();

    TSetup FSetup;
    THeadlessMonitorHost FHeadlessHost;
    TMonitorHost* FHost;
    TWorkerThread FThread{AnalyzeQueueSignal};

    std::vector<TKyoshinPrefRec> FPrefList;
    std::vector<TPrefRecSub> FPrefSubList;
    std::vector<TBlockRec> FBlockList;
    int BlockListIndex = 0;
    int FCount = 0;
    // The grid (fixed, allocated with the object) and the cells the current pass occupies, so that
    // a pass touches only those instead of all 140,800 cells.
    std::unique_ptr<std::array<TBlockCell, BlockGridWidth * BlockGridHeight>> BlockArray;
    std::vector<int> FOccupied;
    bool FKMonitor_On = false;
    TDateTime FMonitorEndTimer = 0;
    TDateTime FKyoshinTime = 0;
    TDateTime FStartTime = 0;
    TDateTime FEndTime = 0;
    int FAccessCount = 0;
    TKyoshinAnalyzeOptions FOptions;
    std::uint64_t FOptionsGeneration = 0; // of the options copied into FOptions
};
