/*
 * Tests how far behind real time the monitoring service publishes its per-second images, and the
 * rule that turns a measured delay into the one published in MonitorDelay. A fake image server
 * runs on the fixture's fake clock with a configurable publishing delay, a clock step per request
 * and lost seconds. TTimeControl probes it with HEAD requests: DoNow runs one measurement
 * directly, while Start runs a thread that measures each time NTPDone is set.
 */
#include "ClockFakes.h"

#include "clock/ClockState.h"
#include "clock/TimeControl.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "support/TestEnv.h"

#include <cmath>
#include <memory>

namespace {

constexpr double MsPerDay = 86400000.0;

double Ms(TDateTime Span) {
    return Span * MsPerDay;
}

TEST(PublishingRuleTest, ShortDelaysRiseToTheMinimumAndImplausibleOnesFallBack) {
    // From the cases: delays up to 500 ms, negative ones included, pass unchanged. Above 500 ms
    // they rise to the minimum span, then pass unchanged up to 4000 ms, and beyond that fall back
    // to 1500 ms. For example, 800 with a minimum of 1200 gives 1200, and 4001 gives 1500.
    const struct {
        double MeasuredMs;
        double MinTimeSpanMs;
        double PublishedMs;
    } cases[] = {
        {800, 1200, 1200},  {5000, 1200, 1500}, {300, 1200, 300},   {500, 1200, 500},
        {501, 1200, 1200},  {1200, 1200, 1200}, {1300, 1200, 1300}, {4000, 1200, 4000},
        {4001, 1200, 1500}, {2500, 3000, 3000}, {-200, 1200, -200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.MeasuredMs << " ms with a minimum of " << c.MinTimeSpanMs);
        EXPECT_NEAR(Ms(PublishedDelay(c.MeasuredMs / MsPerDay, c.MinTimeSpanMs / MsPerDay)), c.PublishedMs,
                    1e-6);
    }
}

class TimeControlTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetClockState();
        // The server reads the fixture's fake clock, so prober and server agree on the time.
        FServer = std::make_unique<TImageServer>(*FClock);
    }
    void TearDown() override {
        FServer.reset();
        // Options is cleared before the options it points at are freed.
        Options = nullptr;
        FOptions.reset();
        ResetClockState();
        TTolvoTest::TearDown();
    }
    // A prober with fixed settings whose pauses the server's clock steps stand in for.
    std::unique_ptr<TTimeControl> Prober() {
        // 1200 is the minimum span the publishing rule applies, as 800 ms being published as 1200
        // ms below shows.
        auto prober = std::make_unique<TTimeControl>(
            TProbeSettings{FServer->Template(), 1200, 2000, QStringLiteral("TolvoTest/1.0")});
        // No real pause between probes; the server's clock steps advance time instead.
        prober->SetProbePause(std::chrono::milliseconds(0));
        return prober;
    }
    std::unique_ptr<TImageServer> FServer;
    std::unique_ptr<TOptions> FOptions;
};

TEST_F(TimeControlTest, TheProbeTemplateIsTheAccelerationImageOfTheMonitor) {
    FOptions = std::make_unique<TOptions>();
    Options = FOptions.get();
    // Built with no settings, it takes the base URL and the rest from the global Options.
    const TTimeControl fromOptions;
    EXPECT_EQ(
        fromOptions.BaseURL(),
        QStringLiteral(
            "https://www.kmoni.bosai.go.jp/data/map_img/RealTimeImg/acmap_s/(date)/(datetime).acmap_s.gif"));
    // The (date) and (datetime) placeholders become the eight-digit date and the fourteen-digit
    // date and time of the probed second.
    EXPECT_EQ(MonitorProbeURL(fromOptions.BaseURL(), EncodeDateTime(2026, 1, 2, 3, 4, 6)),
              QStringLiteral("https://www.kmoni.bosai.go.jp/data/map_img/RealTimeImg/acmap_s/20260102/"
                             "20260102030406.acmap_s.gif"));
    EXPECT_EQ(fromOptions.Count(), 0);
    EXPECT_TRUE(fromOptions.Enabled);
}

TEST_F(TimeControlTest, AMeasurementPublishesTheDelayByTheRule) {
    const struct {
        double ServiceDelayMs;
        double PublishedMs;
    } cases[] = {{300, 300}, {800, 1200}, {1200, 1200}, {1300, 1300}, {2700, 2700}, {5000, 1500}};
    auto prober = Prober();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ServiceDelayMs);
        // Each case starts from the same local time and a zero delay, so only this case's
        // measurement sets the value.
        FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0));
        FServer->DelayMs = c.ServiceDelayMs;
        MonitorDelay = 0;
        ASSERT_TRUE(prober->DoNow());
        EXPECT_NEAR(Ms(MonitorDelay), c.PublishedMs, 0.01);
        // Differ holds the same published value as the global.
        EXPECT_NEAR(Ms(prober->Differ()), c.PublishedMs, 0.01);
    }
    // Count grows by one per measurement.
    EXPECT_EQ(prober->Count(), int(std::size(cases)));
}

