/*
 * Talks to the posting service's HTTP API for one application: it authorises with OAuth 1.0a
 * (request token, browser, verifier, access token) or with OAuth 2.0, PKCE and refresh tokens,
 * uploads media and sends posts. All credentials sit in TCredentials behind FLock, and the rest of
 * the program loads and saves them as JSON token texts through the v1_/v2_Tokens getters and
 * setters. A 200 ms timer pops queued records and calls PostTweet. Its worker thread refreshes the
 * bearer token when due, uploads any file in one piece or in chunks, posts, and hands the answer
 * back through ToMainThread. FStopping and the thread list let the destructor cut waits short and
 * join the workers.
 */
#include "TwitterBot2.h"

#include "GifAnalyze.h"
#include "OAuth.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/MainThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <exception>

// Created elsewhere; while it is null, QueueTwitterPost drops every record and OnTimer has nothing
// to read.
std::unique_ptr<TThreadList<TTwitterBotRec>> TwitterBotQueue;

// A null record is refused without a log entry; a push the queue rejects, or a missing queue, is
// logged and reported as false.
bool QueueTwitterPost(std::unique_ptr<TTwitterBotRec> Rec) {
    if (!Rec) return false;
    if (TwitterBotQueue && TwitterBotQueue->Push(Rec, TwitterBotQueueTag)) return true;
    AddLog(TLogType::ltTwitter, QStringLiteral("QueueTwitterPost"),
           QStringLiteral("the post queue is full or missing; post dropped"));
    return false;
}

