#pragma once

#include "core/EEWTypes.h"

#include "core/Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Training drills: the archive of past EEW events (resource "EEWData"), its search, and the sender
// that replays an event's reports as training reports onto EEWQueue, shifted to the present.
// Everything here runs on the main thread; the only hand-over is EEWQueue.

namespace Training {

// Warning events and warning reports are drawn in this colour.
inline constexpr TAlphaColor WarningColor = 0xFFFF0000;
// A drill may last this long (s from the origin to its last report); a longer event is refused.
inline constexpr int MaxDrillSeconds = 320;

// An epicentre region of the drill archive.
struct TEpicenter {
    int Code = 0;
    QString Name;
};

// The regions of EpicenterList with codes 100 and above, in code order (the wide areas 11..21 are not
// region codes of events). Fills EpicenterList first when it is still empty.
std::vector<TEpicenter> MakeEpicenterTable();
// 0 gives "キャンセル", a code not in Table an empty name.
QString EpicenterName(const std::vector<TEpicenter>& Table, int Code);

// The modifier keys and mouse buttons of the press that led to an action. Empty for a start from the
// keyboard or the command line.
struct TShiftState {
    Qt::KeyboardModifiers Modifiers;
    Qt::MouseButtons Buttons;
    bool Empty() const { return Modifiers == Qt::NoModifier && Buttons == Qt::NoButton; }
};

class TMainListRec;

// One archived report of an event.
class TReportRec final {
    friend class TTrainingArchive;
    QString FID;                        // the event's ID
    TMainListRec* FParentRec = nullptr; // the owning event
    TDateTime FEqTime = 0;              // the event's origin time
    int FDepth = 0;                     // km
    QString FEpicenterName;             // name of the event's region
    QString FMaxShindo;                 // forecast maximum intensity as class text ("0", "4", "5弱")

public:
    bool IsCancel = false;
    int Index = 0; // 1-based position in the event
    TDateTime DateTime = 0;
    TPointF LonLat;
    float Magnitude = 0;
    bool Flag = false; // a warning report

    const QString& ID() const { return FID; }
    TMainListRec* ParentRec() const { return FParentRec; }
    TDateTime EqTime() const { return FEqTime; }
    int Depth() const { return FDepth; }
    const QString& EpicenterName() const { return FEpicenterName; }
    const QString& MaxShindo() const { return FMaxShindo; }

    bool IsFinal() const;
    QString DepthText() const;
    // Estimated intensity at the user's location (UserLocation options; the controller's defaults
    // without an option store).
    float GetShindo() const;
    // The schedule line of this report for a drill starting at T0, and its send time: T0 plus the
    // report's whole seconds after the origin. The line carries the origin moved to T0.
    QString TimeTableText(TDateTime T0, TDateTime& SendTime) const;
};

// One archived event; owns its reports.
class TMainListRec final {
    friend class TTrainingArchive;
    int FEpicenter = 0; // region code
    int FDepth = 0;     // km
    std::vector<std::unique_ptr<TReportRec>> FReports;

public:
    bool IsCancel = false;
    TDateTime EqTime = 0;
    QString ID;
    TPointF LonLat;
    float Magnitude = 0;
    bool Flag = false; // the event had a warning report

    int Epicenter() const { return FEpicenter; }
    int Depth() const { return FDepth; }
    int Count() const { return static_cast<int>(FReports.size()); }
    // Null outside 0 .. Count() - 1.
    TReportRec* Report(int Index) const;
    // Appends Report and numbers it by its position (1, 2, ...).
    void AddReport(std::unique_ptr<TReportRec> Report);
    QString DepthText() const;
    // The last report's class text (empty without reports) and its value.
    QString MaxShindo() const;
    float MaxShindoValue() const;
};

// One scheduled transmission of a drill.
struct TTimeTableRec {
    bool Done = false; // sent
    TDateTime DateTime = 0;
    QString Text;
};

// What the search asks of an event. The indices are those of the choices "指定なし" (0) .. "6.0以上"
// (6); RegionCode 0 means any region.
struct TSearchFilter {
    TDateTime From = 0;
    TDateTime To = 0;
    int MagnitudeIndex = 0;
    int ShindoIndex = 0;
    int RegionCode = 0;
};

enum class TSortOrder { soTime, soEpicenter, soShindo, soMagnitude };

// The archive of past events. Main thread.
class TTrainingArchive final {
public:
    TTrainingArchive();

