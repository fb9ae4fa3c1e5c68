/*
 * Runs the notification thread, which turns EEW announcement requests into a sequence of sound
 * files for the audio player. Requests arrive on NotifyQueue or as a forced record. Execute loops
 * on Step, which handles at most one request per pass and waits on the wake signal when idle.
 * DoJob keeps FList, one entry per event ID holding its last level and whether the alert intro has
 * played. From that entry it decides whether items sound in full or as beeps, then queues each
 * named item's files through PushAudioRec.
 */
#include "NotifyAudio.h"

#include "EEWState.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/ShindoText.h"
#include "monitor/MonitorShared.h"

#include <QFileInfo>

#include <cmath>
#include <exception>

namespace {

// Names in the order of their indexes: RunItem and SayInfoItem switch on the position, so
// reordering changes what a name does. A stored name matches only when spelt exactly.
const char* const ItemNames[NotifyItemCount] = {
    "警報音",           "通知音", "報番号",   "震央名",   "マグニチュード", "最大震度",
    "現在地の予想震度", "深さ",   "猶予時間", "状況情報", "ユーザー音源1",  "ユーザー音源2"};

// These are the two characters backslash and 'n', not a newline; item lists hold a literal "\n"
// between names.
const QString ItemSeparator = QStringLiteral("\\n");

// Zero-pads to Width, so Digits(7, 3) gives "007". Longer values are not cut.
QString Digits(int Value, int Width) {
    return QStringLiteral("%1").arg(Value, Width, 10, QLatin1Char('0'));
}

void LogStep(const char* Step, const std::exception& e) {
    AddErrorLog(QStringLiteral("TNotifyAudio.") + QString::fromUtf8(Step), QString::fromUtf8(e.what()));
}

} // namespace

QString NotifyItemName(int Item) {
    return Item >= 0 && Item < NotifyItemCount ? QString::fromUtf8(ItemNames[Item]) : QString();
}

int NotifyItemIndex(const QString& Name) {
    for (int i = 0; i < NotifyItemCount; ++i)
        if (Name == QString::fromUtf8(ItemNames[i])) return i;
    return -1;
}

// Maps "ReachTime" plus a 14-character time to the countdown file for the seconds left. Other
// names, and times that don't parse to a positive value, come back unchanged. Examples: 37.4 s
// left floors to 37 and gives "30-.mp3"; 120 s gives "120-.mp3"; 125 s gives "120+.mp3"; a time
// already past gives "0-.mp3".
QString ConvertFilename(const QString& FileName, TDateTime Now) {
    const QFileInfo info(FileName);
    const QString base = info.completeBaseName();
    if (!base.startsWith(QStringLiteral("ReachTime"), Qt::CaseInsensitive)) return FileName;
    const TDateTime t = StrToDateTimeEx(base.right(14));
    if (!(t > 0)) return FileName;
    // The full name is cut off the end of the path, so the folder keeps its trailing separator.
    const QString folder = FileName.left(FileName.size() - info.fileName().size());
    if (Now > t) return folder + QStringLiteral("0-.mp3");
    // The 1e-6 absorbs floating error, so an exact whole second is not floored to one less.
    const long long seconds = static_cast<long long>(std::floor((t - Now) * 86400.0 + 1e-6));
    if (seconds < 121) return folder + QString::number(seconds / 10 * 10) + QStringLiteral("-.mp3");
    return folder + QStringLiteral("120+.mp3");
}

// Accepts a class text or a plain number. Any level outside 1..9 gives an empty name, and
// DoMaxShindo then says nothing.
QString MaxShindoFile(const QString& MaxShindo) {
    // One file per class in the MaxShindo folder, named by the class's ASCII form.
    static const char* const Files[] = {"1", "2", "3", "4", "5-", "5+", "6-", "6+", "7"};
    const QString text = MaxShindo.trimmed();
    int level = ShindoTextToLevel(text);
    bool isNumber = false;
    const float value = text.toFloat(&isNumber);
    if (level == NoShindoLevel && isNumber) level = ShindoToLevel(value);
    if (level < 1 || level > 9) return QString();
    return QString::fromLatin1(Files[level - 1]);
}

