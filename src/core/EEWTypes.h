#pragma once

#include "core/Types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Records and enumerations shared by the whole EEW subsystem and by those who show or post its
// reports. Plain data; a record handed between threads is owned through std::unique_ptr.

// Where a report came from.
enum class TAppType : std::uint8_t { apUnknown, apKyoshin, apExpress, apProfessional, apTraining };

// How the hypocentre was computed (SignalNow reports; drills use esTraining).
enum class TEEWState : std::uint8_t { esNone, esLevel, esTerritory, esGridSearch, esTraining };

// One EEW report.
struct TEEWRec {
    TAppType AppType = TAppType::apUnknown;
    bool Active = false; // counts towards EEW mode (set by the controller)
    TEEWState State = TEEWState::esNone;
    QString DataAccuracy;   // five-character accuracy code (SignalNow)
    TDateTime DateTime = 0; // the monitor second the report was received for
    bool IsCancel = false;
    bool IsFinal = false;
    bool IsTraining = false;
    int ReportNo = 0;
    QString ReportID; // event identifier, 14 characters for monitor reports
    TDateTime ReportTime = 0;
    TDateTime OccurTime = 0;
    float Magnitude = 0;
    int EpicenterCoder = 0;
    QString EpicenterName;
    TPointF Epicenter; // X = longitude, Y = latitude; (0, 0) when unknown
    QString Depth;     // as received, e.g. "10km"
    int DepthInt = 0;
    QString MaxShindo; // forecast maximum intensity class as received ("4", "5弱", "6+")
    QString HypeType;
    bool IsAlert = false;       // a warning rather than a forecast
    QString Json;               // the raw answer in debug mode; also a marker ("Queued SN")
    TDateTime SWaveReached = 0; // S-wave arrival at the user's location; 0 = none
    float EstShindo = 0;        // estimated intensity at the user's location
    int HoCount = 0;            // sequence number given by the controller
    QString AlarmedAreas;

    // Everything empty, zero or false, State esNone, then AppType as given.
    void Init(TAppType Type);
    // Copies every field into Dest; a null Dest is ignored.
    void Assign(TEEWRec* Dest) const;
    // One "Key=value" line per field, each ending in CR LF (see the source for the order).
    QString ToString() const;
};

// One warned area of a report (SignalNow): its name and whether it holds the user's location. ARect is
// where the EEW frame drew the name.
struct TAlarmAreaRec {
    bool IsCurrentLoc = false;
    QString AName;
    TRectF ARect;
};

// The warned areas of one report, handed to the EEW frame showing ReportID. An empty List hides the
// frame's area box.
struct TAlarmListRec {
    TDateTime DateTime = 0; // report time
    QString ReportID;
    int ReportNo = 0;
    std::vector<TAlarmAreaRec> List;
};

class TEEWFrame;

// A capture request of an EEW frame for the capture thread: the frame and its own copy of the report.
struct TAutoCaptureRec {
    TEEWFrame* EEWFrame = nullptr;
    std::unique_ptr<TEEWRec> EEWRec;
};

// Notification level of a report, most urgent first. Levels 1..6 own slot level - 1 of the
// per-level options; nlCancel has none.
enum class TNotifyLevel : std::uint8_t {
    nlCancel,
    nlAlertInCP,
    nlAlertInOtherArea,
    nlEstShindo,
    nlMaxShindo,
    nlMagnitude,
    nlOthersm
};

// Whether the estimates at the user's location apply.
enum class TCalcResult : std::uint8_t { crOK, crDepthNG, crDistanceNG };

// A request to the notification thread.
struct TNotifyInfo {
    int Test = -1; // -1 for real notifications; 0..11: a single announcement item to try out
    TNotifyLevel NotifyLevel = TNotifyLevel::nlOthersm;
    QString EqID;
    QString StrList; // announcement items separated by the two characters "\n"
    TCalcResult CalcResult = TCalcResult::crOK;
    int AlertAreaCode = 0;
    int ReportNo = 1;
    int EpicenterCode = 0;
    float EstShindo = 0;
    float Magnitude = 0;
    int Depth = 10;
    QString MaxShindo;
    TDateTime ReachTime = 0;
    float Volume = 0.5f;
};

// A request of level Level with the defaults of a notification (ReachTime = NowJST).
std::unique_ptr<TNotifyInfo> InitNotifyInfo(TNotifyLevel Level);

// "Unknown", "Kyoshin", "Express", "Professional"; with WithTraining also "Training" (the EEW log
// names drills, the record text does not).
QString AppTypeName(TAppType Type, bool WithTraining);
// "None", "Level", "Territory", "GridSearch" (esTraining prints "None").
QString EEWStateName(TEEWState State);
// "nlCancel" ... "nlOthersm" (logs and tests).
QString NotifyLevelName(TNotifyLevel Level);

// Value rounded to Digits significant digits and printed with one decimal ("6.3", "137.6", "4.0").
QString FixedOneDecimal(double Value, int Digits);
