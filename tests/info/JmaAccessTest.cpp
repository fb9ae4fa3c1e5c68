/*
 * Tests TJMAAccess against a local TSimServer that either replays saved JMA documents from the
 * fixtures or simulates a quake. It covers poll intervals, cycle scheduling, the first full load
 * and the 304 answers after it, the detail cache on disk, refused file names and the worker
 * thread. TJmaAccessTest starts the simulator on a free port, driven by the shared fake clock, and
 * builds the access object pointed at that port. Drain collects the TEqHistRec records handed over
 * through EqHistList. Global flags such as ActiveEvents, JmaRefreshNow and JmaTestReport are set
 * directly by tests to steer the access object.
 */
#include "JmaTestSupport.h"

#include "info/JmaAccess.h"

#include "SimServer.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/SharedQueues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

namespace {

class TJmaAccessTest : public TJmaTest {
protected:
    void TearDown() override {
        // The access object is destroyed first, so it is gone before the service it talks to
        // stops.
        FAccess.reset();
        if (FSim) FSim->Stop();
        FSim.reset();
        ActiveEvents = 0;
        TJmaTest::TearDown();
    }

    // Port 0 lets the server choose a free port, read back through Port(). The server's log is
    // silenced, and its clock is the test's, so simulated reports appear as FClock moves.
    TSimServer& StartSim(TSimConfig Config) {
        Config.Clock = FClock.get();
        Config.Port = 0;
        Config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(std::move(Config));
        EXPECT_TRUE(FSim->Start());
        return *FSim;
    }

    // Replay serves the saved documents found under the fixtures' jma folder.
    TSimServer& StartReplay() {
        TSimConfig c;
        c.Scenario = TSimScenario::ssReplay;
        c.JmaDir = FixturesDir() + QStringLiteral("/jma");
        return StartSim(c);
    }

    TJMAAccess& MakeAccess(TJmaAccessSettings S = {}) {
        // Without a simulator the URL points at port 1, where no service answers, so every list
        // request fails.
        S.BaseURL = QStringLiteral("http://127.0.0.1:%1").arg(FSim ? FSim->Port() : 1);
        FAccess = std::make_unique<TJMAAccess>(S);
        return *FAccess;
    }

    std::vector<std::unique_ptr<TEqHistRec>> Drain() {
        std::vector<std::unique_ptr<TEqHistRec>> out;
        while (auto h = PopThreadList(EqHistList.get()))
            out.push_back(std::move(h));
        return out;
    }

