/*
 * Drives the NTP client against a loopback fake UDP responder and the fake clock. The tests check
 * when exchanges are scheduled, how large a measured clock error must be before the host shows a
 * warning, and that the correction kept in ClockBias is the clock error alone in every time zone.
 * Each test builds its own options, which point at the responder with a 300 ms time-out. The
 * clock-state globals are reset before and after each test, so no bias or flag leaks between
 * tests. A test calls DoNow for one exchange and ScheduleNext to pick the next due time, or calls
 * Start to let the client's thread do both.
 */
#include "ClockFakes.h"

#include "clock/ClockState.h"
#include "clock/NTPClient.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "support/TestEnv.h"

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

// TDateTime counts days, so a span times this gives milliseconds: 1 ms is 1/86400000 of a day.
constexpr double MsPerDay = 86400000.0;

class NTPClientTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetClockState();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        // The client takes server, port and time-out from the global Options; the 300 ms here is
        // the figure the no-answer log line quotes.
        Options->FOptionsNetAccess->SetNTPServerURL(QStringLiteral("127.0.0.1"));
        Options->FOptionsNetAccess->SetNTPPort(FServer.Port());
        Options->FOptionsNetAccess->SetTimeControlTimeOut(300);
        // With AppReady set, the client reports to the host and updates the debug counters; the
        // test before the window is ready clears it to show the difference.
        AppReady = true;
    }
    void TearDown() override {
        // Options is cleared before the object it points at is freed, so it is never left pointing
        // at freed memory.
        Options = nullptr;
        FOptions.reset();
        ResetClockState();
        TTolvoTest::TearDown();
    }
    // The local clock behind NowJST.
    TDateTime Local() const { return FClock->Now(); }
    // TDateTime spans are days, so a due time 15/86400 of a day ahead of the local clock gives 15.
    double SecondsUntilNext(const TNTPClient& Client) const {
        return (Client.NextTime() - Local()) * 86400.0;
    }

    std::unique_ptr<TOptions> FOptions;
    TUdpResponder FServer;
    TRecordingHost FHost;
};

TEST_F(NTPClientTest, IntervalsAfterStartFollowTheTable) {
    TNTPClient client(&FHost);
    EXPECT_NEAR(SecondsUntilNext(client), 15, 1e-6) << "the first exchange comes 15 s after creation";
    // Each step moves the fake clock onto the due time, runs the exchange and schedules again, so
    // the intervals climb one entry at a time and then stay at the last.
    for (const int expected : {30, 180, 600, 1800, 1800, 1800}) {
        SCOPED_TRACE(expected);
        FClock->Set(client.NextTime());
        client.DoNow();
        client.ScheduleNext();
        EXPECT_NEAR(SecondsUntilNext(client), expected, 1e-3);
    }
}

// The cases show that only the seconds part of the error counts, in either direction, and the line
// is 3 s. 61 s leaves 1 s and no warning, 63 s leaves 3 s and warns, and a whole 9 h leaves 0.
TEST_F(NTPClientTest, TheClockWarningCountsOnlyTheSecondsField) {
    const struct {
        const char* Name;
        double OffsetMs;
        bool Warn;
    } cases[] = {
        {"2.9 s slow", 2900, false}, {"3.0 s slow", 3000, true},          {"2.9 s fast", -2900, false},
        {"3.0 s fast", -3000, true}, {"exactly 1 min 1 s", 61000, false}, {"1 min 3 s", 63000, true},
        {"59 s", 59000, true},       {"9 h", 9 * 3600000.0, false},       {"right", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ClockWarningFor(c.OffsetMs / MsPerDay), c.Warn);

        // The same through an exchange: the warning, its hint, and the next exchange 180 s later.
        TNTPClient client(&FHost);
        // A stale text is set first, so the exchange has to overwrite it with either its own
        // warning or an empty one.
        FHost.SetWarnLabel(QStringLiteral("stale"), QStringLiteral("stale"));
        FServer.OffsetMs = c.OffsetMs;
        client.DoNow();
        client.ScheduleNext();
        // The bias keeps the whole measured offset, the 9 h included, even where no warning is
        // shown.
        EXPECT_NEAR(ClockBias * MsPerDay, c.OffsetMs, 0.01);
        EXPECT_EQ(FHost.WarnText(), c.Warn ? QStringLiteral("Clock is not right") : QString());
        EXPECT_EQ(FHost.WarnHint(),
                  c.Warn ? QStringLiteral("設定でハード時計を調整してください（NTP）") : QString());
        // A warning starts the sequence at 180 s instead of the 30 s that follows a clean first
        // exchange.
        EXPECT_NEAR(SecondsUntilNext(client), c.Warn ? 180 : 30, 1e-3);
        // The bias is a global and each case makes a new client, so it is zeroed for the next
        // case.
        ClockBias = 0;
    }
}

