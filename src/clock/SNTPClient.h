#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// A small SNTP client (RFC 4330) over UDP: one request, one answer, the offset of the local clock.

struct TSNTPSettings {
    QString Host;
    int Port = 123;
    int ReceiveTimeOutMs = 2000;
};

struct TSNTPResult {
    // False when no usable answer came; Error then says why.
    bool Valid = false;
    // What to add to the local clock to get the server's time, in days.
    TDateTime Offset = 0;
    // Network round trip without the server's own time, in days.
    TDateTime RoundTrip = 0;
    QString Error;
};

// An NTP time stamp: seconds since 1900-01-01 UTC in the high 32 bits, the fraction in the low ones.
// The seconds wrap every 136 years; differences are taken modulo 2^64, which is right for any two
// stamps less than 68 years apart.
using TNTPStamp = std::uint64_t;
inline constexpr int SNTPPacketSize = 48;

// UTC (days since 1899-12-30) to an NTP stamp and back. FromNTPStamp takes the era that puts the
// stamp within 68 years of Near.
TNTPStamp ToNTPStamp(TDateTime UTC);
TDateTime FromNTPStamp(TNTPStamp Stamp, TDateTime Near);

// The clock behind NowJST (without ClockBias), as UTC.
TDateTime LocalClockAsUTC();

// The client-mode request (version 4) carrying Sent as its transmit time.
QByteArray BuildSNTPRequest(TNTPStamp Sent);
// Checks an answer to the request sent at Sent, received at Received (both on the local clock as
// UTC) and computes the offset. Refused: short packets, a mode other than server (4) or broadcast
// (5), a version outside 1..4, leap indicator 3 (the server is not synchronised), stratum 0 (a
// "kiss-o'-death") or above 15, a zero transmit time, an originate time other than Sent, and a
// server that claims to have answered before it received.
TSNTPResult ParseSNTPAnswer(const QByteArray& Answer, TNTPStamp Sent, TNTPStamp Received);

// One exchange with Settings.Host:Port. The calling thread blocks until an answer, the receive
// time-out, or Cancelled() returning true (tested every 50 ms; never null-checked when given).
// UTCNow gives the local clock as UTC (LocalClockAsUTC by default). Any thread; never throws.
TSNTPResult SNTPExchange(const TSNTPSettings& Settings, const std::function<TDateTime()>& UTCNow = {},
                         const std::function<bool()>& Cancelled = {});
