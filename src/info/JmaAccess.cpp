/*
 * Keeps the application's copies of the JMA earthquake and tsunami lists current on a worker
 * thread, and fills single records with their detail documents. Execute loops over RunPass, which
 * either runs a due list cycle through AccessNow or serves one request from DetailRequestList.
 * AccessNow fetches both lists with GetEqList, sorts the new records and hands them to EqHistList
 * through HandOver. Details come from the on-disk cache or the service through ReadOrFetchDetail
 * and go back on DetailResultList. FLastAccessTime, FNextAccessTime and JmaRefreshNow decide when
 * the next cycle is due, and FLastModified keeps one Last-Modified value per list.
 */
#include "JmaAccess.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/SharedQueues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>

namespace {

QString WhatOf(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// The body as text by the charset of Content-Type (UTF-8 when none or unknown).
QString DecodeBody(const THttpResponse& Response) {
    // The header is lowercased first, so "Charset=UTF-8" is found too. For example, text/json;
    // charset="utf-8" yields utf-8 after skipping the 8 characters of "charset=", cutting at the
    // next ';', trimming and removing the quotes.
    const QByteArray type = Response.Header("Content-Type").toLower();
    const int at = type.indexOf("charset=");
    if (at >= 0) {
        QByteArray name = type.mid(at + 8);
        const int end = name.indexOf(';');
        if (end >= 0) name.truncate(end);
        name = name.trimmed();
        if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.constData());
        // A name the decoder does not know makes it invalid, and the body falls through to UTF-8.
        if (decoder.isValid()) return decoder.decode(Response.Body);
    }
    return QString::fromUtf8(Response.Body);
}

// A cached document: a byte-order mark names its encoding, UTF-8 otherwise.
QString DecodeCached(const QByteArray& Data) {
    // Empty when the data starts with no recognized byte-order mark, which then means UTF-8.
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(Data);
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(Data);
    // Drops a leading U+FEFF should one remain in the decoded text, so callers parse from the
    // first real character.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

} // namespace

TJmaAccessSettings TJmaAccessSettings::FromOptions() {
    TJmaAccessSettings s;
    // Missing options, or options without a Jma part, leave the interval defaults in place.
    if (Options && Options->FOptionsJma) {
        const TOptionsJma& jma = *Options->FOptionsJma;
        s.NormalInterval = jma.NormalInterval();
        s.IntervalInMonitor = jma.IntervalInMonitor();
        s.IntervalInEEW = jma.IntervalInEEW();
    }
    const QString url = qEnvironmentVariable("TOLVO_JMA_URL");
    if (!url.isEmpty()) s.BaseURL = url;
    while (s.BaseURL.endsWith(u'/'))
        s.BaseURL.chop(1);
    return s;
}

TJMAAccess::TJMAAccess(TJmaAccessSettings Settings)
    : FSettings(std::move(Settings)) {
    // Repeated here for settings that did not come through FromOptions.
    while (FSettings.BaseURL.endsWith(u'/'))
        FSettings.BaseURL.chop(1);
    const TDateTime now = NowJST();
    // With FLastAccessTime still 0, the first pass finds a cycle due as soon as the clock has
    // moved past this time.
    FNextAccessTime = now;
    AddLog(TLogType::ltInfo, QStringLiteral("JmaAccess-Sec="), QString::number(DecodeDateTime(now).Second));
}

TJMAAccess::~TJMAAccess() {
    FThread.Stop();
}

void TJMAAccess::Start() {
    FThread.Start([this] { Execute(); }, "JMAAccess");
}

bool TJMAAccess::Stopping() const {
    // Either the thread's own stop or the application-wide shutdown flag ends the loop.
    return FThread.Terminated() || AppTerminating;
}

void TJMAAccess::Execute() {
    while (!Stopping()) {
        RunPass();
        // A stop that arrived during the pass ends the loop without waiting first.
        if (Stopping()) break;
        // Until the next cycle; a detail request, the refresh button, a stop and a step of the clock
        // wake it sooner.
        // Details still waiting are served one per pass, without a pause.
        const bool waiting = JmaRefreshNow || ThreadListCount(DetailRequestList.get()) > 0;
        WaitUntilJST(FSignal, waiting ? 0 : NextCycleTime(), IdleSafetyWait);
    }
}

int TJMAAccess::PollInterval() const {
    // The order of the checks decides the result. A newest report of epicenter-only or
    // intensity-only type picks the EEW interval even with no active events. With no events the
    // normal interval applies, an EEW event wins over a Kyoshin event, and any other active event
    // gives 60 s.
    const TReportType last = JmaLastReportType;
    if (last == TReportType::rtEpicenterOnly || last == TReportType::rtIntensityOnly)
        return FSettings.IntervalInEEW;
    if (NoActiveEvents()) return FSettings.NormalInterval;
    if (IsActiveEvent(TActiveEvent::aeEEW)) return FSettings.IntervalInEEW;
    if (IsActiveEvent(TActiveEvent::aeKyoshin)) return FSettings.IntervalInMonitor;
    return 60;
}

TDateTime TJMAAccess::NextCycleTime() const {
    // CycleDue asks for strictly later times: one millisecond past both limits.
    return IncMilliSecond(
        std::max(FNextAccessTime.load(), IncMilliSecond(FLastAccessTime.load(), JmaMinCycleMs)), 1);
}

bool TJMAAccess::CycleDue(TDateTime Now) const {
    // A pending refresh skips both the schedule and the minimum gap.
    if (JmaRefreshNow) return true;
    return Now > FNextAccessTime.load() &&
           MilliSecondsBetweenSigned(FLastAccessTime.load(), Now) > JmaMinCycleMs;
}

void TJMAAccess::RunPass() {
    const TDateTime now = NowJST();
    if (CycleDue(now)) {
        try {
            // The interval is added to the previous scheduled time, not to now, so cycles keep
            // their spacing. For example, 10:00:00 with 60 s gives 10:01:00 even if this cycle ran
            // late.
            const int interval = PollInterval();
            AccessNow();
            ++AccessCounter;
            // Reached only when AccessNow returned. If it throws, the refresh flag and both times
            // stay as they were, so the cycle is due again on the next pass.
            JmaRefreshNow = false;
            FLastAccessTime = NowJST();
            FNextAccessTime = IncSecond(FNextAccessTime.load(), interval);
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TJMAAccess.Execute_1"), WhatOf(e));
        }
        // A pass that ran a cycle never also serves a detail request; the request waits for the
        // next pass.
        return;
    }
    if (ThreadListCount(DetailRequestList.get()) == 0) return;
    try {
        std::unique_ptr<TJmaRecRef> ref = PopThreadList(DetailRequestList.get());
        // An empty reference is dropped without a result.
        if (!ref || !ref->Rec) return;
        // The report type picks the tsunami or the earthquake parser for the same cache-or-fetch
        // path.
        const bool ok =
            IsTsunamiReport(ref->Rec->ReportType) ? GetTsunamiDetails(*ref->Rec) : GetDetails(*ref->Rec);
        // A refused hand-back only drops the reference: the record stays with its list entry.
        if (ok && PushThreadList(DetailResultList.get(), ref, DetailResultListTag) && FSettings.HandedOver)
            FSettings.HandedOver();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJMAAccess.Execute_2"), WhatOf(e));
    }
}

void TJMAAccess::Accessing(bool On) {
    // With no lamp procedure set there is nothing to switch.
    if (!FAccessing) return;
    // The lamp is switched on the main thread, not on the worker.
    SyncToMainThread([&] { FAccessing(On); }, FThread.TerminatedFlag());
}

QString TJMAAccess::ListURL(TJmaListKind Kind) const {
    return FSettings.BaseURL + (Kind == TJmaListKind::lkQuake
                                    ? QStringLiteral("/bosai/quake/data/list.json")
                                    : QStringLiteral("/bosai/tsunami/data/list.json"));
}

QString TJMAAccess::DetailURL(const TJmaRec& Rec) const {
    return FSettings.BaseURL + JmaDetailPath(Rec);
}

QString TJMAAccess::CacheFile(const TJmaRec& Rec) const {
    // A record whose Json name IsSafeJmaFileName refuses gets no cache file, and ReadOrFetchDetail
    // then gives up on it.
    if (!IsSafeJmaFileName(Rec.Json)) return {};
    // Files go into a folder chosen by occurrence time under CacheRoot, or under AppDir when no
    // root is set.
    const QString root = FSettings.CacheRoot.isEmpty() ? AppDir : FSettings.CacheRoot;
    return JsonCacheFolder(root, Rec.OccurTime) + u'/' + Rec.Json;
}

QString TJMAAccess::GetDataFromSite(const QString& URL, bool UseIfModifiedSince, TJmaListKind Kind) {
    // Slot 0 serves the quake list and slot 1 the tsunami list, so one list's not-modified answer
    // never depends on the other's date.
    QByteArray& lastModified = FLastModified[Kind == TJmaListKind::lkQuake ? 0 : 1];
    try {
        std::unique_ptr<THTTPClient> http = CreateHTTPClient();
        // Body size, overall deadline and the thread's stop flag bound each request, so a stop can
        // end a long download.
        http->SetMaxBodyBytes(JmaMaxBodyBytes);
        http->SetDeadlineMs(JmaDeadlineMs);
        http->SetAbortFlag(FThread.TerminatedFlag());
        if (UseIfModifiedSince && !lastModified.isEmpty()) http->SetHeader("if-modified-since", lastModified);
        const THttpResponse response = http->Get(URL);
        if (response.StatusCode == 200) {
            // Stored even when the header is absent; an empty value means no If-Modified-Since on
            // the next request.
            if (UseIfModifiedSince) lastModified = response.Header("Last-Modified");
            return DecodeBody(response);
        }
        // Status 0 is a transport failure carrying its message in Error. 304 (not modified) is
        // expected for the lists and is not logged; every other code is logged. Every non-200 path
        // returns empty.
        if (response.StatusCode == 0)
            AddLog(TLogType::ltNetError, QStringLiteral("(JmaAccessUnit)GetDataFromSite"),
                   URL + QStringLiteral(": ") + response.Error);
        else if (response.StatusCode != 304)
            AddLog(TLogType::ltNetError, QStringLiteral("(JmaAccessUnit)GetDataFromSite"),
                   URL + QStringLiteral(": HTTP ") + QString::number(response.StatusCode));
    } catch (const std::exception& e) {
        AddLog(TLogType::ltNetError, QStringLiteral("(JmaAccessUnit)GetDataFromSite"), WhatOf(e));
    }
    return {};
}

void TJMAAccess::GetEqList(TJmaListKind Kind) {
    const bool quake = Kind == TJmaListKind::lkQuake;
    try {
        // Both counters cover the quake list only. A 304 or a failure counts as a try without a
        // get.
        if (quake) ++FTryCount;
        const QString text = GetDataFromSite(ListURL(Kind), true, Kind);
        // Empty text (304, error or empty body) leaves FJsonList and the known set as they are.
        if (text.isEmpty()) return;
        if (quake) ++FGetCount;
        TJmaListResult result = ParseJmaList(text, Kind, FJsonURLList, ShowTsunamiDetails);
        if (!result.IsArray) {
            AddErrorLog(QStringLiteral("TJMAAccess.GetEqList"),
                        ListURL(Kind) + QStringLiteral(": not a JSON array"));
            return;
        }
        if (result.Records.empty() && !result.MetKnown) return; // an empty list changes nothing
        // Only the quake list clears FJsonList, so AccessNow must fetch it before the tsunami list
        // or that cycle's tsunami records would be lost.
        if (quake) FJsonList.clear();
        for (auto& rec : result.Records)
            FJsonList.push_back(std::move(rec));
        // Moving the records out leaves the vector's size, so count is still the number parsed.
        const int count = static_cast<int>(result.Records.size());
        if (!result.MetKnown && count > 0)
            AddLog(TLogType::ltDebug,
                   (quake ? QStringLiteral("JmaCount=") : QStringLiteral("TsunamiCount=")) +
                       QString::number(count),
                   QString());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJMAAccess.GetEqList"), WhatOf(e));
    }
}

void TJMAAccess::HandOver(std::unique_ptr<TJmaRec> Rec) {
    auto hist = std::make_unique<TEqHistRec>();
    // Tsunami report types get asTsunami, all others asNewKisho.
    hist->EqHistSite = IsTsunamiReport(Rec->ReportType) ? TEqHistSite::asTsunami : TEqHistSite::asNewKisho;
    hist->AcquisitionTime = NowJST();
    hist->EpiCenterName = Rec->EpicenterName;
    hist->OccurDateTime = Rec->OccurTime;
    hist->EpiCenterPos = Rec->Epicenter;
    hist->Depth = Rec->Depth;
    // One decimal: 7.2 gives "7.2" and 6 gives "6.0".
    hist->Magnitude = QString::number(Rec->Magnitude, 'f', 1);
    // The history record takes ownership of the report, so Rec is empty after this line.
    hist->JmaRec = std::move(Rec);
    // The view is notified only when the push succeeded.
    if (PushThreadList(EqHistList.get(), hist, UnboundedThreadListTag) && FSettings.HandedOver)
        FSettings.HandedOver();
}

// Builds a fixed teleseism report with ID 9999, occurring 120 s and issued 15 s before now, to
// exercise the path from HandOver to the view.
std::unique_ptr<TJmaRec> TJMAAccess::MakeTestReport() const {
    const TDateTime now = NowJST();
    auto rec = std::make_unique<TJmaRec>();
    rec->ReportType = TReportType::rtTeleseism;
    rec->ID = QStringLiteral("9999");
    rec->Title = QStringLiteral("遠地地震に関する情報");
    rec->OccurTime = IncSecond(now, -120);
    rec->ReportTime = IncMilliSecond(now, -15000);
    rec->Epicenter = TPointF{-70.4f, -15.0f};
    rec->EpicenterName = QStringLiteral("南米西部");
    rec->EpicenterCode = 946;
    rec->Depth = QStringLiteral("210km");
    rec->Magnitude = 7.2f;
    rec->Comments[0] = QStringLiteral("この地震による津波の心配はありません。");
    rec->Comments[2] = QStringLiteral("ＰＴＷＣでは26日21時12分に津波情報を発表しています。");
    rec->Comments[3] = QStringLiteral("２６日２１時０２分ころ、海外で規模の大きな地震がありました。");
    return rec;
}

void TJMAAccess::AccessNow() {
    Accessing(true);
    try {
        GetEqList(TJmaListKind::lkQuake);
        GetEqList(TJmaListKind::lkTsunami);
        if (!FJsonList.empty()) {
            // Sorts newest ReportTime first and, on equal times, higher CttIndex first;
            // stable_sort keeps the parse order of full ties. For example, reports at 10:05 and
            // 10:00 sort as [10:05, 10:00].
            std::stable_sort(FJsonList.begin(), FJsonList.end(), [](const auto& A, const auto& B) {
                if (A->ReportTime != B->ReportTime) return A->ReportTime > B->ReportTime;
                return A->CttIndex > B->CttIndex;
            });
            // Records are handed over from the back, oldest first: 10:00, then 10:05. The newest
            // therefore arrives last on the main thread.
            for (auto it = FJsonList.rbegin(); it != FJsonList.rend(); ++it)
                HandOver(std::move(*it));
            FJsonList.clear();
            // Cleared after the first cycle that brought records; while it is set the view opens
            // no report.
            JmaFirstLoad = false;
        }
    } catch (const std::exception& e) {
        // Records of a failed cycle are dropped rather than handed over in the next one.
        FJsonList.clear();
        AddErrorLog(QStringLiteral("TJMAAccess.AccessNow"), WhatOf(e));
    }
    // The test report is handed over after the lists, even when the lists failed.
    if (JmaTestReport) {
        HandOver(MakeTestReport());
        JmaTestReport = false;
    }
    Accessing(false);
}

QString TJMAAccess::ReadOrFetchDetail(TJmaRec& Rec, const QString& Source,
                                      const std::function<bool(TJmaRec&, const QString&)>& Fill) {
    const QString file = CacheFile(Rec);
    if (file.isEmpty()) {
        AddErrorLog(Source, QStringLiteral("file name refused for the cache: \"%1\"").arg(Rec.Json));
        return {};
    }
    if (QFileInfo::exists(file)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QString text = DecodeCached(f.readAll());
            f.close();
            // A cache hit that parses returns without any network access.
            if (Fill(Rec, text)) return text;
        }
        // A cache file that cannot be read as a document is dropped, so that the next request fetches
        // it again instead of failing on it forever.
        AddErrorLog(Source, QStringLiteral("unreadable cache file removed: %1").arg(file));
        QFile::remove(file);
    }
    // Details never use If-Modified-Since, so the quake slot's stored date is neither sent nor
    // changed.
    const QString text = GetDataFromSite(DetailURL(Rec), false, TJmaListKind::lkQuake);
    if (text.isEmpty()) return {};
    // Text that fails to parse is neither cached nor returned.
    if (!Fill(Rec, text)) {
        AddErrorLog(Source, QStringLiteral("%1: not a JSON object").arg(DetailURL(Rec)));
        return {};
    }
    // Creates the dated cache folder on first use.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial file for
    // the cache check above to read.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly)) {
        // A UTF-8 byte-order mark, which DecodeCached recognizes on the next read.
        out.write("\xEF\xBB\xBF");
        out.write(text.toUtf8());
        if (!out.commit()) AddErrorLog(Source, QStringLiteral("cannot write %1").arg(file));
    } else {
        AddErrorLog(Source, QStringLiteral("cannot write %1").arg(file));
    }
    // The text is returned even when it could not be cached.
    return text;
}

bool TJMAAccess::GetDetails(TJmaRec& Rec) {
    bool ok = false;
    Accessing(true);
    try {
        // Success means a non-empty document that FillJmaDetails accepted, whether from the cache
        // or the service.
        ok = !ReadOrFetchDetail(Rec, QStringLiteral("TJMAAccess.GetDetails"), FillJmaDetails).isEmpty();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJMAAccess.GetDetails"), WhatOf(e));
    }
    // The lamp goes off after any outcome, since the exception is caught before this line.
    Accessing(false);
    return ok;
}

bool TJMAAccess::GetTsunamiDetails(TJmaRec& Rec) {
    bool ok = false;
    Accessing(true);
    try {
        // Same path as GetDetails, but with the tsunami parser.
        ok = !ReadOrFetchDetail(Rec, QStringLiteral("TJMAAccess.GetTsunamiDetails"), FillJmaTsunamiDetails)
                  .isEmpty();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TJMAAccess.GetTsunamiDetails"), WhatOf(e));
    }
    Accessing(false);
    return ok;
}
