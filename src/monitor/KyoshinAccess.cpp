/*
 * Runs one monitor accessor on its own thread. Once a second while enabled, or once a minute as a
 * keep-alive while not, it downloads the GIF for a computed image time. It then reads each
 * station's pixel and turns it into a scale and a reaction against a rolling per-station baseline.
 * Finally it hands the station list to the queues of other threads. Execute calls BeginLoop, then
 * Step until stopped, sleeping until NextWake or a signal; an access runs AccessNow, GetImage,
 * ProcessImage, GetColor, HandOver. Other threads reach it only through SetKyoshinEnabled and
 * SetKMIndex, which store a wish and wake the loop.
 */
#include "KyoshinAccess.h"

#include "MonitorShared.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// Pause between two attempts of one image.
constexpr double RetryPauseMs = 110;
// The two halves of the noise baseline are zeroed this far apart.
constexpr double AverageHalfSeconds = 300;

// Production client: its THTTPClient gets the Kyoshin deadline, a cap on body size and the abort
// flag handed in, which CreateKyoshinHttp makes the thread's terminate flag.
class TCurlKyoshinHttp final : public TKyoshinHttp {
public:
    TCurlKyoshinHttp(const THttpSettings& Settings, const std::atomic<bool>* Abort)
        : FClient(Settings) {
        FClient.SetDeadlineMs(KyoshinDeadlineMs);
        FClient.SetMaxBodyBytes(KyoshinMaxBodyBytes);
        FClient.SetAbortFlag(Abort);
    }
    int Head(const QString& URL) override { return FClient.Head(URL).StatusCode; }
    int Get(const QString& URL, QByteArray& Body) override {
        THttpResponse response = FClient.Get(URL);
        // An oversized body is logged with its URL; the body and status are still passed back, and
        // GetImage judges them.
        if (response.TooLarge)
            AddLog(TLogType::ltNetError, QStringLiteral("TKyoshinAccess.GetImage"),
                   response.Error + u' ' + URL);
        Body = std::move(response.Body);
        return response.StatusCode;
    }

private:
    THTTPClient FClient;
};

// NowJST-style time truncated to its whole second.
TDateTime TruncToSecond(TDateTime Value) {
    // Rounding to whole milliseconds first keeps a value a hair below a whole second from falling
    // to the second before. Seconds are then floored, negatives included: -1500 ms gives -((1500 +
    // 999) / 1000) = -2 s.
    const long long ms = std::llround(Value * 86400000.0);
    const long long seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return static_cast<double>(seconds) / 86400.0;
}

QString ErrorText(const std::exception& E) {
    return QString::fromUtf8(E.what());
}

int AccessorSlot(TKyoshinType Type) {
    switch (Type) {
    case TKyoshinType::ktKyoshinA:
        return 0;
    case TKyoshinType::ktKyoshinB:
        return 1;
    default:
        return 2;
    }
}

} // namespace

std::unique_ptr<TKyoshinHttp> CreateKyoshinHttp(int TimeOutMs, const std::atomic<bool>* Abort) {
    THttpSettings settings = HttpSettings();
    if (TimeOutMs > 0) settings.TimeOutMs = TimeOutMs;
    return std::make_unique<TCurlKyoshinHttp>(settings, Abort);
}

