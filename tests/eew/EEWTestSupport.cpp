/*
 * Implements the EEW test fixture. SetUp clears EEW and monitor state and installs a fresh option
 * store as the global Options. TearDown undoes this and also drops the result, slider-history and
 * audio queues. The Take helpers drain a shared queue into a list.
 */
#include "EEWTestSupport.h"

#include "eew/EEWState.h"

#include "core/Clock.h"
#include "monitor/MonitorShared.h"

// State is reset before the options are created, and Options points at the fixture-owned store.
void TEEWTest::SetUp() {
    TTolvoTest::SetUp();
    ResetEEWState();
    ResetMonitorState();
    FOptions = std::make_unique<TOptions>();
    Options = FOptions.get();
}

// The global is nulled right after the store is freed, and state is reset again before the queues
// are dropped.
void TEEWTest::TearDown() {
    FOptions.reset();
    Options = nullptr;
    ResetEEWState();
    ResultQueue.reset();
    SliderHistQueue.reset();
    AudioQueue.reset();
    ResetMonitorState();
    TTolvoTest::TearDown();
}

TDateTime TEEWTest::Now() const {
    return FClock->Now();
}

// Report and issue times sit at the fake clock's now and the origin 10 s earlier, so reports
// follow any AdvanceSeconds call.
std::unique_ptr<TEEWRec> TEEWTest::MakeReport(const QString& ID, int ReportNo) const {
    auto rec = std::make_unique<TEEWRec>();
    rec->Init(TAppType::apKyoshin);
    rec->DateTime = Now();
    rec->ReportID = ID;
    rec->ReportNo = ReportNo;
    rec->ReportTime = Now();
    rec->OccurTime = Now() - 10 * OneSecond;
    rec->Magnitude = 6.3f;
    rec->EpicenterCoder = 379;
    rec->EpicenterName = QStringLiteral("新潟県上中越沖");
    rec->Epicenter = TPointF{137.6f, 37.6f};
    rec->Depth = QStringLiteral("10km");
    rec->DepthInt = 10;
    rec->MaxShindo = QStringLiteral("5弱");
    rec->HypeType = QStringLiteral("eew");
    return rec;
}

// The folder prefix is stripped only when the name starts with it; other names are kept whole.
QStringList TEEWTest::TakeAudio(const QString& SoundFolder) {
    QStringList files;
    while (std::unique_ptr<TAudioRec> rec = PopThreadList(AudioQueue.get())) {
        QString name = rec->Filename;
        if (name.startsWith(SoundFolder)) name = name.mid(SoundFolder.size());
        files << (rec->Priority == TPlaybackPriority::ppHigh ? QStringLiteral("!") : QString()) + name;
    }
    return files;
}

// Pops until the queue returns null, keeping pop order.
std::vector<std::unique_ptr<TNotifyInfo>> TEEWTest::TakeNotify() {
    std::vector<std::unique_ptr<TNotifyInfo>> items;
    while (std::unique_ptr<TNotifyInfo> info = PopThreadList(NotifyQueue.get()))
        items.push_back(std::move(info));
    return items;
}

std::vector<std::unique_ptr<TListRec>> TEEWTest::TakeResults() {
    std::vector<std::unique_ptr<TListRec>> items;
    while (std::unique_ptr<TListRec> rec = PopThreadList(ResultQueue.get()))
        items.push_back(std::move(rec));
    return items;
}
