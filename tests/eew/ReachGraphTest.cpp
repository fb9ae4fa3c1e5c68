/*
 * Exercises TReachGraph, which lays out estimated and observed seismic intensity against
 * hypocentral distance in 100 columns of 5 km and hands the drawn chart to a TReachGraphHost.
 * SetReport yields the estimated curve, and station lists pushed on ReachGraphQueues[1] fill the
 * observed columns. Step recomputes and draws, and the host also receives a reliability figure
 * once enough columns lie inside the S-wave. TRecordingFrame takes the host's place and keeps what
 * it was shown.
 */
#include "EEWTestSupport.h"

#include "eew/EEWState.h"
#include "eew/ReachGraph.h"
#include "eew/Sojihyo.h"

#include "core/AppState.h"
#include "core/Geodesy.h"
#include "monitor/MonitorShared.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cmath>

namespace {

class TRecordingFrame final : public TReachGraphHost {
public:
    void ShowChart(int Index, const QImage& Chart) override {
        LastIndex = Index;
        Last = Chart;
        ++Charts;
    }
    void ShowReliability(int, float Value, float DebugShindo) override {
        Reliability.push_back(Value);
        Debug.push_back(DebugShindo);
    }
    int LastIndex = -1;
    int Charts = 0;
    QImage Last;
    std::vector<float> Reliability;
    std::vector<float> Debug;
};

constexpr TPointF Epicenter{139.0f, 35.0f};
// 300 px gives each of the 100 columns 3 px, and 140 px of height spans intensity 0 to 7, 20 px
// per unit.
constexpr int Width = 300, Height = 140;

class ReachGraphTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        // The graph is number 1: the host sees index 1, and station lists are read from
        // ReachGraphQueues[1].
        FGraph = std::make_unique<TReachGraph>(FFrame, 1, Width, Height);
        FGraph->SetColors(Colors());
        SetReport(7.0f);
    }
    void TearDown() override {
        FGraph.reset();
        // The queues are shared globals, so each test leaves them empty for the next.
        for (auto& queue : ReachGraphQueues)
            queue.reset();
        ResetKyoshinListPool();
        TEEWTest::TearDown();
    }
    static TReachGraphColors Colors() {
        TReachGraphColors c;
        c.Background = 0xFFFFFFFF;
        c.Gridlines2 = 0xFF00FF00;
        c.Gridlines4 = 0xFF00FFFF;
        c.Gridlines6 = 0xFFFF00FF;
        c.RealShindo = 0xFFFF8000;
        c.EstShindo = 0xFF0000FF;
        return c;
    }
    void SetReport(float Magnitude, int Depth = 10) {
        // The report is epicentre, depth, time and magnitude; depth defaults to 10 km.
        FGraph->SetReport({Epicenter, Depth, Now(), Magnitude});
    }
    // A station Distance km north of the epicentre with Scale.
    static std::unique_ptr<TKyoshinRec> Station(int Index, float Distance, int Scale) {
        auto rec = std::make_unique<TKyoshinRec>();
        rec->Index = Index;
        rec->GeoPoint = Vincenty(Epicenter, 0, Distance);
        rec->Scale = static_cast<std::uint8_t>(Scale);
        return rec;
    }
    // Column index of a station Distance km north at 10 km depth: 12 km north is about 15.6 km
    // away, so column 3.
    static int Column(float Distance) {
        return static_cast<int>(HypocentralDistanceF(Epicenter, 10, Vincenty(Epicenter, 0, Distance)) / 5);
    }
    static bool HasColor(const QImage& Image, TAlphaColor Color) {
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x)
                if (Image.pixel(x, y) == Color) return true;
        return false;
    }

    TRecordingFrame FFrame;
    std::unique_ptr<TReachGraph> FGraph;
};