TKyoshinAccessOptions ReadKyoshinAccessOptions() {
    TKyoshinAccessOptions result;
    if (!Options) return result;
    const TOptionsKyoshinAccess& access = *Options->FOptionsKyoshinAccess;
    const TOptionsKyoshinBasic& basic = *Options->FOptionsKyoshinBasic;
    const TOptionsKyoshinAdvanced& advanced = *Options->FOptionsKyoshinAdvanced;
    result.BaseURL = access.ImageFile();
    // The template's (BaseURL) placeholder, in any case, becomes the monitor base URL; (date),
    // (datetime) and [KyoshinType] are filled per image by BuildURL.
    result.BaseURL.replace(QStringLiteral("(BaseURL)"), access.MonitorBaseURL(), Qt::CaseInsensitive);
    result.LPEBaseURL = access.MonitorLPImageFile();
    result.MinSpotCount = basic.MinSpotCount();
    result.MinSpotCount2 = basic.MinSpotCount2();
    result.MaxError = basic.MaxError();
    result.ErrorWaitTime = basic.ErrorWaitTime();
    result.SafetyDelay = basic.SafetyDelay();
    result.LPESafetyDelay = basic.SafetyDelay2();
    result.HeadBefore = access.HeadBefore();
    result.MinGifSize = basic.MinGifSize();
    result.AccessRetry = access.Retry();
    result.NRMin = basic.NRMin();
    // SpotReactedBy 0 compares against the station's baseline plus SpotIncThreshold; 1 compares
    // against SpotAbsThreshold alone.
    result.IsReactedByInc = advanced.SpotReactedBy() == 0;
    result.Threshold =
        advanced.SpotReactedBy() == 1 ? advanced.SpotAbsThreshold() : advanced.SpotIncThreshold();
    const int lastIndex = Options->FOptionsNonUI->LastIndex();
    // A stored index outside 0..KyoshinIndexCount-1 keeps the default main index.
    if (lastIndex >= 0 && lastIndex < KyoshinIndexCount)
        result.MainKyoshinIndex = static_cast<TKyoshinIndex>(lastIndex);
    result.TimeOutMs = Options->FOptionsNetAccess->KyoshinTimeOut();
    return result;
}

TKyoshinAccess::TKyoshinAccess(TKyoshinType KyoshinType, TKyoshinIndex KyoshinIndex, TSetup Setup)
    : FSetup(std::move(Setup))
    , FKyoshinType(KyoshinType) {
    // A and B are tied to acmap_s and jma_s; C starts on abrspmx_s and may later follow
    // SetKMIndex; TimeShift takes the index it is given.
    switch (KyoshinType) {
    case TKyoshinType::ktKyoshinA:
        FKyoshinIndex = TKyoshinIndex::acmap_s;
        break;
    case TKyoshinType::ktKyoshinB:
        FKyoshinIndex = TKyoshinIndex::jma_s;
        break;
    case TKyoshinType::ktKyoshinC:
        FKyoshinIndex = TKyoshinIndex::abrspmx_s;
        break;
    case TKyoshinType::ktTimeShift:
        FKyoshinIndex = KyoshinIndex;
        break;
    }
    // The wish starts equal to the index, so C does not switch on its first access.
    FKMIndexWish = FKyoshinIndex;
    FIsLPE = IsLPEIndex(FKyoshinIndex);
    ReadOptions();
    FTheAverage = 0;
    PrepareAVList();
    FCountAverage.Init();
    FRetryAverage.Init();
    // -1 marks a palette entry whose scale has not been looked up yet.
    FPaletteScale.fill(-1);
    AddLog(TLogType::ltInfo, QStringLiteral("TKyoshinAccess"), QStringLiteral("start thread"));
}

TKyoshinAccess::~TKyoshinAccess() {
    FThread.Stop();
}

void TKyoshinAccess::Start() {
    FThread.Start([this] { Execute(); }, "KyoshinAccess");
}

void TKyoshinAccess::SetKyoshinEnabled(bool Value) {
    // The wish is only stored here; the loop thread applies it in FollowWishes. Wake ends its
    // current wait, so this happens without waiting for the next deadline.
    FKyoshinEnabled = Value;
    FSignal.Wake();
}

void TKyoshinAccess::SetKMIndex(TKyoshinIndex Value) {
    // Applied only by a C accessor, in AccessIfDue at its next access.
    FKMIndexWish = Value;
    FSignal.Wake();
}

bool TKyoshinAccess::Stopping() const {
    return FThread.Terminated() || AppTerminating;
}

void TKyoshinAccess::ReadOptions() {
    const TKyoshinAccessOptionsReader& reader =
        FSetup.ReadOptions ? FSetup.ReadOptions : TKyoshinAccessOptionsReader(ReadKyoshinAccessOptions);
    // Options live on the main thread: they are copied from there only after a change (an injected
    // reader may answer differently at any time). When it cannot be reached the last copy stays.
    const std::uint64_t generation = OptionsGeneration();
    if (!FSetup.ReadOptions && generation == FOptionsGeneration) return;
    TKyoshinAccessOptions fresh = FOptions;
    // When the call does not complete (for example on termination), FOptionsGeneration stays old,
    // so the copy is tried again at the next access.
    if (SyncToMainThread([&fresh, &reader] { fresh = reader(); }, FThread.TerminatedFlag())) {
        FOptions = fresh;
        FOptionsGeneration = generation;
    }
}