// NotifyQueue is created here if missing, so pushes succeed from construction on; the destructor
// frees it only after the thread has stopped. FSignal is NotifyQueueSignal, so PushNotifyInfo's
// wake-up reaches this thread. The option lists are copied only once, here.
TNotifyAudio::TNotifyAudio()
    : FSignal(NotifyQueueSignal)
    , FThread(FSignal) {
    if (!NotifyQueue) NotifyQueue = std::make_unique<TThreadList<TNotifyInfo>>();
    if (Options)
        for (int i = 0; i < TOptionsNotification::SlotCount; ++i)
            FOutputString[i] = Options->FOptionsNotification->List(i);
    SetSoundFolder(SoundDir);
}

TNotifyAudio::~TNotifyAudio() {
    FThread.Stop();
    NotifyQueue.reset();
}

void TNotifyAudio::Start() {
    FThread.Start([this] { Execute(); }, "NotifyAudio");
}

void TNotifyAudio::SetSoundFolder(const QString& Folder) {
    FSoundFolder = Folder.isEmpty() ? QString() : Folder + u'/';
}

// A forced record still waiting is replaced, so only the latest one plays. The lock is released
// before the wake-up, so the woken thread can take the record at once.
void TNotifyAudio::SetForcedRec(std::unique_ptr<TNotifyInfo> Info) {
    {
        std::lock_guard lock(FForcedLock);
        ForcedRec = std::move(Info);
    }
    FSignal.Wake();
}

std::unique_ptr<TNotifyInfo> TNotifyAudio::TakeForcedRec() {
    std::lock_guard lock(FForcedLock);
    return std::move(ForcedRec);
}

bool TNotifyAudio::ForcedWaiting() const {
    std::lock_guard lock(FForcedLock);
    return ForcedRec != nullptr;
}

void TNotifyAudio::Execute() {
    while (!FThread.Terminated() && !AppTerminating) {
        bool busy = false;
        // When busy is true another request may be waiting, so the loop runs again without
        // sleeping. An exception from Step is logged and the loop goes on.
        try {
            busy = Step();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TNotifyAudio.Execute"), QString::fromUtf8(e.what()));
        }
        // Every request (PushNotifyInfo, SetForcedRec) and a stop arrive with a wake-up; the timeout
        // is only a safety net.
        if (!busy) FSignal.WaitFor(IdleSafetyWait);
    }
}

bool TNotifyAudio::Step() {
    // A forced record first discards every queued request and clears the report list, then plays.
    if (std::unique_ptr<TNotifyInfo> forced = TakeForcedRec()) {
        if (NotifyQueue) NotifyQueue->Clear();
        ClearReportList();
        DoJob(*forced);
        return true;
    }
    std::unique_ptr<TNotifyInfo> r = PopThreadList(NotifyQueue.get());
    if (!r) return false;
    // Without a sound folder, requests are still taken and then dropped, so the queue does not
    // grow. Returning true takes the next request at once.
    if (FSoundFolder.isEmpty()) return true;
    // While a sound plays, only a non-test report that escalates a known event gets through, after
    // the current sound is stopped. Everything else is dropped, including tests and the first
    // report of an event not yet in FList.
    if (AudioPlaying) {
        if (r->Test < 0 && IsEscalation(*r)) {
            RequestAudioStop();
            DoJob(*r);
        }
        return true;
    }
    if (r->Test == -1) {
        // Without a chosen event (none shown yet) nothing may be swallowed, nor the first report of a
        // new event: the panel decides its priority only on its next pass, and a second earthquake's
        // first warning must not wait for its second report. Later reports of an event without
        // priority are left silent.
        const QString priority = PriorityReportID();
        if (priority.isEmpty() || r->EqID == priority || !FindReport(r->EqID)) DoJob(*r);
    } else {
        TestAudio(*r);
    }
    return true;
}

TNotifyAudio::TReportRec* TNotifyAudio::FindReport(const QString& ID) {
    for (TReportRec& rec : FList)
        if (rec.ID == ID) return &rec;
    return nullptr;
}