    // Builds a record as a list entry would leave it: a detail file name, a report type and its
    // origin time, ready for GetDetails.
    static std::unique_ptr<TJmaRec> Kumamoto(const char* Json, TReportType Type = TReportType::rtNormal) {
        auto rec = std::make_unique<TJmaRec>();
        rec->Json = QString::fromLatin1(Json);
        rec->ReportType = Type;
        rec->OccurTime = EncodeDateTime(2026, 7, 28, 16, 27, 18);
        return rec;
    }

    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TJMAAccess> FAccess;
};

// PollInterval chooses by the newest report type and the ActiveEvents bits. Bit 0 alone gives
// IntervalInMonitor (40). Bit 1 gives IntervalInEEW (35) and wins over bit 0. An unrelated bit 5
// gives 60, not the normal 90. An epicentre-only or intensity-only newest report gives 35 even
// with no events, while a tsunami warning keeps 90.
TEST_F(TJmaAccessTest, IntervalByNewestReportAndActiveEvents) {
    TJmaAccessSettings s;
    s.NormalInterval = 90;
    s.IntervalInMonitor = 40;
    s.IntervalInEEW = 35;
    TJMAAccess& access = MakeAccess(s);
    struct TCase {
        TReportType Last;
        std::uint8_t Events;
        int Interval;
    };
    const std::uint8_t kyoshin = 1u << 0, eew = 1u << 1;
    const TCase cases[] = {
        {TReportType::rtNormal, 0, 90},        {TReportType::rtNormal, kyoshin, 40},
        {TReportType::rtNormal, eew, 35},      {TReportType::rtNormal, kyoshin | eew, 35},
        {TReportType::rtNormal, 1u << 5, 60}, // an event of another kind
        {TReportType::rtEpicenterOnly, 0, 35}, {TReportType::rtIntensityOnly, kyoshin, 35},
        {TReportType::rtTsunamiKeiho, 0, 90},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(ReportTypeIdent(c.Last).toStdString() + " events " + std::to_string(c.Events));
        JmaLastReportType = c.Last;
        ActiveEvents = c.Events;
        EXPECT_EQ(access.PollInterval(), c.Interval);
    }
}

// The first cycle runs at once; the next when its time has come and 25 s have passed; the refresh
// button at any time. After a pause, cycles catch up 25 s apart.
TEST_F(TJmaAccessTest, CycleScheduleAndForcedRefresh) {
    StartReplay();
    TJMAAccess& access = MakeAccess();
    const TDateTime start = NowJST();
    // A cycle is due only once the clock has moved past the moment the access object was made.
    FClock->AdvanceMs(1);
    EXPECT_TRUE(access.CycleDue(NowJST()));
    access.RunPass();
    EXPECT_EQ(AccessCounter.load(), 1);
    // The first pass sets the next access 60 s after start.
    EXPECT_NEAR(access.NextAccessTime(), IncSecond(start, 60), 1e-9);

    FClock->AdvanceMs(59000);
    EXPECT_FALSE(access.CycleDue(NowJST()));
    // 59 s plus 1.001 s passes the 60 s mark, so the cycle becomes due.
    FClock->AdvanceMs(1001);
    EXPECT_TRUE(access.CycleDue(NowJST()));

    // Back at start plus 10 s the cycle is not due, but JmaRefreshNow forces it. The pass clears
    // the flag and moves the next access from 60 to 120 s, not to now plus 60 (70 s).
    FClock->Set(IncSecond(start, 10));
    EXPECT_FALSE(access.CycleDue(NowJST()));
    JmaRefreshNow = true;
    EXPECT_TRUE(access.CycleDue(NowJST()));
    access.RunPass();
    EXPECT_FALSE(JmaRefreshNow.load());
    EXPECT_EQ(AccessCounter.load(), 2);
    EXPECT_NEAR(access.NextAccessTime(), IncSecond(start, 120),
                1e-9); // advanced from its old value, not from now

    // Five minutes later: due, but only 25 s after the last cycle each.
    FClock->Set(IncSecond(start, 300));
    // At 300 s the next access (120 s) is long past, and after this pass it is 180 s, still
    // behind. So the 25 s minimum gap decides: 24 s is too early, 25.001 s is due.
    access.RunPass();
    EXPECT_EQ(AccessCounter.load(), 3);
    FClock->AdvanceMs(24000);
    EXPECT_FALSE(access.CycleDue(NowJST()));
    FClock->AdvanceMs(1001);
    EXPECT_TRUE(access.CycleDue(NowJST()));

    // The loop sleeps until the next cycle time, neither late nor early (here 25 s after the last
    // cycle each time, while the schedule catches up).
    const auto dueAt = [&access](TDateTime T) { return access.CycleDue(T); };
    // NextCycleTime gives the exact moment: 2 ms before it the cycle is not due, at it the cycle
    // is due. Two more passes bring the counter to 5.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(dueAt(IncMilliSecond(access.NextCycleTime(), -2)));
        EXPECT_TRUE(dueAt(access.NextCycleTime()));
        FClock->Set(access.NextCycleTime());
        access.RunPass();
    }
    EXPECT_EQ(AccessCounter.load(), 5);
}

