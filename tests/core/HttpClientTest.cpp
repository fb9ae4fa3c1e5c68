/*
 * Runs the HTTP client and its fetch helpers against a cpp-httplib server on a loopback port,
 * started afresh for each test. Tests register handlers on TLocalServer, fetch through
 * CreateHTTPClient or the GetDataFromSite helpers, and check status, body, error text and the
 * NetError and TolvoError logs. The fixture saves the process-wide HTTP settings in SetUp, resets
 * them to defaults, and restores them in TearDown after the server is destroyed, so SetTimeOut and
 * user-agent changes stay within one test. Handlers that must block call WaitForRelease, which
 * returns once the server's destructor sets FReleased, so stop() and the join can finish.
 */
#include "core/HttpClient.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStringEncoder>

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

// What the server saw of the last request.
struct TSeenRequest {
    std::string Method;
    std::string Path;
    httplib::Headers Headers;
    std::string Body;
    // Multipart parts copied out of the request's name-keyed map by Record, in the map's order.
    httplib::MultipartFormDataItems Files;

    // The value of a header sent exactly once, else a marker naming how often it came.
    std::string Header(const std::string& Name) const {
        // A missing header gives "<sent 0 times>" and a repeated one "<sent 2 times>", so either
        // fails a value comparison and shows why.
        const size_t n = Headers.count(Name);
        return n == 1 ? Headers.find(Name)->second : "<sent " + std::to_string(n) + " times>";
    }
};

