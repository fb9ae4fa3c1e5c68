#pragma once

#include "MapLayer.h"
#include "monitor/MonitorHost.h"
#include "monitor/MonitorPipeline.h"
#include "monitor/MonitorRecords.h"

#include "core/CommonClasses.h"
#include "core/DemandTimer.h"
#include "core/Types.h"
#include "eew/EEWCtrl.h"
#include "eew/EEWJson.h"
#include "eew/EEWPanelLink.h"
#include "eew/SNMonitor.h"
#include "eew/Sojihyo.h"

#include <QImage>
#include <QRegion>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The layer controller: owns the monitor pipeline and the EEW workers, and composes the live map
// from the base map, the newest station list, the reaction labels, the area intensities and the
// EEW wave fronts, then paints the visible part into the main window's bitmap.

// ---- Map geometry (base-map pixels).

enum class TMapView : std::uint8_t { mvStandard, mvWest };

// Source rectangles of the composed map shown in the main window, and the south-western inset.
inline constexpr TRect StandardViewRect{110, 25, 110 + 748, 25 + 656};
inline constexpr TRect WestViewRect{0, 300, 748, 300 + 656};
inline constexpr TRect InsetSourceRect{26, 681, 26 + 313, 681 + 274};
inline constexpr TPoint InsetPos{0, 159};
// The main window's map bitmap (the views are drawn 1:1 into it).
inline constexpr TSize MainBitmapSize{748, 656};
// The legend image.
inline constexpr TSize ScaleImageSize{128, 40};

TRect ViewRect(TMapView View);

// ---- Process-wide values of the map (main thread unless atomic).

extern std::atomic<TPointF> CurrentLocation;     // the user's location, X = longitude
extern std::atomic<TPoint> CurrentLocationPoint; // its base-map pixel
extern QString CurrentAreaName;                  // main thread
extern std::atomic<int> CurrentAreaCode;
extern QString CurrentCityCode; // main thread
extern std::atomic<float> SiteAmpFactor;
// Rows shown in the intensity panel (read by the capture thread).
extern std::atomic<int> ShindoRowCount;
// Map paints per second x 1000 (debug window).
extern std::atomic<int> PaintRate;
// Set by the main window at first activation and on a view change: compose and paint anew.
extern std::atomic<bool> MapRedrawRequest;
// Set by KyoshinIndexChanged; the layer timer redraws the legend.
extern std::atomic<bool> KyoshinIndexChangedFlag;
// Puts the values above back to their start state (tests).
void ResetLayerState();

// To becomes a copy of From, reusing To's own buffer when it has one of the same shape. Main thread.
void CopyPixels(const QImage& From, QImage& To);
// Copies the Source rectangle of From into To at At, row by row, when both have the same format;
// the part outside either image is left out. False (nothing copied) for different formats or a
// null image. Main thread.
bool CopyRect(const QImage& From, const QRect& Source, QImage& To, QPoint At);
// Whether the Source rectangle of From holds the same pixels as To at At; false for different
// formats or a rectangle not wholly inside both. Main thread.
bool SameRect(const QImage& From, const QRect& Source, const QImage& To, QPoint At);

// How long the layer timer waits, after work is handed over, for more of the same moment.
inline constexpr int LayerGatherMs = 30;

// ---- Whether data still arrives.

// Monitor images and EEW answers each count as stopped when none has come for this long (from the
// start while none has come yet): a few missed seconds, well before a user would wonder.
inline constexpr double DataStaleSeconds = 5;

struct TDataFlow {
    bool ImagesStopped = false;
    bool EEWStopped = false;
    bool Stopped() const { return ImagesStopped || EEWStopped; }
    bool operator==(const TDataFlow&) const = default;
};
// Pure function. LastImage / LastEEW are the NowJST of the last arrival (0: none yet); Start is when
// watching began. EEW answers count only when WatchEEW.
TDataFlow DataFlowAt(TDateTime Now, TDateTime Start, TDateTime LastImage, TDateTime LastEEW, bool WatchEEW);
// "更新停止（画像・EEW）" and the like; empty while everything arrives.
QString DataFlowText(const TDataFlow& Flow);

// ---- What the layer controller drives in the main window. Main thread; tests record the calls.

