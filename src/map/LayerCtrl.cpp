/*
 * Keeps the monitor map as layers and decides, pass by pass, what to redraw. FKyoshinBitmap holds
 * the base map with the station spots of the newest image. FBitmap is that layer plus the label,
 * area-intensity and EEW overlays, and is left unchanged (FPlainComposed) while there are no
 * overlays. PaintMainBitmap copies the view's part into the window bitmap, only the differing
 * tiles where a hint says just stations changed. OnTimer takes images from DrawQueue and results
 * from ResultQueue, expires old results, and updates the map, the intensity panel and the EEW
 * state; PlanNextPass sets when the next pass runs.
 */
#include "LayerCtrl.h"

#include "MapGlyphs.h"
#include "monitor/ColorScale.h"
#include "monitor/KyoshinShindo.h"
#include "monitor/MonitorShared.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Geodesy.h"
#include "core/Log.h"
#include "eew/EEWState.h"

#include <QClipboard>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

// The atomics may be read from any thread; the SignalNow monitor reads CurrentAreaCode through a
// lambda. SetUserLocation writes the location values and SiteAmpFactor together.
std::atomic<TPointF> CurrentLocation{TPointF{}};
std::atomic<TPoint> CurrentLocationPoint{TPoint{}};
QString CurrentAreaName;
std::atomic<int> CurrentAreaCode{0};
QString CurrentCityCode;
std::atomic<float> SiteAmpFactor{0};
std::atomic<int> ShindoRowCount{0};
std::atomic<int> PaintRate{0};
std::atomic<bool> MapRedrawRequest{false};
std::atomic<bool> KyoshinIndexChangedFlag{false};

// Returns each shared value to the value it was declared with: location and counts zero, names
// empty, both flags false.
void ResetLayerState() {
    CurrentLocation = TPointF{};
    CurrentLocationPoint = TPoint{};
    CurrentAreaName.clear();
    CurrentAreaCode = 0;
    CurrentCityCode.clear();
    SiteAmpFactor = 0;
    ShindoRowCount = 0;
    PaintRate = 0;
    MapRedrawRequest = false;
    KyoshinIndexChangedFlag = false;
}

namespace {

QString ErrorText(const std::exception& E) {
    return QString::fromUtf8(E.what());
}

QRect ToQRect(const TRect& R) {
    return QRect(R.Left, R.Top, R.Width(), R.Height());
}

// Qt reads the value as ARGB with alpha in the top byte, so 0xFF0000FF is opaque blue.
QColor Color(TAlphaColor Value) {
    return QColor::fromRgba(Value);
}

// The stations' drawing options (KyoshinBasic, UserLocation), the defaults without an option store.
struct TSpotOptions {
    bool NoiseReduction = true;
    int NoBlueSpot = 8;
    int SpotSize = 2;
    bool DrawOnMap = true;
    int MarkerType = 1;
    float DrawOpacity = 0.7f;

    // With an option store every field comes from the KyoshinBasic and Location options; without
    // one the defaults above stand.
    static TSpotOptions Read() {
        TSpotOptions result;
        if (!Options) return result;
        const TOptionsKyoshinBasic& basic = *Options->FOptionsKyoshinBasic;
        const TOptionsLocation& location = *Options->FOptionsLocation;
        result.NoiseReduction = basic.NoiseReduction();
        result.NoBlueSpot = basic.NoBlueSpot();
        result.SpotSize = basic.SpotSize();
        result.DrawOnMap = location.DrawOnMap();
        result.MarkerType = location.MarkerType();
        result.DrawOpacity = location.DrawOpacity();
        return result;
    }
};

// The kind the user has chosen (NonUI.LastIndex); acmap_s for a value that is no kind.
TKyoshinIndex ChosenIndex() {
    // An out-of-range value, such as -1 or KyoshinIndexCount itself, falls back to acmap_s; 0 is
    // used when there is no option store.
    const int k = Options ? Options->FOptionsNonUI->LastIndex() : 0;
    return k >= 0 && k < KyoshinIndexCount ? static_cast<TKyoshinIndex>(k) : TKyoshinIndex::acmap_s;
}

// A list of another kind than the one on screen comes from an accessor that has not yet followed a
// change of kind; drawing it would make the map flicker between two kinds.
bool ShowsKind(TKyoshinIndex OnScreen, TKyoshinIndex Kind) {
    // The shifted kind also accepts plain acmap_s lists; every other kind accepts only itself.
    if (OnScreen == TKyoshinIndex::shifted_acmap_s) return Kind == OnScreen || Kind == TKyoshinIndex::acmap_s;
    return Kind == OnScreen;
}

// Ticks holds up to six labels, and Intervals counts the gaps between them, so Intervals + 1
// labels are drawn. The last entry has five labels and an empty sixth.
struct TLegend {
    const char16_t* Title;
    std::array<const char16_t*, 6> Ticks;
    int Intervals;
};

// Indexed by LegendKind. Entries 2 and 4 are identical, so two groups of kinds show the same
// legend.
constexpr std::array<TLegend, 6> Legends{{
    {u"PGA[gal]", {u"0.01", u"0.1", u"1", u"10", u"100", u"1000"}, 5},
    {u"JMA Int.", {u"-3", u"-1", u"1", u"3", u"5", u"7"}, 5},
    {u"PGV[cm/s]", {u"0.001", u"0.01", u"0.1", u"1", u"10", u"100"}, 5},
    {u"PGD[cm]", {u"0.0001", u"0.001", u"0.01", u"0.1", u"1", u"10"}, 5},
    {u"PGV[cm/s]", {u"0.001", u"0.01", u"0.1", u"1", u"10", u"100"}, 5},
    {u"sva", {u"0.001", u"1", u"10", u"100", u"1000", u""}, 4},
}};

} // namespace

TRect ViewRect(TMapView View) {
    // mvWest picks the western view rectangle; every other view picks the standard one.
    return View == TMapView::mvWest ? WestViewRect : StandardViewRect;
}

int ShindoPanelHeight(int Rows, const TRect& Bounds, int SliderHeight) {
    // 34 pixels per row plus 23, so 3 rows give 125. When the panel lies beyond 550 across and 350
    // down and the slider panel is taller, the slider's height is used. Otherwise the height is at
    // least 60, so 0 rows (23) and 1 row (57) both give 60.
    int height = Rows * 34 + 23;
    if (Bounds.Left > 550 && Bounds.Top > 350 && SliderHeight > height)
        height = SliderHeight;
    else if (height < 60)
        height = 60;
    return height;
}

int ShindoClassFloor(int Class) {
    // Maps a chosen class to a floor on the scale that UpdateLocationGlyph shows as (Scale - 30) /
    // 10. Class 1 gives 35 (0.5) and class 4 gives 65 (3.5); 0 and any value outside 1 to 4 give
    // 30.
    switch (Class) {
    case 1:
        return 35;
    case 2:
        return 45;
    case 3:
        return 55;
    case 4:
        return 65;
    default:
        return 30;
    }
}

int LegendKind(TKyoshinIndex Index) {
    // Kinds 0 to 7 pair up onto legends 0 to 3 (kind 5 gives 2), kinds 8 to 15 share legend 4, and
    // every kind above 15 uses legend 5.
    const int kind = static_cast<int>(Index);
    if (kind > 15) return 5;
    if (kind < 8) return kind / 2;
    return 4;
}

