/*
 * Tests the SNTP layer in three parts: conversion between TDateTime and 64-bit NTP stamps, the
 * pure functions that build a request and judge an answer, and SNTPExchange, which sends over UDP
 * and waits for a matching answer. Answer and PutStamp build server replies byte by byte, with the
 * stamps in the standard NTP header places, so ParseSNTPAnswer can be tested with no network. The
 * exchange tests use the loopback fake responder on a fake clock that stands still. A last fixture
 * runs a real chronyd on loopback to check against an independent server.
 */
#include "ClockFakes.h"

#include "clock/SNTPClient.h"
#include "core/DateTimeUtils.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace {

constexpr double MsPerDay = 86400000.0;

// Writes V big-endian into the eight bytes from At, lowest byte last; P must already be at least
// At + 8 bytes long.
void PutStamp(QByteArray& P, int At, TNTPStamp V) {
    for (int i = 7; i >= 0; --i, V >>= 8)
        P[At + i] = static_cast<char>(V & 0xff);
}

// A well-formed answer to a request sent at Sent: the server's clock is OffsetMs ahead and it held
// the request for HoldMs.
QByteArray Answer(TNTPStamp Sent, double OffsetMs, double HoldMs = 0) {
    // Turns milliseconds into NTP's 32.32 fixed point of 2^32 units per second, so 40 ms is
    // 171798691 units. Going through a signed 64-bit value lets a negative offset wrap into the
    // unsigned stamp, so that adding it moves Sent backwards.
    const auto ms = [](double Ms) {
        return static_cast<TNTPStamp>(static_cast<std::int64_t>(Ms / 1000.0 * 4294967296.0));
    };
    QByteArray a(SNTPPacketSize, '\0');
    // Leap indicator 0, version 4, mode 4 (server); stratum 1 follows.
    a[0] = static_cast<char>((0 << 6) | (4 << 3) | 4);
    a[1] = 1;
    // Originate echoes Sent. Receive lies 10 ms after Sent plus the offset on the server's clock,
    // and transmit adds HoldMs to that.
    PutStamp(a, 24, Sent);
    PutStamp(a, 32, Sent + ms(OffsetMs + 10));
    PutStamp(a, 40, Sent + ms(OffsetMs + 10 + HoldMs));
    return a;
}

