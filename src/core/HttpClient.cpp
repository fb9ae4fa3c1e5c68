/*
 * Runs HTTP requests through libcurl and returns the status, headers and decoded body in a
 * THttpResponse. A THTTPClient owns one easy handle and one multi handle for its whole life;
 * Perform builds the header list and URL for each request, and Run drives the transfer in its own
 * poll loop so that a stall time-out, an overall deadline, a stop flag or the program's end can
 * cut it short. The curl callbacks share a TTransfer with Run, and the body is inflated afterwards
 * by Content-Encoding. Process-wide settings sit behind a mutex and are copied into each client
 * when it is made.
 */
#include "HttpClient.h"

#include "AppState.h"
#include "Log.h"

#include <QStringDecoder>

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>

namespace {

using THeaderList = QList<QPair<QByteArray, QByteArray>>;
using TSteadyClock = std::chrono::steady_clock;

// Nothing this program fetches comes near this; it keeps a hostile or broken server (or a
// compression bomb) from eating all memory. Callers that know what they fetch set a smaller limit.
constexpr qsizetype DefaultMaxBodyBytes = qsizetype(256) * 1024 * 1024;
constexpr int MaxRedirects = 10;
// While a request runs, a stop request or the program's end is noticed within this time.
constexpr int AbortCheckMs = 100;

using TInflate = THttpDecode;

// Each client copies these once when constructed, so a change reaches only clients created
// afterwards.
std::mutex SettingsLock;
THttpSettings Settings; // guarded by SettingsLock

std::once_flag CurlInitOnce;

// call_once runs the global initialisation exactly once, whichever thread creates the first
// client.
void EnsureCurlInit() {
    std::call_once(CurlInitOnce, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The request headers of every client. The backslash-t pairs are two plain characters each and go
// out exactly as written: the services we talk to have always received them that way.
THeaderList DefaultHeaders(const THttpSettings& S) {
    THeaderList list{
        {"Accept", "text/html\\tapplication/xhtml+xml\\tapplication/xml;q=0.9\\timage/webp\\timage/apng\\t*/"
                   "*;q=0.8\\tapplication/signed-exchange;v=b3;q=0.9"},
        {"Accept-Language", "ja\\ten-US;q=0.9\\ten;q=0.8"},
        // Set by hand (not through curl) so it goes out in exactly this form; we inflate ourselves.
        {"Accept-Encoding", "gzip deflate"},
    };
    // CR, LF and NUL become spaces so the agent stays one header line; an empty agent sends no
    // User-Agent of our own.
    QByteArray agent = S.UserAgent.toUtf8();
    agent.replace('\r', ' ').replace('\n', ' ').replace('\0', ' ');
    if (!agent.isEmpty()) list.append({"User-Agent", agent});
    return list;
}

// Rejects colons, spaces, control characters, DEL and every non-ASCII byte: "X-Token" passes, "X
// Token" and "X:Y" do not.
bool ValidHeaderName(const QByteArray& Name) {
    if (Name.isEmpty()) return false;
    return std::none_of(Name.begin(), Name.end(), [](char c) {
        return c == ':' || static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f;
    });
}

// Only line breaks and NUL are refused; an empty value passes, and SetHeader treats it as removal.
bool ValidHeaderValue(const QByteArray& Value) {
    return !Value.contains('\r') && !Value.contains('\n') && !Value.contains('\0');
}

// Curl wants ASCII: Japanese search words and stray spaces are percent-encoded, everything else
// (including existing escapes that a signature may cover) is passed through untouched.
QByteArray EncodeURL(const QString& URL) {
    static const char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    // Works on the trimmed UTF-8 bytes, so outer spaces vanish and inner ones are encoded: " a b"
    // becomes "a%20b", "é" (C3 A9) becomes "%C3%A9", and an existing "%20" stays as it is.
    for (const char c : URL.trimmed().toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) {
            out += '%';
            out += Hex[u >> 4];
            out += Hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Inflates a zlib-wrapped or gzip stream (WindowBits 15 + 32 detects which) or a raw deflate
// stream (WindowBits -15). Concatenated gzip members are joined. Stops as soon as the output passes
// MaxBytes.
TInflate Inflate(const QByteArray& In, int WindowBits, qsizetype MaxBytes, QByteArray& Out) {
    z_stream zs{};
    if (inflateInit2(&zs, WindowBits) != Z_OK) return TInflate::Corrupt;
    Out.clear();
    // zlib's input pointer is not const, but inflate only reads through it.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
    zs.avail_in = static_cast<uInt>(In.size());
    TInflate result = TInflate::Corrupt;
    char chunk[64 * 1024];
    while (true) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof(chunk);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof(chunk) - zs.avail_out);
        // Checked before appending, so Out never passes MaxBytes: with MaxBytes 100000, Out at
        // 90000 and a 20000-byte chunk, the stream is abandoned as TooLarge.
        if (Out.size() + produced > MaxBytes) {
            result = TInflate::TooLarge;
            break;
        }
        Out.append(chunk, produced);
        if (rc == Z_STREAM_END) {
            // Remaining input starting with the gzip magic bytes is another member; anything else
            // after the end is ignored and counts as success.
            const bool nextMember = zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b;
            if (!nextMember) {
                result = TInflate::Ok;
                break;
            }
            // Reset keeps the window bits, so the next member is again auto-detected.
            inflateReset(&zs);
            continue;
        }
        if (rc != Z_OK) break; // Z_BUF_ERROR here means the input ended early
    }
    inflateEnd(&zs);
    // Callers get either the complete output or nothing.
    if (result != TInflate::Ok) Out.clear();
    return result;
}

TInflate InflateAny(const QByteArray& In, qsizetype MaxBytes, QByteArray& Out) {
    // Servers label both zlib-wrapped and raw streams "deflate" (and the odd one sends zlib as
    // "gzip"), so the header decides, with raw deflate as the last resort.
    const TInflate wrapped = Inflate(In, 15 + 32, MaxBytes, Out);
    // A TooLarge from the first try is returned as is; only Corrupt falls back to raw deflate.
    if (wrapped != TInflate::Corrupt) return wrapped;
    return Inflate(In, -15, MaxBytes, Out);
}

} // namespace

THttpDecode DecodeContentEncoding(const QByteArray& ContentEncoding, qsizetype MaxBytes, QByteArray& Body) {
    const QList<QByteArray> codings = ContentEncoding.split(',');
    // Codings are listed in the order applied, so they are undone from the last back: "gzip,
    // identity" skips identity, then gunzips. An unknown coding such as "br" stops and reports Ok
    // with Body as decoded so far; a failed step returns its result and leaves Body as it was
    // before that step.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        const QByteArray coding = it->trimmed().toLower();
        if (coding.isEmpty() || coding == "identity") continue;
        if (coding != "gzip" && coding != "x-gzip" && coding != "deflate") return TInflate::Ok;
        QByteArray out;
        const TInflate result = InflateAny(Body, MaxBytes, out);
        if (result != TInflate::Ok) return result;
        Body = std::move(out);
    }
    return TInflate::Ok;
}

namespace {

// State of one request, shared with the curl callbacks.
struct TTransfer {
    QByteArray Body;
    THeaderList Headers;
    // Run copies the client's limit here before the transfer starts.
    qsizetype MaxBody = DefaultMaxBodyBytes;
    // Lets Run report the size limit instead of curl's write error.
    bool TooLarge = false;
    curl_off_t LastDown = 0;
    curl_off_t LastUp = 0;
    // Refreshed by every callback that sees data; Run measures the stall time-out from it.
    TSteadyClock::time_point LastActivity = TSteadyClock::now();
};

// Returning fewer bytes than offered makes curl abort the transfer. With MaxBody 1000, Body at 900
// and a 200-byte chunk it aborts with TooLarge set; a failed allocation also aborts, without the
// flag.
size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
    auto& t = *static_cast<TTransfer*>(User);
    const size_t n = Size * Count;
    t.LastActivity = TSteadyClock::now();
    if (t.Body.size() + qsizetype(n) > t.MaxBody) {
        t.TooLarge = true;
        return 0;
    }
    try {
        t.Body.append(Data, qsizetype(n));
    } catch (const std::exception&) {
        return 0;
    }
    return n;
}

size_t WriteHeader(char* Data, size_t Size, size_t Count, void* User) {
    auto& t = *static_cast<TTransfer*>(User);
    const size_t n = Size * Count;
    t.LastActivity = TSteadyClock::now();
    try {
        // curl passes one line at a time, status line included; trimming strips its CR LF.
        const QByteArray line = QByteArray(Data, qsizetype(n)).trimmed();
        if (line.startsWith("HTTP/")) {
            // A new response (after a redirect or a 100 Continue): only the last one counts.
            t.Headers.clear();
            t.Body.clear();
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            t.Headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    } catch (const std::exception&) {
        return 0;
    }
    return n;
}

// curl calls this periodically even when nothing moves, so only a changed counter counts as
// activity; otherwise an idle connection would never look stalled.
int Progress(void* User, curl_off_t, curl_off_t DownNow, curl_off_t, curl_off_t UpNow) {
    auto& t = *static_cast<TTransfer*>(User);
    if (DownNow != t.LastDown || UpNow != t.LastUp) {
        t.LastDown = DownNow;
        t.LastUp = UpNow;
        t.LastActivity = TSteadyClock::now();
    }
    return 0;
}

THttpResponse Failure(const QString& Error) {
    THttpResponse r;
    r.Error = Error;
    return r;
}

THttpResponse TooLargeFailure(qsizetype Limit) {
    THttpResponse r = Failure(QStringLiteral("Response body too large (more than %1 bytes)").arg(Limit));
    r.TooLarge = true;
    return r;
}

} // namespace

void SetHttpSettings(const THttpSettings& S) {
    std::lock_guard lock(SettingsLock);
    Settings = S;
}

THttpSettings HttpSettings() {
    std::lock_guard lock(SettingsLock);
    return Settings;
}

// First header of that name, compared case-insensitively; empty when absent, which cannot be told
// from an empty value.
QByteArray THttpResponse::Header(const QByteArray& Name) const {
    for (const auto& [name, value] : Headers)
        if (name.compare(Name, Qt::CaseInsensitive) == 0) return value;
    return QByteArray();
}

struct THTTPClient::TImpl {
    // One easy handle serves every request, so cookies and open connections carry over between
    // them; Multi only serves Run's loop.
    CURL* Easy = nullptr;
    CURLM* Multi = nullptr;
    // Both Run's stall limit and curl's connect time-out.
    int TimeOutMs = 20000;
    qsizetype MaxBodyBytes = DefaultMaxBodyBytes;
    int DeadlineMs = 0;
    // Not owned; must outlive every request made while it is set.
    const std::atomic<bool>* Abort = nullptr;
    THeaderList RequestHeaders;
    char ErrorText[CURL_ERROR_SIZE] = {};

