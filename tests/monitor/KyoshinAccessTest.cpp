/*
 * Tests TKyoshinAccess, the accessor that fetches one kind of monitor image, using a fake HTTP
 * service and the fixture's fake clock. The tests cover the timing of image and access seconds,
 * retries, HEAD before GET, the error pause with re-creation of the client, and how station lists
 * move from the shared pool to the analyze, shindo and draw queues. They also cover the
 * per-station baseline and reaction thresholds computed by GetColor. SetUp fills the pool with
 * four station lists and creates the queues before any accessor exists. MakeAccess calls
 * BeginLoop, after which the tests call Step, FollowWishes and ProcessImage directly on the test
 * thread.
 */
#include "MonitorTestSupport.h"
#include "support/TestEnv.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "monitor/ColorScale.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

#include <map>

namespace {

// What the fake service answers and what it was asked.
struct TFakeService {
    // One scripted reply: an HTTP status and the body handed back by Get.
    struct TAnswer {
        int Status = 200;
        QByteArray Body;
    };
    // By default every GET answers 404 with no body, so each attempt fails unless a test replaces
    // this.
    std::function<TAnswer(const QString& URL)> GetAnswer = [](const QString&) { return TAnswer{404, {}}; };
    int HeadStatus = 200;
    QStringList Requests; // "HEAD url" / "GET url"
    // Incremented only by the factory in MakeAccess; the accessors that tests build themselves do
    // not count here.
    int Creations = 0;
};

// Holds a reference to the fixture's FService, so the service must outlive every client. Both Head
// and Get record the request before answering.
class TFakeHttp final : public TKyoshinHttp {
public:
    explicit TFakeHttp(TFakeService& Service)
        : FService(Service) {}
    int Head(const QString& URL) override {
        FService.Requests << QStringLiteral("HEAD ") + URL;
        return FService.HeadStatus;
    }
    int Get(const QString& URL, QByteArray& Body) override {
        FService.Requests << QStringLiteral("GET ") + URL;
        const TFakeService::TAnswer answer = FService.GetAnswer(URL);
        Body = answer.Body;
        return answer.Status;
    }

private:
    TFakeService& FService;
};

// Stations per list, both in the pool lists and in the images built by StationImage.
constexpr int StationCount = 600;

class KyoshinAccessTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        // Monitor state is reset and the pool is emptied before four fresh 600-station lists go
        // in, so each test starts with exactly four lists.
        ResetMonitorState();
        // The accessor reads its publishing delay through this pointer; FDelay holds 1.2 s.
        UseMonitorDelay(&FDelay);
        ResetKyoshinListPool();
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<TKyoshinList> list = MakeStationList(StationCount);
            PushThreadList(&KyoshinListPool, list, KyoshinListPoolTag);
        }
        AnalyzeQueue = std::make_unique<TThreadList<TKyoshinList>>();
        ShindoQueue = std::make_unique<TThreadList<TKyoshinList>>();
        DrawQueue = std::make_unique<TThreadList<TKyoshinList>>();
        // The accessor fills the bracketed kind and the date/time placeholders; the expected URLs
        // in the scheduling tests show the result.
        FOptions.BaseURL = QStringLiteral(
            "http://sim/data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
        FOptions.LPEBaseURL =
            QStringLiteral("http://lpe/monitor/[KyoshinType]/(Date)/(DateTime).[KyoshinType].gif");
        // One attempt per GetImage call, unless a test raises the number before MakeAccess.
        FOptions.AccessRetry = 1;
    }
    void TearDown() override {
        // The accessor goes first, while the queues and pool it hands lists to still exist.
        FAccess.reset();
        AnalyzeQueue.reset();
        ShindoQueue.reset();
        DrawQueue.reset();
        SliderQueue.reset();
        NearestSpots.reset();
        ResetKyoshinListPool();
        ResetMonitorState();
        TTolvoTest::TearDown();
    }

    TKyoshinAccess& MakeAccess(TKyoshinType Type) {
        TKyoshinAccessSetup setup;
        // The int argument is ignored. Each created client shares FService and is counted, which
        // lets tests see the client being re-created.
        setup.HttpFactory = [this](int) {
            ++FService.Creations;
            return std::make_unique<TFakeHttp>(FService);
        };
        // Returns a copy of FOptions at the moment of the call, so changes made before MakeAccess
        // are what the accessor reads.
        setup.ReadOptions = [this] { return FOptions; };
        FAccess = std::make_unique<TKyoshinAccess>(Type, TKyoshinIndex::acmap_s, setup);
        FAccess->BeginLoop();
        return *FAccess;
    }

    // A 352 x 400 image whose stations (MakeStationList positions) show Scales[i] (255: transparent).
    static QByteArray StationImage(const std::vector<int>& Scales) {
        // Palette index 0 is transparent and indices 1 to 100 hold scales 0 to 99. A station
        // wanting scale 40 therefore gets pixel index 41, while 255 (or any value above 99) leaves
        // the pixel transparent.
        const TColorScale scale;
        TTestGif gif;
        gif.Width = 352;
        gif.Height = 400;
        gif.Transparent = 0;
        for (int i = 0; i < 100; ++i)
            gif.Palette[i + 1] = scale.IndexToColor(i);
        gif.Pixels.assign(352 * 400, 0);
        // Positions come from a station list of the same length, so a list built by
        // MakeStationList with that count samples these pixels.
        std::unique_ptr<TKyoshinList> stations = MakeStationList(static_cast<int>(Scales.size()));
        for (std::size_t i = 0; i < Scales.size(); ++i) {
            const TPoint p = (*stations)[i]->ScanPoint;
            if (Scales[i] <= 99)
                gif.Pixels[static_cast<std::size_t>(p.Y) * 352 + p.X] =
                    static_cast<std::uint8_t>(Scales[i] + 1);
        }
        return EncodeTestGif(gif);
    }
    static TGifImage Decoded(const QByteArray& Data) {
        // The decode result is not checked; callers pass images built by StationImage.
        TGifImage image;
        image.Decode(reinterpret_cast<const std::uint8_t*>(Data.constData()),
                     static_cast<std::size_t>(Data.size()));
        return image;
    }

    void SetNow(int Hour, int Minute, int Second, int MSec) {
        // Sets the fake clock to the given time on the fixed test day, which is the same day At
        // uses.
        FClock->Set(EncodeDateTime(2026, 12, 13, Hour, Minute, Second, MSec));
    }
    static TDateTime At(int Hour, int Minute, int Second, int MSec = 0) {
        return EncodeDateTime(2026, 12, 13, Hour, Minute, Second, MSec);
    }

    // Atomic because the accessor's own thread may read it while the test thread owns the fixture.
    std::atomic<TDateTime> FDelay{1.2 * OneSecond};
    TKyoshinAccessOptions FOptions;
    TFakeService FService;
    std::unique_ptr<TKyoshinAccess> FAccess;
};

