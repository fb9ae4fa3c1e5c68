/*
 * Renders the time slider inside a real main window that is shown offscreen, with its monitor
 * threads, EEW and timer left unstarted. The test feeds the slider's two shared queues directly:
 * one holds a per-second record of 100 scale bytes, the other holds marks of kind Kyoshin, EEW or
 * Hi-net. After each push it calls Redraw or pumps events so the slider drains them. A screenshot
 * of the window is then checked pixel by pixel in slider coordinates. The last test shows that
 * records pushed from another thread are taken up without any tick.
 */
#include "map/forms/TimeSliderForm.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Platform.h"
#include "core/SharedQueues.h"
#include "eew/EEWState.h"
#include "monitor/MonitorShared.h"
#include "shell/forms/MainForm.h"
#include "support/Pump.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardPaths>

#include <thread>

namespace {

// The main window offscreen with its workers unstarted; the test feeds the slider's queues.
class TimeSliderFormTest : public TTolvoTest {
protected:
    // The global states are reset before the form is built, so nothing left by an earlier test
    // reaches its constructor.
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetPlatformState();
        ResetMonitorState();
        ResetEEWState();
        QStandardPaths::setTestModeEnabled(true);
        TMainFormSetup setup;
        // With no worker threads, EEW or timer, the only data the slider sees is what the test
        // pushes.
        setup.Monitor.Pipeline.StartThreads = false;
        setup.Monitor.CreateEEW = false;
        setup.Monitor.StartTimer = false;
        FForm = std::make_unique<TMainForm>(setup);
        FOptions = std::make_unique<TOptions>();
        // The global Options points at the fixture's own object, so it must be cleared before
        // FOptions is released in TearDown.
        Options = FOptions.get();
        FForm->show();
        // Showing the window completes the first activation only through the event loop, so events
        // are pumped for up to 50 passes.
        for (int i = 0; i < 50 && !FForm->FirstActivationDone(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(FForm->FirstActivationDone());
        FSlider = FForm->findChild<TTimeSliderForm*>(QStringLiteral("TimeSliderForm"));
        ASSERT_TRUE(FSlider);
    }
    void TearDown() override {
        // The form is destroyed while Options still points at a live object.
        FForm.reset();
        Options = nullptr;
        FOptions.reset();
        ResetMonitorState();
        ResetEEWState();
        QStandardPaths::setTestModeEnabled(false);
        TTolvoTest::TearDown();
    }
    // A quake's seconds: quiet until Start, then the northern rows shake, strongest in the middle.
    void FeedSeconds(TDateTime From, int Count, TDateTime Start) {
        // Records are one second apart from From on, and since is each record's offset from Start
        // in seconds.
        for (int s = 0; s < Count; ++s) {
            auto rec = std::make_unique<TTimeSliderRec>();
            rec->DateTime = From + s * OneSecond;
            const double since = (rec->DateTime - Start) / OneSecond;
            // Each of the 100 bytes is given a row of i / 2, so rows run from 0 to 49 with two
            // bytes in each.
            for (int i = 0; i < 100; ++i) {
                const int row = i / 2;
                // During the 240 s after Start, rows 10 to 29 shake. Row 20 gets 20 + 20 × 3 = 80,
                // row 10 gets 20 + 10 × 3 = 50, and every other row stays at 3.
                int scale = 3;
                if (since >= 0 && since < 240 && row >= 10 && row < 30)
                    scale = 20 + (20 - std::abs(row - 20)) * 3;
                rec->NRScales[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(scale);
            }
            // Before each push, the clock is set half a second past the record, so the slider sees
            // that record as the newest second.
            FClock->Set(rec->DateTime + 0.5 * OneSecond);
            // Tag 0 goes with SliderQueue, while marks go in with SliderHistQueueTag.
            ASSERT_TRUE(PushThreadList(SliderQueue.get(), rec, 0));
            FSlider->Redraw();
        }
    }
    // Pushes a single mark and redraws at once, so its band is painted before the next push.
    void PushMark(TSliderHistKind Kind, TDateTime T, const QString& Info, const QString& Details) {
        auto mark = std::make_unique<TSliderHistRec>();
        mark->AKind = Kind;
        mark->DateTime = T;
        mark->BasicInfo = Info;
        mark->Details = Details;
        ASSERT_TRUE(PushThreadList(SliderHistQueue.get(), mark, SliderHistQueueTag));
        FSlider->Redraw();
    }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TMainForm> FForm;
    TTimeSliderForm* FSlider = nullptr;
};

TEST_F(TimeSliderFormTest, TheFilledSliderAndAMarksTooltipInTheMainWindow) {
    QWidget* panel = FForm->findChild<QWidget*>(QStringLiteral("TimeSliderPanel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    // 300 × 66 is the fixed size of the panel that holds the slider in the main window.
    EXPECT_EQ(panel->size(), QSize(300, 66));

    const TDateTime start = EncodeDateTime(2026, 12, 13, 11, 50, 0);
    const TDateTime quake = EncodeDateTime(2026, 12, 13, 11, 55, 0);
    FClock->Set(start);
    // Ten minutes are fed, with the quake five minutes in, so the quake's column falls inside the
    // strip.
    FeedSeconds(start, 600, quake);
    PushMark(TSliderHistKind::shKyoshin, quake + 8 * OneSecond, QStringLiteral("11:55:08"),
             QStringLiteral("宮城県 (震度: 4)"));
    PushMark(TSliderHistKind::shEEW, quake + 30 * OneSecond, QStringLiteral("11:55:00 三陸沖"),
             QStringLiteral("M7.2　最大震度 5強"));
    // Placed 0.45 s after the quake, the Hi-net mark lands in the quake's own second column, which
    // is why its pixel is read at ColumnOf(quake) + 1.
    PushMark(TSliderHistKind::shHinet, quake + 0.45 * OneSecond, QStringLiteral("11:55:00　三陸沖"),
             QStringLiteral("M7.2　38.1 142.9 24.0km"));
    QApplication::processEvents();

    const TTimeSlider& slider = FSlider->Slider();
    const TTimeSliderSettings settings;
    const QImage shot = FForm->grab().toImage();
    ASSERT_TRUE(shot.save(qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path()) +
                          QStringLiteral("/time-slider.png")));
    // Converts slider coordinates into the main window's screenshot, so the checks hold wherever
    // the panel is placed.
    auto at = [&](int X, int Y) { return shot.pixel(FSlider->mapTo(FForm.get(), QPoint(X, Y))); };
    // A minute after the quake, the feed is at full strength, so the column shows the 80 of row
    // 20.
    const int quakeColumn = slider.ColumnOf(quake + 60 * OneSecond);
    TColorScale scale;
    // Row 20 × 2 is the 40th byte, and y 20 below the header is expected to show it.
    EXPECT_EQ(at(quakeColumn, SliderHeaderHeight + 20), scale.IndexToColor(80)); // the strongest row
    EXPECT_EQ(at(quakeColumn, SliderHeaderHeight + 45), scale.IndexToColor(0));  // the quiet south
    // The EEW mark is painted in the upper band at y 5, and the Hi-net mark in the lower band at y
    // 13, with the header above both at y 1.
    EXPECT_EQ(at(slider.ColumnOf(quake + 30 * OneSecond) + 1, 5), settings.EEW);
    EXPECT_EQ(at(slider.ColumnOf(quake) + 1, 13), settings.Hinet);
    EXPECT_EQ(at(150, 1), settings.HeaderColor);

    // The tooltip of the EEW mark; the lower band holds the Hi-net one.
    ASSERT_TRUE(FSlider->ShowHistRec(slider.ColumnOf(quake + 30 * OneSecond) + 1, 3));
    EXPECT_TRUE(FSlider->ToolTip()->isVisible());
    EXPECT_EQ(FSlider->ToolTip()->text(),
              QStringLiteral("緊急地震速報\n11:55:00 三陸沖\nM7.2　最大震度 5強"));
    ASSERT_TRUE(FSlider->ShowHistRec(slider.ColumnOf(quake) + 1, 12));
    EXPECT_TRUE(FSlider->ToolTip()->text().startsWith(QStringLiteral("Hi-net地震情報\n11:55:00　三陸沖")));
    // Column 10 holds no mark, so no tooltip is shown.
    EXPECT_FALSE(FSlider->ShowHistRec(10, 3));

    // The strip's ends are named while the mouse is over it.
    QLabel* north = FSlider->findChild<QLabel*>(QStringLiteral("SliderNorthLabel"));
    ASSERT_TRUE(north);
    EXPECT_FALSE(north->isVisible());
    // Sent straight to the slider, the move shows the end labels without the cursor moving.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 40), FSlider->mapToGlobal(QPointF(100, 40)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(FSlider, &move);
    EXPECT_TRUE(north->isVisible());
    EXPECT_EQ(north->text(), QStringLiteral("北海道"));
}

} // namespace

TEST_F(TimeSliderFormTest, RecordsFromWorkersAreTakenAsTheyComeWithoutATick) {
    const TDateTime t = NowJST();
    // The worker pushes three seconds and then one mark, and it is joined before the check, so
    // every push is done and only the slider's draining remains.
    std::thread([t] {
        for (int s = 0; s < 3; ++s) {
            auto rec = std::make_unique<TTimeSliderRec>();
            rec->DateTime = t + s * OneSecond;
            PushThreadList(SliderQueue.get(), rec, 0);
        }
        auto mark = std::make_unique<TSliderHistRec>();
        mark->AKind = TSliderHistKind::shEEW;
        mark->DateTime = t;
        PushThreadList(SliderHistQueue.get(), mark, SliderHistQueueTag);
    }).join();
    // Draining is only asked for by a push or by records still left, so empty queues show that the
    // slider emptied them with no timer running.
    EXPECT_TRUE(PumpUntil([] {
        return ThreadListCount(SliderQueue.get()) + ThreadListCount(SliderHistQueue.get()) == 0;
    })) << "one record a pass, each pass asked for by a push or by the records left";
    // The slider covers what lies under it: a new second repaints it alone, not the map beneath.
    EXPECT_TRUE(FSlider->testAttribute(Qt::WA_OpaquePaintEvent));
}