    using TSetup = std::function<void(CURL*)>;
    THttpResponse Perform(const QString& URL, const THeaderList& Extra, const TSetup& Setup);
    THttpResponse Run(TTransfer& T);
};

THTTPClient::THTTPClient(const THttpSettings& S)
    : FImpl(std::make_unique<TImpl>()) {
    EnsureCurlInit();
    // A non-positive time-out falls back to the THttpSettings default.
    FImpl->TimeOutMs = S.TimeOutMs > 0 ? S.TimeOutMs : THttpSettings().TimeOutMs;
    FImpl->RequestHeaders = DefaultHeaders(S);
    FImpl->Easy = curl_easy_init();
    FImpl->Multi = curl_multi_init();
    CURL* e = FImpl->Easy;
    // Without a handle the options are skipped and every later request fails in Perform or
    // PostMultipart.
    if (!e) return;
    // Keeps curl from using signals for its time-outs, which matters with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, FImpl->ErrorText);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, long(MaxRedirects));
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, ""); // the in-memory cookie engine
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(FImpl->TimeOutMs));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WriteHeader);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Progress);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
}

THTTPClient::~THTTPClient() {
    if (FImpl->Easy) curl_easy_cleanup(FImpl->Easy);
    if (FImpl->Multi) curl_multi_cleanup(FImpl->Multi);
}

