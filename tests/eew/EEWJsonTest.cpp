/*
 * Tests the EEW (earthquake early warning) JSON path end to end. It checks how answers are parsed
 * into TEEWRec, how the epicenter list is read, how URLs and report keys are built, which reports
 * are accepted, how the report list and the next-second schedule behave, and how TEEWJson fetches
 * from a loopback httplib server and hands reports to EEWQueue. ReportJson builds a complete
 * answer that each case changes by a key or two. EEWJsonAccessTest runs cycles of SetNextImageTime
 * then AccessNow2 against TEEWServer, then inspects the queue, the server's counters and the error
 * log. The fake clock, monitor delay and clock rate are shared state, so TearDown restores them.
 */
#include "EEWTestSupport.h"

#include "eew/EEWJson.h"
#include "eew/EEWState.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "monitor/KyoshinAccess.h"
#include "monitor/MonitorShared.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// An answer of the service with a report, as the service writes it; Changes replace keys, Removed
// keys are left out.
QString ReportJson(const QJsonObject& Changes = {}, const QStringList& Removed = {}) {
    // Every value here parses, so one changed key is the only cause of a failure. region_code is
    // empty, so the code 379 in the first test must come from the epicenter table, looked up by
    // region_name.
    QJsonObject o{
        {QStringLiteral("result"), QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                                               {QStringLiteral("message"), QString()},
                                               {QStringLiteral("is_auth"), true}}},
        {QStringLiteral("report_time"), QStringLiteral("2026/12/13 11:59:58")},
        {QStringLiteral("region_code"), QString()},
        {QStringLiteral("request_time"), QStringLiteral("20261213115958")},
        {QStringLiteral("region_name"), QStringLiteral("新潟県上中越沖")},
        {QStringLiteral("longitude"), QStringLiteral("137.6")},
        {QStringLiteral("is_cancel"), false},
        {QStringLiteral("depth"), QStringLiteral("10km")},
        {QStringLiteral("calcintensity"), QStringLiteral("5弱")},
        {QStringLiteral("is_final"), false},
        {QStringLiteral("is_training"), false},
        {QStringLiteral("latitude"), QStringLiteral("37.6")},
        {QStringLiteral("origin_time"), QStringLiteral("20261213115945")},
        {QStringLiteral("security"), QJsonObject{{QStringLiteral("realm"), QStringLiteral("/x/")}}},
        {QStringLiteral("magunitude"), QStringLiteral("6.3")},
        {QStringLiteral("report_num"), QStringLiteral("2")},
        {QStringLiteral("request_hypo_type"), QStringLiteral("eew")},
        {QStringLiteral("report_id"), QStringLiteral("20261213115950")},
        {QStringLiteral("alertflg"), QStringLiteral("警報")},
    };
    // insert overwrites a key that is present and adds one that is not. Removal runs after it, so
    // a key named in both Changes and Removed ends up absent.
    for (auto it = Changes.begin(); it != Changes.end(); ++it)
        o.insert(it.key(), it.value());
    for (const QString& key : Removed)
        o.remove(key);
    // The same arguments always give the same compact text, which lets the first test compare the
    // kept Json against a second ReportJson() call.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A success answer whose report fields are all empty strings, booleans included. Parsing it must
// give neither a report nor an error, and IsNoReportAnswer must accept it.
const QString NoData = QStringLiteral(
    "{\"result\": {\"status\": \"success\", \"message\": \"データがありません\", \"is_auth\": true}, "
    "\"report_time\": \"\", \"region_code\": \"\", \"request_time\": \"20261213120000\", \"region_name\": "
    "\"\", "
    "\"longitude\": \"\", \"is_cancel\": \"\", \"depth\": \"\", \"calcintensity\": \"\", \"is_final\": \"\", "
    "\"is_training\": \"\", \"latitude\": \"\", \"origin_time\": \"\", \"security\": {\"realm\": "
    "\"/webservice/hypo/eew/\", \"hash\": \"5ca8b8104e01ceef0f061ad597606cbd87b492db\"}, \"magunitude\": "
    "\"\", "
    "\"report_num\": \"\", \"request_hypo_type\": \"eew\", \"report_id\": \"\"}");

