#pragma once

#include "ColorScale.h"
#include "GifImage.h"
#include "KyoshinList.h"
#include "KyoshinTypes.h"
#include "MonitorRecords.h"
#include "core/WorkerThread.h"

#include "core/CommonClasses.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The HTTP an accessor needs: HEAD and GET with a status. The program uses libcurl
// (CreateKyoshinHttp); tests give a fake. Used by one thread only.
class TKyoshinHttp {
public:
    virtual ~TKyoshinHttp() = default;
    // The status, 0 when the transfer failed.
    virtual int Head(const QString& URL) = 0;
    // The status, 0 when the transfer failed; Body receives the answer's body.
    virtual int Get(const QString& URL, QByteArray& Body) = 0;
};
using TKyoshinHttpFactory = std::function<std::unique_ptr<TKyoshinHttp>(int TimeOutMs)>;
// What one image request may take: a few monitor seconds, after which that image is of no use.
inline constexpr int KyoshinDeadlineMs = 3000;
// Monitor images are about 10 kB; anything near this is not one.
inline constexpr qsizetype KyoshinMaxBodyBytes = qsizetype(4) * 1024 * 1024;
// A libcurl client whose connection and stall time-outs are TimeOutMs, each request ending within
// KyoshinDeadlineMs, at most KyoshinMaxBodyBytes, and at once when *Abort (the accessor's stop flag)
// or AppTerminating is set.
std::unique_ptr<TKyoshinHttp> CreateKyoshinHttp(int TimeOutMs, const std::atomic<bool>* Abort = nullptr);

// The option copies of an accessor (defaults as in the catalogue).
struct TKyoshinAccessOptions {
    QString BaseURL;    // KyoshinAccess.ImageFile with "(BaseURL)" replaced
    QString LPEBaseURL; // KyoshinAccess.LPImageFile
    int MinSpotCount = 500;
    int MinSpotCount2 = 300;
    int MaxError = 4;
    int ErrorWaitTime = 4; // s
    int SafetyDelay = 200; // ms
    int LPESafetyDelay = 500;
    bool HeadBefore = false;
    int MinGifSize = 2500; // bytes; an image must be larger
    int AccessRetry = 4;
    int NRMin = 8;
    bool IsReactedByInc = true;
    int Threshold = 10;
    TKyoshinIndex MainKyoshinIndex = TKyoshinIndex::acmap_s; // the kind on screen
    int TimeOutMs = 10000;
};
// From the global Options; defaults (with empty addresses) when there is none. Main thread.
TKyoshinAccessOptions ReadKyoshinAccessOptions();
using TKyoshinAccessOptionsReader = std::function<TKyoshinAccessOptions()>;

// The per-station noise accumulator: two halves fed together and zeroed 300 s apart.
struct TAverageRec {
    std::int32_t Sum[2] = {0, 0};
    std::int32_t Count[2] = {0, 0};
};

struct TKyoshinAccessSetup {
    TKyoshinHttpFactory HttpFactory;         // empty: CreateKyoshinHttp
    TKyoshinAccessOptionsReader ReadOptions; // empty: ReadKyoshinAccessOptions, on the main thread
};

// One monitor image accessor (A: acmap_s, B: jma_s, C: the other kind on screen). Its thread fetches
// the image of each published second, samples every station through the colour scale and hands the
// station list to the consumers.
//
// Threads: the constructor, Start, Terminate and the destructor run on the owner's (main) thread;
// SetKyoshinEnabled / SetKMIndex from any thread; everything else on the accessor's thread, or on
// the caller's thread when a test or a replay drives the steps without starting the thread.
class TKyoshinAccess final {
public:
    using TSetup = TKyoshinAccessSetup;

    // KyoshinIndex is taken for ktTimeShift only. Reads the options; logs "start thread".
    TKyoshinAccess(TKyoshinType KyoshinType, TKyoshinIndex KyoshinIndex, TSetup Setup = {});
    // Stops and joins the thread.
    ~TKyoshinAccess();
    TKyoshinAccess(const TKyoshinAccess&) = delete;
    TKyoshinAccess& operator=(const TKyoshinAccess&) = delete;

    void Start();
    void Terminate() { FThread.Terminate(); }

    // The layer controller's wishes, polled by the loop. Any thread.
    void SetKyoshinEnabled(bool Value);
    bool KyoshinEnabled() const { return FKyoshinEnabled; }
    // The kind wished for accessor C.
    void SetKMIndex(TKyoshinIndex Value);
    // Re-create the HTTP client at the next access.
    std::atomic<bool> DoCreateHTTP{false};

