#pragma once

#include "JmaParse.h"
#include "JmaTypes.h"

#include "core/WorkerThread.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// What the retrieval thread needs from the options, copied on the main thread.
struct TJmaAccessSettings {
    // Scheme and host of the JMA information service, without a trailing "/".
    QString BaseURL = QStringLiteral("https://www.jma.go.jp");
    int NormalInterval = 60;    // s
    int IntervalInMonitor = 30; // s
    int IntervalInEEW = 30;     // s
    // Where "Json/yyyy/mm" lives; empty: AppDir.
    QString CacheRoot;
    // Runs on the access thread after a record was handed over (EqHistList, DetailResultList): the
    // view drains the lists when something came instead of looking five times a second.
    std::function<void()> HandedOver;

    // Main thread: Jma options over the defaults; the service address from TOLVO_JMA_URL when set.
    static TJmaAccessSettings FromOptions();
};

// The shortest time between two list cycles that were not forced.
inline constexpr double JmaMinCycleMs = 25000;
inline constexpr qsizetype JmaMaxBodyBytes = qsizetype(32) * 1024 * 1024;
inline constexpr int JmaDeadlineMs = 30000;

// Keeps the application's copy of the JMA earthquake and tsunami lists current and fills records
// with their detail documents on request (through DetailRequestList / DetailResultList). New records
// go to the view through EqHistList.
//
// Threads: construct, Start and destroy on the main thread; the loop runs on the worker. The steps are
// public so that tests can run them on their own thread; never while the loop runs.
class TJMAAccess final {
public:
    explicit TJMAAccess(TJmaAccessSettings Settings);
    ~TJMAAccess();
    TJMAAccess(const TJMAAccess&) = delete;
    TJMAAccess& operator=(const TJMAAccess&) = delete;

    void Start();
    // Any thread; does not wait.
    void Terminate() { FThread.Terminate(); }
    // Any thread: end the current wait at once (the refresh button).
    void Wake() { FSignal.Wake(); }

    // Switches the access lamp; run on the main thread through SyncToMainThread. Set before Start.
    void SetAccessingProc(std::function<void(bool On)> Proc) { FAccessing = std::move(Proc); }

    // ---- Steps (worker thread).
    // Seconds until the next regular cycle by the newest report's type and the active events.
    int PollInterval() const;
    // When the next regular cycle is due.
    TDateTime NextCycleTime() const;
    bool CycleDue(TDateTime Now) const;
    // One pass of the loop without its pause: a due cycle, else at most one detail request.
    void RunPass();
    void AccessNow();
    void GetEqList(TJmaListKind Kind);
    bool GetDetails(TJmaRec& Rec);
    bool GetTsunamiDetails(TJmaRec& Rec);
    // A document's text when the service answered 200, else empty. UseIfModifiedSince sends (and
    // keeps) the Last-Modified value of the list Kind.
    QString GetDataFromSite(const QString& URL, bool UseIfModifiedSince, TJmaListKind Kind);

    QString ListURL(TJmaListKind Kind) const;
    QString DetailURL(const TJmaRec& Rec) const;
    // The cache file of a record, or empty for a file name that is refused.
    QString CacheFile(const TJmaRec& Rec) const;

    int TryCount() const { return FTryCount; }
    int GetCount() const { return FGetCount; }
    int KnownCount() const { return FJsonURLList.size(); }
    TDateTime NextAccessTime() const { return FNextAccessTime.load(); }
    TDateTime LastAccessTime() const { return FLastAccessTime.load(); }
    const TJmaAccessSettings& Settings() const { return FSettings; }

private:
    void Execute();
    bool Stopping() const;
    void Accessing(bool On);
    QString ReadOrFetchDetail(TJmaRec& Rec, const QString& Source,
                              const std::function<bool(TJmaRec&, const QString&)>& Fill);
    void HandOver(std::unique_ptr<TJmaRec> Rec);
    std::unique_ptr<TJmaRec> MakeTestReport() const;

    TJmaAccessSettings FSettings;
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
    std::function<void(bool)> FAccessing;
    // Used by the worker only.
    std::vector<std::unique_ptr<TJmaRec>> FJsonList;
    QSet<QString> FJsonURLList;
    QByteArray FLastModified[2];
    int FTryCount = 0;
    int FGetCount = 0;
    // Written by the worker; atomic so that a test may watch a running loop.
    std::atomic<TDateTime> FLastAccessTime{0};
    std::atomic<TDateTime> FNextAccessTime{0};
};
