#pragma once

#include "core/EEWTypes.h"

#include "core/ReferenceData.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The SignalNow monitor: a locally installed SignalNow receiver writes every EEW broadcast it
// receives as one line of its log file. TSNMonitor watches that file, decodes each appended
// received-data line into a TEEWRec for the EEW controller (which holds such reports back for a few
// seconds so that the monitor's own report wins) and turns the warned areas into TAlarmListRec for
// the EEW frames.

enum class TSNAppType : std::uint8_t { saNone, saExpress, saProfessional, saX };

// The type of the option EEW.SignalNowType (0 Express, 1 Professional, 2 X); saNone otherwise.
TSNAppType SNAppTypeOfChoice(int Choice);
// apExpress for Express and X, apProfessional for Professional, else apUnknown.
TAppType SNReportOrigin(TSNAppType Type);
// "SignalNowExpress", "SignalNowProfessional", "SignalNow X"; empty for saNone. Also the folder of
// the receiver's files.
QString SNAppName(TSNAppType Type);
// "sne.log" (Express, X), "snp.log" (Professional); empty for saNone.
QString SNLogName(TSNAppType Type);
// The receivers are Windows programs; here they run under Wine, whose roaming application-data
// folder is ~/.wine/drive_c/users/<user>/AppData/Roaming.
QString SNRoamingDir();
// The type's log under SNRoamingDir (folder/name/file); empty for saNone.
QString SNDefaultLogFile(TSNAppType Type);
// The log to watch: LogFile when it is not empty, else the default file of Type.
QString SNLogFileFor(TSNAppType Type, const QString& LogFile);
// Whether there is a log to watch: LogFile exists when it is given, else the type's default file.
bool SignalNowLogExists(TSNAppType Type, const QString& LogFile);
// The same for the options EEW.SNLogFile and EEW.SignalNowType (false without an option store).
bool SignalNowLogExists();

// A report time "yymmddhhnnss" of the data ("20" is put in front); 0 for a text that is not 12
// characters long or names no real date (the latter logged with source "S2D").
TDateTime SNDataTime(const QString& Text);

// Decodes one received-data line into Rec (prepared with Init). False for a line that is not a
// received-data line or whose fields do not convert; Rec is then in no defined state. Pure function,
// any thread (a conversion error is logged).
bool DecodeSignalNowData(const QString& Line, TEEWRec& Rec);

// The reference data the monitor looks names up in: the epicentre region grid (resource
// "EpicenterMesh"), the epicentre regions and the forecast areas sorted by code. Read-only once made;
// then any thread.
class TSNReferences final {
public:
    // Copies of the shared lists (EpicenterList, AreaList) and the grid resource. Main thread, after
    // the reference lists are loaded.
    TSNReferences();
    TSNReferences(QByteArray Mesh, std::vector<TEpicenterRec> Epicenters, std::vector<TAreaRec> Areas);

    // The region of a point from the grid and its code; empty and 0 outside 120..155 E, 20..50 N and
    // for cells without a region.
    QString GetEpicenterName(TPointF Point, int& Code) const;
    // One name per whole three-character code of Text, in order; a code not in the area list gives an
    // empty name; a code that is no number gives an empty name and a log line.
    QStringList GetAreaNames(const QString& Text) const;
    // The warned areas of Text, each marked when its name is UserAreaName; empty when Text names none.
    std::vector<TAlarmAreaRec> GetAlarmList(const QString& Text, const QString& UserAreaName) const;

    bool HasMesh() const { return !FMesh.isEmpty(); }

private:
    QByteArray FMesh;
    std::vector<TEpicenterRec> FEpicenterList;
    std::vector<TAreaRec> FAreaList; // sorted by Code
};

// What the monitor passes on (options EEW.Get…FromSignalNow; read once at creation).
struct TSNOptions {
    bool GetAlertAreas = true;
    bool GetDeepEQ = true;
    bool GetCancel = true;
    bool GetAllReport = false;
    // Main thread: the values of the option store (the defaults above without one).
    static TSNOptions FromOptions();
};

// Reports and area lists handed over in debug mode since start (the debug window shows it).
extern std::atomic<std::int64_t> SignalNowPushCount;

// The watching thread. Create, Start, and destroy on the owner's (main) thread; the loop runs on its
// own thread and reaches the rest of the program only through EEWQueue and AlarmListQueue.
class TSNMonitor final {
public:
    // Kinds of the debug counters (PushCount).
    enum TPushKind : int { pkAlert, pkCancel, pkDeep, pkOthers };

    // Watches FileName, or the type's default log when it is empty. Only bytes appended after
    // creation are read. UserAreaCode gives the forecast area of the user's location (any thread);
    // without it no area counts as the user's.
    TSNMonitor(TSNAppType Type, const QString& FileName,
               const TSNOptions& Options = TSNOptions::FromOptions(), std::function<int()> UserAreaCode = {});
    ~TSNMonitor();
    TSNMonitor(const TSNMonitor&) = delete;
    TSNMonitor& operator=(const TSNMonitor&) = delete;

    // Starts the watch loop (a missing log at creation only logs that it cannot watch).
    void Start();
    // Asks the loop to end and waits for it.
    void Stop();

    const QString& FileName() const { return FFileName; }
    bool Enabled() const { return FEnabled; }
    // Whether a report with warned areas has been seen (then every report yields an area list).
    bool Alarmed() const { return FAlarmed; }
    std::int64_t PushCount(int Kind) const;

    // Reads what was appended to the log since the last read and hands on its received-data lines.
    // The watch loop's thread (tests call it directly instead of starting the loop).
    void GetLines();
    // Hands on one log line: an area list once warned areas have been seen, and the report when the
    // options ask for it. Same thread as GetLines.
    void HandleLine(const QString& Line);

    const TSNReferences& References() const { return FReferences; }

private:
    void Execute();
    void WatchLoop(int NotifyFd);
    QByteArray ReadAppended(qint64 From, qint64 Count);
    void CountPush(TPushKind Kind);

    TSNAppType FSNAppType = TSNAppType::saNone;
    bool FEnabled = false;
    QString FMonitorFolder;
    QString FFileName;
    qint64 FFileSize = 0;  // bytes of the log already read; loop thread
    QByteArray FPartLine;  // the end of the last read that was not yet a whole line; loop thread
    bool FAlarmed = false; // loop thread (read by tests after it has stopped)
    bool FCreated = false;
    TSNReferences FReferences;
    TSNOptions FOptions;
    std::function<int()> FUserAreaCode;
    std::atomic<std::int64_t> FPushCounts[4]{};
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
};