class EEWJsonTest : public TEEWTest {
protected:
    // The epicenter list is loaded once per test for Parse. The queue is created here because the
    // access tests count and pop what TEEWJson hands over.
    void SetUp() override {
        TEEWTest::SetUp();
        FEpicenters = LoadEpicenterList();
        CreateEEWQueue();
    }
    // The delay pointer and clock rate are set by individual tests. They are reset here so that
    // later tests do not inherit them.
    void TearDown() override {
        UseMonitorDelay(nullptr);
        SetMonitorClockRate(1);
        TEEWTest::TearDown();
    }
    // The third argument false leaves TEEWRec::Json empty. The first test shows that true stores
    // the answer text in it.
    std::unique_ptr<TEEWRec> Parse(const QString& Text, QString* Error = nullptr) {
        return ParseEEWJson(Text, FEpicenters, false, Error);
    }
    std::vector<TEpicenterRec> FEpicenters;
};

// A loopback HTTP server answering the EEW path with whatever the test sets, counting requests.
class TEEWServer {
public:
    // The handler counts HEAD and GET separately, although only a GET route is registered: httplib
    // answers HEAD through the GET handlers. The request path is stored with only the first query
    // key, so "?jQuery2" is kept as a key without a value.
    TEEWServer() {
        FServer.set_keep_alive_timeout(1);
        auto handler = [this](const httplib::Request& Req, httplib::Response& Res) {
            std::lock_guard lock(FLock);
            (Req.method == "HEAD" ? FHeads : FGets)++;
            FLastPath = Req.path + (Req.params.empty() ? "" : "?" + Req.params.begin()->first);
            Res.status = FStatus;
            Res.set_content(FBody.toStdString(), "application/octet-stream");
        };
        FServer.Get(R"(/webservice/.*)", handler);
        // Binding before the thread starts makes the port, and so BaseURL, known at once. The loop
        // then waits up to about 5 s for listen to begin, so the first request is not refused.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        for (int i = 0; i < 5000 && !FServer.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen_after_bind return, and only then can join finish. In the reverse order the
    // destructor would block.
    ~TEEWServer() {
        FServer.stop();
        FThread.join();
    }
    QString BaseURL() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPort); }
    // Tests change the answer between requests while the server thread reads it, so both sides
    // hold FLock.
    void Answer(int Status, const QString& Body) {
        std::lock_guard lock(FLock);
        FStatus = Status;
        FBody = Body;
    }
    // The counters only ever grow. Tests compare differences between reads.
    int Gets() {
        std::lock_guard lock(FLock);
        return FGets;
    }
    int Heads() {
        std::lock_guard lock(FLock);
        return FHeads;
    }
    std::string LastPath() {
        std::lock_guard lock(FLock);
        return FLastPath;
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FLock;
    int FStatus = 200;
    QString FBody;
    int FGets = 0;
    int FHeads = 0;
    std::string FLastPath;
};