namespace {

// Prefix of the log sources, so that Source("PostTweet") reads "TTwitterBot2.PostTweet".
const QString Src = QStringLiteral("TTwitterBot2.");
QString Source(const char* Method) {
    return Src + QLatin1String(Method);
}

// S as a JSON string literal, quotes and escapes included.
QString JsonString(const QString& S) {
    // The one-element array prints as [...]; chopped(1) removes the "]" and mid(1) the "[",
    // leaving the quoted and escaped text, so a"b becomes "a\"b".
    return QString::fromUtf8(QJsonDocument(QJsonArray{S}).toJson(QJsonDocument::Compact).chopped(1).mid(1));
}

// Field takes the text of Key when the object has it.
void TakeString(const QJsonObject& O, const char* Key, QString& Field) {
    // An absent key leaves Field as it was, which lets a partial token text update only some
    // fields; a present value that is not a string empties Field.
    if (O.contains(QLatin1String(Key))) Field = O.value(QLatin1String(Key)).toString();
}

// Bearer tokens live two hours; they are refreshed a little before that.
constexpr double RefreshAfterMs = 7000000;
// Files above this size go through the chunked upload.
constexpr qint64 OneShotLimit = 0x500000;
// Size of each append segment of the chunked upload; a shorter read marks the last segment.
constexpr qint64 SegmentBytes = 0x400000;
// Upper bound in seconds for the whole processing-status polling, and for each wait between its
// polls.
constexpr int StatusTimeoutSec = 59;
// 1970-01-01 as a TDateTime.
constexpr double UnixEpochDays = 25569.0;

const char* const AcceptText =
    "text/html\\tapplication/xhtml+xml\\tapplication/xml;q=0.9\\timage/webp\\timage/"
    "apng\\t*/*;q=0.8\\tapplication/signed-exchange;v=b3;q=0.9";
const char* const AcceptLanguage = "ja\\ten-US;q=0.9\\ten;q=0.8";

// Invalid JSON or a non-object gives an empty object, so the callers' chained value() lookups
// simply yield undefined values.
QJsonObject ParseObject(const QByteArray& Text) {
    const QJsonDocument doc = QJsonDocument::fromJson(Text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

QString DataId(const QByteArray& Body) {
    const QJsonValue id =
        ParseObject(Body).value(QStringLiteral("data")).toObject().value(QStringLiteral("id"));
    // The id may come as a JSON string or as a number: {"data":{"id":"7"}} and {"data":{"id":7}}
    // both give "7". Anything else gives an empty text, which the callers treat as failure.
    return id.isString() ? id.toString() : (id.isDouble() ? QString::number(id.toInteger()) : QString());
}

QString BodyText(const THttpResponse& Response) {
    // Status 0 is the request that got no answer; its body is ignored.
    if (Response.StatusCode == 0) return QString();
    return QString::fromUtf8(Response.Body);
}

// One line about a failed or refused request; never the request's headers.
void LogStatus(const QString& From, const THttpResponse& Response) {
    // A 2xx answer logs nothing. Any other status logs at most 500 bytes of the body, redacted,
    // and a request without an answer logs its transport error.
    if (Response.StatusCode == 0)
        AddLog(TLogType::ltNetError, From, Response.Error);
    else if (Response.StatusCode / 100 != 2)
        AddLog(TLogType::ltTwitter, From,
               QStringLiteral("HTTP %1: %2")
                   .arg(Response.StatusCode)
                   .arg(RedactSecrets(QString::fromUtf8(Response.Body.left(500)))));
}

// Value counts days in Japan time, with UnixEpochDays as day 0 of Unix time. Removing the offset
// gives UTC milliseconds, which are then written with +09:00. So Value = UnixEpochDays +
// JapanUTCOffset gives "1970-01-01T09:00:00+09:00".
QString ISO8601(TDateTime Value) {
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>((Value - UnixEpochDays - JapanUTCOffset) * 86400000.0), Qt::UTC);
    return utc.toOffsetFromUtc(9 * 3600).toString(Qt::ISODate);
}

TDateTime FromISO8601(const QString& Text) {
    const QDateTime value = QDateTime::fromString(Text, Qt::ISODate);
    // Unparsable text gives 0. A valid text is turned into Unix milliseconds first, so any offset
    // it carries is honoured.
    if (!value.isValid()) return 0;
    return JSTFromUnixMs(value.toMSecsSinceEpoch());
}

} // namespace

// v1_OAuthtoken and its secret are the pair that signs requests: the request token during
// authorisation, then the access token. v2_State, v2_CodeVerifier and v2_Challenge belong to one
// running authorisation and never appear in the token texts.
struct TTwitterBot2::TCredentials {
    QString v1_ConsumerKey, v1_ConsumerKeySecret, v1_OAuthtoken, v1_OAuthtokenSecret, v1_RefreshToken,
        v1_AccessToken, v1_AccessTokenSecret;
    TAuthState v1_AuthState = TAuthState::osNoneAuthorized;
    QString v2_ClientID, v2_ClientSecret, v2_Scopes, v2_RedirectURL,
        v2_ChallengeMethod = QStringLiteral("S256"), v2_CodeVerifier, v2_Challenge, v2_RefreshToken,
        v2_BearerToken, v2_State;
    TDateTime v2_RefreshedAt = 0;
    TAuthState v2_AuthState = TAuthState::osNoneAuthorized;
};

// Trailing white space and slashes are removed so that paths such as "/2/tweets" can be appended;
// a base ending in "//" loses both slashes.
TTwitterEndpoints TTwitterEndpoints::FromOptions(const TOptionsTwitter& Twitter) {
    const auto base = [](QString Url) {
        Url = Url.trimmed();
        while (Url.endsWith(u'/'))
            Url.chop(1);
        return Url;
    };
    return {base(Twitter.ApiBaseURL()), base(Twitter.WebBaseURL()), base(Twitter.UploadBaseURL())};
}

TTwitterBot2::TTwitterBot2(TTwitterEndpoints Endpoints, QObject* Parent)
    : QObject(Parent)
    , FEndpoints(std::move(Endpoints))
    , FCred(std::make_unique<TCredentials>()) {
    // OnTimer stops the timer while it works and restarts it afterwards, so ticks never overlap.
    FTimer.setInterval(200);
    connect(&FTimer, &QTimer::timeout, this, &TTwitterBot2::OnTimer);
    FTimer.start();
}

TTwitterBot2::~TTwitterBot2() {
    // The timer stops first, so no new post starts. FStopping then ends the Wait loops and is
    // handed to every HTTP client as its abort flag.
    FTimer.stop();
    FStopping = true;
    std::lock_guard lock(FThreadsLock);
    for (std::thread& thread : FThreads)
        if (thread.joinable()) thread.join();
}

// ---- token texts ----

QString TTwitterBot2::v1_Tokens() const {
    try {
        std::lock_guard lock(FLock);
        // The keys in their fixed order, so the stored text is stable.
        const QString text =
            QStringLiteral("{\"consumer_key\":%1,\"consumer_key_secret\":%2,\"bearer_token\":%3,"
                           "\"access_token\":%4,\"access_token_secret\":%5}");
        // The "bearer_token" key carries v1_RefreshToken, the same field Setv1_Tokens fills from
        // it; JsonString escapes each value.
        return text.arg(JsonString(FCred->v1_ConsumerKey), JsonString(FCred->v1_ConsumerKeySecret),
                        JsonString(FCred->v1_RefreshToken), JsonString(FCred->v1_AccessToken),
                        JsonString(FCred->v1_AccessTokenSecret));
    } catch (const std::exception& e) {
        AddErrorLog(Source("Get_v1_TokensAsJson"), QString::fromUtf8(e.what()));
        return QString();
    }
}

// Only keys present in the text overwrite fields. The state becomes authorised only when both the
// access token and its secret are non-empty. AuthStateChanged runs after the lock is released.
void TTwitterBot2::Setv1_Tokens(const QString& Json) {
    const QJsonDocument doc = QJsonDocument::fromJson(Json.toUtf8());
    if (!doc.isObject()) {
        AddErrorLog(Source("Set_v1_Tokens"), QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject o = doc.object();
    TAuthState state;
    {
        std::lock_guard lock(FLock);
        const auto take = [&o](const char* Key, QString& Field) { TakeString(o, Key, Field); };
        take("consumer_key", FCred->v1_ConsumerKey);
        take("consumer_key_secret", FCred->v1_ConsumerKeySecret);
        take("bearer_token", FCred->v1_RefreshToken);
        take("access_token", FCred->v1_AccessToken);
        take("access_token_secret", FCred->v1_AccessTokenSecret);
        // The stored access pair also becomes the signing pair, so signed calls use it without a
        // new authorisation.
        take("access_token", FCred->v1_OAuthtoken);
        take("access_token_secret", FCred->v1_OAuthtokenSecret);
        FCred->v1_AuthState = !FCred->v1_AccessToken.isEmpty() && !FCred->v1_AccessTokenSecret.isEmpty()
                                  ? TAuthState::osAuthorized
                                  : TAuthState::osNoneAuthorized;
        state = FCred->v1_AuthState;
    }
    if (AuthStateChanged) AuthStateChanged(state, TAPIVersion::av11);
}

QString TTwitterBot2::v2_Tokens() const {
    try {
        std::lock_guard lock(FLock);
        return QStringLiteral("{\"client_id\":%1,\"client_id_secret\":%2,\"scopes\":%3,\"redirect_url\":%4,"
                              "\"challenge_method\":%5,\"refresh_token\":%6,\"bearer_token\":%7,"
                              "\"bearer_token_obtained_at\":%8}")
            .arg(JsonString(FCred->v2_ClientID), JsonString(FCred->v2_ClientSecret),
                 JsonString(FCred->v2_Scopes), JsonString(FCred->v2_RedirectURL),
                 JsonString(FCred->v2_ChallengeMethod), JsonString(FCred->v2_RefreshToken),
                 JsonString(FCred->v2_BearerToken), JsonString(ISO8601(FCred->v2_RefreshedAt)));
    } catch (const std::exception& e) {
        AddErrorLog(Source("Get_v2_TokensAsJson"), QString::fromUtf8(e.what()));
        return QString();
    }
}

// Same rules as Setv1_Tokens: only present keys are taken, and the state is authorised only with
// both a refresh token and a bearer token. A missing or empty bearer_token_obtained_at resets
// v2_RefreshedAt to 0.
void TTwitterBot2::Setv2_Tokens(const QString& Json) {
    const QJsonDocument doc = QJsonDocument::fromJson(Json.toUtf8());
    if (!doc.isObject()) {
        AddErrorLog(Source("Set_v2_Tokens"), QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject o = doc.object();
    TAuthState state;
    {
        std::lock_guard lock(FLock);
        const auto take = [&o](const char* Key, QString& Field) { TakeString(o, Key, Field); };
        take("client_id", FCred->v2_ClientID);
        take("client_id_secret", FCred->v2_ClientSecret);
        take("scopes", FCred->v2_Scopes);
        take("redirect_url", FCred->v2_RedirectURL);
        // A text may set challenge_method to empty; Authorize_v2 falls back to S256 in that case.
        take("challenge_method", FCred->v2_ChallengeMethod);
        take("refresh_token", FCred->v2_RefreshToken);
        take("bearer_token", FCred->v2_BearerToken);
        const QString at = o.value(QStringLiteral("bearer_token_obtained_at")).toString();
        FCred->v2_RefreshedAt = at.isEmpty() ? 0 : FromISO8601(at);
        FCred->v2_AuthState = !FCred->v2_RefreshToken.isEmpty() && !FCred->v2_BearerToken.isEmpty()
                                  ? TAuthState::osAuthorized
                                  : TAuthState::osNoneAuthorized;
        state = FCred->v2_AuthState;
    }
    if (AuthStateChanged) AuthStateChanged(state, TAPIVersion::av20);
}

TAuthState TTwitterBot2::AuthState_v1() const {
    std::lock_guard lock(FLock);
    return FCred->v1_AuthState;
}
TAuthState TTwitterBot2::AuthState_v2() const {
    std::lock_guard lock(FLock);
    return FCred->v2_AuthState;
}
QString TTwitterBot2::RateLimit() const {
    std::lock_guard lock(FLock);
    return FRateLimit;
}
QString TTwitterBot2::RateLimitStr() const {
    std::lock_guard lock(FLock);
    return FRateLimitStr;
}
TDateTime TTwitterBot2::v2_RefreshedAt() const {
    std::lock_guard lock(FLock);
    return FCred->v2_RefreshedAt;
}

void TTwitterBot2::SetState(TAuthState State, TAPIVersion Version) {
    {
        // Any version other than av11 sets the OAuth 2.0 state.
        std::lock_guard lock(FLock);
        (Version == TAPIVersion::av11 ? FCred->v1_AuthState : FCred->v2_AuthState) = State;
    }
    if (AuthStateChanged) AuthStateChanged(State, Version);
}

// ---- HTTP ----

std::unique_ptr<THTTPClient> TTwitterBot2::CreateBotHTTPClient() const {
    // Each request builds its own client, so worker threads never share one. Each client gets the
    // fixed Accept headers, the user agent, both time limits and FStopping as its abort flag.
    THttpSettings settings;
    settings.UserAgent = QStringLiteral("TTwitterBot v2.0 by Kestrin");
    settings.TimeOutMs = 20000;
    auto client = std::make_unique<THTTPClient>(settings);
    client->SetHeader("Accept", AcceptText);
    client->SetHeader("Accept-Language", AcceptLanguage);
    client->SetHeader("User-Agent", "TTwitterBot v2.0 by Kestrin");
    client->SetDeadlineMs(60000);
    client->SetAbortFlag(&FStopping);
    return client;
}

QString TTwitterBot2::Bearer() const {
    std::lock_guard lock(FLock);
    // Read under FLock because a refresh on another worker thread may replace the token.
    return QStringLiteral("Bearer ") + FCred->v2_BearerToken;
}

bool TTwitterBot2::Wait(int Ms) const {
    // A wait function set through SetWaitFunction replaces both the sleeping and the stop checks
    // below.
    if (FWait) return FWait(Ms);
    // Sleeps in slices of at most 100 ms and checks the stop flags between them: Ms = 250 sleeps
    // 100, 100 and 50 ms. False means the bot or the program is stopping, and the caller should
    // give up.
    for (int waited = 0; waited < Ms; waited += 100) {
        if (FStopping || AppTerminating) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(100, Ms - waited)));
    }
    return !FStopping && !AppTerminating;
}

void TTwitterBot2::SetWaitFunction(TWaitFunction WaitFn) {
    FWait = std::move(WaitFn);
}

// ---- OAuth 1.0a ----

QString TTwitterBot2::CreateSignature(THTTPMethod Method, const QString& URL, const QString& OptionParams) {
    try {
        TOAuth1Input input;
        input.Method = Method == THTTPMethod::hmGet ? QStringLiteral("GET") : QStringLiteral("POST");
        input.URL = URL;
        // OptionParams is form text that is already percent-encoded, such as "oauth_verifier=...";
        // SplitParams keeps it encoded, as SignOAuth1 expects.
        input.Params = SplitParams(OptionParams);
        {
            std::lock_guard lock(FLock);
            input.ConsumerKey = FCred->v1_ConsumerKey;
            input.ConsumerSecret = FCred->v1_ConsumerKeySecret;
            // Empty while Authorize_v1 fetches a request token, so that request carries no
            // oauth_token.
            input.Token = FCred->v1_OAuthtoken;
            input.TokenSecret = FCred->v1_OAuthtokenSecret;
        }
        input.Nonce = RandomText(32, NonceAlphabet);
        // Unix seconds: NowJST counts days in Japan time, so removing the offset and the epoch day
        // and multiplying by 86400 gives, for example, 129600 for one and a half days after the
        // epoch.
        input.Timestamp =
            QString::number(static_cast<long long>((NowJST() - JapanUTCOffset - UnixEpochDays) * 86400.0));
        return SignOAuth1(input).Header;
    } catch (const std::exception& e) {
        AddErrorLog(Source("CreateSignature"), QString::fromUtf8(e.what()));
        // A failure gives an empty header text, which the caller sends as it is.
        return QString();
    }
}

namespace {
// "name=value" lines of a form-encoded answer.
QString FormValue(const QString& Text, const QString& Name) {
    // The first matching name wins and its value is decoded: "oauth_token=a%2Bb&x=1" gives "a+b"
    // for oauth_token.
    for (const auto& [name, value] : SplitParams(Text))
        if (name == Name) return PercentDecode(value);
    return QString();
}
} // namespace

// First leg of the out-of-band flow. It fetches a request token with oauth_callback=oob, which
// SignOAuth1 also puts into the header, and shows the authorise page. GetAccessToken_v1 finishes
// the flow with the verifier obtained there.
void TTwitterBot2::Authorize_v1() {
    try {
        FHTTPProc = THTTPProc::hpAUth_v1;
        {
            std::lock_guard lock(FLock);
            // Clearing the signing pair makes the request_token call sign with the consumer secret
            // alone.
            FCred->v1_OAuthtoken.clear();
            FCred->v1_OAuthtokenSecret.clear();
        }
        const QString url = FEndpoints.ApiBase + QStringLiteral("/oauth/request_token");
        auto client = CreateBotHTTPClient();
        client->SetHeader(
            "Authorization",
            CreateSignature(THTTPMethod::hmPost, url, QStringLiteral("oauth_callback=oob")).toUtf8());
        const THttpResponse response = client->Post(url, QByteArray(), "application/x-www-form-urlencoded");
        LogStatus(Source("Authorize_v1"), response);
        const QString text = BodyText(response);
        const QString token = FormValue(text, QStringLiteral("oauth_token"));
        const QString secret = FormValue(text, QStringLiteral("oauth_token_secret"));
        // An error answer, or a body without both values, stops here; the state stays as it was
        // and the signing pair stays empty.
        if (token.isEmpty() || secret.isEmpty()) return;
        {
            std::lock_guard lock(FLock);
            FCred->v1_OAuthtoken = token;
            FCred->v1_OAuthtokenSecret = secret;
        }
        if (BrowserFormShow)
            BrowserFormShow(FEndpoints.WebBase + QStringLiteral("/oauth/authorize?oauth_token=") + token,
                            QStringLiteral("Login and authorize a app"));
        SetState(TAuthState::osInProcess, TAPIVersion::av11);
    } catch (const std::exception& e) {
        AddErrorLog(Source("Authorize_v1"), QString::fromUtf8(e.what()));
    }
}

void TTwitterBot2::GetAccessToken_v1(const QString& Verifier) {
    try {
        const QString url = FEndpoints.ApiBase + QStringLiteral("/oauth/access_token");
        // The verifier goes into the body and, being an oauth_ parameter, also into the signed
        // header. The request is signed with the request token pair.
        const QString field = QStringLiteral("oauth_verifier=") + PercentEncode(Verifier);
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization", CreateSignature(THTTPMethod::hmPost, url, field).toUtf8());
        const THttpResponse response = client->Post(url, field.toUtf8(), "application/x-www-form-urlencoded");
        LogStatus(Source("GetAccessToken_v1"), response);
        const QString text = BodyText(response);
        const QString token = FormValue(text, QStringLiteral("oauth_token"));
        const QString secret = FormValue(text, QStringLiteral("oauth_token_secret"));
        if (token.isEmpty() || secret.isEmpty()) return;
        {
            std::lock_guard lock(FLock);
            // The access pair replaces the request pair as the signing pair and is kept for the
            // token text.
            FCred->v1_OAuthtoken = FCred->v1_AccessToken = token;
            FCred->v1_OAuthtokenSecret = FCred->v1_AccessTokenSecret = secret;
        }
        if (BrowserFormShow) BrowserFormShow(QString(), QString());
        SetState(TAuthState::osAuthorized, TAPIVersion::av11);
        // v1_Tokens takes FLock itself, so it is called only after the block above has released
        // it.
        if (SetJsonEvent_v1) SetJsonEvent_v1(v1_Tokens());
    } catch (const std::exception& e) {
        AddErrorLog(Source("GetAccessToken_v1"), QString::fromUtf8(e.what()));
    }
}

// ---- OAuth 2.0 ----

QString TTwitterBot2::Authorize_v2(bool UseExternalBrowser) {
    try {
        QString query;
        {
            std::lock_guard lock(FLock);
            // Each authorisation gets a fresh state and verifier. Both are alphanumeric, and the
            // challenge uses only base64url characters, so all three go into the query without
            // encoding.
            FCred->v2_State = RandomText(16, PkceAlphabet);
            FCred->v2_CodeVerifier = RandomText(64, PkceAlphabet);
            if (FCred->v2_ChallengeMethod.isEmpty()) FCred->v2_ChallengeMethod = QStringLiteral("S256");
            FCred->v2_Challenge = PkceChallenge(FCred->v2_CodeVerifier, FCred->v2_ChallengeMethod);
            query = QStringLiteral(
                        "response_type=code&client_id=%1&redirect_uri=%2&scope=%3&state=%4&code_challenge=%5"
                        "&code_challenge_method=%6")
                        .arg(PercentEncode(FCred->v2_ClientID), PercentEncode(FCred->v2_RedirectURL),
                             PercentEncode(FCred->v2_Scopes), FCred->v2_State, FCred->v2_Challenge,
                             FCred->v2_ChallengeMethod);
        }
        FHTTPProc = THTTPProc::hpAuth_v2;
        const QString url = FEndpoints.WebBase + QStringLiteral("/i/oauth2/authorize?") + query;
        // The state is set to in-process before the page opens; the URL is also returned for use
        // in an external browser.
        SetState(TAuthState::osInProcess, TAPIVersion::av20);
        if (!UseExternalBrowser && BrowserFormShow)
            BrowserFormShow(url, QStringLiteral("Login and authorize a app"));
        return url;
    } catch (const std::exception& e) {
        AddErrorLog(Source("Authorize_v2"), QString::fromUtf8(e.what()));
        return QString();
    }
}

// On success, Response is rewritten as compact JSON. The bearer token is the answer's
// access_token, and v2_RefreshedAt moves to now only when the answer carries expires_in.
bool TTwitterBot2::StoreTokens_v2(QString& Response) {
    if (!Response.contains(QLatin1String("refresh_token"))) return false;
    const QJsonObject o = ParseObject(Response.toUtf8());
    if (o.isEmpty()) return false;
    {
        std::lock_guard lock(FLock);
        FCred->v2_BearerToken = o.value(QStringLiteral("access_token")).toString();
        FCred->v2_RefreshToken = o.value(QStringLiteral("refresh_token")).toString();
        if (o.contains(QStringLiteral("expires_in"))) FCred->v2_RefreshedAt = NowJST();
    }
    Response = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return true;
}

void TTwitterBot2::AppendTokenLog(const QString& Response) const {
    // The answers are kept for tracing the authorisation; the token values themselves never reach the
    // disk here, they live in the keyring.
    QFile file(AppDir + QStringLiteral("/Tokens.log"));
    // A log that cannot be opened is skipped silently. Each entry is a CRLF-separated time stamp
    // followed by the redacted answer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(
        QStringLiteral("\r\n%1\r\n%2\r\n")
            .arg(FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), NowJST()), RedactSecrets(Response))
            .toUtf8());
}

