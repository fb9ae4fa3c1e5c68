/*
 * Tests how receiver log lines are decoded into TEEWRec records, how epicentre and area names are
 * looked up, the default log paths, and TSNMonitor. TSNMonitor reads lines appended to the
 * receiver's log, pushes reports onto EEWQueue and pushes area lists onto AlarmListQueue. TSNData
 * builds one received-data line field by field, so each test changes only the fields it is about.
 * The monitor tests share one log file under the test home, which SetUp truncates to a single
 * start line. A monitor reads only what is appended after it is built. The last tests run the
 * watch thread, the controller's hold-back, a simulated receiver and the command-line decoder on
 * the same line format.
 */
#include "EEWTestSupport.h"

#include "eew/EEWCtrl.h"
#include "eew/EEWState.h"
#include "eew/SNMonitor.h"

#include "SimServer.h"

#include "core/AppState.h"
#include "core/Log.h"
#include "core/ReferenceData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gmock/gmock.h>

#include <vector>

namespace {

// One received-data text of a receiver: fields at their columns (latitude after "N" at 50, longitude
// after "E" at 54), Areas from column 69.
struct TSNData {
    // The defaults form a complete shallow territory report: code 0136, report 03, 38.1 N 142.9 E,
    // 24 km deep, magnitude 7.2. The decoder scales each digit string, so Lat 381 becomes 38.1 and
    // Mag 72 becomes 7.2.
    QString Code = QStringLiteral("0136");
    QString ReportTime = QStringLiteral("261213120005");
    QString OccurTime = QStringLiteral("261213115958");
    QString ID = QStringLiteral("20261213115958");
    QString Final = QStringLiteral("0");
    QString No = QStringLiteral("03");
    QString Lat = QStringLiteral("381");
    QString Lon = QStringLiteral("1429");
    QString Depth = QStringLiteral("024");
    QString Mag = QStringLiteral("72");
    QString Accuracy = QStringLiteral("33311");
    // Empty by default, which gives the 68-character line with no alarmed areas. Each area takes
    // three digits, so 220221 names two areas.
    QString Areas;

    // Joins the fields with the fixed filler 00, the ND marker and the N and E prefixes. With the
    // default fields, 4+2+12+12 characters put ND at index 30, and Accuracy ends at 68.
    QString Text() const {
        return Code + QStringLiteral("00") + ReportTime + OccurTime + QStringLiteral("ND") + ID + Final + No +
               u'N' + Lat + u'E' + Lon + Depth + Mag + Accuracy + Areas;
    }
    // Prefixes a log time and the received-data label, which is the form of a receiver log line
    // that DecodeSignalNowData and the monitor read.
    QString Line(const QString& LogTime = QStringLiteral("2026/12/13 12:00:05")) const {
        return LogTime + QStringLiteral(" データ受信: ") + Text();
    }
};

// Checks the builder itself: if a field width shifted, every decode test below would be feeding a
// misaligned line.
TEST(SNDataTest, FieldsStandAtTheirColumns) {
    const TSNData data;
    EXPECT_EQ(data.Text().size(), 68);
    EXPECT_EQ(data.Text().mid(30, 2), QStringLiteral("ND"));
}

class SNDecodeTest : public TEEWTest {};

// Text before the log time still decodes. The log time gives DateTime, and the data's yymmddhhnnss
// times give ReportTime and OccurTime, so 261213115958 becomes 2026/12/13 11:59:58.
TEST_F(SNDecodeTest, TerritoryReportWithEveryField) {
    TSNData data;
    // A final digit of 9 decodes as final; the default 0 does not.
    data.Final = QStringLiteral("9");
    data.Areas = QStringLiteral("220221");
    TEEWRec rec;
    rec.Init(TAppType::apProfessional);
    ASSERT_TRUE(DecodeSignalNowData(QStringLiteral("EQ ") + data.Line(), rec));
    EXPECT_EQ(rec.AppType, TAppType::apProfessional);
    EXPECT_EQ(rec.State, TEEWState::esTerritory);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), rec.DateTime),
              QStringLiteral("2026/12/13 12:00:05"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), rec.ReportTime),
              QStringLiteral("2026/12/13 12:00:05"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), rec.OccurTime),
              QStringLiteral("2026/12/13 11:59:58"));
    EXPECT_EQ(rec.ReportID, QStringLiteral("20261213115958"));
    EXPECT_TRUE(rec.IsFinal);
    EXPECT_FALSE(rec.IsCancel);
    EXPECT_EQ(rec.ReportNo, 3);
    EXPECT_NEAR(rec.Epicenter.Y, 38.1, 1e-4);
    EXPECT_NEAR(rec.Epicenter.X, 142.9, 1e-4);
    EXPECT_EQ(rec.DepthInt, 24);
    EXPECT_EQ(rec.Depth, QStringLiteral("24km"));
    EXPECT_NEAR(rec.Magnitude, 7.2, 1e-4);
    EXPECT_EQ(rec.DataAccuracy, QStringLiteral("33311"));
    // A territory report that carries areas is an alert and keeps the area digits unchanged.
    EXPECT_TRUE(rec.IsAlert);
    EXPECT_EQ(rec.AlarmedAreas, QStringLiteral("220221"));
}