TEST_F(TimeControlTest, ProbesAreHeadRequestsThatBypassCaches) {
    ASSERT_TRUE(Prober()->DoNow());
    EXPECT_EQ(FServer->LastMethod(), "HEAD");
    EXPECT_EQ(FServer->LastHeader("Pragma"), "no-cache");
    EXPECT_EQ(FServer->LastHeader("User-Agent"), "TolvoTest/1.0");
}

TEST_F(TimeControlTest, TheAwaitedSecondAlreadyPublishedFailsTheMeasurement) {
    // 11:59:52 is lost: the searches stop there, and the second awaited next (11:59:54) has long
    // been published.
    FServer->AddHole(EncodeDateTime(2026, 12, 13, 11, 59, 52));
    // A value is set beforehand to show that the failed measurement leaves it alone.
    MonitorDelay = 1300 * OneMillisecond;
    auto prober = Prober();
    EXPECT_FALSE(prober->DoNow());
    EXPECT_NEAR(Ms(MonitorDelay), 1300, 0.01) << "the caller resets the delay, not the measurement";
    // A failed measurement still counts.
    EXPECT_EQ(prober->Count(), 1);
}

TEST_F(TimeControlTest, NothingMissingWithinTheSearchFailsTheMeasurement) {
    FServer->DelayMs = -60000; // every second up to a minute ahead is "published"
    // With no missing second to find, there is no edge of publishing to measure.
    EXPECT_FALSE(Prober()->DoNow());
}

TEST_F(TimeControlTest, AServiceThatStopsPublishingFailsTheMeasurementAfter100Probes) {
    FServer->DelayMs = 3600 * 1000.0;
    MonitorDelay = 1300 * OneMillisecond;
    EXPECT_FALSE(Prober()->DoNow());
    EXPECT_NEAR(Ms(MonitorDelay), 1300, 0.01) << "no made-up delay is published";
    // The search gives up after 101 probes, and 150 bounds the requests with slack. The log names
    // the awaited second and the probe count.
    EXPECT_LT(FServer->Requests, 150);
    EXPECT_TRUE(ReadLog(QStringLiteral("NetError.log"))
                    .contains(QStringLiteral("TTimeControl.DoNow: no image of 11:59:40 after 101 probes")))
        << ReadLog(QStringLiteral("NetError.log")).toStdString();
}

TEST_F(TimeControlTest, TheThreadMeasuresAfterEveryExchangeWithTheOptionsOfTheMoment) {
    FOptions = std::make_unique<TOptions>();
    Options = FOptions.get();
    // The thread takes the base URL, SSL, minimum span and user agent from Options at each
    // measurement, which the User-Agent check below confirms.
    Options->FOptionsKyoshinAccess->SetBaseURL(FServer->BaseURL());
    Options->FOptionsKyoshinAccess->SetKyoshinSSL(false);
    Options->FOptionsKyoshinBasic->SetMinTimeSpan(1500);
    Options->FOptionsNetAccess->SetUserAgent(QStringLiteral("FromOptions"));
    FServer->DelayMs = 1300;
    // Each request moves the server's clock 100 ms on, in place of the pauses between probes.
    FServer->StepMs = 100;
    auto control = std::make_unique<TTimeControl>();
    control->SetProbePause(std::chrono::milliseconds(0));
    MonitorDelay = 0;
    control->Start();
    ASSERT_TRUE(PumpUntil([] { return std::abs(Ms(MonitorDelay) - 4000) < 0.01; }))
        << "the thread starts from 4 s";
    // Setting NTPDone is what starts a measurement, and the thread clears it once it runs one.
    SetNTPDone();
    ASSERT_TRUE(PumpUntil([&] { return !NTPDone && control->Count() == 1; }));
    EXPECT_NEAR(Ms(MonitorDelay), 1500, 0.01) << "1.3 s measured, the minimum span now 1.5 s";
    EXPECT_EQ(FServer->LastHeader("User-Agent"), "FromOptions");

    // The next exchange meets a lost image, 11:59:52 on its coarse grid: the second awaited after
    // it is long published, the measurement fails, and the delay goes back to 4 s.
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    FServer->AddHole(EncodeDateTime(2026, 12, 13, 11, 59, 52));
    SetNTPDone();
    ASSERT_TRUE(PumpUntil([&] { return !NTPDone && control->Count() == 2; }));
    // On failure the thread itself puts the delay back to 4 s, the reset that DoNow leaves to its
    // caller.
    EXPECT_NEAR(Ms(MonitorDelay), 4000, 0.01);
}

TEST_F(TimeControlTest, FreeingTheThreadEndsARunningMeasurement) {
    FServer->StepMs = 0; // the clock stands: the awaited second never comes
    auto prober = std::make_unique<TTimeControl>(
        TProbeSettings{FServer->Template(), 1200, 2000, QStringLiteral("TolvoTest/1.0")});
    prober->Start();
    SetNTPDone();
    // Polls for up to 2000 × 5 ms = 10 s until the thread has made 10 requests.
    for (int i = 0; i < 2000 && FServer->Requests < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(FServer->Requests, 10) << "the measurement is waiting for its second";
    prober.reset(); // must not wait out the 100 probes
    // Fewer than 40 requests shows that freeing the thread ended the search well before its 100
    // probes.
    EXPECT_LT(FServer->Requests, 40);
}

} // namespace