QString TTwitterBot2::GetAccessToken_v2(const QString& Url) {
    QString response;
    try {
        if (BrowserFormShow) BrowserFormShow(QString(), QString());
        const QUrlQuery query(QUrl(Url).query());
        // Url is the redirect the browser reached; code and state come from its query, fully
        // decoded.
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QString clientId, secret, redirect, verifier, expectedState;
        {
            std::lock_guard lock(FLock);
            clientId = FCred->v2_ClientID;
            secret = FCred->v2_ClientSecret;
            redirect = FCred->v2_RedirectURL;
            verifier = FCred->v2_CodeVerifier;
            expectedState = FCred->v2_State;
        }
        // A redirect that does not carry the state of our own request is someone else's: its code is
        // never exchanged.
        if (expectedState.isEmpty() || state != expectedState) {
            AddLog(TLogType::ltTwitter, Source("DoGetAccessToken_v2"),
                   QStringLiteral("the redirect's state does not match the authorisation; ignored"));
            return response;
        }
        auto client = CreateBotHTTPClient();
        // The client credentials are sent as HTTP Basic, the Base64 of "id:secret".
        client->SetHeader("Authorization",
                          "Basic " + (clientId + QLatin1Char(':') + secret).toUtf8().toBase64());
        // The verifier is alphanumeric and goes in unencoded; the code, client id and redirect are
        // encoded.
        const QString body =
            QStringLiteral("code=%1&grant_type=authorization_code&client_id=%2&redirect_uri=%3"
                           "&code_verifier=%4")
                .arg(PercentEncode(code), PercentEncode(clientId), PercentEncode(redirect), verifier);
        const THttpResponse answer = client->Post(FEndpoints.ApiBase + QStringLiteral("/2/oauth2/token"),
                                                  body.toUtf8(), "application/x-www-form-urlencoded");
        LogStatus(Source("DoGetAccessToken_v2"), answer);
        response = BodyText(answer);
        // Both texts are checked before StoreTokens_v2, which takes the new tokens and rewrites
        // response as compact JSON.
        if (response.contains(QLatin1String("refresh_token")) &&
            response.contains(QLatin1String("access_token")) && StoreTokens_v2(response)) {
            {
                std::lock_guard lock(FLock);
                FCred->v2_State.clear(); // one exchange per authorisation
            }
            SetState(TAuthState::osAuthorized, TAPIVersion::av20);
            if (SetJsonEvent_v2) SetJsonEvent_v2(v2_Tokens());
            AppendTokenLog(response);
        } else {
            AddLog(TLogType::ltTwitter, Source("DoGetAccessToken_v2"), RedactSecrets(response));
        }
    } catch (const std::exception& e) {
        AddErrorLog(Source("DoGetAccessToken_v2"), QString::fromUtf8(e.what()));
    }
    // The returned text is redacted, so the caller may show or log it.
    return RedactSecrets(response);
}