bool THTTPClient::SetHeader(const QByteArray& Name, const QByteArray& Value) {
    if (!ValidHeaderName(Name) || !ValidHeaderValue(Value)) {
        AddLog(TLogType::ltError, QStringLiteral("THTTPClient.SetHeader"),
               QStringLiteral("Invalid header refused: ") + QString::fromUtf8(Name.left(64)));
        return false;
    }
    auto& list = FImpl->RequestHeaders;
    // An earlier header of that name, in any case, is replaced; an empty Value only removes it, so
    // SetHeader("user-agent", "") drops the default User-Agent.
    list.removeIf([&](const auto& h) { return h.first.compare(Name, Qt::CaseInsensitive) == 0; });
    if (!Value.isEmpty()) list.append({Name, Value});
    return true;
}

void THTTPClient::SetMaxBodyBytes(qsizetype Bytes) {
    // Applies to the received body and again to its decoded form; 0 or less restores the default.
    FImpl->MaxBodyBytes = Bytes > 0 ? Bytes : DefaultMaxBodyBytes;
}

void THTTPClient::SetDeadlineMs(int Ms) {
    FImpl->DeadlineMs = std::max(0, Ms);
}

void THTTPClient::SetAbortFlag(const std::atomic<bool>* Flag) {
    FImpl->Abort = Flag;
}

