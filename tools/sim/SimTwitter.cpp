/*
 * Simulates the posting service's HTTP API on an httplib server so tests can run OAuth 1.0a and
 * OAuth 2.0 with PKCE sign-ins, media uploads, posts and account lookups against it. Install binds
 * each route to a private handler, and most handlers count the request first. Each handler then
 * checks the caller with CheckSignature, CheckClient or CheckBearer, and on failure returns a JSON
 * problem body. Every handler shares one set of maps and counters guarded by FLock: tokens, codes,
 * media, nonces and posts. A client must follow the real order of calls: request token, PIN, then
 * access token; authorize, approve, then token; initialize, append, finalize and status, then
 * post.
 */
#include "SimTwitter.h"

#include "posting/OAuth.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>

#include <httplib.h>

#include <algorithm>

namespace {

// TDateTime values count days, so subtracting this day number (after the Japan offset) puts zero
// at the Unix epoch.
constexpr double UnixEpochDays = 25569.0;

// Passes the byte count explicitly, so embedded NULs survive and the bytes are read as UTF-8.
QString Q(const std::string& S) {
    return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size()));
}

// Serialises compactly and sets the JSON content type, so every JSON answer in this file goes
// through one place.
void SetJson(httplib::Response& Res, int Status, const QJsonObject& Body) {
    Res.status = Status;
    Res.set_content(QJsonDocument(Body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

// Error body shape shared by all 4xx answers: the detail appears both as "detail" and as the
// single entry's message in "errors".
void Problem(httplib::Response& Res, int Status, const QString& Title, const QString& Detail) {
    SetJson(Res, Status,
            QJsonObject{
                {QStringLiteral("title"), Title},
                {QStringLiteral("detail"), Detail},
                {QStringLiteral("status"), Status},
                {QStringLiteral("errors"), QJsonArray{QJsonObject{{QStringLiteral("message"), Detail}}}}});
}

// The form fields of a url-encoded body, decoded.
QList<QPair<QString, QString>> FormFields(const httplib::Request& Req) {
    // Any other content type, multipart included, gives an empty list, so Field lookups on such
    // requests return empty strings.
    QList<QPair<QString, QString>> out;
    if (Req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") == std::string::npos)
        return out;
    for (const auto& [name, value] : SplitParams(Q(Req.body)))
        out.append({PercentDecode(name), PercentDecode(value)});
    return out;
}

// Returns the first field with that name; an absent field and an empty value both come back as an
// empty string.
QString Field(const QList<QPair<QString, QString>>& Fields, const QString& Name) {
    for (const auto& [name, value] : Fields)
        if (name == Name) return value;
    return QString();
}

// The prefix check is case-sensitive, and 7 is the length of "Bearer ", so the remainder is the
// token itself.
QString BearerOf(const httplib::Request& Req) {
    const QString header = Q(Req.get_header_value("Authorization"));
    return header.startsWith(QLatin1String("Bearer ")) ? header.mid(7) : QString();
}

// Day fraction to seconds: a Value of UnixEpochDays + JapanUTCOffset + 1.5 gives 1.5 × 86400 =
// 129600.
long long UnixSeconds(TDateTime Value) {
    return static_cast<long long>((Value - JapanUTCOffset - UnixEpochDays) * 86400.0);
}

} // namespace

// Now is the only clock source; timestamp skew, code and token expiry and rate-limit resets all
// read it.
TSimTwitter::TSimTwitter(TSimTwitterConfig Config, std::function<TDateTime()> Now)
    : FConfig(std::move(Config))
    , FNow(std::move(Now)) {}

// Called at the start of every service route except the /sim read-back, so RequestCount never
// includes test reads.
void TSimTwitter::Count() {
    std::lock_guard lock(FLock);
    ++FRequests;
}

int TSimTwitter::RequestCount() const {
    std::lock_guard lock(FLock);
    return FRequests;
}
// Consumed by PostTweet, which decrements it once per refused post.
void TSimTwitter::Refuse429(int N) {
    std::lock_guard lock(FLock);
    FRefuse429 = N;
}
// Read under the lock, so tests may fetch the PIN while a handler thread is creating it.
QString TSimTwitter::PinFor(const QString& RequestToken) const {
    std::lock_guard lock(FLock);
    const auto it = FPins.find(RequestToken);
    return it == FPins.end() ? QString() : it->second;
}
int TSimTwitter::RejectedSignatures() const {
    std::lock_guard lock(FLock);
    return FRejected;
}
int TSimTwitter::Refreshes() const {
    std::lock_guard lock(FLock);
    return FRefreshes;
}
// Returns a copy, so callers can iterate without holding FLock.
std::vector<TSimPost> TSimTwitter::Posts() const {
    std::lock_guard lock(FLock);
    return FPosts;
}

// Builds from the Posts() copy, so the lock is released before the JSON is assembled.
QByteArray TSimTwitter::PostsJson() const {
    QJsonArray posts;
    for (const TSimPost& post : Posts()) {
        posts.append(QJsonObject{{QStringLiteral("id"), post.Id},
                                 {QStringLiteral("text"), post.Text},
                                 {QStringLiteral("media_ids"), QJsonArray::fromStringList(post.MediaIds)},
                                 {QStringLiteral("media_category"), post.MediaCategory},
                                 {QStringLiteral("media_bytes"), static_cast<double>(post.MediaBytes)},
                                 {QStringLiteral("segments"), post.Segments}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("posts"), posts}}).toJson(QJsonDocument::Compact);
}

// Must run before the server listens. The two regex routes capture the numeric media id into
// Req.matches[1], which the append and finalize handlers read.
void TSimTwitter::Install(httplib::Server& S) {
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    // OAuth 1.0a step one: a signed request with no token yields a request token and its PIN.
    S.Post("/oauth/request_token", [this](Req q, Res r) {
        Count();
        RequestToken(q, r);
    });
    S.Get("/oauth/authorize", [this](Req q, Res r) {
        Count();
        AuthorizeV1Page(q, r);
    });
    S.Post("/oauth/access_token", [this](Req q, Res r) {
        Count();
        AccessToken(q, r);
    });
    S.Get("/i/oauth2/authorize", [this](Req q, Res r) {
        Count();
        AuthorizeV2Page(q, r);
    });
    S.Post("/i/oauth2/authorize/approve", [this](Req q, Res r) {
        Count();
        ApproveV2(q, r);
    });
    S.Post("/2/oauth2/token", [this](Req q, Res r) {
        Count();
        TokenV2(q, r);
    });
    S.Post("/2/media/upload", [this](Req q, Res r) {
        Count();
        UploadOneShot(q, r);
    });
    // GET on the upload path is the STATUS poll; POST on the same path is the one-shot upload.
    S.Get("/2/media/upload", [this](Req q, Res r) {
        Count();
        UploadStatus(q, r);
    });
    S.Post("/2/media/upload/initialize", [this](Req q, Res r) {
        Count();
        UploadInit(q, r);
    });
    S.Post(R"(/2/media/upload/(\d+)/append)", [this](Req q, Res r) {
        Count();
        UploadAppend(q, r);
    });
    S.Post(R"(/2/media/upload/(\d+)/finalize)", [this](Req q, Res r) {
        Count();
        UploadFinalize(q, r);
    });
    S.Post("/2/tweets", [this](Req q, Res r) {
        Count();
        PostTweet(q, r);
    });
    S.Get("/2/users/me", [this](Req q, Res r) {
        Count();
        UsersMe(q, r);
    });
    // Not part of the service: tests and tolvo-cli read the accepted posts back here.
    S.Get("/sim/twitter/posts",
          [this](Req, Res r) { r.set_content(PostsJson().toStdString(), "application/json"); });
}

// ---- OAuth 1.0a ----

bool TSimTwitter::CheckSignature(const httplib::Request& Req, httplib::Response& Res, QString& Token) {
    // Header fields other than oauth_signature and realm become signature parameters. Token is
    // written back through the out parameter even when the check later fails.
    const QList<QPair<QString, QString>> header = ParseOAuthHeader(Q(Req.get_header_value("Authorization")));
    QList<QPair<QString, QString>> params;
    QString signature, consumer, nonce, timestamp, method;
    // The signature is excluded from the base string and realm is ignored. The named oauth_*
    // values are captured for the checks below.
    for (const auto& [name, value] : header) {
        if (name == QLatin1String("oauth_signature"))
            signature = value;
        else if (name == QLatin1String("realm"))
            continue;
        else
            params.append({name, value});
        if (name == QLatin1String("oauth_consumer_key")) consumer = value;
        if (name == QLatin1String("oauth_token")) Token = value;
        if (name == QLatin1String("oauth_nonce")) nonce = value;
        if (name == QLatin1String("oauth_timestamp")) timestamp = value;
        if (name == QLatin1String("oauth_signature_method")) method = value;
    }
    // Query and form parameters take part too; a field the header already carries with the same value
    // is the same parameter sent twice, not a second one.
    QList<QPair<QString, QString>> extra;
    // Req.params supplies the query parameters, and FormFields adds a url-encoded body. An exact
    // name/value duplicate of a header field is dropped, but the same name with another value
    // stays as a second parameter.
    for (const auto& [name, value] : Req.params)
        extra.append({Q(name), Q(value)});
    extra.append(FormFields(Req));
    for (const auto& pair : extra)
        if (!params.contains(pair)) params.append(pair);

    // Every rejection path increments FRejected, which RejectedSignatures reports.
    const auto reject = [&](const QString& Why) {
        std::lock_guard lock(FLock);
        ++FRejected;
        Problem(Res, 401, QStringLiteral("Unauthorized"), Why);
        return false;
    };
    if (consumer != FConfig.ConsumerKey) return reject(QStringLiteral("unknown consumer key"));
    if (method != QLatin1String("HMAC-SHA1")) return reject(QStringLiteral("unsupported signature method"));
    // Both times are in Unix seconds. A timestamp of 1000 against a clock of 1301 gives a skew of
    // 301 and is refused, while 1300 passes.
    const long long skew = std::llabs(timestamp.toLongLong() - UnixSeconds(FNow()));
    // An empty timestamp parses as 0 and would be far off anyway; the explicit check rejects it
    // regardless of the clock.
    if (timestamp.isEmpty() || skew > 300) return reject(QStringLiteral("timestamp out of bounds"));
    QString tokenSecret;
    {
        std::lock_guard lock(FLock);
        // The replay key is nonce plus timestamp, so the same nonce with a different timestamp is
        // accepted. The key is recorded before the signature is verified.
        if (nonce.isEmpty() || FSeenNonces.count(nonce + timestamp)) {
            ++FRejected;
            Problem(Res, 401, QStringLiteral("Unauthorized"), QStringLiteral("nonce used before"));
            return false;
        }
        FSeenNonces[nonce + timestamp] = 1;
        // Request tokens are looked up before access tokens. With no token the secret stays empty
        // and the key below ends in '&'.
        if (!Token.isEmpty()) {
            if (const auto it = FRequestSecrets.find(Token); it != FRequestSecrets.end())
                tokenSecret = it->second;
            else if (const auto at = FAccessSecrets.find(Token); at != FAccessSecrets.end())
                tokenSecret = at->second;
            else {
                ++FRejected;
                Problem(Res, 401, QStringLiteral("Unauthorized"), QStringLiteral("unknown token"));
                return false;
            }
        }
    }
    // The base string as RFC 5849 normalises it: every parameter encoded, sorted by name then value.
    QStringList normal;
    QList<QPair<QString, QString>> encoded;
    for (const auto& [name, value] : params)
        encoded.append({PercentEncode(name), PercentEncode(value)});
    // QPair sorts by name and then by value, applied to the already-encoded strings.
    std::sort(encoded.begin(), encoded.end());
    for (const auto& [name, value] : encoded)
        normal.append(name + QLatin1Char('=') + value);
    // Scheme is always http and the host comes from the Host header. The query is not in the URL
    // because its parameters are already in the normalised list.
    const QString url = QStringLiteral("http://") + Q(Req.get_header_value("Host")) + Q(Req.path);
    const QString base = Q(Req.method) + QLatin1Char('&') + PercentEncode(url) + QLatin1Char('&') +
                         PercentEncode(normal.join(QLatin1Char('&')));
    const QString key = PercentEncode(FConfig.ConsumerSecret) + QLatin1Char('&') + PercentEncode(tokenSecret);
    const QString expected = QString::fromLatin1(HmacSha1(key.toLatin1(), base.toUtf8()).toBase64());
    if (signature != expected) return reject(QStringLiteral("Could not authenticate you."));
    return true;
}

// No token is expected here; the signature is checked with the consumer secret alone.
void TSimTwitter::RequestToken(const httplib::Request& Req, httplib::Response& Res) {
    QString token;
    if (!CheckSignature(Req, Res, token)) return;
    const QString requestToken = RandomText(27, NonceAlphabet);
    const QString secret = RandomText(32, NonceAlphabet);
    {
        std::lock_guard lock(FLock);
        FRequestSecrets[requestToken] = secret;
        // Gives a seven-digit PIN derived from the request counter: with FRequests at 1 the PIN is
        // 1000000 + 7919 = 1007919. The modulo keeps it below 10000000.
        FPins[requestToken] = QString::number(1000000 + (FRequests * 7919) % 9000000);
    }
    Res.set_content(QStringLiteral("oauth_token=%1&oauth_token_secret=%2&oauth_callback_confirmed=true")
                        .arg(requestToken, secret)
                        .toStdString(),
                    "application/x-www-form-urlencoded");
}

// Unauthenticated page that shows the PIN for the request token in the query. An unknown token
// gets a 400 instead of a page.
void TSimTwitter::AuthorizeV1Page(const httplib::Request& Req, httplib::Response& Res) {
    const QString pin = PinFor(Q(Req.get_param_value("oauth_token")));
    if (pin.isEmpty()) {
        Problem(Res, 400, QStringLiteral("Bad Request"), QStringLiteral("unknown request token"));
        return;
    }
    Res.set_content("<html><body><h1>Authorize app</h1><p>PIN: <code id=\"pin\">" + pin.toStdString() +
                        "</code></p></body></html>",
                    "text/html");
}

// Token is the request token from the signed header, and its PIN serves as the expected
// oauth_verifier.
void TSimTwitter::AccessToken(const httplib::Request& Req, httplib::Response& Res) {
    QString token;
    if (!CheckSignature(Req, Res, token)) return;
    // The verifier may come in the url-encoded body or in the Authorization header; the body wins
    // when both carry it.
    QString verifier = Field(FormFields(Req), QStringLiteral("oauth_verifier"));
    if (verifier.isEmpty())
        for (const auto& [name, value] : ParseOAuthHeader(Q(Req.get_header_value("Authorization"))))
            if (name == QLatin1String("oauth_verifier")) verifier = value;
    std::lock_guard lock(FLock);
    const auto pin = FPins.find(token);
    if (pin == FPins.end() || pin->second != verifier) {
        Problem(Res, 401, QStringLiteral("Unauthorized"), QStringLiteral("invalid verifier"));
        return;
    }
    // Removing the PIN and request secret makes a request token exchangeable only once; a repeat
    // fails the signature check as an unknown token.
    FPins.erase(pin);
    FRequestSecrets.erase(token);
    // The prefix matches the user_id in the reply and in UsersMe. The new secret signs later
    // requests, which CheckSignature finds in FAccessSecrets.
    const QString access = QStringLiteral("1867-") + RandomText(40, NonceAlphabet);
    const QString secret = RandomText(45, NonceAlphabet);
    FAccessSecrets[access] = secret;
    Res.set_content(QStringLiteral("oauth_token=%1&oauth_token_secret=%2&user_id=1867&screen_name=tolvo_sim")
                        .arg(access, secret)
                        .toStdString(),
                    "application/x-www-form-urlencoded");
}

// ---- OAuth 2.0 ----

void TSimTwitter::AuthorizeV2Page(const httplib::Request& Req, httplib::Response& Res) {
    // Reads query parameters by name; a missing one comes back empty.
    const auto p = [&Req](const char* Name) { return Q(Req.get_param_value(Name)); };
    // Needs response_type=code, the configured client, a redirect URI, a state, a challenge and a
    // challenge method of S256 or plain.
    if (p("response_type") != QLatin1String("code") || p("client_id") != FConfig.ClientID ||
        p("redirect_uri").isEmpty() || p("state").isEmpty() || p("code_challenge").isEmpty() ||
        (p("code_challenge_method") != QLatin1String("S256") &&
         p("code_challenge_method") != QLatin1String("plain"))) {
        Problem(Res, 400, QStringLiteral("Bad Request"), QStringLiteral("invalid authorization request"));
        return;
    }
    std::string form = "<html><head><title>Authorize app</title></head><body><h1>Authorize app</h1>"
                       "<p>Scopes: " +
                       p("scope").toHtmlEscaped().toStdString() +
                       "</p>"
                       "<form method=\"post\" action=\"/i/oauth2/authorize/approve\">";
    // Echoes the request parameters as HTML-escaped hidden fields, so the approve POST carries
    // them back without server-side session state.
    for (const char* name :
         {"client_id", "redirect_uri", "state", "code_challenge", "code_challenge_method", "scope"})
        form += std::string("<input type=\"hidden\" name=\"") + name + "\" value=\"" +
                p(name).toHtmlEscaped().toStdString() + "\">";
    form += "<button id=\"approve\" type=\"submit\">Authorize app</button></form></body></html>";
    Res.set_content(form, "text/html");
}

// Stores a one-use code holding everything the token exchange must match later. Only the client,
// redirect URI and challenge are validated here.
void TSimTwitter::ApproveV2(const httplib::Request& Req, httplib::Response& Res) {
    const auto fields = FormFields(Req);
    TCode code;
    code.ClientID = Field(fields, QStringLiteral("client_id"));
    code.RedirectURI = Field(fields, QStringLiteral("redirect_uri"));
    code.Challenge = Field(fields, QStringLiteral("code_challenge"));
    code.Method = Field(fields, QStringLiteral("code_challenge_method"));
    code.Scope = Field(fields, QStringLiteral("scope"));
    // Expiry runs from approval time, so with the default 30 seconds the exchange must follow
    // within half a minute.
    code.Expires = IncSecond(FNow(), FConfig.CodeLifetimeSec);
    if (code.ClientID != FConfig.ClientID || code.RedirectURI.isEmpty() || code.Challenge.isEmpty()) {
        Problem(Res, 400, QStringLiteral("Bad Request"), QStringLiteral("invalid approval"));
        return;
    }
    const QString value = RandomText(40, NonceAlphabet);
    {
        std::lock_guard lock(FLock);
        FCodes[value] = code;
    }
    // QUrlQuery starts from the redirect URI's own query, so state and code are appended to any
    // parameters it already has.
    QUrl target(code.RedirectURI);
    QUrlQuery query(target);
    query.addQueryItem(QStringLiteral("state"), Field(fields, QStringLiteral("state")));
    query.addQueryItem(QStringLiteral("code"), value);
    target.setQuery(query);
    Res.set_redirect(target.toString(QUrl::FullyEncoded).toStdString(), 302);
}

// Compares the whole header to "Basic " + base64(id:secret) exactly, so other casing or extra
// spaces fail.
bool TSimTwitter::CheckClient(const httplib::Request& Req, httplib::Response& Res) {
    const QString header = Q(Req.get_header_value("Authorization"));
    const QByteArray expected =
        (FConfig.ClientID + QLatin1Char(':') + FConfig.ClientSecret).toUtf8().toBase64();
    if (header != QStringLiteral("Basic ") + QString::fromLatin1(expected)) {
        Problem(Res, 401, QStringLiteral("Unauthorized"),
                QStringLiteral("Missing valid authorization header"));
        return false;
    }
    return true;
}

// Handles two grants. Both issue a fresh access token and a fresh refresh token, and every success
// path ends in the shared issuing code below.
void TSimTwitter::TokenV2(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckClient(Req, Res)) return;
    const auto fields = FormFields(Req);
    const QString grant = Field(fields, QStringLiteral("grant_type"));
    const auto invalid = [&Res](const QString& Why) {
        SetJson(Res, 400,
                QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_request")},
                            {QStringLiteral("error_description"), Why}});
    };
    // Held to the end, so code and refresh-token consumption and issuing happen as one step.
    std::lock_guard lock(FLock);
    // Default scope: returned for refresh grants, and for code grants whose approval carried no
    // scope.
    QString scope = QStringLiteral("tweet.read tweet.write users.read offline.access media.write");
    if (grant == QLatin1String("authorization_code")) {
        const auto it = FCodes.find(Field(fields, QStringLiteral("code")));
        if (it == FCodes.end())
            return invalid(QStringLiteral("Value passed for the authorization code was invalid."));
        const TCode code = it->second;
        FCodes.erase(it); // a code is good for one exchange, right or wrong
        // FNow() is compared with the stored expiry; the code was already erased, so a late
        // exchange cannot be retried.
        if (FNow() > code.Expires) return invalid(QStringLiteral("authorization code expired"));
        if (Field(fields, QStringLiteral("redirect_uri")) != code.RedirectURI ||
            Field(fields, QStringLiteral("client_id")) != code.ClientID)
            return invalid(QStringLiteral("redirect_uri or client_id does not match"));
        const QString verifier = Field(fields, QStringLiteral("code_verifier"));
        // A verifier of 42 or 129 characters is refused before hashing. Otherwise PkceChallenge
        // with the approved method must reproduce the stored challenge.
        if (verifier.size() < 43 || verifier.size() > 128 ||
            PkceChallenge(verifier, code.Method) != code.Challenge)
            return invalid(QStringLiteral("code_verifier does not match the challenge"));
        if (!code.Scope.isEmpty()) scope = code.Scope;
    } else if (grant == QLatin1String("refresh_token")) {
        // Only presence in the map matters; the bool value is never read.
        const auto it = FRefreshTokens.find(Field(fields, QStringLiteral("refresh_token")));
        if (it == FRefreshTokens.end())
            return invalid(QStringLiteral("Value passed for the token was invalid."));
        FRefreshTokens.erase(it); // refresh tokens rotate
        ++FRefreshes;
    } else {
        return invalid(QStringLiteral("unsupported grant_type"));
    }
    const QString access = RandomText(60, NonceAlphabet);
    const QString refresh = RandomText(60, NonceAlphabet);
    // Expiry is now plus TokenLifetimeSec, and the same seconds go out as expires_in.
    FBearers[access] = TToken{IncSecond(FNow(), FConfig.TokenLifetimeSec)};
    FRefreshTokens[refresh] = true;
    SetJson(Res, 200,
            QJsonObject{{QStringLiteral("token_type"), QStringLiteral("bearer")},
                        {QStringLiteral("expires_in"), FConfig.TokenLifetimeSec},
                        {QStringLiteral("access_token"), access},
                        {QStringLiteral("scope"), scope},
                        {QStringLiteral("refresh_token"), refresh}});
}

// Shared gate for the media, post and account routes. A missing token, an unknown one or one past
// its expiry all get the same 401.
bool TSimTwitter::CheckBearer(const httplib::Request& Req, httplib::Response& Res) {
    const QString bearer = BearerOf(Req);
    std::lock_guard lock(FLock);
    const auto it = FBearers.find(bearer);
    if (bearer.isEmpty() || it == FBearers.end() || FNow() > it->second.Expires) {
        Problem(Res, 401, QStringLiteral("Unauthorized"), QStringLiteral("Unauthorized"));
        return false;
    }
    return true;
}

// ---- media ----

void TSimTwitter::UploadOneShot(const httplib::Request& Req, httplib::Response& Res) {
    // Stores a completed image upload in one request. It is finalized at once with no processing
    // polls, so PostTweet can attach it right away.
    if (!CheckBearer(Req, Res)) return;
    if (!Req.has_file("media")) {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("media is required"));
        return;
    }
    const std::string data = Req.get_file_value("media").content;
    const QString type = Q(Req.get_file_value("media_type").content);
    // The limit is 5 MiB (5242880 bytes), inclusive; the type comes from the media_type multipart
    // field and must start with "image/".
    if (data.empty() || data.size() > 5u * 1024 * 1024 || !type.startsWith(QLatin1String("image/"))) {
        Problem(Res, 400, QStringLiteral("Invalid Request"),
                QStringLiteral("media too large or not an image"));
        return;
    }
    std::lock_guard lock(FLock);
    // Media and post ids come from one increasing counter, so within an instance no media id
    // equals a post id.
    const QString id = QString::number(FNextId++);
    TMedia media;
    // Segments stays 0, which a post records as a one-shot upload.
    media.TotalBytes = media.Received = static_cast<qint64>(data.size());
    media.Category = QStringLiteral("tweet_image");
    media.Type = type;
    media.Finalized = true;
    FMedia[id] = media;
    SetJson(Res, 200,
            QJsonObject{{QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("media_key"), QStringLiteral("3_") + id},
                                     {QStringLiteral("size"), static_cast<double>(data.size())},
                                     {QStringLiteral("expires_after_secs"), 86400}}}});
}