// Returns the raw answer, not a redacted one; PostTweet and GetAboutMe only test whether it is
// empty.
QString TTwitterBot2::DoRefreshTokens_v2() {
    QString response;
    try {
        QString clientId, secret, refresh;
        {
            std::lock_guard lock(FLock);
            clientId = FCred->v2_ClientID;
            secret = FCred->v2_ClientSecret;
            refresh = FCred->v2_RefreshToken;
        }
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization",
                          "Basic " + (clientId + QLatin1Char(':') + secret).toUtf8().toBase64());
        const QString body = QStringLiteral("refresh_token=%1&grant_type=refresh_token&client_id=%2")
                                 .arg(PercentEncode(refresh), PercentEncode(clientId));
        const THttpResponse answer = client->Post(FEndpoints.ApiBase + QStringLiteral("/2/oauth2/token"),
                                                  body.toUtf8(), "application/x-www-form-urlencoded");
        LogStatus(Source("DoRefreshTokens_v2"), answer);
        response = BodyText(answer);
        // The answer is written to the token log (redacted) before it is checked, so failed
        // refreshes are traced as well.
        AppendTokenLog(response);
        if (response.contains(QLatin1String("refresh_token")) &&
            response.contains(QLatin1String("access_token")) && StoreTokens_v2(response))
            AddLog(TLogType::ltTwitter, Source("DoRefreshTokens_v2_2"), QStringLiteral("Refreshed"));
        else
            AddLog(TLogType::ltTwitter, Source("DoRefreshTokens_v2_2"), QStringLiteral("failed"));
    } catch (const std::exception& e) {
        AddErrorLog(Source("DoRefreshTokens_v2"), QString::fromUtf8(e.what()));
    }
    return response;
}

