#include "eew/EEWTestSupport.h"

#include "SimGsi.h"
#include "SimServer.h"

#include "config/LocationLookup.h"
#include "config/forms/LocationPicker.h"
#include "config/forms/OptionsForm.h"
#include "core/AppState.h"
#include "core/SharedQueues.h"
#include "core/WorkerThread.h"
#include "eew/EEWCtrl.h"
#include "eew/EEWJson.h"
#include "eew/EEWPanelLogic.h"
#include "eew/EEWState.h"
#include "eew/Sojihyo.h"
#include "eew/forms/EEWPanelForm.h"
#include "monitor/MonitorShared.h"
#include "video/VideoSites.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QKeyEvent>
#include <QToolButton>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Runs the event loop until Done, for at most Ms (the web engine starts its processes on first use,
// slowly under the sanitizers); the answer says whether Done came.
bool WaitFor(const std::function<bool()>& Done, int Ms = 60000) {
    QDeadlineTimer deadline(Ms);
    while (!Done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Done();
}

// The value of Script in Page (invalid when the page gave none in time).
QVariant Eval(QWebEnginePage* Page, const QString& Script) {
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    Page->runJavaScript(Script, [result](const QVariant& Value) { *result = {true, Value}; });
    WaitFor([&] { return result->first; }, 20000);
    return result->second;
}

bool Bluish(QRgb C) {
    return qBlue(C) > qRed(C) + 40;
}

class TQuietHost final : public TEEWCtrlHost {
public:
    void DoCancel(const TEEWRec&) override {}
    void EndEEWMode() override { ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW)); }
    void PlateResultEEW(const QImage*, int, TSelectedPlate) override {}
};

// A new user on a fresh home: the options window with the real map page in Qt WebEngine (offscreen),
// tolvo-sim standing in for the home site, GSI, J-SHIS and the monitor's EEW.
class LocationEndToEndTest : public TEEWTest {
protected:
    void SetUp() override {
        TEEWTest::SetUp();
        CreateEEWQueue();
        ResultQueue = std::make_unique<TThreadList<TListRec>>();
        SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
        AudioQueue = std::make_unique<TThreadList<TAudioRec>>();
        UseMonitorDelay(&FDelay);
    }
    void TearDown() override {
        FSim.reset();
        UseMonitorDelay(nullptr);
        SetMonitorClockRate(1);
        ResetVideoSites();
        SetLocationServices({});
        TEEWTest::TearDown();
    }

    void StartSim(bool TilesDown) {
        TSimConfig config;
        config.Scenario = TSimScenario::ssQuake;
        // The earthquake comes after the user has set the location.
        config.Quake.OriginAfterStartSec = 60;
        config.Clock = FClock.get();
        config.DelayMs = 1200;
        config.GsiTilesDown = TilesDown;
        config.Log = [](const QString&) {};
        config.OnRequest = [this](const QString& R) { if (R.contains(QStringLiteral("eew"))) ++FEEWRequests; };
        FSim = std::make_unique<TSimServer>(config);
        ASSERT_TRUE(FSim->Start());
        SetVideoSites({FSim->BaseURL(), FSim->BaseURL()});
        SetLocationServices({FSim->BaseURL()});
        // The monitor service (and its EEW answers) is the simulator too.
        FOptions->FOptionsKyoshinAccess->SetKyoshinSSL(false);
        FOptions->FOptionsKyoshinAccess->SetBaseURL(FSim->BaseURL());
    }

    // Opens 設定 → 現在地 and the map; true once the page has reported that its map is there.
    bool OpenMap(TOptionsForm& Form) {
        Form.resize(760, 640);
        Form.ShowBasic();
        if (!Form.SelectBasicPage(TOptionsForm::TBasicPage::bpLocation)) return false;
        auto* button = Form.findChild<QPushButton*>(QStringLiteral("Button1"));
        if (!button) return false;
        button->click();
        return WaitFor([&] { return Form.LocationPicker()->PageLoaded(); });
    }

    QPoint MapPoint(TOptionsForm& Form, double Lat, double Lon) {
        QWebEngineView* view = Form.LocationPicker()->Browser();
        const QVariantMap p =
            Eval(view->page(), QStringLiteral("(function(){var p=map.latLngToContainerPoint([%1,%2]);"
                                              "return {x:p.x,y:p.y};})()")
                                   .arg(Lat)
                                   .arg(Lon))
                .toMap();
        return view->mapTo(&Form, QPoint(p.value(QStringLiteral("x")).toInt(), p.value(QStringLiteral("y")).toInt()));
    }

    std::atomic<TDateTime> FDelay{1.2 * OneSecond};
    std::atomic<int> FEEWRequests{0};
    std::unique_ptr<TSimServer> FSim;
};