void TKyoshinAccess::CreateHttp() {
    // The old client is destroyed before the new one is made, so at most one exists at a time.
    FHttp.reset();
    FHttp = FSetup.HttpFactory ? FSetup.HttpFactory(FOptions.TimeOutMs)
                               : CreateKyoshinHttp(FOptions.TimeOutMs, FThread.TerminatedFlag());
    // Remembered so AccessIfDue rebuilds the client when the timeout option changes.
    FHttpTimeOut = FOptions.TimeOutMs;
    ++FHttpCreations;
}

void TKyoshinAccess::PrepareAVList() {
    try {
        // Sizes the baseline to the station count of a pool list, which goes straight back;
        // GetColor grows it if a later list is longer.
        std::unique_ptr<TKyoshinList> list = TakeKMList();
        FAverageList.assign(list ? list->size() : 0, TAverageRec{});
        ReturnToPool(list);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.PrepareAVList"), ErrorText(e));
    }
}

void TKyoshinAccess::BeginLoop() {
    FColorScale = std::make_unique<TColorScale>();
    FIsLPE = IsLPEIndex(FKyoshinIndex);
    ResetAverage();
    const TDateTime now = NowJST();
    // The first image fetched is the one four seconds before the current second. FNextAccessTime
    // is now, so AccessIfDue is due on the first pass and requests FNextImageTime before
    // rescheduling.
    FNextImageTime = IncMilliSecond(TruncToSecond(now), -4000);
    FNextAccessTime = now;
}

void TKyoshinAccess::Execute() {
    BeginLoop();
    TClockStepWatch clockWatch;
    clockWatch.Check(MonitorClockRate());
    while (!Stopping()) {
        try {
            Step();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TKyoshinAccess.Execute:") + QString::number(FLoopStep), ErrorText(e));
            // A short pause keeps a repeating exception from spinning the loop.
            WaitJSTMilliseconds(FSignal, 10);
        }
        if (FLeaveLoop) break;
        // Stop requests, wishes and a step of the clock wake the loop; an accessor switched off sleeps
        // until its keep-alive.
        WaitUntilJST(FSignal, NextWake(), IdleSafetyWait);
        if (const TDateTime step = clockWatch.Check(MonitorClockRate()); step != 0) FollowClockStep(step);
    }
    FHttp.reset();
    FColorScale.reset();
}

void TKyoshinAccess::Step() {
    FLoopStep = 0;
    if (FErrorWaitEnd != 0) {
        // The pause after a client re-creation; only a stop ends it early.
        if (NowJST() < FErrorWaitEnd && !Stopping()) return;
        FErrorWaitEnd = 0;
        FLoopStep = 7;
        SetNextImageTime(FEnabled);
        FLoopStep = 8;
    } else {
        FollowWishes();
        AccessIfDue();
        if (FLeaveLoop) return;
    }
    CheckAverage();
    FLoopStep = 9;
}

TDateTime TKyoshinAccess::NextWake() const {
    if (FErrorWaitEnd != 0) return FErrorWaitEnd;
    // A wish is looked at again rather than trusted to its wake-up: a pause within the pass (between
    // attempts of an image) may have taken that.
    if (WishPending()) return 0;
    // While disabled the baseline is never swapped (CheckAverage needs FEnabled), so only the
    // keep-alive access counts.
    return FEnabled ? std::min(FNextAccessTime, FNextAverageTime) : FNextAccessTime;
}

void TKyoshinAccess::FollowClockStep(TDateTime Step) {
    AnnounceClockStep(QStringLiteral("TKyoshinAccess"), Step);
    // Deadlines planned in the old time move with the clock: the next image is the one published
    // now, not one from before the step (or 90 s away after a clock set back by that much).
    // (A once-a-minute keep-alive is simply due at once after a step forward.)
    FNextAverageTime += Step;
    if (FErrorWaitEnd != 0)
        FErrorWaitEnd += Step;
    else if (FEnabled || Step < 0)
        SetNextImageTime(FEnabled);
}

bool TKyoshinAccess::WishPending() const {
    // The wish is read once, since another thread may change it meanwhile. C enabled with a wish
    // of false is pending; A in the same state is not.
    const bool wish = FKyoshinEnabled;
    if (wish == FEnabled) return false;
    // A and B stay enabled once enabled. Acting on a withdrawn wish for them would reschedule and
    // reset the baseline on every pass while the wish differs, and no image would ever be due.
    const bool canDisable =
        FKyoshinType != TKyoshinType::ktKyoshinA && FKyoshinType != TKyoshinType::ktKyoshinB;
    return wish || canDisable;
}