// Starts a chunked upload from a JSON body. A missing total_bytes reads as 0 and is refused, as is
// an unknown category or an empty type.
void TSimTwitter::UploadInit(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckBearer(Req, Res)) return;
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(Req.body)).object();
    TMedia media;
    media.TotalBytes = static_cast<qint64>(body.value(QStringLiteral("total_bytes")).toDouble());
    media.Category = body.value(QStringLiteral("media_category")).toString();
    media.Type = body.value(QStringLiteral("media_type")).toString();
    if (media.TotalBytes <= 0 || media.Type.isEmpty() ||
        !QStringList{QStringLiteral("tweet_image"), QStringLiteral("tweet_gif"),
                     QStringLiteral("tweet_video")}
             .contains(media.Category)) {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("invalid INIT"));
        return;
    }
    // Images need no STATUS polling; GIFs and videos must be polled ProcessingPolls times before
    // they can be posted.
    media.PollsLeft = media.Category == QLatin1String("tweet_image") ? 0 : FConfig.ProcessingPolls;
    std::lock_guard lock(FLock);
    const QString id = QString::number(FNextId++);
    FMedia[id] = media;
    SetJson(Res, 200,
            QJsonObject{
                {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id},
                                                     {QStringLiteral("media_key"), QStringLiteral("7_") + id},
                                                     {QStringLiteral("expires_after_secs"), 86400}}}});
}

