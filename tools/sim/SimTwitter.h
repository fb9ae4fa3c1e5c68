#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The credentials the simulated posting service knows.
struct TSimTwitterConfig {
    QString ConsumerKey = QStringLiteral("sim-consumer-key");
    QString ConsumerSecret = QStringLiteral("sim-consumer-secret");
    QString ClientID = QStringLiteral("sim-client-id");
    QString ClientSecret = QStringLiteral("sim-client-secret");
    int TokenLifetimeSec = 7200;
    // An authorisation code must be exchanged within this time.
    int CodeLifetimeSec = 30;
    // STATUS polls of a GIF or video before its processing succeeds.
    int ProcessingPolls = 2;
    int CheckAfterSecs = 1;
    int DailyPostLimit = 17;
};

// One post the service accepted.
struct TSimPost {
    QString Id;
    QString Text;
    QStringList MediaIds;
    QString MediaCategory; // of the first media item: "tweet_image", "tweet_gif", "tweet_video"
    qint64 MediaBytes = 0; // of the first media item
    int Segments = 0;      // APPEND segments of the first media item (0: one-shot upload)
};

// tolvo-sim's posting service: OAuth 1.0a (signatures checked, 401 for a bad one), OAuth 2.0 with
// PKCE (an approve page, codes, tokens that expire and rotate on refresh), one-shot and chunked media
// upload with processing states, posts, the own account, 429 on demand. Every accepted post is kept.
//
// Threads: Install on the thread that owns the server before it listens; handlers run on the HTTP
// library's workers; the rest may be called from any thread. Now gives service time (Japan time).
class TSimTwitter final {
public:
    TSimTwitter(TSimTwitterConfig Config, std::function<TDateTime()> Now);

    void Install(httplib::Server& Server);

    const TSimTwitterConfig& Config() const { return FConfig; }
    std::vector<TSimPost> Posts() const;
    // The posts as JSON ({"posts":[{id, text, media_ids, media_category, media_bytes, segments}]}).
    QByteArray PostsJson() const;
    // Requests that reached an endpoint of the posting service (any answer).
    int RequestCount() const;
    // The next Count posts are refused with 429 and the rate-limit headers.
    void Refuse429(int Count);
    // The PIN shown for a request token (OAuth 1.0a), empty when unknown.
    QString PinFor(const QString& RequestToken) const;
    int RejectedSignatures() const;
    int Refreshes() const;

private:
    struct TCode {
        QString ClientID, RedirectURI, Challenge, Method, Scope;
        TDateTime Expires = 0;
    };
    struct TToken {
        TDateTime Expires = 0;
    };
    struct TMedia {
        qint64 TotalBytes = 0;
        qint64 Received = 0;
        int Segments = 0;
        QString Category, Type;
        bool Finalized = false;
        int PollsLeft = 0;
    };

    void Count();
    // Checks the OAuth 1.0a Authorization header of Req against TokenSecret; false (and a 401 in
    // Res) when it does not match.
    bool CheckSignature(const httplib::Request& Req, httplib::Response& Res, QString& Token);
    // Checks the bearer token; false (and a 401 in Res) when it is unknown or expired.
    bool CheckBearer(const httplib::Request& Req, httplib::Response& Res);
    bool CheckClient(const httplib::Request& Req, httplib::Response& Res);

    void RequestToken(const httplib::Request& Req, httplib::Response& Res);
    void AuthorizeV1Page(const httplib::Request& Req, httplib::Response& Res);
    void AccessToken(const httplib::Request& Req, httplib::Response& Res);
    void AuthorizeV2Page(const httplib::Request& Req, httplib::Response& Res);
    void ApproveV2(const httplib::Request& Req, httplib::Response& Res);
    void TokenV2(const httplib::Request& Req, httplib::Response& Res);
    void UploadOneShot(const httplib::Request& Req, httplib::Response& Res);
    void UploadStatus(const httplib::Request& Req, httplib::Response& Res);
    void UploadInit(const httplib::Request& Req, httplib::Response& Res);
    void UploadAppend(const httplib::Request& Req, httplib::Response& Res);
    void UploadFinalize(const httplib::Request& Req, httplib::Response& Res);
    void PostTweet(const httplib::Request& Req, httplib::Response& Res);
    void UsersMe(const httplib::Request& Req, httplib::Response& Res);
    void SetRateHeaders(httplib::Response& Res);

    TSimTwitterConfig FConfig;
    std::function<TDateTime()> FNow;
    mutable std::mutex FLock;                   // guards everything below
    std::map<QString, QString> FRequestSecrets; // request token -> secret
    std::map<QString, QString> FPins;           // request token -> PIN
    std::map<QString, QString> FAccessSecrets;  // access token -> secret
    std::map<QString, TCode> FCodes;
    std::map<QString, TToken> FBearers;
    std::map<QString, bool> FRefreshTokens;
    std::map<QString, TMedia> FMedia;
    std::vector<TSimPost> FPosts;
    std::map<QString, int> FSeenNonces;
    int FRequests = 0;
    int FRefuse429 = 0;
    int FRejected = 0;
    int FRefreshes = 0;
    int FPostedToday = 0;
    long long FNextId = 1867000000000000000LL;
};
