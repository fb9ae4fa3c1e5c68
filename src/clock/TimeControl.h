#pragma once

#include "clock/StopSignal.h"
#include "core/Types.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

class THTTPClient;

// What one delay measurement needs.
struct TProbeSettings {
    // The monitor image URL of image kind 0 with "(date)" and "(datetime)" left to fill.
    QString BaseURL;
    int MinTimeSpanMs = 1200;
    int TimeOutMs = 2000;
    QString UserAgent;
};

// KyoshinAccess.ImageFile with "(BaseURL)" and the image kind filled in: the probe template.
QString MonitorProbeTemplate(const QString& ImageFile, const QString& BaseURL);
// The URL of second T: "(date)" becomes yyyymmdd, "(datetime)" yyyymmddhhnnss.
QString MonitorProbeURL(const QString& Template, TDateTime T);
// The publishing rule: a measured delay between 0.5 s and MinTimeSpan becomes MinTimeSpan (a
// request sooner than that gains nothing), one above 4 s is not believed and becomes 1.5 s,
// anything else stays. All values are TDateTime spans.
TDateTime PublishedDelay(TDateTime Differ, TDateTime MinTimeSpan);

// The publication-delay thread: after every SNTP exchange (NTPDone) it measures how long the monitor
// service takes to publish the image of a second, by HEAD probes, and publishes it as MonitorDelay.
// Created suspended, started by Start, stopped and joined by the destructor.
class TTimeControl final {
public:
    // Main thread: the template from KyoshinAccess; the other settings are read from the options
    // on the main thread before every measurement.
    TTimeControl();
    // Any thread: fixed settings, no option store (tolvo-cli, tests).
    explicit TTimeControl(const TProbeSettings& Fixed);
    // Stops the thread and waits for it.
    ~TTimeControl();
    TTimeControl(const TTimeControl&) = delete;
    TTimeControl& operator=(const TTimeControl&) = delete;

    // Main thread.
    void Start();
    // Any thread, never blocks: a running measurement ends at its next wait.
    void Terminate();

    // The thread (or the caller while not started): one measurement; on success FDiffer is
    // published. False when it failed (the caller then resets the delay). Blocks for the whole
    // measurement, a few seconds.
    bool DoNow();
    // FDiffer := 4 s and publish it.
    void ResetDelay();

    // The pause between probes; 100 ms. Tests that move a fake clock per probe shorten it.
    void SetProbePause(std::chrono::milliseconds Pause) { FProbePause = Pause; }

    const QString& BaseURL() const { return FBaseURL; }
    // The delay last published (after the publishing rule) or reset to; a TDateTime span.
    TDateTime Differ() const { return FDiffer; }
    int Count() const { return FCount; }

    // Measurements run only while on.
    std::atomic<bool> Enabled{true};

private:
    void Execute();
    // False when the settings cannot be had (closing, no option store).
    bool ReadSettings(TProbeSettings& Settings);
    bool Probe(THTTPClient& Client, TDateTime T);
    // False when the thread was asked to stop meanwhile.
    bool Pause();
    bool Stopping() const;
    bool Measure(THTTPClient& Client);
    void Publish();

    TDateTime FDiffer = 0;
    QString FBaseURL;
    int FCount = 0;
    TDateTime FMinTimeSpan = 1200 * OneMillisecond;
    std::optional<TProbeSettings> FFixed;
    std::chrono::milliseconds FProbePause{100};
    TStopSignal FStop;
    std::thread FThread;
};
