/*
 * Reads the monitor service's EEW answer for each monitor second and turns it into TEEWRec reports
 * for EEWQueue. The free functions parse the JSON, build the request address and the report key,
 * and check a new report. A missing key or a bad number throws TUnusable, which ParseEEWJson
 * catches and turns into a null result with a message. The TEEWJson worker loop plans a second
 * with SetNextImageTime, waits until that second's access time, then fetches through GetWithRetry,
 * parses, filters by EEWRejectReason and the recent-key list, and pushes. Failed fetches build up
 * in FMaxErrorCount until ReplaceClientIfDue rebuilds the HTTP client, followed by
 * WaitAfterError's pause.
 */
#include "EEWJson.h"

#include "EEWState.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateParse.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/StrUtils.h"
#include "monitor/MonitorShared.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// IsNoReportAnswer matches this text anywhere in the answer, so it still counts when the answer
// wraps it in other text.
const QString NoDataText = QStringLiteral("データがありません");
// The longest single wait: a stop wakes the loop, a clock step is seen after each wait.
constexpr int MaxWaitMs = 1000;

// The text of a JSON value as the service's answers are read: strings as they are, booleans
// "true"/"false", numbers in their shortest form, null as empty.
QString ValueText(const QJsonValue& Value) {
    // Every key is read as text so that Required serves strings, flags and numbers alike. The
    // callers then compare with "true" or convert with ToInteger or ToFloat.
    switch (Value.type()) {
    case QJsonValue::String:
        return Value.toString();
    case QJsonValue::Bool:
        return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // The shortest form reads back to the same double and drops needless zeros: a JSON 5
        // becomes "5" rather than "5.000000", so ToInteger accepts whole numbers the service sends
        // as numbers.
        return QString::number(Value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(Value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(Value.toArray()).toJson(QJsonDocument::Compact));
    // Null and missing values both give empty text, which the parser treats as "not given" for
    // report_num, region_code and the coordinates.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

// An answer missing a key or with a number that does not convert is unusable as a whole.
class TUnusable final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Only an absent key makes the answer unusable. A key that is present with a null value returns
// empty text and does not throw.
QString Required(const QJsonObject& Object, const char* Key) {
    const QString key = QString::fromLatin1(Key);
    if (!Object.contains(key)) throw TUnusable("key not found: " + std::string(Key));
    return ValueText(Object.value(key));
}

int ToInteger(const QString& Text, const char* Key) {
    bool ok = false;
    // trimmed lets surrounding blanks pass, but toInt refuses fractions, so "3.0" throws while " 3
    // " gives 3.
    const int value = Text.trimmed().toInt(&ok);
    if (!ok) throw TUnusable(std::string(Key) + ": '" + Text.toStdString() + "' is not an integer");
    return value;
}

float ToFloat(const QString& Text, const char* Key) {
    bool ok = false;
    const double value = Text.trimmed().toDouble(&ok);
    float result = 0;
    // The double is narrowed to float through ToSingle. A false result from it is reported the
    // same way as text that is not a number.
    if (!ok || !ToSingle(value, result))
        throw TUnusable(std::string(Key) + ": '" + Text.toStdString() + "' is not a number in range");
    return result;
}

// The kilometres of a depth text ("10km" -> 10); 0 when it holds no number.
int DepthKm(const QString& Depth) {
    QString text = Depth;
    // "km" is removed case-insensitively wherever it occurs, then the rest must be a whole number:
    // "10km" and " 40 KM" give 10 and 40, "10.5km" or a text without digits gives 0.
    text.remove(QStringLiteral("km"), Qt::CaseInsensitive);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

bool IsNoReportAnswer(const QString& Text) {
    // This check runs before any JSON parsing, so the no-data answer is never logged as a parse
    // error.
    return Text.isEmpty() || Text.contains(NoDataText);
}

std::unique_ptr<TEEWRec> ParseEEWJson(const QString& Text, const std::vector<TEpicenterRec>& Epicenters,
                                      bool KeepJson, QString* Error) {
    // Error is cleared first, so a null result with an empty Error means "no report" rather than a
    // failure; JsonParse logs only a non-empty Error.
    if (Error) Error->clear();
    try {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &parseError);
        // An array or a bare value also fails this test. parseError tells text that is not JSON
        // apart from valid JSON that is not an object.
        if (!doc.isObject()) {
            if (Error)
                *Error = parseError.error != QJsonParseError::NoError
                             ? QStringLiteral("not JSON: ") + parseError.errorString()
                             : QStringLiteral("not a JSON object");
            return nullptr;
        }
        const QJsonObject object = doc.object();
        // The no-report test comes before any Required call, so an empty object or an empty
        // report_id returns null without an error message.
        if (object.isEmpty() || ValueText(object.value(QStringLiteral("report_id"))).isEmpty())
            return nullptr;

        auto rec = std::make_unique<TEEWRec>();
        // Init runs first so that the fields the answer does not set keep their initial values.
        rec->Init(TAppType::apKyoshin);
        // A flag is set only when its text equals "true". A JSON true and the string "true" both
        // pass; anything else, such as "1", counts as false.
        rec->IsCancel = Required(object, "is_cancel") == u"true";
        rec->IsFinal = Required(object, "is_final") == u"true";
        rec->IsTraining = Required(object, "is_training") == u"true";
        const QString reportNum = Required(object, "report_num");
        // An empty (null) report_num gives 0, which EEWRejectReason later refuses as outside
        // 1..128.
        rec->ReportNo = reportNum.isEmpty() ? 0 : ToInteger(reportNum, "report_num");
        rec->ReportID = Required(object, "report_id");
        rec->ReportTime = StrToDateTimeEx2(Required(object, "report_time"));
        rec->OccurTime = StrToDateTimeEx(Required(object, "origin_time"));
        rec->Magnitude = ToFloat(Required(object, "magunitude"), "magunitude");
        rec->EpicenterName = Required(object, "region_name");
        const QString regionCode = Required(object, "region_code");
        // With an empty region_code the name is looked up in the Epicenter list; a name that is
        // not in the list gives 0.
        rec->EpicenterCoder = regionCode.isEmpty() ? GetEpicenterCode(Epicenters, rec->EpicenterName)
                                                   : ToInteger(regionCode, "region_code");
        const QString longitude = Required(object, "longitude");
        const QString latitude = Required(object, "latitude");
        // Epicenter is set only when both coordinates are non-empty. If either is empty the other
        // is not converted at all, so a malformed value cannot throw, and Epicenter keeps its Init
        // value.
        if (!longitude.isEmpty() && !latitude.isEmpty())
            rec->Epicenter = TPointF{ToFloat(longitude, "longitude"), ToFloat(latitude, "latitude")};
        rec->Depth = Required(object, "depth");
        // Depth keeps the service's text for display, and DepthInt holds the kilometres used in
        // comparisons.
        rec->DepthInt = DepthKm(rec->Depth);
        rec->MaxShindo = Required(object, "calcintensity");
        rec->HypeType = Required(object, "request_hypo_type");
        // Only the exact alert text in alertflg sets IsAlert; any other value, including an empty
        // one, leaves it false.
        rec->IsAlert = Required(object, "alertflg") == QStringLiteral("警報");
        if (KeepJson) rec->Json = Text;
        return rec;
    } catch (const std::exception& e) {
        if (Error) *Error = QString::fromUtf8(e.what());
        return nullptr;
    }
}

std::vector<TEpicenterRec> LoadEpicenterList() {
    const std::unique_ptr<QStringList> lines = LoadSListFromResource(QStringLiteral("Epicenter"));
    // Without the resource the list is empty, so GetEpicenterCode gives 0 for every region name.
    if (!lines) {
        AddErrorLog(QStringLiteral("TEEWJson.LoadEpicenterList"),
                    QStringLiteral("resource Epicenter is empty"));
        return {};
    }
    return LoadEpicenterList(*lines);
}

std::vector<TEpicenterRec> LoadEpicenterList(const QStringList& Lines) {
    std::vector<TEpicenterRec> list;
    for (const QString& raw : Lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const qsizetype comma = line.indexOf(u',');
        bool ok = false;
        // The code is the text before the first comma. It must be non-empty (comma > 0) and whole,
        // otherwise ok stays false and the line is logged and skipped.
        const int code = comma > 0 ? line.left(comma).trimmed().toInt(&ok) : 0;
        if (!ok) {
            AddErrorLog(QStringLiteral("TEEWJson.LoadEpicenterList"), QStringLiteral("bad line: ") + line);
            continue;
        }
        // The name is the rest of the line after the first comma, taken as written, so any further
        // commas stay in the name.
        list.push_back(TEpicenterRec{code, line.mid(comma + 1)});
    }
    return list;
}

int GetEpicenterCode(const std::vector<TEpicenterRec>& List, const QString& Name) {
    // A linear search where the first exact, case-sensitive match wins.
    for (const TEpicenterRec& rec : List)
        if (rec.Name == Name) return rec.Code;
    return 0;
}

QString EEWReportKey(const TEEWRec& Rec) {
    // The three-digit zero padding keeps the key a fixed width. EEWRejectReason limits ReportNo to
    // 1..128, so three digits always suffice for accepted reports.
    return Rec.ReportID + QStringLiteral("%1").arg(Rec.ReportNo, 3, 10, QLatin1Char('0'));
}

QString BuildEEWUrl(const QString& Template, const QString& BaseURL, TDateTime Second, int Count) {
    // "?jQuery(count)" is appended before the replacements so that its "(count)" receives the
    // counter. The case-insensitive replace also lets the default template's "(dateTime)" match
    // "(datetime)".
    QString url = Template + QStringLiteral("?jQuery(count)");
    url.replace(QStringLiteral("(BaseURL)"), BaseURL, Qt::CaseInsensitive);
    url.replace(QStringLiteral("(datetime)"), FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Second),
                Qt::CaseInsensitive);
    url.replace(QStringLiteral("(count)"), QString::number(Count), Qt::CaseInsensitive);
    return url;
}

QString EEWRejectReason(const TEEWRec& Rec, TDateTime Now, int AcceptableDelay) {
    // The report time must be strictly later than Now minus the delay. With Now 12:00:30 and a
    // delay of 30, a report time of 12:00:00 is refused and 12:00:01 is accepted. A report time
    // after Now is always accepted.
    if (!(Rec.ReportTime > Now - AcceptableDelay * OneSecond))
        return QStringLiteral("report is older than %1 s").arg(AcceptableDelay);
    if (Rec.ReportID.size() != 14)
        return QStringLiteral("report id '%1' is not 14 characters").arg(Rec.ReportID);
    if (Rec.ReportNo < 1 || Rec.ReportNo > 128)
        return QStringLiteral("report number %1 is outside 1..128").arg(Rec.ReportNo);
    return QString();
}

TEEWJsonSettings TEEWJsonSettings::FromOptions() {
    TEEWJsonSettings s;
    // Without an option store the defaults of TEEWJsonSettings stand.
    if (!Options) return s;
    const TOptionsKyoshinBasic& basic = *Options->FOptionsKyoshinBasic;
    const TOptionsKyoshinAccess& access = *Options->FOptionsKyoshinAccess;
    s.SafetyDelay = basic.SafetyDelay2();
    s.MaxError = basic.MaxError();
    s.ErrorWaitTime = basic.ErrorWaitTime();
    s.MinFileSize = basic.MinEEWSize();
    s.AccessRetry = access.Retry();
    s.HeadBefore = access.EEWHeadBefore();
    s.AcceptableReportDelay = Options->FOptionsEEW->AcceptableReportDelay();
    s.EEWUrl = access.EEW();
    s.BaseURL = access.MonitorBaseURL();
    return s;
}

TEEWJson::TEEWJson() {
    AddLog(TLogType::ltInfo, QStringLiteral("TEEWJson"), QStringLiteral("start thread"));
    // A failure here is logged rather than thrown, so the object is still created with whatever
    // was loaded and the default settings.
    try {
        FEpicenterList = LoadEpicenterList();
        FRetryAverage.Init();
        LoadOptions();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TEEWJson.Create"), QString::fromUtf8(e.what()));
    }
}

TEEWJson::~TEEWJson() {
    // The worker is stopped before the members go, because it uses HTTP, the settings and the
    // lists.
    FThread.Stop();
}

void TEEWJson::Start() {
    FThread.Start([this] { Execute(); }, "EEWJson");
}

void TEEWJson::LoadOptions() {
    FSettings = TEEWJsonSettings::FromOptions();
}

bool TEEWJson::Stopping() const {
    // AppTerminating shortens waits and retries but does not end the loop. Execute keeps idling
    // until the thread itself is terminated.
    return FThread.Terminated() || AppTerminating;
}

void TEEWJson::NewClient() {
    // HTTP is null only before the first client, so this flag must be read before the reset.
    const bool first = !HTTP;
    HTTP.reset();
    HTTP = CreateHTTPClient();
    // One answer a second: an answer later than a few seconds is of no use, a real one is a few
    // hundred bytes, and a stop must not wait for a slow server.
    HTTP->SetDeadlineMs(EEWDeadlineMs);
    HTTP->SetMaxBodyBytes(EEWMaxBodyBytes);
    // The client shares the thread's terminated flag, so Terminate cuts a request in progress
    // short.
    HTTP->SetAbortFlag(FThread.TerminatedFlag());
    if (first) HTTP->SetHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json"));
    ++FClientGeneration;
}

void TEEWJson::Execute() {
    // The first clock reading is taken before the loop and its result ignored, so later checks
    // measure steps from here.
    FClockWatch.Check(MonitorClockRate());
    while (!FThread.Terminated()) {
        if (AppTerminating) {
            // Nothing is requested while the program closes; the owner's stop wakes us.
            FSignal.WaitFor(std::chrono::milliseconds(100));
            continue;
        }
        try {
            if (!HTTP) NewClient();
            // exchange(false) clears the request atomically, so one request causes one reload. The
            // reload runs on the main thread and is abandoned if the thread is terminated.
            if (ReloadEEWJsonOptions.exchange(false))
                SyncToMainThread([this] { LoadOptions(); }, FThread.TerminatedFlag());
            SetNextImageTime();
            // The wait is sliced into steps of at most MaxWaitMs so that a stop and a clock step
            // are both noticed within a second.
            while (!Stopping() && NowJST() < FNextAccessTime) {
                WaitUntilJST(FSignal, FNextAccessTime, MaxWaitMs);
                // A clock set back would otherwise keep us waiting for the length of the step.
                if (const TDateTime step = FClockWatch.Check(MonitorClockRate()); step != 0) {
                    AnnounceClockStep(QStringLiteral("TEEWJson"), step);
                    SetNextImageTime(true);
                }
            }
            // After waking, termination leaves the loop and a closing program returns to the idle
            // branch without making a request.
            if (FThread.Terminated()) break;
            if (AppTerminating) continue;
            AccessNow2();
            // The pause follows only a client replacement, not every failed fetch.
            if (ReplaceClientIfDue()) WaitAfterError();
        } catch (const std::exception& e) {
            AddErrorLog(QStringLiteral("TEEWJson.Execute"), QString::fromUtf8(e.what()));
            // The short pause keeps a repeated exception from spinning the loop.
            FSignal.WaitFor(std::chrono::milliseconds(10));
        }
    }
    // The client is freed on the worker, the only thread that used it.
    HTTP.reset();
}

void TEEWJson::SetNextImageTime(bool FollowClock) {
    try {
        const TDateTime delay = KyoshinMonitorDelay();
        const TDateTime t = NowJST() - delay;
        // The time is worked in whole seconds. With t at 43205.3 s, newest is 43206. The 1e-6
        // stops a time lying exactly on a second from being floored one second low.
        const double newest = std::floor(t * 86400.0 + 1e-6) + 1;
        const double afterLast = std::round(FNextImageTime.load() * 86400.0) + 1;
        // If the last planned second was 43200, then afterLast is 43201, which is behind 43206 by
        // no more than EEWCatchUpSeconds, so 43201 is asked next. If it was 43190, then 43191 is
        // below 43196 and the plan jumps to 43206. At the start FNextImageTime is 0, so the newest
        // second is used.
        const bool catchUp = !FollowClock && FNextImageTime.load() > 0 && afterLast < newest &&
                             afterLast >= newest - EEWCatchUpSeconds;
        FNextImageTime = (catchUp ? afterLast : newest) * OneSecond;
        // A caught-up second's access time is already past, so the wait loop in Execute falls
        // through at once.
        FNextAccessTime = FNextImageTime + delay + FSettings.SafetyDelay * OneMillisecond;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TKyoshinAccess.SetNextImageTime"), QString::fromUtf8(e.what()));
    }
}

void TEEWJson::AccessNow2() {
    // Without a queue nothing is fetched and FCount does not advance.
    if (!EEWQueue) return;
    try {
        if (!HTTP) NewClient();
        const QString url = BuildEEWUrl(FSettings.EEWUrl, FSettings.BaseURL, FNextImageTime, FCount);
        // The counter advances with every request, including failed ones, so each address differs.
        ++FCount;
        QByteArray stream;
        if (!GetWithRetry(url, stream)) {
            // A successful fetch does not lower this count; only ReplaceClientIfDue resets it.
            ++FMaxErrorCount;
            return;
        }
        if (Stopping()) return;
        // Any answered fetch updates this time, including answers with no report or with an
        // unusable report.
        LastEEWAnswerTime = NowJST();
        const QString text = QString::fromUtf8(stream);
        if (IsNoReportAnswer(text)) return;
        std::unique_ptr<TEEWRec> rec = JsonParse(text);
        if (!rec) return;
        const QString key = EEWReportKey(*rec);
        // A report refused here is not remembered, so it is judged again if it comes back. Only a
        // pushed key is added to the list.
        if (!EEWRejectReason(*rec, NowJST(), FSettings.AcceptableReportDelay).isEmpty() || !IsNewReport(key))
            return;
        // The report carries the planned monitor second, not the time it was received.
        rec->DateTime = FNextImageTime;
        PushEEWRec(rec); // a refused record is freed here; its key is remembered all the same
        AddToReportList(key);
        ++FSuccessCount;
        ++EEWSuccessCount;
    } catch (const std::exception& e) {
        AddLog(TLogType::ltNetError, QStringLiteral("TEEWJson.AccessNow2"), QString::fromUtf8(e.what()));
    }
}

bool TEEWJson::GetWithRetry(const QString& URL, QByteArray& Stream) {
    Stream.clear();
    if (!HTTP) NewClient();
    // With AccessRetry at 0 or less, the loop never runs and the function returns false without
    // touching FRetryAverage.
    for (int attempt = 1; attempt <= FSettings.AccessRetry; ++attempt) {
        Stream.clear();
        try {
            bool fetch = true;
            // A HEAD that does not answer 200 skips the GET, and the attempt counts as failed.
            if (FSettings.HeadBefore) fetch = HTTP->Head(URL).StatusCode == 200;
            if (fetch) {
                THttpResponse response = HTTP->Get(URL);
                if (response.TooLarge)
                    AddLog(TLogType::ltNetError, QStringLiteral("TEEWJson.GetWithRetry"),
                           response.Error + u' ' + URL);
                // Only a published document counts: an error page of the same size would pass for one.
                if (response.StatusCode == 200) Stream = std::move(response.Body);
            }
        } catch (const std::exception&) {
            Stream.clear();
        }
        // The size must exceed MinFileSize: with the default of 300, a 300-byte answer fails and
        // 301 bytes pass.
        if (Stream.size() > FSettings.MinFileSize) {
            // FRetryAverage gets the number of the attempt that succeeded or, on failure, the last
            // attempt.
            FRetryAverage.Add(attempt);
            return true;
        }
        Stream.clear();
        if (attempt == FSettings.AccessRetry) {
            FRetryAverage.Add(attempt);
            return false;
        }
        // The wait between attempts wakes on the signal, so a stop is seen at once by the next
        // check.
        WaitJSTMilliseconds(FSignal, 110);
        if (Stopping()) return false;
    }
    return false;
}

std::unique_ptr<TEEWRec> TEEWJson::JsonParse(const QString& Text) {
    QString error;
    std::unique_ptr<TEEWRec> rec = ParseEEWJson(Text, FEpicenterList, DebugMode, &error);
    // Only a non-empty Error is logged, so "no report" results stay silent.
    if (!error.isEmpty()) AddErrorLog(QStringLiteral("TEEWJson.JsonParse"), error);
    return rec;
}

bool TEEWJson::IsNewReport(const QString& Key) const {
    return !FReportList.contains(Key);
}

void TEEWJson::AddToReportList(const QString& Key) {
    FReportList.append(Key);
    // At most 32 keys are kept. The 33rd key drops the oldest 8, leaving 25, so a key can pass
    // again once enough newer reports have pushed it out.
    if (FReportList.size() > 32) FReportList.remove(0, 8);
}

bool TEEWJson::ReplaceClientIfDue() {
    // With MaxError at 4, the fifth counted failure triggers a replacement. Nothing is replaced
    // while the program closes.
    if (!(FDoCreateHTTP || FMaxErrorCount > FSettings.MaxError) || AppTerminating) return false;
    NewClient();
    FDoCreateHTTP = false;
    FMaxErrorCount = 0;
    return true;
}

void TEEWJson::WaitAfterError() {
    TDateTime until = NowJST() + FSettings.ErrorWaitTime * OneSecond;
    while (!Stopping() && NowJST() < until) {
        WaitUntilJST(FSignal, until, MaxWaitMs);
        if (const TDateTime step = FClockWatch.Check(MonitorClockRate()); step != 0) {
            AnnounceClockStep(QStringLiteral("TEEWJson"), step);
            // The deadline moves with the clock step, so the pause keeps its length when the clock
            // is changed during it.
            until += step;
        }
    }
}
