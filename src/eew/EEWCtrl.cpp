/*
 * Runs the earthquake early-warning control loop on a worker thread. Each Pass takes one report,
 * either a held-back SignalNow report that has come due or the next one from EEWQueue, and keeps
 * the newest report per ReportID in FList. A new or changed event gets its estimates and a plate
 * request, a notification (pop-up, sound, auto-play) and a result pushed to ResultQueue.
 * CountActiveReports ages reports out by the clock, and when none is active EndEEW ends EEW mode
 * on the main thread and resets the per-event latches (FVisible, FSound). Options are read on the
 * main thread, at construction and whenever ReloadEEWCtrlOptions is raised.
 */
#include "EEWCtrl.h"

#include "EEWState.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Geodesy.h"
#include "core/MainThread.h"
#include "core/ShindoText.h"
#include "monitor/MonitorShared.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Beyond this epicentral distance (km) the travel-time table does not reach the user.
constexpr float MaxEstimateDistance = 1970;
// Below this depth (km) the estimates do not apply.
constexpr int MaxEstimateDepth = 150;

// Maps a level to its settings slot by subtracting one from the enum value, so a level whose value
// is 1 uses slot 0. A level whose value is 0 or less gives a negative index, which callers treat
// as having no slot.
int Slot(TNotifyLevel Level) {
    return static_cast<int>(Level) - 1;
}

// The kilometres of a depth text ("10km", " 20 KM") or 0.
int DepthOf(const QString& Depth) {
    // Strips every "km" in any case, then trims. For example, " 20 KM" becomes "20", which gives
    // 20, and text that is not an integer gives 0.
    QString text = Depth;
    text.remove(QStringLiteral("km"), Qt::CaseInsensitive);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString LogTime(TDateTime Value) {
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Value);
}

// One decimal place, so 35.678 gives "35.7".
QString Fixed1(double Value) {
    return QString::number(Value, 'f', 1);
}

} // namespace

// Only leaves the EEW active event; this host has no pop-up or plate to clear.
void THeadlessEEWCtrlHost::EndEEWMode() {
    ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
}

// With no global Options the defaults of TEEWCtrlSettings are returned unchanged; otherwise every
// notification slot is copied.
TEEWCtrlSettings TEEWCtrlSettings::FromOptions() {
    TEEWCtrlSettings s;
    if (!Options) return s;
    const TOptionsEEW& eew = *Options->FOptionsEEW;
    s.AfterEachReport = eew.AfterEachReport();
    s.AfterLastReport = eew.AfterLastReport();
    s.AfterSWaveReached = eew.AfterSWaveReached();
    s.AfterLastUpdate = eew.AfterLastUpdate();
    s.PopupInAllEEW = eew.PopupInAllEEW();
    s.AutoPlayInAllEEW = eew.AutoPlayInAllEEW();
    s.SoundInAllEEW = eew.SoundInAllEEW();
    const TOptionsNotification& notification = *Options->FOptionsNotification;
    for (int i = 0; i < TOptionsNotification::SlotCount; ++i) {
        s.NotList[i] = notification.List(i);
        s.NotThreshold[i] = notification.Threshold(i);
        s.NotVolume[i] = notification.Volume(i);
        s.NotPopup[i] = notification.Popup(i);
        s.NotAudio[i] = notification.Audio(i);
        s.NotYoutube[i] = notification.Youtube(i);
    }
    s.SignalNowMonitorEnabled = eew.SignalNowMonitorEnabled();
    s.SignalNowDelaySecond = eew.SignalNowDelaySecond();
    s.CurrentLocation = Options->FOptionsLocation->Point();
    s.SiteAmpFactor = Options->FOptionsLocation->AmpFactor();
    return s;
}

TEEWCtrl::TEEWCtrl(TEEWCtrlHost& Host)
    : FHost(Host)
    , FSignal(EEWQueueSignal)
    , FThread(FSignal) {
    // FLastRec starts as an empty Kyoshin record, so PushSliderHist has a record to read even
    // before any report has been notified.
    FSojihyoList = LoadSojihyo();
    FLastRec = std::make_unique<TEEWRec>();
    FLastRec->Init(TAppType::apKyoshin);
    LoadOptions();
}

