#pragma once

#include "SimClock.h"
#include "SimConfig.h"
#include "SimEEW.h"
#include "SimJma.h"
#include "SimExtraSources.h"
#include "SimGsi.h"
#include "SimModel.h"
#include "SimReplay.h"
#include "SimTwitter.h"
#include "SimVideoSite.h"
#include "SntpResponder.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// Counts of the monitor service's answers since the start.
struct TSimStats {
    std::uint64_t Requests = 0;  // image and EEW requests, HEAD included
    std::uint64_t Published = 0; // answered with the document
    std::uint64_t NotYet = 0;    // 404: not published (yet), or never (outage seconds)
    std::uint64_t Fault404 = 0;
    std::uint64_t Fault500 = 0;
    std::uint64_t Resets = 0;
    std::uint64_t Truncated = 0;
    std::uint64_t TooSmall = 0;
    std::uint64_t Slow = 0;
    std::uint64_t Trickled = 0;
    std::uint64_t Outage = 0; // 503 inside the outage window
};

// tolvo-sim: our stand-in for the strong-motion monitor service (images of every kind under the
// monitor's and the long-period monitor's paths, EEW answers, HEAD for all), an SNTP server and the
// application's home site, on one HTTP port and one UDP port.
//
// The scenario's clock starts at construction: StartTime is the service time then, truncated to the
// second. A document of second T is published from T + the publication delay; before that it is
// answered 404, as the delay probe expects.
//
// Threads: construct, Start, Stop and destroy on one thread (the main thread: construction reads the
// reference tables). Requests are answered on the HTTP library's worker threads, SNTP on a thread of
// its own. Everything else may be called from any thread.
class TSimServer final {
public:
    explicit TSimServer(TSimConfig Config);
    ~TSimServer();
    TSimServer(const TSimServer&) = delete;
    TSimServer& operator=(const TSimServer&) = delete;

    // Binds the ports and starts answering. False, with a log line, when a port cannot be bound.
    bool Start();
    // Stops answering and waits for the workers (slow answers in progress are cut short).
    void Stop();
    bool IsRunning() const { return FRunning.load(); }

    int Port() const { return FPort; }
    int NtpPort() const;
    // "http://127.0.0.1:PORT/": the base address of both monitor services and of the home site.
    QString BaseURL() const;
    TDateTime StartTime() const { return SecondTime(FStartSecond); }
    // An earthquake's origin in service time (0: the first, Config().Quake; then the further ones that
    // were valid, in their order); 0 in other scenarios and for no such earthquake.
    TDateTime OriginTime(std::size_t Quake = 0) const;
    // The earthquakes served: the first and the valid further ones; 0 outside the quake scenario.
    std::size_t QuakeCount() const { return FOriginSeconds.size(); }
    TDateTime ServiceNow() const { return FClock.ServiceNow(); }
    const TSimConfig& Config() const { return FConfig; }

    // Changes while running; any thread (SetNtpOffsetMs not while Start runs).
    void SetFaults(const TSimFaults& Faults);
    TSimFaults Faults() const;
    void SetDelayMs(int DelayMs) { FDelayMs.store(DelayMs); }
    int DelayMs() const { return FDelayMs.load(); }
    void SetNtpOffsetMs(double OffsetMs);
    TSimStats Stats() const;

    // Whether second Second is published at service time Now (delay passed, not an outage second).
    bool IsPublished(TDateTime Second, TDateTime Now) const;
    // The documents of a second, without HTTP, faults or the publication rule (tests, benchmarks).
    QByteArray ImageData(TKyoshinIndex Kind, TDateTime Second) const;
    QByteArray EEWData(TDateTime Second) const;
    // The colour-scale position of every station (SimNoValue without value) painted in that image;
    // generated kinds only (a replayed image's values are the recording's).
    std::vector<std::uint8_t> StationScales(TKyoshinIndex Kind, TDateTime Second) const;
    const TSimSeismicModel& Model() const { return *FModel; }
    // An earthquake's EEW reports (numbered as for OriginTime); nullptr outside the quake scenario.
    const TSimEEWSeries* EEWSeries(std::size_t Quake = 0) const {
        return Quake < FSeries.size() ? &FSeries[Quake] : nullptr;
    }
    // The report ID of an earthquake's EEW reports; empty outside the quake scenario.
    QString ReportID(std::size_t Quake = 0) const {
        return Quake < FReportIDs.size() ? FReportIDs[Quake] : QString();
    }
    // The Hi-net page as served at service time Now (EUC-JP).
    QByteArray HinetPage(TDateTime Now) const;
    // The SignalNow log lines of the scenario with the second each is written in.
    const std::vector<std::pair<std::int64_t, QString>>& SignalNowLines() const { return FSignalNowLines; }
    // The posting service.
    TSimTwitter& Twitter() { return *FTwitter; }
    // The video site's stand-in.
    const TSimVideoSite& VideoSite() const { return *FVideoSite; }
    // nullptr outside the replay scenario.
    const TSimReplay* Replay() const { return FReplay.get(); }
    // The JMA documents served; nullptr when there are none.
    const TSimJma* Jma() const { return FJma.get(); }
    // Requests for the JMA lists answered 200 and 304, and detail documents served.
    std::uint64_t JmaListServed() const { return FJmaListServed.load(); }
    std::uint64_t JmaListNotModified() const { return FJmaListNotModified.load(); }
    std::uint64_t JmaDetailsServed() const { return FJmaDetailsServed.load(); }

private:
    enum class TFault : std::uint8_t { fNone, f404, f500, fReset, fTruncated, fTooSmall };