const TNotifyAudio::TReportRec* TNotifyAudio::FindReport(const QString& ID) const {
    for (const TReportRec& rec : FList)
        if (rec.ID == ID) return &rec;
    return nullptr;
}

// Unknown events never escalate. A cancel escalates anything that is not already cancelled.
// Otherwise levels compare by enum order: from nlOthersm, any lower level escalates; from above
// nlAlertInOtherArea, any level below nlEstShindo does.
bool TNotifyAudio::IsEscalation(const TNotifyInfo& R) const {
    const TReportRec* rec = FindReport(R.EqID);
    if (!rec) return false;
    const TNotifyLevel a = rec->Level;
    const TNotifyLevel b = R.NotifyLevel;
    // A cancel of an announced event always cuts in, a warning's announcement included: whoever
    // heard the warning must hear that it is withdrawn.
    if (b == TNotifyLevel::nlCancel) return a != TNotifyLevel::nlCancel;
    return (a == TNotifyLevel::nlOthersm && b < TNotifyLevel::nlOthersm) ||
           (a > TNotifyLevel::nlAlertInOtherArea && b < TNotifyLevel::nlEstShindo);
}

void TNotifyAudio::DoJob(const TNotifyInfo& R) {
    try {
        // Marking the event nlCancel stops IsEscalation from letting a second cancel cut in during
        // playback.
        if (R.NotifyLevel == TNotifyLevel::nlCancel) {
            // Said once per event.
            if (TReportRec* report = FindReport(R.EqID)) report->Level = TNotifyLevel::nlCancel;
            DoCancel(R);
            return;
        }
        TReportRec* report = FindReport(R.EqID);
        // A new event is always announced in full. A known event is too when its level is at or
        // below nlAlertInOtherArea and its alert intro has not played yet, or when it escalates.
        // Otherwise FNotifyEnabled is false: alert and notification items become beeps, while
        // information items still play.
        if (!report) {
            FList.push_back(TReportRec{R.EqID, R.NotifyLevel, false});
            report = &FList.back();
            FNotifyEnabled = true;
        } else if ((R.NotifyLevel <= TNotifyLevel::nlAlertInOtherArea && !report->NHKDone) ||
                   IsEscalation(R)) {
            FNotifyEnabled = true;
            report->Level = R.NotifyLevel;
        } else {
            FNotifyEnabled = false;
        }
        QString items = R.StrList;
        // The fallback list is indexed by the level's enum value minus one, so that value must be
        // 1..SlotCount.
        if (items.isEmpty()) items = FOutputString[static_cast<int>(R.NotifyLevel) - 1];
        for (const QString& name : items.split(ItemSeparator, Qt::SkipEmptyParts)) {
            // A waiting forced record, a stop or app shutdown cuts the item list short. Sounds
            // already queued stay queued.
            if (AppTerminating || FThread.Terminated() || ForcedWaiting()) break;
            RunItem(NotifyItemIndex(name), R, report);
        }
    } catch (const std::exception& e) {
        LogStep("DoJob", e);
    }
}

// Item 0 plays the alert intro at most once per event and a beep after that. Report must be
// non-null for item 0, as it always is from DoJob.
void TNotifyAudio::RunItem(int Item, const TNotifyInfo& R, TReportRec* Report) {
    switch (Item) {
    case 0:
        if (FNotifyEnabled && !Report->NHKDone) {
            DoAlert(R);
            Report->NHKDone = true;
        } else {
            DoBeep(R);
        }
        break;
    case 1:
        if (FNotifyEnabled)
            DoNotify(R);
        else
            DoBeep(R);
        break;
    default:
        SayInfoItem(Item, R);
        break;
    }
}

void TNotifyAudio::SayInfoItem(int Item, const TNotifyInfo& R) {
    switch (Item) {
    case 2:
        DoReportNo(R);
        break;
    case 3:
        DoEpicenter(R);
        break;
    case 4:
        DoMagnitude(R);
        break;
    case 5:
        DoMaxShindo(R);
        break;
    case 6:
        DoEstShindo(R);
        break;
    case 7:
        DoDepth(R);
        break;
    case 8:
        DoReachTime(R);
        break;
    case 9:
        DoStatus(R);
        break;
    case 10:
        DoUser1(R);
        break;
    case 11:
        DoUser2(R);
        break;
    default:
        break; // an unknown item says nothing
    }
}

