/*
 * Tests the Hi-net page reader and its poller. It covers the fields parsed from a page, the mark
 * and log line built from them, how origin times are decoded, and how THinetAccess polls and sets
 * its timer. HinetTest gives THinetAccess a fetch callback that records each requested URL and
 * returns whatever Served holds at that moment, so each test sets Served before calling DoAccess
 * or Turn. Marks the poller emits land on SliderHistQueue, which SetUp creates fresh and TakeMarks
 * empties. ActiveEvents is reset around every test because the poll interval depends on it, and
 * timing tests move the fake clock FClock rather than waiting.
 */
#include "info/HinetAccess.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/SharedQueues.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QStringDecoder>

#include <gmock/gmock.h>

#include <vector>

namespace {

// An empty result when the file cannot be opened lets a test skip instead of failing on missing
// fixtures.
QString FixturePage() {
    QFile file(FixturesDir() + QStringLiteral("/hinet/latest.html"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringDecoder decoder("EUC-JP");
    return decoder.decode(file.readAll());
}

// A page of the layout the site uses, with the values given.
QString Page(const QString& Occur, const QString& Lat = QStringLiteral("35.512N"),
             const QString& Region = QStringLiteral("千葉県北西部")) {
    // Each row pairs a td2 label cell with a td3 value cell and ends in CRLF, the same structure
    // the saved sample page has.
    auto row = [](const char* Label, const QString& Value) {
        return QStringLiteral("<tr><td class=\"td2\">") + QString::fromUtf8(Label) +
               QStringLiteral("</td><td class=\"td3\">") + Value + QStringLiteral("</td></tr>\r\n");
    };
    // Only region, origin time and latitude vary. Longitude 140.046E, depth 75.2km and magnitude
    // 4.1 are fixed, which is why expected log lines end in 140.0,75.2km and carry 4.1.
    return QStringLiteral("<table>\r\n") + row("震源地", Region) + row("震源時", Occur) +
           row("震央緯度", Lat) + row("震央経度", QStringLiteral("140.046E")) +
           row("震源深さ", QStringLiteral("75.2km")) + row("マグニチュード", QStringLiteral("4.1")) +
           QStringLiteral("</table>");
}

class HinetTest : public TTolvoTest {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        // A new queue per test, so no mark left by an earlier test is counted by TakeMarks.
        SliderHistQueue = std::make_unique<TThreadList<TSliderHistRec>>();
        ActiveEvents = 0;
    }
    void TearDown() override {
        SliderHistQueue.reset();
        ActiveEvents = 0;
        TTolvoTest::TearDown();
    }
    // Pops until the queue yields null, handing every queued mark to the caller in queue order.
    std::vector<std::unique_ptr<TSliderHistRec>> TakeMarks() {
        std::vector<std::unique_ptr<TSliderHistRec>> all;
        while (auto rec = PopThreadList(SliderHistQueue.get()))
            all.push_back(std::move(rec));
        return all;
    }
    // Nothing goes to the network. The fetcher appends the URL to Urls and returns Served, and
    // port 1 on the loopback address is not contacted. WriteLog is captured by value and decides
    // whether the poller writes log lines.
    std::unique_ptr<THinetAccess> MakeAccess(bool WriteLog = false) {
        return std::make_unique<THinetAccess>(
            [this](const QString& URL) {
                Urls.push_back(URL);
                return Served;
            },
            [WriteLog] {
                THinetSettings s;
                s.URL = QStringLiteral("http://127.0.0.1:1/?LANG=ja");
                s.WriteLog = WriteLog;
                return s;
            });
    }
    QString Served;
    QStringList Urls;
};

TEST_F(HinetTest, TheSavedPageGivesItsFieldsAndMark) {
    const QString page = FixturePage();
    if (page.isEmpty()) GTEST_SKIP() << "no fixtures";
    THinetPage fields;
    ASSERT_TRUE(ParseHinetPage(page, fields));
    EXPECT_EQ(fields.Region, QStringLiteral("三陸沖"));
    EXPECT_EQ(fields.OccurText, QStringLiteral("2026/12/13 11:59:58.45"));
    EXPECT_EQ(fields.Latitude, QStringLiteral("38.124"));
    EXPECT_EQ(fields.Longitude, QStringLiteral("142.861"));
    EXPECT_EQ(fields.Depth, QStringLiteral("24.3km"));
    EXPECT_EQ(fields.Magnitude, QStringLiteral("6.8"));

    QString last;
    THinetMark mark;
    // last starts empty and receives the page's origin text; this is how a later call recognises
    // the same event.
    ASSERT_TRUE(HinetMarkOfPage(page, last, mark));
    ASSERT_TRUE(mark.Mark);
    EXPECT_EQ(mark.Mark->AKind, TSliderHistKind::shHinet);
    EXPECT_EQ(mark.Mark->BasicInfo, QStringLiteral("11:59:58　三陸沖"));
    // Coordinates are rounded to one decimal: 38.124 gives 38.1 and 142.861 gives 142.9. The log
    // line uses dashes in the date and drops the hundredths.
    EXPECT_EQ(mark.Mark->Details, QStringLiteral("M6.8　38.1 142.9 24.3km"));
    EXPECT_EQ(mark.LogLine, QStringLiteral("2026-12-13 11:59:58,三陸沖,6.8,38.1,142.9,24.3km"));
    EXPECT_EQ(last, fields.OccurText);
}

// Hundredths become milliseconds: .45 gives 450 and .07 gives 70, not 7. No fraction gives 0 ms.
// An impossible month 13 or a non-date text gives the zero TDateTime.
TEST_F(HinetTest, OriginTimesWithAndWithoutHundredths) {
    struct TCase {
        const char* Text;
        int MSec;
        bool Valid;
    };
    const TCase cases[] = {
        {"2026/12/13 11:59:58.45", 450, true},
        {"2026/12/13 11:59:58.07", 70, true},
        {"2026/12/13 11:59:58", 0, true},
        {"2026/13/13 11:59:58", 0, false},
        {"不明", 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        const TDateTime value = HinetOriginTime(QString::fromUtf8(c.Text));
        if (!c.Valid) {
            EXPECT_EQ(value, 0);
            continue;
        }
        const TDateTimeParts parts = DecodeDateTime(value);
        EXPECT_EQ(parts.Second, 58);
        EXPECT_EQ(parts.MSec, c.MSec);
    }
}

// Pages that must change nothing, or only mark their event as seen.
TEST_F(HinetTest, PagesWithoutAUsableEvent) {
    QString last;
    THinetMark mark;
    // A page without the labels, or an empty page, returns false and leaves last untouched.
    EXPECT_FALSE(HinetMarkOfPage(QStringLiteral("<html><body>メンテナンス中</body></html>"), last, mark));
    EXPECT_FALSE(HinetMarkOfPage(QString(), last, mark));
    EXPECT_TRUE(last.isEmpty());
    // Labels without cells: no origin time, so no new event.
    EXPECT_FALSE(HinetMarkOfPage(QStringLiteral("震源地 震源時 震央緯度"), last, mark));
    EXPECT_FALSE(mark.Mark);
    // An unreadable latitude drops the mark, and the same event is not looked at again.
    EXPECT_TRUE(
        HinetMarkOfPage(Page(QStringLiteral("2026/12/13 11:00:00.00"), QStringLiteral("--N")), last, mark));
    // The call returned true but gave no mark: the event counts as seen even though --N cannot be
    // read. So the next call, with the same origin time and a good latitude, returns false.
    EXPECT_FALSE(mark.Mark);
    EXPECT_FALSE(HinetMarkOfPage(Page(QStringLiteral("2026/12/13 11:00:00.00")), last, mark));
    // Other markup and blanks around the values.
    const QString loose =
        QStringLiteral("<TR><TH>震源地</TH><TD CLASS='td3' nowrap>\r\n  <b>茨城県南部</b> </TD></TR>"
                       "<tr><th>震源時</th><td class=td3>2026/12/13 11:30:00</td></tr>"
                       "<tr><th>震央緯度</th><td class=\"td3\">36.1 N</td></tr>"
                       "<tr><th>震央経度</th><td class=\"td3\">140.1E</td></tr>");
    // Accepted here: upper-case tags, th labels, unquoted or single-quoted class attributes,
    // nested bold tags, line breaks and a space before N. With no depth or magnitude rows, Details
    // keeps the M and an empty depth after the trailing space.
    ASSERT_TRUE(HinetMarkOfPage(loose, last, mark));
    ASSERT_TRUE(mark.Mark);
    EXPECT_EQ(mark.Mark->BasicInfo, QStringLiteral("11:30:00　茨城県南部"));
    EXPECT_EQ(mark.Mark->Details, QStringLiteral("M　36.1 140.1 "));
}

// The second DoAccess sees the same origin time and adds nothing. The new time adds the second
// mark, and its .12 becomes 120 ms.
TEST_F(HinetTest, TheSameEventOnTwoPollsLeavesOneMark) {
    auto access = MakeAccess();
    Served = Page(QStringLiteral("2026/12/13 11:58:00.12"));
    access->DoAccess();
    access->DoAccess();
    Served = Page(QStringLiteral("2026/12/13 11:59:00.00"));
    access->DoAccess();
    const auto marks = TakeMarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(DecodeDateTime(marks[0]->DateTime).MSec, 120);
    EXPECT_EQ(Urls.first(), QStringLiteral("http://127.0.0.1:1/?LANG=ja"));
    // Neither debug mode nor posting of animations: no Hi-net log.
    EXPECT_TRUE(ReadLog(QStringLiteral("Hinet.log")).isEmpty());
}

// With WriteLog on, the line reaches Hinet.log: 35.512N becomes 35.5 and 140.046E becomes 140.0.
TEST_F(HinetTest, TheLogLineIsWrittenWhenAskedFor) {
    auto access = MakeAccess(true);
    Served = Page(QStringLiteral("2026/12/13 11:58:00.12"));
    access->DoAccess();
    EXPECT_THAT(ReadLog(QStringLiteral("Hinet.log")).toStdString(),
                ::testing::HasSubstr("2026-12-13 11:58:00,千葉県北西部,4.1,35.5,140.0,75.2km"));
}

// The normal interval while nothing happens, the short one while an event is in progress; each
// switch restarts the timer.
TEST_F(HinetTest, IntervalsFollowTheEventsInProgress) {
    // The first Turn fetches at once and arms a 60 s timer, so after 10 s nothing is fetched.
    // Raising aeEEW switches to EqMode and restarts the timer at 15 s from now. Clearing it
    // restarts the timer at 60 s, so 59 s later there is still no fetch and 60 s later there is
    // the third.
    auto access = MakeAccess();
    Served = Page(QStringLiteral("2026/12/13 11:58:00.12"));
    const TDateTime start = FClock->Now();
    access->Turn(); // at once after the start
    EXPECT_EQ(Urls.size(), 1);
    EXPECT_NEAR((access->TimerEnd() - start) / OneSecond, 60, 0.01);
    FClock->AdvanceMs(10000);
    access->Turn();
    EXPECT_EQ(Urls.size(), 1);

    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    access->Turn();
    EXPECT_TRUE(access->EqMode());
    EXPECT_NEAR((access->TimerEnd() - FClock->Now()) / OneSecond, 15, 0.01);
    FClock->AdvanceMs(15000);
    access->Turn();
    EXPECT_EQ(Urls.size(), 2);

    ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    access->Turn();
    EXPECT_FALSE(access->EqMode());
    EXPECT_NEAR((access->TimerEnd() - FClock->Now()) / OneSecond, 60, 0.01);
    FClock->AdvanceMs(59000);
    access->Turn();
    EXPECT_EQ(Urls.size(), 2);
    FClock->AdvanceMs(1000);
    access->Turn();
    EXPECT_EQ(Urls.size(), 3);
}

// The command-line tool's hinet-parse mode prints BasicInfo, Details and the log line on separate
// lines, and none for a page without an event; each run may take up to 60000 ms.
TEST_F(HinetTest, TheCommandLineParsesASavedPage) {
    const QString fixtures = FixturesDir();
    if (fixtures.isEmpty()) GTEST_SKIP() << "no fixtures";
    int exitCode = -1;
    const QString out = RunProgram(
        QStringLiteral(TOLVO_CLI_PATH),
        {QStringLiteral("hinet-parse"), fixtures + QStringLiteral("/hinet/latest.html")}, 60000, exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("11:59:58　三陸沖"), QStringLiteral("M6.8　38.1 142.9 24.3km"),
                           QStringLiteral("2026-12-13 11:59:58,三陸沖,6.8,38.1,142.9,24.3km")}));
    const QString empty = FHome.filePath(QStringLiteral("empty.html"));
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
    file.close();
    EXPECT_EQ(
        RunProgram(QStringLiteral(TOLVO_CLI_PATH), {QStringLiteral("hinet-parse"), empty}, 60000, exitCode)
            .trimmed(),
        QStringLiteral("none"));
}

} // namespace