// Segments must arrive in order: segment_index has to equal the count already received, and the
// media_id form field must repeat the id in the path.
void TSimTwitter::UploadAppend(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckBearer(Req, Res)) return;
    const QString id = Q(Req.matches[1]);
    const int index = Q(Req.get_file_value("segment_index").content).toInt();
    const std::string data = Req.get_file_value("media").content;
    std::lock_guard lock(FLock);
    const auto it = FMedia.find(id);
    // Each segment holds 1 byte to 4 MiB (4194304), and the running total may not exceed
    // TotalBytes. For 6000000 bytes, segment 0 of 4194304 and segment 1 of 1805696 fit; any
    // further byte is refused.
    if (it == FMedia.end() || it->second.Finalized || Q(Req.get_file_value("media_id").content) != id ||
        index != it->second.Segments || data.empty() || data.size() > 0x400000 ||
        it->second.Received + static_cast<qint64>(data.size()) > it->second.TotalBytes) {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("invalid APPEND segment"));
        return;
    }
    it->second.Received += static_cast<qint64>(data.size());
    ++it->second.Segments;
    SetJson(Res, 200,
            QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("expires_at"), 86400}}}});
}

// Finalizing requires exactly TotalBytes received; the pending processing_info appears only for
// media that still owes STATUS polls.
void TSimTwitter::UploadFinalize(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckBearer(Req, Res)) return;
    const QString id = Q(Req.matches[1]);
    std::lock_guard lock(FLock);
    const auto it = FMedia.find(id);
    if (it == FMedia.end() || it->second.Received != it->second.TotalBytes) {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("file size does not match"));
        return;
    }
    it->second.Finalized = true;
    QJsonObject data{{QStringLiteral("id"), id},
                     {QStringLiteral("media_key"), QStringLiteral("7_") + id},
                     {QStringLiteral("size"), static_cast<double>(it->second.TotalBytes)}};
    if (it->second.PollsLeft > 0)
        data.insert(QStringLiteral("processing_info"),
                    QJsonObject{{QStringLiteral("state"), QStringLiteral("pending")},
                                {QStringLiteral("check_after_secs"), FConfig.CheckAfterSecs}});
    SetJson(Res, 200, QJsonObject{{QStringLiteral("data"), data}});
}