void TKyoshinAccess::FollowWishes() {
    if (WishPending()) EnabledChanged();
}

void TKyoshinAccess::EnabledChanged() {
    FEnabled = FKyoshinEnabled;
    SetNextImageTime(FEnabled);
    // Only a newly enabled accessor restarts its baseline; disabling leaves the sums as they are.
    if (FEnabled) ResetAverage();
}

void TKyoshinAccess::CheckAverage() {
    if (FEnabled && NowJST() >= FNextAverageTime) AverageChange();
}

void TKyoshinAccess::AccessIfDue() {
    if (NowJST() < FNextAccessTime) return;
    ReadOptions();
    FLoopStep = 1;
    if (FKyoshinType == TKyoshinType::ktKyoshinC) {
        const TKyoshinIndex wish = FKMIndexWish;
        // C refuses the indices of A and B. On a real change the baseline learnt on the old index
        // is dropped, and FIsLPE, which picks the URL template and safety delay, is recomputed.
        if (wish != FKyoshinIndex && wish != TKyoshinIndex::acmap_s && wish != TKyoshinIndex::jma_s) {
            if (FEnabled) ResetAverage();
            FKyoshinIndex = wish;
            FIsLPE = IsLPEIndex(FKyoshinIndex);
        }
    }
    FLoopStep = 2;
    // The client is built on first use and rebuilt when the timeout option no longer matches the
    // one it was made with.
    if (!FHttp || FHttpTimeOut != FOptions.TimeOutMs) CreateHttp();
    FLoopStep = 3;
    AccessNow();
    FLoopStep = 4;
    // Termination during the access leaves the loop at once, without scheduling another image.
    if (AppTerminating) {
        FLeaveLoop = true;
        return;
    }
    // DoCreateHTTP set, or more failures than MaxError since the last success: a new client is
    // built, and the failure count starts again.
    if (DoCreateHTTP || FMaxErrorCount > FOptions.MaxError) {
        CreateHttp();
        FLoopStep = 5;
        DoCreateHTTP = false;
        FMaxErrorCount = 0;
        FLoopStep = 6;
        // No pause while shaking or an EEW is in progress: the next images matter most then.
        if (NoActiveEvents() && FOptions.ErrorWaitTime > 0) {
            // Step waits until this time and only then schedules the next image.
            FErrorWaitEnd = IncSecond(NowJST(), FOptions.ErrorWaitTime);
            return;
        }
    }
    FLoopStep = 7;
    SetNextImageTime(FEnabled);
    FLoopStep = 8;
}

// Worked example while enabled, with a monitor delay of 2 s at 12:00:05.3: the published second is
// 12:00:03 and the next image is 12:00:04, fetched at 12:00:06 plus the safety delay in ms. While
// disabled the image is 12:01:03, fetched at 12:01:05 plus SafetyDelay.
void TKyoshinAccess::SetNextImageTime(bool Enabled) {
    try {
        const TDateTime delay = KyoshinMonitorDelay();
        const TDateTime published = TruncToSecond(NowJST() - delay);
        if (Enabled) {
            FNextImageTime = IncSecond(published, 1);
            const int safety = FIsLPE ? FOptions.LPESafetyDelay : FOptions.SafetyDelay;
            FNextAccessTime = IncMilliSecond(FNextImageTime + delay, safety);
        } else {
            FNextImageTime = IncSecond(published, 60);
            FNextAccessTime = IncMilliSecond(FNextImageTime + delay, FOptions.SafetyDelay);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.SetNextImageTime"), ErrorText(e));
    }
}

QString TKyoshinAccess::BuildURL(TDateTime ImageTime) const {
    // An LPE index uses its own template; placeholders are matched in any case.
    QString url = FIsLPE ? FOptions.LPEBaseURL : FOptions.BaseURL;
    url.replace(QStringLiteral("(date)"), FormatDateTime(QStringLiteral("yyyymmdd"), ImageTime),
                Qt::CaseInsensitive);
    url.replace(QStringLiteral("(datetime)"), FormatDateTime(QStringLiteral("yyyymmddhhnnss"), ImageTime),
                Qt::CaseInsensitive);
    url.replace(QStringLiteral("[KyoshinType]"), KyoshinIndexURLText(FKyoshinIndex), Qt::CaseInsensitive);
    return url;
}

// True means no usable image, false that Stream holds one. Each attempt clears Stream; with
// HeadBefore, a GET follows only a HEAD answered 200. The body counts only when larger than
// MinGifSize. Attempts are 110 ms apart, and at least one is made even when AccessRetry is 0 or
// less.
bool TKyoshinAccess::GetImage(const QString& URL, QByteArray& Stream) {
    const int attempts = std::max(1, FOptions.AccessRetry);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        Stream.clear();
        if (!FHttp) CreateHttp();
        if (!FOptions.HeadBefore || FHttp->Head(URL) == 200) {
            // Only a 200 answer is the image: an error page of the right size is not.
            if (FHttp->Get(URL, Stream) != 200) Stream.clear();
        }
        if (Stream.size() > FOptions.MinGifSize) {
            // The attempt number goes into FRetryAverage on success and after the last failure,
            // not when a stop ends the retries.
            FRetryAverage.Add(attempt);
            return false;
        }
        Stream.clear();
        if (attempt == attempts) {
            FRetryAverage.Add(attempt);
            return true;
        }
        WaitJSTMilliseconds(FSignal, RetryPauseMs);
        if (Stopping()) return true;
    }
    return true;
}