TEST_F(ReachGraphTest, EstimatedCurveAlongTheColumns) {
    FGraph->Step();
    const auto& list = FGraph->List();
    // Columns run from 5 km to 500 km in 5 km steps.
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(list[0].Distance, 5);
    EXPECT_EQ(list[99].Distance, 500);
    for (const TReachPointRec& column : list) {
        SCOPED_TRACE(column.Distance);
        const TPointF north = Vincenty(Epicenter, 0, static_cast<float>(column.Distance));
        EXPECT_FLOAT_EQ(column.EstShindo, GetShindoAtLocation(Epicenter, north, 7.0f, 10));
        // EstScale is the estimate in tenths offset by 30: 4.0 gives 70, and an estimate that is
        // not positive gives 0.
        EXPECT_EQ(column.EstScale, column.EstShindo > 0 ? std::lround(column.EstShindo * 10 + 30) : 0);
    }
    EXPECT_GT(list[0].EstShindo, list[50].EstShindo);
    // The column FirstZero names still carries a positive estimate.
    EXPECT_GT(list[FGraph->FirstZero()].EstShindo, 0);
    ASSERT_EQ(FFrame.Charts, 1);
    EXPECT_EQ(FFrame.LastIndex, 1);
    const QImage& chart = FFrame.Last;
    EXPECT_EQ(chart.size(), QSize(Width, Height));
    EXPECT_EQ(chart.pixel(Width - 1, 0), Colors().Background);
    // Gridlines at intensity 2, 4 and 6, right of the curve's end.
    EXPECT_EQ(chart.pixel(Width - 1, Height - Height * 2 / 7), Colors().Gridlines2);
    EXPECT_EQ(chart.pixel(Width - 1, Height - Height * 4 / 7), Colors().Gridlines4);
    EXPECT_EQ(chart.pixel(Width - 1, Height - Height * 6 / 7), Colors().Gridlines6);
    // The curve starts at column 0's estimate.
    const int y0 = static_cast<int>(std::lround(Height - list[0].EstShindo * Height / 7.0));
    bool nearStart = false;
    for (int y = y0 - 2; y <= y0 + 2; ++y)
        for (int x = 0; x <= 2; ++x)
            nearStart |= qBlue(chart.pixel(x, y)) > 200 && qRed(chart.pixel(x, y)) < 160;
    EXPECT_TRUE(nearStart);

    // Nothing changed: no new chart.
    FGraph->Step();
    EXPECT_EQ(FFrame.Charts, 1);
}

TEST_F(ReachGraphTest, FewerThanTenEstimatedColumnsDrawNoCurve) {
    // Magnitude 2.5 leaves fewer than 10 columns with an estimate; the chart is still drawn, only
    // without the curve's colour.
    SetReport(2.5f);
    FGraph->Step();
    EXPECT_LT(FGraph->FirstZero(), 10);
    ASSERT_EQ(FFrame.Charts, 1);
    EXPECT_FALSE(HasColor(FFrame.Last, Colors().EstShindo));
}

TEST_F(ReachGraphTest, NoCurveWithoutAReport) {
    // An empty report gives no chart at all, and FirstZero stays 0.
    FGraph->SetReport({});
    FGraph->Step();
    EXPECT_EQ(FFrame.Charts, 0);
    EXPECT_EQ(FGraph->FirstZero(), 0);
}

