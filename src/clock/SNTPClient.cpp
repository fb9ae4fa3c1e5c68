/*
 * Provides a one-shot SNTP client. It converts TDateTime to and from 64-bit NTP stamps, builds a
 * client request, and checks a server answer to derive offset and round trip. SNTPExchange
 * resolves the host and connects a UDP socket. It sends a request stamped with the bare local
 * clock, then polls in slices of at most 50 ms. The wait ends on a valid answer, cancellation, an
 * error or the timeout, and invalid datagrams do not end it. Failures return a result that carries
 * only an Error text, and exceptions are caught and returned the same way.
 */
#include "SNTPClient.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

// TDateTime of 1900-01-01 00:00, the NTP epoch.
constexpr TDateTime NTPEpoch = 2.0;
// 2^32: the scale of the stamp's lower 32-bit fraction and of its seconds field.
constexpr double TwoPow32 = 4294967296.0;

// Big-endian read of 8 bytes; ParseSNTPAnswer checks the packet size before calling it.
std::uint64_t ReadStamp(const QByteArray& Packet, int At) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(Packet[At + i]);
    return value;
}

// Writes the lowest byte last, giving the big-endian order NTP uses.
void WriteStamp(QByteArray& Packet, int At, std::uint64_t Value) {
    for (int i = 7; i >= 0; --i) {
        Packet[At + i] = static_cast<char>(Value & 0xff);
        Value >>= 8;
    }
}

// B - A in seconds, for stamps less than 68 years apart.
double StampDiff(TNTPStamp A, TNTPStamp B) {
    // Unsigned subtraction wraps, and the signed cast gives the short way round. With A at second
    // 2^32−1 and B at second 1 of the next era, B − A is 2·2^32, which is +2 s.
    return static_cast<double>(static_cast<std::int64_t>(B - A)) / TwoPow32;
}

// Valid is never set here, so callers see only the reason.
TSNTPResult Refused(const QString& Why) {
    TSNTPResult r;
    r.Error = Why;
    return r;
}

// Closes the socket however the exchange ends.
struct TSocket {
    int Fd = -1;
    ~TSocket() {
        if (Fd >= 0) ::close(Fd);
    }
};

