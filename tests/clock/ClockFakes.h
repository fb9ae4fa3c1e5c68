#pragma once

#include "clock/ClockHost.h"
#include "clock/SNTPClient.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// An SNTP server on a free loopback port, answering as if the network took no time: its receive
// and transmit times are the request's transmit time plus OffsetMs. Tamper may rewrite the answer
// before it goes out; Silent drops every request.
class TUdpResponder {
public:
    TUdpResponder() {
        FFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        ::getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        ::pipe2(FStopPipe, O_CLOEXEC);
        FThread = std::thread([this] { Run(); });
    }
    ~TUdpResponder() {
        const char c = 'x';
        (void)!::write(FStopPipe[1], &c, 1);
        FThread.join();
        ::close(FFd);
        ::close(FStopPipe[0]);
        ::close(FStopPipe[1]);
    }

    int Port() const { return FPort; }
    std::atomic<double> OffsetMs{0};
    std::atomic<bool> Silent{false};
    std::atomic<int> Requests{0};
    // Rewrites every answer before it goes out (called on the responder's thread).
    void SetTamper(std::function<void(QByteArray& Answer)> Fn) {
        std::lock_guard lock(FLock);
        FTamper = std::move(Fn);
    }
    // Makes a datagram sent to the client before the real answer (a forged or stray one).
    void SetSendFirst(std::function<QByteArray(const QByteArray& Answer)> Fn) {
        std::lock_guard lock(FLock);
        FSendFirst = std::move(Fn);
    }

private:
    static void PutStamp(QByteArray& P, int At, TNTPStamp V) {
        for (int i = 7; i >= 0; --i, V >>= 8)
            P[At + i] = static_cast<char>(V & 0xff);
    }
    static TNTPStamp GetStamp(const QByteArray& P, int At) {
        TNTPStamp v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | static_cast<unsigned char>(P[At + i]);
        return v;
    }

