#pragma once

#include "core/ThreadList.h"
#include "core/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The records of the JMA earthquake and tsunami information, the tsunami reference tables and the
// flags and hand-over lists shared by the retrieval thread and the information view.

enum class TReportType : std::uint8_t {
    rtNormal,
    rtEpicenterOnly,
    rtIntensityOnly,
    rtTeleseism,
    rtEpicenterChanged,
    rtOthers,
    rtTsunamiYoho,
    rtTsunamiChuiho,
    rtTsunamiKeiho,
    rtOoTsunamiKeiho,
    rtTsunamiForecast,
    rtTsunamiObservation,
};
inline constexpr int ReportTypeCount = 12;

// Titles by report type; rtOthers has none.
extern const std::array<QString, ReportTypeCount> ReportTypeNames;
// "rtNormal" ... as written in the code.
QString ReportTypeIdent(TReportType Type);
// Everything after rtOthers comes from the tsunami list.
inline bool IsTsunamiReport(TReportType Type) {
    return Type > TReportType::rtOthers;
}

// The 47 prefectures in the order of their JIS X 0401 codes.
extern const std::array<QString, 47> PrefectureNames;

// One coastal forecast area (TSUNAMIAREA row) with its map data (ARect, Bytes; filled by the tsunami
// map).
struct TTsunamiArea {
    QString BlockName;
    int BlockCode = 0;
    QString AreaName;
    int AreaCode = 0;
    TRect ARect;
    QByteArray Bytes;
};

struct TTsunamiBlock {
    int Code = 0;
    QString Name;
    int Value = 0; // running severity while sorting
};

struct TKindType {
    int Code = 0;
    QString Name;
    int Value = 0;
};

// An area of a warning report (from the list entry's "kind" array, completed by the detail document).
struct TTsunamiItem {
    const TTsunamiArea* TsunamiArea = nullptr; // null for an unknown area code
    QString TsunamiKind;
    int TsunamiCode = 0;
    int KindCode = 0;
    int Value = 0;
    QString Height;
};

struct TTsunamiStation {
    QString Name;
    int Code = 0;
    QString TsunamiHeight;
    float TsunamiMaxHeight = 0;
    TDateTime ArrivalTime = 0;      // forecasts: first wave; observations: time of the maximum
    TDateTime HighTideDateTime = 0; // forecasts only
};

struct TTsunamiForecastItem {
    const TTsunamiArea* TsunamiArea = nullptr;
    int TsunamiCode = 0;
    TDateTime TsunamiArrivalTime = 0;
    QString TsunamiMaxHeight;
    std::vector<TTsunamiStation> Stations;
};

struct TTsunamiObservationItem {
    const TTsunamiArea* TsunamiArea = nullptr;
    int Code = 0;
    float MaxHeight = 0;
    std::vector<TTsunamiStation> Stations;
};

// The areas of a tsunami report: Items for warning reports (and rtOthers records of the tsunami
// list), Forecasts for rtTsunamiForecast, Observations for rtTsunamiObservation.
struct TTsunamiAreaList {
    std::vector<TTsunamiItem> Items;
    std::vector<TTsunamiForecastItem> Forecasts;
    std::vector<TTsunamiObservationItem> Observations;
};

struct TJmaRec {
    QString CttIndex;
    TReportType ReportType = TReportType::rtNormal;
    bool IsTraining = false;
    QString Json;
    QString ID;
    QString Title;
    TDateTime OccurTime = 0;
    TDateTime ReportTime = 0;
    TPointF Epicenter; // X = longitude, Y = latitude
    QString EpicenterName;
    int EpicenterCode = 0;
    QString DetailedName;
    QString Depth;
    float Magnitude = 0;
    QString MaxIntesity;
    std::unique_ptr<TTsunamiAreaList> TsunamiAreaList; // tsunami reports only
    std::array<QString, 4> Comments;
    QString Intensity; // JSON text of the observed intensities
    bool Displayed = false;
};
using PJmaRec = TJmaRec*;

enum class TEqHistSite : std::uint8_t {
    asNone,
    asHinet,
    asKisho,
    asAquaReal,
    asAquaRapid,
    asAquaHypo,
    asAquaMt,
    asAquaCmt,
    asEEW,
    asNewKisho,
    asTsunami,
};

struct TEqHistRec {
    TEqHistSite EqHistSite = TEqHistSite::asNone;
    TDateTime AcquisitionTime = 0;
    QString EpiCenterName;
    TDateTime OccurDateTime = 0;
    TPointF EpiCenterPos;
    QString Depth;
    QString Magnitude;
    QString MapUrl;
    std::unique_ptr<QByteArray> MapStream;
    QString DetailsText;
    std::unique_ptr<TJmaRec> JmaRec;
};

// A record travelling to the retrieval thread for its details and back. The record stays owned by
// the view's list entry; the view does not touch it until it comes back.
struct TJmaRecRef {
    PJmaRec Rec = nullptr;
};

inline constexpr std::uint8_t DetailRequestListTag = 24;
inline constexpr std::uint8_t DetailResultListTag = 25;

// ---- Tables. Built on the main thread (view controller) before the retrieval thread starts, read
// without locks afterwards.
extern std::vector<TTsunamiArea> TsunamiAreaTable;
extern std::vector<TTsunamiBlock> TsunamiBlockTable;
extern const std::array<TKindType, 10> KindTypeTable;

// From the TSUNAMIAREA resource (or its lines): header skipped, rows of exactly four fields
// AreaCode, BlockCode, BlockName, AreaName.
void LoadTsunamiAreaTable();
void LoadTsunamiAreaTable(const QStringList& Lines);
void CreateTsunamiBlockTable();
void FreeTsunamiTables();

const TTsunamiArea* FindTsunamiArea(int AreaCode);
TTsunamiArea* FindTsunamiAreaForUpdate(int AreaCode);
TTsunamiBlock* FindTsunamiBlock(int BlockCode);
int TsunamiBlockValue(int BlockCode);
int GetKindValue(int KindCode);

// ---- Flags shared by the retrieval thread and the view (single values, no locks).
extern std::atomic<bool> JmaRefreshNow;
extern std::atomic<bool> JmaTestReport;
extern std::atomic<bool> JmaFirstLoad;
extern std::atomic<bool> ShowTsunamiDetails;
extern std::atomic<TReportType> JmaLastReportType;
extern std::atomic<int> AccessCounter;

// ---- Hand-over lists, created and freed by the view controller.
extern std::unique_ptr<TThreadList<TEqHistRec>> EqHistList;        // unbounded
extern std::unique_ptr<TThreadList<TJmaRecRef>> DetailRequestList; // view -> thread
extern std::unique_ptr<TThreadList<TJmaRecRef>> DetailResultList;  // thread -> view
void CreateJmaLists();
void FreeJmaLists();

// Puts the flags and tables back to their start state (tests).
void ResetJmaState();