// The computation code, the length of the data and the cancel rule.
TEST_F(SNDecodeTest, CodesLengthsAndCancels) {
    struct TCase {
        const char* Name;
        QString Code;
        QString Areas;
        QString Depth;
        bool Decodes;
        TEEWState State;
        bool IsCancel;
        bool IsAlert;
        QString AlarmedAreas;
        float Magnitude;
    };
    // Codes 0135, 0136 and 0137 select level, territory and grid search. 0139, or another code
    // such as 0100 with depth ///, is a cancel whose location, depth and accuracy are cleared.
    // 0140 is rejected. Areas, even a single character, make a report an alert.
    const TCase cases[] = {
        {"grid search of 69 characters", QStringLiteral("0137"), QStringLiteral("2"), QStringLiteral("024"),
         true, TEEWState::esGridSearch, false, true, QStringLiteral("2"), 7.2f},
        {"grid search of 68 characters", QStringLiteral("0137"), QString(), QStringLiteral("024"), true,
         TEEWState::esGridSearch, false, false, QString(), 7.2f},
        {"level method ignores magnitude and areas", QStringLiteral("0135"), QStringLiteral("220221"),
         QStringLiteral("024"), true, TEEWState::esLevel, false, false, QString(), 0},
        {"territory with /// is no cancel", QStringLiteral("0136"), QString(), QStringLiteral("///"), true,
         TEEWState::esTerritory, false, false, QString(), 7.2f},
        {"cancel code", QStringLiteral("0139"), QString(), QStringLiteral("024"), true, TEEWState::esNone,
         true, false, QString(), 0},
        {"other code with /// is a cancel", QStringLiteral("0100"), QString(), QStringLiteral("///"), true,
         TEEWState::esNone, true, false, QString(), 0},
        {"unknown code", QStringLiteral("0140"), QString(), QStringLiteral("024"), false, TEEWState::esNone,
         false, false, QString(), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSNData data;
        data.Code = c.Code;
        data.Areas = c.Areas;
        data.Depth = c.Depth;
        TEEWRec rec;
        rec.Init(TAppType::apExpress);
        ASSERT_EQ(DecodeSignalNowData(data.Line(), rec), c.Decodes);
        // A failed decode leaves nothing else to check.
        if (!c.Decodes) continue;
        EXPECT_EQ(rec.State, c.State);
        EXPECT_EQ(rec.IsCancel, c.IsCancel);
        EXPECT_EQ(rec.IsAlert, c.IsAlert);
        EXPECT_EQ(rec.AlarmedAreas, c.AlarmedAreas);
        EXPECT_NEAR(rec.Magnitude, c.Magnitude, 1e-4);
        // A cancel reports 0km and no accuracy, even though its line carries 024 and 33311.
        if (c.IsCancel) {
            EXPECT_EQ(rec.Epicenter.X, 0);
            EXPECT_EQ(rec.Depth, QStringLiteral("0km"));
            EXPECT_TRUE(rec.DataAccuracy.isEmpty());
        }
    }
}

// A non-numeric report number, a line whose data lacks the marker and fields, and an empty line
// each make the decode fail. The failure goes to the error log under the decoder's name.
TEST_F(SNDecodeTest, LinesThatDoNotDecode) {
    TSNData badNumber;
    badNumber.No = QStringLiteral("x1");
    TEEWRec rec;
    rec.Init(TAppType::apExpress);
    EXPECT_FALSE(DecodeSignalNowData(badNumber.Line(), rec));
    EXPECT_FALSE(DecodeSignalNowData(QStringLiteral("2026/12/13 12:00:05 データ受信: 0136 no marker"), rec));
    EXPECT_FALSE(DecodeSignalNowData(QString(), rec));
    EXPECT_THAT(ReadLog(QStringLiteral("TolvoError.log")).toStdString(),
                ::testing::HasSubstr("SNMonitorUnit.DecodeSignalNowData"));
}

// Bad data times do not fail the decode: each is left at 0 and an S2D error is logged. A log time
// with a one-digit hour still parses, so 9:00:05 becomes 09:00:05.
TEST_F(SNDecodeTest, TimesOfTheLogAndTheData) {
    TSNData data;
    data.ReportTime = QStringLiteral("261332120005"); // month 13
    data.OccurTime = QStringLiteral("261213255958");  // hour 25
    TEEWRec rec;
    rec.Init(TAppType::apExpress);
    ASSERT_TRUE(DecodeSignalNowData(data.Line(QStringLiteral("2026/12/13 9:00:05")), rec));
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), rec.DateTime),
              QStringLiteral("2026/12/13 09:00:05"));
    EXPECT_EQ(rec.ReportTime, 0);
    EXPECT_EQ(rec.OccurTime, 0);
    EXPECT_THAT(ReadLog(QStringLiteral("TolvoError.log")).toStdString(), ::testing::HasSubstr("S2D"));
}

