/*
 * Runs the command-line tool as a child process, with --home set to the test's home folder, and
 * checks what it prints. Run collects the exit code and output. Field picks one "Key=value" line
 * from that output and returns "<missing>" when the key is absent, so the comparison fails
 * visibly. The tests check eew-parse against recorded service answers and broken inputs, and check
 * estimate against the in-process travel-time and intensity functions.
 */
#include "EEWTestSupport.h"

#include "eew/Sojihyo.h"

#include "core/DateParse.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace {

struct TCliRun {
    int ExitCode = -1;
    QString Out;
};

class EEWCliTest : public TEEWTest {
protected:
    TCliRun Run(const QStringList& Args) const {
        TCliRun run;
        // --home goes before the test's own arguments, so each run uses the test's home folder.
        run.Out = RunProgram(QStringLiteral(TOLVO_CLI_PATH),
                             QStringList{QStringLiteral("--home"), FHome.path()} + Args, 30000, run.ExitCode);
        return run;
    }
    // Out's "Key=value" line (CR LF ends) for Key.
    static QString Field(const QString& Out, const QString& Key) {
        // Lines are split on CR LF only, and the first match wins. Matching Key plus '=' keeps
        // "Epicenter" from matching the "EpicenterName=" line.
        for (const QString& line : Out.split(QStringLiteral("\r\n")))
            if (line.startsWith(Key + u'=')) return line.mid(Key.size() + 1);
        return QStringLiteral("<missing>");
    }
};

// Every recorded EEW answer: no-data answers say so, reports print their record, checked against
// our own reading of the file.
TEST_F(EEWCliTest, ParsesEveryRecordedAnswer) {
    const QString fixtures = FixturesDir();
    // An unset fixtures folder fails the test rather than skipping it.
    if (fixtures.isEmpty()) FAIL() << "no recorded service answers (TOLVO_FIXTURES)";
    const QFileInfoList files =
        QDir(fixtures + QStringLiteral("/kmoni/eew")).entryInfoList({QStringLiteral("*.json")}, QDir::Files);
    if (files.isEmpty()) FAIL() << "no EEW answers among the fixtures";
    int reports = 0, empty = 0;
    for (const QFileInfo& info : files) {
        SCOPED_TRACE(info.fileName().toStdString());
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
        const TCliRun run = Run({QStringLiteral("eew-parse"), info.filePath()});
        ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString();
        const QString message =
            json[QStringLiteral("result")].toObject()[QStringLiteral("message")].toString();
        // A no-data answer must print exactly "no report" and a newline. Both counters must end
        // above zero, so the fixtures cover both kinds of answer.
        if (message == QStringLiteral("データがありません")) {
            EXPECT_EQ(run.Out, QStringLiteral("no report\n"));
            ++empty;
            continue;
        }
        ++reports;
        // Turns JSON booleans into "true" or "false" and returns strings as they are. A number or
        // an absent key gives an empty string.
        auto text = [&json](const char* Key) {
            const QJsonValue v = json[QString::fromLatin1(Key)];
            return v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                              : v.toString();
        };
        EXPECT_EQ(Field(run.Out, QStringLiteral("AppType")), QStringLiteral("Kyoshin"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("ReportID")), text("report_id"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("ReportNo")), text("report_num"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("IsFinal")), text("is_final"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("IsCancel")), text("is_cancel"));
        // IsAlert is true only when alertflg equals "警報", including that an absent flag gives
        // false.
        EXPECT_EQ(Field(run.Out, QStringLiteral("IsAlert")), text("alertflg") == QStringLiteral("警報")
                                                                 ? QStringLiteral("true")
                                                                 : QStringLiteral("false"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("EpicenterName")), text("region_name"));
        EXPECT_NE(Field(run.Out, QStringLiteral("EpicenterCoder")),
                  QStringLiteral("0")); // named in the table
        EXPECT_EQ(Field(run.Out, QStringLiteral("MaxShindo")), text("calcintensity"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("Depth")), text("depth"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("Epicenter")),
                  text("longitude") + QStringLiteral(",") + text("latitude"));
        EXPECT_EQ(Field(run.Out, QStringLiteral("Magunitude")), text("magunitude"));
        // Slashes become dashes, so yyyy/mm/dd hh:nn:ss is expected as yyyy-mm-dd hh:nn:ss.
        const QString reportTime = text("report_time").replace(u'/', u'-');
        EXPECT_EQ(Field(run.Out, QStringLiteral("ReportTime")), reportTime);
        // The requested second is the file's name.
        const TDateTime second = StrToDateTimeEx(info.completeBaseName());
        EXPECT_EQ(Field(run.Out, QStringLiteral("DateTime")),
                  FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), second));
    }
    EXPECT_GT(reports, 0);
    EXPECT_GT(empty, 0);
}