bool TTwitterBot2::RefreshDue() const {
    std::lock_guard lock(FLock);
    // Due once 7,000,000 ms, that is 116 minutes 40 seconds, have passed since v2_RefreshedAt.
    return IncMilliSecond(FCred->v2_RefreshedAt, RefreshAfterMs) < NowJST();
}

// ---- rate limits ----

void TTwitterBot2::FormatRateLimit(const QList<QPair<QByteArray, QByteArray>>& Headers, QString& Lines,
                                   QString& Summary) {
    Lines.clear();
    Summary.clear();
    QString limit, remaining, limit24, remaining24;
    for (const auto& [rawName, rawValue] : Headers) {
        const QString name = QString::fromLatin1(rawName).toLower();
        // Only rate-limit headers count. They are matched on the lower-cased name, since header
        // names may come in any case.
        if (!name.contains(QLatin1String("x-app-limit")) && !name.contains(QLatin1String("x-rate-limit")))
            continue;
        const QString value = QString::fromLatin1(rawValue).trimmed();
        // Reset headers carry Unix seconds and are shown as a Japan-time date; a value that is not
        // a number is shown as it came.
        if (name.contains(QLatin1String("-reset")) && !value.isEmpty()) {
            bool ok = false;
            const long long seconds = value.toLongLong(&ok);
            Lines +=
                name + QLatin1Char('=') +
                (ok ? FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), JSTFromUnixMs(seconds * 1000))
                    : value) +
                QStringLiteral("\r\n");
        } else {
            Lines += name + QLatin1Char('=') + value + QStringLiteral("\r\n");
        }
        if (name == QLatin1String("x-app-limit-limit")) limit = value;
        if (name == QLatin1String("x-app-limit-remaining")) remaining = value;
        if (name == QLatin1String("x-app-limit-24hour-limit")) limit24 = value;
        if (name == QLatin1String("x-app-limit-24hour-remaining")) remaining24 = value;
    }
    // Example: a 24-hour limit of 17 with 16 remaining and no per-window headers gives "16 / 17".
    // With x-app-limit-limit 300 and 299 remaining, it becomes "16 / 17 (299 / 300)".
    Summary = remaining24 + QStringLiteral(" / ") + limit24;
    if (!limit.isEmpty())
        Summary += QStringLiteral(" (") + remaining + QStringLiteral(" / ") + limit + QLatin1Char(')');
}

