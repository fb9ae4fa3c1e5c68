#pragma once

#include "TwitterTypes.h"

#include "core/HttpClient.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class TOptionsTwitter;

// Base addresses of the posting service: the API, the web pages of the authorisation, and the newer
// API that holds the chunked upload. The options Twitter.ApiBaseURL, WebBaseURL and UploadBaseURL
// name them (the real service by default).
struct TTwitterEndpoints {
    QString ApiBase;
    QString WebBase;
    QString UploadBase;

    // The addresses of the options, each without a trailing "/" (the paths begin with one). Main thread.
    static TTwitterEndpoints FromOptions(const TOptionsTwitter& Twitter);
};

// The client of the posting service: OAuth 1.0a (PIN flow) and OAuth 2.0 with PKCE, the refresh of
// the bearer token, one-shot and chunked media upload, posts and the own account.
//
// Threads: created, used and destroyed on the main thread. Each post and each account request runs
// on a thread of its own and hands its result back with a blocking call onto the main thread. The
// credentials are guarded by FLock, because those threads refresh them. Never logs a token, a secret
// or a verifier.
class TTwitterBot2 final : public QObject {
    Q_OBJECT
public:
    explicit TTwitterBot2(TTwitterEndpoints Endpoints, QObject* Parent = nullptr);
    // Stops the queue timer and waits for the post threads (their network calls are cut short).
    ~TTwitterBot2() override;

    // Main thread: the event handlers.
    std::function<void(TAuthState, TAPIVersion)> AuthStateChanged;
    std::function<void(const QString& Url, const QString& Hint)> BrowserFormShow;
    std::function<void(const QString&)> SetJsonEvent_v1;
    std::function<void(const QString&)> SetJsonEvent_v2;
    std::function<void(const QString&)> RateLimitEvent;

    // Token texts (JSON objects of strings). Writing applies the present keys and sets the state.
    QString v1_Tokens() const;
    void Setv1_Tokens(const QString& Json);
    QString v2_Tokens() const;
    void Setv2_Tokens(const QString& Json);

    TAuthState AuthState_v1() const;
    TAuthState AuthState_v2() const;
    QString RateLimit() const;
    QString RateLimitStr() const;
    TDateTime v2_RefreshedAt() const;

    // The OAuth 1.0a Authorization header of a request; empty (logged) on failure. OptionParams are
    // "name=value" parts joined with "&", already percent-encoded.
    QString CreateSignature(THTTPMethod Method, const QString& URL, const QString& OptionParams);

    // Main thread, blocking network calls.
    void Authorize_v1();
    void GetAccessToken_v1(const QString& Verifier);
    // The authorisation address; a fresh state and verifier every call.
    QString Authorize_v2(bool UseExternalBrowser);
    // Url: the redirect address carrying "code" and "state". Returns the token answer (redacted).
    QString GetAccessToken_v2(const QString& Url);

    // Main thread: starts a post thread (nothing without text or AResultEvent).
    void PostTweet(const QString& Text, const QString& FileName, TResultEvent AResultEvent);
    void GetAboutMe(TResultEvent AResultEvent);
    void BrowserNavigate(const QString& URL);

    // Main thread, the 200 ms queue timer: one queued command per tick.
    void OnTimer();

    // Waits Ms milliseconds (upload retries, STATUS polling, the pause after an animated GIF); false
    // when the client is being destroyed. Tests install one that moves their fake clock instead.
    using TWaitFunction = std::function<bool(int Ms)>;
    void SetWaitFunction(TWaitFunction Wait);
    // Tests: the threads started so far have ended.
    void WaitForThreads();

    // Pure helpers, any thread.
    static QString GetMimeType(const QString& FileName);
    // The rate-limit texts of a set of response headers: FRateLimit (lines) and FRateLimitStr.
    static void FormatRateLimit(const QList<QPair<QByteArray, QByteArray>>& Headers, QString& Lines,
                                QString& Summary);

    // Worker thread (post thread), blocking: the upload steps, public for tests.
    QString UploadImage_v2(const QString& FileName);
    QString DoChunkedUploadMedia_v2(const QString& FileName);
    QString DoPostTweet_v2(const QString& Text, const QString& MediaID);
    QString DoRefreshTokens_v2();
    // True when the bearer token is due for a refresh before the next request.
    bool RefreshDue() const;

private:
    struct TCredentials;

    std::unique_ptr<THTTPClient> CreateBotHTTPClient() const;
    QString Bearer() const;
    void SetState(TAuthState State, TAPIVersion Version);
    bool StoreTokens_v2(QString& Response);
    void AppendTokenLog(const QString& Response) const;
    void LogRateLimit(const QList<QPair<QByteArray, QByteArray>>& Headers);
    bool DoUploadMediaAppend_v2(const QString& FileName, const QString& MediaID);
    bool DoUploadMediaStatus_v2(const QString& MediaID, int Wait);
    QString DoGetAboutMe_2();
    bool Wait(int Ms) const;
    void StartThread(std::function<void()> Work);
    // Runs Work on the main thread and waits; false once the client is being destroyed.
    bool ToMainThread(const std::function<void()>& Work);

    TTwitterEndpoints FEndpoints;
    mutable std::mutex FLock; // guards FCred, FRateLimit, FRateLimitStr
    std::unique_ptr<TCredentials> FCred;
    QString FRateLimit;
    QString FRateLimitStr;
    THTTPProc FHTTPProc = THTTPProc::hpNone;
    QTimer FTimer;
    TWaitFunction FWait;
    std::atomic<bool> FStopping{false};
    std::mutex FThreadsLock; // guards FThreads
    std::list<std::thread> FThreads;
};