// Non-JSON exits 1 with "not JSON". A report_id with no other keys exits 1 with "key not found".
// An empty report_id or an empty file prints "no report" and exits 0. startsWith allows detail
// after these prefixes.
TEST_F(EEWCliTest, UnusableAnswersSayWhy) {
    struct TCase {
        const char* Text;
        const char* Out;
        int Exit;
    } cases[] = {
        {"<html>Service Unavailable</html>", "error: not JSON", 1},
        {"{\"report_id\":\"20261213115950\"}", "error: key not found", 1},
        {"{\"report_id\":\"\"}", "no report", 0},
        {"", "no report", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const QString path = FHome.filePath(QStringLiteral("answer.json"));
        QFile file(path);
        // Truncate keeps a shorter case from ending with bytes of the previous, longer one.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.Text);
        file.close();
        const TCliRun run = Run({QStringLiteral("eew-parse"), path});
        EXPECT_EQ(run.ExitCode, c.Exit);
        EXPECT_TRUE(run.Out.startsWith(QString::fromUtf8(c.Out))) << run.Out.toStdString();
    }
    // A file that does not exist gives exit code 2.
    EXPECT_EQ(Run({QStringLiteral("eew-parse"), FHome.filePath(QStringLiteral("missing.json"))}).ExitCode, 2);
}

TEST_F(EEWCliTest, EstimatePrintsTravelTimesAndIntensity) {
    // 650 km east along the equator: the table's own row.
    const double lon = 130.0 + 650.0 / 6370.291 * 180.0 / std::numbers::pi;
    TCliRun run =
        Run({QStringLiteral("estimate"), QStringLiteral("--lat"), QStringLiteral("0"),
             QStringLiteral("--lon"), QStringLiteral("130"), QStringLiteral("--depth"), QStringLiteral("0"),
             QStringLiteral("--mag"), QStringLiteral("7"), QStringLiteral("--site-lat"), QStringLiteral("0"),
             QStringLiteral("--site-lon"), QString::number(lon, 'f', 6)});
    EXPECT_EQ(run.ExitCode, 0);
    // Allows the third decimal of P and S to land on either side of a rounding step, and any
    // one-digit estimate with two decimals. Nothing may follow the newline.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^P=90\\.2[45]\\d S=158\\.2[45]\\d Est=\\d\\.\\d\\d\\n$"))
                    .match(run.Out)
                    .hasMatch())
        << run.Out.toStdString();

    // The user's default location and an M6.5 near it: the values of the in-process estimates.
    run = Run({QStringLiteral("estimate"), QStringLiteral("--lat"), QStringLiteral("35"),
               QStringLiteral("--lon"), QStringLiteral("139"), QStringLiteral("--depth"),
               QStringLiteral("20"), QStringLiteral("--mag"), QStringLiteral("6.5"),
               QStringLiteral("--site-lat"), QStringLiteral("35.6896"), QStringLiteral("--site-lon"),
               QStringLiteral("139.6928"), QStringLiteral("--amp"), QStringLiteral("1.44")});
    // The expected line is built with the same functions in-process, so the tool must agree with
    // them to the printed precision: three decimals for P and S, two for the estimate.
    const std::unique_ptr<TSojihyoList> table = LoadSojihyo();
    float p = 0, s = 0;
    TDateTime pTime = 0, sTime = 0;
    const TPointF epicenter{139.0f, 35.0f}, site{139.6928f, 35.6896f};
    ASSERT_TRUE(EEWLocationToSec(table.get(), epicenter, 0, 20, site, p, s, pTime, sTime));
    EXPECT_EQ(run.Out, QStringLiteral("P=%1 S=%2 Est=%3\n")
                           .arg(p, 0, 'f', 3)
                           .arg(s, 0, 'f', 3)
                           .arg(GetShindo(epicenter, 6.5f, 20, site, 1.44f), 0, 'f', 2));
    EXPECT_TRUE(run.Out.endsWith(QStringLiteral("Est=3.47\n")));

    // Out of the table's reach, and bad arguments.
    run =
        Run({QStringLiteral("estimate"), QStringLiteral("--lat"), QStringLiteral("35"),
             QStringLiteral("--lon"), QStringLiteral("139"), QStringLiteral("--depth"), QStringLiteral("200"),
             QStringLiteral("--mag"), QStringLiteral("6"), QStringLiteral("--site-lat"),
             QStringLiteral("35.7"), QStringLiteral("--site-lon"), QStringLiteral("139.7")});
    // At a depth of 200 both travel times print as -1.000, while an estimate is still printed.
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("P=-1.000 S=-1.000 Est="))) << run.Out.toStdString();
    // A non-numeric latitude, or a call without the other required arguments, exits with code 2.
    EXPECT_EQ(Run({QStringLiteral("estimate"), QStringLiteral("--lat"), QStringLiteral("x")}).ExitCode, 2);
    EXPECT_EQ(Run({QStringLiteral("estimate"), QStringLiteral("--lat"), QStringLiteral("35")}).ExitCode, 2);
}

} // namespace