TEST_F(NTPClientTest, AfterAWarningTheIntervalsGoOnFrom180) {
    TNTPClient client(&FHost);
    FServer.OffsetMs = 4000;
    client.DoNow();
    client.ScheduleNext();
    EXPECT_TRUE(FHost.WarnText() == QStringLiteral("Clock is not right"));
    // From here the answers are 0.1 s off, below the 3 s line. They clear the warning, while the
    // intervals climb on from 180 s rather than restarting at 30 s.
    FServer.OffsetMs = 100;
    for (const int expected : {180, 600, 1800, 1800}) {
        SCOPED_TRACE(expected);
        FClock->Set(client.NextTime());
        client.DoNow();
        client.ScheduleNext();
        EXPECT_NEAR(SecondsUntilNext(client), expected, 1e-3);
    }
    EXPECT_TRUE(FHost.WarnText().isEmpty()) << "a good exchange clears the warning";
}

TEST_F(NTPClientTest, TheCorrectionIsTheClockErrorAloneInEveryZone) {
    const struct {
        const char* Name;
        const char* Zone;
        bool UTCOption;
        double OffsetMs;
    } cases[] = {
        {"Japan time", "JST-9", true, 0},
        {"UTC, UTC option on", "UTC0", true, 0},
        {"UTC, UTC option off", "UTC0", false, 0},
        {"UTC with a clock 1.5 s slow", "UTC0", true, 1500},
        {"New York with a clock 2 s fast", "EST5EDT", false, -2000},
        {"Nepal", "NPT-5:45", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Sets the process time zone for this case only; the correction must come out as the clock
        // error, whatever the zone and the UTC option.
        TScopedZone zone(c.Zone);
        Options->FOptionsBasic->SetUTCEnabled(c.UTCOption);
        FServer.OffsetMs = c.OffsetMs;
        FHost.SetWarnLabel(QStringLiteral("stale"), QString());
        TNTPClient client(&FHost);
        client.DoNow();
        EXPECT_NEAR(ClockBias * MsPerDay, c.OffsetMs, 10);
        // NowJST minus the local clock must equal the server offset, so the zone is folded into
        // neither value.
        EXPECT_NEAR((NowJST() - Local()) * MsPerDay, c.OffsetMs, 10);
        EXPECT_TRUE(FHost.WarnText().isEmpty()) << "the zone is no clock error";
        ClockBias = 0;
    }
}

TEST_F(NTPClientTest, AnExchangeWithoutAnswerKeepsTheCorrection) {
    TNTPClient client(&FHost);
    FServer.OffsetMs = 5000;
    client.DoNow();
    // A first good exchange sets a 5 s correction and the warning, which each broken exchange
    // below must leave in place.
    EXPECT_NEAR(ClockBias * MsPerDay, 5000, 0.01);
    EXPECT_EQ(FHost.WarnText(), QStringLiteral("Clock is not right"));
    EXPECT_TRUE(NTPDone);
    NTPDone = false;

    const struct {
        const char* Name;
        std::function<void()> Break;
        QString Reason;
    } cases[] = {
        {"silent server", [&] { FServer.Silent = true; },
         QStringLiteral("no answer from 127.0.0.1:%1 within 300 ms").arg(FServer.Port())},
        {"unsynchronised server",
         [&] { FServer.SetTamper([](QByteArray& a) { a[0] = static_cast<char>((3 << 6) | (4 << 3) | 4); }); },
         QStringLiteral("server not synchronised")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Break();
        // The log is removed before each case, so ReadLog sees only this exchange's line.
        QFile::remove(FHome.filePath(QStringLiteral("NetError.log")));
        client.DoNow();
        EXPECT_NEAR(ClockBias * MsPerDay, 5000, 0.01);
        EXPECT_EQ(FHost.WarnText(), QStringLiteral("Clock is not right"))
            << "a clock still off stays flagged";
        // The stamp is the corrected time: the fake local time plus the kept 5 s correction, hence
        // :05.
        EXPECT_EQ(ReadLog(QStringLiteral("NetError.log")),
                  QStringLiteral("2026/12/13 12:00:05-TNTPClient.DoNow: ") + c.Reason +
                      QStringLiteral("\r\n"));
        FServer.Silent = false;
    }
}

TEST_F(NTPClientTest, BeforeTheWindowIsReadyOnlyTheBiasChanges) {
    // Before the window is ready, the exchange still sets the bias and NTPDone and schedules on,
    // but it makes no host calls and leaves the debug counters at zero.
    AppReady = false;
    TNTPClient client(&FHost);
    FServer.OffsetMs = 4000;
    client.DoNow();
    client.ScheduleNext();
    EXPECT_NEAR(ClockBias * MsPerDay, 4000, 0.01);
    EXPECT_EQ(FHost.WarnCalls(), 0);
    EXPECT_EQ(NTPAccessCount, 0);
    EXPECT_EQ(LastNTPTime, 0.0);
    EXPECT_TRUE(NTPDone);
    EXPECT_NEAR(SecondsUntilNext(client), 30, 1e-3);
}

TEST_F(NTPClientTest, TheExchangeIsCountedForTheDebugWindow) {
    TNTPClient client(&FHost);
    FServer.OffsetMs = 250;
    client.DoNow();
    client.DoNow();
    EXPECT_EQ(NTPAccessCount, 2);
    // LastNTPTime holds the corrected time of the last exchange: the unmoved local clock plus the
    // 250 ms offset.
    EXPECT_DOUBLE_EQ(LastNTPTime, Local() + 250 / MsPerDay);
}

TEST_F(NTPClientTest, TheThreadExchangesWhenDueAndKeepsTheClockLabel) {
    FServer.OffsetMs = 1500;
    auto client = std::make_unique<TNTPClient>(&FHost);
    client->Start();
    // The label is refreshed through the main thread; let it run until it shows the fake time.
    ASSERT_TRUE(PumpUntil([&] { return FHost.DateTime() == QStringLiteral("2026/12/13 12:00:00"); }));
    EXPECT_FALSE(NTPDone) << "nothing is due before 15 s";
    // Moving the fake clock 15 s makes the first exchange due, matching the first interval after
    // creation.
    FClock->AdvanceMs(15000);
    ASSERT_TRUE(PumpUntil([] { return NTPDone.load(); }));
    EXPECT_NEAR(ClockBias * MsPerDay, 1500, 0.01);
    // Local time 15 s later plus the 1.5 s correction is 16.5 s, which the label shows as :16.
    ASSERT_TRUE(PumpUntil([&] { return FHost.DateTime() == QStringLiteral("2026/12/13 12:00:16"); }))
        << "the label shows the corrected time";
    // Once the client is destroyed, the server must have seen exactly the one due exchange.
    client.reset();
    EXPECT_EQ(FServer.Requests, 1);
}

} // namespace