void ExpectTime(TDateTime Actual, TDateTime Expected) {
    EXPECT_EQ(MilliSecondsBetweenSigned(Expected, Actual), 0)
        << FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), Actual).toStdString() << " expected "
        << FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), Expected).toStdString();
}

TEST_F(KyoshinAccessTest, NextImageIsTheLastPublishedSecondPlusOne) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    SetNow(12, 0, 5, 300);
    access.SetKyoshinEnabled(true);
    access.FollowWishes();
    ASSERT_TRUE(access.Enabled());
    // 12:00:05.300 - 1.2 s = 12:00:04.100, truncated 12:00:04, plus 1 s.
    ExpectTime(access.NextImageTime(), At(12, 0, 5));
    // The first access comes 1.4 s after the image second it asks for.
    ExpectTime(access.NextAccessTime(), At(12, 0, 6, 400));
    EXPECT_EQ(
        access.BuildURL(access.NextImageTime()),
        QStringLiteral("http://sim/data/map_img/RealTimeImg/acmap_s/20261213/20261213120005.acmap_s.gif"));

    // A slow access skips seconds and does not catch up.
    SetNow(12, 0, 9, 900);
    // For example, 12:00:09.900 minus 1.2 s is 12:00:08.700, truncated to 08 and plus 1 gives 09,
    // so seconds 06 to 08 are never asked for.
    access.SetNextImageTime(true);
    ExpectTime(access.NextImageTime(), At(12, 0, 9));
    ExpectTime(access.NextAccessTime(), At(12, 0, 10, 400));
}