// A cpp-httplib server on a free loopback port, run in its own thread for one test. Its bodies are
// sent as application/octet-stream because the library gzips text types on its own whenever the
// request accepts gzip, and the tests want to choose the encoding themselves.
class TLocalServer {
public:
    // bind_to_any_port returns the chosen port, or a value not above 0 on failure, in which case
    // the wait loop is skipped. Otherwise the constructor waits up to 5000 one-millisecond sleeps
    // for the accept loop.
    TLocalServer() {
        // Idle kept-alive connections are closed after 1 s.
        FServer.set_keep_alive_timeout(1);
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // stop() is a no-op until the accept loop runs, so a quick test could otherwise hang in
        // the destructor.
        for (int i = 0; i < 5000 && FPort > 0 && !FServer.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // FReleased is set under the lock before notify_all, so a handler in WaitForRelease either
    // sees it before waiting or is woken. Blocked handlers are released before stop(), so the
    // server threads can end and the join returns.
    ~TLocalServer() {
        {
            std::lock_guard lock(FLock);
            FReleased = true;
        }
        FRelease.notify_all();
        FServer.stop();
        FThread.join();
    }

    httplib::Server& Server() { return FServer; }
    QString Url(const QString& Path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(Path);
    }
    // Handlers call this to let the test see what arrived.
    void Record(const httplib::Request& Req) {
        std::lock_guard lock(FLock);
        httplib::MultipartFormDataItems files;
        for (const auto& [name, file] : Req.files)
            files.push_back(file);
        // Each call overwrites the last, so Seen shows only the most recent request.
        FSeen = {Req.method, Req.path, Req.headers, Req.body, files};
    }
    TSeenRequest Seen() {
        std::lock_guard lock(FLock);
        return FSeen;
    }
    // For handlers that must outlast a client's time-out: returns when the server shuts down.
    void WaitForRelease() {
        std::unique_lock lock(FLock);
        // The predicate rechecks FReleased after each wakeup. The 30 s limit bounds how long a
        // handler can hold a server thread.
        FRelease.wait_for(lock, std::chrono::seconds(30), [this] { return FReleased; });
    }

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FRelease;
    bool FReleased = false; // guarded by FLock
    TSeenRequest FSeen;     // guarded by FLock
};

// Deflates In in one call. WindowBits picks the wrapper: 15 gives zlib, 15 + 16 = 31 gzip, and -15
// raw deflate. The buffer is deflateBound plus 32 bytes so Z_FINISH completes in one deflate call,
// and it is then cut to total_out.
std::string Compress(const QByteArray& In, int WindowBits) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, WindowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&zs, uLong(In.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
    zs.avail_in = uInt(In.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

std::string ToStd(const QByteArray& B) {
    return B.toStdString();
}

// A port nothing listens on: bound once by the kernel's choice, then released.
int RefusingPort() { return FreeLoopbackPort(SOCK_STREAM); }

// Non-ASCII text repeated 200 times, so a wrong charset or a lost part of a compressed body
// changes the result.
const QString JapaneseText =
    QStringLiteral("緊急地震速報（警報）強い揺れに警戒してください。震度５弱 ").repeated(200);

class HttpClientTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        FSavedSettings = HttpSettings();
        SetHttpSettings(THttpSettings());
        FServer = std::make_unique<TLocalServer>();
    }
    void TearDown() override {
        FServer.reset();
        SetHttpSettings(FSavedSettings);
        TTolvoTest::TearDown();
    }
    void SetTimeOut(int Ms) {
        THttpSettings s = HttpSettings();
        s.TimeOutMs = Ms;
        SetHttpSettings(s);
    }

    std::unique_ptr<TLocalServer> FServer;
    THttpSettings FSavedSettings;
};

// The body is inflated according to Content-Encoding alone, whatever its case: gzip, x-gzip,
// zlib-wrapped and raw deflate, and two gzip members one after the other. identity and no header
// pass the bytes through.
TEST_F(HttpClientTest, CompressedBodiesAreInflatedByContentEncoding) {
    const QByteArray plain = JapaneseText.toUtf8();
    const struct {
        const char* Name;
        const char* Coding; // Content-Encoding sent, nullptr for none
        std::string Body;
    } cases[] = {
        {"gzip", "gzip", Compress(plain, 15 + 16)},
        {"x-gzip", "x-gzip", Compress(plain, 15 + 16)},
        {"deflate zlib-wrapped", "deflate", Compress(plain, 15)},
        {"deflate raw", "deflate", Compress(plain, -15)},
        {"upper case label", "GZIP", Compress(plain, 15 + 16)},
        {"two gzip members", "gzip", Compress(plain.left(300), 31) + Compress(plain.mid(300), 31)},
        {"identity", "identity", ToStd(plain)},
        {"no encoding", nullptr, ToStd(plain)},
    };
    // The handlers capture c by reference into cases, which lives until the test ends, after all
    // requests.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        FServer->Server().Get("/enc/" + std::to_string(i),
                              [&c](const httplib::Request&, httplib::Response& res) {
                                  if (c.Coding) res.set_header("Content-Encoding", c.Coding);
                                  res.set_content(c.Body, "application/octet-stream");
                              });
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(GetDataFromSiteNormal(FServer->Url(QStringLiteral("/enc/%1").arg(i))), JapaneseText);
    }
    EXPECT_TRUE(ReadLog(QStringLiteral("NetError.log")).isEmpty());
}

// A truncated gzip stream, or a body labelled gzip that is not compressed, gives status 0, an
// empty body and an error, not the raw bytes.
TEST_F(HttpClientTest, CorruptCompressedBodyIsAFailedTransfer) {
    const std::string gzip = Compress(JapaneseText.toUtf8(), 31);
    const struct {
        const char* Name;
        std::string Body;
    } cases[] = {
        {"truncated", gzip.substr(0, gzip.size() / 2)},
        {"not compressed at all", "plain text, labelled gzip"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        FServer->Server().Get("/bad/" + std::to_string(i),
                              [&c](const httplib::Request&, httplib::Response& res) {
                                  res.set_header("Content-Encoding", "gzip");
                                  res.set_content(c.Body, "application/octet-stream");
                              });
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const THttpResponse r = CreateHTTPClient()->Get(FServer->Url(QStringLiteral("/bad/%1").arg(i)));
        EXPECT_EQ(r.StatusCode, 0);
        EXPECT_TRUE(r.Body.isEmpty());
        EXPECT_FALSE(r.Error.isEmpty());
    }
}

// /r/n redirects to /r/n-1 until n is 0. Ten redirects are followed to the final body; an eleventh
// gives status 0, no body and an error.
TEST_F(HttpClientTest, FollowsTenRedirectsButNotEleven) {
    FServer->Server().Get(R"(/r/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const int left = std::stoi(req.matches[1]);
        if (left > 0)
            res.set_redirect("/r/" + std::to_string(left - 1));
        else
            res.set_content("end", "application/octet-stream");
    });
    const struct {
        int Redirects;
        int Status;
        const char* Body;
    } cases[] = {{0, 200, "end"}, {10, 200, "end"}, {11, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Redirects);
        const THttpResponse r =
            CreateHTTPClient()->Get(FServer->Url(QStringLiteral("/r/%1").arg(c.Redirects)));
        EXPECT_EQ(r.StatusCode, c.Status);
        EXPECT_EQ(r.Body, QByteArray(c.Body));
        EXPECT_EQ(r.Error.isEmpty(), c.Status != 0) << r.Error.toStdString();
    }
}

