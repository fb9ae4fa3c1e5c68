/*
 * Runs an HTTP server that imitates the monitor service (per-second images and EEW JSON), the JMA
 * quake and tsunami lists, the home site, a weather page, a Hi-net page and related services, and
 * can append a SignalNow-style log. The constructor builds everything that does not change: the
 * seismic model, each event's EEW series and report IDs, the replay index and the JMA data. Start
 * installs the routes, binds, and starts the listening thread, the optional log writer and the
 * optional SNTP responder. Stop sets FStopping under FStopLock and wakes FStopWake, which ends
 * every WaitMs, and then joins the threads. Each monitor request goes through ServeMonitor: an
 * outage check, a failure draw, the publication delay, a body from the image cache or MakeEEW, and
 * then a content provider that can hold back, trickle or cut the body.
 */
#include "SimServer.h"

#include "MonitorImage.h"
#include "SimWeather.h"
#include "SimGsi.h"

#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/Log.h"
#include "core/ReferenceData.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>

#ifndef TOLVO_SIM_SITE_DIR
// With no path compiled in, DefaultSiteDir returns an empty string when no installed site is
// found.
#define TOLVO_SIM_SITE_DIR ""
#endif
#ifndef TOLVO_SIM_SITE_BUNDLE_DIR
#define TOLVO_SIM_SITE_BUNDLE_DIR ""
#endif

namespace {

// An installed simulator serves the site installed beside its bin/; one in the build tree the
// repository's copy.
QString DefaultSiteDir() {
    // applicationDirPath needs a QCoreApplication; without one, only the compiled-in path is used.
    if (QCoreApplication::instance()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tolvo/site/tolvo");
        if (QFileInfo(installed).isDir()) return QDir::cleanPath(installed);
    }
    return QString::fromUtf8(TOLVO_SIM_SITE_DIR);
}

// What the build bundles into the home site (Leaflet under "leaflet/"): beside the installed site, or in
// the build tree.
QString SiteBundleDir() {
    if (QCoreApplication::instance()) {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tolvo/site/tolvo");
        // Unlike DefaultSiteDir, the installed folder counts only when it holds the leaflet
        // subfolder.
        if (QFileInfo(installed + QStringLiteral("/leaflet")).isDir()) return QDir::cleanPath(installed);
    }
    return QString::fromUtf8(TOLVO_SIM_SITE_BUNDLE_DIR);
}

// At most 256 images are cached; eviction follows insertion order, and hits do not move an entry.
constexpr std::size_t ImageCacheSize = 256;
// Groups: 1 the kind folder, 2 the eight-digit date folder, 3 the fourteen-digit stamp, 4 the kind
// in the file name; HandleImage requires 1 to equal 4 and 3 to start with 2.
const char* const ImagePath = R"(/data/map_img/RealTimeImg/([a-z0-9_]+)/(\d{8})/(\d{14})\.([a-z0-9_]+)\.gif)";
const char* const LongPeriodImagePath =
    R"(/monitor/data/data/map_img/RealTimeImg/([a-z0-9_]+)/(\d{8})/(\d{14})\.([a-z0-9_]+)\.gif)";
const char* const EEWPath = R"(/webservice/hypo/eew/(\d{14})\.json)";
// Group 1 is everything after "/tolvo", leading slash included, and may be absent.
const char* const SitePath = R"(/tolvo(/.*)?)";
const char* const JmaQuakeListPath = "/bosai/quake/data/list.json";
const char* const JmaTsunamiListPath = "/bosai/tsunami/data/list.json";
const char* const JmaQuakeDetailPath = R"(/bosai/quake/data/([^/]+))";
const char* const JmaTsunamiDetailPath = R"(/bosai/tsunami/data/([^/]+))";
const char* const HinetPath = R"(/hinet/?)";
const char* const SiteURLMacro = "$(SiteURL)";
const char* const WeatherPath = R"(/onebox/(-?[0-9.]+)/(-?[0-9.]+)/temp=temp\.c)";
const char* const WeatherIconPath = R"(/onebox/img/wxicon/(\d+)\.png)";
const char* const PublicVideoSite = "https://www.youtube.com/";
// The map services the location page uses; the simulator stands in for them on its own address.
const char* const PublicMapServices[] = {"https://cyberjapandata.gsi.go.jp/", "https://msearch.gsi.go.jp/",
                                         "https://mreversegeocoder.gsi.go.jp/", "https://maps.gsi.go.jp/"};

void SetPage(httplib::Response& Res, int Status, const char* Title) {
    Res.status = Status;
    Res.set_content(std::string("<html><head><title>") + Title + "</title></head><body><h1>" + Title +
                        "</h1></body></html>\n",
                    "text/html");
}

// The inode of the TCP socket with these local and remote ports, from the kernel's connection tables
// ("sl local_address rem_address st ... inode" with hexadecimal "ADDRESS:PORT"); 0 when none.
unsigned long SocketInode(int LocalPort, int RemotePort) {
    // The IPv4 table is read before the IPv6 one; the first row whose local and remote ports both
    // match is used.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly)) continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            // simplified collapses the column padding, so after the split field 1 is the local
            // address, field 2 the remote one and field 9 the inode; rows with fewer fields are
            // skipped.
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 10) continue;
            const auto port = [](const QByteArray& Address) {
                bool ok = false;
                // The port is the hexadecimal text after the last colon: "0100007F:46A0" gives
                // 0x46A0 = 18080, and text that does not parse gives -1.
                const int value = Address.mid(Address.lastIndexOf(':') + 1).toInt(&ok, 16);
                return ok ? value : -1;
            };
            if (port(fields[1]) == LocalPort && port(fields[2]) == RemotePort) return fields[9].toULong();
        }
    }
    return 0;
}