void TKyoshinAccess::AccessNow() {
    try {
        if (FEnabled)
            AccessNowEnabled();
        else
            AccessNowNotEnabled();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.AccessNow"), ErrorText(e));
    }
}

void TKyoshinAccess::AccessNowNotEnabled() {
    // One request a minute keeps the connection to the service alive; the image is not used.
    try {
        FCurrentURL = BuildURL(FNextImageTime);
        QByteArray scratch;
        // Keep-alive failures still count toward MaxError, so a dead connection is rebuilt even
        // while disabled.
        if (GetImage(FCurrentURL, scratch)) ++FMaxErrorCount;
    } catch (const std::exception& e) {
        AddLog(TLogType::ltNetError, QStringLiteral("TKyoshinAccess.AccessNow_NotEnabled"), ErrorText(e));
    }
}

void TKyoshinAccess::AccessNowEnabled() {
    FCurrentURL = BuildURL(FNextImageTime);
    if (GetImage(FCurrentURL, FStream)) {
        ++FMaxErrorCount;
        ++MonitorCounters.ImageFailures;
        return;
    }
    // A stop after a good download drops the image unprocessed.
    if (Stopping()) return;
    ++MonitorCounters.ImagesReceived;
    ProcessImage(FStream, FNextImageTime);
}

bool TKyoshinAccess::ProcessImage(const QByteArray& Gif, TDateTime ImageTime) {
    FNextImageTime = ImageTime;
    std::unique_ptr<TKyoshinList> list = TakeKMList();
    if (!list) {
        // No station list at all (none was ever read). Said once until lists come.
        if (!FPoolEmpty)
            AddErrorLog(QStringLiteral("TKyoshinAccess.ProcessImage"),
                        QStringLiteral("no station list, image skipped: ") + FCurrentURL);
        FPoolEmpty = true;
        return false;
    }
    FPoolEmpty = false;
    // Whatever happens below (a refused image, an exception), the list goes back to the pool.
    const TPoolListGuard guard(list);
    // Sorted by Index so positions follow station order, which the B branch of HandOver reads by
    // position; the check skips the sort when the list is already in order.
    if (!std::is_sorted(list->begin(), list->end(),
                        [](const auto& A, const auto& B) { return A->Index < B->Index; }))
        std::sort(list->begin(), list->end(),
                  [](const auto& A, const auto& B) { return A->Index < B->Index; });

    const bool decoded = FBitmap.Decode(reinterpret_cast<const std::uint8_t*>(Gif.constData()),
                                        static_cast<std::size_t>(Gif.size()));
    if (!decoded) {
        // Logged once per run of bad images, not every second.
        if (FMaxErrorCount == 0)
            AddErrorLog(QStringLiteral("TKyoshinAccess.AccessNow"),
                        QStringLiteral("not a GIF image (") + QString::number(Gif.size()) +
                            QStringLiteral(" bytes) ") + FCurrentURL);
    }
    if (!decoded || !GetColor(FBitmap, *list)) {
        ++FMaxErrorCount;
        return false;
    }
    HandOver(list);
    FMaxErrorCount = 0;
    MonitorCounters.LastImageTime = NowJST();
    if (FKyoshinType == TKyoshinType::ktKyoshinA && DebugMode) FFirstSuccess = true;
    if (AppReady && !AppTerminating) {
        FCountAverage.Count();
        ++MonitorCounters.AccessorImages[AccessorSlot(FKyoshinType)];
    }
    return true;
}