// With a 300 ms time-out and a handler that blocks until the server shuts down, both the client
// and GetDataFromSiteNormal give up. The helper's NetError line starts with the time stamp and the
// Encoding form of its source.
TEST_F(HttpClientTest, StalledResponseTimesOut) {
    TLocalServer* server = FServer.get();
    FServer->Server().Get("/stall", [server](const httplib::Request&, httplib::Response& res) {
        server->WaitForRelease();
        res.set_content("late", "application/octet-stream");
    });
    SetTimeOut(300);
    const THttpResponse r = CreateHTTPClient()->Get(FServer->Url(QStringLiteral("/stall")));
    EXPECT_EQ(r.StatusCode, 0);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_TRUE(GetDataFromSiteNormal(FServer->Url(QStringLiteral("/stall"))).isEmpty());
    EXPECT_TRUE(
        ReadLog(QStringLiteral("NetError.log"))
            .startsWith(QStringLiteral("2026/12/13 12:00:00-(CommonUnit)GetDataFromSiteNormal-Encoding(")));
}

// The pieces take 500 ms in all against a 250 ms time-out, and each gap is 50 ms. The time-out
// applies to each silence, so all 100 bytes arrive with status 200.
TEST_F(HttpClientTest, TimeOutLimitsStallsNotTheWholeTransfer) {
    // Ten pieces 50 ms apart: twice the time-out in total, but never silent for long.
    FServer->Server().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                sink.write("0123456789", 10);
            }
            sink.done();
            return true;
        });
    });
    SetTimeOut(250);
    const THttpResponse r = CreateHTTPClient()->Get(FServer->Url(QStringLiteral("/trickle")));
    EXPECT_EQ(r.StatusCode, 200) << r.Error.toStdString();
    EXPECT_EQ(r.Body, QByteArray("0123456789").repeated(10));
}

// A server that never stops trickling: the stall time-out alone would wait for ever.
TEST_F(HttpClientTest, DeadlineEndsATransferThatKeepsTrickling) {
    // Each call writes one byte after 20 ms and returns whether the write worked, so the provider
    // stops once the client hangs up. The 250 ms stall limit is not reached.
    FServer->Server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return sink.write("x", 1);
        });
    });
    SetTimeOut(250);
    const std::unique_ptr<THTTPClient> client = CreateHTTPClient();
    // The deadline caps the whole transfer at 400 ms, and the error text names that figure.
    client->SetDeadlineMs(400);
    const THttpResponse r = client->Get(FServer->Url(QStringLiteral("/endless")));
    EXPECT_EQ(r.StatusCode, 0);
    EXPECT_TRUE(r.Error.contains(QStringLiteral("no complete answer within 400 ms"))) << r.Error.toStdString();
}