// FEEWPanel falls back to the member FNoEEWPanel, so the EEW calls below never need a null check.
TLayerCtrl::TLayerCtrl(TLayerCtrlSetup Setup)
    : FSetup(std::move(Setup))
    , FView(FSetup.View)
    , FEEWPanel(FSetup.EEWPanel ? FSetup.EEWPanel : &FNoEEWPanel) {
    // All set-up runs inside one try. An exception is logged, and every step after it is skipped,
    // leaving those members at their defaults.
    try {
        // 1. The two 960 x 970 layers and the legend's colour bar. Until the first image the
        // station layer is the bare base map, so the map shows at once.
        FBitmap = QImage(BaseMapWidth, BaseMapHeight, QImage::Format_ARGB32_Premultiplied);
        FBitmap.fill(Qt::transparent);
        // The layer starts as the shared base map image itself. RestoreBaseMap sees that it is not
        // detached and copies the whole map before the first drawing.
        FKyoshinBitmap = MapLayer ? MapLayer->JapanBitmap() : FBitmap;
        FColorBitmap = QImage();
        FKyoshinIndex = TKyoshinIndex::acmap_s;
        // A main bitmap from the setup is drawn into in place; without one, the controller owns a
        // black bitmap of MainBitmapSize.
        if (FSetup.MainBitmap) {
            FMainBitmap = FSetup.MainBitmap;
        } else {
            FOwnMainBitmap =
                QImage(MainBitmapSize.Width, MainBitmapSize.Height, QImage::Format_ARGB32_Premultiplied);
            FOwnMainBitmap.fill(Qt::black);
            FMainBitmap = &FOwnMainBitmap;
        }
        // The monitor pipeline: reference lists, queues, the station-list pool, the analysis, the
        // area intensity and the three accessors.
        TMonitorPipelineSetup pipeline = FSetup.Pipeline;
        pipeline.Host = this;
        // Runs before the pipeline is made, so the location handed to it is the current option
        // rather than zero.
        SetUserLocation();
        pipeline.UserLocation = CurrentLocation;
        FPipeline = std::make_unique<TMonitorPipeline>(std::move(pipeline));
        // Results, the EEW queue, the retrieval thread and the warned-area lists of the EEW frames.
        FGalRec.reset();
        FShindoRec.reset();
        FEEWRec.reset();
        // The EEW queue is made before the retrieval thread starts; all EEW parts exist only when
        // the setup asks for them.
        if (FSetup.CreateEEW) {
            CreateEEWQueue();
            FEEWJson = std::make_unique<TEEWJson>();
            FEEWJson->Start();
        }
        CreatePanelQueues();
        if (FSetup.CreateEEW) StartSignalNow();
        // The EEW controller and the travel-time table for the wave fronts.
        if (FSetup.CreateEEW) {
            FEEWCtrl = std::make_unique<TEEWCtrl>(static_cast<TEEWCtrlHost&>(*this));
            FEEWCtrl->Start();
        }
        FEEWMode = false;
        FSojihyoList = LoadSojihyo();
        FWatchStart = NowJST();
        // The layer timer: passes at most every LayerTimerInterval, each when there is work for it.
        FPassTimer.SetSpacing(Options ? std::max(10, Options->FOptionsBasic->LayerTimerInterval()) : 250);
        // A second's image, area intensities and slider record come from different threads within
        // milliseconds of each other: one pass takes them together.
        FPassTimer.SetGather(LayerGatherMs);
        if (FSetup.StartTimer) {
            // Each push to either queue asks for a pass. The lambda captures this, so the
            // destructor clears both hooks.
            const auto wake = [this] { FPassTimer.Request(); };
            if (DrawQueue) DrawQueue->SetOnPush(wake);
            if (ResultQueue) ResultQueue->SetOnPush(wake);
            FPassTimer.Start();
        }
        // The user's location and the stations nearest to it were set before the accessors started
        // (accessor B updates them); the kind on screen.
        KyoshinIndexChanged();
        FrameCount.Init();
        // Starts at -1, so every report, HoCount 0 included, counts as new in the first EEW pass.
        FEEWHoCount = -1;
        // The capture thread takes the requests of CaptureQueue (made with the alarm lists above).
        if (FSetup.Posting) FSetup.Posting->Start();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.Create"), ErrorText(e));
    }
}

TLayerCtrl::~TLayerCtrl() {
    try {
        // The timer stops first, so no pass runs while members are torn down.
        FPassTimer.Stop();
        // The capture thread and the watcher before CaptureQueue goes.
        if (FSetup.Posting) FSetup.Posting->Stop();
        // Producers first: the accessors, the analysis and the area intensity, then the EEW
        // workers, so nothing pushes into a queue that is about to go.
        if (FPipeline) FPipeline->StopThreads();
        FEEWJson.reset();
        FSNMonitor.reset();
        FEEWCtrl.reset();
        // Cleared after the producers stop and before the queues go, since the hooks call into
        // this object.
        if (DrawQueue) DrawQueue->SetOnPush({});
        if (ResultQueue) ResultQueue->SetOnPush({});
        FSojihyoList.reset();
        FGalRec.reset();
        FShindoRec.reset();
        FEEWRec.reset();
        FPipeline.reset();
        if (FSetup.CreateEEW) FreeEEWQueue();
        FreePanelQueues();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.Destroy"), ErrorText(e));
    }
}

void TLayerCtrl::StartSignalNow() {
    // Nothing starts when there is no option store or the SignalNow monitor is switched off.
    if (!Options || !Options->FOptionsEEW->SignalNowMonitorEnabled()) return;
    const TOptionsEEW& eew = *Options->FOptionsEEW;
    const TSNAppType type = SNAppTypeOfChoice(eew.SignalNowType());
    if (!SignalNowLogExists(type, eew.SNLogFile())) {
        AddLog(TLogType::ltInfo, QStringLiteral("TSNMonitor"),
               QStringLiteral("ログファイルが存在しないためスレッドを作成できませんでした。"));
        return;
    }
    // The monitor gets the area code through the atomic global, so each call of the lambda sees
    // the value SetUserLocation last stored.
    FSNMonitor = std::make_unique<TSNMonitor>(type, eew.SNLogFile(), TSNOptions::FromOptions(),
                                              [] { return CurrentAreaCode.load(); });
    FSNMonitor->Start();
}

void TLayerCtrl::UserLocationChanged() {
    // Forces a full redraw so the marker moves, and asks for a pass instead of waiting for the
    // next image.
    SetUserLocation();
    MapRedrawRequest = true;
    FPassTimer.Request();
}

void TLayerCtrl::SetUserLocation() {
    if (!Options) return;
    const TOptionsLocation& location = *Options->FOptionsLocation;
    // The monitor-pixel point is kept beside the latitude and longitude; DrawSpots places the
    // marker with it.
    CurrentLocation = location.Point();
    CurrentLocationPoint = LatLonToMonitorPoint(location.Point());
    CurrentAreaName = location.AreaName();
    SiteAmpFactor = location.AmpFactor();
    CurrentAreaCode = location.AreaCode();
    CurrentCityCode = location.CityCode();
}

void TLayerCtrl::AddShindoCtrls(TShindoPanelView* Panel) {
    FShindoPanel = Panel;
    // Starts at 66 pixels until UpdateShindoPanel sets the height from its rows.
    if (FShindoPanel) FShindoPanel->SetPanelHeight(66);
}

void TLayerCtrl::KyoshinIndexChanged() {
    const TKyoshinIndex k = ChosenIndex();
    // The pipeline's accessors switch kinds. The flag makes the next pass redraw the legend, and
    // the index name is recoloured at once.
    if (FPipeline) FPipeline->KyoshinIndexChanged(k);
    KyoshinIndexChangedFlag = true;
    FPassTimer.Request();
    RecolourIndexName();
}

void TLayerCtrl::RecolourIndexName() {
    if (!FView) return;
    // For the colour, an EEW outranks a Kyoshin event; the fixed colours apply only without an
    // option store.
    TAlphaColor color = 0xFFFFFFFF;
    if (Options) {
        const TOptionsKyoshinBasic& basic = *Options->FOptionsKyoshinBasic;
        if (IsActiveEvent(TActiveEvent::aeEEW))
            color = basic.IndexFontColorEEW();
        else if (IsActiveEvent(TActiveEvent::aeKyoshin))
            color = basic.IndexFontColorKyoshin();
        else
            color = basic.IndexFontColor();
    } else if (IsActiveEvent(TActiveEvent::aeEEW)) {
        color = 0xFFFFA500;
    } else if (IsActiveEvent(TActiveEvent::aeKyoshin)) {
        color = 0xFF00FF00;
    }
    FView->SetIndexName(KyoshinIndexName(ChosenIndex()), color);
}

void TLayerCtrl::IncludeEvent(int Member) {
    // Every change of the event set recolours the index name and asks for a pass, since both the
    // map and the next-pass plan depend on whether an EEW is active.
    IncludeActiveEvent(Member);
    RecolourIndexName();
    FPassTimer.Request();
}

void TLayerCtrl::ExcludeEvent(int Member) {
    ExcludeActiveEvent(Member);
    RecolourIndexName();
    FPassTimer.Request();
}

void TLayerCtrl::SetActiveEvent(TActiveEvent Event, bool Active) {
    if (Active)
        IncludeEvent(static_cast<int>(Event));
    else
        ExcludeEvent(static_cast<int>(Event));
}