// Reads errno at call time, so it must follow the failing call directly or have errno restored
// first.
QString SysError(const char* What) {
    return QString::fromUtf8(What) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// For example, 0.5 s past a whole second gives 500000 µs, and the fraction becomes 500000 × 2^32 /
// 10^6 = 2^31.
TNTPStamp ToNTPStamp(TDateTime UTC) {
    // Whole microseconds: a TDateTime of our era carries no finer detail, and rounding keeps a
    // whole second whole.
    const long long us = std::llround((UTC - NTPEpoch) * 86400e6);
    // Floor division for instants before the epoch: us = −1 gives whole = −1 and a remainder of
    // 999999 µs, so the fraction stays non-negative.
    const long long whole = us >= 0 ? us / 1000000 : -((-us + 999999) / 1000000);
    const auto fraction =
        static_cast<std::uint64_t>(us - whole * 1000000) * (std::uint64_t(1) << 32) / 1000000;
    // The seconds field keeps only its low 32 bits: the era is implied.
    const auto era = static_cast<std::uint64_t>(whole) & 0xffffffffu;
    return (era << 32) | fraction;
}

// The era is taken from Near: the result is Near plus the stamp's signed distance from Near, so it
// is right within about 68 years of Near.
TDateTime FromNTPStamp(TNTPStamp Stamp, TDateTime Near) {
    return Near + StampDiff(ToNTPStamp(Near), Stamp) / 86400.0;
}

// Subtracting ClockBias keeps an earlier correction from hiding the clock's own error in the next
// measurement.
TDateTime LocalClockAsUTC() {
    // NowJST carries our own correction; SNTP must measure the bare clock.
    return NowJST() - ClockBias.load() - JapanUTCOffset;
}

QByteArray BuildSNTPRequest(TNTPStamp Sent) {
    QByteArray packet(SNTPPacketSize, '\0');
    // The first byte is 0b00100011: leap 0, version 4 in bits 3–5, mode 3 in the low bits.
    packet[0] = static_cast<char>((0 << 6) | (4 << 3) | 3); // no leap warning, version 4, client
    // The transmit field at byte 40; the server echoes it as originate, which ParseSNTPAnswer
    // matches against Sent.
    WriteStamp(packet, 40, Sent);
    return packet;
}

TSNTPResult ParseSNTPAnswer(const QByteArray& Answer, TNTPStamp Sent, TNTPStamp Received) {
    if (Answer.size() < SNTPPacketSize)
        return Refused(QStringLiteral("short answer (%1 bytes)").arg(Answer.size()));
    const auto first = static_cast<unsigned char>(Answer[0]);
    const int leap = first >> 6;
    const int version = (first >> 3) & 7;
    const int mode = first & 7;
    const int stratum = static_cast<unsigned char>(Answer[1]);
    // NTP modes 4 (server) and 5 (broadcast) are the only answers taken.
    if (mode != 4 && mode != 5) return Refused(QStringLiteral("answer in mode %1").arg(mode));
    if (version < 1 || version > 4) return Refused(QStringLiteral("answer of version %1").arg(version));
    if (leap == 3) return Refused(QStringLiteral("server not synchronised"));
    // At stratum 0 the reference id (bytes 12–15) holds the kiss code, shown as text in the error.
    if (stratum == 0)
        return Refused(QStringLiteral("kiss-o'-death \"%1\"").arg(QString::fromLatin1(Answer.mid(12, 4))));
    if (stratum > 15) return Refused(QStringLiteral("answer of stratum %1").arg(stratum));
    const TNTPStamp originate = ReadStamp(Answer, 24);
    const TNTPStamp receive = ReadStamp(Answer, 32);
    const TNTPStamp transmit = ReadStamp(Answer, 40);
    if (transmit == 0) return Refused(QStringLiteral("no transmit time"));
    // This makes late answers to earlier requests, and datagrams not sent for this request, fail.
    if (originate != Sent) return Refused(QStringLiteral("answer to another request"));
    const double serverHold = StampDiff(receive, transmit);
    if (serverHold < 0) return Refused(QStringLiteral("server answered before it received"));
    TSNTPResult r;
    r.Valid = true;
    // Standard offset ((T2−T1)+(T3−T4))/2. With Sent 0, receive 1.0, transmit 1.0 and Received
    // 0.2: offset (1.0+0.8)/2 = 0.9 s and round trip 0.2 s, both divided by 86400 into days.
    r.Offset = (StampDiff(Sent, receive) + StampDiff(Received, transmit)) / 2.0 / 86400.0;
    r.RoundTrip = (StampDiff(Sent, Received) - serverHold) / 86400.0;
    return r;
}

TSNTPResult SNTPExchange(const TSNTPSettings& Settings, const std::function<TDateTime()>& UTCNow,
                         const std::function<bool()>& Cancelled) {
    try {
        // With no UTCNow the local clock without bias is used.
        const auto now = [&] { return UTCNow ? UTCNow() : LocalClockAsUTC(); };
        if (Settings.Host.trimmed().isEmpty()) return Refused(QStringLiteral("no NTP server"));
        if (Settings.Port <= 0 || Settings.Port > 65535)
            return Refused(QStringLiteral("bad NTP port %1").arg(Settings.Port));

        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        const QByteArray host = Settings.Host.trimmed().toUtf8();
        const QByteArray port = QByteArray::number(Settings.Port);
        if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0)
            return Refused(Settings.Host + QStringLiteral(": ") + QString::fromLocal8Bit(::gai_strerror(rc)));
        TSocket sock;
        // A connected socket: the kernel drops datagrams from anyone but the server.
        int err = 0;
        // Tries each resolved address until one connects; err keeps the errno of the last failure
        // for the message.
        for (addrinfo* a = found; a && sock.Fd < 0; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                err = errno;
                continue;
            }
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
                sock.Fd = fd;
            } else {
                err = errno;
                ::close(fd);
            }
        }
        ::freeaddrinfo(found);
        if (sock.Fd < 0) {
            // Restores the saved errno, since freeaddrinfo and close may have changed it.
            errno = err;
            return Refused(SysError("connect"));
        }

        const TNTPStamp sent = ToNTPStamp(now());
        const QByteArray request = BuildSNTPRequest(sent);
        if (::send(sock.Fd, request.constData(), static_cast<size_t>(request.size()), 0) != request.size())
            return Refused(SysError("send"));

        using TSteady = std::chrono::steady_clock;
        // A negative timeout is treated as 0, so the loop returns the no-answer result at once
        // unless cancelled first.
        const auto deadline =
            TSteady::now() + std::chrono::milliseconds(std::max(0, Settings.ReceiveTimeOutMs));
        // Returned on timeout; replaced by the last refused datagram once one arrives.
        TSNTPResult last = Refused(QStringLiteral("no answer from %1:%2 within %3 ms")
                                       .arg(Settings.Host)
                                       .arg(Settings.Port)
                                       .arg(Settings.ReceiveTimeOutMs));
        while (true) {
            if (Cancelled && Cancelled()) return Refused(QStringLiteral("cancelled"));
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TSteady::now());
            if (left.count() <= 0) return last;
            // Slices, so that a stop request is seen while the server keeps us waiting.
            pollfd p{sock.Fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
            if (ready < 0 && errno != EINTR) return Refused(SysError("poll"));
            // A timeout slice or EINTR goes back round to check cancellation and the deadline.
            if (ready <= 0) continue;
            char buffer[512];
            // A datagram longer than the buffer is truncated; a short one fails the size check in
            // ParseSNTPAnswer.
            const ssize_t n = ::recv(sock.Fd, buffer, sizeof(buffer), 0);
            // Stamped right after recv, so parsing time does not count in the round trip.
            const TNTPStamp received = ToNTPStamp(now());
            if (n < 0) {
                // An ICMP "port unreachable" comes back as ECONNREFUSED on a connected socket.
                if (errno == EINTR || errno == EAGAIN) continue;
                return Refused(SysError("recv"));
            }
            TSNTPResult r = ParseSNTPAnswer(QByteArray(buffer, static_cast<qsizetype>(n)), sent, received);
            if (r.Valid) return r;
            // A stray or forged datagram must not end the wait for the real answer.
            last = r;
        }
    } catch (const std::exception& e) {
        // QByteArray or QString allocation failures end up here as a refused result.
        return Refused(QString::fromUtf8(e.what()));
    }
}