// The flag is raised by the server once the request is there, so the client is inside its transfer;
// without the abort it would wait out its 20 s stall time-out and say so.
TEST_F(HttpClientTest, AbortFlagEndsARequestInProgress) {
    // stop is atomic because the server thread writes it while the client's thread reads it
    // through the pointer.
    std::atomic<bool> stop{false};
    TLocalServer* server = FServer.get();
    FServer->Server().Get("/stall", [server, &stop](const httplib::Request&, httplib::Response& res) {
        stop = true;
        server->WaitForRelease();
        res.set_content("late", "application/octet-stream");
    });
    const std::unique_ptr<THTTPClient> client = CreateHTTPClient();
    // The client keeps the pointer, so stop must outlive the Get call.
    client->SetAbortFlag(&stop);
    const THttpResponse r = client->Get(FServer->Url(QStringLiteral("/stall")));
    EXPECT_EQ(r.StatusCode, 0);
    EXPECT_TRUE(r.Error.startsWith(QStringLiteral("Aborted"))) << r.Error.toStdString();
}

// Each caller caps what it fetches; too much is reported as such, plain or inflated, and inflating
// stops at the cap instead of building the whole bomb first.
TEST_F(HttpClientTest, BodiesBeyondTheCallersCapAreTooLarge) {
    // 5 MiB of zeros gzip down to a few kilobytes. With a 1 MiB cap both the inflated bomb and the
    // plain 2 MiB body are too large. The default cap admits the 5 MiB bomb, and a 4 MiB cap
    // admits the plain body.
    const QByteArray zeros(5 * 1024 * 1024, '\0');
    const std::string bomb = Compress(zeros, 31);
    const std::string plain(2 * 1024 * 1024, 'x');
    FServer->Server().Get("/bomb", [&bomb](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(bomb, "application/octet-stream");
    });
    FServer->Server().Get("/plain", [&plain](const httplib::Request&, httplib::Response& res) {
        res.set_content(plain, "application/octet-stream");
    });
    const struct {
        const char* Path;
        qsizetype Cap; // 0: the default
        bool TooLarge;
    } cases[] = {
        {"/bomb", 1024 * 1024, true},
        {"/plain", 1024 * 1024, true},
        {"/bomb", 0, false},
        {"/plain", 4 * 1024 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " cap " + std::to_string(c.Cap));
        const std::unique_ptr<THTTPClient> client = CreateHTTPClient();
        // A Cap of 0 in the table leaves the client's default, which must allow at least 5 MiB, as
        // the third case shows.
        if (c.Cap > 0) client->SetMaxBodyBytes(c.Cap);
        const THttpResponse r = client->Get(FServer->Url(QString::fromLatin1(c.Path)));
        EXPECT_EQ(r.TooLarge, c.TooLarge);
        if (c.TooLarge) {
            EXPECT_EQ(r.StatusCode, 0);
            EXPECT_TRUE(r.Body.isEmpty());
            EXPECT_TRUE(r.Error.contains(QStringLiteral("too large"))) << r.Error.toStdString();
        } else {
            EXPECT_EQ(r.StatusCode, 200) << r.Error.toStdString();
        }
    }
    // DecodeContentEncoding replaces the body in place. With a 64 KiB limit it stops with
    // TooLarge. With the inflated size itself as the limit it returns Ok and the zeros, so the
    // limit is inclusive. Bytes that are not gzip give Corrupt.
    QByteArray body = QByteArray::fromStdString(bomb);
    EXPECT_EQ(DecodeContentEncoding("gzip", 64 * 1024, body), THttpDecode::TooLarge);
    body = QByteArray::fromStdString(bomb);
    EXPECT_EQ(DecodeContentEncoding("gzip", zeros.size(), body), THttpDecode::Ok);
    EXPECT_EQ(body, zeros);
    body = "not gzip";
    EXPECT_EQ(DecodeContentEncoding("gzip", zeros.size(), body), THttpDecode::Corrupt);
}

// A 404 is a completed transfer: the client returns status and body with no error, the helpers
// give their empty results, and neither log gets a line.
TEST_F(HttpClientTest, OtherStatusGivesNeutralResultsWithoutLog) {
    FServer->Server().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "application/octet-stream");
    });
    const QString url = FServer->Url(QStringLiteral("/missing"));
    EXPECT_EQ(GetDataFromSiteNormal(url), QString());
    EXPECT_EQ(GetDataFromSiteNormalStream(url), nullptr);
    EXPECT_EQ(GetBitmapFromSite(url), nullptr);
    const THttpResponse r = CreateHTTPClient()->Get(url);
    EXPECT_EQ(r.StatusCode, 404);
    EXPECT_EQ(r.Body, QByteArray("not here"));
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_TRUE(ReadLog(QStringLiteral("NetError.log")).isEmpty());
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

