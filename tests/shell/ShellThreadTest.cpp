/*
 * Runs the version check and the weather fetch on their own worker threads against a simulated
 * server, with the test clock driving their schedules. The hosts are plain recorders whose every
 * callback asserts that it runs on the main thread. The tests spin the event loop through WaitFor
 * until the recorded results appear.
 */
#include "shell/AppVersion.h"
#include "shell/Weather.h"

#include "support/TestEnv.h"

#include "SimServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <functional>

// The version check's and the weather's own threads against tolvo-sim, without windows: what they
// find reaches their hosts on the main thread. Run under ThreadSanitizer by scripts/test --tsan.

namespace {

// Pumps events in slices of up to 20 ms until Done holds or the deadline passes. It returns Done's
// final answer, so a result that lands just at the deadline still counts.
bool WaitFor(const std::function<bool()>& Done, int Ms = 30000) {
    QDeadlineTimer deadline(Ms);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// Worker threads reach the hosts only through queued calls, so running anywhere but the
// application's thread breaks that rule.
bool OnMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Records the last version and state shown, counts how many times it was shown, and keeps the size
// of the last topics list.
class TVersionHost final : public TAppVersionHost {
public:
    void ShowVersionState(const QString& VersionText, TVersionState Value) override {
        EXPECT_TRUE(OnMainThread());
        Version = VersionText;
        State = Value;
        ++Shown;
    }
    void SetTopicsToLV(const std::vector<TTopicsRec>& Topics) override {
        EXPECT_TRUE(OnMainThread());
        TopicCount = static_cast<int>(Topics.size());
    }
    QString Version;
    TVersionState State = TVersionState::vsUnknown;
    int Shown = 0;
    int TopicCount = 0;
};

// Hands the worker its URL on request and keeps the last reading and a count of readings.
class TWeatherBox final : public TWeatherHost {
public:
    QString WeatherURL() override {
        EXPECT_TRUE(OnMainThread());
        return URL;
    }
    void ShowWeather(const TWeatherReading& Reading, const QImage&) override {
        EXPECT_TRUE(OnMainThread());
        Last = Reading;
        ++Shown;
    }
    QString URL;
    TWeatherReading Last;
    int Shown = 0;
};

class ShellThreadTest : public TTolvoTest {
protected:
    // The simulator uses the fixture's clock, so advancing FClock moves its time too; its log goes
    // nowhere.
    void SetUp() override {
        TTolvoTest::SetUp();
        TSimConfig config;
        config.Clock = FClock.get();
        config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
    }
    // The server is stopped before the base teardown runs, so none of its threads outlive the
    // fixture's clock.
    void TearDown() override {
        FSim->Stop();
        FSim.reset();
        TTolvoTest::TearDown();
    }
    std::unique_ptr<TSimServer> FSim;
};

TEST_F(ShellThreadTest, VersionCheckRunsOnItsThreadAndReportsOnTheMainThread) {
    TVersionHost host;
    std::atomic<int> videoChecks{0};
    {
        TGetAppVersion check(host, FSim->BaseURL(), 1, QStringLiteral("1.0.0.1"));
        check.SetVideoDataCheck([&](const std::atomic<bool>*) { ++videoChecks; });
        check.Start();
        // Moving the clock 11 s on is expected to start the first round, which shows the version
        // and fills the topics.
        FClock->AdvanceMs(11000);
        ASSERT_TRUE(WaitFor([&] { return host.Shown == 1 && host.TopicCount > 0; }));
        EXPECT_EQ(host.State, TVersionState::vsLatest);
        EXPECT_EQ(videoChecks.load(), 0) << "not in the first round";
        // An hour on, the next round runs, and this time it includes the video-data check exactly
        // once.
        FClock->AdvanceMs(3600 * 1000);
        ASSERT_TRUE(WaitFor([&] { return videoChecks.load() == 1; }));
    }
    // When the block ends, the second round has been shown as well, so Shown is 2.
    EXPECT_EQ(host.Shown, 2);
}

TEST_F(ShellThreadTest, WeatherRunsOnItsThreadAndFillsTheBoxOnTheMainThread) {
    TWeatherBox box;
    // $Lat$ and $Lon$ in the template are filled from the given coordinates.
    box.URL = WeatherURLFor(FSim->BaseURL() + QStringLiteral("onebox/$Lat$/$Lon$/temp=temp.c"), 38.265, 140.875);
    TGetWeather weather(box);
    const TDateTime start = NowJST();
    weather.Start();
    // Shown, and the next reading set a quarter of an hour on.
    ASSERT_TRUE(WaitFor([&] { return box.Shown == 1 && weather.NextTime() > start; }));
    EXPECT_TRUE(box.Last.Complete());
    // TDateTime counts days, so 900 s is 900 / 86400 of a day: the next reading falls 15 minutes
    // after the start.
    EXPECT_DOUBLE_EQ(weather.NextTime(), start + 900.0 / 86400.0);
    FClock->AdvanceMs(900 * 1000);
    ASSERT_TRUE(WaitFor([&] { return box.Shown == 2 && weather.SuccessCount() == 2; }));
    // Exactly two accesses for two successes: the clock step brings one fetch and no extra
    // retries.
    EXPECT_EQ(weather.AccessCount(), 2);
}

} // namespace