void TLayerCtrl::PopupNow(bool DoShow, TPopupSender Sender) {
    // Without a view, the request goes through RequestPopup.
    if (FView)
        FView->PopupNow(DoShow, Sender);
    else
        RequestPopup(DoShow, Sender);
}

void TLayerCtrl::EndEEWMode() {
    SetActiveEvent(TActiveEvent::aeEEW, false);
}

void TLayerCtrl::PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate) {
    if (FView) FView->PlateResultEEW(Bitmap, Distance, Plate);
}

void TLayerCtrl::DoCancel(const TEEWRec& Rec) {
    // Every kept report with the same ID is marked, so DrawSPWave stops drawing its waves. The
    // panel is told too, and so is the posting thread when the bot option is on.
    if (FEEWRec && FEEWRec->EEWList)
        for (TEEWRec& kept : *FEEWRec->EEWList)
            if (kept.ReportID == Rec.ReportID) kept.IsCancel = true;
    FEEWPanel->DoCancel(Rec);
    if (FSetup.Posting && Options && Options->FOptionsTwitter->TwitterBotEnabled())
        FSetup.Posting->DoCancel(Rec);
}

void TLayerCtrl::SetMapView(TMapView View) {
    // The user's choice is remembered even when that view is already on screen, because HandleEEW
    // returns to it after an EEW.
    FUserMapView = View;
    if (View == FMapView) return;
    FMapView = View;
    // The change hint is dropped, so the next paint compares the whole map.
    FChangedSincePaint.reset();
    MapRedrawRequest = true;
    FPassTimer.Request();
}

// Unlike SetMapView, this leaves FUserMapView alone, so an EEW can switch views and later return
// to the user's. Only a repaint is needed, not a new composition.
void TLayerCtrl::ShowView(TMapView View) {
    if (View == FMapView) return;
    FMapView = View;
    FChangedSincePaint.reset();
    FBitmapMidified = true;
    FPassTimer.Request();
    if (FView) FView->MapViewChanged(View);
}