// Each poll spends one of PollsLeft. With two polls left, the answers are in_progress,
// in_progress, then succeeded from the third poll on.
void TSimTwitter::UploadStatus(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckBearer(Req, Res)) return;
    if (Req.get_param_value("command") != "STATUS") {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("command must be STATUS"));
        return;
    }
    const QString id = Q(Req.get_param_value("media_id"));
    std::lock_guard lock(FLock);
    const auto it = FMedia.find(id);
    // Unfinalized chunked media counts as unknown here.
    if (it == FMedia.end() || !it->second.Finalized) {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("unknown media"));
        return;
    }
    QJsonObject info;
    if (it->second.PollsLeft > 0) {
        --it->second.PollsLeft;
        info = {{QStringLiteral("state"), QStringLiteral("in_progress")},
                {QStringLiteral("check_after_secs"), FConfig.CheckAfterSecs},
                {QStringLiteral("progress_percent"), 50}};
    } else {
        info = {{QStringLiteral("state"), QStringLiteral("succeeded")},
                {QStringLiteral("progress_percent"), 100}};
    }
    SetJson(Res, 200,
            QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id},
                                                             {QStringLiteral("processing_info"), info}}}});
}

// ---- posts ----

void TSimTwitter::SetRateHeaders(httplib::Response& Res) {
    // Must be called with FLock held, since it reads FPostedToday. The 15-minute reset and the
    // 24-hour reset are both based on the current clock.
    const long long reset = UnixSeconds(FNow()) + 86400;
    Res.set_header("x-rate-limit-limit", "100");
    // The window limit is 100 and the remainder is clamped at 0: after 17 posts it reads 83.
    Res.set_header("x-rate-limit-remaining", std::to_string(std::max(0, 100 - FPostedToday)));
    Res.set_header("x-rate-limit-reset", std::to_string(UnixSeconds(FNow()) + 900));
    Res.set_header("x-app-limit-24hour-limit", std::to_string(FConfig.DailyPostLimit));
    Res.set_header("x-app-limit-24hour-remaining",
                   std::to_string(std::max(0, FConfig.DailyPostLimit - FPostedToday)));
    Res.set_header("x-app-limit-24hour-reset", std::to_string(reset));
}