// ---- Names from the grid and the area list.

class SNReferencesTest : public TEEWTest {
protected:
    // Loads the epicentre grid and the area list before each test. TearDown resets them, so later
    // tests run without reference data.
    void SetUp() override {
        TEEWTest::SetUp();
        PrepareEpicenterList();
        PrepareAreaList();
    }
    void TearDown() override {
        ResetReferenceData();
        TEEWTest::TearDown();
    }
};

// GetEpicenterName looks a point up in the grid and sets code. 139.7 E 35.7 N gives 350, and its
// name must match the EpicenterList entry with that code. Points off the grid, such as 155 E, 50 N
// or just west of 120 E, give code 0 and an empty name.
TEST_F(SNReferencesTest, EpicentreNamesFromTheGrid) {
    const TSNReferences refs;
    ASSERT_TRUE(refs.HasMesh());
    struct TCase {
        float Lon, Lat;
        int Code;
    };
    const TCase cases[] = {
        {139.7f, 35.7f, 350}, {135.5f, 34.7f, 520}, {155.0f, 40.0f, 0},
        {140.0f, 50.0f, 0},   {119.99f, 30.0f, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 E %2 N").arg(c.Lon).arg(c.Lat).toStdString());
        // Starting at -1 shows that the call writes the code every time, 0 included.
        int code = -1;
        const QString name = refs.GetEpicenterName(TPointF{c.Lon, c.Lat}, code);
        EXPECT_EQ(code, c.Code);
        if (c.Code == 0) {
            EXPECT_TRUE(name.isEmpty());
        } else {
            const auto it = std::find_if(EpicenterList.begin(), EpicenterList.end(),
                                         [&](const TEpicenterRec& r) { return r.Code == c.Code; });
            ASSERT_NE(it, EpicenterList.end());
            EXPECT_EQ(name, it->Name);
        }
    }
}

// GetAreaNames reads the string in three-digit steps and keeps one slot per code. An unknown or
// non-numeric code leaves an empty name in its slot, so positions still match the codes.
TEST_F(SNReferencesTest, AreaNamesByThreeDigitCodes) {
    const TSNReferences refs;
    const QString first = AreaCodeToName(100);
    const QString second = AreaCodeToName(101);
    ASSERT_FALSE(first.isEmpty());
    // Seven characters: two codes, the rest ignored; a code not in the list has no name.
    EXPECT_EQ(refs.GetAreaNames(QStringLiteral("1001019")), (QStringList{first, second}));
    EXPECT_EQ(refs.GetAreaNames(QStringLiteral("100999")), (QStringList{first, QString()}));
    // A code that is no number costs only its own name.
    EXPECT_EQ(refs.GetAreaNames(QStringLiteral("1x0101")), (QStringList{QString(), second}));
    EXPECT_THAT(ReadLog(QStringLiteral("TolvoError.log")).toStdString(),
                ::testing::HasSubstr("TSNMonitor.GetAreaNames"));

    // GetAlarmList makes one entry per code and marks as current the entry whose name equals the
    // given area name, here the second one.
    const std::vector<TAlarmAreaRec> list = refs.GetAlarmList(QStringLiteral("100101999"), second);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(list[0].IsCurrentLoc);
    EXPECT_TRUE(list[1].IsCurrentLoc);
    EXPECT_EQ(list[1].AName, second);
    // An area without a name is not the user's, even while the user's area is unknown.
    EXPECT_FALSE(refs.GetAlarmList(QStringLiteral("999"), QString()).at(0).IsCurrentLoc);
    EXPECT_TRUE(refs.GetAlarmList(QString(), second).empty());
}

// SNAppTypeOfChoice maps a settings choice to a receiver type. SNReportOrigin maps a receiver type
// to the app type stamped on its reports. SNDefaultLogFile builds the log path from the home
// directory and, for saX, from the USER variable.
TEST(SNPathsTest, TypesNamesAndDefaultLogs) {
    EXPECT_EQ(SNAppTypeOfChoice(1), TSNAppType::saProfessional);
    EXPECT_EQ(SNAppTypeOfChoice(3), TSNAppType::saNone);
    EXPECT_EQ(SNReportOrigin(TSNAppType::saX), TAppType::apExpress);
    EXPECT_EQ(SNReportOrigin(TSNAppType::saProfessional), TAppType::apProfessional);
    EXPECT_EQ(SNReportOrigin(TSNAppType::saNone), TAppType::apUnknown);
    // Sets USER only for this scope, so the expected path does not depend on the account running
    // the tests.
    TScopedEnv user("USER", QByteArray("taro"));
    EXPECT_EQ(SNDefaultLogFile(TSNAppType::saX),
              QDir::homePath() +
                  QStringLiteral("/.wine/drive_c/users/taro/AppData/Roaming/SignalNow X/sne.log"));
    EXPECT_TRUE(SNDefaultLogFile(TSNAppType::saProfessional)
                    .endsWith(QStringLiteral("/SignalNowProfessional/snp.log")));
    EXPECT_TRUE(SNDefaultLogFile(TSNAppType::saNone).isEmpty());
}

// ---- The monitor on a log file that a test appends to.

class SNMonitorTest : public SNReferencesTest {
protected:
    // The queues must exist before a monitor pushes. The log is truncated to one start line, so
    // each test begins from a known size.
    void SetUp() override {
        SNReferencesTest::SetUp();
        CreateEEWQueue();
        CreatePanelQueues();
        FLog = FHome.filePath(QStringLiteral("SignalNowProfessional/snp.log"));
        QDir().mkpath(QFileInfo(FLog).absolutePath());
        Write(QByteArray("2026/12/13 11:00:00 起動しました\r\n"), false);
    }

    // Passing Append as false truncates the file, which the shrunk-log test uses to imitate the
    // receiver starting a new log.
    void Write(const QByteArray& Bytes, bool Append = true) {
        QFile file(FLog);
        ASSERT_TRUE(file.open(Append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Bytes);
    }
    // The receiver writes UTF-8 text with CRLF line ends, so lines are written the same way.
    void WriteLine(const QString& Line) { Write((Line + QStringLiteral("\r\n")).toUtf8()); }

    // The last argument supplies the user's area code. Code 101 is why AreaCodeToName(101) is
    // marked as the current location in alarm lists.
    std::unique_ptr<TSNMonitor> MakeMonitor(const TSNOptions& Options = {}) {
        return std::make_unique<TSNMonitor>(TSNAppType::saProfessional, FLog, Options, [] { return 101; });
    }
    // Pops until the queue yields nothing, so each check sees only what the last read pushed.
    static std::vector<std::unique_ptr<TEEWRec>> TakeReports() {
        std::vector<std::unique_ptr<TEEWRec>> all;
        while (auto rec = PopThreadList(EEWQueue.get()))
            all.push_back(std::move(rec));
        return all;
    }
    static std::vector<std::unique_ptr<TAlarmListRec>> TakeAlarms() {
        std::vector<std::unique_ptr<TAlarmListRec>> all;
        while (auto rec = PopThreadList(AlarmListQueue.get()))
            all.push_back(std::move(rec));
        return all;
    }

    QString FLog;
};

// With the default options, only deep reports and cancels reach EEWQueue, and area lists start
// with the first warned report. The shallow 0135 report before that yields neither.
TEST_F(SNMonitorTest, DefaultOptionsPassOnAreasDeepReportsAndCancels) {
    auto monitor = MakeMonitor();
    ASSERT_TRUE(monitor->Enabled());
    TSNData shallow;
    shallow.Code = QStringLiteral("0135");
    WriteLine(QStringLiteral("2026/12/13 12:00:04 受信待機中"));
    WriteLine(shallow.Line());
    // Reads what was appended since the last call, directly, with no watch thread started.
    monitor->GetLines();
    // A shallow report before any warning: nothing at all.
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_TRUE(TakeAlarms().empty());

    TSNData warned;
    warned.No = QStringLiteral("04");
    warned.Areas = QStringLiteral("100101");
    TSNData deep;
    // A different ID and a depth of 400 km at 35.7 N 139.7 E make this a separate deep event whose
    // epicentre maps to grid code 350.
    deep.ID = QStringLiteral("20261213115000");
    deep.Depth = QStringLiteral("400");
    deep.Lat = QStringLiteral("357");
    deep.Lon = QStringLiteral("1397");
    TSNData cancel;
    cancel.Code = QStringLiteral("0139");
    cancel.No = QStringLiteral("05");
    WriteLine(warned.Line());
    WriteLine(deep.Line());
    WriteLine(cancel.Line());
    monitor->GetLines();

    // Three lists: the warned report's two areas, then empty lists for the deep report and the
    // cancel, which carry no areas.
    const auto alarms = TakeAlarms();
    ASSERT_EQ(alarms.size(), 3u); // once warned areas were seen, every report yields a list
    EXPECT_EQ(alarms[0]->ReportNo, 4);
    ASSERT_EQ(alarms[0]->List.size(), 2u);
    EXPECT_EQ(alarms[0]->List[1].AName, AreaCodeToName(101));
    EXPECT_TRUE(alarms[0]->List[1].IsCurrentLoc);
    EXPECT_TRUE(alarms[1]->List.empty());
    EXPECT_TRUE(alarms[2]->List.empty());

    // The warned report is shallow, so only the deep report and the cancel are pushed, and the
    // cancel gets no epicentre name.
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]->DepthInt, 400);
    EXPECT_EQ(reports[0]->EpicenterCoder, 350);
    EXPECT_FALSE(reports[0]->EpicenterName.isEmpty());
    EXPECT_EQ(reports[0]->AppType, TAppType::apProfessional);
    EXPECT_TRUE(reports[1]->IsCancel);
    EXPECT_TRUE(reports[1]->EpicenterName.isEmpty());
}