void TTwitterBot2::LogRateLimit(const QList<QPair<QByteArray, QByteArray>>& Headers) {
    try {
        QString lines, summary;
        FormatRateLimit(Headers, lines, summary);
        {
            std::lock_guard lock(FLock);
            // Stored for RateLimit and RateLimitStr; PostTweet's result handler passes the summary
            // on.
            FRateLimit = lines;
            FRateLimitStr = summary;
        }
        AddLog(TLogType::ltTwitter, Source("LogRateLimit"),
               QStringLiteral("RateLimit=") + lines + QLatin1Char('/') + summary);
    } catch (const std::exception& e) {
        AddErrorLog(Source("LogRateLimit"), QString::fromUtf8(e.what()));
    }
}

// ---- media ----

QString TTwitterBot2::GetMimeType(const QString& FileName) {
    static const QStringList table = {QStringLiteral(".png:image/png"),   QStringLiteral(".jpg:image/jpeg"),
                                      QStringLiteral(".jpeg:image/jpeg"), QStringLiteral(".gif:image/gif"),
                                      QStringLiteral(".mp4:video/mp4"),   QStringLiteral(".webp:image/webp")};
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix.isEmpty()) return QString();
    // The whole extension is compared: ".jp" must not pass for ".jpg".
    for (const QString& entry : table) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        // entry.mid(1, colon - 1) drops the dot: for ".jpeg:image/jpeg" colon is 5, giving "jpeg".
        // QFileInfo's suffix is the part after the last dot, so "a.tar.gz" gives "gz" and no type.
        if (entry.mid(1, colon - 1) == suffix) return entry.mid(colon + 1);
    }
    return QString();
}

QString TTwitterBot2::UploadImage_v2(const QString& FileName) {
    const QString from = Source("UploadImage_v2");
    try {
        QFile file(FileName);
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
            AddLog(TLogType::ltTwitter, from, QStringLiteral("image file not found"));
            return QString();
        }
        const QByteArray data = file.readAll();
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization", Bearer().toUtf8());
        // An unknown suffix sends an empty media_type; the category on this path is always
        // tweet_image.
        const QList<THttpPart> parts = {
            {"media", data, QFileInfo(FileName).fileName(), "application/octet-stream"},
            {"media_type", GetMimeType(FileName).toUtf8(), QString(), QByteArray()},
            {"media_category", "tweet_image", QString(), QByteArray()},
        };
        const THttpResponse response =
            client->PostMultipart(FEndpoints.ApiBase + QStringLiteral("/2/media/upload"), parts);
        LogStatus(from, response);
        if (response.Body.isEmpty()) {
            AddLog(TLogType::ltTwitter, from, QStringLiteral("Stream is empty"));
            return QString();
        }
        AddLog(TLogType::ltTwitter, from, QString::fromUtf8(response.Body.left(1000)));
        // The id is taken only when the answer contains an "id": text; the first 1000 bytes were
        // logged above either way.
        return response.Body.contains("\"id\":") ? DataId(response.Body) : QString();
    } catch (const std::exception& e) {
        AddErrorLog(from, QString::fromUtf8(e.what()));
        return QString();
    }
}

bool TTwitterBot2::DoUploadMediaAppend_v2(const QString& FileName, const QString& MediaID) {
    const QString from = Source("DoUploadMediaAppend_v2");
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        AddLog(TLogType::ltTwitter, from, file.errorString());
        return false;
    }
    // Every segment is posted to this one URL, with a new client and its zero-based segment_index;
    // any failed segment ends the upload.
    const QString url = FEndpoints.UploadBase + QStringLiteral("/2/media/upload/") + PercentEncode(MediaID) +
                        QStringLiteral("/append");
    for (int segment = 0;; ++segment) {
        const QByteArray data = file.read(SegmentBytes);
        if (data.isEmpty()) break;
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization", Bearer().toUtf8());
        const QList<THttpPart> parts = {
            {"media_id", MediaID.toUtf8(), QString(), QByteArray()},
            {"segment_index", QByteArray::number(segment), QString(), QByteArray()},
            {"media", data, QStringLiteral("blob"), "application/octet-stream"},
        };
        const THttpResponse response = client->PostMultipart(url, parts);
        if (response.StatusCode / 100 != 2) {
            AddLog(TLogType::ltTwitter, from,
                   QStringLiteral("segment %1: %2")
                       .arg(segment)
                       .arg(response.StatusCode ? QString::number(response.StatusCode) : response.Error));
            return false;
        }
        // A short segment is the last one: a file of 0x900000 bytes goes out as two full segments
        // and one of 0x100000. When the size is an exact multiple, the next read is empty and the
        // loop ends above.
        if (data.size() < SegmentBytes) break;
    }
    AddLog(TLogType::ltTwitter, QStringLiteral("DoChunkedUploadMedia_v2-APPEND"), QStringLiteral("Done"));
    return true;
}

bool TTwitterBot2::DoUploadMediaStatus_v2(const QString& MediaID, int WaitSec) {
    const QString from = Source("DoUploadMediaStatus_v2");
    try {
        const TDateTime began = NowJST();
        for (;;) {
            // The time-out counts from the first call, across all waits and requests.
            if (MilliSecondsBetweenSigned(began, NowJST()) > StatusTimeoutSec * 1000LL) {
                AddLog(TLogType::ltTwitter, from, QStringLiteral("Timeout"));
                return false;
            }
            AddLog(TLogType::ltTwitter, from, QStringLiteral("status=waiting %1 seconds").arg(WaitSec));
            // The first wait is the caller's WaitSec, which may be 0 for an immediate first check;
            // a stop request ends polling as a failure.
            if (!Wait(std::max(0, WaitSec) * 1000)) return false;
            auto client = CreateBotHTTPClient();
            client->SetHeader("Authorization", Bearer().toUtf8());
            client->SetHeader("Content-Type", "application/json");
            client->SetHeader("Accept-Charset", "utf-8");
            const THttpResponse response =
                client->Get(FEndpoints.ApiBase + QStringLiteral("/2/media/upload?command=STATUS&media_id=") +
                            PercentEncode(MediaID));
            LogStatus(from, response);
            const QJsonObject info = ParseObject(response.Body)
                                         .value(QStringLiteral("data"))
                                         .toObject()
                                         .value(QStringLiteral("processing_info"))
                                         .toObject();
            const QString state = info.value(QStringLiteral("state")).toString();
            if (state == QLatin1String("succeeded")) {
                AddLog(TLogType::ltTwitter, QStringLiteral("DoUploadMediaStatus_v2"), QStringLiteral("Done"));
                return true;
            }
            if (state == QLatin1String("failed")) {
                AddLog(TLogType::ltTwitter, QStringLiteral("DoUploadMediaStatus_v2"),
                       QStringLiteral("failed"));
                return false;
            }
            // A missing state, as in an error answer, also ends polling as a failure.
            if (state != QLatin1String("in_progress") && state != QLatin1String("pending")) return false;
            // A missing or absurd wait still moves on: at least one second, never past the time-out.
            WaitSec =
                std::clamp(info.value(QStringLiteral("check_after_secs")).toInt(1), 1, StatusTimeoutSec);
        }
    } catch (const std::exception& e) {
        AddErrorLog(from, QString::fromUtf8(e.what()));
        return false;
    }
}