void TLayerCtrl::OnTimer() {
    // step records how far the pass got, for the error log.
    int step = 0;
    try {
        step = 1;
        // A new EEW flagged since the last pass turns the EEW event on; exchange clears the flag
        // in the same step.
        if (NewEEWEvent.exchange(false)) IncludeEvent(static_cast<int>(TActiveEvent::aeEEW));
        step = 2;
        bool labelsChanged = false;
        bool intensitiesChanged = false;
        // Old results go before new ones are taken. A result taken in this pass is stamped now, so
        // it cannot expire in the same pass.
        ExpireResults(labelsChanged, intensitiesChanged);
        step = 3;
        // DrawSpots runs only when an image waits. The comma expression makes newImage true
        // whenever it ran, even when the list was of another kind and skipped.
        const bool newImage = ThreadListCount(DrawQueue.get()) > 0 && (DrawSpots(), true);
        step = 4;
        TakeResults(labelsChanged, intensitiesChanged);
        step = 5;
        if (NearestSpotsUpdated.exchange(false)) UpdateLocationGlyph();
        CheckDataFlow();
        if (KyoshinIndexChangedFlag.exchange(false)) DrawScalePanel();
        step = 6;
        // Waves move while an EEW is active, so the map is recomposed on every pass then.
        if (newImage || MapRedrawRequest || labelsChanged || IsActiveEvent(TActiveEvent::aeEEW)) UpdateMap();
        step = 7;
        if (intensitiesChanged) UpdateShindoPanel();
        step = 8;
        HandleEEW();
        step = 9;
        if (newImage && !FFirstImageDrawn) {
            FFirstImageDrawn = true;
            AddLog(TLogType::ltInfo, QStringLiteral("TLayerCtrl"), QStringLiteral("first image drawn"));
        }
        // Hidden in the notification area the window's bitmap waits: it is painted at the first
        // tick after the window shows again.
        if (FBitmapMidified && (!FView || FView->MapShown())) {
            const QRegion painted = PaintMainBitmap();
            FBitmapMidified = false;
            if (FView && !painted.isEmpty()) FView->RepaintMap(painted);
            FrameCount.Count();
            // The frame rate times 1000 is published as an integer.
            PaintRate.exchange(static_cast<int>(std::lround(FrameCount.Rate() * 1000)));
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.OnTimer//") + QString::number(step), ErrorText(e));
    }
    // Cleared even after an exception, so one request causes one redraw.
    MapRedrawRequest = false;
    // Planning stops once the application terminates, and never happens when the setup started no
    // timer.
    if (FSetup.StartTimer && !AppTerminating) PlanNextPass();
}

void TLayerCtrl::PlanNextPass() {
    try {
        // Waves move and queued work waits: the next pass as soon as the interval allows.
        if (IsActiveEvent(TActiveEvent::aeEEW) || NewEEWEvent || NearestSpotsUpdated ||
            KyoshinIndexChangedFlag || ThreadListCount(DrawQueue.get()) > 0 ||
            ThreadListCount(ResultQueue.get()) > 0) {
            FPassTimer.RunWithin(0);
            return;
        }
        // Otherwise the pass waits for a push to DrawQueue or ResultQueue, but for no longer than the
        // first of: a label or intensity result expires, images or EEW answers become overdue, or the
        // longest wait, which also follows a clock that was set meanwhile. Once data has stopped it
        // looks every second for it to come back.
        const TDateTime now = NowJST();
        // The longest wait is 2 seconds of monitor clock, or 1 once data has stopped. A label
        // received 7 s ago with an 8 s lifetime brings due to 1 s ahead.
        TDateTime due = now + (FDataFlow.Stopped() ? 1 : 2) * OneSecond * MonitorClockRate();
        const auto until = [&due](TDateTime At) { due = std::min(due, At); };
        if (FGalRec) until(FGalRec->ReceivedTime + LabelLifetime());
        if (FShindoRec) until(FShindoRec->ReceivedTime + IntensityLifetime());
        const auto overdue = [this](TDateTime Last) {
            // A source that has never delivered counts from FWatchStart.
            return (Last > 0 ? Last : FWatchStart) + DataStaleSeconds * OneSecond;
        };
        if (!FDataFlow.ImagesStopped) until(overdue(MonitorCounters.LastImageTime));
        if (FEEWJson && !FDataFlow.EEWStopped) until(overdue(LastEEWAnswerTime));
        // A few milliseconds late, so that the deadline has passed when the pass looks.
        FPassTimer.RunWithin(static_cast<int>(std::ceil((due - now) * 86400000.0 / MonitorClockRate())) + 5);
    } catch (const std::exception& e) {
        // On failure the next pass runs at once, so a failed plan cannot stall the passes.
        FPassTimer.RunWithin(0);
        AddErrorLog(QStringLiteral("TLayerCtrl.PlanNextPass"), ErrorText(e));
    }
}

TDateTime TLayerCtrl::LabelLifetime() const {
    // Without options, both lifetimes default to 8 seconds.
    return (Options ? Options->FOptionsKyoshinAdvanced->LabelVisibleDuration() : 8) * OneSecond;
}

TDateTime TLayerCtrl::IntensityLifetime() const {
    return (Options ? Options->FOptionsShindo->DisplayTime() : 8) * OneSecond;
}

void TLayerCtrl::ExpireResults(bool& LabelsChanged, bool& IntensitiesChanged) {
    const TDateTime now = NowJST();
    // At or past its lifetime a result is dropped, and its part of the map or panel is marked for
    // redraw.
    if (FGalRec && now - FGalRec->ReceivedTime >= LabelLifetime()) {
        FGalRec.reset();
        LabelsChanged = true;
    }
    if (FShindoRec && now - FShindoRec->ReceivedTime >= IntensityLifetime()) {
        FShindoRec.reset();
        IntensitiesChanged = true;
    }
    // EEW results are kept only while the EEW event is active.
    if (FEEWRec && !IsActiveEvent(TActiveEvent::aeEEW)) FEEWRec.reset();
}

void TLayerCtrl::TakeResults(bool& LabelsChanged, bool& IntensitiesChanged) {
    // Every waiting result is taken; when two of one kind wait, the later replaces the earlier.
    // ReceivedTime is stamped here, so lifetimes run from the pass that took the result.
    while (std::unique_ptr<TListRec> rec = PopThreadList(ResultQueue.get())) {
        rec->ReceivedTime = NowJST();
        switch (rec->RecType) {
        case TListRecType::lrGal:
            FGalRec = std::move(rec);
            LabelsChanged = true;
            break;
        case TListRecType::lrShindo:
            FShindoRec = std::move(rec);
            IntensitiesChanged = true;
            break;
        case TListRecType::lrEEW:
            FEEWRec = std::move(rec);
            break;
        }
    }
}

void TLayerCtrl::DrawSpots() {
    // One list per pass; PlanNextPass runs the next pass at once while more lists wait.
    std::unique_ptr<TKyoshinList> list = PopThreadList(DrawQueue.get());
    if (!list) return;
    try {
        // The first record's kind and time stand for the whole list. A list of another kind is not
        // drawn but is still returned to the pool.
        if (!list->empty() && (*list)[0] && ShowsKind(ChosenIndex(), (*list)[0]->KMIndex)) {
            const TKyoshinRec& first = *(*list)[0];
            FKyoshinDateTime = first.DateTime;
            FKyoshinIndex = first.KMIndex;
            const TSpotOptions options = TSpotOptions::Read();
            // Noise-reduced drawing shows only stations that count as reacted, above a floor.
            const bool nr = options.NoiseReduction && FKyoshinIndex == TKyoshinIndex::acmap_s;
            // With noise reduction a station is drawn only above NoBlueSpot: at the default 8, a
            // value of 9 is drawn and 8 is not. Otherwise the floor is 0, so a missing value (-1)
            // is never drawn; values above 99 are never drawn either.
            const int floor = nr ? options.NoBlueSpot : 0;
            const auto value = [nr](const TKyoshinRec* R) {
                return nr ? static_cast<int>(R->NRScale) : (R->Scale == TColorScale::NoValue ? -1 : R->Scale);
            };
            // Ascending: the strongest stations are drawn last, on top; equal ones in descending name
            // order. Only the stations drawn are ordered (few when the ground is quiet).
            const bool reranked = RankNames(*list);
            FDrawOrder.clear();
            for (const auto& rec : *list)
                if (const int v = rec ? value(rec.get()) : 0; rec && v <= 99 && v > floor)
                    FDrawOrder.push_back(rec.get());
            std::sort(FDrawOrder.begin(), FDrawOrder.end(),
                      [this, &value](const TKyoshinRec* A, const TKyoshinRec* B) {
                          const int va = value(A);
                          const int vb = value(B);
                          return va != vb ? va < vb : FNameRank[A->Index] < FNameRank[B->Index];
                      });

            // Restores the base map under the last pass's spots, or all of it; the result says
            // whether only squares were restored.
            const bool squares = RestoreBaseMap();
            // For each station: (value + 1) in the upper 32 bits and the colour in the lower 32,
            // so a change in either differs from the last pass; 0 marks a station not drawn.
            std::vector<std::uint64_t> drawn(FNameRank.size(), 0);
            QPainter painter(&FKyoshinBitmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            const int size = options.SpotSize;
            for (const TKyoshinRec* rec : FDrawOrder) {
                if (AppTerminating) break;
                const int v = value(rec);
                // A record whose index is beyond the rank table is drawn but not compared.
                if (const auto index = static_cast<std::size_t>(rec->Index); index < drawn.size())
                    drawn[index] = (static_cast<std::uint64_t>(v + 1) << 32) | rec->Color;
                const QColor color = Color(rec->Color);
                const int x = rec->DispPoint.X;
                const int y = rec->DispPoint.Y;
                // Size 0 fills a 4 x 4 square, size 1 draws a circle of radius 3, and any other
                // size radius 5. Each drawn box is remembered, so RestoreBaseMap can restore just
                // those.
                if (size == 0) {
                    painter.fillRect(x - 2, y - 2, 4, 4, color);
                    FDrawnRects.emplace_back(x - 2, y - 2, 4, 4);
                } else {
                    const int r = size == 1 ? 3 : 5;
                    painter.drawImage(x - r, y - r, SpotImage(rec->Color, r));
                    FDrawnRects.emplace_back(x - r, y - r, 2 * r, 2 * r);
                }
            }
            // The user's own place stays visible above the stations around it, however strongly
            // they shake.
            const TPoint location = CurrentLocationPoint;
            TMarkDrawn mark;
            if (options.DrawOnMap && FKyoshinBitmap.rect().contains(location.X, location.Y)) {
                // "TypeB" (1) is a pin standing on the place, "TypeA" a ring around it.
                const bool pin = options.MarkerType == 1;
                // The pin's 24-pixel box ends at the point, so the pin stands above it; the ring's
                // box is centred on the point.
                const QRect box(location.X - 12, location.Y - (pin ? 24 : 12), 24, 24);
                DrawMapGlyph(painter, pin ? GlyphMarkerPin : GlyphMarkerRing, box, options.DrawOpacity);
                mark = {box.adjusted(-1, -1, 1, 1), options.MarkerType,
                        options.DrawOpacity}; // antialiased edges
                FDrawnRects.push_back(mark.Box);
            }
            // The changes can be tracked per station only when just squares were restored and the
            // ranks stayed the same.
            NoteSpotChanges(*list, drawn, squares && !reranked, size, mark);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.DrawSpots"), ErrorText(e));
    }
    // The list is returned even when it was skipped or drawing failed.
    ReturnToPool(list);
}

void TLayerCtrl::NoteSpotChanges(const TKyoshinList& List, std::vector<std::uint64_t>& Drawn, bool SameGround,
                                 int Size, const TMarkDrawn& Mark) {
    // Beyond this many stations the paint's own comparison is as quick as the squares.
    constexpr int MaxChanges = 256;
    // Per-station tracking needs an existing hint, the same restored ground, spot size and marker,
    // and as many stations as the last pass; any difference drops the hint.
    bool exact = FChangedSincePaint && SameGround && Size == FSpotSizeDrawn && Mark == FMarkDrawn &&
                 Drawn.size() == FSpotsDrawn.size();
    std::vector<QRect> changed;
    for (const auto& rec : List) {
        if (!exact) break;
        if (!rec) continue;
        const auto index = static_cast<std::size_t>(rec->Index);
        if (index >= Drawn.size() || Drawn[index] == FSpotsDrawn[index]) continue;
        // Either drawing covers the station's square (the same size as before); a station drawn
        // earlier or later in the order changes what overlaps it only inside that square.
        const int r = Size == 0 ? 2 : Size == 1 ? 3 : 5;
        changed.emplace_back(rec->DispPoint.X - r, rec->DispPoint.Y - r, 2 * r, 2 * r);
        // The 257th change ends the loop and drops the hint.
        exact = changed.size() <= MaxChanges;
    }
    if (exact) {
        for (const QRect& r : changed)
            *FChangedSincePaint += r;
        // A window hidden for hours gathers no more than a map's worth of squares.
        if (FChangedSincePaint->rectCount() > 4 * MaxChanges) FChangedSincePaint.reset();
    } else {
        FChangedSincePaint.reset();
    }
    // The old buffer goes back to the caller in Drawn.
    FSpotsDrawn.swap(Drawn);
    FSpotSizeDrawn = Size;
    FMarkDrawn = Mark;
}

bool TLayerCtrl::RestoreBaseMap() {
    // A thousand small squares instead of the whole 3.7 MB map every second. The whole map is
    // copied when the base map changed (colours, a new map) or the layer is shared with a reader.
    const QImage base = MapLayer ? MapLayer->JapanBitmap() : QImage();
    // Squares are enough only when the base map is the one drawn over last time (same cacheKey),
    // the layer shares no data, and size and format match.
    const bool squares = !base.isNull() && base.cacheKey() == FDrawnBaseKey && FKyoshinBitmap.isDetached() &&
                         FKyoshinBitmap.size() == base.size() && FKyoshinBitmap.format() == base.format();
    if (squares) {
        for (const QRect& r : FDrawnRects)
            CopyRect(base, r, FKyoshinBitmap, r.topLeft());
    } else if (!base.isNull()) {
        CopyPixels(base, FKyoshinBitmap);
    } else {
        // With no base map, the layer becomes a black image of the map's size.
        FKyoshinBitmap = QImage(BaseMapWidth, BaseMapHeight, QImage::Format_ARGB32_Premultiplied);
        FKyoshinBitmap.fill(Qt::black);
    }
    FDrawnRects.clear();
    // 0 when there is no base map.
    FDrawnBaseKey = base.isNull() ? 0 : base.cacheKey();
    return squares;
}

bool TLayerCtrl::RankNames(const TKyoshinList& List) {
    // The station list does not change while the program runs: the ranks are made once, not by
    // ordering names a thousand times a second. Checking that they still fit is one pass.
    const auto fits = [this, &List] {
        for (const auto& rec : List)
            if (rec && (rec->Index < 0 || rec->Index >= static_cast<int>(FRankedNames.size()) ||
                        FRankedNames[rec->Index] != rec->Name))
                return false;
        return !FRankedNames.empty();
    };
    if (fits()) return false;
    std::vector<const TKyoshinRec*> byName;
    for (const auto& rec : List)
        if (rec) byName.push_back(rec.get());
    // Sorted descending by name, so rank 0 is the greatest name, and among equal values lower
    // ranks are drawn first.
    std::sort(byName.begin(), byName.end(),
              [](const TKyoshinRec* A, const TKyoshinRec* B) { return A->Name > B->Name; });
    int largest = -1;
    for (const TKyoshinRec* rec : byName)
        largest = std::max(largest, rec->Index);
    // The table covers both the list's length and its largest Index, so every non-negative Index
    // can be looked up; negative indexes stay unranked.
    const std::size_t size = std::max<std::size_t>(List.size(), static_cast<std::size_t>(largest + 1));
    FNameRank.assign(size, 0);
    FRankedNames.assign(size, QString());
    for (std::size_t rank = 0; rank < byName.size(); ++rank) {
        const TKyoshinRec& rec = *byName[rank];
        if (rec.Index < 0) continue;
        FNameRank[rec.Index] = static_cast<int>(rank);
        FRankedNames[rec.Index] = rec.Name;
    }
    // true tells DrawSpots that the ranks were rebuilt.
    return true;
}

const QImage& TLayerCtrl::SpotImage(TAlphaColor Color, int Radius) {
    // A thousand antialiased circles a second cost more than copying ready ones: the images carry
    // about a hundred colours, each drawn once per size.
    if (Radius != FSpotRadius) {
        FSpotImages.clear();
        FSpotRadius = Radius;
    }
    auto found = FSpotImages.find(Color);
    if (found == FSpotImages.end()) {
        // Drawn once per colour into a transparent 2r x 2r image; radius 5 gives 10 x 10.
        QImage spot(2 * Radius, 2 * Radius, QImage::Format_ARGB32_Premultiplied);
        spot.fill(Qt::transparent);
        QPainter painter(&spot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(::Color(Color));
        painter.drawEllipse(QRectF(0, 0, 2 * Radius, 2 * Radius));
        painter.end();
        found = FSpotImages.emplace(Color, std::move(spot)).first;
    }
    return found->second;
}

void TLayerCtrl::UpdateMap() {
    int step = 0;
    try {
        step = 1;
        // With nothing drawn over the stations the composed map is the station layer itself.
        FPlainComposed = !FKyoshinBitmap.isNull() && !DrawsOverStations();
        // Overlays change pixels that the station hint does not track, so the hint is dropped.
        if (!FPlainComposed) FChangedSincePaint.reset();
        // FBitmap is brought up to date only when something will be drawn over it.
        if (!FPlainComposed && !FKyoshinBitmap.isNull()) CopyPixels(FKyoshinBitmap, FBitmap);
        step = 2;
        if (FView)
            FView->SetMonitorTime(
                FKyoshinDateTime > 0 ? FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), FKyoshinDateTime)
                                     : QString());
        step = 3;
        if (!FPlainComposed) {
            QPainter painter(&FBitmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            if (FGalRec) DrawGal(painter);
            step = 4;
            if (FShindoRec) DrawShindo(painter);
        }
        // Set even for a plain composition, so the next pass repaints the window.
        FBitmapMidified = true;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.UpdateMap//") + QString::number(step), ErrorText(e));
    }
}

void TLayerCtrl::DrawGal(QPainter& Painter) {
    try {
        if (!FGalRec->GalList) return;
        // Defaults without options: a translucent white line, a white box and black text.
        TAlphaColor lineColor = 0xA0FFFFFF;
        TAlphaColor backColor = 0xFFFFFFFF;
        TAlphaColor fontColor = 0xFF000000;
        if (Options) {
            const TOptionsKyoshinAdvanced& advanced = *Options->FOptionsKyoshinAdvanced;
            lineColor = advanced.LabelLineColor();
            backColor = advanced.LabelBackColor();
            fontColor = advanced.LabelFontColor();
        }
        QFont font(QStringLiteral("メイリオ"));
        font.setPixelSize(11);
        Painter.setFont(font);
        // Measured on the map itself: a fallback font for the Japanese names must match what is drawn.
        const QFontMetricsF metrics(Painter.font(), Painter.device());
        for (const TPrefRecSub& label : *FGalRec->GalList) {
            const QString text = label.Name + QStringLiteral(": ") + label.GalValue;
            const qreal h = metrics.height();
            // The box is the text width plus half a line height, and 4 more pixels. With Trailing
            // it starts at Point1, otherwise it ends there; a leader line runs from Point0 to
            // Point1.
            const qreal w = metrics.horizontalAdvance(text) + h / 2;
            const qreal left = label.Align == TTextAlign::Trailing ? label.Point1.X : label.Point1.X - w;
            const QRectF box(left, label.Point1.Y - h / 2, w + 4, h);
            Painter.setPen(QPen(Color(lineColor), 1));
            Painter.drawLine(QPointF(label.Point0.X, label.Point0.Y),
                             QPointF(label.Point1.X, label.Point1.Y));
            Painter.setPen(Qt::NoPen);
            Painter.setBrush(Color(backColor));
            // A corner radius of h / 2 rounds the ends fully; the text sits 1 pixel lower.
            Painter.drawRoundedRect(box, h / 2, h / 2);
            Painter.setPen(Color(fontColor));
            Painter.drawText(box.translated(0, 1), Qt::AlignCenter, text);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TInfoLayer.DrawGal"), ErrorText(e));
    }
}

int TLayerCtrl::MapShindoFloor() const {
    // Defaults to class 1, a floor of 35.
    return ShindoClassFloor(Options ? Options->FOptionsShindo->MinShindoInMap() : 1);
}

bool TLayerCtrl::DrawsOverStations() const {
    // True when anything will be drawn over the stations: an active EEW, any label, or an area at
    // or above the map floor. It has to agree with what UpdateMap draws, or overlays would be
    // missed.
    if (IsActiveEvent(TActiveEvent::aeEEW)) return true;
    if (FGalRec && FGalRec->GalList && !FGalRec->GalList->empty()) return true;
    if (!FShindoRec || !FShindoRec->ShindoList) return false;
    const int floor = MapShindoFloor();
    const std::vector<TAreaListRec>& areas = *FShindoRec->ShindoList;
    return std::any_of(areas.begin(), areas.end(),
                       [floor](const TAreaListRec& A) { return A.Shindo >= floor; });
}

void TLayerCtrl::DrawShindo(QPainter& Painter) {
    try {
        if (!FShindoRec->ShindoList) return;
        const int floor = MapShindoFloor();
        const std::vector<TAreaListRec>& areas = *FShindoRec->ShindoList;
        // From the last to the first: the strongest areas come first in the list and end on top.
        for (auto it = areas.rbegin(); it != areas.rend(); ++it)
            if (it->Shindo >= floor)
                DrawMapGlyph(Painter, it->ImageIndex, QRect(it->DispXY.X - 8, it->DispXY.Y - 8, 16, 16));
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TInfoLayer.DrawShindo"), ErrorText(e));
    }
}

void TLayerCtrl::UpdateShindoPanel() {
    // Each row is set once, with what it shows now: a row cleared and filled again in one pass
    // would be hidden and shown, and the panel laid out, every second.
    const TAreaListRec empty{};
    std::array<const TAreaListRec*, TShindoPanelView::RowCount> shown{};
    int rows = 0;
    if (FShindoRec && FShindoRec->ShindoList) {
        if (FShindoPanel)
            FShindoPanel->SetTime(FormatDateTime(QStringLiteral("hh:nn:ss"), FShindoRec->DateTime));
        // The box floor defaults to class 0 (30) and the item count to 4.
        const int floor = ShindoClassFloor(Options ? Options->FOptionsShindo->MinShindoInBox() : 0);
        const int itemCount = Options ? Options->FOptionsShindo->ItemCount() : 4;
        const std::vector<TAreaListRec>& areas = *FShindoRec->ShindoList;
        // Only the first count areas are looked at; one below the floor is skipped, not replaced
        // by a later area. With 4 items, intensities 55, 45, 35, 30 and a floor of 45, rows is 2.
        const int count = std::min({itemCount, static_cast<int>(areas.size()), TShindoPanelView::RowCount});
        for (int i = 0; i < count; ++i)
            if (areas[i].Shindo >= floor) shown[rows++] = &areas[i];
    } else if (FShindoPanel) {
        FShindoPanel->SetTime(QStringLiteral("-:-:-"));
    }
    // Stored in the shared atomic for readers elsewhere.
    ShindoRowCount = rows;
    if (FShindoPanel) {
        for (int i = 0; i < TShindoPanelView::RowCount; ++i) {
            // Rows past the shown ones get the empty record, which blanks them.
            const TAreaListRec& area = shown[i] ? *shown[i] : empty;
            FShindoPanel->SetRow(i, area.ImageIndex, area.AreaName, area.Cities);
        }
        FShindoPanel->SetPanelHeight(
            ShindoPanelHeight(rows, FShindoPanel->PanelBounds(), FShindoPanel->TimeSliderPanelHeight()));
    }
}

void CopyPixels(const QImage& From, QImage& To) {
    // Drawn over every second: the pixels go into the buffer we already own instead of a fresh
    // 3.7 MB image (an allocation, a copy and its page faults each time).
    if (!From.isNull() && To.isDetached() && To.size() == From.size() && To.format() == From.format() &&
        To.bytesPerLine() == From.bytesPerLine()) {
        std::memcpy(To.bits(), From.constBits(), static_cast<std::size_t>(From.sizeInBytes()));
        return;
    }
    To = From.copy();
}

bool CopyRect(const QImage& From, const QRect& Source, QImage& To, QPoint At) {
    // False when either image is null, the formats differ, or pixels are not whole bytes; an empty
    // clipped part copies nothing and returns true.
    if (From.isNull() || To.isNull() || From.format() != To.format() || From.depth() % 8 != 0) return false;
    // Clip to both images: the part of Source inside From whose target lies inside To.
    const QPoint shift = At - Source.topLeft();
    // For Source (-5, 0, 10, 10) copied to At (0, 0), shift is (5, 0), and part is x 0 to 4 of
    // From, which lands at x 5 to 9 of To.
    const QRect part = Source & From.rect() & To.rect().translated(-shift);
    if (part.isEmpty()) return true;
    const int pixelBytes = From.depth() / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(part.width()) * pixelBytes;
    for (int y = part.top(); y <= part.bottom(); ++y)
        std::memcpy(To.scanLine(y + shift.y()) + (part.left() + shift.x()) * pixelBytes,
                    From.constScanLine(y) + part.left() * pixelBytes, rowBytes);
    return true;
}

bool SameRect(const QImage& From, const QRect& Source, const QImage& To, QPoint At) {
    // Unlike CopyRect, nothing is clipped: a rectangle partly outside either image counts as
    // different.
    if (From.isNull() || To.isNull() || From.format() != To.format() || From.depth() % 8 != 0) return false;
    const QRect target(At, Source.size());
    if (!From.rect().contains(Source) || !To.rect().contains(target)) return false;
    const int pixelBytes = From.depth() / 8;
    const std::size_t rowBytes = static_cast<std::size_t>(Source.width()) * pixelBytes;
    for (int y = 0; y < Source.height(); ++y)
        if (std::memcmp(To.constScanLine(At.y() + y) + At.x() * pixelBytes,
                        From.constScanLine(Source.top() + y) + Source.left() * pixelBytes, rowBytes) != 0)
            return false;
    return true;
}

TDataFlow DataFlowAt(TDateTime Now, TDateTime Start, TDateTime LastImage, TDateTime LastEEW, bool WatchEEW) {
    // Stale when strictly more than DataStaleSeconds have passed since the last arrival, or since
    // Start when nothing has arrived.
    const auto stale = [Now, Start](TDateTime Last) {
        return Now - (Last > 0 ? Last : Start) > DataStaleSeconds * OneSecond;
    };
    // EEW can count as stopped only while it is watched.
    return TDataFlow{stale(LastImage), WatchEEW && stale(LastEEW)};
}

QString DataFlowText(const TDataFlow& Flow) {
    if (Flow.ImagesStopped && Flow.EEWStopped) return QStringLiteral("更新停止（画像・EEW）");
    if (Flow.ImagesStopped) return QStringLiteral("更新停止（画像）");
    if (Flow.EEWStopped) return QStringLiteral("更新停止（EEW）");
    return QString();
}

void TLayerCtrl::CheckDataFlow() {
    const TDataFlow flow = DataFlowAt(NowJST(), FWatchStart, MonitorCounters.LastImageTime, LastEEWAnswerTime,
                                      FEEWJson != nullptr);
    // The first call always shows the state, even when data is flowing.
    if (flow == FDataFlow && FDataFlowShown) return;
    FDataFlowShown = true;
    // Logged only on the change from flowing to stopped, not on later passes or when a second
    // source stops too.
    if (flow.Stopped() && !FDataFlow.Stopped())
        AddLog(TLogType::ltNetError, QStringLiteral("TLayerCtrl.CheckDataFlow"), DataFlowText(flow));
    FDataFlow = flow;
    if (FView) FView->SetDataFlow(flow);
    // The intensity here was read from the last image: once images stop it no longer says anything.
    if (flow.ImagesStopped) UpdateLocationGlyph();
}

void TLayerCtrl::UpdateLocationGlyph() {
    int imageIndex = -1;
    QString hint;
    try {
        // Only the first spot with a scale from 0 to 99 is used. If that spot is 4 s old or more,
        // no glyph shows, even when a later spot is newer.
        if (NearestSpots) {
            std::lock_guard lock(NearestSpots->Lock);
            for (const TNearestSpot& spot : NearestSpots->Items) {
                if (spot.Scale < 0 || spot.Scale > 99) continue;
                // A value older than 4 s no longer says how it shakes here now.
                if (NowJST() - spot.DateTime < 4 * OneSecond) {
                    imageIndex = ShindoImageIndex(spot.Scale);
                    // Scale 45 reads as (45 - 30) / 10 = 1.50.
                    hint = QStringLiteral("観測点: ") + spot.Name + u'(' +
                           QString::number((spot.Scale - 30) / 10.0, 'f', 2) + u')';
                }
                break;
            }
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.DrawUserLocationSnindo_0"), ErrorText(e));
    }
    // A separate try, so a failure while reading the spots still sends the cleared glyph to the
    // view.
    try {
        if (FView) FView->SetLocationGlyph(imageIndex, hint);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.DrawUserLocationSnindo_1"), ErrorText(e));
    }
}

void TLayerCtrl::DrawScalePanel() {
    try {
        const TLegend& legend = Legends[LegendKind(ChosenIndex())];
        // The colour bar is built once: one column per scale index, 8 rows high.
        if (FColorBitmap.isNull()) {
            const TColorScale scale;
            FColorBitmap = QImage(TColorScale::Count, 8, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < TColorScale::Count; ++x)
                    FColorBitmap.setPixel(x, y, scale.IndexToColor(x));
        }
        FScaleImage =
            QImage(ScaleImageSize.Width, ScaleImageSize.Height, QImage::Format_ARGB32_Premultiplied);
        FScaleImage.fill(Qt::transparent);
        QPainter painter(&FScaleImage);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(9);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(14, 0, 44, 15), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromUtf16(legend.Title));
        const int n = legend.Intervals;
        // Tick i sits at 14 + i * 100 / n: five intervals give 14, 34, 54, 74, 94 and 114, and
        // four give 14, 39, 64, 89 and 114. Each label is centred in a box two intervals wide.
        for (int i = 0; i <= n; ++i) {
            const int x = 14 + i * 100 / n;
            const int w = 2 * 100 / n;
            painter.drawText(QRect(x - w / 2, 26, w, 11), Qt::AlignCenter,
                             QString::fromUtf16(legend.Ticks[i]));
        }
        // The bar is stretched across 100 pixels between two lines, with a tick line at each label
        // position.
        painter.drawImage(QRect(14, 15, 100, 8), FColorBitmap);
        painter.drawLine(14, 15, 114, 15);
        painter.drawLine(14, 23, 114, 23);
        for (int i = 0; i <= n; ++i) {
            const int x = 14 + i * 100 / n;
            painter.drawLine(x, 15, x, 25);
        }
        painter.end();
        if (FView) FView->SetScaleImage(FScaleImage);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.DrawScalePanel"), ErrorText(e));
    }
}

void TLayerCtrl::HandleEEW() {
    // EEW mode begins on the first active pass, even before any report arrives.
    if (IsActiveEvent(TActiveEvent::aeEEW)) {
        if (!FEEWMode) {
            FEEWMode = true;
            if (FView) FView->ShowEEWBase(true);
            FEEWPanel->EEWBegin();
        }
        if (!FEEWRec || !FEEWRec->EEWList || FEEWRec->EEWList->empty()) return;
        DrawSPWave();
        const std::vector<TEEWRec>& reports = *FEEWRec->EEWList;
        const bool autoCapture = Options && Options->FOptionsEEW->AutoCapture();
        int handled = FEEWHoCount;
        for (const TEEWRec& rec : reports) {
            // Only reports with a HoCount above the last one handled are added.
            if (rec.HoCount <= FEEWHoCount) continue;
            FEEWPanel->AddEEWRec(rec);
            if (FEEWPanel->HasPriority(rec.ReportID)) {
                // A report with priority selects the western view when its Epicenter.Y is below
                // 33, and the standard view otherwise.
                ShowView(rec.Epicenter.Y < 33.0f ? TMapView::mvWest : TMapView::mvStandard);
                if (FView) FView->SetPanelPositionEEW(rec.Epicenter);
            }
            // The reports are in event order, not in HoCount order: remember the highest one handled,
            // or an event listed after a newer one would be handed over again every pass.
            handled = std::max(handled, rec.HoCount);
        }
        HandOverAlarmLists();
        // Capture still uses FEEWHoCount from before it is raised, so it sees the same new reports
        // as the loop above.
        if (autoCapture)
            for (const TEEWRec& rec : reports)
                if (rec.HoCount > FEEWHoCount) FEEWPanel->DoCapture(rec);
        // Frames whose reports are no longer in the list are deactivated.
        FEEWPanel->DeactivateFramesExcept(reports);
        FEEWHoCount = handled;
    } else if (FEEWMode) {
        FEEWMode = false;
        if (FView) FView->ShowEEWBase(false);
        // Leaving EEW mode restores the view the user last chose and clears the shared epicentre
        // values.
        ShowView(FUserMapView);
        CurrentEEWEpicenter = TPointF{};
        CurrentEEWDepth = 0;
        CurrentEEWOccurTime = 0;
        CurrentEEWMagnitude = 0;
        FEEWPanel->EEWEEnd();
        if (FView) FView->SetPanelPositionNormal(FMapView);
    }
}

void TLayerCtrl::HandOverAlarmLists() {
    int step = 0;
    try {
        // A list whose report no frame shows is freed with it.
        while (std::unique_ptr<TAlarmListRec> alarm = PopThreadList(AlarmListQueue.get())) {
            // step counts the lists handed over, for the error log.
            ++step;
            FEEWPanel->UpdateAlarmBox(alarm);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.OnTimer(AlarmList)-") + QString::number(step), ErrorText(e));
    }
}

void TLayerCtrl::DrawSPWave() {
    try {
        if (!FEEWRec || !FEEWRec->EEWList) return;
        TOptionsEEW* eew = Options ? Options->FOptionsEEW.get() : nullptr;
        // DrawingSurface drops the change hint and makes sure FBitmap holds the stations before
        // the waves go on it.
        QPainter painter(&DrawingSurface());
        painter.setRenderHint(QPainter::Antialiasing);
        for (const TEEWRec& rec : *FEEWRec->EEWList) {
            if (rec.IsCancel) continue;
            const TPoint c = LatLonToMonitorPoint(rec.Epicenter);
            // Every report that is not cancelled gets an epicentre glyph. Waves are drawn only for
            // depths below 151, and only between 10 and 180 s after origin, both ends excluded.
            DrawMapGlyph(painter, GlyphEpicentre, QRect(c.X - 8, c.Y - 8, 16, 16));
            if (rec.DepthInt >= 151) continue;
            const double seconds = (NowJST() - rec.OccurTime) / OneSecond;
            if (seconds <= 10 || seconds >= 180) continue;
            float pDistance = 0;
            float sDistance = 0;
            // A failed travel-time lookup ends the drawing for this pass, including the reports
            // after it.
            if (!EEWSecToDistance(FSojihyoList.get(), static_cast<float>(seconds), rec.DepthInt, pDistance,
                                  sDistance))
                return;
            // The radius in pixels is the horizontal distance to the point Distance away due west
            // (azimuth 270), so it follows the map's scale at the epicentre.
            const auto radius = [&rec, c](float Distance) {
                const TPoint west = LatLonToMonitorPoint(Vincenty(rec.Epicenter, 270, Distance));
                return std::abs(west.X - c.X);
            };
            const QPoint centre(c.X, c.Y);
            // A front is drawn only when its distance is above 0 and at most 2000. Without
            // options, P is a blue outline and S a red one.
            if (pDistance > 0 && pDistance <= 2000)
                DrawWave(painter, centre, radius(pDistance), eew ? eew->PWaveVisible() : true,
                         eew ? eew->PWaveColor() : 0xFF0000FF, eew && eew->PWaveFill(),
                         eew ? eew->PWaveFillStart() : 96, eew ? eew->PWaveFillEnd() : 0,
                         eew && eew->PWaveFillFocusOnOuter());
            if (sDistance > 0 && sDistance <= 2000)
                DrawWave(painter, centre, radius(sDistance), eew ? eew->SWaveVisible() : true,
                         eew ? eew->SWaveColor() : 0xFFFF0000, eew && eew->SWaveFill(),
                         eew ? eew->SWaveFillStart() : 96, eew ? eew->SWaveFillEnd() : 0,
                         eew && eew->SWaveFillFocusOnOuter());
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.DrawSPWave"), ErrorText(e));
    }
}

void TLayerCtrl::DrawWave(QPainter& Painter, QPoint Centre, int Radius, bool Visible, TAlphaColor Color,
                          bool Fill, int FillStart, int FillEnd, bool FocusOnOuter) {
    // Nothing is drawn for a hidden wave or a radius of 0 or less.
    if (!Visible || Radius <= 0) return;
    const QRect circle(Centre.x() - Radius, Centre.y() - Radius, 2 * Radius, 2 * Radius);
    // Both alphas are clamped to 0 to 255.
    const int start = std::clamp(FillStart, 0, 255);
    const int end = std::clamp(FillEnd, 0, 255);
    QColor colour = ::Color(Color);
    // Without fill the wave is a 1-pixel outline; equal start and end alphas give one flat fill.
    if (!Fill) {
        Painter.setPen(QPen(colour, 1));
        Painter.setBrush(Qt::NoBrush);
        Painter.drawEllipse(circle);
        return;
    }
    Painter.setPen(Qt::NoPen);
    if (start == end) {
        colour.setAlpha(start);
        Painter.setBrush(colour);
        Painter.drawEllipse(circle);
        return;
    }
    // A radial gradient from alpha End at the centre to alpha Start at the edge, drawn on its own
    // image so that the outer-rim rule can work on the final alpha values.
    QImage wave(circle.size(), QImage::Format_ARGB32);
    wave.fill(Qt::transparent);
    {
        QPainter p(&wave);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QPointF(Radius, Radius), Radius);
        QColor inner = colour;
        inner.setAlpha(end);
        QColor outer = colour;
        outer.setAlpha(start);
        gradient.setColorAt(0, inner);
        gradient.setColorAt(1, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(QRect(0, 0, circle.width(), circle.height()));
    }
    if (FocusOnOuter) {
        // Alpha a becomes min(255, 3 * max(0, a - cut)), with cut being two thirds of start. Start
        // 96 gives a cut of 64, so the edge stays 96, 80 becomes 48, and 64 or less vanishes,
        // leaving a band at the rim.
        const int cut = static_cast<int>(std::lround(2.0 * start / 3));
        for (int y = 0; y < wave.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(wave.scanLine(y));
            for (int x = 0; x < wave.width(); ++x) {
                const int a = std::min(255, 3 * std::max(0, qAlpha(line[x]) - cut));
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
            }
        }
    }
    Painter.drawImage(circle.topLeft(), wave);
}

QImage& TLayerCtrl::DrawingSurface() {
    // Drawing here changes more than stations, so the hint is dropped. A plain composition is
    // copied first, so FBitmap holds the stations under the new drawing.
    FChangedSincePaint.reset();
    if (FPlainComposed) {
        CopyPixels(FKyoshinBitmap, FBitmap);
        FPlainComposed = false;
    }
    return FBitmap;
}

QRegion TLayerCtrl::PaintMainBitmap() {
    // Nothing is painted without a window bitmap.
    if (!FMainBitmap || FMainBitmap->isNull()) return {};
    QImage& target = *FMainBitmap;
    const QImage& source = Bitmap();
    const QRect view = ToQRect(ViewRect(FMapView));
    const bool inset = FMapView == TMapView::mvStandard && !IsActiveEvent(TActiveEvent::aeEEW);
    // Where the map may differ from the window's bitmap, when only stations changed since the last
    // paint of the same kind; otherwise the whole map is compared.
    std::optional<QRegion> hint;
    // The hint is taken only when the inset is shown as it was in the last paint; either way,
    // FChangedSincePaint starts over on the next line.
    if (inset == FInsetPainted) hint.swap(FChangedSincePaint);
    // An empty region starts gathering station squares when only stations are on the map;
    // otherwise no hint is kept.
    FChangedSincePaint = FPlainComposed ? std::optional<QRegion>(QRegion()) : std::nullopt;
    FInsetPainted = inset;
    // On a size or format mismatch, or a view outside the map, the view is scaled over the whole
    // target and everything counts as changed.
    if (target.size() != view.size() || target.format() != source.format() || !source.rect().contains(view)) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target.rect(), source, view);
        if (inset) DrawFrame(painter);
        FUnderInset = QImage();
        return QRegion(target.rect());
    }
    // At the map's own scale only the squares that differ from what the window shows are copied
    // and repainted: in a quiet second a few stations change colour, and the boxes over the map
    // need no painting at all. (A painter would blend all 2 MB and repaint everything over them.)
    constexpr int Tile = 16;
    const auto tileAligned = [&target](const QRect& R) {
        // Grows a rectangle to whole tiles, clipped to the target: (20, 5, 10, 10) becomes (16, 0)
        // to (31, 15).
        if (R.isEmpty()) return QRect();
        const int left = R.left() / Tile * Tile;
        const int top = R.top() / Tile * Tile;
        return QRect(QPoint(left, top),
                     QPoint(R.right() / Tile * Tile + Tile - 1, R.bottom() / Tile * Tile + Tile - 1)) &
               target.rect();
    };
    const QRect insetTiles =
        inset ? tileAligned(QRect(InsetPos.X, InsetPos.Y, InsetSourceRect.Width(), InsetSourceRect.Height()))
              : QRect();
    // The squares the hint touches; without a hint every square is a candidate.
    const int columns = (target.width() + Tile - 1) / Tile;
    std::vector<char> candidate;
    if (hint) {
        // One flag per tile. Only the tiles touched by a hint rectangle, moved into target
        // coordinates, are compared.
        candidate.assign(static_cast<std::size_t>(columns) * ((target.height() + Tile - 1) / Tile), 0);
        for (const QRect& r : *hint) {
            const QRect inTarget = r.translated(-view.topLeft()) & target.rect();
            if (inTarget.isEmpty()) continue;
            for (int row = inTarget.top() / Tile; row <= inTarget.bottom() / Tile; ++row)
                for (int column = inTarget.left() / Tile; column <= inTarget.right() / Tile; ++column)
                    candidate[static_cast<std::size_t>(row) * columns + column] = 1;
        }
    }
    std::vector<QRect> runs;
    const auto differs = [&](int X, int Y, int H) {
        // A tile outside the hint or under the inset is never copied; the last column or row of
        // tiles may be narrower than 16.
        if (hint && !candidate[static_cast<std::size_t>(Y / Tile) * columns + X / Tile]) return false;
        const QRect tile(X, Y, std::min(Tile, target.width() - X), H);
        return !tile.intersects(insetTiles) &&
               !SameRect(source, tile.translated(view.topLeft()), target, tile.topLeft());
    };
    // Neighbouring changed tiles in a row join into one run, which keeps the copies and rectangles
    // few.
    for (int y = 0; y < target.height(); y += Tile) {
        const int h = std::min(Tile, target.height() - y);
        int start = -1;
        for (int x = 0; x < target.width(); x += Tile) {
            const bool changed = differs(x, y, h);
            if (changed && start < 0) start = x;
            if (!changed && start >= 0) {
                runs.emplace_back(start, y, x - start, h);
                start = -1;
            }
        }
        if (start >= 0) runs.emplace_back(start, y, target.width() - start, h);
    }
    for (const QRect& run : runs)
        CopyRect(source, run.translated(view.topLeft()), target, run.topLeft());
    // Runs of one row share their band and do not overlap: a valid banded region as they are.
    QRegion changed;
    if (!runs.empty()) changed.setRects(runs.data(), static_cast<int>(runs.size()));
    if (inset) {
        const QRect under = insetTiles.translated(view.topLeft());
        const QRect insetSource = ToQRect(InsetSourceRect);
        // The inset is redrawn only when the pixels under it or its source changed. A hint that
        // touches neither settles it; otherwise both are compared with the copies kept from the
        // last redraw.
        const bool untouched = hint && !hint->intersects(under) && !hint->intersects(insetSource);
        const bool same =
            !FUnderInset.isNull() && (untouched || (SameRect(source, under, FUnderInset, QPoint()) &&
                                                    SameRect(source, insetSource, FInsetSource, QPoint())));
        if (!same) {
            CopyRect(source, under, target, insetTiles.topLeft());
            QPainter painter(&target);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            DrawFrame(painter);
            // Kept for the next comparison.
            FUnderInset = source.copy(under);
            FInsetSource = source.copy(insetSource);
            changed += insetTiles;
        }
    } else {
        FUnderInset = QImage();
    }
    return changed;
}

void TLayerCtrl::DrawFrame(QPainter& Painter) {
    try {
        const int w = InsetSourceRect.Width();
        const int h = InsetSourceRect.Height();
        QImage inset =
            Bitmap().copy(ToQRect(InsetSourceRect)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The corner right of the diagonal from (313, 98) to (162, 274) shows the map beneath.
        for (int row = 100; row < h; ++row) {
            // Pixels right of the diagonal are cleared from row 100 down: at row 274, clearing
            // starts at w - 150.
            const int from = static_cast<int>(std::floor(w - (row - 98) * 151.0 / 176.0)) + 1;
            auto* line = reinterpret_cast<QRgb*>(inset.scanLine(row));
            for (int x = std::max(0, from); x < w; ++x)
                line[x] = 0;
        }
        {
            // The frame lies on the inset's last column and row.
            QPainter p(&inset);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 1));
            p.drawLine(QPointF(w - 0.5, 0), QPointF(w - 0.5, 98));
            p.drawLine(QPointF(w - 0.5, 98), QPointF(162, h - 0.5));
            p.drawLine(QPointF(162, h - 0.5), QPointF(0, h - 0.5));
        }
        // The inset is scaled by the window bitmap's size over MainBitmapSize, so a bitmap of
        // another size gets it in proportion.
        const qreal sx = FMainBitmap->width() / static_cast<qreal>(MainBitmapSize.Width);
        const qreal sy = FMainBitmap->height() / static_cast<qreal>(MainBitmapSize.Height);
        Painter.drawImage(QRectF(InsetPos.X * sx, InsetPos.Y * sy, w * sx, h * sy), inset);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.DrawFrame"), ErrorText(e));
    }
}

QImage TLayerCtrl::CaptureCurrentMap() {
    try {
        // The view scaled to the window bitmap's size over black, without the inset frame.
        QImage result(FMainBitmap->size(), QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::black);
        QPainter painter(&result);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(result.rect(), Bitmap(), ToQRect(ViewRect(FMapView)));
        return result;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.CaptureCurrentMap"), ErrorText(e));
        return {};
    }
}

void TLayerCtrl::CopyMapToClipboard() {
    try {
        const QImage map = CaptureCurrentMap();
        // The clipboard needs a GUI application; with none, or with no map, the failure is only
        // logged.
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (map.isNull() || !app) {
            AddErrorLog(QStringLiteral("TLayerCtrl.CopyToClipboard"),
                        QStringLiteral("no map or no clipboard"));
            return;
        }
        QGuiApplication::clipboard()->setImage(map);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLayerCtrl.CopyToClipboard"), ErrorText(e));
    }
}