// The answer gives no region code, so EpicenterCoder comes from the name. Epicenter is (longitude,
// latitude): 137.6, 37.6. DepthInt takes the number out of "10km". ReportTime and OccurTime come
// from the two different date formats.
TEST_F(EEWJsonTest, ParsesEveryKeyOfAReport) {
    QString error;
    const std::unique_ptr<TEEWRec> rec = Parse(ReportJson(), &error);
    ASSERT_TRUE(rec) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(rec->AppType, TAppType::apKyoshin);
    EXPECT_FALSE(rec->IsCancel);
    EXPECT_FALSE(rec->IsFinal);
    EXPECT_FALSE(rec->IsTraining);
    EXPECT_EQ(rec->ReportNo, 2);
    EXPECT_EQ(rec->ReportID, QStringLiteral("20261213115950"));
    EXPECT_EQ(rec->ReportTime, EncodeDateTime(2026, 12, 13, 11, 59, 58));
    EXPECT_EQ(rec->OccurTime, EncodeDateTime(2026, 12, 13, 11, 59, 45));
    EXPECT_FLOAT_EQ(rec->Magnitude, 6.3f);
    EXPECT_EQ(rec->EpicenterName, QStringLiteral("新潟県上中越沖"));
    EXPECT_EQ(rec->EpicenterCoder, 379); // from the EPICENTER table: the answer has no code
    EXPECT_EQ(rec->Epicenter, (TPointF{137.6f, 37.6f}));
    EXPECT_EQ(rec->Depth, QStringLiteral("10km"));
    EXPECT_EQ(rec->DepthInt, 10);
    EXPECT_EQ(rec->MaxShindo, QStringLiteral("5弱"));
    EXPECT_EQ(rec->HypeType, QStringLiteral("eew"));
    EXPECT_TRUE(rec->IsAlert);
    EXPECT_TRUE(rec->Json.isEmpty());
    EXPECT_EQ(ParseEEWJson(ReportJson(), FEpicenters, true)->Json, ReportJson());
}

// Each case replaces one key and checks one field. A non-numeric depth gives DepthInt 0 but keeps
// the text. "150KM" gives 150. The string "true" counts for is_cancel, but "TRUE" does not count
// for is_training. report_num may be a JSON number. A time missing its seconds, or with 13 digits,
// gives 0.
TEST_F(EEWJsonTest, ConversionsOfSingleKeys) {
    struct TCase {
        const char* Key;
        QJsonValue Value;
        std::function<void(const TEEWRec&)> Check;
    } cases[] = {
        {"region_code", QStringLiteral("350"), [](const TEEWRec& r) { EXPECT_EQ(r.EpicenterCoder, 350); }},
        {"region_name", QStringLiteral("どこでもない"),
         [](const TEEWRec& r) { EXPECT_EQ(r.EpicenterCoder, 0); }},
        {"latitude", QString(), [](const TEEWRec& r) { EXPECT_EQ(r.Epicenter, TPointF{}); }},
        {"longitude", QString(), [](const TEEWRec& r) { EXPECT_EQ(r.Epicenter, TPointF{}); }},
        {"depth", QStringLiteral("ごく浅い"),
         [](const TEEWRec& r) {
             EXPECT_EQ(r.DepthInt, 0);
             EXPECT_EQ(r.Depth, QStringLiteral("ごく浅い"));
         }},
        {"depth", QString(), [](const TEEWRec& r) { EXPECT_EQ(r.DepthInt, 0); }},
        {"depth", QStringLiteral("150KM"), [](const TEEWRec& r) { EXPECT_EQ(r.DepthInt, 150); }},
        {"is_cancel", QStringLiteral("true"), [](const TEEWRec& r) { EXPECT_TRUE(r.IsCancel); }},
        {"is_final", true, [](const TEEWRec& r) { EXPECT_TRUE(r.IsFinal); }},
        {"is_training", QStringLiteral("TRUE"), [](const TEEWRec& r) { EXPECT_FALSE(r.IsTraining); }},
        {"alertflg", QStringLiteral("予報"), [](const TEEWRec& r) { EXPECT_FALSE(r.IsAlert); }},
        {"report_num", QString(), [](const TEEWRec& r) { EXPECT_EQ(r.ReportNo, 0); }},
        {"report_num", 5, [](const TEEWRec& r) { EXPECT_EQ(r.ReportNo, 5); }},
        {"report_time", QStringLiteral("2026/12/13 9:59:58"),
         [](const TEEWRec& r) { EXPECT_EQ(r.ReportTime, EncodeDateTime(2026, 12, 13, 9, 59, 58)); }},
        {"report_time", QStringLiteral("2026/12/13 11:59"),
         [](const TEEWRec& r) { EXPECT_EQ(r.ReportTime, 0); }},
        {"origin_time", QStringLiteral("2026121311594"), [](const TEEWRec& r) { EXPECT_EQ(r.OccurTime, 0); }},
    };
    for (const TCase& c : cases) {
        // Labels any failure with the key and the value that was replaced.
        SCOPED_TRACE(testing::Message() << c.Key << " = " << c.Value.toVariant().toString().toStdString());
        const std::unique_ptr<TEEWRec> rec = Parse(ReportJson({{QString::fromUtf8(c.Key), c.Value}}));
        ASSERT_TRUE(rec);
        c.Check(*rec);
    }
}

