#include "NTPClient.h"

#include "clock/ClockHost.h"
#include "clock/ClockState.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/WorkerThread.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include <pthread.h>

namespace {

// The local clock behind NowJST. ClockBias is written by the clock thread only, so on that thread
// this is exact.
TDateTime LocalNow() {
    return NowJST() - ClockBias.load();
}

} // namespace

bool ClockWarningFor(TDateTime Offset) {
    constexpr long long MsPerDay = 86400000;
    const long long ms = std::llround(std::fabs(Offset) * MsPerDay) % MsPerDay;
    return (ms / 1000) % 60 >= 3;
}

TNTPClient::TNTPClient(TClockHost* Host)
    : FHost(Host)
    , FHostRef(std::make_shared<TClockHost*>(Host)) {
    const TDateTime now = LocalNow();
    FNextTime = now;
    FCount = 0;
    FErrorNext = false;
    ScheduleNext();
}

TNTPClient::~TNTPClient() {
    Terminate();
    if (FThread.joinable()) FThread.join();
    *FHostRef = nullptr;
}

void TNTPClient::Start() {
    if (FThread.joinable() || FStop.Stopped()) return;
    FThread = std::thread([this] { Execute(); });
    pthread_setname_np(FThread.native_handle(), "NTPClient");
}

void TNTPClient::Terminate() {
    FStop.Stop();
}

void TNTPClient::Execute() {
    while (!FStop.Stopped() && !AppTerminating) {
        try {
            if (LocalNow() >= FNextTime) {
                DoNow();
                ScheduleNext();
            }
            ShowClock();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TNTPClient.Execute"), QString::fromUtf8(e.what()));
        }
        FStop.WaitFor(UntilNextSecond());
    }
}

void TNTPClient::ScheduleNext() {
    const TDateTime now = LocalNow();
    if (FErrorNext) {
        FErrorNext = false;
        FNextTime = now + ErrorInterval * OneSecond;
        FCount = 1;
    } else {
        const int index = FCount >= 0 && FCount < int(Intervals.size()) ? FCount : int(Intervals.size()) - 1;
        FNextTime = now + Intervals[index] * OneSecond;
    }
    ++FCount;
}

void TNTPClient::DoNow() {
    try {
        TSNTPSettings settings;
        bool haveOptions = false;
        const bool ran = SyncToMainThread([&] {
            if (!Options) return;
            const TOptionsNetAccess& net = *Options->FOptionsNetAccess;
            settings.Host = net.NTPServerURL();
            settings.Port = net.NTPPort();
            settings.ReceiveTimeOutMs = net.TimeControlTimeOut();
            haveOptions = true;
        });
        if (!ran) {
            // Refused only while closing (or with no application object at all).
            if (!AppTerminating) throw std::runtime_error("the main thread cannot be reached");
            return;
        }
        if (!haveOptions) throw std::runtime_error("no option store");

        const TSNTPResult answer =
            SNTPExchange(settings, {}, [this] { return FStop.Stopped() || AppTerminating; });
        if (FStop.Stopped() || AppTerminating) return;
        // Without an answer the last measured offset stays: forgetting it would undo a correction
        // that is still right, and would silence the warning of a clock that is still off.
        if (answer.Valid)
            FOffset = answer.Offset;
        else
            AddLog(TLogType::ltNetError, QStringLiteral("TNTPClient.DoNow"), answer.Error);

        // The clock source already gives Japan time whatever the computer's zone; only its error is
        // corrected.
        ClockBias = FOffset;

        if (AppReady && !AppTerminating) {
            LastNTPTime = NowJST();
            ++NTPAccessCount;
            CheckClock();
        }
        SetNTPDone();
    } catch (const std::exception& e) {
        AddLog(TLogType::ltNetError, QStringLiteral("TNTPClient.DoNow"), QString::fromUtf8(e.what()));
    }
}

void TNTPClient::CheckClock() {
    const bool off = ClockWarningFor(FOffset);
    if (off) FErrorNext = true;
    if (!FHost) return;
    SyncToMainThread([&] {
        if (off)
            FHost->SetWarnLabel(ClockWarningText, ClockWarningHint);
        else
            FHost->SetWarnLabel(QString(), QString());
    });
}

void TNTPClient::ShowClock() {
    if (!FHost) return;
    const QString text = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), NowJST());
    // The main thread is disturbed only when the shown second changes.
    if (text == FShownClock) return;
    // Without waiting: the clock thread has nothing to do until the next second. The window may be
    // gone by the time the call runs; the destructor (on the main thread, as the call) says so.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || AppTerminating) return;
    if (QueueCall(app, [host = FHostRef, text] {
            if (*host) (*host)->SetDateTimeLabel(text);
        }))
        FShownClock = text;
}

std::chrono::milliseconds TNTPClient::UntilNextSecond() {
    // Just after the next second begins, so the display turns over with it; at most a second, so
    // that the first exchange and a stop are never late.
    const long long ms = std::llround(NowJST() * 86400000.0) % 1000;
    const double realMs = (1000 - ms + 5) / MonitorClockRate();
    return std::chrono::milliseconds(std::clamp(std::llround(realMs), 1LL, 1000LL));
}
