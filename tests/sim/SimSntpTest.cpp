/*
 * Exercises the simulator's SNTP responder with raw UDP packets on loopback, along with the NTP
 * timestamp conversions. A client request carries its transmit time. The reply must echo it and
 * report server mode, stratum 1 and the client's version, and its receive and transmit times must
 * put the clock offset at the value set with SetNtpOffsetMs. Malformed or non-client packets must
 * not stop the responder. A last test checks that the service clock reads as Japan time, with UTC
 * nine hours behind, whatever TZ says.
 */
#include "SimTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

// The machine's clock as UTC, the way an SNTP client reads it.
// UTC of a Japan time.
TDateTime UTCOf(TDateTime Japan) {
    return Japan - JapanUTCOffset;
}

std::uint64_t ReadTimestamp(const std::uint8_t* At) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | At[i];
    return v;
}

// A minimal SNTP client exchange: sends Request, waits up to 2 s for the answer.
bool Exchange(int Port, const std::uint8_t* Request, std::size_t Size, std::uint8_t (&Reply)[48]) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(Port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = sendto(fd, Request, Size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
              static_cast<ssize_t>(Size);
    pollfd p{fd, POLLIN, 0};
    // Waits at most 2000 ms and accepts only a full 48-byte reply; the socket is closed either
    // way.
    ok = ok && poll(&p, 1, 2000) == 1 && recv(fd, Reply, sizeof Reply, 0) == 48;
    close(fd);
    return ok;
}

} // namespace

TEST_F(TSimTest, SntpAnswerCarriesTheConfiguredOffset) {
    TSimConfig config;
    // Port 0 asks for a free port; NtpPort() then reports the one that was bound.
    config.NtpPort = 0;
    TSimServer& sim = StartSim(config);
    ASSERT_GT(sim.NtpPort(), 0);
    for (const double offsetMs : {2500.0, -1500.0, 0.0, 61000.0}) {
        SCOPED_TRACE(offsetMs);
        sim.SetNtpOffsetMs(offsetMs);
        std::uint8_t request[48]{};
        request[0] = (3 << 3) | 3; // version 3, client
        const TDateTime t1 = UTCOf(FClock->Now());
        const std::uint64_t sent = NtpTimestamp(t1);
        for (int i = 0; i < 8; ++i)
            request[40 + i] = static_cast<std::uint8_t>(sent >> (56 - 8 * i));
        std::uint8_t reply[48];
        ASSERT_TRUE(Exchange(sim.NtpPort(), request, sizeof request, reply));
        const TDateTime t4 = UTCOf(FClock->Now());
        EXPECT_EQ(reply[0] & 0x07, 4);        // server
        EXPECT_EQ((reply[0] >> 3) & 0x07, 3); // the client's version
        EXPECT_EQ(reply[1], 1);               // stratum 1
        // The originate field at byte 24 must echo the client's transmit time.
        EXPECT_EQ(ReadTimestamp(reply + 24), sent);
        const TDateTime t2 = NtpTimestampToDateTime(ReadTimestamp(reply + 32));
        const TDateTime t3 = NtpTimestampToDateTime(ReadTimestamp(reply + 40));
        // The usual NTP offset formula, with differences in days, hence the factor of 86,400,000
        // ms. With a 2500 ms offset and no delay, t2 and t3 are both t1 + 2.5 s and t4 is t1,
        // giving (2.5 + 2.5) / 2 = 2.5 s.
        const double measuredMs = ((t2 - t1) + (t3 - t4)) / 2.0 * 86400000.0;
        EXPECT_NEAR(measuredMs, offsetMs, 1.0);
    }
}

TEST_F(TSimTest, SntpIgnoresWhatIsNoClientRequest) {
    TSimConfig config;
    config.NtpPort = 0;
    const TSimServer& sim = StartSim(config);
    std::uint8_t reply[48];
    // Ten bytes, short of the 48-byte packet, though its first byte is (3 << 3) | 3, a version 3
    // client request.
    const std::uint8_t shortPacket[10] = {0x1B};
    std::uint8_t serverMode[48]{};
    // Mode 4 marks a server packet, which is no client request.
    serverMode[0] = (4 << 3) | 4;
    const struct {
        const char* Name;
        const std::uint8_t* Data;
        std::size_t Size;
    } ignored[] = {{"too short", shortPacket, sizeof shortPacket},
                   {"server mode", serverMode, sizeof serverMode}};
    const int port = sim.NtpPort();
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.Name);
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Sent without waiting for a reply; the only check is that the exchange below still works.
        sendto(fd, c.Data, c.Size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        close(fd);
    }
    // The responder is still there for a proper request.
    std::uint8_t request[48]{};
    request[0] = (4 << 3) | 3;
    ASSERT_TRUE(Exchange(port, request, sizeof request, reply));
    // The reply echoes version 4 from this request.
    EXPECT_EQ((reply[0] >> 3) & 0x07, 4);
}

TEST_F(TSimTest, NtpTimestampsRoundTrip) {
    const struct {
        TDateTime UTC;
        std::uint64_t Seconds;
    } cases[] = {{EncodeDateTime(1900, 1, 1), 0},
                 {EncodeDateTime(1970, 1, 1), 2208988800ULL},
                 {EncodeDateTime(2026, 12, 13, 3, 0, 0), 2208988800ULL + 1797130800ULL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Seconds);
        EXPECT_EQ(NtpTimestamp(c.UTC) >> 32, c.Seconds);
        // A quarter second rides in the lower 32 fraction bits and must come back within 1e-9 day.
        EXPECT_NEAR(NtpTimestampToDateTime(NtpTimestamp(c.UTC + 0.25 / 86400.0)), c.UTC + 0.25 / 86400.0,
                    1e-9);
    }
}

TEST_F(TSimTest, ServiceTimeIsJapanTimeAndUTCNineHoursBehindInEveryZone) {
    const TDateTime japan = FClock->Now();
    for (const char* zone : {"JST-9", "UTC0", "EST5"}) { // POSIX zones: no time-zone database needed
        SCOPED_TRACE(zone);
        const TScopedZone scoped(zone);
        const TSimClock clock(FClock.get());
        // The fake clock's time is taken as Japan time in every zone, so a conversion that depends
        // on TZ would fail under UTC0 or EST5.
        EXPECT_NEAR(clock.ServiceNow(), japan, 1e-9);
        EXPECT_NEAR(clock.UTCNow(), japan - 9.0 / 24, 1e-9);
    }
}
