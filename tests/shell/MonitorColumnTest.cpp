/*
 * Runs the main window with its monitor column offscreen. Workers and the monitor timer are off,
 * so each test calls the layer control's OnTimer by hand and knows when the column updates. The
 * tests check the map copied into the main bitmap, the view buttons and their persistence across a
 * restart, and the weather labels. They also check the quick-settings popup writing kind, noise
 * reduction, spot size and volume into the options, the index panel's EEW position, the outage
 * badge and lamp, and the screen capture. A last test compares the clock label's drawing with a
 * plain QLabel's. The fixture resets monitor, layer and EEW state on both sides of each test.
 */
#include "shell/forms/MonitorColumn.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Platform.h"
#include "core/ReferenceData.h"
#include "core/SharedQueues.h"
#include "eew/EEWState.h"
#include "map/LayerCtrl.h"
#include "monitor/MonitorShared.h"
#include "posting/forms/PostingLink.h"
#include "posting/forms/TwitterLeftPanelForm.h"
#include "shell/forms/DebugLogForm.h"
#include "shell/forms/MainForm.h"
#include "shell/forms/MonitorColumn.h"
#include "shell/forms/QuickSettings.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>

namespace {

// The main window with its monitor column, offscreen, its workers unstarted.
class MonitorColumnTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetPlatformState();
        ResetMonitorState();
        ResetLayerState();
        ResetEEWState();
        // Qt's test mode is switched on before the window is built, so every standard location the
        // window resolves, such as the pictures folder, points to a test directory.
        QStandardPaths::setTestModeEnabled(true);
        StartWindow();
        ASSERT_TRUE(FForm->FirstActivationDone());
        ASSERT_TRUE(FForm->LayerCtrl());
    }
    // The window and the option store, as the program starts them, up to the first activation.
    void StartWindow() {
        TMainFormSetup setup;
        setup.Monitor.Pipeline.StartThreads = false;
        setup.Monitor.CreateEEW = false;
        // With the monitor timer off, nothing updates the column until a test calls OnTimer
        // itself.
        setup.Monitor.StartTimer = false;
        setup.StartJma = false;
        setup.CheckVersion = false;
        FForm = std::make_unique<TMainForm>(setup);
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        FForm->show();
        for (int i = 0; i < 50 && !FForm->FirstActivationDone(); ++i)
            QApplication::processEvents();
    }
    void TearDown() override {
        FForm.reset();
        Options = nullptr;
        FOptions.reset();
        ResetMonitorState();
        ResetLayerState();
        ResetEEWState();
        // Reference data is reset only on the way out, after the window that used it is destroyed.
        ResetReferenceData();
        QStandardPaths::setTestModeEnabled(false);
        TTolvoTest::TearDown();
    }
    // Returns null when no child of type T has that name.
    template <typename T> T* Find(const char* Name) const {
        return FForm->findChild<T*>(QString::fromLatin1(Name));
    }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TMainForm> FForm;
};

TEST_F(MonitorColumnTest, FirstActivationDrawsTheMapIntoTheMainBitmap) {
    EXPECT_EQ(FForm->MainBitmap().size(), QSize(MainBitmapSize.Width, MainBitmapSize.Height));
    // The flag is set at the first activation; the map is copied into the main bitmap only on the
    // next OnTimer.
    EXPECT_TRUE(MapRedrawRequest) << "set at the first activation";
    FForm->LayerCtrl()->OnTimer();
    const QImage& base = FForm->MapLayerObject()->JapanBitmap();
    // A pixel of the standard view outside the inset: the base map (no image yet).
    EXPECT_EQ(FForm->MainBitmap().pixel(500, 100), base.pixel(610, 125));
    EXPECT_EQ(Find<QLabel>("Label19")->text(), KyoshinIndexName(TKyoshinIndex::acmap_s));
    EXPECT_FALSE(Find<QLabel>("ScaleImage")->pixmap().isNull()) << "the legend is drawn";
    EXPECT_EQ(Find<QLabel>("Label40")->text(), QStringLiteral("-:-:-"));
    EXPECT_TRUE(Find<QWidget>("ShindoPanel")->isVisible());
}