// Hands the filled list on by type. A pushes its slider record; B first updates the nearest spots
// under their lock. Each then gives the list to its analysis or shindo queue alone, unless its own
// index is the main one: then a pool copy goes there and the list itself goes to the draw queue.
// If the copy fails, that consumer misses the second. Every other type feeds only the draw queue.
void TKyoshinAccess::HandOver(std::unique_ptr<TKyoshinList>& List) {
    switch (FKyoshinType) {
    case TKyoshinType::ktKyoshinA: {
        if (FRec64) {
            std::unique_ptr<TTimeSliderRec> rec = std::move(FRec64);
            PushThreadList(SliderQueue.get(), rec, SliderQueueTag); // freed here when refused
        }
        if (FOptions.MainKyoshinIndex != TKyoshinIndex::acmap_s) {
            HandOverList(AnalyzeQueue.get(), List, AnalyzeQueueTag, &AnalyzeQueueSignal);
            return;
        }
        std::unique_ptr<TKyoshinList> copy = CopyFromPool(*List);
        if (copy) HandOverList(AnalyzeQueue.get(), copy, AnalyzeQueueTag, &AnalyzeQueueSignal);
        HandOverNewest(DrawQueue.get(), List, DrawQueueTag);
        return;
    }
    case TKyoshinType::ktKyoshinB: {
        if (NearestSpots) {
            const TDateTime now = NowJST();
            std::lock_guard lock(NearestSpots->Lock);
            for (TNearestSpot& spot : NearestSpots->Items) {
                if (spot.Index < 0 || spot.Index >= static_cast<int>(List->size())) continue;
                const TKyoshinRec& station = *(*List)[spot.Index];
                spot.DateTime = now;
                spot.Scale = station.Scale;
                spot.NRScale = station.NRScale;
            }
            NearestSpotsUpdated = true;
        }
        if (FOptions.MainKyoshinIndex != TKyoshinIndex::jma_s) {
            HandOverList(ShindoQueue.get(), List, ShindoQueueTag, &ShindoQueueSignal);
            return;
        }
        std::unique_ptr<TKyoshinList> copy = CopyFromPool(*List);
        if (copy) HandOverList(ShindoQueue.get(), copy, ShindoQueueTag, &ShindoQueueSignal);
        HandOverNewest(DrawQueue.get(), List, DrawQueueTag);
        return;
    }
    default:
        HandOverNewest(DrawQueue.get(), List, DrawQueueTag);
        return;
    }
}

int TKyoshinAccess::StationScale(const TGifImage& Bitmap, const TKyoshinRec& Station, TAlphaColor& Color) {
    const int paletteIndex = Bitmap.PaletteIndex(Station.ScanPoint.X, Station.ScanPoint.Y);
    if (paletteIndex < 0) {
        Color = 0;
        return TColorScale::NoValue;
    }
    Color = Bitmap.Palette()[paletteIndex];
    if (TColorScale::IsGray(Color)) return TColorScale::NoValue;
    // Each palette colour is looked up once per image, not once per station.
    std::int16_t& scale = FPaletteScale[paletteIndex];
    if (scale < 0) scale = static_cast<std::int16_t>(FColorScale->ColorToNearestIndex(Color));
    return scale;
}