// Resets the TCP connection a request came in on. The HTTP library does not hand its socket to
// handlers, so its descriptor is found by the connection's inode, read from the kernel's tables and
// the descriptors' links, without touching any other thread's descriptor; the handler's thread owns
// this one while it runs. Disconnecting (connect to AF_UNSPEC) sends a reset at once and leaves the
// descriptor for the library to close as usual.
bool ResetConnection(const httplib::Request& Req) {
    const unsigned long inode = SocketInode(Req.local_port, Req.remote_port);
    if (inode == 0) return false;
    // Each entry under /proc/self/fd is a link whose target reads "socket:[INODE]" for a socket.
    const QString link = QStringLiteral("socket:[%1]").arg(inode);
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds.filePath(name)).section(u'/', -1) != link) continue;
        const int fd = name.toInt();
        // A linger of zero seconds makes the socket abort rather than close gracefully, so the
        // disconnect below sends a reset instead of a FIN.
        linger abortive{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        connect(fd, &unspecified, sizeof unspecified);
        return true;
    }
    return false;
}

// Text types get a UTF-8 charset; HandleSite relies on the "text/" prefix to decide which files
// have addresses rewritten.
QString SiteContentType(const QString& Suffix) {
    const QString s = Suffix.toLower();
    if (s == QStringLiteral("html") || s == QStringLiteral("htm"))
        return QStringLiteral("text/html; charset=utf-8");
    if (s == QStringLiteral("csv")) return QStringLiteral("text/csv; charset=utf-8");
    if (s == QStringLiteral("dat") || s == QStringLiteral("txt"))
        return QStringLiteral("text/plain; charset=utf-8");
    if (s == QStringLiteral("css")) return QStringLiteral("text/css; charset=utf-8");
    if (s == QStringLiteral("js")) return QStringLiteral("application/javascript");
    if (s == QStringLiteral("json")) return QStringLiteral("application/json");
    if (s == QStringLiteral("png")) return QStringLiteral("image/png");
    if (s == QStringLiteral("gif")) return QStringLiteral("image/gif");
    return QStringLiteral("application/octet-stream");
}