QString TTwitterBot2::DoChunkedUploadMedia_v2(const QString& FileName) {
    const QString from = Source("DoChunkedUploadMedia_v2");
    try {
        const QFileInfo info(FileName);
        const QString type = GetMimeType(FileName);
        // Only existing, non-empty files of a known type are uploaded; the type also picks the
        // media category.
        if (!info.exists() || info.size() == 0 || type.isEmpty()) return QString();
        const QString category = type == QLatin1String("video/mp4")   ? QStringLiteral("tweet_video")
                                 : type == QLatin1String("image/gif") ? QStringLiteral("tweet_gif")
                                                                      : QStringLiteral("tweet_image");
        QJsonObject init;
        init.insert(QStringLiteral("total_bytes"), static_cast<double>(info.size()));
        init.insert(QStringLiteral("media_category"), category);
        init.insert(QStringLiteral("media_type"), type);
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization", Bearer().toUtf8());
        client->SetHeader("Accept-Charset", "utf-8");
        const THttpResponse initAnswer =
            client->Post(FEndpoints.UploadBase + QStringLiteral("/2/media/upload/initialize"),
                         QJsonDocument(init).toJson(QJsonDocument::Compact), "application/json");
        LogStatus(from, initAnswer);
        // Initialize must return a data.id; without it nothing is appended.
        const QString id = DataId(initAnswer.Body);
        if (id.isEmpty()) {
            AddLog(TLogType::ltTwitter, QStringLiteral("DoChunkedUploadMedia_v2-INIT"),
                   QStringLiteral("failed"));
            return QString();
        }
        AddLog(TLogType::ltTwitter, QStringLiteral("DoChunkedUploadMedia_v2-INIT"), QStringLiteral("Done"));
        if (!DoUploadMediaAppend_v2(FileName, id)) return QString();

        auto finalizer = CreateBotHTTPClient();
        finalizer->SetHeader("Authorization", Bearer().toUtf8());
        const THttpResponse fin = finalizer->Post(FEndpoints.UploadBase + QStringLiteral("/2/media/upload/") +
                                                      PercentEncode(id) + QStringLiteral("/finalize"),
                                                  QByteArray(), "application/json");
        const QString finText = QString::fromUtf8(fin.Body.left(2000));
        // Finalize counts as done only with a data.id and no "errors" text anywhere in the answer.
        // The log shows the body, or the transport error when there was no answer.
        if (DataId(fin.Body).isEmpty() || fin.Body.contains("errors")) {
            AddLog(TLogType::ltTwitter, QStringLiteral("FinalizeResponse"),
                   QStringLiteral("finalize failed\r\n") + (fin.StatusCode ? finText : fin.Error));
            return QString();
        }
        AddLog(TLogType::ltTwitter, QStringLiteral("FinalizeResponse"), finText);
        AddLog(TLogType::ltTwitter, QStringLiteral("DoChunkedUploadMedia_v2-FINALIZE"),
               QStringLiteral("Done"));
        // Processing information in the answer sends the upload into status polling before the id
        // is returned. Without check_after_secs, the first status check is immediate.
        if (fin.Body.contains("processing_info")) {
            const int wait = ParseObject(fin.Body)
                                 .value(QStringLiteral("data"))
                                 .toObject()
                                 .value(QStringLiteral("processing_info"))
                                 .toObject()
                                 .value(QStringLiteral("check_after_secs"))
                                 .toInt(0);
            if (!DoUploadMediaStatus_v2(id, wait)) return QString();
        }
        return id;
    } catch (const std::exception& e) {
        AddErrorLog(from, QString::fromUtf8(e.what()));
        return QString();
    }
}

// ---- posts ----

QString TTwitterBot2::DoPostTweet_v2(const QString& Text, const QString& MediaID) {
    const QString from = Source("DoPostTweet_v2");
    try {
        QJsonObject body{{QStringLiteral("text"), Text}};
        // The body is {"text":...}, plus {"media":{"media_ids":[id]}} when an upload produced an
        // id; without media the post is text only.
        if (!MediaID.isEmpty())
            body.insert(QStringLiteral("media"),
                        QJsonObject{{QStringLiteral("media_ids"), QJsonArray{MediaID}}});
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        AddLog(TLogType::ltTwitter, from, QString::fromUtf8(json));
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization", Bearer().toUtf8());
        client->SetHeader("Accept-Charset", "utf-8");
        const THttpResponse response =
            client->Post(FEndpoints.ApiBase + QStringLiteral("/2/tweets"), json, "application/json");
        // Rate-limit headers are read from every answer, failed ones included.
        LogRateLimit(response.Headers);
        LogStatus(from, response);
        const QString text = BodyText(response);
        AddLog(TLogType::ltTwitter, from, text);
        return text;
    } catch (const std::exception& e) {
        AddErrorLog(from, QString::fromUtf8(e.what()));
        return QString();
    }
}

bool TTwitterBot2::ToMainThread(const std::function<void()>& Work) {
    return SyncToMainThread(Work, &FStopping);
}

// Exceptions are caught inside the thread, since one escaping a std::thread ends the program.
// Finished threads stay in FThreads until WaitForThreads or the destructor joins them.
void TTwitterBot2::StartThread(std::function<void()> Work) {
    std::lock_guard lock(FThreadsLock);
    FThreads.emplace_back([Work = std::move(Work)] {
        try {
            Work();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TTwitterBot2.Thread"), QString::fromUtf8(e.what()));
        }
    });
}