// Every case reuses the same log. Each new monitor starts at the current end, so the previous
// case's lines are not read again.
TEST_F(SNMonitorTest, TheThreeOptions) {
    struct TCase {
        const char* Name;
        TSNOptions Options;
        int Reports;
        int Alarms;
    };
    TSNOptions all;
    all.GetAllReport = true;
    TSNOptions none;
    // With every option off, the 150 km report and the cancel are dropped, and the warned report's
    // areas are not collected.
    none.GetAlertAreas = none.GetDeepEQ = none.GetCancel = false;
    const TCase cases[] = {
        {"all reports", all, 3, 2},
        {"nothing but the shallow report's own rule", none, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto monitor = MakeMonitor(c.Options);
        TSNData warned;
        warned.Areas = QStringLiteral("100");
        TSNData deep;
        deep.Depth = QStringLiteral("150");
        TSNData cancel;
        cancel.Code = QStringLiteral("0139");
        WriteLine(warned.Line());
        WriteLine(deep.Line());
        WriteLine(cancel.Line());
        monitor->GetLines();
        // GetAllReport passes all three lines: the warned report, the 150 km report and the
        // cancel.
        EXPECT_EQ(static_cast<int>(TakeReports().size()), c.Reports);
        // With the areas option off no report counts as warned, so no list at all.
        EXPECT_EQ(static_cast<int>(TakeAlarms().size()), c.Alarms == 0 ? 0 : 3);
    }
}

// A monitor starts at the end of the log, and only lines ended by CRLF are decoded.
TEST_F(SNMonitorTest, OnlyAppendedWholeLinesAreRead) {
    TSNData deep;
    deep.Depth = QStringLiteral("200");
    WriteLine(deep.Line()); // before the monitor: old news
    auto monitor = MakeMonitor();
    monitor->GetLines();
    EXPECT_TRUE(TakeReports().empty());

    // A line caught half written is decoded once, when its end has arrived.
    const QByteArray line = (deep.Line() + QStringLiteral("\r\n")).toUtf8();
    // 受 takes three bytes in UTF-8, so two bytes past its start splits the character. The later
    // read has to join these bytes with the rest of the line.
    const qsizetype cut = line.indexOf("受信") + 2; // inside a multi-byte character
    Write(line.left(cut));
    monitor->GetLines();
    EXPECT_TRUE(TakeReports().empty());
    Write(line.mid(cut));
    monitor->GetLines();
    EXPECT_EQ(TakeReports().size(), 1u);
    // Nothing new: nothing read.
    monitor->GetLines();
    EXPECT_TRUE(TakeReports().empty());
}

// Six lines are written before the monitor, so its read position lies past the end of the single
// line that replaces them. It must restart from the new size rather than wait for the file to grow
// past the old one.
TEST_F(SNMonitorTest, AShrunkLogIsReadFromItsNewSize) {
    TSNData deep;
    deep.Depth = QStringLiteral("200");
    for (int i = 0; i < 5; ++i)
        WriteLine(QStringLiteral("2026/12/13 11:00:01 受信待機中"));
    auto monitor = MakeMonitor();
    // The receiver starts a new log: shorter than what was read.
    Write(QByteArray("2026/12/13 12:00:00 新しいログ\r\n"), false);
    monitor->GetLines();
    EXPECT_TRUE(TakeReports().empty());
    WriteLine(deep.Line());
    monitor->GetLines();
    ASSERT_EQ(TakeReports().size(), 1u);
}

// Built without options or an area function. A log that cannot be opened disables the monitor;
// Start and Stop still return, and the info log names the receiver type that cannot be watched.
TEST_F(SNMonitorTest, AMissingLogOnlySaysItCannotBeWatched) {
    auto monitor = std::make_unique<TSNMonitor>(TSNAppType::saX, FHome.filePath(QStringLiteral("none.log")));
    EXPECT_FALSE(monitor->Enabled());
    monitor->Start();
    monitor->Stop();
    EXPECT_THAT(ReadLog(QStringLiteral("TolvoInfo.log")).toStdString(),
                ::testing::HasSubstr("SignalNow ログファイルが不正なため監視不可能: SignalNow X"));
}

// The watch loop on a real file: the kernel's change notification brings the appended line.
TEST_F(SNMonitorTest, TheWatchLoopReadsWhatTheReceiverAppends) {
    DebugMode = true;
    // SignalNowPushCount is global, so only its increase during this test is compared.
    const std::int64_t countedBefore = SignalNowPushCount.load();
    auto monitor = MakeMonitor();
    monitor->Start();
    TSNData deep;
    deep.Depth = QStringLiteral("300");
    deep.Areas = QStringLiteral("100");
    WriteLine(deep.Line());
    QElapsedTimer waited;
    waited.start();
    // Waits up to 20 seconds of real time for the thread's first read to push a report.
    while (ThreadListCount(EEWQueue.get()) == 0 && waited.elapsed() < 20000)
        QThread::msleep(10);
    // The watch is armed by now: the next line comes with the change notification.
    deep.No = QStringLiteral("04");
    WriteLine(deep.Line());
    while (ThreadListCount(EEWQueue.get()) < 2 && waited.elapsed() < 20000)
        QThread::msleep(10);
    monitor->Stop();
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0]->DepthInt, 300);
    EXPECT_EQ(reports[1]->ReportNo, 4);
    // Both lines are deep and carry an area, so each counts once as deep and once as alert, giving
    // 2 + 2 = 4 on the global counter.
    EXPECT_EQ(monitor->PushCount(TSNMonitor::pkDeep), 2);
    EXPECT_EQ(monitor->PushCount(TSNMonitor::pkAlert), 2);
    EXPECT_EQ(SignalNowPushCount.load() - countedBefore, 4);
    const QString info = ReadLog(QStringLiteral("TolvoInfo.log"));
    EXPECT_TRUE(info.contains(QStringLiteral("Sn Log 監視開始: SignalNowProfessional")));
    EXPECT_TRUE(info.contains(QStringLiteral("Sn Log 監視終了")));
    DebugMode = false;
}

