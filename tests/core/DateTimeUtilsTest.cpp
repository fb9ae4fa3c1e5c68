#include "support/TestEnv.h"

#include "core/Clock.h"
#include "core/DateTimeUtils.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TEST(DateTimeUtils, EncodeMatchesTheDayCount)
{
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12), 36526.5);
    TDateTime t = 0;
    EXPECT_FALSE(TryEncodeDateTime(2026, 2, 30, 0, 0, 0, 0, t));
    EXPECT_FALSE(TryEncodeDateTime(2026, 1, 1, 24, 0, 0, 0, t));
}

TEST(DateTimeUtils, DecodeRoundsToTheMillisecond)
{
    const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2024, 1, 1, 16, 10, 9, 999));
    EXPECT_EQ(p.Year, 2024);
    EXPECT_EQ(p.Hour, 16);
    EXPECT_EQ(p.Minute, 10);
    EXPECT_EQ(p.Second, 9);
    EXPECT_EQ(p.MSec, 999);
    const TDateTimeParts q = DecodeDateTime(EncodeDateTime(2024, 12, 31, 23, 59, 59, 999) + 0.6 * OneMillisecond);
    EXPECT_EQ(q.Year, 2025);
    EXPECT_EQ(q.Hour, 0);
}

TEST(DateTimeUtils, FormatTokens)
{
    const TDateTime t = EncodeDateTime(2026, 3, 4, 5, 6, 7, 89);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss-"), t), QStringLiteral("2026/03/04 05:06:07-"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyymmddhhnnss.zzz"), t), QStringLiteral("20260304050607.089"));
}

TEST(Clock, NowJSTIsTheInstalledClockPlusBias)
{
    TFakeClock clock(EncodeDateTime(2026, 12, 13));
    TScopedClock install(clock);
    ClockBias = 0.5;
    EXPECT_DOUBLE_EQ(NowJST(), EncodeDateTime(2026, 12, 13, 12));
    clock.AdvanceMs(1000);
    EXPECT_NEAR(NowJST(), EncodeDateTime(2026, 12, 13, 12, 0, 1), 1e-9);
    ClockBias = 0;
}

// The system clock reads Japan time from UTC: the machine's zone changes nothing.
TEST(Clock, TheSystemClockIsJapanTimeInEveryZone)
{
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

} // namespace
