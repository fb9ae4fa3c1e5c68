#include "JmaTestSupport.h"

#include "info/JmaCtrl.h"

#include "SimServer.h"

#include "core/DateTimeUtils.h"
#include "core/ReferenceData.h"
#include "core/SharedQueues.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <functional>
#include <thread>

namespace {

class JmaCtrlEndToEndTest : public TJmaSimTest {
protected:
    void ReleaseViews() override { FCtrl.reset(); }
    // Forces a cycle and waits until it has run.
    void Poll() {
        const int before = AccessCounter;
        JmaRefreshNow = true;
        FCtrl->Access()->Wake();
        ASSERT_TRUE(WaitFor([&] { return AccessCounter > before; }));
        FCtrl->Timer1Timer();
    }
    // Waits for the details of the selected report and shows them.
    void Details() {
        ASSERT_FALSE(FCtrl->ListEnabled());
        ASSERT_TRUE(WaitFor([] { return ThreadListCount(DetailResultList.get()) > 0; }));
        FCtrl->Timer1Timer();
        EXPECT_TRUE(FCtrl->ListEnabled());
    }
    int IndexOf(TReportType Type) const {
        const auto& e = FCtrl->Entries();
        for (std::size_t i = 0; i < e.size(); ++i)
            if (e[i].Rec && e[i].Rec->ReportType == Type) return static_cast<int>(i);
        return -1;
    }
    static int CountColour(const QImage& Image, QRgb Colour) {
        int n = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                n += Image.pixel(x, y) == Colour;
        return n;
    }