// Each case must yield no report. Errors preset to "stale" prove the parser clears the message for
// silent cases: an empty report_id, an empty object, or the no-data answer. Other cases must name
// the missing or bad key. Values finite as a double but beyond float range, a fractional
// report_num and a non-numeric region_code are all refused.
TEST_F(EEWJsonTest, UnusableAnswersGiveNoReportAndSayWhy) {
    struct TCase {
        QString Text;
        const char* ErrorPart; // empty: no report and no error
    } cases[] = {
        {ReportJson({}, {QStringLiteral("alertflg")}), "key not found: alertflg"},
        {ReportJson({}, {QStringLiteral("depth")}), "key not found: depth"},
        {ReportJson({{QStringLiteral("magunitude"), QStringLiteral("M6")}}), "magunitude"},
        {ReportJson({{QStringLiteral("latitude"), QStringLiteral("north")}}), "latitude"},
        // Finite as a double, beyond a Single: refused rather than cast.
        {ReportJson({{QStringLiteral("magunitude"), QStringLiteral("1e308")}}), "magunitude"},
        {ReportJson({{QStringLiteral("longitude"), QStringLiteral("-3.5e38")}}), "longitude"},
        {ReportJson({{QStringLiteral("report_num"), QStringLiteral("2.5")}}), "report_num"},
        {ReportJson({{QStringLiteral("region_code"), QStringLiteral("x")}}), "region_code"},
        {QStringLiteral("<html><body>503</body></html>"), "not JSON"},
        {QStringLiteral("[1, 2]"), "not a JSON object"},
        {ReportJson({{QStringLiteral("report_id"), QString()}}), ""},
        {QStringLiteral("{}"), ""},
        {NoData, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.left(60).toStdString());
        QString error = QStringLiteral("stale");
        EXPECT_FALSE(Parse(c.Text, &error));
        // An empty C string means the case expects an empty error.
        if (*c.ErrorPart == 0)
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorPart))) << error.toStdString();
    }
    // Both an empty answer and the no-data answer count as "no report". A full report does not.
    EXPECT_TRUE(IsNoReportAnswer(NoData));
    EXPECT_TRUE(IsNoReportAnswer(QString()));
    EXPECT_FALSE(IsNoReportAnswer(ReportJson()));
}

// Lines are "code,name". Surrounding spaces are trimmed and leading zeros dropped, so "011" gives
// 11. An empty line is skipped. "x,y" is skipped with an entry in TolvoError.log. Only the first
// comma splits, so "石川県,能登" is one name. Three of the five lines survive.
TEST_F(EEWJsonTest, EpicenterListTakesCodeAndName) {
    const std::vector<TEpicenterRec> list = LoadEpicenterList(
        {QStringLiteral("011,北海道地方"), QString(), QStringLiteral("  350,東京都２３区  "),
         QStringLiteral("x,y"), QStringLiteral("390,石川県,能登")});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(GetEpicenterCode(list, QStringLiteral("北海道地方")), 11);
    EXPECT_EQ(GetEpicenterCode(list, QStringLiteral("東京都２３区")), 350);
    EXPECT_EQ(GetEpicenterCode(list, QStringLiteral("石川県,能登")), 390);
    EXPECT_EQ(GetEpicenterCode(list, QStringLiteral("石川県")), 0);
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TEEWJson.LoadEpicenterList")));
    EXPECT_EQ(GetEpicenterCode(FEpicenters, QStringLiteral("新潟県上中越沖")), 379);
}