THttpResponse THTTPClient::Get(const QString& URL) {
    return FImpl->Perform(URL, {}, [](CURL*) {});
}

THttpResponse THTTPClient::Head(const QString& URL) {
    return FImpl->Perform(URL, {}, [](CURL* e) { curl_easy_setopt(e, CURLOPT_NOBODY, 1L); });
}

THttpResponse THTTPClient::Post(const QString& URL, const QByteArray& Body, const QByteArray& ContentType) {
    // An Expect with no value stops curl from adding "Expect: 100-continue" and waiting for the
    // server's go-ahead.
    THeaderList extra{{"Expect", QByteArray()}};
    if (!ContentType.isEmpty()) {
        if (!ValidHeaderValue(ContentType)) return Failure(QStringLiteral("Invalid content type"));
        extra.append({"Content-Type", ContentType});
    }
    return FImpl->Perform(URL, extra, [&](CURL* e) {
        // POSTFIELDS does not copy, but Body outlives the request because Perform runs the setup
        // and the whole transfer before returning; the explicit size lets the body hold NUL bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, Body.constData());
    });
}

THttpResponse THTTPClient::PostMultipart(const QString& URL, const QList<THttpPart>& Parts) {
    if (!FImpl->Easy) return Failure(QStringLiteral("Could not create an HTTP handle"));
    // The mime tree is built per call; curl copies names, data and file names, so the temporary
    // UTF-8 file name may go at once.
    curl_mime* mime = curl_mime_init(FImpl->Easy);
    if (!mime) return Failure(QStringLiteral("Could not create a multipart body"));
    for (const THttpPart& p : Parts) {
        curl_mimepart* part = curl_mime_addpart(mime);
        curl_mime_name(part, p.Name.constData());
        curl_mime_data(part, p.Data.constData(), size_t(p.Data.size()));
        if (!p.FileName.isEmpty()) curl_mime_filename(part, p.FileName.toUtf8().constData());
        if (!p.ContentType.isEmpty()) curl_mime_type(part, p.ContentType.constData());
    }
    THttpResponse r = FImpl->Perform(URL, {{"Expect", QByteArray()}},
                                     [mime](CURL* e) { curl_easy_setopt(e, CURLOPT_MIMEPOST, mime); });
    curl_mime_free(mime);
    return r;
}

