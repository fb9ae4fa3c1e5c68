// The monitor accessors and the EEW retrieval against tolvo-sim when the clock or the service
// misbehaves: a clock set back or forward while they wait, and a server that trickles its answers.

#include "support/TestEnv.h"

#include "SimServer.h"

#include "core/AppState.h"
#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "eew/EEWJson.h"
#include "eew/EEWState.h"
#include "monitor/MonitorPipeline.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Japan time following real time from Start. The simulator reads it directly; the code under test
// reads it through NowJST, so a change of ClockBias steps only the client's clock.
class TRealRateClock final : public TClockSource {
public:
    explicit TRealRateClock(TDateTime Start)
        : FStart(Start)
        , FOrigin(std::chrono::steady_clock::now()) {}
    TDateTime Now() const override {
        const std::chrono::duration<double> real = std::chrono::steady_clock::now() - FOrigin;
        return FStart + real.count() * OneSecond;
    }

private:
    TDateTime FStart;
    std::chrono::steady_clock::time_point FOrigin;
};

// One monitor request as the simulator logged it: what was asked for and when.
struct TSeen {
    bool IsEEW = false;
    TDateTime Second = 0; // the second in the path
    TDateTime At = 0;     // service time of the request
};

class HostileServiceTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetEEWState();
        ResetMonitorState();
        FRealClock = std::make_unique<TRealRateClock>(EncodeDateTime(2026, 12, 13, 12, 0, 0));
        FInstall = std::make_unique<TScopedClock>(*FRealClock);
        UseMonitorDelay(&FDelay);
    }
    void TearDown() override {
        AppTerminating = true;
        FJson.reset();
        FPipeline.reset();
        if (FSim) FSim->Stop();
        FSim.reset();
        FreeEEWQueue();
        UseMonitorDelay(nullptr);
        FInstall.reset();
        ResetMonitorState();
        ResetEEWState();
        TTolvoTest::TearDown();
    }

    void StartSim(const TSimFaults& Faults) {
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuiet;
        config.Clock = FRealClock.get();
        config.DelayMs = 1200;
        config.Faults = Faults;
        config.Log = [](const QString&) {};
        static const QRegularExpression path(QStringLiteral(R"(^GET \S*?/(\d{14})\.(json|acmap_s\.gif))"));
        config.OnRequest = [this](const QString& Line) {
            const QRegularExpressionMatch m = path.match(Line);
            if (!m.hasMatch()) return;
            TSeen seen{m.captured(2) == u"json", StrToDateTimeEx(m.captured(1)), FRealClock->Now()};
            std::lock_guard lock(FLock);
            FSeen.push_back(seen);
        };
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
    }

    // Accessors A, B, C and the EEW retrieval on the simulator.
    void StartClients() {
        CreateEEWQueue();
        TMonitorPipelineSetup setup;
        setup.CreateDrawQueue = false;
        TKyoshinAccessOptions options;
        options.BaseURL =
            FSim->BaseURL() +
            QStringLiteral("data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
        options.LPEBaseURL = options.BaseURL;
        options.TimeOutMs = 10000;
        options.AccessRetry = 1; // one request per image, so the test sees each second's request
        setup.AccessSetup.ReadOptions = [options] { return options; };
        FPipeline = std::make_unique<TMonitorPipeline>(setup);
        FPipeline->KyoshinIndexChanged(TKyoshinIndex::acmap_s);
        FJson = std::make_unique<TEEWJson>();
        TEEWJsonSettings settings = FJson->Settings();
        settings.BaseURL = FSim->BaseURL();
        settings.AccessRetry = 1;
        FJson->SetSettings(settings);
        FJson->Start();
    }

    // Serves the main thread's calls until Done holds, at most MaxSeconds of real time.
    bool WaitFor(double MaxSeconds, const std::function<bool()>& Done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(MaxSeconds);
        while (std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (Done()) return true;
        }
        return Done();
    }
    // True once requests of both kinds came after From (service time) for seconds within 5 s of
    // the service time of the request: the clients ask for what is being published now.
    bool AskingForNow(TDateTime From) {
        std::lock_guard lock(FLock);
        bool image = false;
        bool eew = false;
        for (const TSeen& s : FSeen) {
            if (s.At < From || std::fabs(s.Second - s.At) > 5 * OneSecond) continue;
            (s.IsEEW ? eew : image) = true;
        }
        return image && eew;
    }
    std::size_t SeenCount() {
        std::lock_guard lock(FLock);
        return FSeen.size();
    }

    std::atomic<TDateTime> FDelay{1.2 * OneSecond};
    std::unique_ptr<TRealRateClock> FRealClock;
    std::unique_ptr<TScopedClock> FInstall;
    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TMonitorPipeline> FPipeline;
    std::unique_ptr<TEEWJson> FJson;
    std::mutex FLock;
    std::vector<TSeen> FSeen; // guarded by FLock
};

