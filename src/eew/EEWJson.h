#pragma once

#include "core/EEWTypes.h"

#include "core/Clock.h"
#include "core/CommonClasses.h"
#include "core/ReferenceData.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class THTTPClient;

// ---- The monitor service's EEW answer. Pure functions; any thread.

// True for an answer without a report: an empty text or the service's "データがありません".
bool IsNoReportAnswer(const QString& Text);

// The report of one answer, or null: for a text that is not a JSON object or whose "report_id" is
// empty (no report, Error stays empty), or when a key is missing or a number does not convert (the
// answer is unusable and Error says why). Epicenters names the regions for an empty "region_code";
// KeepJson keeps the whole text in Json.
std::unique_ptr<TEEWRec> ParseEEWJson(const QString& Text, const std::vector<TEpicenterRec>& Epicenters,
                                      bool KeepJson, QString* Error = nullptr);

// The regions of the resource "Epicenter" (code, name per line); bad lines are logged and skipped.
std::vector<TEpicenterRec> LoadEpicenterList();
std::vector<TEpicenterRec> LoadEpicenterList(const QStringList& Lines);
// The code of the first region named exactly Name, else 0.
int GetEpicenterCode(const std::vector<TEpicenterRec>& List, const QString& Name);

// The report's key: ReportID followed by ReportNo as three digits ("20220620103137002").
QString EEWReportKey(const TEEWRec& Rec);
// The request address of Second: Template + "?jQuery(count)", then "(BaseURL)", "(datetime)" (any
// case) and "(count)" replaced.
QString BuildEEWUrl(const QString& Template, const QString& BaseURL, TDateTime Second, int Count);
// The checks a new report must pass besides being new: issued within AcceptableDelay seconds before
// Now, a 14-character ID, report number 1..128. Empty when acceptable, else why not.
QString EEWRejectReason(const TEEWRec& Rec, TDateTime Now, int AcceptableDelay);

// ---- The retrieval thread.

// What one request may take, and the largest answer taken.
inline constexpr int EEWDeadlineMs = 3000;
// Seconds the retrieval goes back for seconds it could not ask for in time.
inline constexpr int EEWCatchUpSeconds = 10;
inline constexpr qsizetype EEWMaxBodyBytes = qsizetype(4) * 1024 * 1024;

// Settings of the retrieval thread (KyoshinBasic, KyoshinAccess and EEW options).
struct TEEWJsonSettings {
    int SafetyDelay = 500;          // ms after the second's data should exist
    int MaxError = 4;               // failed fetches tolerated before the client is replaced
    int ErrorWaitTime = 4;          // s of pause after the client is replaced
    int MinFileSize = 300;          // an answer of this many bytes or fewer counts as failed
    int AccessRetry = 4;            // attempts per fetch
    bool HeadBefore = false;        // HEAD before each GET
    int AcceptableReportDelay = 30; // s
    QString EEWUrl = QStringLiteral("(BaseURL)webservice/hypo/eew/(dateTime).json");
    QString BaseURL;

    // Main thread: the values of the option store (the defaults above without one).
    static TEEWJsonSettings FromOptions();
};

// Asks the monitor service once per monitor second for that second's EEW answer and pushes each new,
// fresh, well-formed report onto EEWQueue.
//
// Threads: construct, Start and destroy on the main thread; the loop runs on the thread's own worker.
// The steps are public so that tests can run one cycle on their own thread without starting the loop;
// they must never be called while the loop runs.
class TEEWJson final {
public:
    // Created suspended; logs "start thread" and reads the options (main thread).
    TEEWJson();
    // Stops the loop and waits for it.
    ~TEEWJson();
    TEEWJson(const TEEWJson&) = delete;
    TEEWJson& operator=(const TEEWJson&) = delete;

    void Start();
    // Any thread; does not wait.
    void Terminate() { FThread.Terminate(); }

    // Main thread: the options into the settings (at creation and when ReloadEEWJsonOptions is set).
    void LoadOptions();
    void SetSettings(const TEEWJsonSettings& Settings) { FSettings = Settings; }
    const TEEWJsonSettings& Settings() const { return FSettings; }
    // Any thread: replace the HTTP client after the current cycle.
    void RequestNewClient() { FDoCreateHTTP = true; }

    // One step each (worker thread).
    // The next second to ask for: the one after the second last asked for while that is at most
    // EEWCatchUpSeconds behind the newest published one (a report the service answered for a single
    // second is not skipped after a slow answer or a busy machine), else the newest. FollowClock
    // plans from the clock alone (the start, a clock step).
    void SetNextImageTime(bool FollowClock = false);
    void AccessNow2();
    bool GetWithRetry(const QString& URL, QByteArray& Stream);
    std::unique_ptr<TEEWRec> JsonParse(const QString& Text);
    bool IsNewReport(const QString& Key) const;
    void AddToReportList(const QString& Key);
    // Replaces the HTTP client when asked to or after more than MaxError failed fetches; true when
    // it did (the caller then runs WaitAfterError).
    bool ReplaceClientIfDue();
    // Pauses ErrorWaitTime seconds of NowJST, less when the thread is stopped or the program closes.
    void WaitAfterError();

    TDateTime NextImageTime() const { return FNextImageTime; }
    TDateTime NextAccessTime() const { return FNextAccessTime; }
    int Count() const { return FCount; }
    int MaxErrorCount() const { return FMaxErrorCount; }
    int SuccessCount() const { return FSuccessCount; }
    int ClientGeneration() const { return FClientGeneration; }
    const QStringList& ReportList() const { return FReportList; }
    const TRetryAverage& RetryAverage() const { return FRetryAverage; }

private:
    void Execute();
    void NewClient();
    bool Stopping() const;

    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
    TEEWJsonSettings FSettings;
    std::vector<TEpicenterRec> FEpicenterList;
    std::unique_ptr<THTTPClient> HTTP; // used by the worker only
    QStringList FReportList;
    TRetryAverage FRetryAverage;
    // Written by the worker; atomic so that a test may watch the schedule of a running loop.
    std::atomic<TDateTime> FNextAccessTime{0};
    std::atomic<TDateTime> FNextImageTime{0};
    int FMaxErrorCount = 0;
    int FCount = 0;
    int FSuccessCount = 0;
    int FClientGeneration = 0;
    std::atomic<bool> FDoCreateHTTP{false};
    TClockStepWatch FClockWatch; // the worker's
};
