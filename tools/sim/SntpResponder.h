#pragma once

#include "core/Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// NTP time stamps: seconds since 1900-01-01 00:00 UTC in the upper 32 bits, the fraction in the lower.
std::uint64_t NtpTimestamp(TDateTime UTC);
TDateTime NtpTimestampToDateTime(std::uint64_t Timestamp);

inline constexpr int SntpPacketSize = 48;

// The server's answer to one SNTP request (RFC 4330): false for anything that is not a client-mode
// request of at least 48 bytes. Receive and Transmit are the server's times (UTC) of the request's
// arrival and of the answer's departure.
bool MakeSntpReply(const std::uint8_t* Request, std::size_t Size, TDateTime Receive, TDateTime Transmit,
                   std::uint8_t (&Reply)[SntpPacketSize]);

// A stratum-1 SNTP server on UDP whose time is the simulator's UTC plus an adjustable offset.
// Start, Stop and the destructor on the owner's thread; the answers come from a thread of its own.
class TSntpResponder final {
public:
    using TUTCSource = std::function<TDateTime()>;
    using TLogSink = std::function<void(const QString&)>;

    TSntpResponder(TUTCSource UTCNow, TLogSink Log);
    ~TSntpResponder();
    TSntpResponder(const TSntpResponder&) = delete;
    TSntpResponder& operator=(const TSntpResponder&) = delete;

    // Binds Address:Port (0: a free port). False, with a log line, when it cannot.
    bool Start(const QString& Address, int Port);
    // Blocks until the answering thread has ended (at most about 100 ms).
    void Stop();
    int Port() const { return FPort; }
    // Any thread.
    void SetOffsetMs(double OffsetMs) { FOffsetMs.store(OffsetMs); }
    double OffsetMs() const { return FOffsetMs.load(); }
    std::uint64_t Answered() const { return FAnswered.load(); }

private:
    void Run();
    TDateTime ServerTime() const;

    TUTCSource FUTCNow;
    TLogSink FLog;
    int FSocket = -1;
    int FPort = 0;
    std::atomic<double> FOffsetMs{0};
    std::atomic<bool> FStop{false};
    std::atomic<std::uint64_t> FAnswered{0};
    std::thread FThread;
};
