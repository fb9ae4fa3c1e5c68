/*
 * Checks two optional outputs of the simulator and the switches that turn them on. The first is
 * the EUC-JP HTML page under /hinet/, which must not show the hypocentre until SimHinetDelaySec
 * after the origin. The second is the receiver log: its in-memory lines from SignalNowLines() are
 * compared with the file written as the fake clock moves forward. Each TEST_F starts its own
 * server through StartSim and moves time only through FClock, so the order of setting the clock
 * and then requesting matters.
 */
#include "SimTestSupport.h"

#include "SimOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>

namespace {

// Decodes the raw body as EUC-JP so the Japanese markers can be searched as text; a byte search
// for the UTF-8 literal would not match the served bytes.
QString EucJp(const std::string& Body) {
    QStringDecoder decoder("EUC-JP");
    return decoder.decode(QByteArray::fromStdString(Body));
}

// The page shows nothing before the earthquake and its hypocentre a few seconds after its origin.
TEST_F(TSimTest, HinetPageShowsTheQuakeAFewSecondsAfterItsOrigin) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.Hinet = true;
    StartSim(config);
    SetClockAfterStart(1000);
    auto before = Get("/hinet/?LANG=ja");
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, 200);
    // The origin-time label must be absent before the delay; the check runs on the decoded text
    // because the page is served in EUC-JP.
    EXPECT_FALSE(EucJp(before->body).contains(QStringLiteral("震源時")));

    // Setting the clock to exactly the origin plus SimHinetDelaySec is the earliest moment at
    // which the page must carry the event.
    FClock->Set(IncSecond(FSim->OriginTime(), SimHinetDelaySec));
    auto after = Get("/hinet/?LANG=ja");
    ASSERT_TRUE(after);
    const QString page = EucJp(after->body);
    EXPECT_EQ(after->get_header_value("Content-Type"), "text/html; charset=EUC-JP");
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"td3\">三陸沖</td>"))) << page.toStdString();
    const QString origin = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), FSim->OriginTime());
    // The origin second is followed by two digits of hundredths, so the date and time are escaped
    // and matched literally and the fraction is matched by pattern.
    EXPECT_TRUE(page.contains(
        QRegularExpression(QRegularExpression::escape(origin) + QStringLiteral(R"(\.\d\d</td>)"))));
    EXPECT_TRUE(page.contains(QStringLiteral("38.100N")));
    EXPECT_TRUE(page.contains(QStringLiteral("142.900E")));
    EXPECT_TRUE(page.contains(QStringLiteral(">7.2</td>")));
}

// The receiver's lines: level method first, territory method after it with the warned areas once a
// warning is out, the cancel last; each written when its report is issued.
TEST_F(TSimTest, SignalNowLogFollowsTheReportsAndTheCancel) {
    TSimConfig config;
    config.Scenario = TSimScenario::ssQuake;
    config.CancelAfterSec = 45;
    config.SignalNowLog = FHome.filePath(QStringLiteral("sne.log"));
    StartSim(config);
    const auto& lines = FSim->SignalNowLines();
    ASSERT_GE(lines.size(), 4u);
    const QString data = QStringLiteral(" データ受信: ");
    // Returns the four characters just after the ' データ受信: ' marker, which are the report code; a
    // line without the marker gives an empty string.
    auto code = [&](std::size_t I) { return lines[I].second.section(data, 1).left(4); };
    EXPECT_EQ(code(0), QStringLiteral("0135"));
    EXPECT_EQ(code(1), QStringLiteral("0136"));
    EXPECT_EQ(code(lines.size() - 1), QStringLiteral("0139"));
    bool warned = false;
    // The last line is the cancel and is skipped, because only report lines have the fixed layout
    // checked here.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const QString text = lines[i].second.section(data, 1);
        SCOPED_TRACE(text.toStdString());
        // Each report line has 'ND' at offset 30 and at least 68 characters. Longer lines carry
        // warned areas in 3-character groups, so the excess must divide by 3; for example, 74
        // characters means two areas.
        EXPECT_EQ(text.mid(30, 2), QStringLiteral("ND"));
        EXPECT_GE(text.size(), 68);
        if (text.size() > 68) {
            EXPECT_EQ((text.size() - 68) % 3, 0);
            warned = true;
        }
        // The times in first must never go backwards from one line to the next.
        if (i > 0) EXPECT_GE(lines[i].first, lines[i - 1].first);
    }
    EXPECT_TRUE(warned);

    // Nothing is written before its second; everything by the cancel's.
    QFile log(config.SignalNowLog);
    // Setting the clock one second past the last line's second must let every line, the cancel
    // included, reach the file.
    FClock->Set(SecondTime(lines.back().first) + OneSecond);
    QElapsedTimer waited;
    waited.start();
    QByteArray text;
    // Polls for up to 20 s, reopening the file each time so a partly written file is reread, until
    // it holds one newline per expected line.
    while (waited.elapsed() < 20000) {
        if (log.open(QIODevice::ReadOnly)) {
            text = log.readAll();
            log.close();
            if (text.count('\n') == static_cast<qsizetype>(lines.size())) break;
        }
        QThread::msleep(20);
    }
    // Lines are split on CRLF, so the file must use CRLF line ends; the last written line must
    // equal the cancel text exactly.
    const QStringList written = QString::fromUtf8(text).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(written.size(), static_cast<qsizetype>(lines.size()));
    EXPECT_EQ(written.back(), lines.back().second);
}

// Both switches parse together with a scenario; --signalnow-log takes the next word as its path.
TEST(SimExtraOptionsTest, HinetAndSignalNowOptions) {
    TSimConfig config;
    QString error;
    ASSERT_EQ(ParseSimArguments({QStringLiteral("--hinet"), QStringLiteral("--signalnow-log"),
                                 QStringLiteral("/tmp/x.log"), QStringLiteral("--scenario"),
                                 QStringLiteral("quake")},
                                config, error),
              TSimCommand::scRun)
        << error.toStdString();
    EXPECT_TRUE(config.Hinet);
    EXPECT_EQ(config.SignalNowLog, QStringLiteral("/tmp/x.log"));
}

} // namespace