TEEWCtrl::~TEEWCtrl() {
    // The thread is stopped first, so Execute can no longer be reading the travel-time list when
    // it is freed.
    FThread.Stop();
    ClearSojihyo(FSojihyoList);
}

void TEEWCtrl::Start() {
    FThread.Start([this] { Execute(); }, "EEWCtrl");
}

void TEEWCtrl::LoadOptions() {
    SetSettings(TEEWCtrlSettings::FromOptions());
}

// Runs from the constructor and, through Pass, on the main thread. Turning the monitor off drops
// any reports still held back.
void TEEWCtrl::SetSettings(const TEEWCtrlSettings& Settings) {
    FSettings = Settings;
    // The SignalNow hold-back exists only while the SignalNow monitor may feed us.
    if (FSettings.SignalNowMonitorEnabled) {
        if (!FSignalNowQueue) FSignalNowQueue = std::make_unique<std::vector<std::unique_ptr<TEEWRec>>>();
        FSignalNowDelaySecond = FSettings.SignalNowDelaySecond;
    } else {
        FSignalNowQueue.reset();
        FSignalNowDelaySecond = 0;
    }
}

void TEEWCtrl::Execute() {
    // A failed Pass is logged and counted as idle. A Pass that took a report loops again at once,
    // so a backlog drains without waiting.
    while (!FThread.Terminated() && !AppTerminating) {
        bool busy = false;
        try {
            busy = Pass();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TEEWCtrl.Execute"), QString::fromUtf8(e.what()));
        }
        if (!busy) FSignal.WaitFor(std::chrono::milliseconds(IdleWaitMs()));
    }
}

int TEEWCtrl::IdleWaitMs() const {
    // Reports expire and held-back SignalNow reports fall due by the clock: look again soon while
    // any exist. Otherwise only a push or an option reload (both wake us) can bring work.
    const bool pending = !FList.empty() || SignalNowCount() > 0 || IsActiveEvent(TActiveEvent::aeEEW);
    // 50 ms while reports, held-back reports or EEW mode exist; otherwise the longer safety wait.
    return pending ? 50 : static_cast<int>(IdleSafetyWait.count());
}

bool TEEWCtrl::Pass() {
    // The flag is cleared before the reload, so a request raised during the reload triggers
    // another one on the next pass.
    if (ReloadEEWCtrlOptions.exchange(false))
        SyncToMainThread([this] { LoadOptions(); }, FThread.TerminatedFlag());

    // Due held-back reports go before new queue items, so they are not starved by a busy queue.
    std::unique_ptr<TEEWRec> rec = PopDueSignalNow();
    if (!rec) rec = PopThreadList(EEWQueue.get());
    const bool took = rec != nullptr;
    int flags = 0;
    TEEWRec* kept = nullptr;
    if (rec) {
        if (rec->AppType == TAppType::apKyoshin) {
            // A Kyoshin report drops every SignalNow report still held back.
            ClearSignalNowQueue();
        } else {
            const bool signalNow =
                rec->AppType == TAppType::apExpress || rec->AppType == TAppType::apProfessional;
            // A report held back here gets the "Queued SN" marker in Json, so when it comes due
            // its Json is no longer empty and it passes on instead of being queued again.
            // Returning true makes the loop run again without waiting.
            if (signalNow && rec->Json.isEmpty() && FSignalNowDelaySecond > 0 && !rec->IsCancel &&
                rec->DepthInt < MaxEstimateDepth) {
                QueueSignalNow(std::move(rec));
                return true;
            }
            if (rec->IsCancel) {
                const TEEWRec& cancel = *rec;
                SyncToMainThread([this, &cancel] { FHost.DoCancel(cancel); }, FThread.TerminatedFlag());
            }
        }
        // Runs before the plausibility check, so a cancel without coordinates can take its event's
        // position and still pass.
        CompleteCancel(*rec);
        if (IsPlausible(*rec)) {
            // On success, AddToList moves the report into FList and kept points into FList. A
            // duplicate leaves rec owned here, and it is freed when Pass returns.
            flags = AddToList(rec, kept);
            // A report of a kept event after EEW mode has ended (a late report, a drill replayed)
            // starts EEW mode again: without it the layer controller would drop the report, and the
            // end of EEW mode that resets the pop-up and the sound would never come.
            if ((flags & EEWNewEvent) || ((flags & EEWUpdate) && !IsActiveEvent(TActiveEvent::aeEEW)))
                BeginEvent(*kept);
            else if (flags & EEWUpdate)
                CalcEstimates(*kept);
            if (kept) JsonTestOut(*kept, true);
        }
    }

    // This call also erases expired reports, which is why kept is checked again below.
    const int active = FList.empty() ? 0 : CountActiveReports();
    // A report may already be past its life when it arrives; then it is gone now.
    if (kept && std::none_of(FList.begin(), FList.end(), [kept](const auto& r) { return r.get() == kept; }))
        kept = nullptr;
    if (IsActiveEvent(TActiveEvent::aeEEW) && active == 0) {
        EndEEW();
        ClearSignalNowQueue();
    }
    // Nothing is notified for duplicates (flags 0) or when no report remains active.
    if (active > 0 && flags != 0 && kept) {
        PushResult();
        Notify(*kept);
        kept->Assign(FLastRec.get());
    }
    // Tells Execute whether to skip the idle wait.
    return took;
}