    void Log(const QString& Line) const;
    void InstallRoutes();
    void HandleImage(const httplib::Request& Req, httplib::Response& Res);
    void HandleEEW(const httplib::Request& Req, httplib::Response& Res);
    void HandleSite(const httplib::Request& Req, httplib::Response& Res);
    // The address a client reached the site by (its Host header when that is a plain host and port),
    // else BaseURL.
    QString SiteBaseURL(const std::string& HostHeader) const;
    void HandleJmaList(const httplib::Request& Req, httplib::Response& Res, bool Tsunami);
    void HandleJmaDetail(const httplib::Request& Req, httplib::Response& Res, bool Tsunami);
    void MakeJma();
    void HandleHinet(const httplib::Request& Req, httplib::Response& Res);
    // The Hi-net events and the SignalNow log lines of the earthquakes (after MakeSeries).
    void MakeExtraSources();
    // Appends the SignalNow lines to the log as their seconds come; until the server stops.
    void WriteSignalNowLog();
    // The common path of every monitor document: outage, faults, publication, body faults.
    void ServeMonitor(const httplib::Request& Req, httplib::Response& Res, std::int64_t Second, bool IsImage,
                      TKyoshinIndex Kind);
    void DrawFault(const TSimFaults& Faults, TFault& Fault, bool& Slow, bool& Trickle);
    bool InOutage(TDateTime Time, const TSimFaults& Faults) const;
    // Whether Time lies Start to Start + Length seconds after the start.
    bool InWindow(TDateTime Time, double Start, double Length) const;
    // Waits Ms milliseconds of real time; false when the server stops meanwhile.
    bool WaitMs(int Ms);

    double SinceOrigin(std::int64_t Second, std::size_t Quake) const;
    std::vector<double> SinceOrigins(std::int64_t Second) const;
    // The second in which something AfterOrigin scenario seconds after an earthquake's origin happens.
    std::int64_t ServedSecond(std::size_t Quake, double AfterOrigin) const;
    void MakeSeries();
    std::int64_t RecordedSecond(std::int64_t Second) const;
    QByteArray MakeImage(TKyoshinIndex Kind, std::int64_t Second) const;
    QByteArray MakeEEW(std::int64_t Second) const;
    std::shared_ptr<const QByteArray> CachedImage(TKyoshinIndex Kind, std::int64_t Second) const;

    TSimConfig FConfig;
    TSimClock FClock;
    std::int64_t FStartSecond = 0;
    std::vector<std::int64_t> FOriginSeconds; // per earthquake
    QString FSiteDir;
    std::vector<TPoint> FScanPoints;
    std::unique_ptr<TSimSeismicModel> FModel;
    std::vector<TSimEEWSeries> FSeries; // per earthquake
    std::vector<QString> FReportIDs;    // per earthquake
    std::unique_ptr<TSimReplay> FReplay;
    std::unique_ptr<TSimJma> FJma;
    std::atomic<std::uint64_t> FJmaListServed{0}, FJmaListNotModified{0}, FJmaDetailsServed{0};
    // Hi-net: each earthquake as the page shows it, from the service time beside it; in origin order.
    std::vector<std::pair<TDateTime, TSimHinetEvent>> FHinetEvents;
    // SignalNow: the log lines with the second each is written in, in that order.
    std::vector<std::pair<std::int64_t, QString>> FSignalNowLines;
    std::thread FSignalNowThread;

    std::atomic<int> FDelayMs;
    std::atomic<double> FNtpOffsetMs;
    mutable std::mutex FFaultsLock; // guards FFaults and FRandom
    TSimFaults FFaults;
    std::mt19937_64 FRandom;

    mutable std::mutex FCacheLock; // guards FCache and FCacheOrder
    mutable std::map<std::pair<int, std::int64_t>, std::shared_ptr<const QByteArray>> FCache;
    mutable std::deque<std::pair<int, std::int64_t>> FCacheOrder;

    struct TCounters {
        std::atomic<std::uint64_t> Requests{0}, Published{0}, NotYet{0}, Fault404{0}, Fault500{0}, Resets{0},
            Truncated{0}, TooSmall{0}, Slow{0}, Trickled{0}, Outage{0};
    } FCounters;

    std::mutex FStopLock; // guards FStopping for FStopWake
    std::condition_variable FStopWake;
    bool FStopping = false;
    std::atomic<bool> FRunning{false};
    std::unique_ptr<httplib::Server> FHttp;
    std::thread FHttpThread;
    int FPort = 0;
    std::unique_ptr<TSntpResponder> FSntp;
    std::unique_ptr<TSimTwitter> FTwitter;
    std::unique_ptr<TSimVideoSite> FVideoSite;
    std::unique_ptr<TSimGsi> FGsi;
};