TEST_F(MonitorColumnTest, ViewButtonsChooseTheMapView) {
    Find<QRadioButton>("RadioButton2")->click();
    EXPECT_EQ(FForm->LayerCtrl()->MapView(), TMapView::mvWest);
    EXPECT_TRUE(MapRedrawRequest);
    FForm->LayerCtrl()->OnTimer();
    // The west view uses a different window on the layer bitmap. Main (5,164) shows layer (5,464),
    // an offset of 0 across and 300 down.
    EXPECT_EQ(FForm->MainBitmap().pixel(5, 164), FForm->LayerCtrl()->Bitmap().pixel(5, 464));
    Find<QRadioButton>("RadioButton1")->click();
    EXPECT_EQ(FForm->LayerCtrl()->MapView(), TMapView::mvStandard);
}

TEST_F(MonitorColumnTest, TheChosenViewIsKeptAcrossARestart) {
    EXPECT_EQ(FForm->LayerCtrl()->MapView(), TMapView::mvStandard);
    Find<QRadioButton>("RadioButton2")->click();
    EXPECT_EQ(FForm->LayerCtrl()->MapView(), TMapView::mvWest);
    // The west view is stored as 1 at the moment of the click, so the restart below reads it back.
    EXPECT_EQ(Options->FOptionsNonUI->MapView(), 1);
    // Quit and start again on the same settings file.
    FForm.reset();
    Options = nullptr;
    FOptions.reset();
    ResetLayerState();
    StartWindow();
    ASSERT_TRUE(FForm->LayerCtrl());
    EXPECT_EQ(FForm->LayerCtrl()->MapView(), TMapView::mvWest);
    EXPECT_TRUE(Find<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("RadioButton1")->isChecked());
}

TEST_F(MonitorColumnTest, WeatherLabelsAppearWithTheFirstReading) {
    QWidget* box = Find<QWidget>("WeatherBox");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isVisible()) << "no empty 天気 / 降水 / 気温 / 風 before the weather has come";
    TWeatherView weather;
    weather.Time = QStringLiteral("15");
    weather.Rain = QStringLiteral("0.5");
    weather.Temperature = QStringLiteral("12.3");
    weather.Wind = QStringLiteral("4");
    weather.WindDir = QStringLiteral("北北西");
    weather.Icon = QImage(152, 112, QImage::Format_ARGB32);
    weather.Icon.fill(Qt::white);
    weather.IconHint = QStringLiteral("新宿区の天気 : 晴れ");
    FForm->MonitorColumn()->SetWeather(weather);
    EXPECT_TRUE(box->isVisible());
    // Each label joins a fixed caption and unit to the raw strings passed in; the weather object
    // does no number formatting.
    const struct {
        const char* Name;
        const char16_t* Text;
    } labels[] = {{"Label25", u"15時の天気"},
                  {"Label26", u"降水　0.5 mm"},
                  {"Label29", u"気温　12.3℃"},
                  {"Label31", u"風　　4 m (北北西)"}};
    for (const auto& l : labels)
        EXPECT_EQ(Find<QLabel>(l.Name)->text(), QString::fromUtf16(l.Text)) << l.Name;
    EXPECT_EQ(Find<QLabel>("Image3")->toolTip(), weather.IconHint);
}

