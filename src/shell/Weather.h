#pragma once

#include "core/Types.h"
#include "core/WorkerThread.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// One reading of the weather page for the user's place.
struct TWeatherReading {
    QString Time;        // the hour of the reading
    QString IconURL;     // empty when the page's icon address is not taken
    QString IconInfo;    // the icon's description ("晴れ" …), empty when unknown
    QString Rain;        // mm
    QString Temperature; // °C
    QString Wind;        // m/s
    QString WindDir;     // "北北西" …, or the icon's last two letters
    // Whether the three values the box needs were found.
    bool Complete() const { return !Rain.isEmpty() && !Temperature.isEmpty() && !Wind.isEmpty(); }
};

// The description of a weather icon file ("100.png" -> "晴れ"); empty for a name not in the table.
QString WeatherIconInfo(const QString& FileName);
// The wind direction of index 0..16 ("北" … "北北西", "北"); empty outside.
QString WindDirectionName(int Index);
// The weather page's address: Template with every "$Lat$" and "$Lon$" (any case) replaced by the
// place, with 4 decimals.
QString WeatherURLFor(const QString& Template, double Latitude, double Longitude);
// Reads the page forward marker after marker (the onebox layout). The icon address is taken when it
// is an https address of a PNG, or a PNG on the page's own site (PageURL's scheme and host).
TWeatherReading ParseWeatherPage(const QString& Page, const QString& PageURL = {});

// The weather box of the main window and the options it is built from. Main thread.
class TWeatherHost {
public:
    virtual ~TWeatherHost() = default;
    // NonUI.WeatherURL for UserLocation.
    virtual QString WeatherURL() = 0;
    virtual void ShowWeather(const TWeatherReading& Reading, const QImage& Icon) = 0;
};

// Fetches the weather page for the user's place: at once, then every 15 minutes after a success or
// 60 s after a failure. Threads: construct, Start and destroy on the main thread; attempts run on the
// worker's thread and reach the host through the main thread (blocking). Attempt may also be called on
// the main thread (tests).
class TGetWeather final {
public:
    using TFetchText = std::function<QString(const QString& URL)>;
    using TFetchBytes = std::function<std::unique_ptr<QByteArray>(const QString& URL)>;

    explicit TGetWeather(TWeatherHost& Host, TFetchText FetchText = {}, TFetchBytes FetchBytes = {});
    ~TGetWeather();
    TGetWeather(const TGetWeather&) = delete;
    TGetWeather& operator=(const TGetWeather&) = delete;

    void Start();
    // One attempt; true when the box was filled. Sets the next attempt's time.
    bool GetAndSetWeather();
    TDateTime NextTime() const { return FNextTime; }
    int AccessCount() const { return FAccessCount; }
    int SuccessCount() const { return FSuccessCount; }

private:
    void Execute();
    bool Attempt();

    TWeatherHost& FHost;
    TFetchText FFetchText;
    TFetchBytes FFetchBytes;
    std::atomic<TDateTime> FNextTime{0};
    std::atomic<int> FAccessCount{0};
    std::atomic<int> FSuccessCount{0};
    TWakeSignal FSignal;
    TWorkerThread FThread{FSignal};
};

// Process-wide counts for the debug window: weather attempts and successes. Any thread.
extern std::atomic<std::int64_t> WeatherAttempts;
extern std::atomic<std::int64_t> WeatherSuccesses;