TEST_F(KyoshinAccessTest, LongPeriodKindsUseTheirTemplateAndSafetyDelay) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinC);
    ASSERT_EQ(access.KyoshinIndex(), TKyoshinIndex::abrspmx_s);
    ASSERT_TRUE(access.IsLPE());
    SetNow(12, 0, 5, 300);
    access.SetNextImageTime(true);
    // The long-period kind waits 1.7 s after the image second, 0.3 s more than the 1.4 s for kind
    // A at the same moment.
    ExpectTime(access.NextAccessTime(), At(12, 0, 6, 700));
    EXPECT_EQ(access.BuildURL(At(12, 0, 5)),
              QStringLiteral("http://lpe/monitor/abrspmx_s/20261213/20261213120005.abrspmx_s.gif"));
    // A disabled accessor asks once a minute and waits the ordinary safety delay.
    access.SetNextImageTime(false);
    // Disabled, the next image is a minute further on (12:01:04), and its access still follows 1.4
    // s after it.
    ExpectTime(access.NextImageTime(), At(12, 1, 4));
    ExpectTime(access.NextAccessTime(), At(12, 1, 5, 400));
}

TEST_F(KyoshinAccessTest, ImageMustBeLargerThanMinGifSize) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    struct TCase {
        int Status;
        int Size;
        bool Failed;
    } const cases[] = {{200, 2500, true}, {200, 2501, false}, {404, 6000, true}, {0, 0, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Status << " " << c.Size);
        FService.GetAnswer = [c](const QString&) {
            return TFakeService::TAnswer{c.Status, QByteArray(c.Size, 'x')};
        };
        FService.Requests.clear();
        QByteArray stream;
        EXPECT_EQ(access.GetImage(QStringLiteral("u"), stream), c.Failed);
        // On failure the stream is left empty. With AccessRetry 1 exactly one GET is sent whatever
        // the outcome.
        EXPECT_EQ(stream.isEmpty(), c.Failed);
        EXPECT_EQ(FService.Requests, QStringList{QStringLiteral("GET u")});
    }
}

TEST_F(KyoshinAccessTest, RetriesUntilAnAttemptSucceeds) {
    FOptions.AccessRetry = 3;
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    int calls = 0;
    FService.GetAnswer = [&calls](const QString&) {
        // The first call answers 500 and the second 200 with 3000 bytes, so the second attempt
        // succeeds and no third is made.
        return ++calls < 2 ? TFakeService::TAnswer{500, {}}
                           : TFakeService::TAnswer{200, QByteArray(3000, 'g')};
    };
    QByteArray stream;
    EXPECT_FALSE(access.GetImage(QStringLiteral("u"), stream));
    EXPECT_EQ(calls, 2);
    // The average records attempts per successful fetch: 2 here.
    EXPECT_FLOAT_EQ(access.RetryAverage().Average(), 2.0f);
}

TEST_F(KyoshinAccessTest, HeadOtherThan200SendsNoGet) {
    FOptions.HeadBefore = true;
    FOptions.AccessRetry = 2;
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    FService.GetAnswer = [](const QString&) { return TFakeService::TAnswer{200, QByteArray(3000, 'g')}; };
    FService.HeadStatus = 404;
    QByteArray stream;
    // A HEAD answer other than 200 counts as a failed attempt without a GET, so both retries send
    // only HEAD and the call reports failure.
    EXPECT_TRUE(access.GetImage(QStringLiteral("u"), stream));
    EXPECT_EQ(FService.Requests, (QStringList{QStringLiteral("HEAD u"), QStringLiteral("HEAD u")}));
    FService.Requests.clear();
    FService.HeadStatus = 200;
    EXPECT_FALSE(access.GetImage(QStringLiteral("u"), stream));
    EXPECT_EQ(FService.Requests, (QStringList{QStringLiteral("HEAD u"), QStringLiteral("GET u")}));
}

// Drives the loop through five failed seconds: the fifth re-creates the client.
void FailFiveSeconds(TKyoshinAccess& Access, TFakeClock& Clock) {
    // Each round moves the clock to the planned access and steps once; with the default 404 answer
    // every round fails.
    for (int i = 0; i < 5; ++i) {
        Clock.Set(Access.NextAccessTime());
        Access.Step();
    }
}