TEST_F(ReachGraphTest, ObservedIntensitiesFillTheirColumns) {
    ReachGraphQueues[1] = std::make_unique<TThreadList<TKyoshinList>>();
    auto list = std::make_unique<TKyoshinList>();
    list->push_back(Station(0, 12, 70));
    list->push_back(Station(1, 40, 60));
    list->push_back(Station(2, 41, 55));  // same column as the one before: the larger counts
    list->push_back(Station(3, 80, 29));  // below the scale of intensities
    list->push_back(Station(4, 700, 90)); // beyond the chart
    ASSERT_TRUE(PushThreadList(ReachGraphQueues[1].get(), list, ReachGraphQueueTag));
    // Step is expected to hand the consumed list back to KyoshinListPool.
    const int pool = ThreadListCount(&KyoshinListPool);
    FGraph->Step();
    EXPECT_EQ(ThreadListCount(&KyoshinListPool), pool + 1); // the list went back
    const auto& columns = FGraph->List();
    ASSERT_EQ(Column(40), Column(41));
    EXPECT_EQ(columns[Column(12)].MaxScale, 70);
    // Scale 70 reads as intensity 4.0 and 60 as 3.0, the inverse of EstScale; scale 29 lies below
    // intensity 0 and leaves its column's MaxScale at 0.
    EXPECT_FLOAT_EQ(columns[Column(12)].RealShindo, 4.0f);
    EXPECT_EQ(columns[Column(40)].MaxScale, 60);
    EXPECT_FLOAT_EQ(columns[Column(40)].RealShindo, 3.0f);
    EXPECT_EQ(columns[Column(80)].MaxScale, 0);
    // The observed column is drawn from the bottom up to its intensity.
    const int x = Column(12) * 3 + 1;
    EXPECT_EQ(FFrame.Last.pixel(x, Height - 1), Colors().RealShindo);
    // Intensity 4 reaches row 60: the pixel just below it is filled, and one 3 px above it is not.
    EXPECT_EQ(FFrame.Last.pixel(x, static_cast<int>(Height - 4.0 * Height / 7) + 1), Colors().RealShindo);
    EXPECT_NE(FFrame.Last.pixel(x, static_cast<int>(Height - 4.0 * Height / 7) - 3), Colors().RealShindo);

    // A later, weaker list: the last update shows, the peak stays.
    list = std::make_unique<TKyoshinList>();
    list->push_back(Station(0, 12, 40));
    PushThreadList(ReachGraphQueues[1].get(), list, ReachGraphQueueTag);
    FGraph->Step();
    // MaxScale takes the latest list, so column 40, absent from it, drops to 0, while PeakScale
    // keeps the highest scale seen.
    EXPECT_EQ(columns[Column(12)].MaxScale, 40);
    EXPECT_EQ(columns[Column(12)].PeakScale, 70);
    EXPECT_EQ(columns[Column(40)].MaxScale, 0);
    EXPECT_EQ(columns[Column(40)].PeakScale, 60);
}

TEST_F(ReachGraphTest, ReliabilityNeedsFiveColumnsInsideTheSWave) {
    SetReport(7.0f, 0); // at the surface a station's distance is its column's
    FGraph->Step();
    ReachGraphQueues[1] = std::make_unique<TThreadList<TKyoshinList>>();
    // Observed scales equal to the estimate in the first six columns.
    auto list = std::make_unique<TKyoshinList>();
    for (int i = 0; i < 6; ++i) {
        const TReachPointRec& column = FGraph->List()[i];
        // Each station sits 2.5 km inside its column's distance with the estimated scale, so
        // observation and estimate agree.
        list->push_back(Station(i, static_cast<float>(column.Distance) - 2.5f, column.EstScale));
    }
    PushThreadList(ReachGraphQueues[1].get(), list, ReachGraphQueueTag);
    // 9.9 km covers fewer than two columns and 20 km four, too few for a reliability value; 40 km
    // covers all six observed columns.
    FGraph->SWaveDistance = 9.9f;
    FGraph->Step();
    EXPECT_TRUE(FFrame.Reliability.empty());
    FGraph->SWaveDistance = 20; // four columns (5 .. 20 km)
    FGraph->Step();
    EXPECT_TRUE(FFrame.Reliability.empty());
    FGraph->SWaveDistance = 40;
    FGraph->Step();
    ASSERT_EQ(FFrame.Reliability.size(), 1u);
    // Equal scales give a reliability near 1; with DebugMode off, the debug figure is -1.
    EXPECT_NEAR(FFrame.Reliability[0], 1.0, 0.1);
    EXPECT_EQ(FFrame.Debug[0], -1);
    // With DebugMode on, the second debug value is an intensity above 0 and at most 7.
    DebugMode = true;
    FGraph->Step();
    ASSERT_EQ(FFrame.Debug.size(), 2u);
    EXPECT_GT(FFrame.Debug[1], 0);
    EXPECT_LE(FFrame.Debug[1], 7);
}

TEST_F(ReachGraphTest, ThreadEndsWithEEWMode) {
    // Start runs the graph on its own thread while the EEW event is active; its chart reaches the
    // host through the event loop, so events are processed while waiting up to 5 s.
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    FGraph->Start();
    QElapsedTimer timer;
    timer.start();
    while (FFrame.Charts == 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(FFrame.Charts, 1);
    // Clearing the event lets the thread end, so the reset below can join it.
    ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    FGraph.reset(); // joins a thread that has ended or ends at its next pass
}

} // namespace