class TLayerView {
public:
    virtual ~TLayerView() = default;
    // The index name (Label19) and its colour.
    virtual void SetIndexName(const QString& Text, TAlphaColor Color) = 0;
    // The time of the drawn image (Label28).
    virtual void SetMonitorTime(const QString& Text) = 0;
    // Images or EEW answers stopped arriving, or arrive again: called when that changes.
    virtual void SetDataFlow(const TDataFlow& Flow) = 0;
    // The legend (ScaleImage).
    virtual void SetScaleImage(const QImage& Image) = 0;
    // The location box's intensity glyph (Glyph5); ImageIndex -1 clears it.
    virtual void SetLocationGlyph(int ImageIndex, const QString& Hint) = 0;
    // Region (in the main bitmap's pixels) of the main bitmap was painted: repaint it in the map
    // box (PaintBox2).
    virtual void RepaintMap(const QRegion& Region) = 0;
    // Whether the map can be seen: a window in the notification area needs no painting.
    virtual bool MapShown() const { return true; }
    // The view changed (by an EEW): show it on the view buttons.
    virtual void MapViewChanged(TMapView View) = 0;
    // The EEW area (EEWBase).
    virtual void ShowEEWBase(bool Visible) = 0;
    // Panel arrangements for an EEW at Epicenter and for normal operation in View.
    virtual void SetPanelPositionEEW(TPointF Epicenter) = 0;
    virtual void SetPanelPositionNormal(TMapView View) = 0;
    // TMainForm.PopupNow and PlateResultEEW.
    virtual void PopupNow(bool DoShow, TPopupSender Sender) = 0;
    virtual void PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate) = 0;
};

// The intensity panel (ShindoPanel): header time, 8 rows of glyph, area and cities. Main thread.
class TShindoPanelView {
public:
    static constexpr int RowCount = 8;
    virtual ~TShindoPanelView() = default;
    virtual void SetTime(const QString& Text) = 0;
    // ImageIndex -1 clears the glyph.
    virtual void SetRow(int Row, int ImageIndex, const QString& Area, const QString& Cities) = 0;
    virtual void SetPanelHeight(int Height) = 0;
    // Where the panel sits in the map column, and the time-slider panel's height.
    virtual TRect PanelBounds() const = 0;
    virtual int TimeSliderPanelHeight() const = 0;
};

// The EEW panel's part in the timer. Until the panel exists every call does nothing and the newest
// report has priority.
// The intensity panel's height for Rows rows at Bounds, beside a time-slider panel of SliderHeight.
int ShindoPanelHeight(int Rows, const TRect& Bounds, int SliderHeight);
// The scale where intensity class Class (0..4) begins; other classes give 30.
int ShindoClassFloor(int Class);
// The legend kind of an image kind: 5 for long-period kinds, kind / 2 below 8, else 4.
int LegendKind(TKyoshinIndex Index);

// The posting side of the layer controller: the capture thread and the capture-folder watcher start
// with the controller, once its queues exist, and stop before the queues go; a cancel report is
// offered to the posting rules while posting is switched on. Main thread.
class TLayerPostingLink {
public:
    virtual ~TLayerPostingLink() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void DoCancel(const TEEWRec& Rec) = 0;
};

struct TLayerCtrlSetup {
    // The pipeline; its Host is the layer controller.
    TMonitorPipelineSetup Pipeline;
    TLayerView* View = nullptr;           // nullptr: nothing is shown (tolvo-cli render, tests)
    QImage* MainBitmap = nullptr;         // the window's bitmap; nullptr: one of MainBitmapSize of its own
    TEEWPanelLink* EEWPanel = nullptr;    // nullptr: the no-op link
    TLayerPostingLink* Posting = nullptr; // nullptr: no capture thread, nothing posted
    // The EEW workers (EEWQueue, the retrieval thread, the EEW controller).
    bool CreateEEW = true;
    // The layer timer; without it the owner runs OnTimer.
    bool StartTimer = true;
};

// Main thread: everything, including the TMonitorHost and TEEWCtrlHost calls (the workers reach
// them through SyncToMainThread).
class TLayerCtrl final : private TMonitorHost, private TEEWCtrlHost {
public:
    explicit TLayerCtrl(TLayerCtrlSetup Setup = {});
    ~TLayerCtrl() override;
    TLayerCtrl(const TLayerCtrl&) = delete;
    TLayerCtrl& operator=(const TLayerCtrl&) = delete;