// A clock 60 s slow corrected forward, then a clock 90 s fast corrected back (what SNTP does): each
// time, images and EEW answers of the new now are asked for within seconds, and each step is logged
// once. Set back, the deadlines planned in the fast time used to keep every request away for 90 s.
TEST_F(HostileServiceTest, ClockStepsEitherWayAreFollowedAtOnce) {
    StartSim({});
    ClockBias = -60 * OneSecond;
    StartClients();
    ASSERT_TRUE(WaitFor(15, [this] { return SeenCount() >= 4; }));

    TDateTime stepAt = FRealClock->Now();
    ClockBias = 0.0;
    EXPECT_TRUE(WaitFor(10, [&] { return AskingForNow(stepAt); })) << "after the step forward";

    ClockBias = 90 * OneSecond;
    ASSERT_TRUE(WaitFor(10, [&, count = SeenCount()] { return SeenCount() > count + 4; }));
    stepAt = FRealClock->Now();
    ClockBias = 0.0;
    EXPECT_TRUE(WaitFor(10, [&] { return AskingForNow(stepAt); })) << "after the step back";

    const QString info = ReadLog(QStringLiteral("TolvoInfo.log"));
    EXPECT_EQ(info.count(QStringLiteral("the clock was set back by 90.0 s")), 1) << info.toStdString();
    EXPECT_EQ(info.count(QStringLiteral("the clock was set forward by 60.0 s")), 1) << info.toStdString();
}

// Every answer trickles one byte every 2 s (an image would take hours). Requests end at their
// deadline, so the accessors and the retrieval go on asking for new seconds instead of hanging on
// their first GET; and stopping them in the middle of such a transfer ends at once.
TEST_F(HostileServiceTest, TricklingServerHoldsNoWorkerAndShutdownIsPrompt) {
    TSimFaults faults;
    faults.ShareTrickle = 1;
    faults.TrickleMs = 2000;
    StartSim(faults);
    StartClients();
    // One accessor or the retrieval stuck on its first answer would make no second request.
    EXPECT_TRUE(WaitFor(30, [this] {
        std::lock_guard lock(FLock);
        std::set<std::pair<bool, TDateTime>> distinct;
        for (const TSeen& s : FSeen)
            distinct.insert({s.IsEEW, s.Second});
        int images = 0;
        int eew = 0;
        for (const auto& [isEEW, second] : distinct)
            ++(isEEW ? eew : images);
        return images >= 3 && eew >= 3;
    }));
    EXPECT_GT(FSim->Stats().Trickled, 0u);
    EXPECT_GT(MonitorCounters.ImageFailures.load(), 0);

    // Stop while transfers are in progress, as SIGTERM does: the joins end within 5 s.
    ASSERT_TRUE(WaitFor(10, [&, count = SeenCount()] { return SeenCount() > count; }));
    AppTerminating = true;
    std::future<void> stopped = std::async(std::launch::async, [this] {
        FJson.reset();
        FPipeline->StopThreads();
    });
    const bool prompt = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(prompt) << "workers still joined on their transfers after 5 s";
    if (!prompt) FSim->Stop(); // cuts the answers short, so the test can end either way
    stopped.wait();
}

} // namespace