QString ScenarioName(TSimScenario Scenario) {
    switch (Scenario) {
    case TSimScenario::ssQuiet:
        return QStringLiteral("quiet");
    case TSimScenario::ssQuake:
        return QStringLiteral("quake");
    case TSimScenario::ssReplay:
        return QStringLiteral("replay");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

bool ValidQuake(const TSimQuake& Q) {
    // Rejects NaN and infinities, and requires depth from 0 to 700 and a magnitude strictly
    // between 0 and 10.
    return std::isfinite(Q.Latitude) && std::isfinite(Q.Longitude) && std::isfinite(Q.Depth) &&
           std::isfinite(Q.Magnitude) && std::abs(Q.Latitude) <= 90 && std::abs(Q.Longitude) <= 180 &&
           Q.Depth >= 0 && Q.Depth <= 700 && Q.Magnitude > 0 && Q.Magnitude < 10;
}

} // namespace

TSimServer::TSimServer(TSimConfig Config)
    : FConfig(std::move(Config))
    , FClock(FConfig.Clock)
    , FDelayMs(FConfig.DelayMs)
    , FNtpOffsetMs(FConfig.NtpOffsetMs)
    , FFaults(FConfig.Faults)
    , FRandom(FConfig.Seed)
    , FTwitter(std::make_unique<TSimTwitter>(FConfig.Twitter, [this] { return FClock.ServiceNow(); })) {
    // !(Speed > 0) also catches NaN, because every comparison with NaN is false; Speed is later a
    // divisor in ServedSecond and RecordedSecond, so it must be positive and finite.
    if (!(FConfig.Speed > 0) || !std::isfinite(FConfig.Speed)) {
        Log(QStringLiteral("speed %1 is not a positive number; using 1").arg(FConfig.Speed));
        FConfig.Speed = 1;
    }
    // An invalid main earthquake drops the whole quake scenario, further earthquakes included.
    if (FConfig.Scenario == TSimScenario::ssQuake && !ValidQuake(FConfig.Quake)) {
        Log(QStringLiteral("the earthquake's parameters are out of range; serving the quiet scenario"));
        FConfig.Scenario = TSimScenario::ssQuiet;
    }
    FSiteDir = FConfig.SiteDir.isEmpty() ? DefaultSiteDir() : FConfig.SiteDir;
    {
        QFile catalogue(QDir(FSiteDir).filePath(QStringLiteral("LiveCamList2.csv")));
        // A missing catalogue gives empty text; the shipped list is still appended after a
        // newline.
        const QString text = catalogue.open(QIODevice::ReadOnly) ? QString::fromUtf8(catalogue.readAll()) : QString();
        // The cameras of the site's catalogue and of the one Tolvo ships are all on the air here.
        FVideoSite = std::make_unique<TSimVideoSite>(text + u'\n' + QString::fromUtf8(ResourceData(QStringLiteral("LiveCamList"))),
                                                     [this] { return FClock.ServiceNow(); });
    }
    // The start second is fixed once; origins given as OriginAfterStartSec and the replay's
    // mapping to recorded seconds are both measured from it.
    FStartSecond = FloorSecondNumber(FClock.ServiceNow());

    const QStringList spotLines = TableLines(QStringLiteral("SpotList"), QStringLiteral("TSimServer"));
    const std::unique_ptr<TKyoshinList> stations = ReadKMList(spotLines);
    if (!stations || stations->empty())
        Log(QStringLiteral("no stations in the SpotList resource: images stay empty"));
    std::vector<TSimQuakeSource> quakes;
    // quakes and FOriginSeconds are pushed together, so index k means the same event in both; an
    // absolute Origin wins, otherwise the offset is floored, for example 12.7 s after start gives
    // FStartSecond + 12.
    auto addQuake = [&](const TSimQuake& Q) {
        quakes.push_back({Q.Latitude, Q.Longitude, Q.Depth, Q.Magnitude});
        FOriginSeconds.push_back(
            Q.Origin > 0 ? FloorSecondNumber(Q.Origin)
                         : FStartSecond + static_cast<std::int64_t>(std::floor(Q.OriginAfterStartSec)));
    };
    if (FConfig.Scenario == TSimScenario::ssQuake) {
        addQuake(FConfig.Quake);
        for (std::size_t i = 0; i < FConfig.MoreQuakes.size(); ++i) {
            if (ValidQuake(FConfig.MoreQuakes[i]))
                addQuake(FConfig.MoreQuakes[i]);
            else
                Log(QStringLiteral("further earthquake %1: parameters out of range; left out").arg(i + 1));
        }
    }
    const TTravelTimeTable table;
    if (!quakes.empty() && table.IsEmpty())
        Log(QStringLiteral("no travel-time table: waves travel at constant speeds"));
    // Gives the model a list to read when the SpotList resource yields none.
    static const TKyoshinList noStations;
    FModel =
        std::make_unique<TSimSeismicModel>(FConfig.Seed, stations ? *stations : noStations, table, quakes);
    for (const TSimStation& st : FModel->Stations())
        FScanPoints.push_back(st.ScanPoint);
    // Without earthquakes FSeries stays empty, so MakeEEW always answers with no data unless a
    // replay supplies a report.
    if (!quakes.empty()) {
        MakeSeries();
        MakeExtraSources();
    }
    if (FConfig.Scenario == TSimScenario::ssReplay) {
        FReplay = std::make_unique<TSimReplay>(FConfig.ReplayDir);
        if (FReplay->IsEmpty())
            Log(QStringLiteral("no recorded images or reports below \"%1\": serving quiet images")
                    .arg(FConfig.ReplayDir));
    }
    // Runs after MakeSeries because the quake scenario takes its region name from FSeries[0].
    MakeJma();
}

TSimServer::~TSimServer() {
    // Stopping joins every thread that captures this before the members they use are destroyed.
    Stop();
}

void TSimServer::Log(const QString& Line) const {
    if (FConfig.Log)
        FConfig.Log(Line);
    else
        AddLog(TLogType::ltInfo, QStringLiteral("tolvo-sim"), Line);
}

bool TSimServer::Start() {
    if (FRunning) return true;
    {
        std::lock_guard lock(FStopLock);
        // Cleared so that WaitMs waits again after a Stop and a new Start.
        FStopping = false;
    }
    FHttp = std::make_unique<httplib::Server>();
    // Headers and body go out in separate writes; without this the body would wait for the client's
    // delayed acknowledgement (about 40 ms a request).
    FHttp->set_tcp_nodelay(true);
    // Keep-alive as web servers usually allow it: up to 100 requests, idle connections closed after 2 s.
    FHttp->set_keep_alive_max_count(100);
    FHttp->set_keep_alive_timeout(2);
    // Every client keeps a connection (and so a worker) while it waits between seconds, and slow
    // answers hold theirs: room for a whole program's clients plus some held answers.
    FHttp->new_task_queue = [] { return new httplib::ThreadPool(16); };
    InstallRoutes();
    const std::string bind = FConfig.Bind.toStdString();
    // Port 0 lets the library choose a free port; a failed bind_to_port gives -1, so FPort of 0 or
    // less means failure.
    FPort = FConfig.Port == 0 ? FHttp->bind_to_any_port(bind)
                              : (FHttp->bind_to_port(bind, FConfig.Port) ? FConfig.Port : -1);
    if (FPort <= 0) {
        Log(QStringLiteral("cannot listen on %1:%2").arg(FConfig.Bind).arg(FConfig.Port));
        FHttp.reset();
        FPort = 0;
        return false;
    }
    FHttpThread = std::thread([this] { FHttp->listen_after_bind(); });
    // Stopping works only once the library runs its loop; wait for that so Stop never hangs.
    for (int i = 0; i < 5000 && !FHttp->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FRunning = true;
    // The log writer thread runs only when MakeExtraSources produced lines.
    if (!FSignalNowLines.empty()) FSignalNowThread = std::thread([this] { WriteSignalNowLog(); });
    if (FConfig.NtpPort >= 0) {
        FSntp = std::make_unique<TSntpResponder>([this] { return FClock.UTCNow(); },
                                                 [this](const QString& Line) { Log(Line); });
        // The offset is stored atomically in FNtpOffsetMs, so a SetNtpOffsetMs made before Start
        // still reaches the responder here.
        FSntp->SetOffsetMs(FNtpOffsetMs.load());
        if (!FSntp->Start(FConfig.Bind, FConfig.NtpPort)) {
            // A failed SNTP start also stops the HTTP server, so Start leaves either both running
            // or neither.
            Stop();
            return false;
        }
    }
    Log(QStringLiteral("monitor service and home site at %1 (scenario %2, publication delay %3 ms, start %4)")
            .arg(BaseURL(), ScenarioName(FConfig.Scenario))
            .arg(FDelayMs.load())
            .arg(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), StartTime())));
    if (FSntp)
        Log(QStringLiteral("SNTP at udp %1:%2 (offset %3 ms)")
                .arg(FConfig.Bind)
                .arg(FSntp->Port())
                .arg(FNtpOffsetMs.load()));
    return true;
}

void TSimServer::Stop() {
    {
        std::lock_guard lock(FStopLock);
        // The flag is set under the lock before notifying, so a WaitMs between its check and its
        // wait cannot miss the wake-up; every held answer and the log writer then return.
        FStopping = true;
    }
    FStopWake.notify_all();
    // Each step checks what exists, so Stop is harmless before Start or when called twice.
    if (FHttp) FHttp->stop();
    if (FHttpThread.joinable()) FHttpThread.join();
    FHttp.reset();
    if (FSignalNowThread.joinable()) FSignalNowThread.join();
    if (FSntp) FSntp->Stop();
    FSntp.reset();
    FRunning = false;
}

int TSimServer::NtpPort() const {
    return FSntp ? FSntp->Port() : 0;
}

QString TSimServer::BaseURL() const {
    const QString host = FConfig.Bind.contains(u':') ? u'[' + FConfig.Bind + u']' : FConfig.Bind;
    return QStringLiteral("http://%1:%2/").arg(host).arg(FPort);
}

TDateTime TSimServer::OriginTime(std::size_t Quake) const {
    // An index beyond the events gives 0.
    return Quake < FOriginSeconds.size() ? SecondTime(FOriginSeconds[Quake]) : 0;
}

