#pragma once

#include "core/EEWTypes.h"

#include "core/SharedQueues.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

// The announcement items of a notification, by number.
inline constexpr int NotifyItemCount = 12;
// "警報音", "通知音", "報番号", "震央名", "マグニチュード", "最大震度", "現在地の予想震度", "深さ",
// "猶予時間", "状況情報", "ユーザー音源1", "ユーザー音源2".
QString NotifyItemName(int Item);
// The number of an item name, -1 for an unknown one.
int NotifyItemIndex(const QString& Name);

// The countdown placeholder "…/ReachTime<yyyymmddhhnnss>.mp3" resolved for Now: "0-.mp3" once the
// time has passed, else the whole seconds left rounded down to tens with "-.mp3" up to 120, and
// "120+.mp3" beyond. Any other name is returned as it is.
QString ConvertFilename(const QString& FileName, TDateTime Now);

// The "DecimalNumbers" file code of a forecast maximum intensity ("4" -> "40", "5弱" -> "45",
// "5強" -> "50"), empty when the text is no intensity class.
QString MaxShindoCode(const QString& MaxShindo);

// Turns notification requests (NotifyQueue) into the sequence of sound files their announcement items
// name and queues them for the player (AudioQueue). Speaks the alert chime once per event, stops a
// running announcement when a later report of the event escalates, and announces only the event the
// EEW panel gives priority.
//
// Threads: construct, Start and destroy on the main thread (construction creates NotifyQueue and reads
// the item lists); the loop runs on its own thread, woken by pushes onto NotifyQueue. The steps are
// public for tests, which call them on their own thread without starting the loop.
class TNotifyAudio final {
public:
    TNotifyAudio();
    // Stops the loop, then empties and frees NotifyQueue.
    ~TNotifyAudio();
    TNotifyAudio(const TNotifyAudio&) = delete;
    TNotifyAudio& operator=(const TNotifyAudio&) = delete;

    void Start();
    void Terminate() { FThread.Terminate(); }

    // Any thread: announce Info before anything queued, forgetting the queue and every event.
    void SetForcedRec(std::unique_ptr<TNotifyInfo> Info);

    // Main thread or tests: the item lists of the six levels and the folder of the sound files.
    void SetOutputString(const std::array<QString, 6>& Lists) { FOutputString = Lists; }
    void SetSoundFolder(const QString& Folder);
    const QString& SoundFolder() const { return FSoundFolder; }

    // One pass of the loop; true when it handled a request.
    bool Step();
    void DoJob(const TNotifyInfo& R);
    void TestAudio(const TNotifyInfo& R);
    bool IsEscalation(const TNotifyInfo& R) const;
    void ClearReportList() { FList.clear(); }

    // One announcement per event.
    struct TReportRec {
        QString ID;
        TNotifyLevel Level = TNotifyLevel::nlOthersm;
        bool NHKDone = false;
    };
    const std::vector<TReportRec>& ReportList() const { return FList; }

private:
    void Execute();
    std::unique_ptr<TNotifyInfo> TakeForcedRec();
    bool ForcedWaiting() const;
    TReportRec* FindReport(const QString& ID);
    const TReportRec* FindReport(const QString& ID) const;
    // Queues one file of SubFolder (empty: the sound folder itself).
    void Queue(const QString& SubFolder, const QString& File, const TNotifyInfo& R,
               TPlaybackPriority Priority = TPlaybackPriority::ppNormal);
    void RunItem(int Item, const TNotifyInfo& R, TReportRec* Report);
    // The spoken items 2..11 of the item table (everything but the two chimes).
    void SayInfoItem(int Item, const TNotifyInfo& R);

    void DoAlert(const TNotifyInfo& R);
    void DoNotify(const TNotifyInfo& R);
    void DoBeep(const TNotifyInfo& R);
    void DoReportNo(const TNotifyInfo& R);
    void DoEpicenter(const TNotifyInfo& R);
    void DoMagnitude(const TNotifyInfo& R);
    void DoMaxShindo(const TNotifyInfo& R);
    void DoEstShindo(const TNotifyInfo& R);
    void DoDepth(const TNotifyInfo& R);
    void DoReachTime(const TNotifyInfo& R);
    void DoStatus(const TNotifyInfo& R);
    void DoUser1(const TNotifyInfo& R);
    void DoUser2(const TNotifyInfo& R);
    void DoCancel(const TNotifyInfo& R);

    TWakeSignal& FSignal;
    TWorkerThread FThread;
    std::array<QString, 6> FOutputString{};
    QString FSoundFolder; // ends in "/"; empty: nothing is spoken
    std::vector<TReportRec> FList;
    bool FNotifyEnabled = false;
    mutable std::mutex FForcedLock;
    std::unique_ptr<TNotifyInfo> ForcedRec; // guarded by FForcedLock
};