TEST_F(KyoshinAccessTest, ClientIsRecreatedAfterTheFifthFailureThenPauses) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    access.SetKyoshinEnabled(true);
    // The first Step makes the initial access and creates the first client; its request is cleared
    // so only the five failures are counted.
    access.Step();
    FService.Requests.clear();
    FailFiveSeconds(access, *FClock);
    EXPECT_EQ(FService.Requests.size(), 5);
    // One client from the start and one re-created after the fifth failure. The error count then
    // goes back to 0 and a 4 s pause starts from the current time.
    EXPECT_EQ(FService.Creations, 2);
    EXPECT_EQ(access.MaxErrorCount(), 0);
    ExpectTime(access.ErrorWaitEnd(), IncSecond(NowJST(), 4));
    EXPECT_EQ(access.NextWake(), access.ErrorWaitEnd());

    // Nothing is asked during the pause; after it the next second is planned from then.
    FClock->AdvanceMs(3999);
    // At 3999 ms the pause still holds and no request is sent.
    access.Step();
    EXPECT_EQ(FService.Requests.size(), 5);
    FClock->AdvanceMs(1);
    // At exactly 4000 ms the pause ends; this Step only plans the next access, which lies ahead,
    // and sends nothing.
    access.Step();
    EXPECT_EQ(access.ErrorWaitEnd(), 0.0);
    EXPECT_GT(access.NextAccessTime(), NowJST());
    EXPECT_EQ(FService.Requests.size(), 5);
}

TEST_F(KyoshinAccessTest, NoPauseWhileAnEventIsActive) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    access.SetKyoshinEnabled(true);
    access.Step();
    // While an EEW event is active, failures still re-create the client but never start a pause.
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    FailFiveSeconds(access, *FClock);
    EXPECT_EQ(FService.Creations, 2);
    EXPECT_EQ(access.ErrorWaitEnd(), 0.0);
    // The next second is planned at once.
    ExpectTime(access.NextImageTime(), IncSecond(std::floor(NowJST() / OneSecond - 1.2) * OneSecond, 1));
}

TEST_F(KyoshinAccessTest, DisablingAOrBChangesNothing) {
    for (TKyoshinType type : {TKyoshinType::ktKyoshinA, TKyoshinType::ktKyoshinB}) {
        SCOPED_TRACE(static_cast<int>(type));
        TKyoshinAccess& access = MakeAccess(type);
        access.SetKyoshinEnabled(true);
        access.FollowWishes();
        const TDateTime nextAccess = access.NextAccessTime();
        const TDateTime nextAverage = access.NextAverageTime();
        FClock->AdvanceMs(300);
        // A and B ignore the wish to be disabled. Calling FollowWishes twice shows that no later
        // step applies it either, and neither planned time moves.
        access.SetKyoshinEnabled(false);
        access.FollowWishes();
        access.FollowWishes();
        EXPECT_TRUE(access.Enabled());
        EXPECT_EQ(access.NextAccessTime(), nextAccess);
        EXPECT_EQ(access.NextAverageTime(), nextAverage);
    }
}

TEST_F(KyoshinAccessTest, DisabledCAsksOnceAMinuteAndDiscardsTheImage) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinC);
    FService.GetAnswer = [](const QString& URL) {
        // Only the long-period kind's URL gets an image with stations at scale 3; any other kind
        // gets an all-transparent image.
        return TFakeService::TAnswer{
            200, StationImage(std::vector<int>(StationCount, URL.contains(u"abrsp") ? 3 : 255))};
    };
    access.SetKyoshinEnabled(true);
    access.Step();
    access.SetKyoshinEnabled(false);
    access.Step();
    EXPECT_FALSE(access.Enabled());
    FService.Requests.clear();
    const int poolBefore = ThreadListCount(&KyoshinListPool);
    for (int i = 0; i < 3; ++i) {
        FClock->Set(access.NextAccessTime());
        access.Step();
    }
    EXPECT_EQ(FService.Requests.size(), 3);
    // While C is disabled each fetched image is dropped. Nothing reaches the draw queue and every
    // list taken from the pool is returned.
    EXPECT_EQ(ThreadListCount(DrawQueue.get()), 0);
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), poolBefore);
    // Three requests took two minutes and more.
    EXPECT_GT(NowJST() - At(12, 0, 0), 120 * OneSecond);
}