bool TEEWCtrl::IsPlausible(const TEEWRec& Rec) const {
    // Bounds: report number 0..64, magnitude 0..10, longitude 110..155, latitude 15..55. A report
    // at (0, 0) is dropped.
    return Rec.ReportNo >= 0 && Rec.ReportNo <= 64 && !Rec.ReportID.isEmpty() && Rec.Magnitude >= 0 &&
           Rec.Magnitude <= 10 && Rec.Epicenter.X >= 110 && Rec.Epicenter.X <= 155 && Rec.Epicenter.Y >= 15 &&
           Rec.Epicenter.Y <= 55;
}

void TEEWCtrl::CompleteCancel(TEEWRec& Rec) const {
    if (!Rec.IsCancel) return;
    // A cancel often names only its event (a drill's 中止, a SignalNow or monitor cancel without
    // coordinates). It stands where its event was, so that it passes the plausibility bounds and
    // reaches the event's frame and the announcement.
    const TPointF& p = Rec.Epicenter;
    if (p.X >= 110 && p.X <= 155 && p.Y >= 15 && p.Y <= 55) return;
    // Only the first entry with the same ReportID is used. With no match the cancel keeps its own
    // coordinates and, if they fall outside the bounds, it fails IsPlausible.
    for (const auto& current : FList) {
        if (current->ReportID != Rec.ReportID) continue;
        Rec.Epicenter = current->Epicenter;
        if (Rec.EpicenterName.isEmpty()) Rec.EpicenterName = current->EpicenterName;
        if (Rec.EpicenterCoder == 0) Rec.EpicenterCoder = current->EpicenterCoder;
        if (Rec.OccurTime <= 0) Rec.OccurTime = current->OccurTime;
        return;
    }
}

// Returns EEWNewEvent for an unseen ReportID, EEWUpdate for a replacement, or 0 for a duplicate or
// an error. For example, with report 2 of X kept, report 3 of X replaces it (EEWUpdate), a second
// copy of report 3 gives 0, and a cancel numbered 3 gives EEWUpdate.
int TEEWCtrl::AddToList(std::unique_ptr<TEEWRec>& Rec, TEEWRec*& Kept) {
    Kept = nullptr;
    try {
        if (!Rec) return 0;
        auto keep = [this, &Rec, &Kept] {
            Rec->Active = true;
            // HoCount grows by one with every report kept, across all events.
            Rec->HoCount = FHoCount++;
            Kept = Rec.get();
        };
        for (auto& current : FList) {
            if (current->ReportID != Rec->ReportID) continue;
            // A cancel is news even when it carries the number of the report it withdraws.
            if (current->ReportNo == Rec->ReportNo && current->IsCancel == Rec->IsCancel) return 0;
            keep();
            // The replaced record is destroyed here; Kept already points at the incoming one.
            current = std::move(Rec);
            return EEWUpdate;
        }
        keep();
        FList.push_back(std::move(Rec));
        return EEWNewEvent;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWCtrl.AddToList"), QString::fromUtf8(e.what()));
        Kept = nullptr;
        return 0;
    }
}

