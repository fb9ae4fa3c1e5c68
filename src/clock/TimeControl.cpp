/*
 * Measures, on its own thread, how late the monitor service publishes the image of each second,
 * and publishes that delay as MonitorDelay. Execute sleeps until the clock thread sets NTPDone.
 * DoNow then reads the settings (the fixed ones, or the options on the main thread), builds an
 * HTTP client and hands it to Measure. Measure finds the first unpublished second with HEAD probes
 * and times when a later one appears. Every wait goes through FStop, so Terminate ends a
 * measurement at its next pause; a failed measurement makes Execute restore the default delay, and
 * every published value passes through PublishedDelay.
 */
#include "TimeControl.h"

#include "clock/ClockState.h"
#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/WorkerThread.h"

#include <cmath>
#include <exception>
#include <memory>

#include <pthread.h>

namespace {

// The coarse and fine searches look this far back and ahead of now.
constexpr int SearchSpan = 16;
// The exact wait gives up after this many missing answers (about 10 s).
constexpr int MaxWaitFailures = 100;

// Rounds the day fraction to whole milliseconds, then floors to seconds since the TDateTime epoch,
// also below zero: 1.5 s gives 1, while -1.5 s (ms = -1500) gives -((1500 + 999) / 1000) = -2.
long long WholeSecond(TDateTime T) {
    const long long ms = std::llround(T * 86400000.0);
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

TDateTime AtSecond(long long Second) {
    return static_cast<TDateTime>(Second) / 86400.0;
}

void Debug(const QString& Message) {
    if (DebugMode) AddLog(TLogType::ltDebug, QStringLiteral("TTimeControl.DoNow"), Message);
}

} // namespace

QString MonitorProbeTemplate(const QString& ImageFile, const QString& BaseURL) {
    // Image kind 0, acmap_s: published every second like every other kind.
    QString url = ImageFile;
    return url.replace(QStringLiteral("(BaseURL)"), BaseURL)
        .replace(QStringLiteral("[KyoshinType]"), QStringLiteral("acmap_s"));
}

QString MonitorProbeURL(const QString& Template, TDateTime T) {
    QString url = Template;
    return url.replace(QStringLiteral("(date)"), FormatDateTime(QStringLiteral("yyyymmdd"), T))
        .replace(QStringLiteral("(datetime)"), FormatDateTime(QStringLiteral("yyyymmddhhnnss"), T));
}

// The MinTimeSpan rule is tried before the 4 s rule. With MinTimeSpan 1.2 s: 0.8 s becomes 1.2 s,
// 0.3 s and 2 s stay as they are, and 5 s becomes 1.5 s.
TDateTime PublishedDelay(TDateTime Differ, TDateTime MinTimeSpan) {
    if (MinTimeSpan > Differ && Differ > 0.5 * OneSecond) return MinTimeSpan;
    if (Differ > 4 * OneSecond) return 1.5 * OneSecond;
    return Differ;
}

TTimeControl::TTimeControl() {
    if (Options) {
        const TOptionsKyoshinAccess& access = *Options->FOptionsKyoshinAccess;
        FBaseURL = MonitorProbeTemplate(access.ImageFile(), access.MonitorBaseURL());
    }
    Enabled = true;
    FCount = 0;
}

TTimeControl::TTimeControl(const TProbeSettings& Fixed)
    : FBaseURL(Fixed.BaseURL)
    , FFixed(Fixed) {
    Enabled = true;
    FCount = 0;
}

// Terminate comes first so Execute leaves its wait; the join follows because the thread uses this
// object's members until it returns.
TTimeControl::~TTimeControl() {
    Terminate();
    if (FThread.joinable()) FThread.join();
}

void TTimeControl::Start() {
    // A thread starts at most once and never after Terminate, since nothing clears the stop flag
    // once it is set.
    if (FThread.joinable() || FStop.Stopped()) return;
    FThread = std::thread([this] { Execute(); });
    pthread_setname_np(FThread.native_handle(), "TimeControl");
}

void TTimeControl::Terminate() {
    FStop.Stop();
    // Without this wake, Execute would sleep in WaitForNTPDone until IdleSafetyWait before it saw
    // the stop.
    WakeNTPDoneWaiters();
}

bool TTimeControl::Stopping() const {
    return FStop.Stopped() || AppTerminating;
}

void TTimeControl::Execute() {
    // Publishes the default delay before any measurement, so MonitorDelay is set from the start.
    ResetDelay();
    while (!Stopping()) {
        // Woken by the clock thread's SetNTPDone and by Terminate.
        WaitForNTPDone(std::chrono::steady_clock::now() + IdleSafetyWait, [this] { return Stopping(); });
        if (Stopping()) break;
        // A wait that timed out without NTPDone just waits again.
        if (!NTPDone) continue;
        if (!Enabled) {
            // NTPDone stays set while disabled, so the pending measurement runs as soon as Enabled
            // is on again.
            FStop.WaitFor(std::chrono::milliseconds(10));
            continue;
        }
        try {
            if (!DoNow()) ResetDelay();
            // Cleared after a success and after a failure alike, so each SNTP exchange triggers
            // one measurement.
            NTPDone = false;
        } catch (const std::exception& e) {
            // NTPDone stays set: the next pass tries again.
            AddErrorLog(QStringLiteral("TTimeControl.Execute"), QString::fromUtf8(e.what()));
            FStop.WaitFor(std::chrono::milliseconds(10));
        }
    }
}

void TTimeControl::ResetDelay() {
    FDiffer = DefaultMonitorDelay;
    Publish();
}

void TTimeControl::Publish() {
    FDiffer = PublishedDelay(FDiffer, FMinTimeSpan);
    MonitorDelay = FDiffer;
}

bool TTimeControl::ReadSettings(TProbeSettings& Settings) {
    // Fixed settings need no main thread and no option store.
    if (FFixed) {
        Settings = *FFixed;
        return true;
    }
    bool haveOptions = false;
    const bool ran = SyncToMainThread([&] {
        if (!Options) return;
        Settings.BaseURL = FBaseURL;
        Settings.TimeOutMs = Options->FOptionsNetAccess->TimeControlTimeOut();
        Settings.UserAgent = Options->FOptionsNetAccess->UserAgent();
        Settings.MinTimeSpanMs = Options->FOptionsKyoshinBasic->MinTimeSpan();
        haveOptions = true;
    });
    // A main-thread call that did not run fails without a log line; one that ran but found no
    // Options is logged.
    if (ran && !haveOptions)
        AddErrorLog(QStringLiteral("TTimeControl.DoNow"), QStringLiteral("no option store"));
    return ran && haveOptions;
}

bool TTimeControl::DoNow() {
    bool ok = false;
    std::unique_ptr<THTTPClient> client;
    try {
        TProbeSettings settings;
        if (ReadSettings(settings)) {
            // Taken on every measurement, so a changed MinTimeSpan option reaches the publishing
            // rule applied by Publish.
            FMinTimeSpan = settings.MinTimeSpanMs * OneMillisecond;
            THttpSettings http = HttpSettings();
            http.TimeOutMs = settings.TimeOutMs;
            http.UserAgent = settings.UserAgent;
            client = std::make_unique<THTTPClient>(http);
            // Asks caches on the way not to answer a probe from a stored copy, so each probe
            // reflects what the server has now.
            client->SetHeader("Pragma", "no-cache");
            if (FBaseURL.isEmpty())
                AddErrorLog(QStringLiteral("TTimeControl.DoNow"), QStringLiteral("no image URL"));
            else
                ok = Measure(*client);
        }
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TTimeControl.DoNow"), QString::fromUtf8(e.what()));
        ok = false;
    }
    client.reset();
    // Counts attempts, the failed ones included.
    ++FCount;
    return ok;
}

bool TTimeControl::Probe(THTTPClient& Client, TDateTime T) {
    try {
        // Only status 200 counts as published; any other status, a time-out or an exception reads
        // as not there yet.
        return Client.Head(MonitorProbeURL(FBaseURL, T)).StatusCode == 200;
    } catch (...) {
        return false;
    }
}

bool TTimeControl::Pause() {
    if (Stopping()) return false;
    // True only when the whole pause passed without a stop and the application is not closing.
    return FStop.WaitFor(FProbePause) && !AppTerminating;
}

bool TTimeControl::Measure(THTTPClient& Client) {
    const TDateTime now = NowJST();
    // The searches cover now - 16 s to now + 16 s on the local clock. If every probed second in
    // that window is already published, findMissing returns false and the measurement fails.
    const TDateTime limit = now + SearchSpan * OneSecond;
    // Even seconds only: the searches step by 4 and 2 s from here.
    long long second = WholeSecond(now - SearchSpan * OneSecond);
    if (second % 2 != 0) --second;

    // Walks forward by Step seconds until a second is not published yet (true) or the limit is
    // passed or a stop is requested (false).
    const auto findMissing = [&](int Step) {
        while (AtSecond(second) <= limit) {
            // Any failed probe counts as missing, so a network error also ends the search at that
            // second.
            if (!Probe(Client, AtSecond(second))) return true;
            if (!Pause()) return false;
            second += Step;
        }
        Debug(QStringLiteral("every second up to %1 s ahead is published").arg(SearchSpan));
        return false;
    };
    if (!findMissing(4)) return false;
    // The coarse walk found S missing after S - 4 was published. The fine walk restarts at S - 6
    // and steps by 2; for example, S - 6 and S - 4 published and S - 2 missing stops at S - 2.
    second -= 6;
    if (!findMissing(2)) return false;

    // Wait for the next even second after the first missing one and time its appearance.
    second += 2;
    // The target lies 2 s after the first missing second, so probing starts before its image can
    // exist, and the moment of its first 200 can be timed.
    const TDateTime target = AtSecond(second);
    TDateTime start = NowJST();
    int failures = 0;
    while (!Probe(Client, target)) {
        // The 101st failure ends the wait; with the 100 ms pause, that is about 10 s plus the
        // probe times.
        if (++failures > MaxWaitFailures) break;
        if (!Pause()) return false;
        // Taken just before the next probe, so after the loop start is when the successful probe
        // was sent. A target of 12:00:10 first answered by a probe sent at 12:00:11.3 gives 1.3 s.
        start = NowJST();
    }
    // With no failed probe, start predates the image's appearance and measures nothing.
    if (failures == 0) {
        Debug(QStringLiteral("the awaited second was already published"));
        return false;
    }
    // A second that never came measures nothing: a service that is down or has stalled must not
    // leave a made-up delay behind.
    if (failures > MaxWaitFailures) {
        AddLog(TLogType::ltNetError, QStringLiteral("TTimeControl.DoNow"),
               QStringLiteral("no image of %1 after %2 probes")
                   .arg(FormatDateTime(QStringLiteral("hh:nn:ss"), target))
                   .arg(failures));
        return false;
    }
    // Publish then bounds this raw delay by PublishedDelay.
    FDiffer = start - target;
    Publish();
    return true;
}