// Test picks the item directly: 0 and 1 play the alert and the notification whatever the event
// state. Other values go to SayInfoItem, where an unknown value says nothing.
void TNotifyAudio::TestAudio(const TNotifyInfo& R) {
    try {
        switch (R.Test) {
        case 0:
            DoAlert(R);
            break;
        case 1:
            DoNotify(R);
            break;
        default:
            SayInfoItem(R.Test, R);
            break;
        }
    } catch (const std::exception& e) {
        LogStep("TestAudio", e);
    }
}

// The path is the sound folder, then the subfolder if one is given, then File. The file's
// existence is not checked here.
void TNotifyAudio::Queue(const QString& SubFolder, const QString& File, const TNotifyInfo& R,
                         TPlaybackPriority Priority) {
    auto rec = std::make_unique<TAudioRec>();
    rec->Filename = FSoundFolder + (SubFolder.isEmpty() ? QString() : SubFolder + u'/') + File;
    rec->Priority = Priority;
    rec->Volume = R.Volume;
    PushAudioRec(rec); // a refused sound is dropped
}

// The intro goes in at ppHigh. The area name and "AlarmAt" follow only for a positive area code;
// code 35 gives "AreaNames/035.mp3".
void TNotifyAudio::DoAlert(const TNotifyInfo& R) {
    try {
        Queue(QStringLiteral("Infos"), QStringLiteral("NHK+Intro.mp3"), R, TPlaybackPriority::ppHigh);
        if (R.AlertAreaCode > 0) {
            Queue(QStringLiteral("AreaNames"), Digits(R.AlertAreaCode, 3) + QStringLiteral(".mp3"), R);
            Queue(QStringLiteral("Infos"), QStringLiteral("AlarmAt.mp3"), R);
        }
    } catch (const std::exception& e) {
        LogStep("DoAlert", e);
    }
}