// Each earthquake's reports; a later event's give way to seconds that already carry an earlier
// event's report, so that every report is answered for at least one second (the service answers one
// report a second).
void TSimServer::MakeSeries() {
    const TSimRegionNames names;
    std::set<std::int64_t> issueSeconds;
    std::set<std::int64_t> idSeconds;
    for (std::size_t k = 0; k < FModel->QuakeCount(); ++k) {
        TSimEEWSeries series(*FModel, FConfig.Seed, names, k);
        // Only the first event can be cancelled; the delay is rounded to whole seconds.
        if (k == 0 && FConfig.CancelAfterSec > 0)
            series.CancelAt(static_cast<int>(std::lround(FConfig.CancelAfterSec)));
        if (k > 0)
            series.DelayReports(
                [&](int AfterOrigin) { return issueSeconds.contains(ServedSecond(k, AfterOrigin)); });
        for (const TSimEEWReport& report : series.Reports())
            issueSeconds.insert(ServedSecond(k, report.IssueAfterOrigin));
        // The report ID tells the events apart: an event detected in the same second as an earlier one
        // takes the next free second.
        std::int64_t id = ServedSecond(k, series.DetectionAfterOrigin());
        // Events 0 and 1 both detected at served second S get IDs S and S+1; a third one detected
        // at S gets S+2.
        while (!idSeconds.insert(id).second)
            ++id;
        FReportIDs.push_back(FormatDateTime(QStringLiteral("yyyymmddhhnnss"), SecondTime(id)));
        FSeries.push_back(std::move(series));
    }
}

void TSimServer::SetFaults(const TSimFaults& Faults) {
    // The faults are read by handler threads; ServeMonitor takes one copy per request, so a change
    // made in the middle of a request does not reach it.
    std::lock_guard lock(FFaultsLock);
    FFaults = Faults;
}

TSimFaults TSimServer::Faults() const {
    std::lock_guard lock(FFaultsLock);
    return FFaults;
}

void TSimServer::SetNtpOffsetMs(double OffsetMs) {
    FNtpOffsetMs.store(OffsetMs);
    if (FSntp) FSntp->SetOffsetMs(OffsetMs);
}

// Each counter is read separately, so the figures need not come from one single moment.
TSimStats TSimServer::Stats() const {
    TSimStats s;
    s.Requests = FCounters.Requests;
    s.Published = FCounters.Published;
    s.NotYet = FCounters.NotYet;
    s.Fault404 = FCounters.Fault404;
    s.Fault500 = FCounters.Fault500;
    s.Resets = FCounters.Resets;
    s.Truncated = FCounters.Truncated;
    s.TooSmall = FCounters.TooSmall;
    s.Slow = FCounters.Slow;
    s.Trickled = FCounters.Trickled;
    s.Outage = FCounters.Outage;
    return s;
}

bool TSimServer::InWindow(TDateTime Time, double Start, double Length) const {
    if (Length <= 0) return false;
    // Seconds since StartTime, from the day fractions of TDateTime; the 1e-6 margin keeps a time
    // exactly at a window's start inside it despite rounding. Start 10 and Length 5 cover 10 s up
    // to but not including 15 s.
    const double since = (Time - StartTime()) * 86400.0;
    return since >= Start - 1e-6 && since < Start + Length - 1e-6;
}

bool TSimServer::InOutage(TDateTime Time, const TSimFaults& Faults) const {
    return InWindow(Time, Faults.OutageStartSec, Faults.OutageSec);
}

bool TSimServer::IsPublished(TDateTime Second, TDateTime Now) const {
    // Both times are in days, so ×86 400 000 gives milliseconds; with a 1500 ms delay second S is
    // published from S + 1.5 s on. The outage test uses the requested second itself, so seconds
    // that fall inside an outage stay unpublished even after it ends.
    const long long elapsedMs = std::llround((Now - Second) * 86400000.0);
    return elapsedMs >= FDelayMs.load() && !InOutage(Second, Faults());
}

double TSimServer::SinceOrigin(std::int64_t Second, std::size_t Quake) const {
    if (Quake >= FOriginSeconds.size()) return -1;
    // Served seconds are scaled by Speed: at speed 2, 10 served seconds after the origin are 20 s
    // of the event; the value is negative before the origin.
    return static_cast<double>(Second - FOriginSeconds[Quake]) * FConfig.Speed;
}

std::vector<double> TSimServer::SinceOrigins(std::int64_t Second) const {
    std::vector<double> since;
    for (std::size_t k = 0; k < FOriginSeconds.size(); ++k)
        since.push_back(SinceOrigin(Second, k));
    return since;
}

std::int64_t TSimServer::ServedSecond(std::size_t Quake, double AfterOrigin) const {
    // The inverse of SinceOrigin: 20 s after the origin at speed 2 is served at origin + 10; the
    // 1e-9 keeps floor from turning 9.9999999 into 9.
    return FOriginSeconds[Quake] + static_cast<std::int64_t>(std::floor(AfterOrigin / FConfig.Speed + 1e-9));
}

std::int64_t TSimServer::RecordedSecond(std::int64_t Second) const {
    const double elapsed = static_cast<double>(Second - FStartSecond) * FConfig.Speed;
    // Used only when FReplay exists: FStartSecond maps to the recording's first second, and at
    // speed 2 each served second advances two recorded seconds.
    return FReplay->FirstSecond() + static_cast<std::int64_t>(std::floor(elapsed + 1e-9));
}

std::vector<std::uint8_t> TSimServer::StationScales(TKyoshinIndex Kind, TDateTime Second) const {
    std::vector<std::uint8_t> scales;
    FModel->Scales(Kind, SecondNumber(Second), SinceOrigins(SecondNumber(Second)), scales);
    return scales;
}

QByteArray TSimServer::MakeImage(TKyoshinIndex Kind, std::int64_t Second) const {
    // A recorded image is served when one exists for the mapped second; gaps and unreadable files
    // fall back to the model's rendering.
    if (FReplay && !FReplay->IsEmpty()) {
        const QString file = FReplay->ImageFile(Kind, RecordedSecond(Second));
        if (!file.isEmpty()) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) return f.readAll();
            Log(QStringLiteral("cannot read %1").arg(file));
        }
    }
    std::vector<std::uint8_t> scales;
    FModel->Scales(Kind, Second, SinceOrigins(Second), scales);
    return RenderMonitorImage(FScanPoints, scales, SimKindOf(Kind).Caption, SecondTime(Second));
}

