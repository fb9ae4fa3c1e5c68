#pragma once

#include "Sojihyo.h"
#include "core/EEWTypes.h"

#include "core/Log.h"
#include "core/PlateRequest.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

// What the EEW controller asks of the layers above it. The layer controller and the main window
// implement it; tests record the calls. Main thread only: the controller calls through
// SyncToMainThread (PlateResultEEW is called by the plate thread the same way).
class TEEWCtrlHost {
public:
    virtual ~TEEWCtrlHost() = default;
    // TLayerCtrl.DoCancel: the cancel report for the EEW panel and the posting rules.
    virtual void DoCancel(const TEEWRec& Rec) = 0;
    // EEW mode ends: remove aeEEW from ActiveEvents and show it.
    virtual void EndEEWMode() = 0;
    // TMainForm.PlateResultEEW: the cross-section of the current EEW's hypocentre.
    virtual void PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate) = 0;
};

// Without a window: EEW mode ends by removing aeEEW directly; cancels and cross-sections go nowhere.
class THeadlessEEWCtrlHost final : public TEEWCtrlHost {
public:
    void DoCancel(const TEEWRec&) override {}
    void EndEEWMode() override;
    void PlateResultEEW(const QImage*, int, TSelectedPlate) override {}
};

// Settings of the controller (EEW, Notifications and UserLocation options). Slot i of the arrays
// belongs to notification level i + 1.
struct TEEWCtrlSettings {
    int AfterEachReport = 60;   // s after a non-final report's ReportTime at which it stops counting
    int AfterLastReport = 30;   // the same for a final report
    int AfterSWaveReached = 30; // read with the others; no rule uses it
    int AfterLastUpdate = 480;  // s after a report's DateTime at which it is dropped
    bool PopupInAllEEW = false;
    bool AutoPlayInAllEEW = false;
    bool SoundInAllEEW = false;
    std::array<QString, 6> NotList{};
    std::array<float, 6> NotThreshold{0, 0, 4.0f, 4.5f, 5.5f, 0};
    std::array<float, 6> NotVolume{0.80f, 0.80f, 0.75f, 0.75f, 0.70f, 0.70f};
    std::array<bool, 6> NotPopup{true, true, true, true, true, false};
    std::array<bool, 6> NotAudio{true, true, true, true, true, false};
    std::array<bool, 6> NotYoutube{true, true, true, true, true, false};
    bool SignalNowMonitorEnabled = false;
    int SignalNowDelaySecond = 8;
    TPointF CurrentLocation{139.7035f, 35.6938f}; // the user's location (UserLocation)
    float SiteAmpFactor = 1.44f;

    // Main thread: the values of the option store (the defaults above without one).
    static TEEWCtrlSettings FromOptions();
};

// Result bits of AddToList.
inline constexpr int EEWNewEvent = 1; // a report of a new ReportID
inline constexpr int EEWUpdate = 2;   // another report number of a known ReportID

// Seconds a report stays active after its S wave has reached the user's location, whatever its
// report times say: the countdown must last until the shaking is there.
inline constexpr int SWaveMarginSec = 5;
// Whether Rec's S wave (not cancelled) is still on its way to the user, or arrived SWaveMarginSec ago
// at most.
bool AwaitingSWave(const TEEWRec& Rec, TDateTime Now);

// The size of the post image panel's plate picture, requested with every report.
inline constexpr TSize EEWPlateImageSize{238, 198};

// The EEW controller: takes the reports of EEWQueue, keeps one current report per event, estimates
// intensity and S-wave arrival at the user's location, decides each report's notification (pop-up,
// announcement, video), hands the active reports to the layer controller and ends EEW mode when
// none is active any more.
//
// Threads: construct, Start and destroy on the main thread; the loop runs on its own thread (woken by
// pushes onto EEWQueue). The steps are public so that tests can drive single passes on their own
// thread without starting the loop; they must never be called while the loop runs.
class TEEWCtrl final {
public:
    // Created suspended; loads the travel-time table and the options (main thread).
    explicit TEEWCtrl(TEEWCtrlHost& Host);
    ~TEEWCtrl();
    TEEWCtrl(const TEEWCtrl&) = delete;
    TEEWCtrl& operator=(const TEEWCtrl&) = delete;

    void Start();
    void Terminate() { FThread.Terminate(); }

    // Main thread.
    void LoadOptions();
    void SetSettings(const TEEWCtrlSettings& Settings);
    const TEEWCtrlSettings& Settings() const { return FSettings; }

    // One pass of the loop. True when it took a report (the next pass follows at once).
    bool Pass();

    // The steps of a pass (worker thread).
    // A cancel of a kept event without a position of its own takes its event's epicentre.
    void CompleteCancel(TEEWRec& Rec) const;
    bool IsPlausible(const TEEWRec& Rec) const;
    // Keeps Rec (taking it) as a new event or in place of the event's other report and points Kept at
    // it; a repeat (or an error) leaves Rec with the caller and returns 0.
    int AddToList(std::unique_ptr<TEEWRec>& Rec, TEEWRec*& Kept);
    void BeginEvent(TEEWRec& Rec);
    void CalcEstimates(TEEWRec& Rec);
    int CountActiveReports();
    TNotifyLevel GetNotifyLevel(const TEEWRec& Rec) const;
    void Notify(const TEEWRec& Rec);
    void CheckNotication(const TEEWRec& Rec, TNotifyLevel Level);
    void EndEEW();
    void QueueSignalNow(std::unique_ptr<TEEWRec> Rec);
    std::unique_ptr<TEEWRec> PopDueSignalNow();
    void ClearSignalNowQueue();

    const std::vector<std::unique_ptr<TEEWRec>>& List() const { return FList; }
    const TEEWRec& LastRec() const { return *FLastRec; }
    int SignalNowCount() const { return FSignalNowQueue ? static_cast<int>(FSignalNowQueue->size()) : 0; }
    bool Visible() const { return FVisible; }
    bool Sound() const { return FSound; }
    const TSojihyoList* SojihyoList() const { return FSojihyoList.get(); }

private:
    void Execute();
    // How long the loop may sleep before something is due (real milliseconds at most).
    int IdleWaitMs() const;
    void PushResult();
    void RequestPlate(const TEEWRec& Rec);
    void PushSliderHist();

    TEEWCtrlHost& FHost;
    TWakeSignal& FSignal;
    TWorkerThread FThread;
    TEEWCtrlSettings FSettings;
    std::vector<std::unique_ptr<TEEWRec>> FList;
    std::unique_ptr<TSojihyoList> FSojihyoList;
    std::unique_ptr<TEEWRec> FLastRec;
    std::unique_ptr<std::vector<std::unique_ptr<TEEWRec>>> FSignalNowQueue;
    int FSignalNowDelaySecond = 0;
    bool FVisible = false;
    bool FSound = false;
    bool FNotifyStart = false;
    int FHoCount = 0;
};

// The report as one EEW log entry (ltEEW when AsEEW, else ltSignalNow): name=value lines, CR LF apart.
void JsonTestOut(const TEEWRec& Rec, bool AsEEW);
QStringList JsonTestOutLines(const TEEWRec& Rec);
