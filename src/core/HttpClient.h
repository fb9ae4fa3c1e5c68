#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <memory>

// Settings every new HTTP client starts with. The shell fills them from NetAccess.UserAgent and
// NetAccess.TimeOut; until then the defaults apply.
struct THttpSettings {
    QString UserAgent = QStringLiteral("Tolvo (Windows; v1.0)");
    // Connection time-out, and the longest a request or response may stall without moving a byte.
    int TimeOutMs = 20000;
};

// Any thread; guarded by one mutex.
void SetHttpSettings(const THttpSettings& Settings);
THttpSettings HttpSettings();

struct THttpResponse {
    // 0 when the transfer failed; Error then says why.
    int StatusCode = 0;
    // Decoded from gzip/deflate according to Content-Encoding.
    QByteArray Body;
    // Header lines of the last response (after redirects), in arrival order.
    QList<QPair<QByteArray, QByteArray>> Headers;
    QString Error;
    // The body (as sent or after inflating) was larger than the client's limit.
    bool TooLarge = false;

    // Value of the first header of that name (case-insensitive), or empty.
    QByteArray Header(const QByteArray& Name) const;
};

// One part of a multipart/form-data body. An empty FileName sends a plain field.
struct THttpPart {
    QByteArray Name;
    QByteArray Data;
    QString FileName;
    QByteArray ContentType;
};

// A blocking HTTP client on libcurl. One per thread: every call runs on the calling thread and the
// object is never shared. Cookies live in memory for the life of the client; redirects are followed
// (at most 10); the browser-like request headers are sent on every request.
class THTTPClient final {
public:
    explicit THTTPClient(const THttpSettings& Settings);
    ~THTTPClient();
    THTTPClient(const THTTPClient&) = delete;
    THTTPClient& operator=(const THTTPClient&) = delete;

    THttpResponse Get(const QString& URL);
    THttpResponse Head(const QString& URL);
    THttpResponse Post(const QString& URL, const QByteArray& Body, const QByteArray& ContentType);
    THttpResponse PostMultipart(const QString& URL, const QList<THttpPart>& Parts);

    // Sent with every following request; replaces a header of the same name (also the built-in
    // ones). An empty Value removes it. Returns false (and logs) for a name or value that would
    // break the request line, e.g. one containing CR or LF.
    bool SetHeader(const QByteArray& Name, const QByteArray& Value);

    // Limits of the following requests, set by the caller to fit what it fetches.
    // The largest body accepted, before and after inflating (default 256 MiB); a larger one fails
    // with TooLarge set.
    void SetMaxBodyBytes(qsizetype Bytes);
    // The longest a whole request may take, however steadily bytes arrive (0: no limit besides the
    // stall time-out).
    void SetDeadlineMs(int Ms);
    // A request in progress ends (as failed) soon after *Flag becomes true, or once AppTerminating is
    // set; nullptr: only AppTerminating. The flag must outlive the client.
    void SetAbortFlag(const std::atomic<bool>* Flag);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Undoes a Content-Encoding list (gzip, x-gzip, deflate; zlib-wrapped or raw) on Body in place.
// Unknown codings leave the body as received. Stops as soon as the output passes MaxBytes. Pure
// function, any thread.
enum class THttpDecode { Ok, Corrupt, TooLarge };
THttpDecode DecodeContentEncoding(const QByteArray& ContentEncoding, qsizetype MaxBytes, QByteArray& Body);

// A client with the current HttpSettings(); the caller owns it.
std::unique_ptr<THTTPClient> CreateHTTPClient();

// Worker threads; block for the whole request. GET with a fresh client: the body decoded with
// EncodingName (e.g. "UTF-8", "Shift_JIS", "EUC-JP") when the status is 200, else empty. An unknown
// encoding is logged and read as UTF-8. A failed transfer is logged as ltNetError.
QString GetDataFromSiteNormal(const QString& URL, const QString& EncodingName);
QString GetDataFromSiteNormal(const QString& URL);

// The raw body when the status is 200, else nullptr. A failed transfer is logged as ltNetError.
std::unique_ptr<QByteArray> GetDataFromSiteNormalStream(const QString& URL);

// The body decoded as an image; nullptr when there is none or it is not an image.
std::unique_ptr<QImage> GetBitmapFromSite(const QString& URL);