// From the log through the controller's hold-back: a shallow report waits the delay, a monitor
// report in the meantime makes it obsolete.
TEST_F(SNMonitorTest, ReportsPassTheControllersHoldBack) {
    TSNOptions all;
    all.GetAllReport = true;
    auto monitor = MakeMonitor(all);
    // The queues the controller writes results, slider history and notifications to are created
    // fresh here.
    ResultQueue = std::make_unique<TThreadList<TListRec>>();
    SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
    NotifyQueue = std::make_unique<TThreadList<TNotifyInfo>>();
    TEEWCtrlSettings settings;
    settings.SignalNowMonitorEnabled = true;
    settings.SignalNowDelaySecond = 8;
    THeadlessEEWCtrlHost host;
    TEEWCtrl ctrl(host);
    ctrl.SetSettings(settings);

    TSNData report;
    // ReportTime is now and the ID dates the occurrence 7 seconds earlier. With an 8-second delay
    // the report is held rather than passed at once.
    report.ReportTime = FormatDateTime(QStringLiteral("yymmddhhnnss"), Now());
    report.ID = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Now() - 7 * OneSecond);
    WriteLine(report.Line());
    monitor->GetLines();
    // The first pass takes the report from EEWQueue. The second shows it is still held: counted
    // once, with no result yet.
    ctrl.Pass(); // queued
    ctrl.Pass();
    EXPECT_EQ(ctrl.SignalNowCount(), 1);
    EXPECT_EQ(ThreadListCount(ResultQueue.get()), 0);
    // After 8 more seconds on the test clock the delay has run out, and the held report becomes
    // one result whose EEW list holds only it.
    AdvanceSeconds(8);
    ctrl.Pass();
    EXPECT_EQ(ctrl.SignalNowCount(), 0);
    const auto results = TakeResults();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]->EEWList);
    ASSERT_EQ(results[0]->EEWList->size(), 1u);
    EXPECT_EQ(results[0]->EEWList->front().AppType, TAppType::apProfessional);
    EXPECT_EQ(results[0]->EEWList->front().ReportID, report.ID);
}