    // The intensity panel; until it is given the panel is not updated.
    void AddShindoCtrls(TShindoPanelView* Panel);
    // Applies NonUI.LastIndex, the kind chosen by the user.
    void KyoshinIndexChanged();
    void CopyMapToClipboard();
    // The visible part of the composed map at the main bitmap's size, without the inset; null on
    // failure.
    QImage CaptureCurrentMap();
    // A cancel report: marks the kept report of that ReportID cancelled and tells the EEW panel.
    void DoCancel(const TEEWRec& Rec) override;
    // Event-set routines: add / remove member 0..7 of ActiveEvents, then recolour the index name.
    void IncludeEvent(int Member);
    void ExcludeEvent(int Member);

    // The view the user chose; a change sets MapRedrawRequest. An EEW may show another view for its
    // epicentre; when EEW mode ends the user's view comes back.
    void SetMapView(TMapView View);
    // The user's location was changed in the options: the shared location values follow.
    void UserLocationChanged();
    TMapView MapView() const { return FMapView; }

    // One pass of the layer timer.
    void OnTimer();
    // Asks for a pass soon: something the pass looks at changed (MapRedrawRequest, the window shown
    // again). Main thread.
    void RequestPass() { FPassTimer.Request(); }
    // Milliseconds until the next pass of the layer timer, -1 when none is arranged (tests).
    int NextPassIn() const { return FPassTimer.DueIn(); }

    // The drawing steps (public for tests and tolvo-cli render).
    void DrawSpots();
    void UpdateMap();
    void DrawScalePanel();
    void UpdateShindoPanel();
    void UpdateLocationGlyph();
    // Tells the view when images or EEW answers stop arriving or arrive again.
    void CheckDataFlow();
    void DrawSPWave();
    // Hands each waiting warned-area list to the EEW frame of its report.
    void HandOverAlarmLists();
    // Brings the window's bitmap up to date; the region that changed, in its pixels.
    QRegion PaintMainBitmap();

    // The composed map: stations with labels and waves.
    const QImage& Bitmap() const { return FPlainComposed ? FKyoshinBitmap : FBitmap; }
    const QImage& KyoshinBitmap() const { return FKyoshinBitmap; }
    const QImage& MainBitmap() const { return *FMainBitmap; }
    const QImage& ScaleImage() const { return FScaleImage; }
    TDateTime KyoshinDateTime() const { return FKyoshinDateTime; }
    TKyoshinIndex KyoshinIndex() const { return FKyoshinIndex; }
    bool EEWMode() const { return FEEWMode; }
    int EEWHoCount() const { return FEEWHoCount; }
    const TListRec* GalRec() const { return FGalRec.get(); }
    const TListRec* ShindoRec() const { return FShindoRec.get(); }
    const TListRec* EEWRec() const { return FEEWRec.get(); }
    TMonitorPipeline& Pipeline() { return *FPipeline; }
    const TSNMonitor* SNMonitor() const { return FSNMonitor.get(); }
    const TSojihyoList* SojihyoList() const { return FSojihyoList.get(); }

private:
    // TMonitorHost
    void SetActiveEvent(TActiveEvent Event, bool Active) override;
    void PopupNow(bool DoShow, TPopupSender Sender) override;
    // TEEWCtrlHost
    void EndEEWMode() override;
    void PlateResultEEW(const QImage* Bitmap, int Distance, TSelectedPlate Plate) override;

    void RecolourIndexName();
    void SetUserLocation();
    // The SignalNow monitor, when it is enabled and its log exists.
    void StartSignalNow();
    void TakeResults(bool& LabelsChanged, bool& IntensitiesChanged);
    void ExpireResults(bool& LabelsChanged, bool& IntensitiesChanged);
    // How long reaction labels and area intensities stay after their last result.
    TDateTime LabelLifetime() const;
    TDateTime IntensityLifetime() const;
    void HandleEEW();
    // Arranges the next pass of the layer timer after this one.
    void PlanNextPass();
    void DrawGal(QPainter& Painter);
    void DrawShindo(QPainter& Painter);
    void DrawFrame(QPainter& Painter);
    void DrawWave(QPainter& Painter, QPoint Centre, int Radius, bool Visible, TAlphaColor Color, bool Fill,
                  int FillStart, int FillEnd, bool FocusOnOuter);
    void ShowView(TMapView View);
    // Whether labels, area intensities or waves are drawn over the stations now.
    bool DrawsOverStations() const;
    int MapShindoFloor() const;
    // FBitmap, holding the station layer when it did not yet: what labels and waves are drawn on.
    QImage& DrawingSurface();
    // Ranks of the stations (by Index) in descending name order, for the drawing order.
    // True when the ranks were made anew (another station list): the drawing order may differ.
    bool RankNames(const TKyoshinList& List);