TEST_F(MonitorColumnTest, QuickSettingsStoreTheKindAndApplyIt) {
    TQuickSettings& popup = *FForm->QuickSettings();
    struct TCase {
        int Group;
        const char* Entry;
        int Kind;
    } cases[] = {{1, "最大速度", 5}, {2, "周期3秒台", 19}, {0, "リアルタイム震度", 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Each case reopens the popup, because choosing a kind closes it.
        popup.Open(nullptr);
        popup.GroupChanged(c.Group);
        EXPECT_EQ(popup.IndexBox()->currentIndex(), -1) << "a new group clears the kind";
        // The entry is found by its text in the index box, so the stored kind is the one mapped
        // from that group and text.
        popup.IndexChosen(popup.IndexBox()->findText(QString::fromUtf8(c.Entry)));
        EXPECT_EQ(Options->FOptionsNonUI->LastIndex(), c.Kind);
        EXPECT_FALSE(popup.isVisible());
        EXPECT_EQ(Find<QLabel>("Label19")->text(), KyoshinIndexName(static_cast<TKyoshinIndex>(c.Kind)));
        // KyoshinEnabled is false only for kind 2 among these cases, and true for kinds 5 and 19.
        EXPECT_EQ(FForm->LayerCtrl()->Pipeline().KyoshinC()->KyoshinEnabled(), c.Kind != 2);
    }
}

TEST_F(MonitorColumnTest, QuickSettingsSmallButtonOpensTheDebugLogOnlyWithCtrl) {
    TQuickSettings& popup = *FForm->QuickSettings();
    popup.Open(nullptr);
    popup.DebugButtonClicked(Qt::NoModifier);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_FALSE(FForm->DebugLogForm() && FForm->DebugLogForm()->isVisible());
    popup.DebugButtonClicked(Qt::ControlModifier);
    EXPECT_FALSE(popup.isVisible());
    ASSERT_TRUE(FForm->DebugLogForm());
    EXPECT_TRUE(FForm->DebugLogForm()->isVisible());
    FForm->DebugLogForm()->hide();
}

TEST_F(MonitorColumnTest, QuickSettingsShowTheStoredValues) {
    TQuickSettings& popup = *FForm->QuickSettings();
    // Kind 24 has no entry of its own, so the popup opens on the long-period group with nothing
    // chosen. That group's eight entries are kinds 16 to 23.
    Options->FOptionsNonUI->SetLastIndex(24);
    Options->FOptionsKyoshinBasic->SetNoiseReduction(false);
    // Spot size 1 is index 1 of the size box.
    Options->FOptionsKyoshinBasic->SetSpotSize(1);
    // The volume bar runs in hundredths, so 0.3 shows as 30.
    Options->FOptionsNonUI->SetAudioVolume(0.3f);
    popup.Open(nullptr);
    EXPECT_EQ(popup.GroupBox()->currentText(), QStringLiteral("長周期")) << "the time-shift kind";
    EXPECT_EQ(popup.IndexBox()->currentIndex(), -1);
    EXPECT_EQ(popup.IndexBox()->count(), 8);
    EXPECT_FALSE(popup.NoiseReductionSwitch()->isChecked());
    EXPECT_EQ(popup.SpotSizeBox()->currentText(), QStringLiteral("中サイズ"));
    EXPECT_EQ(popup.VolumeBar()->value(), 30);

    // The player takes a reload as soon as it is woken: what it is woken to see is recorded in its
    // place.
    bool reloadRaised = false;
    // The waker records the reload flag at the moment it is called, so the test sees whether the
    // flag was already raised when the player was woken.
    SetAudioQueueWaker([&reloadRaised] { reloadRaised = ReloadAudioOptions.load(); });
    ReloadAudioOptions = false;
    // Bar value 55 becomes volume 0.55, which is also shown as the bar's tooltip.
    popup.VolumeChanged(55);
    // The waker is removed before the local flag it captures goes out of scope.
    SetAudioQueueWaker({});
    EXPECT_FLOAT_EQ(Options->FOptionsNonUI->AudioVolume(), 0.55f);
    EXPECT_TRUE(reloadRaised) << "the default player must be woken to take the new volume";
    EXPECT_EQ(popup.VolumeBar()->toolTip(), QStringLiteral("0.55"));
    // Changing noise reduction also closes the popup, so it is reopened before the spot size is
    // chosen.
    popup.NoiseReductionChanged(true);
    EXPECT_TRUE(Options->FOptionsKyoshinBasic->NoiseReduction());
    EXPECT_FALSE(popup.isVisible());
    popup.Open(nullptr);
    popup.SpotSizeChosen(0);
    EXPECT_EQ(Options->FOptionsKyoshinBasic->SpotSize(), 0);
    EXPECT_FALSE(popup.isVisible());
}

// During an EEW in the west the index panel moves to the right of the map, away from the waves, and
// stays there while the image time changes every second.
TEST_F(MonitorColumnTest, TheIndexPanelKeepsItsEEWPlaceAsTheTimeChanges) {
    // MainPanel is cast to TMonitorColumn without a check, so the cast relies on the panel having
    // that type.
    auto* column = static_cast<TMonitorColumn*>(Find<QWidget>("MainPanel"));
    QWidget* panel = Find<QWidget>("IndexPanel");
    ASSERT_TRUE(column && panel);
    // A time is set first, so the panel's size is already settled before the EEW position is
    // applied.
    column->SetMonitorTime(QStringLiteral("2026/12/14 09:00:00"));
    const QSize size = panel->size();
    column->SetPanelPositionEEW({130.5f, 32.8f});
    const int x = panel->x();
    // A point in the west puts the panel in the right half of its parent.
    EXPECT_GT(x, panel->parentWidget()->width() / 2);
    // Times with different digits give text of different widths; the panel must neither move nor
    // resize for any of them.
    for (const char* time : {"2026/12/14 09:00:01", "2026/12/14 09:11:11", "2026/12/14 19:48:58"}) {
        SCOPED_TRACE(time);
        column->SetMonitorTime(QString::fromLatin1(time));
        QApplication::processEvents();
        EXPECT_EQ(panel->x(), x);
        EXPECT_EQ(panel->size(), size);
    }
}

// The simulator stopped: within a few seconds the index panel says 更新停止, the last image's time is
// greyed, and the title bar's lamp turns red; all of it goes when images arrive again.
TEST_F(MonitorColumnTest, AnOutageIsShownWhereTheUserLooksAndClearedWhenImagesReturn) {
    QLabel* stop = Find<QLabel>("UpdateStop");
    QLabel* time = Find<QLabel>("Label28");
    QLabel* lamp = Find<QLabel>("AccessLED");
    ASSERT_TRUE(stop && time && lamp);
    // A last-image time of now means images are flowing, so OnTimer clears the outage state and
    // turns the lamp green.
    MonitorCounters.LastImageTime = NowJST();
    FForm->LayerCtrl()->OnTimer();
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(lamp->styleSheet().contains(QStringLiteral("#ff008000"))) << "data flows: green";

    // Six seconds with no new image is enough for the column to report an outage. Events are then
    // pumped so the badge's visibility and styles apply before the checks and the grab.
    FClock->AdvanceMs(6000);
    FForm->LayerCtrl()->OnTimer();
    QApplication::processEvents();
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), QStringLiteral("更新停止（画像）"));
    EXPECT_TRUE(time->styleSheet().contains(QStringLiteral("line-through")));
    EXPECT_TRUE(lamp->styleSheet().contains(QStringLiteral("#ffe02020")));
    EXPECT_EQ(lamp->toolTip(), QStringLiteral("更新停止（画像）"));
    // A picture for a look (saved where TOLVO_SCREENSHOT_DIR points, else in the test's folder).
    const QImage shot = FForm->grab().toImage();
    ASSERT_TRUE(shot.save(qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path()) +
                          QStringLiteral("/outage.png")));
    // The badge is red where it sits, and so is the lamp.
    const QPoint badge = stop->mapTo(FForm.get(), QPoint(2, stop->height() / 2));
    EXPECT_EQ(QColor(shot.pixel(badge)).name(), QStringLiteral("#d01c1c"));
    const QPoint led = lamp->mapTo(FForm.get(), lamp->rect().center());
    EXPECT_EQ(QColor(shot.pixel(led)).name(), QStringLiteral("#e02020"));

    // A fresh image time and one OnTimer call are enough to remove the badge, the strike-through
    // and the red lamp.
    MonitorCounters.LastImageTime = NowJST();
    FForm->LayerCtrl()->OnTimer();
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(time->styleSheet().contains(QStringLiteral("line-through")));
    EXPECT_TRUE(lamp->styleSheet().contains(QStringLiteral("#ff008000")));
}