// Images are handed out as shared pointers, so an entry evicted while a body is still being sent
// stays alive until that answer ends.
std::shared_ptr<const QByteArray> TSimServer::CachedImage(TKyoshinIndex Kind, std::int64_t Second) const {
    const std::pair<int, std::int64_t> key{static_cast<int>(Kind), Second};
    {
        std::lock_guard lock(FCacheLock);
        if (const auto it = FCache.find(key); it != FCache.end()) return it->second;
    }
    // Made outside the lock: two threads may make the same image, which is harmless (it is the same).
    auto image = std::make_shared<const QByteArray>(MakeImage(Kind, Second));
    std::lock_guard lock(FCacheLock);
    // If another thread inserted the key in the meantime its entry is kept, and only keys actually
    // inserted join FCacheOrder, so the two containers stay the same size.
    if (FCache.emplace(key, image).second) {
        FCacheOrder.push_back(key);
        if (FCacheOrder.size() > ImageCacheSize) {
            FCache.erase(FCacheOrder.front());
            FCacheOrder.pop_front();
        }
    }
    return image;
}

QByteArray TSimServer::ImageData(TKyoshinIndex Kind, TDateTime Second) const {
    // Kinds at or beyond SimServedKindCount give an empty image.
    if (static_cast<int>(Kind) >= SimServedKindCount) return {};
    return *CachedImage(Kind, SecondNumber(Second));
}

QByteArray TSimServer::MakeEEW(std::int64_t Second) const {
    if (FReplay && !FReplay->IsEmpty()) {
        const QString file = FReplay->ReportFile(RecordedSecond(Second));
        if (!file.isEmpty()) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) {
                const std::int64_t first = FReplay->FirstSecond();
                const double speed = FConfig.Speed;
                const std::int64_t start = FStartSecond;
                // The lambda captures by value and maps a recorded time to the served second: with
                // first F and speed 2, F + 10 becomes start + 5.
                return ShiftEEWJson(f.readAll(), [first, speed, start](TDateTime T) {
                    const double served = static_cast<double>(SecondNumber(T) - first) / speed;
                    return SecondTime(start + static_cast<std::int64_t>(std::floor(served + 1e-9)));
                });
            }
            Log(QStringLiteral("cannot read %1").arg(file));
        }
    }
    // One report a second: the one issued most recently among the events still held (a tie, which
    // MakeSeries prevents, goes to the later event).
    const TSimEEWReport* answer = nullptr;
    std::size_t event = 0;
    std::int64_t issued = 0;
    for (std::size_t k = 0; k < FSeries.size(); ++k) {
        const TSimEEWReport* report = FSeries[k].ReportAt(SinceOrigin(Second, k));
        if (!report) continue;
        const std::int64_t at = ServedSecond(k, report->IssueAfterOrigin);
        // Using >= means an equal served second goes to the later event.
        if (!answer || at >= issued) {
            answer = report;
            event = k;
            issued = at;
        }
    }
    if (answer) return SimEEWReportJson(*answer, SecondTime(issued), OriginTime(event), FReportIDs[event]);
    // With no report held, the no-data answer carries the requested second.
    return SimEEWNoDataJson(SecondTime(Second));
}

QByteArray TSimServer::EEWData(TDateTime Second) const {
    return MakeEEW(SecondNumber(Second));
}

void TSimServer::DrawFault(const TSimFaults& Faults, TFault& Fault, bool& Slow, bool& Trickle) {
    std::lock_guard lock(FFaultsLock);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // A single draw picks at most one failure from the cumulative shares: with Share404 0.1 and
    // Share500 0.05, r below 0.1 gives 404 and r below 0.15 gives 500; negative shares count as 0.
    // Slow and trickle are drawn separately.
    const double r = uniform(FRandom);
    double edge = 0;
    Fault = TFault::fNone;
    const std::pair<double, TFault> shares[] = {{Faults.Share404, TFault::f404},
                                                {Faults.Share500, TFault::f500},
                                                {Faults.ShareReset, TFault::fReset},
                                                {Faults.ShareTruncated, TFault::fTruncated},
                                                {Faults.ShareTooSmall, TFault::fTooSmall}};
    for (const auto& [share, fault] : shares) {
        edge += std::max(0.0, share);
        if (r < edge) {
            Fault = fault;
            break;
        }
    }
    Slow = uniform(FRandom) < Faults.ShareSlow;
    Trickle = uniform(FRandom) < Faults.ShareTrickle;
}

bool TSimServer::WaitMs(int Ms) {
    std::unique_lock lock(FStopLock);
    // Returns true once the full time has passed and false as soon as Stop sets FStopping; the
    // predicate also absorbs spurious wake-ups.
    return !FStopWake.wait_for(lock, std::chrono::milliseconds(Ms), [this] { return FStopping; });
}