TEST_F(TJmaAccessTest, FirstCycleHandsOverEveryEntryOldestFirstThenOnly304) {
    if (FixturesDir().isEmpty()) GTEST_SKIP() << "no fixtures";
    TSimServer& sim = StartReplay();
    TJMAAccess& access = MakeAccess();
    // With nothing cached, the first cycle takes both lists in full and hands over their entries
    // sorted by ReportTime, oldest first, so the tsunami forecast comes last. JmaFirstLoad is
    // cleared once lists have arrived.
    access.AccessNow();
    const auto first = Drain();
    ASSERT_EQ(first.size(), 630u); // 629 earthquake reports and one tsunami forecast
    EXPECT_FALSE(JmaFirstLoad.load());
    for (std::size_t i = 1; i < first.size(); ++i)
        ASSERT_LE(first[i - 1]->JmaRec->ReportTime, first[i]->JmaRec->ReportTime) << i;
    const TEqHistRec& newest = *first.back();
    EXPECT_EQ(newest.EqHistSite, TEqHistSite::asTsunami);
    EXPECT_EQ(newest.EpiCenterName, QStringLiteral("与那国島近海"));
    EXPECT_EQ(newest.Magnitude, QStringLiteral("6.0"));
    const TEqHistRec& quake = *first[first.size() - 2];
    EXPECT_EQ(quake.EqHistSite, TEqHistSite::asNewKisho);
    EXPECT_EQ(quake.JmaRec->Json, QStringLiteral("20240103182109_20240103181836_VXSE5k_1.json"));
    EXPECT_EQ(quake.Magnitude, QStringLiteral("2.9"));
    EXPECT_EQ(sim.JmaListServed(), 2u);

    // Both lists now answer 304: nothing new is handed over and the served count stays at 2.
    // TryCount counts both cycles, GetCount only the one that received data.
    access.AccessNow();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(sim.JmaListServed(), 2u);
    EXPECT_EQ(sim.JmaListNotModified(), 2u);
    EXPECT_EQ(access.TryCount(), 2);
    EXPECT_EQ(access.GetCount(), 1);
}

// No service answers, yet JmaTestReport yields one sample teleseism dated 120 s before now. The
// flag is cleared, so the next call yields nothing. JmaFirstLoad stays set because no list
// arrived.
TEST_F(TJmaAccessTest, TestReportIsHandedOverOnce) {
    MakeAccess(); // no service at all: the lists fail, the sample still comes
    JmaTestReport = true;

    FAccess->AccessNow();
    const auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->JmaRec->ReportType, TReportType::rtTeleseism);
    EXPECT_EQ(got[0]->JmaRec->EpicenterName, QStringLiteral("南米西部"));
    EXPECT_EQ(got[0]->Magnitude, QStringLiteral("7.2"));
    EXPECT_EQ(got[0]->OccurDateTime, IncSecond(NowJST(), -120));
    EXPECT_FALSE(JmaTestReport.load());
    EXPECT_TRUE(JmaFirstLoad.load()); // no list came
    FAccess->AccessNow();
    EXPECT_TRUE(Drain().empty());
}

// The first GetDetails downloads the detail once and stores it under AppDir's Json folder by year
// and month, starting with a UTF-8 byte-order mark. The second reads the cache with the service
// stopped and gets the same comments and intensity without another request.
TEST_F(TJmaAccessTest, DetailDownloadedOnceThenReadFromTheCache) {
    if (FixturesDir().isEmpty()) GTEST_SKIP() << "no fixtures";
    TSimServer& sim = StartReplay();
    TJMAAccess& access = MakeAccess();
    auto rec = Kumamoto("20260728163148_20260728162718_VXSE5k_1.json");
    ASSERT_TRUE(access.GetDetails(*rec));
    EXPECT_EQ(sim.JmaDetailsServed(), 1u);
    const QString cached =
        AppDir + QStringLiteral("/Json/2026/07/20260728163148_20260728162718_VXSE5k_1.json");
    ASSERT_TRUE(QFileInfo::exists(cached));
    QFile f(cached);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(3) == QByteArray("\xEF\xBB\xBF"));
    EXPECT_TRUE(rec->Comments[1].startsWith(QStringLiteral("＊印は")));

    auto again = Kumamoto("20260728163148_20260728162718_VXSE5k_1.json");
    sim.Stop(); // the cache needs no service
    ASSERT_TRUE(access.GetDetails(*again));
    EXPECT_EQ(again->Comments, rec->Comments);
    EXPECT_EQ(again->Intensity, rec->Intensity);
    EXPECT_EQ(sim.JmaDetailsServed(), 1u);
}