TEST_F(KyoshinAccessTest, AccessorCFollowsTheWishedKind) {
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinC);
    access.SetKMIndex(TKyoshinIndex::vcmap_s);
    access.SetKyoshinEnabled(true);
    access.Step();
    // The wished kind is taken up on the next access Step, which then asks for the new kind's URL.
    FClock->Set(access.NextAccessTime());
    access.Step();
    EXPECT_EQ(access.KyoshinIndex(), TKyoshinIndex::vcmap_s);
    EXPECT_FALSE(access.IsLPE());
    EXPECT_TRUE(FService.Requests.last().contains(QStringLiteral("/vcmap_s/")));
    // acmap_s and jma_s belong to A and B: C keeps its kind.
    access.SetKMIndex(TKyoshinIndex::jma_s);
    FClock->Set(access.NextAccessTime());
    access.Step();
    EXPECT_EQ(access.KyoshinIndex(), TKyoshinIndex::vcmap_s);
}

TEST_F(KyoshinAccessTest, HandOverByAccessorAndKindOnScreen) {
    struct TCase {
        TKyoshinType Type;
        TKyoshinIndex OnScreen;
        int Analyze, Shindo, Draw;
    } const cases[] = {
        {TKyoshinType::ktKyoshinA, TKyoshinIndex::acmap_s, 1, 0, 1},
        {TKyoshinType::ktKyoshinA, TKyoshinIndex::vcmap_s, 1, 0, 0},
        {TKyoshinType::ktKyoshinB, TKyoshinIndex::jma_s, 0, 1, 1},
        {TKyoshinType::ktKyoshinB, TKyoshinIndex::acmap_s, 0, 1, 0},
        {TKyoshinType::ktKyoshinC, TKyoshinIndex::vcmap_s, 0, 0, 1},
    };
    const QByteArray image = StationImage(std::vector<int>(StationCount, 40));
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.Type) << " " << static_cast<int>(c.OnScreen));
        FOptions.MainKyoshinIndex = c.OnScreen;
        TKyoshinAccess& access = MakeAccess(c.Type);
        const int pool = ThreadListCount(&KyoshinListPool);
        EXPECT_TRUE(access.ProcessImage(image, At(12, 0, 1)));
        EXPECT_EQ(ThreadListCount(AnalyzeQueue.get()), c.Analyze);
        EXPECT_EQ(ThreadListCount(ShindoQueue.get()), c.Shindo);
        EXPECT_EQ(ThreadListCount(DrawQueue.get()), c.Draw);
        EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool - c.Analyze - c.Shindo - c.Draw);
        for (auto* queue : {AnalyzeQueue.get(), ShindoQueue.get(), DrawQueue.get()}) {
            while (std::unique_ptr<TKyoshinList> list = PopThreadList(queue)) {
                EXPECT_EQ((*list)[7]->Scale, 40);
                ExpectTime((*list)[7]->DateTime, At(12, 0, 1));
                // Returning each list refills the pool, so each case starts with the same four
                // lists.
                ReturnToPool(list);
            }
        }
    }
}

TEST_F(KyoshinAccessTest, AccessorBUpdatesTheNearestStations) {
    NearestSpots = std::make_unique<TNearestSpots>();
    NearestSpots->Items.resize(2);
    NearestSpots->Items[0].Index = 5;
    // Entry 0 takes station 5's scale of 52 and the current fake time; index 9999 matches no
    // station, so its scale stays 0.
    NearestSpots->Items[1].Index = 9999; // not in the list: left alone
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinB);
    std::vector<int> scales(StationCount, 35);
    scales[5] = 52;
    ASSERT_TRUE(access.ProcessImage(StationImage(scales), At(12, 0, 1)));
    EXPECT_TRUE(NearestSpotsUpdated);
    EXPECT_EQ(NearestSpots->Items[0].Scale, 52);
    EXPECT_EQ(NearestSpots->Items[0].DateTime, NowJST());
    EXPECT_EQ(NearestSpots->Items[1].Scale, 0);
}

