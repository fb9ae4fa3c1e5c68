#include "JmaTestSupport.h"

#include "info/forms/JmaInfoBlock.h"

#include "SimServer.h"

#include "core/DateTimeUtils.h"
#include "core/ReferenceData.h"
#include "core/SharedQueues.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <chrono>
#include <thread>

namespace {

class JmaInfoBlockTest : public TJmaSimTest {
protected:
    void ReleaseViews() override { FBlock.reset(); }
    std::unique_ptr<TJmaInfoBlock> FBlock;
};

// The block in the main window's left column after a simulated M6.8: 震度速報 first, then
// 震源・震度情報 with its intensity tree and map.
TEST_F(JmaInfoBlockTest, ShowsTheSimulatedQuake) {
    TSimConfig c;
    c.Scenario = TSimScenario::ssQuake;
    c.Quake = TSimQuake{38.3, 142.0, 30, 6.8};
    c.Clock = FClock.get();
    c.Log = [](const QString&) {};
    FSim = std::make_unique<TSimServer>(c);
    ASSERT_TRUE(FSim->Start());
    const TDateTime origin = FSim->OriginTime();
    FClock->Set(IncSecond(origin, 100));

    FBlock = std::make_unique<TJmaInfoBlock>();
    FBlock->resize(420, 900);
    FBlock->show();
    int lamp = 0;
    FBlock->OnAccessing = [&](bool On) { lamp += On ? 1 : 0; };
    TJmaAccessSettings s;
    s.BaseURL = FSim->BaseURL();
    FBlock->OnActivate(s);
    FClock->AdvanceMs(1);
    QListWidget* list = FBlock->ReportList();
    ASSERT_TRUE(WaitFor([&] { return list->count() == 2 && FBlock->Tree()->topLevelItemCount() > 0; }));
    EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("震度速報")));
    EXPECT_GT(lamp, 0);
    // The reports came through the access thread's hand-over; nothing is polled while none waits.
    EXPECT_TRUE(WaitFor([&] { return !FBlock->Polling(); }));

    FClock->Set(IncSecond(origin, 200));
    JmaRefreshNow = true;
    ASSERT_TRUE(WaitFor([&] {
        return list->count() == 4 &&
               FBlock->Grid()->item(2, 1)->text() == QStringLiteral("38.3N 142.0E 30km") &&
               FBlock->Tree()->topLevelItemCount() > 0 && FBlock->MapBox()->pixmap().width() > 0;
    }));
    EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("M6.8")));
    EXPECT_TRUE(FBlock->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text() ==
                QStringLiteral("震源・震度情報"));
    EXPECT_EQ(FBlock->findChild<QLabel*>(QStringLiteral("Label7"))->text(), QStringLiteral("(0/3件)"));
    EXPECT_EQ(ThreadListCount(SliderHistQueue.get()), 1);
    // The plate tab learns the nearest plate of the shown hypocentre.
    ASSERT_TRUE(WaitFor([&] { return !FBlock->PlateLabel()->text().isEmpty(); }));
    // The cross-section fits the column: the block keeps its width.
    const QLabel* plate = FBlock->findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_TRUE(plate);
    EXPECT_LE(plate->pixmap().width(), plate->width());
    EXPECT_TRUE(
        FBlock->PlateLabel()->text().startsWith(QStringLiteral("震源と太平洋プレート境界面の距離: 約 ")));
    const QImage shot = FBlock->grab().toImage();
    EXPECT_EQ(shot.size(), QSize(420, 900));
    EXPECT_TRUE(shot.save(QDir(FHome.path()).filePath(QStringLiteral("info-block.png"))));
}

} // namespace
