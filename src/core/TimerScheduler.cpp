#include "TimerScheduler.h"

#include "Clock.h"
#include "DateTimeUtils.h"
#include "Log.h"

#include <algorithm>
#include <exception>

namespace {

QString ExceptionText(const std::exception& e) { return QString::fromUtf8(e.what()); }

} // namespace

TTimerScheduler::TTimerScheduler(QObject* Parent)
    : QObject(Parent)
{
    FTimer.setInterval(TickInterval);
    connect(&FTimer, &QTimer::timeout, this, &TTimerScheduler::Tick);
}

TTimerScheduler::~TTimerScheduler() = default;

int TTimerScheduler::AddTimerEvent(std::unique_ptr<TTimerRec> Rec)
{
    if (!Rec)
        return -1;
    const int index = FTimerIndex++;
    try {
        Rec->Index = index;
        Rec->NextTime = IncMilliSecond(NowJST(), Rec->Interval);
        FTimerEventList.push_back(std::move(Rec));
        if (!FTimer.isActive())
            FTimer.start();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.AddTimerEvent"), ExceptionText(e));
    }
    return index;
}

std::ptrdiff_t TTimerScheduler::Find(int Index, bool FromEnd) const
{
    const auto matches = [Index](const std::unique_ptr<TTimerRec>& r) { return r->Index == Index; };
    if (FromEnd) {
        const auto it = std::find_if(FTimerEventList.rbegin(), FTimerEventList.rend(), matches);
        return it == FTimerEventList.rend() ? -1 : std::distance(it, FTimerEventList.rend()) - 1;
    }
    const auto it = std::find_if(FTimerEventList.begin(), FTimerEventList.end(), matches);
    return it == FTimerEventList.end() ? -1 : std::distance(FTimerEventList.begin(), it);
}

void TTimerScheduler::ResetTimerEvent(int Index)
{
    FTimer.stop();
    try {
        const std::ptrdiff_t pos = Find(Index, false);
        if (pos >= 0)
            FTimerEventList[pos]->NextTime = IncMilliSecond(NowJST(), FTimerEventList[pos]->Interval);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.ResetTimerEvent"), ExceptionText(e));
    }
    // Runs again in every case; the next tick switches it off when nothing is left.
    FTimer.start();
}

void TTimerScheduler::DeleteTimerEvent(int Index)
{
    FTimer.stop();
    try {
        const std::ptrdiff_t pos = Find(Index, true);
        if (pos >= 0)
            FTimerEventList.erase(FTimerEventList.begin() + pos);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TMainForm.DeleteTimerEvent"), ExceptionText(e));
    }
    if (!FTimerEventList.empty())
        FTimer.start();
}

void TTimerScheduler::Clear()
{
    FTimer.stop();
    FTimerEventList.clear();
}

void TTimerScheduler::Stop()
{
    FTimer.stop();
}

void TTimerScheduler::Tick()
{
    FTimer.stop();
    if (FTimerEventList.empty())
        return;

    // Newest first, as the list is walked from its end. Callbacks may add or delete events, so each
    // due event is looked up again by identity before and after its call.
    // Half a millisecond of slack absorbs the rounding of day fractions, so an event due exactly
    // at a tick is not pushed to the next one.
    const TDateTime now = NowJST() + 0.5 * OneMillisecond;
    std::vector<int> due;
    for (auto it = FTimerEventList.rbegin(); it != FTimerEventList.rend(); ++it)
        if (now >= (*it)->NextTime)
            due.push_back((*it)->Index);

    for (const int index : due) {
        std::ptrdiff_t pos = Find(index, true);
        if (pos < 0)
            continue;
        // A copy, so a callback that deletes its own event does not destroy the running function.
        const TTimerRecEvent notify = FTimerEventList[pos]->OnNotify;
        bool done = false;
        bool failed = false;
        try {
            if (notify)
                notify(nullptr, done);
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TMainForm.TimerCtrlTimer"), ExceptionText(e));
            failed = true;
        } catch (...) {
            AddErrorLog(QStringLiteral("TMainForm.TimerCtrlTimer"), QStringLiteral("unknown exception"));
            failed = true;
        }
        pos = Find(index, true);
        if (pos >= 0) {
            TTimerRec& rec = *FTimerEventList[pos];
            // An event that threw counts as called: a once-event that always throws must not be
            // called (and logged) every tick forever.
            if (done || rec.TimerType == TTimerType::ttOnce)
                FTimerEventList.erase(FTimerEventList.begin() + pos);
            else
                rec.NextTime = IncMilliSecond(NowJST(), rec.Interval);
        }
        // A failure ends this walk; the other due events are called on the next tick.
        if (failed)
            break;
    }

    if (!FTimerEventList.empty())
        FTimer.start();
}