// The accessor's thread reads its options through the main thread first thing. A main thread that
// stops and joins it meanwhile (without AppTerminating, as an owner freeing one worker does) must not
// deadlock against that waiting call: the stop flag abandons it.
TEST_F(KyoshinAccessTest, StoppingWhileTheThreadWaitsForTheMainThreadDoesNotDeadlock) {
    std::atomic<int> reads{0};
    TKyoshinAccessSetup setup;
    setup.HttpFactory = [this](int) { return std::make_unique<TFakeHttp>(FService); };
    setup.ReadOptions = [this, &reads] {
        ++reads;
        return FOptions;
    };
    // Built without MakeAccess and started with Start, so its loop runs on its own thread instead
    // of being stepped by the test.
    auto access = std::make_unique<TKyoshinAccess>(TKyoshinType::ktKyoshinA, TKyoshinIndex::acmap_s, setup);
    // Taken after construction, so only reads made once the thread runs are compared.
    const int readsBefore = reads;
    access->SetKyoshinEnabled(true);
    access->Start();
    // The first access is due at once; give the thread time to post its call (no events are run).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The accessor is destroyed on another thread while this one runs no events, so the posted
    // options read can only be abandoned, never run.
    std::future<void> stopped = std::async(std::launch::async, [&access] { access.reset(); });
    const bool joined = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(joined) << "the join waited for a main-thread call that never ran";
    // Pumps events until the destruction finishes, so the test ends even if the join waited.
    while (stopped.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents(); // release the old behaviour's deadlock so the test ends
    EXPECT_EQ(reads, readsBefore);         // the abandoned call never ran
}

TEST_F(KyoshinAccessTest, AMapThatIsNotDrawnDoesNotStarveTheAnalysis) {
    // The map takes only the newest image of each kind. While the main thread is busy (an EEW
    // arriving), its queue once held every list of the pool, and the analysis got no image at all.
    FOptions.MainKyoshinIndex = TKyoshinIndex::acmap_s;
    TKyoshinAccess& accessA = MakeAccess(TKyoshinType::ktKyoshinA);
    TKyoshinAccessSetup setup;
    setup.HttpFactory = [this](int) { return std::make_unique<TFakeHttp>(FService); };
    setup.ReadOptions = [this] { return FOptions; };
    TKyoshinAccess accessC(TKyoshinType::ktKyoshinC, TKyoshinIndex::abrspmx_s, setup);
    accessC.BeginLoop();
    const QByteArray image = StationImage(std::vector<int>(StationCount, 40));
    // A feeds the analysis and both A and C draw; only four lists are pooled, so every second must
    // still give the analysis a list with that second's time.
    for (int second = 1; second <= 10; ++second) {
        SCOPED_TRACE(second);
        EXPECT_TRUE(accessA.ProcessImage(image, At(12, 0, second)));
        EXPECT_TRUE(accessC.ProcessImage(image, At(12, 0, second)));
        std::unique_ptr<TKyoshinList> analysed = PopThreadList(AnalyzeQueue.get());
        ASSERT_TRUE(analysed);
        ExpectTime((*analysed)[0]->DateTime, At(12, 0, second));
        ReturnToPool(analysed);
    }
    // One list per kind waits for the map: the newest.
    ASSERT_EQ(ThreadListCount(DrawQueue.get()), 2);
    for (TKyoshinIndex kind : {TKyoshinIndex::acmap_s, TKyoshinIndex::abrspmx_s}) {
        std::unique_ptr<TKyoshinList> drawn = PopThreadList(DrawQueue.get());
        EXPECT_EQ((*drawn)[0]->KMIndex, kind);
        ExpectTime((*drawn)[0]->DateTime, At(12, 0, 10));
        ReturnToPool(drawn);
    }
}

TEST_F(KyoshinAccessTest, RefusedAndBadImagesReturnTheirListToThePool) {
    FOptions.MainKyoshinIndex = TKyoshinIndex::jma_s;
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    // Filling the analyze queue to its bound makes A's push refused; ProcessImage still reports
    // success and the list goes back to the pool.
    for (int i = 0; i < ThreadListBound; ++i) {
        auto filler = std::make_unique<TKyoshinList>();
        PushThreadList(AnalyzeQueue.get(), filler, AnalyzeQueueTag);
    }
    const int pool = ThreadListCount(&KyoshinListPool);
    EXPECT_TRUE(access.ProcessImage(StationImage(std::vector<int>(StationCount, 40)), At(12, 0, 1)));
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool);
    // 4000 bytes that are not a GIF fail, raise the error count to 1 and also return their list.
    EXPECT_FALSE(access.ProcessImage(QByteArray(4000, 'x'), At(12, 0, 2)));
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool);
    EXPECT_EQ(access.MaxErrorCount(), 1);
    // A 35-byte image claiming a 65535 x 65535 frame: refused, and its list is back as well. Four of
    // them once emptied the pool, after which every good image failed.
    QByteArray huge("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
    huge += QByteArray(6, '\0') + QByteArray(",\0\0\0\0\xFF\xFF\xFF\xFF\0", 10);
    huge += QByteArray("\x02\x02\x04\x01\0;", 6);
    // Five refusals are more than the four pooled lists, so a later good image succeeds only if
    // each refused image gave its list back.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(access.ProcessImage(huge, At(12, 0, 3 + i)));
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool);
    EXPECT_TRUE(access.ProcessImage(StationImage(std::vector<int>(StationCount, 40)), At(12, 0, 9)));
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("not a GIF image")));
}