    // The loop, in parts. BeginLoop is the thread's start; Step one pass of the loop body;
    // NextWake when the next pass has something to do.
    void BeginLoop();
    void Step();
    TDateTime NextWake() const;
    // Follow KyoshinEnabled, and switch the noise baseline when the measured average says so.
    // Whether FollowWishes would switch the accessor on or off.
    bool WishPending() const;
    void FollowWishes();
    void CheckAverage();
    // NowJST jumped by Step (days): plans the waits again from the new time. The loop calls it when
    // its clock watch sees a step.
    void FollowClockStep(TDateTime Step);

    // The work on an image already fetched, for the image time ImageTime: decode, sample and hand
    // over. False when it counted as a bad image. Replays use it without the network.
    bool ProcessImage(const QByteArray& Gif, TDateTime ImageTime);

    // The image of URL, at most AccessRetry attempts. True on failure (the service's convention).
    bool GetImage(const QString& URL, QByteArray& Stream);
    // Samples every station of List from Bitmap; true when enough valid stations were found.
    bool GetColor(const TGifImage& Bitmap, TKyoshinList& List);
    void AverageChange();
    void ResetAverage();
    void SetNextImageTime(bool Enabled);
    QString BuildURL(TDateTime ImageTime) const;

    // State, for tests and the debug window (accessor's thread).
    TKyoshinType KyoshinType() const { return FKyoshinType; }
    TKyoshinIndex KyoshinIndex() const { return FKyoshinIndex; }
    bool Enabled() const { return FEnabled; }
    bool IsLPE() const { return FIsLPE; }
    TDateTime NextImageTime() const { return FNextImageTime; }
    TDateTime NextAccessTime() const { return FNextAccessTime; }
    TDateTime NextAverageTime() const { return FNextAverageTime; }
    TDateTime ErrorWaitEnd() const { return FErrorWaitEnd; }
    int MaxErrorCount() const { return FMaxErrorCount; }
    int HttpCreations() const { return FHttpCreations; }
    QString CurrentURL() const { return FCurrentURL; }
    int TheAverage() const { return FTheAverage; }
    const std::vector<TAverageRec>& AverageList() const { return FAverageList; }
    const TTimeSliderRec* Rec64() const { return FRec64.get(); }
    const TKyoshinAccessOptions& CurrentOptions() const { return FOptions; }
    const TCountAverage& CountAverage() const { return FCountAverage; }
    const TRetryAverage& RetryAverage() const { return FRetryAverage; }

private:
    void ReadOptions();
    void AccessIfDue();
    void AccessNow();
    void AccessNowEnabled();
    void AccessNowNotEnabled();
    void EnabledChanged();
    void HandOver(std::unique_ptr<TKyoshinList>& List);
    void CreateHttp();
    void PrepareAVList();
    bool Stopping() const;
    int StationScale(const TGifImage& Bitmap, const TKyoshinRec& Station, TAlphaColor& Color);
    void Execute();

    TSetup FSetup;
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
    std::atomic<bool> FKyoshinEnabled{false};
    std::atomic<TKyoshinIndex> FKMIndexWish;

    bool FEnabled = false;
    std::unique_ptr<TKyoshinHttp> FHttp;
    int FHttpTimeOut = -1;
    int FHttpCreations = 0;
    QString FCurrentURL;
    TKyoshinType FKyoshinType;
    TKyoshinIndex FKyoshinIndex;
    bool FIsLPE = false;
    TDateTime FNextImageTime = 0;
    TDateTime FNextAccessTime = 0;
    TDateTime FErrorWaitEnd = 0; // end of the pause after a client re-creation; 0 = none
    TKyoshinAccessOptions FOptions;
    std::uint64_t FOptionsGeneration = 0; // of the options copied into FOptions
    std::unique_ptr<TColorScale> FColorScale;
    std::vector<TAverageRec> FAverageList;
    TDateTime FNextAverageTime = 0;
    int FTheAverage = 0;
    int FMaxErrorCount = 0;
    bool FPoolEmpty = false; // the last image found no free station list (logged once)
    bool FFirstSuccess = false;
    std::unique_ptr<TTimeSliderRec> FRec64;
    TCountAverage FCountAverage;
    TRetryAverage FRetryAverage;
    int FLoopStep = 0;
    bool FLeaveLoop = false;

    // Reused from image to image.
    QByteArray FStream;
    TGifImage FBitmap;
    // Scale of each palette entry of the image being sampled; -1 = not looked up yet.
    std::array<std::int16_t, 256> FPaletteScale{};
};