    void Run() {
        while (true) {
            pollfd fds[2] = {{FFd, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
            char buffer[512];
            sockaddr_in from{};
            socklen_t fromLen = sizeof(from);
            const ssize_t n =
                ::recvfrom(FFd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < SNTPPacketSize) continue;
            ++Requests;
            if (Silent) continue;
            const QByteArray request(buffer, static_cast<qsizetype>(n));
            const TNTPStamp sent = GetStamp(request, 40);
            const auto shift = static_cast<std::int64_t>(OffsetMs.load() / 1000.0 * 4294967296.0);
            const TNTPStamp serverTime = sent + static_cast<TNTPStamp>(shift);
            QByteArray answer(SNTPPacketSize, '\0');
            answer[0] = static_cast<char>((0 << 6) | (4 << 3) | 4); // in sync, version 4, server
            answer[1] = 2;                                          // stratum
            PutStamp(answer, 24, sent);
            PutStamp(answer, 32, serverTime);
            PutStamp(answer, 40, serverTime);
            std::function<void(QByteArray&)> tamper;
            std::function<QByteArray(const QByteArray&)> sendFirst;
            {
                std::lock_guard lock(FLock);
                tamper = FTamper;
                sendFirst = FSendFirst;
            }
            if (tamper) tamper(answer);
            const auto reply = [&](const QByteArray& P) {
                ::sendto(FFd, P.constData(), static_cast<size_t>(P.size()), 0,
                         reinterpret_cast<sockaddr*>(&from), fromLen);
            };
            if (sendFirst) reply(sendFirst(answer));
            reply(answer);
        }
    }

    int FFd = -1;
    int FPort = 0;
    int FStopPipe[2] = {-1, -1};
    std::mutex FLock;
    std::function<void(QByteArray&)> FTamper;                // guarded by FLock
    std::function<QByteArray(const QByteArray&)> FSendFirst; // guarded by FLock
    std::thread FThread;
};

// The main window as the clock threads see it: remembers what it was told.
class TRecordingHost final : public TClockHost {
public:
    void SetWarnLabel(const QString& Text, const QString& Hint) override {
        std::lock_guard lock(FLock);
        FWarnText = Text;
        FWarnHint = Hint;
        ++FWarnCalls;
    }
    void SetDateTimeLabel(const QString& Text) override {
        std::lock_guard lock(FLock);
        FDateTime = Text;
    }
    QString WarnText() const {
        std::lock_guard lock(FLock);
        return FWarnText;
    }
    QString WarnHint() const {
        std::lock_guard lock(FLock);
        return FWarnHint;
    }
    int WarnCalls() const {
        std::lock_guard lock(FLock);
        return FWarnCalls;
    }
    QString DateTime() const {
        std::lock_guard lock(FLock);
        return FDateTime;
    }

private:
    mutable std::mutex FLock;
    QString FWarnText;
    QString FWarnHint;
    QString FDateTime;
    int FWarnCalls = 0;
};

// The monitor service's image folder on a free loopback port. The image of second T exists from
// T + DelayMs on the fake clock; Holes lists seconds whose image never appears. Every request
// moves the clock on by StepMs: the pause the prober takes between two probes.
class TImageServer {
public:
    explicit TImageServer(TFakeClock& Clock)
        : FClock(Clock) {
        FServer.set_keep_alive_timeout(1);
        FServer.Get(R"(/data/map_img/RealTimeImg/acmap_s/(\d{8})/(\d{14})\.acmap_s\.gif)",
                    [this](const httplib::Request& Req, httplib::Response& Res) { Answer(Req, Res); });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        for (int i = 0; i < 5000 && FPort > 0 && !FServer.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TImageServer() {
        FServer.stop();
        FThread.join();
    }

    QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }
    QString Template() const {
        return BaseURL() + QStringLiteral("data/map_img/RealTimeImg/acmap_s/(date)/(datetime).acmap_s.gif");
    }

    std::atomic<double> DelayMs{1200};
    std::atomic<double> StepMs{100};
    std::atomic<int> Requests{0};
    // Guarded by FLock.
    void AddHole(TDateTime Second) {
        std::lock_guard lock(FLock);
        FHoles.append(Second);
    }
    std::string LastMethod() const {
        std::lock_guard lock(FLock);
        return FLastMethod;
    }
    std::string LastHeader(const std::string& Name) const {
        std::lock_guard lock(FLock);
        return FLastHeaders.count(Name) == 1 ? FLastHeaders.find(Name)->second : std::string();
    }

private:
    void Answer(const httplib::Request& Req, httplib::Response& Res) {
        ++Requests;
        const std::string stamp = Req.matches[2];
        const auto field = [&](int At, int Len) { return std::stoi(stamp.substr(At, Len)); };
        const TDateTime second =
            EncodeDateTime(field(0, 4), field(4, 2), field(6, 2), field(8, 2), field(10, 2), field(12, 2));
        bool hole = false;
        {
            std::lock_guard lock(FLock);
            FLastMethod = Req.method;
            FLastHeaders = Req.headers;
            for (const TDateTime h : FHoles)
                hole = hole || std::abs(h - second) < OneMillisecond;
        }
        const bool published = !hole && FClock.Now() >= second + DelayMs.load() * OneMillisecond;
        Res.status = published ? 200 : 404;
        if (published) Res.set_content(std::string("GIF89a"), "image/gif");
        FClock.AdvanceMs(StepMs);
    }

    TFakeClock& FClock;
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FLock;
    QList<TDateTime> FHoles;
    std::string FLastMethod;
    httplib::Headers FLastHeaders;
};

// Runs the main thread's event loop (the clock threads' synchronous calls land there) until Done
// holds or 20 s have passed; the bound only keeps a broken build from hanging the suite.
inline bool PumpUntil(const std::function<bool()>& Done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!Done() && elapsed.elapsed() < 20000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return Done();
}