// A cache file holding only <html> cannot be read, so GetDetails logs unreadable cache file to
// TolvoError.log and downloads the detail again.
TEST_F(TJmaAccessTest, BrokenCacheFileIsFetchedAgain) {
    if (FixturesDir().isEmpty()) GTEST_SKIP() << "no fixtures";
    TSimServer& sim = StartReplay();
    TJMAAccess& access = MakeAccess();
    auto rec = Kumamoto("20260728162848_20260728162718_VXSE51_0.json", TReportType::rtIntensityOnly);
    const QString file = access.CacheFile(*rec);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html>");
    f.close();
    ASSERT_TRUE(access.GetDetails(*rec));
    EXPECT_EQ(sim.JmaDetailsServed(), 1u);
    EXPECT_EQ(rec->Comments[0], QStringLiteral("今後の情報に注意してください。"));
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("unreadable cache file")));
}

TEST_F(TJmaAccessTest, FileNamesThatLeaveTheCacheFolderAreRefused) {
    TSimServer& sim = StartReplay();
    TJMAAccess& access = MakeAccess();
    // A name with a parent step, a path separator, or no name at all is refused by both detail
    // readers before any request is made. Nothing is served or written outside the Json folder,
    // and the refusal is logged.
    for (const char* name : {"../../escape.json", "a/b.json", ""}) {
        SCOPED_TRACE(name);
        auto rec = Kumamoto(name);
        EXPECT_FALSE(access.GetDetails(*rec));
        rec->ReportType = TReportType::rtTsunamiKeiho;
        EXPECT_FALSE(access.GetTsunamiDetails(*rec));
    }
    EXPECT_EQ(sim.JmaDetailsServed(), 0u);
    EXPECT_FALSE(QFileInfo::exists(AppDir + QStringLiteral("/Json/escape.json")));
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("file name refused")));
}

// The simulated M6.8: 震度速報 first, then 震源に関する情報 and 震源・震度情報 with the model's intensities;
// with the tsunami option a warning for the nearest coasts.
TEST_F(TJmaAccessTest, SimulatedQuakePublishesWhatJmaWould) {
    TSimConfig c;
    c.Scenario = TSimScenario::ssQuake;
    c.Quake.Magnitude = 6.8;
    c.Quake.Latitude = 38.3;
    c.Quake.Longitude = 142.0;
    c.Quake.Depth = 30;
    c.Tsunami = true;
    TSimServer& sim = StartSim(c);
    TJMAAccess& access = MakeAccess();
    const TDateTime origin = sim.OriginTime();

    // At 60 s after the origin the simulator has published nothing.
    FClock->Set(IncSecond(origin, 60));
    access.AccessNow();
    EXPECT_TRUE(Drain().empty());

    // At 100 s only the intensity report exists, and its EpicenterName holds the strongest
    // prefecture.
    FClock->Set(IncSecond(origin, 100));
    access.AccessNow();
    auto got = Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->JmaRec->ReportType, TReportType::rtIntensityOnly);
    EXPECT_EQ(got[0]->JmaRec->EpicenterName,
              QStringLiteral("宮城県")); // the strongest prefecture, first in "int"
    const QString maxi = got[0]->JmaRec->MaxIntesity;
    EXPECT_GE(maxi.left(1).toInt(), 3);

    // At 200 s three records arrive. The epicentre-only report comes first; the normal report and
    // the warning are found by type because both fall in the same minute.
    FClock->Set(IncSecond(origin, 200));
    access.AccessNow();
    got = Drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->JmaRec->ReportType, TReportType::rtEpicenterOnly);
    // 震源・震度情報 and the warning were issued in the same minute; the earthquake list's entry carries
    // its creation stamp and comes first.
    TJmaRec* normal = nullptr;
    TJmaRec* warning = nullptr;
    for (auto& h : got) {
        if (h->JmaRec->ReportType == TReportType::rtNormal) normal = h->JmaRec.get();
        if (h->JmaRec->ReportType == TReportType::rtTsunamiKeiho) warning = h->JmaRec.get();
    }
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(normal->MaxIntesity, maxi);
    EXPECT_NEAR(normal->Epicenter.Y, 38.3, 1e-4);
    EXPECT_NEAR(normal->Epicenter.X, 142.0, 1e-4);
    EXPECT_EQ(normal->Depth, QStringLiteral("30km"));
    EXPECT_FLOAT_EQ(normal->Magnitude, 6.8f);
    EXPECT_FALSE(normal->EpicenterName.isEmpty());

    // GetDetails fills Intensity with a JSON array of prefectures. The first one's MaxInt matches
    // the list's maximum, and its stations carry latlon.
    ASSERT_TRUE(access.GetDetails(*normal));
    const QJsonArray prefs = QJsonDocument::fromJson(normal->Intensity.toUtf8()).array();
    ASSERT_FALSE(prefs.isEmpty());
    EXPECT_EQ(prefs.at(0).toObject()[QStringLiteral("MaxInt")].toString(), maxi);
    const QJsonObject station = prefs
                                    .at(0)[QStringLiteral("Area")][0][QStringLiteral("City")][0]
                                          [QStringLiteral("IntensityStation")][0]
                                    .toObject();
    EXPECT_TRUE(station.contains(QStringLiteral("latlon")));

    // The list entry already holds 10 items. GetTsunamiDetails attaches an area to each, and two
    // of them are warnings (code 51) of height 3 in the same block.
    ASSERT_EQ(warning->TsunamiAreaList->Items.size(), 10u);
    ASSERT_TRUE(access.GetTsunamiDetails(*warning));
    int warned = 0;
    for (const TTsunamiItem& i : warning->TsunamiAreaList->Items) {
        ASSERT_NE(i.TsunamiArea, nullptr);
        if (i.KindCode == 51) {
            ++warned;
            EXPECT_EQ(i.TsunamiKind, QStringLiteral("津波警報"));
            EXPECT_EQ(i.Height, QStringLiteral("3"));
            EXPECT_EQ(i.TsunamiArea->BlockName, QStringLiteral("東北"));
        }
    }
    EXPECT_EQ(warned, 2);
    EXPECT_EQ(warning->TsunamiAreaList->Items.back().KindCode, 51); // the most severe block and item last
    // The comment text keeps its CRLF line breaks.
    EXPECT_TRUE(warning->Comments[2].contains(QStringLiteral("\r\n")));

    // Nothing new: one 304 per list, no records.
    const std::uint64_t served = sim.JmaListServed();
    // An unchanged served count after this cycle shows both lists were answered 304.
    access.AccessNow();
    EXPECT_TRUE(Drain().empty());
    EXPECT_EQ(sim.JmaListServed(), served);
}