void TTwitterBot2::WaitForThreads() {
    std::list<std::thread> threads;
    {
        std::lock_guard lock(FThreadsLock);
        // Swapping under the lock lets threads started in the meantime land in a fresh list.
        threads.swap(FThreads);
    }
    // The threads hand their results to this (the main) thread, so it keeps serving them while it waits.
    for (std::thread& thread : threads) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        // A helper thread does the blocking join while this loop pumps events in slices of 10 ms,
        // so a worker waiting for the main thread can finish.
        std::thread waiter([&thread, done] {
            thread.join();
            *done = true;
        });
        while (!*done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        waiter.join();
    }
}

void TTwitterBot2::PostTweet(const QString& Text, const QString& FileName, TResultEvent AResultEvent) {
    const QString from = Source("PostTweet");
    // Dummy posting, an unauthorised OAuth 2.0 state, empty text or a missing callback all return
    // without starting a thread or calling AResultEvent.
    if (Options && Options->FOptionsNonUI && Options->FOptionsNonUI->TwitterDummyPost()) {
        AddLog(TLogType::ltTwitter, from, QStringLiteral("because of TwitterDummyPost, exit !"));
        return;
    }
    if (AuthState_v2() != TAuthState::osAuthorized) {
        AddLog(TLogType::ltTwitter, from, QStringLiteral("because of not TAuthState.osAuthorized, exit !"));
        return;
    }
    FHTTPProc = THTTPProc::hpAuth_v2;
    if (Text.isEmpty() || !AResultEvent) return;
    StartThread([this, Text, FileName, AResultEvent, from] {
        bool refreshed = false;
        // Any non-empty answer from the refresh counts as refreshed, which later sends the token
        // text to SetJsonEvent_v2.
        if (RefreshDue()) refreshed = !DoRefreshTokens_v2().isEmpty();
        QString mediaId;
        if (!FileName.isEmpty()) {
            bool opened = false;
            // Up to four attempts to open the file, with 100 ms waits between them. A failed last
            // attempt is only logged, and the upload is still tried.
            for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
                QFile file(FileName);
                opened = file.open(QIODevice::ReadOnly);
                // A stop request during a wait abandons the post without calling AResultEvent.
                if (!opened && attempt < 3 && !Wait(100)) return;
            }
            if (!opened) AddLog(TLogType::ltTwitter, from, QStringLiteral("Image file not found !"));
            const QFileInfo info(FileName);
            // Per post, not per client: two posts may run at once.
            bool animated = false;
            if (info.suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0) {
                TAnimatedGifClass gif;
                gif.LoadData(FileName);
                // A GIF with more than one image block counts as animated.
                animated = gif.ImageBlockCount() > 1;
            }
            // mp4 files, animated GIFs and files above OneShotLimit use the chunked upload; all
            // other files go in one multipart request.
            if (info.suffix() == QLatin1String("mp4") || animated || info.size() > OneShotLimit)
                mediaId = DoChunkedUploadMedia_v2(FileName);
            else
                mediaId = UploadImage_v2(FileName);
            if (mediaId.isEmpty()) AddLog(TLogType::ltTwitter, from, QStringLiteral("MediaID is empty"));
            // After an animated upload, the post waits 10 s more before sending. An empty media id
            // still posts the text alone.
            if (animated && !mediaId.isEmpty() && !Wait(10000)) return;
        }
        const QString response = DoPostTweet_v2(Text, mediaId);
        // The answer, any refreshed token text and the rate-limit summary are delivered on the
        // main thread.
        ToMainThread([&] {
            AResultEvent(response);
            if (refreshed && SetJsonEvent_v2) SetJsonEvent_v2(v2_Tokens());
            if (RateLimitEvent) RateLimitEvent(RateLimitStr());
        });
    });
}

QString TTwitterBot2::DoGetAboutMe_2() {
    const QString from = Source("DoGetAboutMe_2");
    try {
        auto client = CreateBotHTTPClient();
        client->SetHeader("Authorization", Bearer().toUtf8());
        client->SetHeader("Content-Type", "application/json");
        client->SetHeader("Accept-Charset", "utf-8");
        const THttpResponse response = client->Get(FEndpoints.ApiBase + QStringLiteral("/2/users/me"));
        LogStatus(from, response);
        const QString text = BodyText(response);
        // The body is returned for any answer but logged as a result only for status 200.
        if (response.StatusCode == 200) AddLog(TLogType::ltTwitter, Source("DoGetAboutMe_2_result"), text);
        return text;
    } catch (const std::exception& e) {
        AddErrorLog(from, QString::fromUtf8(e.what()));
        return QString();
    }
}

void TTwitterBot2::GetAboutMe(TResultEvent AResultEvent) {
    if (!AResultEvent) return;
    StartThread([this, AResultEvent] {
        bool refreshed = false;
        if (RefreshDue()) refreshed = !DoRefreshTokens_v2().isEmpty();
        const QString response = DoGetAboutMe_2();
        const QJsonObject data = ParseObject(response.toUtf8()).value(QStringLiteral("data")).toObject();
        // An answer without "data" ends here: AResultEvent is not called, and the token text is
        // not passed on either.
        if (!response.contains(QLatin1String("\"data\""))) return;
        QStringList parts;
        if (data.contains(QStringLiteral("id")))
            parts.append(QStringLiteral("id=") + data.value(QStringLiteral("id")).toString());
        if (data.contains(QStringLiteral("name")))
            parts.append(QStringLiteral("name=") + data.value(QStringLiteral("name")).toString());
        if (data.contains(QStringLiteral("username")))
            parts.append(QStringLiteral("username=") + data.value(QStringLiteral("username")).toString());
        // The result reads like "id=1, name=A, username=a"; absent fields are left out.
        const QString result = parts.join(QStringLiteral(", "));
        ToMainThread([&] {
            AResultEvent(result);
            if (refreshed && SetJsonEvent_v2) SetJsonEvent_v2(v2_Tokens());
        });
    });
}

void TTwitterBot2::BrowserNavigate(const QString& URL) {
    if (BrowserFormShow) BrowserFormShow(URL, QString());
}

void TTwitterBot2::OnTimer() {
    // The timer is stopped while a record is handled and restarted afterwards, so at most one
    // record is taken per 200 ms tick. Records with other commands are popped and dropped.
    FTimer.stop();
    if (TwitterBotQueue) {
        if (std::unique_ptr<TTwitterBotRec> rec = TwitterBotQueue->Pop())
            if (rec->Command == TTwitterCommand::tcPostTweet)
                PostTweet(rec->AText, rec->ImageFilename, rec->Response);
    }
    // Once FStopping is set, the timer stays off.
    if (!FStopping) FTimer.start();
}