void TSimServer::InstallRoutes() {
    FHttp->Get(ImagePath,
               [this](const httplib::Request& Req, httplib::Response& Res) { HandleImage(Req, Res); });
    FHttp->Get(LongPeriodImagePath,
               [this](const httplib::Request& Req, httplib::Response& Res) { HandleImage(Req, Res); });
    FHttp->Get(EEWPath, [this](const httplib::Request& Req, httplib::Response& Res) { HandleEEW(Req, Res); });
    FHttp->Get(JmaQuakeListPath, [this](const httplib::Request& Req, httplib::Response& Res) {
        HandleJmaList(Req, Res, false);
    });
    FHttp->Get(JmaTsunamiListPath, [this](const httplib::Request& Req, httplib::Response& Res) {
        HandleJmaList(Req, Res, true);
    });
    FHttp->Get(JmaQuakeDetailPath, [this](const httplib::Request& Req, httplib::Response& Res) {
        HandleJmaDetail(Req, Res, false);
    });
    FHttp->Get(JmaTsunamiDetailPath, [this](const httplib::Request& Req, httplib::Response& Res) {
        HandleJmaDetail(Req, Res, true);
    });
    FHttp->Get(SitePath,
               [this](const httplib::Request& Req, httplib::Response& Res) { HandleSite(Req, Res); });
    // The Hi-net route exists only when it is configured.
    if (FConfig.Hinet)
        FHttp->Get(HinetPath,
                   [this](const httplib::Request& Req, httplib::Response& Res) { HandleHinet(Req, Res); });
    // The weather service's page for a place and its icons.
    FHttp->Get(WeatherPath, [this](const httplib::Request& Req, httplib::Response& Res) {
        const double latitude = QString::fromStdString(Req.matches[1].str()).toDouble();
        const double longitude = QString::fromStdString(Req.matches[2].str()).toDouble();
        // The page takes its hour from the service clock, so it follows the simulated time.
        const int hour = FormatDateTime(QStringLiteral("hh"), ServiceNow()).toInt();
        const QByteArray page = SimWeatherPage(latitude, longitude, hour, BaseURL());
        Res.status = 200;
        Res.set_content(page.constData(), static_cast<std::size_t>(page.size()), "text/html; charset=utf-8");
    });
    FHttp->Get(WeatherIconPath, [](const httplib::Request& Req, httplib::Response& Res) {
        const QByteArray icon = SimWeatherIcon(QString::fromStdString(Req.matches[1].str()).toInt());
        if (icon.isEmpty()) {
            SetPage(Res, 404, "404 Not Found");
            return;
        }
        Res.status = 200;
        Res.set_content(icon.constData(), static_cast<std::size_t>(icon.size()), "image/png");
    });
    FTwitter->Install(*FHttp);
    FVideoSite->Install(*FHttp, [this](const std::string& Host) { return SiteBaseURL(Host); });
    FGsi = std::make_unique<TSimGsi>(FConfig.GsiTilesDown);
    FGsi->Install(*FHttp);
    // Unrouted requests get a page like the ones set by the handlers.
    FHttp->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& Res) {
            // Answers that a handler already filled, for example through SetPage, are left as they
            // are; only empty ones get a page here.
            if (!Res.body.empty() || Res.has_header("Content-Length"))
                return httplib::Server::HandlerResponse::Unhandled;
            SetPage(Res, Res.status, Res.status == 404 ? "404 Not Found" : "Error");
            return httplib::Server::HandlerResponse::Handled;
        }));
    FHttp->set_exception_handler(
        [this](const httplib::Request& Req, httplib::Response& Res, std::exception_ptr Error) {
            QString what = QStringLiteral("unknown error");
            try {
                if (Error) std::rethrow_exception(Error);
            } catch (const std::exception& e) {
                what = QString::fromUtf8(e.what());
            } catch (...) {
            }
            Log(QStringLiteral("%1 %2: %3")
                    .arg(QString::fromStdString(Req.method), QString::fromStdString(Req.path), what));
            SetPage(Res, 500, "500 Internal Server Error");
        });
    if (FConfig.LogRequests)
        FHttp->set_logger([this](const httplib::Request& Req, const httplib::Response& Res) {
            Log(QStringLiteral("%1 %2 -> %3 (%4 bytes)")
                    .arg(QString::fromStdString(Req.method), QString::fromStdString(Req.target))
                    .arg(Res.status)
                    .arg(QString::fromStdString(Res.get_header_value("Content-Length"))));
        });
}