TEST_F(LocationEndToEndTest, ANewUserSetsTheLocationOnTheMapAndTheNextWarningIsEstimatedThere) {
    StartSim(false);
    TQuietHost host;
    // The EEW controller exists before the user sets the location, as in the program.
    TEEWCtrl ctrl(host);
    const TPointF home = FOptions->FOptionsLocation->Point();
    const float homeAmp = FOptions->FOptionsLocation->AmpFactor();
    EXPECT_EQ(ctrl.Settings().CurrentLocation, home);

    TOptionsForm form(*FOptions);
    QStringList messages;
    form.Link().Message = [&](const QString& Text) { messages << Text; };
    ASSERT_TRUE(OpenMap(form));
    QTableWidget* grid = form.findChild<QTableWidget*>(QStringLiteral("StringGrid1"));
    ASSERT_TRUE(grid);
    const auto cell = [grid](int Row) { return grid->item(Row, 1)->text(); };
    QWebEnginePage* page = form.LocationPicker()->Browser()->page();
    ASSERT_TRUE(WaitFor([&] { return Eval(page, QStringLiteral("tilesLoaded")).toInt() > 0; }))
        << "GSI's tiles (the stand-in's) are shown";

    // Search an address: the marker goes there and the grid takes its position.
    QLineEdit* address = form.AddressBox();
    address->setText(QStringLiteral("宮城県仙台市青葉区本町3丁目"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(address, &enter);
    ASSERT_TRUE(WaitFor([&] { return cell(0) == QStringLiteral("38.2692"); }));
    EXPECT_EQ(cell(1), QStringLiteral("140.8706"));
    EXPECT_TRUE(form.TabLocked());

    // Move the marker (the page's own drag-end event), then 住所取得.
    FClock->AdvanceMs(2000);
    Eval(page, QStringLiteral("marker.setLatLng([38.2650, 140.8750]); marker.fire('dragend'); true"));
    ASSERT_TRUE(WaitFor([&] { return cell(0) == QStringLiteral("38.2650"); }));
    EXPECT_EQ(cell(1), QStringLiteral("140.8750"));
    address->clear();
    FClock->AdvanceMs(2000);
    form.findChild<QPushButton*>(QStringLiteral("SpeedButton3"))->click();
    ASSERT_TRUE(WaitFor([&] { return !address->text().isEmpty(); }));
    EXPECT_EQ(address->text(), QStringLiteral("宮城県仙台市青葉区"));

    // 情報取得: area, prefecture, city and the amplification from J-SHIS.
    form.findChild<QPushButton*>(QStringLiteral("SpeedButton5"))->click();
    const double amp = TSimGsi::AmpFactorAt(38.265, 140.875);
    EXPECT_EQ(cell(2), QStringLiteral("宮城県中部"));
    EXPECT_EQ(cell(3), QStringLiteral("222"));
    EXPECT_EQ(cell(4), QStringLiteral("宮城県"));
    EXPECT_EQ(cell(5), QStringLiteral("仙台市"));
    EXPECT_EQ(cell(6), QString::number(amp, 'f', 2));

    // The page as the user sees it: the map with GSI's credit, the marker at the chosen place, the grid.
    ASSERT_TRUE(WaitFor([&] { return Eval(page, QStringLiteral("tilesLoaded")).toInt() >= 4; }));
    EXPECT_TRUE(Eval(page, QStringLiteral("document.querySelector('.leaflet-control-attribution').textContent"))
                    .toString()
                    .contains(QStringLiteral("地理院タイル")));
    const QPoint marker = MapPoint(form, 38.265, 140.875);
    // The default marker is a blue pin standing on its point; the tiles are the light map colour.
    QImage shot;
    EXPECT_TRUE(WaitFor([&] {
        shot = form.grab().toImage();
        return Bluish(shot.pixel(marker + QPoint(0, -10)));
    }, 20000)) << std::hex << shot.pixel(marker + QPoint(0, -10));
    QDir().mkpath(QStringLiteral(TOLVO_SCREENSHOT_DIR));
    shot.save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/options_location_map.png"));
    const QPoint corner = form.LocationPicker()->Browser()->mapTo(&form, QPoint(60, 100));
    EXPECT_EQ(QColor(shot.pixel(corner)).lightness() > 200, true) << std::hex << shot.pixel(corner);

    // Apply: the location is the user's now, and the EEW controller is asked to take it.
    ReloadEEWCtrlOptions = false;
    form.findChild<QToolButton*>(QStringLiteral("BasicApplyButton"))->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_FALSE(form.TabLocked());
    const TOptionsLocation& location = *FOptions->FOptionsLocation;
    EXPECT_FLOAT_EQ(location.Latitude(), 38.265f);
    EXPECT_FLOAT_EQ(location.Longitude(), 140.875f);
    EXPECT_EQ(location.AreaCode(), 222);
    EXPECT_EQ(location.City(), QStringLiteral("仙台市"));
    EXPECT_FLOAT_EQ(location.AmpFactor(), static_cast<float>(amp));
    EXPECT_TRUE(ReloadEEWCtrlOptions);

    // The simulated earthquake off Miyagi: its warning counts down to the S wave at that place and
    // shows the intensity estimated for it.
    constexpr int Speed = 10;
    constexpr int StepMs = 20;
    SetMonitorClockRate(Speed);
    TEEWJson json;
    TEEWPanelForm panel;
    panel.SetTravelTimeTable(ctrl.SojihyoList());
    panel.show();
    json.Start();
    ctrl.Start();
    std::unique_ptr<TEEWRec> shown;
    const TDateTime until = FSim->OriginTime() + 40 * OneSecond;
    while (Now() < until && !shown) {
        FClock->AdvanceMs(StepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(StepMs / Speed));
        QCoreApplication::processEvents();
        if (NewEEWEvent.exchange(false)) IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
        for (auto& result : TakeResults())
            for (const TEEWRec& rec : *result->EEWList) {
                panel.AddEEWRec(rec);
                shown = std::make_unique<TEEWRec>(rec);
            }
    }
    ASSERT_TRUE(shown) << "no warning reached the panel\n" << FEEWRequests.load() << " requests; origin in "
                       << (FSim->OriginTime() - Now()) * 86400 << " s; first report after "
                       << FSim->EEWSeries()->Reports().front().IssueAfterOrigin << " s\n" << json.Count() << " asked, "
                       << json.MaxErrorCount() << " failed " << json.Settings().BaseURL.toStdString() << "\n"
                       << ReadLog(QStringLiteral("EEW.log")).right(1500).toStdString()
                       << ReadLog(QStringLiteral("NetError.log")).right(1500).toStdString()
                       << ReadLog(QStringLiteral("TolvoError.log")).right(1500).toStdString()
                       << ReadLog(QStringLiteral("TolvoInfo.log")).right(1500).toStdString() << AppTerminating.load();
    const TPointF place{140.875f, 38.265f};
    EXPECT_EQ(ctrl.Settings().CurrentLocation, place);
    EXPECT_FLOAT_EQ(ctrl.Settings().SiteAmpFactor, static_cast<float>(amp));
    EXPECT_FLOAT_EQ(shown->EstShindo, GetShindo(shown->Epicenter, shown->Magnitude, shown->DepthInt, place,
                                                static_cast<float>(amp)));
    EXPECT_NE(shown->EstShindo, GetShindo(shown->Epicenter, shown->Magnitude, shown->DepthInt,
                                          home, homeAmp));
    float p = 0, s = 0;
    TDateTime pTime = 0, sTime = 0;
    ASSERT_TRUE(EEWLocationToSec(ctrl.SojihyoList(), shown->Epicenter, shown->OccurTime, shown->DepthInt, place,
                                 p, s, pTime, sTime));
    EXPECT_EQ(shown->SWaveReached, sTime);

    TEEWFrame* frame = panel.GetEEWFrameByReportID(shown->ReportID);
    ASSERT_TRUE(frame);
    frame->OnFrameTimer();
    const TYuuyoView countdown = YuuyoView(*frame->EEWRec(), NowJST());
    EXPECT_EQ(countdown.Caption, QStringLiteral("主要動到達まで"));
    EXPECT_GT(countdown.Text.toInt(), 0);
    EXPECT_EQ(frame->Controls().Yuuyo->text(), countdown.Text);
    EXPECT_FLOAT_EQ(frame->GetShindoGlyphValue(), shown->EstShindo);
    panel.grab().save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/eew_panel_at_chosen_location.png"));

    ctrl.Terminate();
    json.Terminate();
}

// GSI out of reach while the home site answers: the page shows the program's own base map.
TEST_F(LocationEndToEndTest, WithoutGsiTheMapFallsBackToOurOwnBaseMap) {
    StartSim(true);
    TOptionsForm form(*FOptions);
    ASSERT_TRUE(OpenMap(form));
    QWebEnginePage* page = form.LocationPicker()->Browser()->page();
    ASSERT_TRUE(WaitFor([&] { return Eval(page, QStringLiteral("baseMapName()")).toString() == QStringLiteral("own"); }));
    ASSERT_TRUE(WaitFor([&] {
        return Eval(page, QStringLiteral("ownLayer && ownLayer.getElement() && ownLayer.getElement().complete"))
            .toBool();
    }));
    EXPECT_TRUE(Eval(page, QStringLiteral("document.getElementById('status').textContent"))
                    .toString()
                    .contains(QStringLiteral("Tolvo の地図")));
    // Open sea south of the Boso peninsula, in the monitor map's sea colours.
    Eval(page, QStringLiteral("map.setView([35.0, 139.7], 7); true"));
    const QPoint sea = MapPoint(form, 34.3, 140.6);
    // The view shows a new frame some time after the page has drawn it.
    QImage shot;
    EXPECT_TRUE(WaitFor([&] {
        shot = form.grab().toImage();
        return Bluish(shot.pixel(sea));
    }, 20000)) << std::hex << shot.pixel(sea);
    shot.save(QStringLiteral(TOLVO_SCREENSHOT_DIR "/options_location_offline.png"));
}

} // namespace