TEST_F(MonitorColumnTest, CaptureSavesTheWindowUnderTheLocalClockAndShiftCopiesTheMap) {
    FForm->LayerCtrl()->OnTimer();
    // The two local times bracket the capture. "TolvoSchreenShot_" is 17 characters long, so
    // mid(17, 14) takes the 14-digit stamp that follows it.
    const QDateTime before = QDateTime::currentDateTime();
    const QString path = FForm->CaptureToPictures();
    const QDateTime after = QDateTime::currentDateTime();
    const QFileInfo file(path);
    ASSERT_TRUE(file.exists());
    ASSERT_TRUE(file.fileName().startsWith(QStringLiteral("TolvoSchreenShot_")));
    const QDateTime named =
        QDateTime::fromString(file.fileName().mid(17, 14), QStringLiteral("yyyyMMddHHmmss"));
    ASSERT_TRUE(named.isValid());
    // The name is this computer's local time, not the corrected (here: faked) Japan time.
    EXPECT_GE(named, before.addMSecs(-before.time().msec()));
    EXPECT_LE(named, after);
    const QImage shot(path);
    EXPECT_EQ(shot.size(), FForm->size());
    QFile::remove(path);

    // With Ctrl the post image panel opens, the panel the automatic capture fills.
    FForm->CaptureButtonClick(Qt::ControlModifier);
    ASSERT_TRUE(FForm->Posting());
    ASSERT_TRUE(FForm->Posting()->LeftPanelForm());
    EXPECT_TRUE(FForm->Posting()->LeftPanelForm()->isVisible());
    EXPECT_EQ(FForm->Posting()->LeftPanelForm()->size(), QSize(238, 662));
    EXPECT_EQ(FForm->Posting()->LeftPanelForm()->windowTitle(), QStringLiteral("Form1"));

    // The clipboard is cleared first, so an image left from earlier cannot pass the checks.
    QGuiApplication::clipboard()->clear();
    FForm->CaptureButtonClick(Qt::ShiftModifier);
    const QImage copied = QGuiApplication::clipboard()->image();
    if (copied.isNull()) GTEST_SKIP() << "this platform has no clipboard for images";
    EXPECT_EQ(copied.size(), FForm->MainBitmap().size()) << "only the map view";
    // The copy has the main bitmap's size, and copy (5,164) matches layer (115,189), the same 110
    // by 25 offset as the standard view.
    EXPECT_EQ(copied.pixel(5, 164), FForm->LayerCtrl()->Bitmap().pixel(115, 189)) << "without the inset";
}

} // namespace