// tolvo-sim's receiver writes the log as the earthquake goes on; the monitor thread reads each line
// as it comes: area lists for the frames from the first warning on, and the cancel for the controller.
TEST_F(SNMonitorTest, TheSimulatedReceiversLogReachesTheQueues) {
    // Empties the log so the simulator writes its lines from the start.
    Write(QByteArray(), false);
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.CancelAfterSec = 45;
    // The simulator shares the test's clock, so AdvanceSeconds decides when it writes each line.
    config.Clock = FClock.get();
    config.NtpPort = -1;
    config.SignalNowLog = FLog;
    config.Log = [](const QString&) {};
    TSimServer sim(config);
    ASSERT_TRUE(sim.Start());
    auto monitor = MakeMonitor();
    monitor->Start();
    // Second by second through the scenario, so the lines come one change at a time.
    const TDateTime end = SecondTime(sim.SignalNowLines().back().first) + OneSecond;
    QElapsedTimer waited;
    waited.start();
    std::vector<std::unique_ptr<TAlarmListRec>> alarms;
    std::vector<std::unique_ptr<TEEWRec>> reports;
    // Advances one simulated second per 60 ms of real time, so the watch thread sees each change
    // on its own. Sixty seconds of real time cap the loop.
    while (Now() < end && waited.elapsed() < 60000) {
        AdvanceSeconds(1);
        QThread::msleep(60);
    }
    // Then the queues are drained until a cancel arrives as the newest report.
    while ((reports.empty() || !reports.back()->IsCancel) && waited.elapsed() < 60000) {
        for (auto& r : TakeReports())
            reports.push_back(std::move(r));
        for (auto& a : TakeAlarms())
            alarms.push_back(std::move(a));
        QThread::msleep(20);
    }
    monitor->Stop();
    sim.Stop();
    // Collects the lists pushed between the last drain and Stop.
    for (auto& a : TakeAlarms())
        alarms.push_back(std::move(a));
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back()->IsCancel);
    // The cancel belongs to the same event as the first report.
    EXPECT_EQ(reports.back()->ReportID, reports.front()->ReportID);
    ASSERT_FALSE(alarms.empty());
    EXPECT_FALSE(alarms.front()->List.empty());
    EXPECT_FALSE(alarms.front()->List.front().AName.isEmpty());
    EXPECT_TRUE(alarms.back()->List.empty()); // the cancel names no areas
}