void TSimServer::HandleImage(const httplib::Request& Req, httplib::Response& Res) {
    const QString kindText = QString::fromStdString(Req.matches[1].str());
    const QString date = QString::fromStdString(Req.matches[2].str());
    const QString stamp = QString::fromStdString(Req.matches[3].str());
    TKyoshinIndex kind;
    const TDateTime second = StrToDateTimeEx(stamp);
    // The kind in the folder and in the file name must agree, and the stamp must start with the
    // date folder; anything else is 404.
    if (kindText != QString::fromStdString(Req.matches[4].str()) || !stamp.startsWith(date) || second <= 0 ||
        !SimKindFromURLText(kindText, kind)) {
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    ServeMonitor(Req, Res, SecondNumber(second), true, kind);
}

void TSimServer::HandleEEW(const httplib::Request& Req, httplib::Response& Res) {
    const TDateTime second = StrToDateTimeEx(QString::fromStdString(Req.matches[1].str()));
    if (second <= 0) {
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    ServeMonitor(Req, Res, SecondNumber(second), false, TKyoshinIndex::acmap_s);
}

void TSimServer::ServeMonitor(const httplib::Request& Req, httplib::Response& Res, std::int64_t Second,
                              bool IsImage, TKyoshinIndex Kind) {
    // Every monitor request is counted, including those that end in an outage or a failure.
    ++FCounters.Requests;
    if (FConfig.OnRequest)
        FConfig.OnRequest(QString::fromStdString(Req.method) + u' ' + QString::fromStdString(Req.target));
    const TDateTime now = ServiceNow();
    const TSimFaults faults = Faults();
    // An outage is tested on the current time and answers 503 before any draw, unlike IsPublished,
    // which tests the requested second.
    if (InOutage(now, faults)) {
        ++FCounters.Outage;
        SetPage(Res, 503, "503 Service Unavailable");
        return;
    }
    TFault fault = TFault::fNone;
    bool slow = false;
    bool trickle = false;
    DrawFault(faults, fault, slow, trickle);
    // A slow spell forces trickling whatever the draw gave.
    if (InWindow(now, faults.SlowSpellStartSec, faults.SlowSpellSec)) trickle = true;
    switch (fault) {
    case TFault::f404:
        ++FCounters.Fault404;
        SetPage(Res, 404, "404 Not Found");
        return;
    case TFault::f500:
        ++FCounters.Fault500;
        SetPage(Res, 500, "500 Internal Server Error");
        return;
    case TFault::fReset:
        ++FCounters.Resets;
        // The 500 page is set even after a successful reset; the client then only sees the reset
        // connection.
        if (!ResetConnection(Req))
            Log(QStringLiteral("could not find the connection to reset; answering 500"));
        SetPage(Res, 500, "500 Internal Server Error");
        return;
    default:
        break;
    }
    if (!IsPublished(SecondTime(Second), now)) {
        ++FCounters.NotYet;
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    // EEW answers are made anew for each request; only images are cached.
    auto body = IsImage ? CachedImage(Kind, Second) : std::make_shared<const QByteArray>(MakeEEW(Second));
    if (body->isEmpty()) {
        Log(QStringLiteral("could not make the document for %1").arg(QString::fromStdString(Req.path)));
        SetPage(Res, 500, "500 Internal Server Error");
        return;
    }
    if (fault == TFault::fTooSmall) {
        ++FCounters.TooSmall;
        // Keeps the first TooSmallBytes bytes, with a negative setting treated as 0.
        body = std::make_shared<const QByteArray>(body->left(std::max(0, faults.TooSmallBytes)));
    }
    const bool truncate = fault == TFault::fTruncated;
    if (truncate) ++FCounters.Truncated;
    const int slowMs = slow ? std::max(0, faults.SlowMs) : 0;
    if (slow) ++FCounters.Slow;
    // Trickling waits at least 1 ms between bytes.
    const int trickleMs = trickle ? std::max(1, faults.TrickleMs) : 0;
    if (trickle) ++FCounters.Trickled;
    ++FCounters.Published;
    // HEAD answers have no body to hold back: the whole answer waits instead.
    if (slowMs > 0 && Req.method == "HEAD" && !WaitMs(slowMs)) return;
    // Answered through a provider: the library then neither compresses the body (its size is what the
    // service sends) nor needs it copied, and the body faults act between headers and body.
    Res.status = 200;
    const std::size_t length = static_cast<std::size_t>(body->size());
    // The provider is called again with a growing Offset: trickling writes one byte per call and
    // waits before every byte but the first, and truncation writes the first half (500 of 1000
    // bytes) and returns false, which makes the library end the connection.
    Res.set_content_provider(length, IsImage ? "image/gif" : "application/json",
                             [this, body, truncate, slowMs, trickleMs,
                              length](std::size_t Offset, std::size_t Length, httplib::DataSink& Sink) {
                                 // The slow delay applies only before the first chunk.
                                 if (slowMs > 0 && Offset == 0 && !WaitMs(slowMs)) return false;
                                 if (trickleMs > 0) {
                                     if (Offset > 0 && !WaitMs(trickleMs)) return false;
                                     return Sink.write(body->constData() + Offset, 1);
                                 }
                                 if (truncate) {
                                     Sink.write(body->constData(), length / 2);
                                     return false;
                                 }
                                 return Sink.write(body->constData() + Offset, Length);
                             });
}

QString TSimServer::SiteBaseURL(const std::string& HostHeader) const {
    // Accepts a host name or IPv4 address with an optional port, or a bracketed IPv6 address; an
    // empty or otherwise shaped Host header falls back to BaseURL.
    static const QRegularExpression plainHost(
        QStringLiteral(R"(^[A-Za-z0-9.\-]+(:\d+)?$|^\[[0-9A-Fa-f:.]+\](:\d+)?$)"));
    const QString host = QString::fromStdString(HostHeader);
    return plainHost.match(host).hasMatch() ? QStringLiteral("http://%1/").arg(host) : BaseURL();
}

void TSimServer::HandleSite(const httplib::Request& Req, httplib::Response& Res) {
    QString relative = QString::fromStdString(Req.matches[1].str());
    // Leading slashes are stripped, so "/tolvo" and "/tolvo/" both serve index.html.
    while (relative.startsWith(u'/'))
        relative.remove(0, 1);
    if (relative.isEmpty()) relative = QStringLiteral("index.html");
    const QStringList parts = relative.split(u'/');
    // Backslashes and "." or ".." segments are refused before any file is looked up.
    if (relative.contains(u'\\') || parts.contains(QStringLiteral("..")) ||
        parts.contains(QStringLiteral("."))) {
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    // The site's own documents, then what the build bundled into the site (the map library).
    QString path;
    QFileInfo file;
    // The first folder holding a regular file under its canonical root wins; canonical paths
    // resolve links, so a link leading outside the root is refused, and a missing folder (empty
    // root) is skipped.
    for (const QString& dir : {FSiteDir, SiteBundleDir()}) {
        const QString root = QFileInfo(dir).canonicalFilePath();
        file = QFileInfo(QDir(dir).filePath(relative));
        path = file.canonicalFilePath();
        // Comparing with root plus "/" keeps a sibling folder whose name starts with the root's
        // name from matching.
        if (!root.isEmpty() && !path.isEmpty() && path.startsWith(root + u'/') && file.isFile()) break;
        path.clear();
    }
    if (path.isEmpty()) {
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        Log(QStringLiteral("cannot read %1").arg(path));
        SetPage(Res, 500, "500 Internal Server Error");
        return;
    }
    QByteArray data = f.readAll();
    const QString type = SiteContentType(file.suffix());
    // Only text types are rewritten; images and other files go out byte for byte.
    if (type.startsWith(QStringLiteral("text/"))) {
        // Links in the documents point at wherever the site is served from: the Host the client used,
        // when it is a plain host name or address with a port.
        const QString site = SiteBaseURL(Req.get_header_value("Host"));
        data.replace(SiteURLMacro, site.toUtf8());
        // The simulator stands in for the video site as well.
        data.replace(PublicVideoSite, site.toUtf8());
        for (const char* service : PublicMapServices)
            data.replace(service, site.toUtf8());
    }
    // Text goes through the library's body path, which gzips it for clients that accept that, as a
    // web server would.
    Res.status = 200;
    Res.set_content(data.constData(), static_cast<std::size_t>(data.size()), type.toStdString());
}

void TSimServer::MakeJma() {
    if (FConfig.Scenario == TSimScenario::ssReplay) {
        // The JMA folder is JmaDir when set, else "jma" below the replay folder, else the replay
        // folder itself when it has quake or tsunami folders.
        QString dir = FConfig.JmaDir;
        if (dir.isEmpty() && !FConfig.ReplayDir.isEmpty()) {
            const QDir replay(FConfig.ReplayDir);
            if (replay.exists(QStringLiteral("jma")))
                dir = replay.filePath(QStringLiteral("jma"));
            else if (replay.exists(QStringLiteral("quake")) || replay.exists(QStringLiteral("tsunami")))
                dir = FConfig.ReplayDir;
        }
        if (!dir.isEmpty()) FJma = TSimJma::FromFolder(dir, FStartSecond);
    } else if (FConfig.Scenario == TSimScenario::ssQuake && !FSeries.empty() && FModel->QuakeCount() > 0) {
        const QString region =
            FSeries[0].Reports().empty() ? QString() : FSeries[0].Reports().back().RegionName;
        FJma = TSimJma::FromQuake(*FModel, 0, FOriginSeconds[0], region, FConfig.Tsunami,
                                  [this](double AfterOrigin) { return ServedSecond(0, AfterOrigin); });
    }
    // Data without entries counts as none, so both JMA handlers answer 404.
    if (FJma && FJma->IsEmpty()) FJma.reset();
}

void TSimServer::HandleJmaList(const httplib::Request& Req, httplib::Response& Res, bool Tsunami) {
    if (!FJma) {
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    QByteArray lastModified;
    const QByteArray body = FJma->List(Tsunami, FloorSecondNumber(FClock.ServiceNow()), lastModified);
    // Last-Modified is sent on 304 answers too; the check below is an exact string comparison, not
    // a date comparison.
    Res.set_header("Last-Modified", lastModified.toStdString());
    if (Req.has_header("If-Modified-Since") &&
        Req.get_header_value("If-Modified-Since") == lastModified.toStdString()) {
        ++FJmaListNotModified;
        Res.status = 304;
        return;
    }
    ++FJmaListServed;
    Res.status = 200;
    Res.set_content(body.constData(), static_cast<std::size_t>(body.size()), "application/json");
}

void TSimServer::HandleJmaDetail(const httplib::Request& Req, httplib::Response& Res, bool Tsunami) {
    const QString name = QString::fromStdString(Req.matches[1].str());
    const std::optional<QByteArray> body =
        FJma ? FJma->Detail(Tsunami, name, FloorSecondNumber(FClock.ServiceNow())) : std::nullopt;
    if (!body) {
        SetPage(Res, 404, "404 Not Found");
        return;
    }
    ++FJmaDetailsServed;
    Res.status = 200;
    Res.set_content(body->constData(), static_cast<std::size_t>(body->size()), "application/json");
}

void TSimServer::MakeExtraSources() {
    const TSimRegionNames names;
    if (FConfig.Hinet) {
        for (std::size_t k = 0; k < FModel->QuakeCount(); ++k) {
            const TSimQuakeSource& q = FModel->QuakeSource(k);
            TSimHinetEvent event;
            // The automatic hypocentre's time has hundredths; the scenario's origin is a whole second.
            event.Origin =
                OriginTime(k) + static_cast<double>((FConfig.Seed * 37 + k * 53) % 100) * 10 * OneMillisecond;
            event.Region = names.NameAt(q.Latitude, q.Longitude);
            event.Latitude = q.Latitude;
            event.Longitude = q.Longitude;
            event.Depth = q.Depth;
            event.Magnitude = q.Magnitude;
            // Each event appears on the page SimHinetDelaySec after its origin; sorting by that
            // time lets HinetPage keep the last entry already due.
            FHinetEvents.emplace_back(OriginTime(k) + SimHinetDelaySec * OneSecond, event);
        }
        std::sort(FHinetEvents.begin(), FHinetEvents.end(),
                  [](const auto& A, const auto& B) { return A.first < B.first; });
    }
    if (!FConfig.SignalNowLog.isEmpty()) {
        // AreaCodeList is shared program state; when it is empty it is loaded only for this step
        // and cleared again, so it is left as it was found.
        std::vector<TAreaCode> areas = AreaCodeList;
        if (areas.empty()) {
            LoadAreaCodeList();
            areas = AreaCodeList;
            AreaCodeList.clear();
        }
        for (std::size_t k = 0; k < FSeries.size(); ++k)
            for (const TSimEEWReport& report : FSeries[k].Reports()) {
                const std::int64_t second = ServedSecond(k, report.IssueAfterOrigin);
                // Lines are keyed by their served second; the stable sort keeps event and report
                // order within one second.
                FSignalNowLines.emplace_back(second,
                                             SimSignalNowLine(report, SecondTime(second), OriginTime(k),
                                                              FReportIDs[k], SimWarnedAreas(report, areas)));
            }
        std::stable_sort(FSignalNowLines.begin(), FSignalNowLines.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
    }
}

QByteArray TSimServer::HinetPage(TDateTime Now) const {
    const TSimHinetEvent* latest = nullptr;
    // The list is sorted, so latest ends as the last event already due, or null before the first
    // one.
    for (const auto& [from, event] : FHinetEvents)
        if (Now >= from) latest = &event;
    return SimHinetPage(latest);
}

void TSimServer::HandleHinet(const httplib::Request&, httplib::Response& Res) {
    const QByteArray page = HinetPage(FClock.ServiceNow());
    Res.status = 200;
    Res.set_content(page.toStdString(), "text/html; charset=EUC-JP");
}

// Runs on its own thread: about every 50 ms it appends every line whose second has come, and it
// ends once all lines are written or Stop wakes it.
void TSimServer::WriteSignalNowLog() {
    std::size_t next = 0;
    while (next < FSignalNowLines.size()) {
        const TDateTime now = FClock.ServiceNow();
        QByteArray due;
        while (next < FSignalNowLines.size() && now >= SecondTime(FSignalNowLines[next].first))
            due += (FSignalNowLines[next++].second + QStringLiteral("\r\n")).toUtf8();
        if (!due.isEmpty()) {
            // Opened for each write, as a receiver appends, so that the reader sees every line at once.
            QFile file(FConfig.SignalNowLog);
            if (file.open(QIODevice::Append))
                file.write(due);
            else
                Log(QStringLiteral("cannot append to %1").arg(FConfig.SignalNowLog));
        }
        if (!WaitMs(50)) return;
    }
}