// Samples 'Scales' (one station) after feeding the station's earlier samples.
TKyoshinRec SampleAfter(TKyoshinAccess& Access, const std::vector<int>& Earlier, int Scale) {
    // One station whose pixel is index 0 of the image. Palette entries 0 to 99 are the scale
    // colours, and entry 255 stays 0, which is transparent.
    std::unique_ptr<TKyoshinList> list = MakeStationList(1);
    const TColorScale colors;
    std::array<TAlphaColor, 256> palette{};
    for (int i = 0; i < 100; ++i)
        palette[i] = colors.IndexToColor(i);
    auto image = [&palette](int Value) {
        TGifImage bitmap;
        std::vector<std::uint8_t> pixels(352 * 400, 255); // palette 255: transparent 0
        pixels[0] = static_cast<std::uint8_t>(Value);
        bitmap.Assign(352, 400, palette, pixels);
        return bitmap;
    };
    // Each GetColor call samples the same list and feeds the accessor's baseline, so earlier
    // values shape the average seen by the last one.
    for (int value : Earlier)
        Access.GetColor(image(value), *list);
    Access.GetColor(image(Scale), *list);
    return *(*list)[0];
}

TEST_F(KyoshinAccessTest, IncrementThresholdRoundsTheBaselineHalfToEven) {
    // With both minimum station counts at 0, one valid station is enough for GetColor to judge
    // reactions.
    FOptions.MinSpotCount = FOptions.MinSpotCount2 = 0;
    struct TCase {
        std::vector<int> Earlier;
        int Scale;
        float Average;
        bool Reacted;
    } const cases[] = {
        {{9, 9, 10}, 22, 12.5f, true},                                    // 12.5 -> 12, threshold 22
        {{9, 10, 10}, 21, 12.5f, false},  {{10, 11, 9}, 24, 13.5f, true}, // 13.5 -> 14, threshold 24
        {{10, 11, 10}, 23, 13.5f, false}, {{}, 7, 7.0f, false},           // below NRMin whatever the baseline
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Scale);
        TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
        const TKyoshinRec station = SampleAfter(access, c.Earlier, c.Scale);
        EXPECT_FLOAT_EQ(station.Average, c.Average);
        EXPECT_EQ(station.Reacted, c.Reacted);
        EXPECT_EQ(station.NRScale, c.Reacted ? c.Scale : 0);
    }
}

TEST_F(KyoshinAccessTest, AbsoluteThresholdAndNRMin) {
    FOptions.MinSpotCount = FOptions.MinSpotCount2 = 0;
    FOptions.IsReactedByInc = false;
    struct TCase {
        int Threshold, NRMin, Scale;
        bool Reacted;
    } const cases[] = {{18, 8, 18, true}, {18, 8, 17, false}, {5, 8, 7, false}, {5, 8, 8, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Scale);
        FOptions.Threshold = c.Threshold;
        FOptions.NRMin = c.NRMin;
        TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
        EXPECT_EQ(SampleAfter(access, {}, c.Scale).Reacted, c.Reacted);
    }
}