TEST(SNTPStampTest, ConvertsBothWaysAcrossTheEraWrap) {
    const struct {
        const char* Name;
        TDateTime UTC;
    } cases[] = {
        {"2026", EncodeDateTime(2026, 12, 13, 3, 0, 0, 250)},
        {"just before the 2036 wrap", EncodeDateTime(2036, 2, 7, 6, 28, 15)},
        {"just after the 2036 wrap", EncodeDateTime(2036, 2, 7, 6, 28, 17, 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TNTPStamp stamp = ToNTPStamp(c.UTC);
        // FromNTPStamp needs a nearby time to choose the era; one 100 s later is close enough to
        // pick the right one on both sides of the wrap.
        EXPECT_NEAR(FromNTPStamp(stamp, c.UTC + 100 * OneSecond), c.UTC, 0.001 * OneMillisecond);
    }
    // 1900-01-01 is stamp 0 and the era starts again 2^32 s later.
    EXPECT_EQ(ToNTPStamp(EncodeDateTime(1900, 1, 1)), 0u);
    // 2^32 seconds after the epoch, the 32-bit seconds field overflows back to zero: the era wrap
    // that the cases above straddle.
    EXPECT_EQ(ToNTPStamp(EncodeDateTime(2036, 2, 7, 6, 28, 16)), 0u);
}

TEST(SNTPAnswerTest, OffsetAndRoundTripFromTheFourStamps) {
    const TNTPStamp sent = ToNTPStamp(EncodeDateTime(2026, 12, 13, 3, 0, 0));
    // 40 ms on the way: the server's stamps are 10 ms after sending on its own clock, the answer
    // arrives 40 ms after sending on ours.
    const TNTPStamp received = sent + (TNTPStamp(4294967296ull) * 40 / 1000);
    const TSNTPResult r = ParseSNTPAnswer(Answer(sent, 2500, 5), sent, received);
    ASSERT_TRUE(r.Valid) << r.Error.toStdString();
    // ((T2 - T1) + (T3 - T4)) / 2 = ((2510) + (2515 - 40)) / 2
    EXPECT_NEAR(r.Offset * MsPerDay, 2492.5, 0.01);
    // The round trip is (T4 − T1) − (T3 − T2) = 40 − 5 = 35 ms, since the server's 5 ms hold is
    // not network time.
    EXPECT_NEAR(r.RoundTrip * MsPerDay, 35, 0.01);
}

TEST(SNTPAnswerTest, BadAnswersAreRefused) {
    const TNTPStamp sent = ToNTPStamp(EncodeDateTime(2026, 12, 13, 3, 0, 0));
    // Each case spoils a good zero-offset answer in one way; the first byte packs (leap << 6) |
    // (version << 3) | mode. Broadcast mode 5, version 3, stratum 15 and an extension field are
    // accepted. Refused are client and symmetric modes, version 0, leap 3, a stratum-0 kiss code,
    // stratum 16, a zero transmit time, a transmit time one second before the request, an
    // originate that is not ours, and a short packet.
    const struct {
        const char* Name;
        std::function<void(QByteArray&)> Spoil;
        bool Valid;
    } cases[] = {
        {"a good answer", [](QByteArray&) {}, true},
        {"a broadcast answer", [](QByteArray& a) { a[0] = static_cast<char>((4 << 3) | 5); }, true},
        {"a version 3 answer", [](QByteArray& a) { a[0] = static_cast<char>((3 << 3) | 4); }, true},
        {"client mode", [](QByteArray& a) { a[0] = static_cast<char>((4 << 3) | 3); }, false},
        {"symmetric mode", [](QByteArray& a) { a[0] = static_cast<char>((4 << 3) | 1); }, false},
        {"version 0", [](QByteArray& a) { a[0] = static_cast<char>(4); }, false},
        {"leap indicator 3", [](QByteArray& a) { a[0] = static_cast<char>((3 << 6) | (4 << 3) | 4); }, false},
        {"kiss-o'-death",
         [](QByteArray& a) {
             // Stratum 0 with a four-letter code in the reference id is a kiss-o'-death reply,
             // which carries no time.
             a[1] = 0;
             a.replace(12, 4, "RATE");
         },
         false},
        {"stratum 16", [](QByteArray& a) { a[1] = 16; }, false},
        {"stratum 15", [](QByteArray& a) { a[1] = 15; }, true},
        {"zero transmit time", [](QByteArray& a) { PutStamp(a, 40, 0); }, false},
        {"another request's originate", [sent](QByteArray& a) { PutStamp(a, 24, sent + 1); }, false},
        {"sent before received", [sent](QByteArray& a) { PutStamp(a, 40, sent - 4294967296ull); }, false},
        {"47 bytes", [](QByteArray& a) { a.chop(1); }, false},
        {"with an extension field", [](QByteArray& a) { a.append(20, '\0'); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray a = Answer(sent, 0);
        c.Spoil(a);
        // Sent and received are the same, so only the packet decides validity, not the round trip.
        const TSNTPResult r = ParseSNTPAnswer(a, sent, sent);
        EXPECT_EQ(r.Valid, c.Valid) << r.Error.toStdString();
        // An error text is given exactly when the answer is refused.
        EXPECT_EQ(r.Error.isEmpty(), c.Valid);
    }
}

TEST(SNTPRequestTest, ClientModeVersion4WithItsTransmitTime) {
    // 0x23 is leap 0, version 4, mode 3 (client). The transmit stamp goes big-endian into bytes 40
    // to 47, and every other byte stays zero.
    const QByteArray r = BuildSNTPRequest(0x0123456789abcdefull);
    ASSERT_EQ(r.size(), 48);
    EXPECT_EQ(static_cast<unsigned char>(r[0]), 0x23);
    EXPECT_EQ(r.mid(40).toHex(), QByteArray("0123456789abcdef"));
    EXPECT_EQ(r.mid(1, 39), QByteArray(39, '\0'));
}

class SNTPExchangeTest : public TTolvoTest {
protected:
    // Host, port and time-out in milliseconds, in the order the brace-built settings below also
    // use.
    TSNTPSettings Settings(int TimeOutMs = 2000) const {
        return {QStringLiteral("127.0.0.1"), FServer.Port(), TimeOutMs};
    }
    TUdpResponder FServer;
};

TEST_F(SNTPExchangeTest, MeasuresTheServersOffsetOnTheLocalClock) {
    // A 9 h offset is measured in full: at this level no time zone is taken out.
    for (const double offset : {2500.0, -750.0, 0.0, 3600000.0 * 9}) {
        SCOPED_TRACE(offset);
        FServer.OffsetMs = offset;
        const TSNTPResult r = SNTPExchange(Settings());
        ASSERT_TRUE(r.Valid) << r.Error.toStdString();
        EXPECT_NEAR(r.Offset * MsPerDay, offset, 0.01) << "the fake clock stands still: no round trip";
    }
}

TEST_F(SNTPExchangeTest, ARefusedAnswerIsNoAnswer) {
    // Leap indicator 3 in every reply, so the exchange ends with the parser's reason rather than a
    // time-out.
    FServer.SetTamper([](QByteArray& a) { a[0] = static_cast<char>((3 << 6) | (4 << 3) | 4); });
    const TSNTPResult r = SNTPExchange(Settings(300));
    EXPECT_FALSE(r.Valid);
    EXPECT_EQ(r.Error, QStringLiteral("server not synchronised"));
}

TEST_F(SNTPExchangeTest, AForgedDatagramDoesNotEndTheWait) {
    FServer.OffsetMs = 1000;
    FServer.SetSendFirst([](const QByteArray& Real) {
        QByteArray forged = Real;
        // Byte 31 is the last byte of the originate stamp, so the forged reply no longer echoes
        // the request. The exchange must drop it and keep waiting for the real answer that
        // follows.
        forged[31] = static_cast<char>(forged[31] ^ 1); // not our originate time
        return forged;
    });
    const TSNTPResult r = SNTPExchange(Settings());
    ASSERT_TRUE(r.Valid) << r.Error.toStdString();
    EXPECT_NEAR(r.Offset * MsPerDay, 1000, 0.01);
}

TEST_F(SNTPExchangeTest, SilenceAndBadSettingsGiveAReason) {
    FServer.Silent = true;
    const TSNTPResult silent = SNTPExchange(Settings(200));
    EXPECT_FALSE(silent.Valid);
    EXPECT_TRUE(silent.Error.startsWith(QStringLiteral("no answer from 127.0.0.1:")))
        << silent.Error.toStdString();

    // An empty host and port 0 each still give a reason, not just an invalid result.
    const TSNTPResult noHost = SNTPExchange({QString(), 123, 200});
    EXPECT_FALSE(noHost.Valid);
    EXPECT_FALSE(noHost.Error.isEmpty());
    const TSNTPResult badPort = SNTPExchange({QStringLiteral("127.0.0.1"), 0, 200});
    EXPECT_FALSE(badPort.Valid);
    EXPECT_FALSE(badPort.Error.isEmpty());
}

TEST_F(SNTPExchangeTest, ACancelEndsTheWait) {
    FServer.Silent = true;
    std::atomic<int> asked{0};
    // Far longer than ctest allows: the exchange must end on the cancel, not the time-out.
    const TSNTPResult r = SNTPExchange(Settings(3600 * 1000), {}, [&] { return ++asked > 2; });
    EXPECT_FALSE(r.Valid);
    EXPECT_EQ(r.Error, QStringLiteral("cancelled"));
}

TEST_F(SNTPExchangeTest, TheClockIsJapanTimeNineHoursAheadOfUTCInEveryZone) {
    // Read once with no bias; the fake clock stands still, so the value stays good for every zone.
    const TDateTime japan = NowJST();
    for (const char* zone : {"JST-9", "UTC0", "EST5"}) {
        SCOPED_TRACE(zone);
        const TScopedZone scoped(zone);
        // The machine clock taken as Japan time minus 9 h must result, whatever TZ says.
        EXPECT_NEAR(LocalClockAsUTC(), japan - 9.0 / 24, OneMillisecond);
        // A bias must not move it: the exchange compares against the raw clock, not the corrected
        // one.
        ClockBias = 5 * OneSecond;
        EXPECT_NEAR(LocalClockAsUTC(), japan - 9.0 / 24, OneMillisecond) << "our correction is not the clock";
        ClockBias = 0;
    }
}

// A real NTP server: chronyd on loopback, serving its own clock (which is this machine's) without
// touching it.
class ChronyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // chronyd often sits in sbin folders outside a normal user's PATH, so those are searched
        // next.
        FChronyd = QStandardPaths::findExecutable(QStringLiteral("chronyd"));
        if (FChronyd.isEmpty())
            FChronyd = QStandardPaths::findExecutable(QStringLiteral("chronyd"),
                                                      {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (FChronyd.isEmpty()) GTEST_SKIP() << "chronyd is not installed (scripts/deps installs chrony)";
        ASSERT_TRUE(FDir.isValid());
        // The port is picked before the config is written, because the config names it.
        FPort = FreeUdpPort();
        QFile conf(FDir.filePath(QStringLiteral("chrony.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // local stratum 8 lets the daemon serve time with no upstream source, allow opens it to
        // loopback clients, and cmdport 0 turns off its command port. The pid and drift files stay
        // in the temporary folder.
        conf.write(
            QStringLiteral("port %1\nbindaddress 127.0.0.1\nlocal stratum 8\nallow 127.0.0.1\n"
                           "cmdport 0\npidfile %2\ndriftfile %3\n")
                .arg(FPort)
                .arg(FDir.filePath(QStringLiteral("chronyd.pid")), FDir.filePath(QStringLiteral("drift")))
                .toUtf8());
        conf.close();
        // -x: never touch the system clock; -d: stay in the foreground, so we own the process; -u:
        // stay the user we are (the temporary folder is ours).
        const passwd* me = ::getpwuid(::geteuid());
        QStringList args{QStringLiteral("-x"), QStringLiteral("-d"), QStringLiteral("-f"), conf.fileName()};
        if (me) args << QStringLiteral("-u") << QString::fromLocal8Bit(me->pw_name);
        // Output is merged and kept, so a failed test can print what the daemon said.
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(FChronyd, args);
        ASSERT_TRUE(FProcess.waitForStarted(5000)) << FProcess.errorString().toStdString();
    }
    void TearDown() override {
        // terminate asks first, and kill follows only if the daemon has not ended within 5 s.
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.terminate();
            if (!FProcess.waitForFinished(5000)) {
                FProcess.kill();
                FProcess.waitForFinished(5000);
            }
        }
    }
    static int FreeUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }

    QString FChronyd;
    QTemporaryDir FDir;
    QProcess FProcess;
    int FPort = 0;
};

TEST_F(ChronyTest, ARealServerOnThisMachineFindsNoOffset) {
    // The daemon needs a moment to bind (until then the port refuses at once): ask a few times,
    // giving it a little time between tries.
    TSNTPResult r;
    QByteArray output;
    // Up to 25 tries, each a 200 ms exchange plus up to 200 ms spent collecting output, about 10 s
    // in all. The loop stops early on a valid answer or if the daemon exits.
    for (int attempt = 0; attempt < 25 && !r.Valid && FProcess.state() == QProcess::Running; ++attempt) {
        r = SNTPExchange({QStringLiteral("127.0.0.1"), FPort, 200});
        if (!r.Valid && FProcess.waitForReadyRead(200)) output += FProcess.readAll();
    }
    ASSERT_TRUE(r.Valid) << r.Error.toStdString() << "\n" << (output + FProcess.readAll()).toStdString();
    // The daemon serves this machine's clock, which the exchange also reads, so the offset should
    // be near zero; 50 ms leaves room for scheduling.
    EXPECT_NEAR(r.Offset * MsPerDay, 0, 50);
}

} // namespace