// Each expected header must arrive exactly once with exactly this value. Only User-Agent follows
// the settings, and it falls back to the default when the option is left empty.
TEST_F(HttpClientTest, SendsTheBrowserHeadersExactly) {
    TLocalServer* server = FServer.get();
    FServer->Server().Get("/h", [server](const httplib::Request& req, httplib::Response& res) {
        server->Record(req);
        res.set_content("ok", "application/octet-stream");
    });
    const struct {
        const char* Name;
        QString UserAgent; // empty: leave the default
        const char* Expected;
    } cases[] = {
        {"default agent", QString(), "Tolvo (Windows; v1.0)"},
        {"agent from the options", QStringLiteral("Tolvo-Test/2.0 (Linux)"), "Tolvo-Test/2.0 (Linux)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpSettings s;
        if (!c.UserAgent.isEmpty()) s.UserAgent = c.UserAgent;
        SetHttpSettings(s);
        ASSERT_EQ(CreateHTTPClient()->Get(FServer->Url(QStringLiteral("/h"))).StatusCode, 200);
        const TSeenRequest seen = FServer->Seen();
        const std::multimap<std::string, std::string> expected{
            {"Accept",
             R"(text/html\tapplication/xhtml+xml\tapplication/xml;q=0.9\timage/webp\timage/apng\t*/*;q=0.8\tapplication/signed-exchange;v=b3;q=0.9)"},
            {"Accept-Language", R"(ja\ten-US;q=0.9\ten;q=0.8)"},
            {"Accept-Encoding", "gzip deflate"},
            {"User-Agent", c.Expected},
        };
        for (const auto& [name, value] : expected)
            EXPECT_EQ(seen.Header(name), value) << name;
    }
}

// The cookie jar belongs to the client. The same client sends sid back, while a new client sends
// no Cookie header, so the echoed body is empty.
TEST_F(HttpClientTest, CookiesLiveAsLongAsTheClient) {
    FServer->Server().Get("/login", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "sid=abc123; Path=/");
        res.set_content("hello", "application/octet-stream");
    });
    FServer->Server().Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "application/octet-stream");
    });
    auto client = CreateHTTPClient();
    EXPECT_EQ(client->Get(FServer->Url(QStringLiteral("/login"))).StatusCode, 200);
    EXPECT_EQ(client->Get(FServer->Url(QStringLiteral("/whoami"))).Body, QByteArray("sid=abc123"));
    EXPECT_EQ(CreateHTTPClient()->Get(FServer->Url(QStringLiteral("/whoami"))).Body, QByteArray());
}