// EEW answers are asked for over https unless KyoshinSSL is off, and so are the images.
TEST_F(EEWJsonTest, MonitorAddressesFollowKyoshinSSL) {
    // Fresh defaults have KyoshinSSL on. Turning it off switches the EEW base URL and the image
    // base URLs to http together.
    TOptions& options = *Options; // fresh defaults
    EXPECT_EQ(TEEWJsonSettings::FromOptions().BaseURL, QStringLiteral("https://www.kmoni.bosai.go.jp/"));
    EXPECT_TRUE(
        ReadKyoshinAccessOptions().BaseURL.startsWith(QStringLiteral("https://www.kmoni.bosai.go.jp/data/")));
    options.FOptionsKyoshinAccess->SetKyoshinSSL(false);
    EXPECT_EQ(TEEWJsonSettings::FromOptions().BaseURL, QStringLiteral("http://www.kmoni.bosai.go.jp/"));
    EXPECT_TRUE(
        ReadKyoshinAccessOptions().LPEBaseURL.startsWith(QStringLiteral("http://www.lmoni.bosai.go.jp/")));
}

// Placeholders match in any case and at every occurrence, the date is written as yyyymmddhhnnss,
// and "?jQuery" plus the counter is appended. The report key is the ID followed by the number
// padded to three digits: "20261213115950" with 2 gives "20261213115950002".
TEST_F(EEWJsonTest, UrlKeyAndAcceptance) {
    const TDateTime second = EncodeDateTime(2026, 12, 13, 12, 0, 5);
    EXPECT_EQ(BuildEEWUrl(QStringLiteral("(BaseURL)webservice/hypo/eew/(dateTime).json"),
                          QStringLiteral("http://h/"), second, 7),
              QStringLiteral("http://h/webservice/hypo/eew/20261213120005.json?jQuery7"));
    EXPECT_EQ(
        BuildEEWUrl(QStringLiteral("(baseurl)a/(DATETIME)/(datetime)"), QStringLiteral("x/"), second, 0),
        QStringLiteral("x/a/20261213120005/20261213120005?jQuery0"));

    // One record is reused for all cases below; each case sets its own time, ID and number.
    std::unique_ptr<TEEWRec> rec = MakeReport(QStringLiteral("20261213115950"), 2);
    EXPECT_EQ(EEWReportKey(*rec), QStringLiteral("20261213115950002"));
    struct TCase {
        double Age; // s before now
        QString ID;
        int ReportNo;
        bool Accepted;
    } cases[] = {
        {0, QStringLiteral("20261213115950"), 1, true},   {29.9, QStringLiteral("20261213115950"), 128, true},
        {30, QStringLiteral("20261213115950"), 1, false}, {31, QStringLiteral("20261213115950"), 1, false},
        {0, QStringLiteral("2026121311595"), 1, false},   {0, QStringLiteral("202612131159500"), 1, false},
        {0, QStringLiteral("20261213115950"), 0, false},  {0, QStringLiteral("20261213115950"), 129, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Age << " s, " << c.ID.toStdString() << " #" << c.ReportNo);
        // TDateTime counts days, so seconds are scaled by OneSecond. With a limit of 30, an age of
        // 29.9 s passes and 30 s does not. The ID must have exactly 14 characters, and ReportNo
        // must lie between 1 and 128.
        rec->ReportTime = Now() - c.Age * OneSecond;
        rec->ReportID = c.ID;
        rec->ReportNo = c.ReportNo;
        EXPECT_EQ(EEWRejectReason(*rec, Now(), 30).isEmpty(), c.Accepted);
    }
}