void TEEWCtrl::BeginEvent(TEEWRec& Rec) {
    // NewEEWEvent is only raised here; it is never cleared in this controller.
    NewEEWEvent = true;
    CalcEstimates(Rec);
}

void TEEWCtrl::CalcEstimates(TEEWRec& Rec) {
    Rec.DepthInt = DepthOf(Rec.Depth);
    Rec.EstShindo = GetShindo(Rec.Epicenter, Rec.Magnitude, Rec.DepthInt, FSettings.CurrentLocation,
                              FSettings.SiteAmpFactor);
    float pSec = 0, sSec = 0;
    TDateTime pTime = 0;
    // Of the travel-time results only SWaveReached is kept on the record; the P and S seconds and
    // the P time are discarded.
    EEWLocationToSec(FSojihyoList.get(), Rec.Epicenter, Rec.OccurTime, Rec.DepthInt,
                     FSettings.CurrentLocation, pSec, sSec, pTime, Rec.SWaveReached);
    RequestPlate(Rec);
}

void TEEWCtrl::RequestPlate(const TEEWRec& Rec) {
    auto request = std::make_unique<TPlateRequestRec>();
    request->LonLat = Rec.Epicenter;
    request->Depth = DepthOf(Rec.Depth);
    request->ImageSize = EEWPlateImageSize;
    TEEWCtrlHost* host = &FHost;
    // The callback captures the host rather than this controller.
    request->ResultProc = [host](const QImage* Bitmap, int Distance, TSelectedPlate Plate) {
        host->PlateResultEEW(Bitmap, Distance, Plate);
    };
    PushPlateRequest(request); // a refused request is dropped
}

bool AwaitingSWave(const TEEWRec& Rec, TDateTime Now) {
    // A report whose S-wave arrival is known stays active until SWaveMarginSec after that arrival;
    // a cancel never waits.
    return !Rec.IsCancel && Rec.SWaveReached > 0 && Now <= Rec.SWaveReached + SWaveMarginSec * OneSecond;
}