// One client handles POST, HEAD, GET and a multipart POST in turn. A header set with SetHeader
// goes out on each request until it is set to an empty value, which removes it. Content-Type is
// sent only with a body.
TEST_F(HttpClientTest, OneClientServesEveryMethodInTurn) {
    TLocalServer* server = FServer.get();
    auto echo = [server](const httplib::Request& req, httplib::Response& res) {
        server->Record(req);
        res.set_header("X-Method", req.method);
        res.set_content(req.method + ":" + req.body, "application/octet-stream");
    };
    FServer->Server().Get("/m", echo).Post("/m", echo);
    auto client = CreateHTTPClient();
    ASSERT_TRUE(client->SetHeader("X-Token", "t1"));
    const QString url = FServer->Url(QStringLiteral("/m"));

    THttpResponse r = client->Post(url, "a=1&b=2", "application/x-www-form-urlencoded");
    EXPECT_EQ(r.Body, QByteArray("POST:a=1&b=2"));
    TSeenRequest seen = FServer->Seen();
    EXPECT_EQ(seen.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen.Header("X-Token"), "t1");

    r = client->Head(url);
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_TRUE(r.Body.isEmpty());
    // Header lookup on the response ignores case: X-Method is found as x-method.
    EXPECT_EQ(r.Header("x-method"), QByteArray("HEAD"));

    r = client->Get(url);
    EXPECT_EQ(r.Body, QByteArray("GET:"));
    EXPECT_EQ(FServer->Seen().Headers.count("Content-Type"), 0u);

    // The explicit length of 10 keeps the embedded NUL byte and the byte after it, so binary
    // content is checked byte for byte.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\1", 10);
    // A part with no filename and no type goes out as a plain field; the other carries both.
    r = client->PostMultipart(url, {{"status", "震度5強", QString(), QByteArray()},
                                    {"media", png, QStringLiteral("shot.png"), "image/png"}});
    EXPECT_EQ(r.StatusCode, 200);
    seen = FServer->Seen();
    EXPECT_EQ(seen.Method, "POST");
    // The multipart body is sent without an Expect header, so the client does not wait for a
    // 100-continue.
    EXPECT_EQ(seen.Headers.count("Expect"), 0u);
    ASSERT_EQ(seen.Files.size(), 2u);
    for (const auto& f : seen.Files) {
        SCOPED_TRACE(f.name);
        if (f.name == "status") {
            EXPECT_EQ(f.content, "震度5強");
            EXPECT_EQ(f.filename, "");
        } else {
            EXPECT_EQ(f.name, "media");
            EXPECT_EQ(f.content, png.toStdString());
            EXPECT_EQ(f.filename, "shot.png");
            EXPECT_EQ(f.content_type, "image/png");
        }
    }

    // An empty value removes the header from later requests.
    ASSERT_TRUE(client->SetHeader("X-Token", ""));
    client->Get(url);
    EXPECT_EQ(FServer->Seen().Headers.count("X-Token"), 0u);
}

// A name or value with CR or LF, an empty name, or a name containing a space is refused with false
// and a TolvoError entry, and none of it reaches the server.
TEST_F(HttpClientTest, HeaderThatWouldSplitTheRequestIsRefused) {
    TLocalServer* server = FServer.get();
    FServer->Server().Get("/h", [server](const httplib::Request& req, httplib::Response& res) {
        server->Record(req);
        res.set_content("ok", "application/octet-stream");
    });
    auto client = CreateHTTPClient();
    const struct {
        QByteArray Name, Value;
    } cases[] = {{"X-A", "v\r\nX-Injected: 1"}, {"X-A\r\nX-Injected", "1"}, {"", "v"}, {"X A", "v"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        EXPECT_FALSE(client->SetHeader(c.Name, c.Value));
    }
    client->Get(FServer->Url(QStringLiteral("/h")));
    EXPECT_EQ(FServer->Seen().Headers.count("X-Injected"), 0u);
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("THTTPClient.SetHeader: ")));
}

// The bytes go out without a charset in the headers, so the text only comes back right if the
// encoding name passed in is used. A Qt build without the codec fails the case instead of skipping
// it.
TEST_F(HttpClientTest, TextIsDecodedWithTheNamedEncoding) {
    const QString text = QStringLiteral("震源地は千葉県東方沖です");
    const char* names[] = {"Shift_JIS", "EUC-JP"};
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        QStringEncoder encoder(names[i]);
        if (!encoder.isValid()) {
            ADD_FAILURE() << names[i] << " is not available to this Qt build";
            continue;
        }
        const QByteArray bytes = encoder.encode(text);
        FServer->Server().Get("/text/" + std::to_string(i),
                              [bytes](const httplib::Request&, httplib::Response& res) {
                                  res.set_content(bytes.toStdString(), "application/octet-stream");
                              });
        const QString url = FServer->Url(QStringLiteral("/text/%1").arg(i));
        EXPECT_EQ(GetDataFromSiteNormal(url, QString::fromLatin1(names[i])), text);
    }
}