THttpResponse THTTPClient::TImpl::Perform(const QString& URL, const THeaderList& Extra, const TSetup& Setup) {
    if (!Easy || !Multi) return Failure(QStringLiteral("Could not create an HTTP handle"));
    curl_slist* headers = nullptr;
    try {
        // Defaults that Extra names again, in any case, are skipped so Extra wins: Post's
        // Content-Type replaces a default of that name.
        for (const auto& header : RequestHeaders) {
            // (A named variable, not a structured binding: clang 14 cannot capture those.)
            const QByteArray& name = header.first;
            const bool overridden = std::any_of(Extra.begin(), Extra.end(), [&](const auto& x) {
                return x.first.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (!overridden) headers = curl_slist_append(headers, (name + ": " + header.second).constData());
        }
        // An empty value makes curl drop a header it would add by itself (e.g. Expect).
        for (const auto& [name, value] : Extra)
            headers =
                curl_slist_append(headers, (value.isEmpty() ? name + ":" : name + ": " + value).constData());

        const QByteArray url = EncodeURL(URL);
        curl_easy_setopt(Easy, CURLOPT_URL, url.constData());
        // The list must stay allocated until Run returns; it is detached from the handle before
        // being freed, on success and on exception, so the handle never points at freed memory.
        curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, headers);
        // The handle keeps the last request's method; every request starts again from a plain GET.
        curl_easy_setopt(Easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
        // Setup runs last so a POST, HEAD or multipart option overrides the reset just made.
        Setup(Easy);

        TTransfer t;
        THttpResponse r = Run(t);
        curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return r;
    } catch (const std::exception& e) {
        curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, nullptr);
        curl_slist_free_all(headers);
        return Failure(QString::fromLocal8Bit(e.what()));
    }
}

THttpResponse THTTPClient::TImpl::Run(TTransfer& T) {
    // Cleared so a message from an earlier request is not reported for this one.
    ErrorText[0] = '\0';
    T.MaxBody = MaxBodyBytes;
    curl_easy_setopt(Easy, CURLOPT_WRITEDATA, &T);
    curl_easy_setopt(Easy, CURLOPT_HEADERDATA, &T);
    curl_easy_setopt(Easy, CURLOPT_XFERINFODATA, &T);
    // Added for each request and removed below, so the easy handle is free for the next one.
    if (curl_multi_add_handle(Multi, Easy) != CURLM_OK)
        return Failure(QStringLiteral("Could not start the request"));

    // Our own loop instead of curl_easy_perform: the stall time-out must be exact to the
    // millisecond (curl's low-speed limit only counts whole seconds), a server trickling one byte
    // at a time must not hold the caller beyond its deadline, and a stop request must end the wait.
    const TSteadyClock::time_point start = TSteadyClock::now();
    bool stalled = false;
    bool overdue = false;
    bool aborted = false;
    CURLMcode multiError = CURLM_OK;
    int running = 1;
    while (true) {
        multiError = curl_multi_perform(Multi, &running);
        if (multiError != CURLM_OK || running == 0) break;
        if (AppTerminating || (Abort && *Abort)) {
            aborted = true;
            break;
        }
        const TSteadyClock::time_point now = TSteadyClock::now();
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - T.LastActivity).count();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        if (idle >= TimeOutMs) {
            stalled = true;
            break;
        }
        if (DeadlineMs > 0 && elapsed >= DeadlineMs) {
            overdue = true;
            break;
        }
        // Waits for the nearest of the stall limit, the check interval and the deadline: 19950 ms
        // idle with TimeOutMs 20000 waits 50 ms; 4990 ms elapsed with a 5000 ms deadline waits 10
        // ms. The 1 ms floor keeps the loop from spinning on a zero wait.
        long long waitMs = std::min<long long>(TimeOutMs - idle, AbortCheckMs);
        if (DeadlineMs > 0) waitMs = std::min<long long>(waitMs, DeadlineMs - elapsed);
        // Returns early on socket activity or when curl's own timers (connect time-out) fall due.
        curl_multi_poll(Multi, nullptr, 0, int(std::max<long long>(waitMs, 1)), nullptr);
    }
    CURLcode result = CURLE_OK;
    int queued = 0;
    // The finished handle's result is the transfer's outcome.
    while (CURLMsg* msg = curl_multi_info_read(Multi, &queued))
        if (msg->msg == CURLMSG_DONE) result = msg->data.result;
    curl_multi_remove_handle(Multi, Easy);

    if (aborted) return Failure(QStringLiteral("Aborted: the request was stopped"));
    if (stalled)
        return Failure(QStringLiteral("Timed out: nothing sent or received for %1 ms").arg(TimeOutMs));
    if (overdue) return Failure(QStringLiteral("Timed out: no complete answer within %1 ms").arg(DeadlineMs));
    if (multiError != CURLM_OK) return Failure(QString::fromUtf8(curl_multi_strerror(multiError)));
    // Tested before curl's result, because WriteBody's refusal surfaces there as a write error.
    if (T.TooLarge) return TooLargeFailure(MaxBodyBytes);
    if (result != CURLE_OK)
        return Failure(ErrorText[0] ? QString::fromUtf8(ErrorText)
                                    : QString::fromUtf8(curl_easy_strerror(result)));

    THttpResponse r;
    long code = 0;
    // The status of the last response in a redirect chain, matching the headers WriteHeader kept.
    curl_easy_getinfo(Easy, CURLINFO_RESPONSE_CODE, &code);
    r.StatusCode = int(code);
    r.Headers = std::move(T.Headers);
    r.Body = std::move(T.Body);
    // An empty body, as from HEAD or a 204, skips Content-Encoding entirely.
    if (r.Body.isEmpty()) return r;
    switch (DecodeContentEncoding(r.Header("Content-Encoding"), MaxBodyBytes, r.Body)) {
    case TInflate::Ok:
        return r;
    case TInflate::TooLarge:
        return TooLargeFailure(MaxBodyBytes);
    case TInflate::Corrupt:
        break;
    }
    return Failure(QStringLiteral("Corrupt compressed body (Content-Encoding: %1)")
                       .arg(QString::fromLatin1(r.Header("Content-Encoding"))));
}