// The running thread: the first cycle at once, a detail request served between cycles and handed
// back, the access lamp switched around each.
TEST_F(TJmaAccessTest, RunningThreadServesDetailRequests) {
    if (FixturesDir().isEmpty()) GTEST_SKIP() << "no fixtures";
    StartReplay();
    TJMAAccess& access = MakeAccess();
    // Counts switch-ons minus switch-offs, so zero at the end means every on was matched by an
    // off.
    std::atomic<int> lampOn{0};
    access.SetAccessingProc([&](bool On) { lampOn += On ? 1 : -1; });
    auto rec = Kumamoto("20260728163148_20260728162718_VXSE5k_1.json");
    FClock->AdvanceMs(1); // the first cycle is due as soon as the clock has moved on
    // Start runs the cycle loop on its own thread. waitFor pumps the event loop for up to 3000 ×
    // 10 ms, because the lamp callback runs on this thread.
    access.Start();
    auto waitFor = [](const std::function<bool()>& Done) {
        // The access lamp is switched on this (the main) thread, so events are processed while waiting.
        for (int i = 0; i < 3000 && !Done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Done();
    };
    ASSERT_TRUE(waitFor([] { return ThreadListCount(EqHistList.get()) == 630; }));
    auto request = std::make_unique<TJmaRecRef>(TJmaRecRef{rec.get()});
    // The request carries a pointer to the record; the result comes back on DetailResultList
    // pointing at the same record, now with its comments filled.
    ASSERT_TRUE(PushThreadList(DetailRequestList.get(), request, DetailRequestListTag));
    ASSERT_TRUE(waitFor([] { return ThreadListCount(DetailResultList.get()) == 1; }));
    const auto back = PopThreadList(DetailResultList.get());
    EXPECT_EQ(back->Rec, rec.get());
    EXPECT_FALSE(rec->Comments[0].isEmpty());
    // Destroying the access object stops its thread, so the lamp count can be checked afterwards.
    FAccess.reset();
    EXPECT_EQ(lampOn.load(), 0);
}

} // namespace
