/*
 * Checks the simulator's replay scenario against a folder of recorded service answers. Each test
 * starts a TSimServer whose ReplayDir is the fixtures' kmoni folder, asks for images or EEW
 * answers at seconds counted from the simulator's start, and compares them with the recorded files
 * at the same offset from the recording's first second. The helpers turn an offset into a fixture
 * path, so a request at start+n is expected to match recorded second n, or recorded second 2n at
 * double speed. Tests that need the recording fail when the fixtures folder is absent. An empty
 * folder must still yield generated noise, the no-data answer and log lines.
 */
#include "SimTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QByteArray ReadFile(const QString& Path) {
    QFile f(Path);
    // A missing or unreadable file gives an empty array, which callers treat as a failed fixture
    // lookup.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first second of the recorded samples, 2022-06-20 10:31:00.
TDateTime RecordingStartTime() {
    return EncodeDateTime(2022, 6, 20, 10, 31, 0);
}

QString KmoniDir() {
    const QString fixtures = FixturesDir();
    // Empty when FixturesDir() found no fixtures folder, which each test checks before starting.
    return fixtures.isEmpty() ? QString() : QDir(fixtures).filePath(QStringLiteral("kmoni"));
}

QString GifFixture(const char* Kind, int SecondsAfterRecordingStart) {
    // Follows the recording's layout gif/<kind>/<day>/<second>.<kind>.gif; for example ("acmap_s",
    // 40) gives gif/acmap_s/20220620/20220620103140.acmap_s.gif.
    const TDateTime t = IncSecond(RecordingStartTime(), SecondsAfterRecordingStart);
    return QDir(KmoniDir())
        .filePath(QStringLiteral("gif/%1/%2/%3.%1.gif")
                      .arg(QString::fromUtf8(Kind), FormatDateTime(QStringLiteral("yyyymmdd"), t),
                           FormatDateTime(QStringLiteral("yyyymmddhhnnss"), t)));
}

} // namespace

TEST_F(TSimTest, ReplayServesTheRecordingFromNow) {
    if (KmoniDir().isEmpty()) FAIL() << "no recorded service answers (TOLVO_FIXTURES)";
    TSimConfig config;
    config.Scenario = TSimScenario::ssReplay;
    config.ReplayDir = KmoniDir();
    const TSimServer& sim = StartSim(config);
    ASSERT_NE(sim.Replay(), nullptr);
    // The simulator reads the first second from the folder, and it must be 10:31:00 on the
    // recording day.
    EXPECT_EQ(sim.Replay()->FirstSecond(), SecondNumber(RecordingStartTime()));
    // Moves the fake clock 300 s past the start, beyond every second requested below.
    SetClockAfterStart(300000);
    const struct {
        const char* Kind;
        TKyoshinIndex Index;
        int Second;
    } cases[] = {{"acmap_s", TKyoshinIndex::acmap_s, 0},
                 {"acmap_s", TKyoshinIndex::acmap_s, 40},
                 {"jma_s", TKyoshinIndex::jma_s, 79}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + " +" + std::to_string(c.Second));
        // Start+n is requested with the live service's image path; the reply must be recorded
        // second n, byte for byte.
        const auto res = Get(ImagePath(c.Index, SecondAfterStart(c.Second)));
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const QByteArray recorded = ReadFile(GifFixture(c.Kind, c.Second));
        ASSERT_FALSE(recorded.isEmpty()) << GifFixture(c.Kind, c.Second).toStdString();
        EXPECT_EQ(QByteArray::fromStdString(res->body), recorded);
    }
    // A kind the recording lacks is still served (generated station noise).
    const auto other = Get(ImagePath(TKyoshinIndex::vcmap_s, SecondAfterStart(10)));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // Only the width is checked, since the noise content is generated.
    EXPECT_EQ(DecodeGif(other->body).width(), MonitorImageWidth);
}