std::unique_ptr<THTTPClient> CreateHTTPClient() {
    // A fresh client per call, so callers share no cookies or connections.
    return std::make_unique<THTTPClient>(HttpSettings());
}

QString GetDataFromSiteNormal(const QString& URL, const QString& EncodingName) {
    const QString source = QStringLiteral("(CommonUnit)GetDataFromSiteNormal-Encoding(") + URL + u')';
    try {
        QStringDecoder decoder(EncodingName.toLatin1().constData());
        if (!decoder.isValid()) {
            AddLog(TLogType::ltError, source,
                   QStringLiteral("Unknown text encoding \"%1\"; read as UTF-8").arg(EncodingName));
            decoder = QStringDecoder(QStringDecoder::Utf8);
        }
        const THttpResponse r = CreateHTTPClient()->Get(URL);
        if (!r.Error.isEmpty()) {
            AddLog(TLogType::ltNetError, source, r.Error);
            return QString();
        }
        // A non-200 status gives an empty string without a log entry; only transport errors and
        // exceptions are logged.
        if (r.StatusCode != 200) return QString();
        return decoder.decode(r.Body);
    } catch (const std::exception& e) {
        AddLog(TLogType::ltNetError, source, QString::fromLocal8Bit(e.what()));
        return QString();
    }
}

QString GetDataFromSiteNormal(const QString& URL) {
    return GetDataFromSiteNormal(URL, QStringLiteral("UTF-8"));
}

std::unique_ptr<QByteArray> GetDataFromSiteNormalStream(const QString& URL) {
    const QString source = QStringLiteral("(CommonUnit)GetDataFromSiteNormal(") + URL + u')';
    try {
        THttpResponse r = CreateHTTPClient()->Get(URL);
        if (!r.Error.isEmpty()) {
            AddLog(TLogType::ltNetError, source, r.Error);
            return nullptr;
        }
        // Non-200 gives nullptr, but a 200 with an empty body gives an empty array.
        if (r.StatusCode != 200) return nullptr;
        return std::make_unique<QByteArray>(std::move(r.Body));
    } catch (const std::exception& e) {
        AddLog(TLogType::ltNetError, source, QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
}

std::unique_ptr<QImage> GetBitmapFromSite(const QString& URL) {
    try {
        const std::unique_ptr<QByteArray> data = GetDataFromSiteNormalStream(URL);
        // A failed fetch, an empty body or undecodable data all give nullptr; a decoding failure
        // is not logged.
        if (!data || data->isEmpty()) return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(*data)) return nullptr;
        return image;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("(CommonUnit)GetBitmapFromSite"), QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
}
