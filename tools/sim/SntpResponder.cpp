/*
 * Runs a small SNTP server on one UDP socket whose clock is a caller-supplied UTC source plus an
 * atomic millisecond offset. Start binds the address, records the real port and launches Run on
 * its own thread, which answers each request through MakeSntpReply with ServerTime. Stop (also
 * called by Start and the destructor) raises FStop, joins the thread and only then closes the
 * socket. The two timestamp functions convert between TDateTime days and 32.32 fixed-point NTP
 * seconds.
 */
#include "SntpResponder.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// TDateTime counts days from 1899-12-30; NTP seconds from 1900-01-01, two days later.
constexpr double NtpEpochDays = 2.0;
// 2^32 scales the fraction half, so 0.5 s becomes 0x80000000.
constexpr double TwoTo32 = 4294967296.0;
constexpr int PollMs = 100;

// Writes Value big-endian, the network byte order NTP uses: the most significant byte goes to
// At[0].
void PutTimestamp(std::uint8_t* At, std::uint64_t Value) {
    for (int i = 0; i < 8; ++i)
        At[i] = static_cast<std::uint8_t>(Value >> (56 - 8 * i));
}

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Example: UTC 2.5 (noon on 1900-01-01) gives 43200 seconds, so the upper word is 43200 and the
// fraction 0; another 0.25 s would set the fraction to 0x40000000.
std::uint64_t NtpTimestamp(TDateTime UTC) {
    const double seconds = (UTC - NtpEpochDays) * 86400.0;
    const double whole = std::floor(seconds);
    const auto fraction = static_cast<std::uint64_t>((seconds - whole) * TwoTo32) & 0xFFFFFFFFULL;
    return (static_cast<std::uint64_t>(static_cast<std::int64_t>(whole)) << 32) | fraction;
}

TDateTime NtpTimestampToDateTime(std::uint64_t Timestamp) {
    const double seconds =
        static_cast<double>(Timestamp >> 32) + static_cast<double>(Timestamp & 0xFFFFFFFFULL) / TwoTo32;
    return NtpEpochDays + seconds / 86400.0;
}

bool MakeSntpReply(const std::uint8_t* Request, std::size_t Size, TDateTime Receive, TDateTime Transmit,
                   std::uint8_t (&Reply)[SntpPacketSize]) {
    if (!Request || Size < SntpPacketSize) return false;
    // Only mode 3 (client) with a nonzero version is answered, and that version is echoed, so a
    // request byte 0x23 (version 4, mode 3) gets 0x24.
    const int mode = Request[0] & 0x07;
    const int version = (Request[0] >> 3) & 0x07;
    if (mode != 3 || version < 1) return false;
    std::memset(Reply, 0, sizeof Reply);
    Reply[0] = static_cast<std::uint8_t>((version << 3) | 4); // no leap warning, server mode
    Reply[1] = 1;                                             // stratum 1: a reference clock
    Reply[2] = Request[2];                                    // the client's poll interval
    Reply[3] = static_cast<std::uint8_t>(-20);                // precision about 1 us
    Reply[11] = 0x10;                                         // root dispersion 0.25 ms
    std::memcpy(Reply + 12, "TOLV", 4);
    PutTimestamp(Reply + 16, NtpTimestamp(Receive));
    std::memcpy(Reply + 24, Request + 40, 8); // originate = the client's transmit time
    PutTimestamp(Reply + 32, NtpTimestamp(Receive));
    PutTimestamp(Reply + 40, NtpTimestamp(Transmit));
    return true;
}

TSntpResponder::TSntpResponder(TUTCSource UTCNow, TLogSink Log)
    : FUTCNow(std::move(UTCNow))
    , FLog(std::move(Log)) {}

TSntpResponder::~TSntpResponder() {
    Stop();
}

bool TSntpResponder::Start(const QString& Address, int Port) {
    // Stopping first lets a second Start release the previous thread and socket before binding
    // again.
    Stop();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const QByteArray host = Address.toUtf8();
    const QByteArray service = QByteArray::number(Port);
    // Only the first resolved address is tried.
    if (getaddrinfo(host.constData(), service.constData(), &hints, &found) != 0 || !found) {
        if (FLog) FLog(QStringLiteral("SNTP: cannot resolve %1").arg(Address));
        return false;
    }
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
        if (FLog)
            FLog(QStringLiteral("SNTP: cannot bind %1:%2 (%3)").arg(Address).arg(Port).arg(ErrnoText()));
        if (fd >= 0) close(fd);
        freeaddrinfo(found);
        return false;
    }
    freeaddrinfo(found);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // With Port 0 the kernel picks the port, so the bound address is read back to report it
    // through Port().
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    FPort = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    FSocket = fd;
    FStop = false;
    // FSocket and FStop are set before the thread starts because Run reads both from its first
    // pass.
    FThread = std::thread([this] { Run(); });
    return true;
}

void TSntpResponder::Stop() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    // Closing only after the join means Run never polls a closed descriptor; FSocket = -1 makes a
    // repeated Stop harmless.
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
}

TDateTime TSntpResponder::ServerTime() const {
    // The offset in ms becomes days: 500 ms adds 500 / 86400000, about 5.8e-6.
    return FUTCNow() + FOffsetMs.load() / 86400000.0;
}

// Answering thread: waits for datagrams in short polls so that Stop is noticed quickly.
void TSntpResponder::Run() {
    std::uint8_t request[512];
    std::uint8_t reply[SntpPacketSize];
    while (!FStop) {
        pollfd p{FSocket, POLLIN, 0};
        // A timeout, an error or another event just loops back to check FStop.
        if (poll(&p, 1, PollMs) <= 0 || !(p.revents & POLLIN)) continue;
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t size =
            recvfrom(FSocket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) continue;
        // Taken as soon as the datagram is read; longer datagrams are cut to 512 bytes, and only
        // the first 48 are used.
        const TDateTime received = ServerTime();
        if (!MakeSntpReply(request, static_cast<std::size_t>(size), received, ServerTime(), reply)) {
            if (FLog)
                FLog(QStringLiteral("SNTP: ignored a datagram of %1 bytes that is no client request")
                         .arg(size));
            continue;
        }
        // The transmit time is taken again right before sending.
        PutTimestamp(reply + 40, NtpTimestamp(ServerTime()));
        // FAnswered counts only replies sent in full.
        if (sendto(FSocket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), fromLength) ==
            sizeof reply)
            ++FAnswered;
    }
}