int TEEWCtrl::CountActiveReports() {
    const TDateTime now = NowJST();
    int count = 0;
    // Walks backwards so that erasing an entry does not skip the next one.
    for (auto i = FList.size(); i-- > 0;) {
        TEEWRec& rec = *FList[i];
        // Older than AfterLastUpdate since its DateTime: removed. Past AfterEachReport (not final)
        // or AfterLastReport (final) since its ReportTime, with no S-wave pending: kept but
        // inactive. Otherwise it is counted. For example, with AfterEachReport 60, a non-final
        // report issued 90 s ago with SWaveReached 0 becomes inactive.
        if (rec.DateTime + FSettings.AfterLastUpdate * OneSecond < now) {
            FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (((!rec.IsFinal && rec.ReportTime + FSettings.AfterEachReport * OneSecond < now) ||
                    (rec.IsFinal && rec.ReportTime + FSettings.AfterLastReport * OneSecond < now)) &&
                   !AwaitingSWave(rec, now)) {
            rec.Active = false;
        } else {
            ++count;
        }
    }
    return count;
}

TNotifyLevel TEEWCtrl::GetNotifyLevel(const TEEWRec& Rec) const {
    // The first test that matches wins. A report whose EstShindo and Magnitude both exceed their
    // thresholds is nlEstShindo.
    if (Rec.IsCancel) return TNotifyLevel::nlCancel;
    if (Rec.IsAlert) return TNotifyLevel::nlAlertInOtherArea;
    if (Rec.EstShindo >= FSettings.NotThreshold[2]) return TNotifyLevel::nlEstShindo;
    if (TextToShindo(Rec.MaxShindo) >= FSettings.NotThreshold[3]) return TNotifyLevel::nlMaxShindo;
    if (Rec.Magnitude >= FSettings.NotThreshold[4]) return TNotifyLevel::nlMagnitude;
    return TNotifyLevel::nlOthersm;
}

void TEEWCtrl::Notify(const TEEWRec& Rec) {
    const TNotifyLevel level = GetNotifyLevel(Rec);
    const int slot = Slot(level);
    const bool hasSlot = slot >= 0;
    LastNotifyLevel = level;
    // The pop-up is requested at most once per event; FVisible stays set until EndEEW.
    if (!FVisible) {
        FVisible = (hasSlot && FSettings.NotPopup[slot]) || FSettings.PopupInAllEEW;
        if (FVisible) RequestPopup(true, TPopupSender::psEEW);
    }
    CheckNotication(Rec, level);
    if (FSettings.AutoPlayInAllEEW || (hasSlot && FSettings.NotYoutube[slot])) RequestAutoPlay();
}

void TEEWCtrl::CheckNotication(const TEEWRec& Rec, TNotifyLevel Level) {
    try {
        const int slot = Slot(Level);
        // Sound latches on for the rest of the event. A cancel cannot turn it on, but once it is
        // on a cancel is announced too.
        if (!FSound && Level != TNotifyLevel::nlCancel)
            FSound = FSettings.NotAudio[slot] || FSettings.SoundInAllEEW;
        if (!FSound) return;
        if (DebugMode) FNotifyStart = true;

        std::unique_ptr<TNotifyInfo> info = InitNotifyInfo(Level);
        info->Test = -1;
        info->EqID = Rec.ReportID;
        info->StrList = slot >= 0 ? FSettings.NotList[slot] : QString();
        // Distance is tested before depth: an epicentre 2000 km away gives crDistanceNG at any
        // depth.
        if (GetHubenyDistance(Rec.Epicenter, FSettings.CurrentLocation) > MaxEstimateDistance)
            info->CalcResult = TCalcResult::crDistanceNG;
        else if (Rec.DepthInt > MaxEstimateDepth)
            info->CalcResult = TCalcResult::crDepthNG;
        else
            info->CalcResult = TCalcResult::crOK;
        info->AlertAreaCode = 0;
        info->ReportNo = Rec.ReportNo;
        info->EpicenterCode = Rec.EpicenterCoder;
        info->EstShindo = Rec.EstShindo;
        info->Magnitude = Rec.Magnitude;
        info->Depth = Rec.DepthInt;
        info->MaxShindo = Rec.MaxShindo;
        info->ReachTime = Rec.SWaveReached;
        // A cancel has no slot of its own; it speaks at the first level's volume.
        info->Volume = FSettings.NotVolume[std::max(slot, 0)];
        PushNotifyInfo(info); // a refused request is freed here
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEqEach.CheckNotication"), QString::fromUtf8(e.what()));
    }
}

void TEEWCtrl::PushResult() {
    auto result = std::make_unique<TListRec>();
    result->RecType = TListRecType::lrEEW;
    result->DateTime = NowJST();
    result->EEWList = std::make_unique<std::vector<TEEWRec>>();
    // Inactive reports stay out of the result, and nothing is pushed if none is active.
    for (const auto& rec : FList)
        if (rec->Active) result->EEWList->push_back(*rec);
    if (result->EEWList->empty()) return;
    PushThreadList(ResultQueue.get(), result, ResultQueueTag); // a refused result is freed here
}

void TEEWCtrl::EndEEW() {
    const bool visible = FVisible;
    // The main-thread part hides the pop-up only if this event showed it, and clears the EEW
    // plate.
    SyncToMainThread(
        [this, visible] {
            FHost.EndEEWMode();
            if (visible) RequestPopup(false, TPopupSender::psEEW);
            EEWPlateReady = false;
            EEWPlateBitmap.reset();
        },
        FThread.TerminatedFlag());
    // The history mark is built from FLastRec, the last report notified in this event.
    PushSliderHist();
    // Clearing these latches lets the next event pop up, sound and auto-play afresh.
    FVisible = false;
    FSound = false;
    AutoPlayRequest = false;
    FNotifyStart = false;
}

void TEEWCtrl::PushSliderHist() {
    auto hist = std::make_unique<TSliderHistRec>();
    hist->AKind = TSliderHistKind::shEEW;
    hist->DateTime = FLastRec->DateTime;
    hist->BasicInfo =
        FormatDateTime(QStringLiteral("hh:nn:ss"), FLastRec->OccurTime) + u' ' + FLastRec->EpicenterName;
    hist->Details =
        u'M' + FixedOneDecimal(FLastRec->Magnitude, 2) + QStringLiteral("　最大震度 ") + FLastRec->MaxShindo;
    PushThreadList(SliderHistQueue.get(), hist, SliderHistQueueTag); // a refused mark is dropped
}

void TEEWCtrl::QueueSignalNow(std::unique_ptr<TEEWRec> Rec) {
    // With the monitor off there is no queue and the report is simply dropped.
    if (!FSignalNowQueue || !Rec) return;
    Rec->Json = QStringLiteral("Queued SN");
    if (DebugMode) JsonTestOut(*Rec, false);
    FSignalNowQueue->push_back(std::move(Rec));
}

std::unique_ptr<TEEWRec> TEEWCtrl::PopDueSignalNow() {
    if (!FSignalNowQueue) return nullptr;
    const TDateTime now = NowJST();
    for (auto it = FSignalNowQueue->begin(); it != FSignalNowQueue->end(); ++it) {
        // Age in whole seconds: the day difference times 86400, truncated, with 1e-6 added to
        // absorb rounding. With a delay of 3, a report 2.9 s old gives 2 and waits, while one 3 s
        // old gives 3 and is released. At most one report is released per call, the first due in
        // queue order.
        const double seconds = std::trunc(std::fabs(now - (*it)->ReportTime) * 86400.0 + 1e-6);
        if (seconds >= FSignalNowDelaySecond) {
            std::unique_ptr<TEEWRec> rec = std::move(*it);
            FSignalNowQueue->erase(it);
            return rec;
        }
    }
    return nullptr;
}

void TEEWCtrl::ClearSignalNowQueue() {
    if (FSignalNowQueue) FSignalNowQueue->clear();
}

QStringList JsonTestOutLines(const TEEWRec& Rec) {
    // Builds one "Name=Value" line per field; EpicenterCoder is always written as "-".
    QStringList lines;
    auto add = [&lines](const char* Name, const QString& Value) {
        lines << QString::fromUtf8(Name) + u'=' + Value;
    };
    auto flag = [](bool Value) { return Value ? QStringLiteral("true") : QStringLiteral("false"); };
    add("DateTime", LogTime(Rec.DateTime));
    add("AppType", AppTypeName(Rec.AppType, true));
    add("IsCancel", flag(Rec.IsCancel));
    add("IsFinal", flag(Rec.IsFinal));
    add("IsTraining", flag(Rec.IsTraining));
    add("ReportNo", QString::number(Rec.ReportNo));
    add("ReportID", Rec.ReportID);
    add("ReportTime", LogTime(Rec.ReportTime));
    add("OccurTime", LogTime(Rec.OccurTime));
    add("Magunitude", Fixed1(Rec.Magnitude));
    add("EpicenterCoder", QStringLiteral("-"));
    add("EpicenterName", Rec.EpicenterName);
    add("Epicenter", Fixed1(Rec.Epicenter.X) + u' ' + Fixed1(Rec.Epicenter.Y));
    add("Depth", Rec.Depth);
    add("MaxShindo", Rec.MaxShindo);
    add("HypeType", Rec.HypeType);
    add("AlertType", Rec.IsAlert ? QStringLiteral("警報") : QStringLiteral("予報"));
    return lines;
}

// AsEEW picks the EEW log or the SignalNow log. A logging failure is recorded and not passed to
// the caller.
void JsonTestOut(const TEEWRec& Rec, bool AsEEW) {
    try {
        // Each value is escaped on its own: a line break inside a region name cannot forge a line.
        AddMultiLineLog(AsEEW ? TLogType::ltEEW : TLogType::ltSignalNow,
                        QStringLiteral("TEEWCtrl.JsonTestOut"), JsonTestOutLines(Rec));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("JsonTestOut"), QString::fromUtf8(e.what()));
    }
}