// The list keeps the 25 newest keys. After key0 to key32, keys 8 to 32 remain, so key7 counts as
// new again.
TEST_F(EEWJsonTest, ReportListKeepsTheNewestKeys) {
    TEEWJson json;
    for (int i = 0; i < 33; ++i)
        json.AddToReportList(QStringLiteral("key%1").arg(i));
    EXPECT_EQ(json.ReportList().size(), 25);
    EXPECT_TRUE(json.IsNewReport(QStringLiteral("key7")));
    EXPECT_FALSE(json.IsNewReport(QStringLiteral("key8")));
    EXPECT_FALSE(json.IsNewReport(QStringLiteral("key32")));
}

// The access time is the image second plus the monitor delay plus 0.5 s: 12:00:05.000 + 1.2 s +
// 0.5 s = 12:00:06.700.
TEST_F(EEWJsonTest, NextSecondFollowsTheMonitorDelay) {
    std::atomic<TDateTime> delay{1.2 * OneSecond};
    UseMonitorDelay(&delay);
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 5, 300));
    TEEWJson json;
    json.SetNextImageTime();
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), json.NextImageTime()),
              QStringLiteral("12:00:05.000"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), json.NextAccessTime()),
              QStringLiteral("12:00:06.700"));
}

// A report the service answers for a single second must not be skipped because an answer was slow:
// the seconds missed meanwhile are asked for, as long as they are recent.
TEST_F(EEWJsonTest, SecondsMissedWhileBusyAreAskedForAfterwards) {
    std::atomic<TDateTime> delay{1.2 * OneSecond};
    UseMonitorDelay(&delay);
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 5, 300));
    TEEWJson json;
    // Plans the next second and returns it to the second; FollowClock makes the plan start from
    // the clock instead of from the previous second.
    const auto next = [&json](bool FollowClock = false) {
        json.SetNextImageTime(FollowClock);
        return FormatDateTime(QStringLiteral("hh:nn:ss"), json.NextImageTime());
    };
    EXPECT_EQ(next(), QStringLiteral("12:00:05"));
    // After 3 s, the plan steps one second on from 05 rather than jumping to the clock. The missed
    // seconds 06 and 07 are due at once, and 08 waits for its time.
    FClock->AdvanceMs(3000); // a slow answer: 06 and 07 have been published meanwhile
    EXPECT_EQ(next(), QStringLiteral("12:00:06"));
    EXPECT_LE(json.NextAccessTime(), NowJST()) << "asked for at once";
    EXPECT_EQ(next(), QStringLiteral("12:00:07"));
    EXPECT_EQ(next(), QStringLiteral("12:00:08")); // the newest: its time has not come yet
    EXPECT_GT(json.NextAccessTime(), NowJST());
    FClock->AdvanceMs(1000);
    EXPECT_EQ(next(), QStringLiteral("12:00:09"));
    // After a 30 s gap the missed seconds are no longer of use, so the plan jumps to the clock:
    // 12:00:39.
    FClock->AdvanceMs(30000); // too long ago to be of use
    EXPECT_EQ(next(), QStringLiteral("12:00:39"));
    FClock->AdvanceMs(2000);
    // With FollowClock, the plan at 12:00:41.300 gives 41 rather than the 40 that stepping on
    // would give.
    EXPECT_EQ(next(true), QStringLiteral("12:00:41")) << "a clock step plans from the clock";
}

class EEWJsonAccessTest : public EEWJsonTest {
protected:
    void SetUp() override {
        EEWJsonTest::SetUp();
        // At rate 50, a 4 s retry pause passes in about 80 ms.
        SetMonitorClockRate(50); // retry pauses pass quickly
        FJson = std::make_unique<TEEWJson>();
        TEEWJsonSettings settings = FJson->Settings();
        // Settings are copied, changed and set back, so only the base URL differs from the
        // defaults.
        settings.BaseURL = FServer.BaseURL();
        FJson->SetSettings(settings);
    }
    void TearDown() override {
        // FJson is destroyed first, while the queue and clock it uses still exist.
        FJson.reset();
        EEWJsonTest::TearDown();
    }
    // One cycle for the second starting now.
    void Cycle() {
        FJson->SetNextImageTime();
        FJson->AccessNow2();
    }