TEST(ClockLabelTest, DrawsTheTextWhereAndHowALabelDoes) {
    // The ink's bounding box and colour in a label's picture.
    struct TInk {
        QRect Box;
        QRgb Brightest = 0;
    };
    // Counts a pixel as ink when its grey level is above 100 on the black background. It grows the
    // box to cover each such pixel and keeps the brightest one for the colour check.
    const auto ink = [](QLabel& Label) {
        const QImage shot = Label.grab().toImage();
        TInk found;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) > 100) {
                    found.Box |= QRect(x, y, 1, 1);
                    if (qGray(shot.pixel(x, y)) > qGray(found.Brightest)) found.Brightest = shot.pixel(x, y);
                }
        return found;
    };
    const QString text = QStringLiteral("2026/12/14 23:59:07");
    for (const Qt::Alignment align : {Qt::AlignLeft | Qt::AlignVCenter, Qt::Alignment(Qt::AlignCenter),
                                      Qt::AlignRight | Qt::AlignBottom}) {
        SCOPED_TRACE(static_cast<int>(align));
        QLabel plain(text);
        TClockLabel clock;
        clock.setText(text);
        // Both labels get the same style, alignment and size, so the plain QLabel's drawing is the
        // reference for the clock label's.
        for (QLabel* label : {&plain, static_cast<QLabel*>(&clock)}) {
            label->setStyleSheet(QStringLiteral("color: #ffff00; background: black;"));
            label->setAlignment(align);
            label->setFixedSize(260, 40);
        }
        const TInk expected = ink(plain);
        const TInk drawn = ink(clock);
        ASSERT_FALSE(expected.Box.isEmpty());
        // The clock label's ink may lie within 2 px of the plain label's horizontally and within 1
        // px vertically.
        EXPECT_NEAR(drawn.Box.left(), expected.Box.left(), 2);
        EXPECT_NEAR(drawn.Box.right(), expected.Box.right(), 2);
        EXPECT_NEAR(drawn.Box.top(), expected.Box.top(), 1);
        EXPECT_NEAR(drawn.Box.bottom(), expected.Box.bottom(), 1);
        // Yellow text has full red and green; blue below 60 allows for the edges of anti-aliased
        // glyphs.
        EXPECT_EQ(qRed(drawn.Brightest), 255);
        EXPECT_EQ(qGreen(drawn.Brightest), 255);
        EXPECT_LT(qBlue(drawn.Brightest), 60) << "in the label's colour";
        // The next second is drawn with its own last digit; an empty text leaves only the background.
        const QImage before = clock.grab().toImage();
        // Changing only the last second's digit must change the picture; clearing the text must
        // leave no ink.
        clock.setText(QStringLiteral("2026/12/14 23:59:08"));
        EXPECT_NE(clock.grab().toImage(), before);
        clock.setText(QString());
        EXPECT_TRUE(ink(clock).Box.isEmpty());
    }
}