// Checks in this order: bearer, forced or daily 429, text, then media. A rejection before media
// checks stores nothing and uses no id.
void TSimTwitter::PostTweet(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckBearer(Req, Res)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(Req.body));
    const QString text = doc.object().value(QStringLiteral("text")).toString();
    std::lock_guard lock(FLock);
    // Refusals come before body validation, so even a malformed post uses up one forced 429.
    if (FRefuse429 > 0 || FPostedToday >= FConfig.DailyPostLimit) {
        if (FRefuse429 > 0) --FRefuse429;
        SetRateHeaders(Res);
        // Overrides the computed remainder so a forced refusal also reports the daily quota as
        // spent.
        Res.set_header("x-app-limit-24hour-remaining", "0");
        Problem(Res, 429, QStringLiteral("Too Many Requests"), QStringLiteral("Too Many Requests"));
        return;
    }
    // Text must be 1 to 4000 UTF-16 units; a body that is not a JSON object gives empty text.
    if (!doc.isObject() || text.isEmpty() || text.size() > 4000) {
        Problem(Res, 400, QStringLiteral("Invalid Request"), QStringLiteral("text is required"));
        return;
    }
    TSimPost post;
    post.Text = text;
    for (const QJsonValue id : doc.object()
                                   .value(QStringLiteral("media"))
                                   .toObject()
                                   .value(QStringLiteral("media_ids"))
                                   .toArray()) {
        const auto it = FMedia.find(id.toString());
        // Media must be finalized and polled to success; chunked GIF or video that has not reached
        // "succeeded" in STATUS is refused.
        if (it == FMedia.end() || !it->second.Finalized || it->second.PollsLeft > 0) {
            Problem(Res, 400, QStringLiteral("Invalid Request"),
                    QStringLiteral("media not ready: ") + id.toString());
            return;
        }
        // Category, size and segment count are taken from the first listed media item only.
        if (post.MediaIds.isEmpty()) {
            post.MediaCategory = it->second.Category;
            post.MediaBytes = it->second.TotalBytes;
            post.Segments = it->second.Segments;
        }
        post.MediaIds.append(id.toString());
    }
    post.Id = QString::number(FNextId++);
    FPosts.push_back(post);
    // Counts toward the daily limit and the x-rate-limit-remaining header on the next post.
    ++FPostedToday;
    SetRateHeaders(Res);
    SetJson(Res, 201,
            QJsonObject{{QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("id"), post.Id}, {QStringLiteral("text"), post.Text}}}});
}

// Returns the fixed simulated account whose id and screen name the OAuth 1.0a access token reply
// also uses.
void TSimTwitter::UsersMe(const httplib::Request& Req, httplib::Response& Res) {
    if (!CheckBearer(Req, Res)) return;
    SetJson(Res, 200,
            QJsonObject{{QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("id"), QStringLiteral("1867")},
                                     {QStringLiteral("name"), QStringLiteral("Tolvo Sim")},
                                     {QStringLiteral("username"), QStringLiteral("tolvo_sim")}}}});
}