    TEEWServer FServer;
    std::unique_ptr<TEEWJson> FJson;
};

// Three cycles a second apart fetch the same report three times. Its key was seen after the first
// fetch, so only one record is queued. The third request, with counter 2, asked for 11:59:59. The
// queued record carries 11:59:57, the second of the first cycle.
TEST_F(EEWJsonAccessTest, SameReportOnConsecutiveSecondsIsHandedOverOnce) {
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    FServer.Answer(200, ReportJson());
    for (int i = 0; i < 3; ++i) {
        Cycle();
        AdvanceSeconds(1);
    }
    ASSERT_EQ(ThreadListCount(EEWQueue.get()), 1);
    EXPECT_EQ(FJson->Count(), 3);
    EXPECT_EQ(FServer.LastPath(), "/webservice/hypo/eew/20261213115959.json?jQuery2");
    const std::unique_ptr<TEEWRec> rec = PopThreadList(EEWQueue.get());
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss"), rec->DateTime), QStringLiteral("11:59:57"));
    EXPECT_EQ(EEWSuccessCount, 1);
}

// A no-data answer, a report 31 s old by the clock, and a 13-character ID are all dropped without
// a log entry or an error count. Only a malformed answer below is logged.
TEST_F(EEWJsonAccessTest, NoDataStaleAndMalformedAnswersHandOverNothing) {
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    FServer.Answer(200, NoData);
    Cycle();
    // Issued 31 s before now by the corrected clock.
    FServer.Answer(200, ReportJson({{QStringLiteral("report_time"), QStringLiteral("2026/12/13 11:59:29")}}));
    Cycle();
    FServer.Answer(200, ReportJson({{QStringLiteral("report_id"), QStringLiteral("2026121311595")}}));
    Cycle();
    EXPECT_EQ(ThreadListCount(EEWQueue.get()), 0);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).isEmpty());
    EXPECT_EQ(FJson->MaxErrorCount(), 0);

    FServer.Answer(200, ReportJson({}, {QStringLiteral("depth")}));
    Cycle();
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log"))
                    .contains(QStringLiteral("TEEWJson.JsonParse: key not found: depth")));
}

// Sixteen fillers fill the queue, so the report is dropped. Its key is still recorded, so the next
// second does not hand it over again.
TEST_F(EEWJsonAccessTest, FullQueueDropsTheReportButRemembersIt) {
    FClock->Set(EncodeDateTime(2026, 12, 13, 12, 0, 0));
    for (int i = 0; i < 16; ++i) {
        auto filler = std::make_unique<TEEWRec>();
        PushEEWRec(filler);
    }
    FServer.Answer(200, ReportJson());
    Cycle();
    EXPECT_EQ(ThreadListCount(EEWQueue.get()), 16);
    EXPECT_FALSE(FJson->IsNewReport(QStringLiteral("20261213115950002")));
}

// Counters are compared as differences between cases. A body of 300 characters counts as too
// short. A 404 body fails whatever its length. In both cases all four attempts are made and the
// stream stays empty. With HeadBefore, a HEAD answering 404 stops each attempt before its GET.
TEST_F(EEWJsonAccessTest, AttemptsAndTheirOutcome) {
    const QString report = ReportJson();
    struct TCase {
        bool HeadBefore;
        int Status;
        QString Body;
        bool Success;
        int Gets, Heads;
    } cases[] = {
        {false, 200, report, true, 1, 0},
        // Too short (MinEEWSize 300 bytes or fewer): every attempt is made.
        {false, 200, QString(300, u'x'), false, 4, 0},
        // An error page is no document, however long.
        {false, 404, QString(2000, u'x'), false, 4, 0},
        // HEAD answering 404: no GET is sent.
        {true, 404, report, false, 0, 4},
        {true, 200, report, true, 1, 1},
    };
    int gets = 0, heads = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "HEAD " << c.HeadBefore << ", status " << c.Status << ", "
                                        << c.Body.size() << " bytes");
        TEEWJsonSettings settings = FJson->Settings();
        settings.HeadBefore = c.HeadBefore;
        FJson->SetSettings(settings);
        FServer.Answer(c.Status, c.Body);
        QByteArray stream;
        EXPECT_EQ(FJson->GetWithRetry(FServer.BaseURL() + QStringLiteral("webservice/x.json"), stream),
                  c.Success);
        EXPECT_EQ(stream.isEmpty(), !c.Success);
        EXPECT_EQ(FServer.Gets() - gets, c.Gets);
        EXPECT_EQ(FServer.Heads() - heads, c.Heads);
        gets = FServer.Gets();
        heads = FServer.Heads();
    }
}