TEST_F(KyoshinAccessTest, ValidStationCountsPerKind) {
    struct TCase {
        TKyoshinType Type;
        int Valid;
        bool Good;
    } const cases[] = {
        {TKyoshinType::ktKyoshinA, 400, false},
        {TKyoshinType::ktKyoshinA, 500, true},
        {TKyoshinType::ktKyoshinB, 400, true},
        {TKyoshinType::ktKyoshinB, 299, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.Type) << " " << c.Valid);
        TKyoshinAccess& access = MakeAccess(c.Type);
        std::vector<int> scales(StationCount, 255);
        std::fill(scales.begin(), scales.begin() + c.Valid, 20);
        std::unique_ptr<TKyoshinList> list = MakeStationList(StationCount);
        EXPECT_EQ(access.GetColor(Decoded(StationImage(scales)), *list), c.Good);
        if (c.Type == TKyoshinType::ktKyoshinA) {
            EXPECT_EQ(ValidSpotCount, c.Valid);
        }
        EXPECT_EQ((*list)[c.Valid]->Scale, 255);
        EXPECT_EQ((*list)[c.Valid]->Color, 0u);
    }
}

TEST_F(KyoshinAccessTest, BaselineIsFrozenDuringAnEventButStillRead) {
    FOptions.MinSpotCount = FOptions.MinSpotCount2 = 0;
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    // Two samples (10, then 14) give half 0 a count of 2.
    SampleAfter(access, {10}, 14);
    const TAverageRec before = access.AverageList()[0];
    EXPECT_EQ(before.Count[0], 2);
    // During a monitor event the sums and counts stay unchanged, but the average is still read:
    // (10 + 14) / 2 = 12. Scale 40 exceeds 12 + 10, so the station reacts.
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeKyoshin));
    const TKyoshinRec station = SampleAfter(access, {}, 40);
    const TAverageRec after = access.AverageList()[0];
    EXPECT_EQ(after.Sum[0], before.Sum[0]);
    EXPECT_EQ(after.Count[1], before.Count[1]);
    EXPECT_FLOAT_EQ(station.Average, 12.0f);
    EXPECT_TRUE(station.Reacted);
}

TEST_F(KyoshinAccessTest, TwoHalvesOfTheBaselineSwitchEveryFiveMinutes) {
    FOptions.MinSpotCount = FOptions.MinSpotCount2 = 0;
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    access.SetKyoshinEnabled(true);
    access.FollowWishes(); // enabling resets the baseline
    // Enabling resets the baseline, and the first switch is due at once; it selects half 1 and
    // plans the next switch 300 s later.
    access.CheckAverage(); // the first switch is due at once
    EXPECT_EQ(access.TheAverage(), 1);
    ExpectTime(access.NextAverageTime(), IncSecond(NowJST(), 300));
    SampleAfter(access, {10, 10}, 10);
    FClock->AdvanceMs(300000);
    access.CheckAverage();
    // The half that was read is zeroed and the other, fed as long, is read now.
    EXPECT_EQ(access.TheAverage(), 0);
    EXPECT_EQ(access.AverageList()[0].Count[1], 0);
    // Half 0 was fed by all three samples while half 1 was read, and half 1 was zeroed when
    // reading moved to half 0.
    EXPECT_EQ(access.AverageList()[0].Count[0], 3);
    const TDateTime planned = access.NextAverageTime();
    // ResetAverage zeroes both halves and reading stays on half 0; the next switch moves 300 s
    // past the one already planned.
    access.ResetAverage();
    EXPECT_EQ(access.TheAverage(), 0);
    EXPECT_EQ(access.AverageList()[0].Count[0], 0);
    ExpectTime(access.NextAverageTime(), IncSecond(planned, 300));
}

TEST_F(KyoshinAccessTest, TracedStationsFillTheTimeSliderRecord) {
    FOptions.MinSpotCount = FOptions.MinSpotCount2 = 0;
    // Rec64 is filled only with AppReady set and a slider queue in place.
    AppReady = true;
    SliderQueue = std::make_unique<TThreadList<TTimeSliderRec>>();
    TKyoshinAccess& access = MakeAccess(TKyoshinType::ktKyoshinA);
    std::unique_ptr<TKyoshinList> list = MakeStationList(3);
    (*list)[1]->Trace64Index = 7;
    std::vector<int> scales = {60, 61, 62};
    ASSERT_TRUE(access.GetColor(Decoded(StationImage(scales)), *list));
    const TTimeSliderRec* rec = access.Rec64();
    ASSERT_NE(rec, nullptr);
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // Only station 1 is traced, into slot 7, so slot 7 holds its scale of 61 and the other 99
        // slots stay 0.
        EXPECT_EQ(rec->Scales[i], i == 7 ? 61 : 0);
    }
    EXPECT_EQ(rec->NRScales[7], 0); // the first sample is its own baseline
}

} // namespace