    // Reads the resource "EEWData" (an absent resource gives no events and NoData()).
    bool LoadList();
    // Reads Lines (one archive line each; a byte-order mark and CR are dropped). Any event read before
    // is freed first. True when every line was read; a bad field ends the reading with a logged error
    // and the events read before it stay.
    bool LoadList(const QStringList& Lines);
    // Frees every event.
    void Clear();

    bool Loaded() const { return FLoaded; }
    // The build has no archive at all.
    bool NoData() const { return FNoData; }
    const std::vector<std::unique_ptr<TMainListRec>>& Events() const { return FEEWList; }
    TDateTime FirstDate() const { return FFirstDate; }
    TDateTime LastDate() const { return FLastDate; }
    TMainListRec* FindEvent(const QString& ID) const;

    // The events that pass the filter, sorted.
    std::vector<TMainListRec*> Search(const TSearchFilter& Filter, TSortOrder Order) const;

    const std::vector<TEpicenter>& Epicenters() const { return FEpicenters; }
    QString EpicenterName(int Code) const { return Training::EpicenterName(FEpicenters, Code); }

    // Texts of the event list and the detail page.
    QString RowText(const TMainListRec& Event) const;
    static QString RowDetail(const TMainListRec& Event);
    QString DetailHeading(const TMainListRec& Event) const;

private:
    void ReadEvent(const QString& Line);
    void ReadReport(const QString& Line);

    std::vector<TEpicenter> FEpicenters;
    std::vector<std::unique_ptr<TMainListRec>> FEEWList;
    TMainListRec* FCurrent = nullptr; // the event the next report lines belong to while loading
    TDateTime FFirstDate = 0;
    TDateTime FLastDate = 0;
    bool FLoaded = false;
    bool FNoData = false;
};

void SortEvents(std::vector<TMainListRec*>& Events, TSortOrder Order);

// Texts of a report row on the detail page, and its badge ("終" for the final report, else Index).
QString ReportRowText(const TReportRec& Report);
QString ReportRowDetail(const TReportRec& Report);
QString BadgeText(const TReportRec& Report);

// The training report a schedule line stands for, received at Now; null (logged under
// "TTrainingForm.Timer1Timer") for a line that cannot be read.
std::unique_ptr<TEEWRec> ParseScheduleLine(const QString& Text, TDateTime Now);

// Sends drills: schedules the reports of an event from a start time on and pushes each onto EEWQueue
// when it falls due. Main thread; the window's one-second timer calls Timer1Timer.
class TTrainingDrill final {
public:
    enum class TStartResult {
        srIgnored, // a drill or an EEW is in progress: nothing happened
        srNoEvent, // no event chosen
        srTooLong, // a report lies beyond MaxDrillSeconds: nothing scheduled
        srNothing, // the event has no reports
        srStarted
    };

    ~TTrainingDrill();

    // Schedules the reports of Event from T0 on. A start with a non-empty Shift adds the event to a
    // drill in progress (several earthquakes at once); without, it replaces the schedule and is
    // refused while a drill is sent. Refused while an EEW is in progress.
    TStartResult Start(const TMainListRec* Event, TShiftState Shift, TDateTime T0);
    // The timer's tick: sends every scheduled report that is due (NowJST).
    void Timer1Timer();
    // Ends a drill of which a report has gone out, with a cancel report for each of its events.
    // False when there was no such drill.
    bool PostCancelReport();
    // Forgets the schedule; the next tick ends the drill.
    void Discard();

    bool Processing() const { return FProcessing; }
    bool TimerEnabled() const { return FTimerEnabled; }
    int NextSendItem() const { return FNextSendItem; }
    const std::vector<TTimeTableRec>& TimeTable() const { return FTimeTableList; }

    // Called when the timer is to run or stop, and when a drill begins or ends.
    std::function<void(bool Enabled)> OnTimer;
    std::function<void(bool Processing)> OnProcessing;

private:
    void SetTimer(bool Enabled);
    void SetProcessing(bool Value);
    void Finish();

    std::vector<TTimeTableRec> FTimeTableList;
    int FNextSendItem = -1; // the first entry not sent yet; -1 when idle
    bool FProcessing = false;
    bool FTimerEnabled = false;
};

} // namespace Training