    TLayerCtrlSetup FSetup;
    TLayerView* FView = nullptr;
    TEEWPanelLink FNoEEWPanel;
    TEEWPanelLink* FEEWPanel = nullptr;
    TShindoPanelView* FShindoPanel = nullptr;
    // The layer timer: a pass when an image, a result or an EEW report is handed over, at the next
    // expiry or data-flow deadline, and every LayerTimerInterval while a wave is drawn.
    TDemandTimer FPassTimer{[this] { OnTimer(); }};
    QImage FBitmap; // the composed map, 960 x 970, unless FPlainComposed
    // Nothing is drawn over the stations: the composed map is FKyoshinBitmap itself, not a copy.
    bool FPlainComposed = false;
    QImage FColorBitmap;   // the legend's colour bar, 100 x 8
    QImage FKyoshinBitmap; // base map and stations, 960 x 970
    QImage FOwnMainBitmap;
    QImage* FMainBitmap = nullptr;
    QImage FScaleImage;
    TDateTime FKyoshinDateTime = 0;
    TKyoshinIndex FKyoshinIndex = TKyoshinIndex::acmap_s;
    bool FBitmapMidified = false;
    // What the window's bitmap shows under the inset and the inset's source, as last painted: the
    // inset is drawn again only when one of them changed. Null: draw it at the next paint.
    QImage FUnderInset;
    QImage FInsetSource;
    bool FFirstImageDrawn = false;
    TDateTime FWatchStart = 0;
    TDataFlow FDataFlow;
    bool FDataFlowShown = false; // the view has been told the state once
    std::unique_ptr<TListRec> FGalRec;
    std::unique_ptr<TListRec> FShindoRec;
    std::unique_ptr<TListRec> FEEWRec;
    std::unique_ptr<TMonitorPipeline> FPipeline;
    std::unique_ptr<TEEWJson> FEEWJson;
    std::unique_ptr<TEEWCtrl> FEEWCtrl;
    std::unique_ptr<TSNMonitor> FSNMonitor;
    std::unique_ptr<TSojihyoList> FSojihyoList;
    bool FEEWMode = false;
    TMapView FMapView = TMapView::mvStandard;
    TMapView FUserMapView = TMapView::mvStandard;
    TCountAverage FrameCount;
    int FEEWHoCount = -1;
    // Stations in drawing order, reused from image to image.
    std::vector<const TKyoshinRec*> FDrawOrder;
    // Where the last image's stations (and the location mark) were drawn on FKyoshinBitmap, and the
    // base map they were drawn over: the next image puts back only these squares.
    std::vector<QRect> FDrawnRects;
    qint64 FDrawnBaseKey = 0;
    // True when only the drawn squares were put back (the base map is the one drawn over before).
    bool RestoreBaseMap();
    // What each station was drawn as by the last image, by station Index (its colour and its place in
    // the drawing order; 0: not drawn), and the spot size and location mark drawn with them.
    struct TMarkDrawn {
        QRect Box; // null: no mark
        int Type = 0;
        float Opacity = 0;
        bool operator==(const TMarkDrawn&) const = default;
    };
    std::vector<std::uint64_t> FSpotsDrawn;
    int FSpotSizeDrawn = -1;
    TMarkDrawn FMarkDrawn;
    // Adds the squares of the stations drawn otherwise than by the last image to FChangedSincePaint,
    // or forgets it when that is not exact: SameGround false (another base map or station list),
    // another spot size or location mark, many stations at once.
    void NoteSpotChanges(const TKyoshinList& List, std::vector<std::uint64_t>& Drawn, bool SameGround,
                         int Size, const TMarkDrawn& Mark);
    // Where Bitmap() may differ from what the window's bitmap shows, when only stations changed on
    // the plain station layer since the last paint; nullopt: anywhere (the paint compares it all).
    std::optional<QRegion> FChangedSincePaint;
    bool FInsetPainted = false;        // the last paint drew the inset
    std::vector<int> FNameRank;        // by station Index
    std::vector<QString> FRankedNames; // the names FNameRank was made from, by station Index
    // A station's circle per colour, at FSpotRadius.
    const QImage& SpotImage(TAlphaColor Color, int Radius);
    std::unordered_map<TAlphaColor, QImage> FSpotImages;
    int FSpotRadius = 0;
};