bool TKyoshinAccess::GetColor(const TGifImage& Bitmap, TKyoshinList& List) {
    if (!FColorScale) FColorScale = std::make_unique<TColorScale>();
    // Only A builds the slider record, and only once the application is ready; HandOver moves it
    // out, so a fresh one is made per image.
    if (FKyoshinType == TKyoshinType::ktKyoshinA && AppReady) {
        if (!FRec64) FRec64 = std::make_unique<TTimeSliderRec>();
        FRec64->DateTime = FNextImageTime;
        FRec64->Scales.fill(0);
        FRec64->NRScales.fill(0);
    }
    FPaletteScale.fill(-1);
    if (FAverageList.size() < List.size()) FAverageList.resize(List.size());
    // The baseline learns only from quiet seconds.
    const bool frozen = !NoActiveEvents();
    int valid = 0;
    int step = 0;
    int index = -1;
    try {
        for (const std::unique_ptr<TKyoshinRec>& item : List) {
            if (Stopping()) break;
            step = 0;
            if (!item) continue;
            TKyoshinRec& station = *item;
            index = station.Index;
            station.DateTime = FNextImageTime;
            station.KMIndex = FKyoshinIndex;
            station.Scale = TColorScale::NoValue;
            station.NRScale = 0;
            station.Average = 0;
            station.Reacted = false;
            station.PrefReacted = false;
            TAlphaColor color = 0;
            const int scale = StationScale(Bitmap, station, color);
            station.Color = color;
            step = 1;
            // A station without a value keeps Scale NoValue, is not reacted and is not counted as
            // valid.
            if (scale == TColorScale::NoValue) continue;
            station.Scale = static_cast<std::uint8_t>(scale);
            step = 2;
            if (index >= 0 && index < static_cast<int>(FAverageList.size())) {
                TAverageRec& average = FAverageList[index];
                if (!frozen) {
                    average.Sum[0] += scale;
                    average.Sum[1] += scale;
                    ++average.Count[0];
                    ++average.Count[1];
                }
                const int count = average.Count[FTheAverage];
                // The mean of the half being read; 0 while that half is empty.
                station.Average =
                    count != 0 ? static_cast<float>(static_cast<double>(average.Sum[FTheAverage]) / count)
                               : 0.0f;
            }
            step = 3;
            // Halves round to even, as the rest of the program rounds.
            const int threshold = FOptions.IsReactedByInc
                                      ? static_cast<int>(std::nearbyint(station.Average)) + FOptions.Threshold
                                      : FOptions.Threshold;
            // Example with the increment rule: a baseline of 12.5 rounds to 12, and a threshold of
            // 5 gives 17. Scale 17 then reacts if it also reaches NRMin; 16 does not.
            if (scale < threshold || scale < FOptions.NRMin) {
                station.NRScale = 0;
                station.Reacted = false;
            } else {
                station.NRScale = station.Scale;
                station.Reacted = true;
            }
            ++valid;
            // A Trace64Index outside 0..99 leaves the station out of the slider record.
            if (FRec64 && station.Trace64Index >= 0 && station.Trace64Index < 100) {
                FRec64->Scales[station.Trace64Index] = station.Scale;
                FRec64->NRScales[station.Trace64Index] = station.NRScale;
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.GetColor(Index=") + QString::number(step) +
                        QStringLiteral(")"),
                    ErrorText(e));
        return false;
    }
    // Only acmap_s publishes ValidSpotCount and must meet both minimums; other indices need only
    // MinSpotCount2. After a stop mid-loop, valid holds only the stations counted so far.
    if (FKyoshinIndex == TKyoshinIndex::acmap_s) {
        ValidSpotCount.exchange(valid);
        return valid >= FOptions.MinSpotCount && valid >= FOptions.MinSpotCount2;
    }
    return valid >= FOptions.MinSpotCount2;
}

// Each quiet second is added to both halves, but only FTheAverage is read. A swap clears the half
// being read and switches to the other, which then holds 300 s of data and 600 s by the next swap.
// After the first 300 s the baseline thus spans 300 to 600 s, counting only quiet seconds.
void TKyoshinAccess::AverageChange() {
    try {
        for (TAverageRec& average : FAverageList) {
            average.Sum[FTheAverage] = 0;
            average.Count[FTheAverage] = 0;
        }
        FTheAverage = 1 - FTheAverage;
        FNextAverageTime = IncSecond(NowJST(), AverageHalfSeconds);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.AverageChange"), ErrorText(e));
    }
}

void TKyoshinAccess::ResetAverage() {
    try {
        // Both halves are cleared, and reading starts again on half 0.
        FTheAverage = 0;
        std::fill(FAverageList.begin(), FAverageList.end(), TAverageRec{});
        FNextAverageTime = IncSecond(FNextAverageTime, AverageHalfSeconds);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.ResetAverage"), ErrorText(e));
    }
}
