/*
 * Checks the fractional-day date type and the clocks that read Japan time. Encoding, decoding and
 * formatting are tested on fixed values. The clock tests install a fake clock, a process time zone
 * or a parsed fast clock through scoped helpers. ClockBias is shared state, so the bias test sets
 * it back to 0 at its end.
 */
#include "support/TestEnv.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

// Whole days count from day 0, and 12 hours add 0.5. The Try form returns false for a day past the
// month's end or for hour 24, instead of rolling over.
TEST(DateTimeUtils, EncodeMatchesTheDayCount) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12), 36526.5);
    TDateTime t = 0;
    EXPECT_FALSE(TryEncodeDateTime(2026, 2, 30, 0, 0, 0, 0, t));
    EXPECT_FALSE(TryEncodeDateTime(2026, 1, 1, 24, 0, 0, 0, t));
}

// A value just short of the 999th millisecond decodes to 999, so decoding rounds. Adding 0.6 ms to
// a year's last millisecond rounds up and carries into the next year at hour 0.
TEST(DateTimeUtils, DecodeRoundsToTheMillisecond) {
    const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2024, 1, 1, 16, 10, 9, 999));
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.Hour, 16);
    EXPECT_EQ(p.Minute, 10);
    EXPECT_EQ(p.Second, 9);
    EXPECT_EQ(p.MSec, 999);
    const TDateTimeParts q =
        DecodeDateTime(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999) + 0.6 * OneMillisecond);
    EXPECT_EQ(q.Year, 2025);
    EXPECT_EQ(q.Hour, 0);
}

TEST(DateTimeUtils, FormatTokens) {
    const TDateTime t = EncodeDateTime(2026, 3, 4, 5, 6, 7, 89);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), t),
              QStringLiteral("2026/03/04 05:06:07-"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymmddhhnnss.zzz"), t), QStringLiteral("20260304050607.089"));
}

// A bias of 0.5 day adds 12 hours to the fake time, and AdvanceMs(1000) moves the reading by one
// second.
TEST(Clock, NowJSTIsTheInstalledClockPlusBias) {
    TFakeClock clock(EncodeDateTime(2026, 12, 13));
    TScopedClock install(clock);
    ClockBias = 0.5;
    EXPECT_DOUBLE_EQ(NowJST(), EncodeDateTime(2026, 12, 13, 12));
    clock.AdvanceMs(1000);
    EXPECT_NEAR(NowJST(), EncodeDateTime(2026, 12, 13, 12, 0, 1), 1e-9);
    ClockBias = 0;
}

// The system clock reads Japan time from UTC: the machine's zone changes nothing.
TEST(Clock, TheSystemClockIsJapanTimeInEveryZone) {
    const TSystemClock system;
    for (const char* zone : {"JST-9", "UTC0", "EST5EDT", "NPT-5:45"}) {
        SCOPED_TRACE(zone);
        const TScopedZone scoped(zone);
        const TDateTime japan = system.Now();
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        EXPECT_NEAR(japan, DateTimeFromQt(utc) + 9.0 / 24, 2 * OneSecond);
    }
    EXPECT_DOUBLE_EQ(JSTFromUnixMs(0), EncodeDateTime(1970, 1, 1, 9));
    EXPECT_NEAR(JSTFromUnixMs(1798761600000), EncodeDateTime(2027, 1, 1, 9), 1e-9);
}

// The soak's fast clock: Tolvo and tolvo-sim given the same text agree on the time, and its steps act
// from their moment on.
TEST(Clock, AFastClockRunsFromItsAnchorAtItsRateWithItsSteps) {
    const long long nowMs = QDateTime::currentMSecsSinceEpoch();
    // With rate 60, 10 real seconds read 600 s. The step at 300 adds 90 (690), while the one at
    // 900 has not come yet. In the last case the +90 at 300 and the -90 at 500 have both passed,
    // which brings it back to 600.
    const struct {
        QString Text;
        double SecondsAfterAnchor; // what Now() reads, roughly, 10 s of real time after the anchor
    } cases[] = {
        {QStringLiteral("1@%1").arg(nowMs - 10000), 10},
        {QStringLiteral("60@%1").arg(nowMs - 10000), 600},
        {QStringLiteral("60@%1,300:90,900:-30").arg(nowMs - 10000), 690},
        {QStringLiteral("60@%1,300:90,500:-90").arg(nowMs - 10000), 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        std::unique_ptr<TFastClock> clock;
        QString error;
        ASSERT_TRUE(ParseFastClock(c.Text, clock, error)) << error.toStdString();
        const double seconds = (clock->Now() - JSTFromUnixMs(nowMs - 10000)) * 86400.0;
        // The tolerance covers the real time this test may take on a loaded machine.
        EXPECT_GE(seconds, c.SecondsAfterAnchor - 0.5);
        // The upper bound allows 5 real seconds of delay at the clock's rate.
        EXPECT_LT(seconds, c.SecondsAfterAnchor + clock->Rate() * 5);
    }
    std::unique_ptr<TFastClock> clock;
    QString error;
    ASSERT_TRUE(ParseFastClock(QStringLiteral("60"), clock, error));
    EXPECT_NEAR(clock->Now(), TSystemClock().Now(), 5 * 60 * OneSecond); // anchored at now
    for (const char* bad :
         {"", "0", "-2", "fast", "60@", "60@x", "60@1@2", "60,5", "60,a:1", "60,-5:10", "60,5:nan"}) {
        SCOPED_TRACE(bad);
        error.clear();
        EXPECT_FALSE(ParseFastClock(QString::fromLatin1(bad), clock, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
