#pragma once

#include "core/CommonClasses.h"
#include "core/SharedQueues.h"
#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QString>

#include <functional>
#include <memory>

// The Hi-net poller: reads the Hi-net page that shows the latest automatically determined
// hypocentre and leaves a history mark on the time slider for each new event.

// What one page says. Pure data.
struct THinetPage {
    QString Region;    // 震源地
    QString OccurText; // 震源時, as it stands on the page (blanks around it removed)
    QString Latitude;  // 震央緯度 without its "N"
    QString Longitude; // 震央経度 without its "E"
    QString Depth;     // 震源深さ, with its unit as on the page
    QString Magnitude; // マグニチュード
};

// The fields of a page; false for a page without "震源地". Tolerant of the markup around the labels
// and values: a value is the text of the first cell of class td3 after its label, tags inside it
// dropped and blanks trimmed; a missing label or cell gives an empty value. Pure function, any thread.
bool ParseHinetPage(const QString& Page, THinetPage& Result);

// The origin time "yyyy/mm/dd hh:nn:ss" with optional hundredths (".45" = 450 ms); 0 when it does not
// convert. Pure function.
TDateTime HinetOriginTime(const QString& Text);

// The mark of a new event and its Hinet.log line.
struct THinetMark {
    std::unique_ptr<TSliderHistRec>
        Mark; // null when the position does not convert (the event counts as seen)
    QString LogLine;
};

// One page against the origin time of the last event seen (LastOccur, updated for a new event).
// False when the page names no event or the same one as before. Pure apart from logging.
bool HinetMarkOfPage(const QString& Page, QString& LastOccur, THinetMark& Result);

// The poller's settings (EqHist options), read on the main thread.
struct THinetSettings {
    int AccessInterval = 60000;      // ms, normal
    int AccessIntervalShort = 15000; // ms, while an event is in progress
    QString URL;
    bool WriteLog = false; // DebugMode or Twitter.PostAnimatedGif
    // Main thread: the option store's values (the defaults above without one).
    static THinetSettings FromOptions();
};

// The poller thread. Create, Start and destroy on the main thread.
class THinetAccess final {
public:
    // Fetch gives the page text of a URL (EUC-JP decoded); by default GetDataFromSiteNormal.
    // Settings is called before every access on the main thread; by default FromOptions.
    explicit THinetAccess(std::function<QString(const QString& URL)> Fetch = {},
                          std::function<THinetSettings()> Settings = {});
    ~THinetAccess();
    THinetAccess(const THinetAccess&) = delete;
    THinetAccess& operator=(const THinetAccess&) = delete;

    void Start();
    void Stop();

    // One turn of the loop: an access when due, then the switch between the normal and the short
    // interval by ActiveEvents. The loop's thread (tests call it directly with a fake clock).
    void Turn();
    // One poll of the page.
    void DoAccess();

    bool EqMode() const { return FEqMode; }
    const QString& OccurDateTime() const { return FOccurDateTime; }
    TDateTime TimerEnd() const { return FTimer.EndTime(); }

private:
    void Execute();
    void ReadSettings();

    std::function<QString(const QString&)> FFetch;
    std::function<THinetSettings()> FSettingsSource;
    QString FOccurDateTime; // loop thread
    TTimerEx FTimer{60000}; // loop thread
    bool FAccessNow = true;
    bool FEqMode = false;
    THinetSettings FSettings; // loop thread; copied on the main thread
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
};