    std::unique_ptr<TJmaCtrl> FCtrl;
};

// A simulated M6.8 off Miyagi with a tsunami warning, through the retrieval thread into the view.
TEST_F(JmaCtrlEndToEndTest, SimulatedQuakeReachesTheInformationView) {
    TSimConfig c;
    c.Scenario = TSimScenario::ssQuake;
    c.Quake = TSimQuake{38.3, 142.0, 30, 6.8};
    c.Tsunami = true;
    c.Clock = FClock.get();
    c.Log = [](const QString&) {};
    FSim = std::make_unique<TSimServer>(c);
    ASSERT_TRUE(FSim->Start());
    const TDateTime origin = FSim->OriginTime();
    FClock->Set(IncSecond(origin, 100));

    FCtrl = std::make_unique<TJmaCtrl>();
    TJmaAccessSettings s;
    s.BaseURL = FSim->BaseURL();
    FCtrl->OnActivate(s, {400, 300});
    FClock->AdvanceMs(1);
    ASSERT_TRUE(WaitFor([] { return AccessCounter >= 1; }));
    FCtrl->Timer1Timer();

    // 震度速報 first, under today's header, selected and asking for its details.
    ASSERT_EQ(FCtrl->Entries().size(), 2u);
    EXPECT_TRUE(FCtrl->Entries()[0].Header);
    EXPECT_EQ(FCtrl->Entries()[0].HeaderText, DateHeaderText(std::floor(origin)));
    const TJmaRec& quick = *FCtrl->Entries()[1].Rec;
    EXPECT_EQ(quick.ReportType, TReportType::rtIntensityOnly);
    EXPECT_EQ(FCtrl->SelectedIndex(), 1);
    EXPECT_EQ(FCtrl->Title(), QStringLiteral("震度速報"));
    Details();
    EXPECT_FALSE(FCtrl->Tree().empty());
    EXPECT_TRUE(FCtrl->Retrieved());
    EXPECT_EQ(ThreadListCount(SliderHistQueue.get()), 0);
    EXPECT_EQ(FCtrl->CountLabel(), QStringLiteral("(0/1件)"));

    // Then 震源速報, the warning and 震源・震度情報, the newest of which is shown.
    FClock->Set(IncSecond(origin, 200));
    Poll();
    ASSERT_EQ(FCtrl->Entries().size(), 5u);
    EXPECT_EQ(FCtrl->CountLabel(), QStringLiteral("(1/3件)"));
    const int normal = IndexOf(TReportType::rtNormal);
    ASSERT_EQ(FCtrl->SelectedIndex(), normal);
    Details();
    EXPECT_EQ(FCtrl->Title(), QStringLiteral("震源・震度情報"));
    ASSERT_FALSE(FCtrl->Tree().empty());
    EXPECT_EQ(FCtrl->Tree()[0].Level, 1);
    EXPECT_EQ(FCtrl->Grid().Value[2], QStringLiteral("38.3N 142.0E 30km"));
    EXPECT_TRUE(FCtrl->Comment().contains(QStringLiteral("津波警報等")));
    EXPECT_TRUE(FCtrl->ShindoTreeClipboard().startsWith(QStringLiteral("◢ ")));
    const QImage map = FCtrl->CopyImage(false);
    EXPECT_GE(map.width(), 256);
    EXPECT_TRUE(map.save(QDir(FHome.path()).filePath(QStringLiteral("shindo-sim.png"))));
    // The time slider gets one mark, for 震源・震度情報.
    ASSERT_EQ(ThreadListCount(SliderHistQueue.get()), 1);
    const auto mark = PopThreadList(SliderHistQueue.get());
    EXPECT_EQ(mark->AKind, TSliderHistKind::shJMA);
    EXPECT_TRUE(mark->Details.startsWith(QStringLiteral("M6.8　最大震度 ")));

    // The warning: its coasts in the list and on the map in the warning colours.
    FCtrl->ShowLastItem(IndexOf(TReportType::rtTsunamiKeiho));
    Details();
    EXPECT_EQ(FCtrl->ActiveTab(), TJmaTab::jtTsunamiList);
    ASSERT_FALSE(FCtrl->TsunamiList().empty());
    EXPECT_TRUE(FCtrl->TsunamiList()[0].Header);
    const QImage tsunami = FCtrl->CopyImage(false);
    const TTsunamiMapColors colours;
    EXPECT_GT(CountColour(tsunami, colours.KehoColor), 20);
    EXPECT_GT(CountColour(tsunami, colours.ChuiColor), 20);
    EXPECT_TRUE(tsunami.save(QDir(FHome.path()).filePath(QStringLiteral("tsunami-sim.png"))));

    // Nothing new: one 304 per list, no entries. A report shown before is not fetched again.
    const std::uint64_t served = FSim->JmaListServed(), notModified = FSim->JmaListNotModified();
    FClock->AdvanceMs(30000);
    Poll();
    EXPECT_EQ(FCtrl->Entries().size(), 5u);
    EXPECT_EQ(FSim->JmaListServed(), served);
    EXPECT_EQ(FSim->JmaListNotModified(), notModified + 2);
    FCtrl->ShowLastItem(IndexOf(TReportType::rtNormal));
    EXPECT_TRUE(FCtrl->ListEnabled());
    EXPECT_EQ(FSim->JmaDetailsServed(), 3u);
}

// A request that never comes back leaves the list disabled for 10 s at most.
TEST_F(JmaCtrlEndToEndTest, ListComesBackAfterTenSeconds) {
    FCtrl = std::make_unique<TJmaCtrl>();
    auto hist = std::make_unique<TEqHistRec>();
    hist->JmaRec = std::make_unique<TJmaRec>();
    hist->JmaRec->Json = QStringLiteral("x.json");
    hist->JmaRec->IsTraining = true;
    hist->JmaRec->Title = QStringLiteral("震源・震度情報");
    hist->JmaRec->OccurTime = NowJST();
    PushThreadList(EqHistList.get(), hist, UnboundedThreadListTag);
    JmaFirstLoad = false;
    FCtrl->Timer1Timer();
    EXPECT_TRUE(FCtrl->TrainingVisible());
    EXPECT_EQ(FCtrl->Entries()[1].Text.ImageIndex, ImgTraining);
    EXPECT_EQ(ThreadListCount(SliderHistQueue.get()), 0); // training never reaches the time slider
    EXPECT_FALSE(FCtrl->ListEnabled());
    FClock->AdvanceMs(9900);
    FCtrl->Timer1Timer();
    EXPECT_FALSE(FCtrl->ListEnabled());
    FClock->AdvanceMs(200);
    FCtrl->Timer1Timer();
    EXPECT_TRUE(FCtrl->ListEnabled());
}

} // namespace