void TNotifyAudio::DoNotify(const TNotifyInfo& R) {
    try {
        Queue(QStringLiteral("Infos"),
              R.NotifyLevel == TNotifyLevel::nlOthersm ? QStringLiteral("Notification.mp3")
                                                       : QStringLiteral("Notification2.mp3"),
              R);
        Queue(QStringLiteral("Infos"), QStringLiteral("EEW_Intro.mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoNotify", e);
    }
}

void TNotifyAudio::DoBeep(const TNotifyInfo& R) {
    try {
        Queue(QStringLiteral("Effects"), QStringLiteral("Beep.mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoBeep", e);
    }
}

void TNotifyAudio::DoReportNo(const TNotifyInfo& R) {
    try {
        Queue(QStringLiteral("ReportNo"), QString::number(R.ReportNo) + QStringLiteral(".mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoReportNo", e);
    }
}

void TNotifyAudio::DoEpicenter(const TNotifyInfo& R) {
    try {
        Queue(QStringLiteral("Infos"), QStringLiteral("EpiCenter.mp3"), R);
        Queue(QStringLiteral("AreaNames"), Digits(R.EpicenterCode, 3) + QStringLiteral(".mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoEpicenter", e);
    }
}

// Magnitude is spoken in tenths: 6.3 becomes 63 and "63.mp3", and 0.5 becomes "05.mp3".
void TNotifyAudio::DoMagnitude(const TNotifyInfo& R) {
    try {
        const long value = std::lround(R.Magnitude * 10.0);
        Queue(QStringLiteral("Infos"), QStringLiteral("Magnitude.mp3"), R);
        Queue(QStringLiteral("DecimalNumbers"), Digits(static_cast<int>(value), 2) + QStringLiteral(".mp3"),
              R);
    } catch (const std::exception& e) {
        LogStep("DoMagnitude", e);
    }
}

void TNotifyAudio::DoMaxShindo(const TNotifyInfo& R) {
    try {
        const QString file = MaxShindoFile(R.MaxShindo);
        if (file.isEmpty()) return;
        Queue(QStringLiteral("Infos"), QStringLiteral("MaxShindo.mp3"), R);
        Queue(QStringLiteral("MaxShindo"), file + QStringLiteral(".mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoMaxShindo", e);
    }
}

// A negative estimate is clamped to "00". Above 9.9 (value over 99) nothing is said. 4.5 gives
// "45.mp3".
void TNotifyAudio::DoEstShindo(const TNotifyInfo& R) {
    try {
        const long value = std::max(0L, std::lround(R.EstShindo * 10.0));
        if (value > 99) return;
        Queue(QStringLiteral("Infos"), QStringLiteral("CP_Yoso_Shindo.mp3"), R);
        Queue(QStringLiteral("DecimalNumbers"), Digits(static_cast<int>(value), 2) + QStringLiteral(".mp3"),
              R);
    } catch (const std::exception& e) {
        LogStep("DoEstShindo", e);
    }
}

// Below 150 km the depth is rounded down to tens (87 gives "80"), and under 10 km it gives "10".
// From 150 km on, coarse bands are used.
void TNotifyAudio::DoDepth(const TNotifyInfo& R) {
    try {
        const int depth = R.Depth;
        QString file;
        if (depth >= 500)
            file = QStringLiteral("500+");
        else if (depth >= 400)
            file = QStringLiteral("400+");
        else if (depth >= 300)
            file = QStringLiteral("300+");
        else if (depth >= 200)
            file = QStringLiteral("200+");
        else if (depth >= 150)
            file = QStringLiteral("150+");
        else if (depth >= 10)
            file = QString::number(depth / 10 * 10);
        else
            file = QStringLiteral("10");
        Queue(QStringLiteral("Depth"), file + QStringLiteral(".mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoDepth", e);
    }
}

// The queued name carries the arrival time, and ConvertFilename turns such a name into the
// countdown file. Nothing is queued when ReachTime is -1 or less or the calculation failed.
void TNotifyAudio::DoReachTime(const TNotifyInfo& R) {
    try {
        if (!(R.ReachTime > -1) || R.CalcResult != TCalcResult::crOK) return;
        Queue(QStringLiteral("SecondsShorter"),
              QStringLiteral("ReachTime") + FormatDateTime(QStringLiteral("yyyymmddhhnnss"), R.ReachTime) +
                  QStringLiteral(".mp3"),
              R);
    } catch (const std::exception& e) {
        LogStep("DoReachTime", e);
    }
}

// The intensity bands are checked first, so a failed-calculation message plays only for estimates
// below 4.0.
void TNotifyAudio::DoStatus(const TNotifyInfo& R) {
    try {
        if (R.EstShindo >= 5.0f)
            Queue(QStringLiteral("Shindo"), QStringLiteral("Info_High.mp3"), R);
        else if (R.EstShindo >= 4.0f)
            Queue(QStringLiteral("Shindo"), QStringLiteral("Info_Middle.mp3"), R);
        else if (R.CalcResult == TCalcResult::crDepthNG)
            Queue(QStringLiteral("Infos"), QStringLiteral("crDepthNG.mp3"), R);
        else if (R.CalcResult == TCalcResult::crDistanceNG)
            Queue(QStringLiteral("Infos"), QStringLiteral("crDistanceNG.mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoStatus", e);
    }
}

void TNotifyAudio::DoUser1(const TNotifyInfo& R) {
    try {
        Queue(QString(), QStringLiteral("UserSound1.mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoUser1", e);
    }
}

void TNotifyAudio::DoUser2(const TNotifyInfo& R) {
    try {
        Queue(QString(), QStringLiteral("UserSound2.mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoUser2", e);
    }
}

// The cancel beep goes in at ppHigh, ahead of the "Canceled" message.
void TNotifyAudio::DoCancel(const TNotifyInfo& R) {
    try {
        Queue(QStringLiteral("Effects"), QStringLiteral("Beep.mp3"), R, TPlaybackPriority::ppHigh);
        Queue(QStringLiteral("Infos"), QStringLiteral("Canceled.mp3"), R);
    } catch (const std::exception& e) {
        LogStep("DoCancel", e);
    }
}