// The command line decodes a whole log as the monitor does; lines that are no report print nothing.
TEST(SNCliTest, DecodesEveryReceivedDataLineOfALog) {
    // Skipped when no fixture directory is configured.
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no fixtures";
    int exitCode = -1;
    const QString out =
        RunProgram(QStringLiteral(TOLVO_CLI_PATH),
                   {QStringLiteral("signalnow-decode"), fixtures + QStringLiteral("/signalnow/snp.log")},
                   60000, exitCode);
    ASSERT_EQ(exitCode, 0);
    // The decoder prints one tab-separated line per decoded report, and the fixture's other lines
    // print nothing, which leaves four lines.
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    const QString tab = QStringLiteral("\t");
    // A level report: cancel flag 0, report 1, not final, 10 km deep, magnitude 0.0 because the
    // level method ignores magnitude, accuracy 11111, an epicentre name from the grid and no
    // areas.
    EXPECT_EQ(lines[0], QStringList({QStringLiteral("esLevel"), QStringLiteral("0"),
                                     QStringLiteral("2026/12/13 12:00:05"),
                                     QStringLiteral("2026/12/13 11:59:58"), QStringLiteral("20261213115958"),
                                     QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("38.1"),
                                     QStringLiteral("142.9"), QStringLiteral("10"), QStringLiteral("0.0"),
                                     QStringLiteral("11111"), QStringLiteral("三陸沖"), QString()})
                            .join(tab));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t7.2\t33311\t三陸沖\t宮城県北部,宮城県南部,山形県庄内")));
    // A final grid-search report whose depth is unknown.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("esGridSearch\t0\t")));
    // An unknown depth prints as 0, next to report 3 and final flag 1.
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\t3\t1\t38.1\t142.9\t0\t7.2\t")));
    EXPECT_EQ(lines[3].section(tab, 0, 1), QStringLiteral("esNone\t1"));
    // A cancel's cleared fields print as 0.0, 0 or empty.
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\t0.0\t0.0\t0\t0.0\t\t\t")));
}

} // namespace