// An unknown charset name falls back to UTF-8. It writes a TolvoError line whose source names the
// helper and the URL.
TEST_F(HttpClientTest, UnknownEncodingIsLoggedAndReadAsUtf8) {
    FServer->Server().Get("/u", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(JapaneseText.toUtf8().toStdString(), "application/octet-stream");
    });
    const QString url = FServer->Url(QStringLiteral("/u"));
    EXPECT_EQ(GetDataFromSiteNormal(url, QStringLiteral("no-such-charset")), JapaneseText);
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoError.log"))
            .startsWith(QStringLiteral("2026/12/13 12:00:00-(CommonUnit)GetDataFromSiteNormal-Encoding(") +
                        url + QStringLiteral("): ")));
}

// A 3×2 PNG must decode with its exact size and pixels. Bytes that are not an image, and an empty
// body, give nullptr without writing to either log.
TEST_F(HttpClientTest, BitmapFromPngAndFromGarbage) {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(0xFF102030);
    source.setPixel(2, 1, 0xFFFF8000);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    FServer->Server().Get("/img.png", [png](const httplib::Request&, httplib::Response& res) {
        res.set_content(png.toStdString(), "image/png");
    });
    FServer->Server().Get("/garbage", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html>not an image</html>", "application/octet-stream");
    });
    FServer->Server().Get(
        "/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "image/png"); });

    const auto image = GetBitmapFromSite(FServer->Url(QStringLiteral("/img.png")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(3, 2));
    EXPECT_EQ(image->pixel(2, 1), 0xFFFF8000u);
    EXPECT_EQ(image->pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(GetBitmapFromSite(FServer->Url(QStringLiteral("/garbage"))), nullptr);
    EXPECT_EQ(GetBitmapFromSite(FServer->Url(QStringLiteral("/empty"))), nullptr);
    EXPECT_TRUE(ReadLog(QStringLiteral("NetError.log")).isEmpty());
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
}

// Each helper must write exactly one CRLF-terminated NetError line: time stamp, source, then a
// non-empty message. The stream and bitmap helpers report under the plain fetch's source.
TEST_F(HttpClientTest, RefusedConnectionWritesOneNetErrorLine) {
    const QString url = QStringLiteral("http://127.0.0.1:%1/data").arg(RefusingPort());
    const struct {
        const char* Name;
        std::function<bool()> Call; // true when the result is neutral
        QString Source;
    } cases[] = {
        {"text", [&] { return GetDataFromSiteNormal(url).isEmpty(); },
         QStringLiteral("(CommonUnit)GetDataFromSiteNormal-Encoding(") + url + u')'},
        {"stream", [&] { return GetDataFromSiteNormalStream(url) == nullptr; },
         QStringLiteral("(CommonUnit)GetDataFromSiteNormal(") + url + u')'},
        {"bitmap", [&] { return GetBitmapFromSite(url) == nullptr; },
         QStringLiteral("(CommonUnit)GetDataFromSiteNormal(") + url + u')'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(FHome.filePath(QStringLiteral("NetError.log")));
        ResetLogState(); // each case on its own: the same message again at once would only be counted
        EXPECT_TRUE(c.Call());
        const QString log = ReadLog(QStringLiteral("NetError.log"));
        const QString prefix = QStringLiteral("2026/12/13 12:00:00-") + c.Source + QStringLiteral(": ");
        EXPECT_TRUE(log.startsWith(prefix)) << log.toStdString();
        // The +2 accounts for the CRLF, so at least one character of message must follow the
        // prefix.
        EXPECT_GT(log.size(), prefix.size() + 2) << "the message is missing";
        EXPECT_EQ(log.count(QStringLiteral("\r\n")), 1);
        EXPECT_TRUE(log.endsWith(QStringLiteral("\r\n")));
    }
}

// An empty URL, a URL with no host, and the file and ftp schemes all fail with status 0, no body
// and an error text.
TEST_F(HttpClientTest, MalformedUrlIsAFailureNotACrash) {
    const QString cases[] = {QString(), QStringLiteral("http://"), QStringLiteral("file:///etc/passwd"),
                             QStringLiteral("ftp://127.0.0.1/x")};
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        const THttpResponse r = CreateHTTPClient()->Get(url);
        EXPECT_EQ(r.StatusCode, 0);
        EXPECT_TRUE(r.Body.isEmpty());
        EXPECT_FALSE(r.Error.isEmpty());
    }
}

} // namespace