TEST_F(TSimTest, ReplayShiftsTheTimesOfEEWAnswers) {
    if (KmoniDir().isEmpty()) FAIL() << "no recorded service answers (TOLVO_FIXTURES)";
    TSimConfig config;
    config.Scenario = TSimScenario::ssReplay;
    config.ReplayDir = KmoniDir();
    const TSimServer& sim = StartSim(config);
    auto at = [&](int Seconds, const char* Format) {
        return FormatDateTime(QString::fromUtf8(Format), SecondAfterStart(Seconds));
    };
    // 10:31:45 holds report 2 of 20220620103137 issued 10:31:45, origin 10:31:32.
    const QByteArray served = sim.EEWData(SecondAfterStart(45));
    const QJsonObject report = QJsonDocument::fromJson(served).object();
    EXPECT_EQ(report.value(QStringLiteral("report_time")).toString(), at(45, "yyyy/mm/dd hh:nn:ss"));
    EXPECT_EQ(report.value(QStringLiteral("request_time")).toString(), at(45, "yyyymmddhhnnss"));
    // The origin and report-id times shift by the same amount as the request, so 10:31:32 and
    // 10:31:37 become start+32 and start+37.
    EXPECT_EQ(report.value(QStringLiteral("origin_time")).toString(), at(32, "yyyymmddhhnnss"));
    EXPECT_EQ(report.value(QStringLiteral("report_id")).toString(), at(37, "yyyymmddhhnnss"));
    EXPECT_EQ(report.value(QStringLiteral("report_num")).toString(), QStringLiteral("2"));
    // Nothing but the four times changes.
    QByteArray original = ReadFile(QDir(KmoniDir()).filePath(QStringLiteral("eew/20220620103145.json")));
    original.replace("2022/06/20 10:31:45", at(45, "yyyy/mm/dd hh:nn:ss").toUtf8())
        .replace("20220620103145", at(45, "yyyymmddhhnnss").toUtf8())
        .replace("20220620103132", at(32, "yyyymmddhhnnss").toUtf8())
        .replace("20220620103137", at(37, "yyyymmddhhnnss").toUtf8());
    // Building the expected text by plainly replacing the four recorded times shows that every
    // other byte passes through unchanged.
    EXPECT_EQ(served, original);
    // A no-data second names the second it was asked for.
    const QJsonObject none = QJsonDocument::fromJson(sim.EEWData(SecondAfterStart(10))).object();
    // A second with no recorded answer gets a generated no-data reply whose request_time is the
    // second that was asked for.
    EXPECT_EQ(none.value(QStringLiteral("request_time")).toString(), at(10, "yyyymmddhhnnss"));
}

TEST_F(TSimTest, ReplayRunsFasterWithSpeed) {
    if (KmoniDir().isEmpty()) FAIL() << "no recorded service answers (TOLVO_FIXTURES)";
    TSimConfig config;
    config.Scenario = TSimScenario::ssReplay;
    config.ReplayDir = KmoniDir();
    config.Speed = 2;
    const TSimServer& sim = StartSim(config);
    // At speed 2 each simulated second covers two recorded ones, so start+20 must serve recorded
    // second 40.
    EXPECT_EQ(sim.ImageData(TKyoshinIndex::acmap_s, SecondAfterStart(20)),
              ReadFile(GifFixture("acmap_s", 40)));
}

TEST_F(TSimTest, NoDataAnswerIsTheServiceText) {
    if (KmoniDir().isEmpty()) FAIL() << "no recorded service answers (TOLVO_FIXTURES)";
    // The generated no-data text for the recording's first second must equal the recorded no-data
    // answer of that second exactly.
    EXPECT_EQ(
        QString::fromUtf8(SimEEWNoDataJson(RecordingStartTime())),
        QString::fromUtf8(ReadFile(QDir(KmoniDir()).filePath(QStringLiteral("eew/20220620103100.json")))));
}

TEST_F(TSimTest, ReplayOfAnEmptyFolderServesNoise) {
    QTemporaryDir empty;
    TSimConfig config;
    config.Scenario = TSimScenario::ssReplay;
    // The temporary folder holds no recording, so replay has nothing to serve.
    config.ReplayDir = empty.path();
    const TSimServer& sim = StartSim(config);
    EXPECT_TRUE(sim.Replay()->IsEmpty());
    // Images fall back to generated noise, and EEW falls back to the no-data text.
    EXPECT_FALSE(sim.ImageData(TKyoshinIndex::acmap_s, SecondAfterStart(3)).isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(sim.EEWData(SecondAfterStart(3))).contains(QStringLiteral("データがありません")));
    // The Log callback appends under FLogLock, so reading the lines takes the same lock; at least
    // one line must have been logged.
    std::lock_guard lock(FLogLock);
    EXPECT_FALSE(FLogLines.empty());
}