// Five cycles fail with status 500. ReplaceClientIfDue reports true only after the fifth and
// raises the client generation by one. MaxErrorCount stays 0.
TEST_F(EEWJsonAccessTest, ClientIsReplacedAfterTheFifthFailedFetchThenPauses) {
    FServer.Answer(500, QString());
    int generation = 0;
    for (int failed = 1; failed <= 5; ++failed) {
        SCOPED_TRACE(failed);
        Cycle();
        if (failed == 1) generation = FJson->ClientGeneration(); // the first client exists now
        EXPECT_EQ(FJson->ReplaceClientIfDue(), failed == 5);
    }
    EXPECT_EQ(FJson->MaxErrorCount(), 0);
    EXPECT_EQ(FJson->ClientGeneration(), generation + 1);

    // The pause runs on the corrected clock: it ends once 4 s of it have passed.
    EXPECT_EQ(FJson->Settings().ErrorWaitTime, 4);
    const TDateTime start = Now();
    std::atomic<bool> done{false};
    // WaitAfterError blocks on the fake clock, so it runs in another thread while this one
    // advances the clock 250 ms per step until the wait ends.
    std::thread waiter([&] {
        FJson->WaitAfterError();
        done = true;
    });
    while (!done) {
        FClock->AdvanceMs(250);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waiter.join();
    // The difference is in days; multiplying by 86400 gives seconds on the fake clock.
    EXPECT_GE((Now() - start) * 86400.0, 4.0);
}

TEST_F(EEWJsonAccessTest, ThreadRequestsEachSecondAfterItsPublication) {
    // Real clock rate, so the thread's timing follows the fake clock one to one. With a 0.2 s
    // delay the first second is due at 11:59:59.700.
    SetMonitorClockRate(1);
    std::atomic<TDateTime> delay{0.2 * OneSecond};
    UseMonitorDelay(&delay);
    FClock->Set(EncodeDateTime(2026, 12, 13, 11, 59, 58, 900));
    FServer.Answer(200, ReportJson());
    FJson->Start();
    // Waits up to about 5 s for the thread to plan its first access.
    for (int i = 0; i < 500 && FJson->NextAccessTime() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Second 11:59:59 is asked for at 11:59:59 + 0.2 s + 0.5 s: not before.
    EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), FJson->NextAccessTime()),
              QStringLiteral("11:59:59.700"));
    // At 11:59:59.600, 100 ms before the due time, no GET may arrive within 200 ms of waiting.
    FClock->Set(EncodeDateTime(2026, 12, 13, 11, 59, 59, 600));
    for (int i = 0; i < 20 && FServer.Gets() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(FServer.Gets(), 0);
    FClock->Set(EncodeDateTime(2026, 12, 13, 11, 59, 59, 700));
    for (int i = 0; i < 500 && ThreadListCount(EEWQueue.get()) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The thread is stopped and destroyed before the queue and the path are checked, so neither
    // can change meanwhile. Counter 0 shows this was the first request.
    FJson->Terminate();
    FJson.reset();
    ASSERT_EQ(ThreadListCount(EEWQueue.get()), 1);
    EXPECT_EQ(FServer.LastPath(), "/webservice/hypo/eew/20261213115959.json?jQuery0");
}

} // namespace
