/*
 * Tests the training drill: how archive text is parsed into events and reports, how the form
 * searches, sorts and pages through them, and when a running drill sends its reports. Each test
 * feeds archive lines to LoadList or DoActivate and picks events through list clicks or
 * StartDrill. It then moves the fake clock with Tick, which calls Timer1Timer by hand, and drains
 * the shared EEW queue with TakeQueue to inspect the TEEWRec records sent. Global EEW and monitor
 * state and the queue are reset around every test. Widget tests show the form and send real Qt
 * mouse and key events.
 */
#include "eew/EEWState.h"
#include "eew/TrainingArchive.h"
#include "eew/forms/TrainingForm.h"

#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/ReferenceData.h"
#include "monitor/MonitorShared.h"
#include "support/TestEnv.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>
#include <vector>

using namespace Training;

namespace {

// Four events (ascending origin), each line ending in CR as in the real file, the first with a
// byte-order mark. Origins, regions, magnitudes and last intensities all differ, so every sort has
// one answer. D's reports: +7 s, +40 s and +40 s (the final one).
const char* const Archive = "\xEF\xBB\xBF"
                            "2018/06/18-07:58:34,A,520,135.6,34.8,6.1,10km,1,2\r\n"
                            "  =>>2018/06/18-07:58:41,1,135.6,34.9,6.0,10km,5-,1\r\n"
                            "  =>>2018/06/18-07:58:45,2,135.6,34.8,6.1,10km,6-,1\r\n"
                            "2020/03/01-10:00:00,B,100,141.3,43.3,4.2,50km,0,1\r\n"
                            "  =>>2020/03/01-10:00:09,1,141.3,43.3,4.2,50km,03,0\r\n"
                            "2022/05/05-05:05:05,C,288,143.0,38.5,5.0,20km,0,1\r\n"
                            "  =>>2022/05/05-05:05:15,1,143.0,38.5,5.0,20km,-,0\r\n"
                            "2024/01/01-16:10:09,D,390,137.2,37.6,7.4,10km,1,3\r\n"
                            "  =>>2024/01/01-16:10:16,7,137.2,37.5,5.5,10km,5+,1\r\n"
                            "  =>>2024/01/01-16:10:49,8,137.3,37.6,6.9,10 KM,6+,1\r\n"
                            "  =>>2024/01/01-16:10:49,9,137.2,37.6,7.4,10km,07,1\r\n";

// Splits on '\n' alone, so every line of Archive keeps its trailing CR, and the text after the
// last "\r\n" becomes one more, empty, element; the loader has to accept both.
QStringList Lines(const char* Text) {
    return QString::fromUtf8(Text).split(u'\n');
}

// "A,C,D": the IDs of the rows in their order.
QString IDs(const std::vector<TMainListRec*>& Events) {
    // Joins the IDs in row order, so "A,C,D" means A is row 0; an empty vector gives an empty
    // string.
    QStringList ids;
    for (const TMainListRec* e : Events)
        ids << e->ID;
    return ids.join(u',');
}

// Fixture that gives every test a fresh EEW queue and cleared EEW and monitor state.
class TrainingTest : public TTolvoTest {
protected:
    // The base SetUp runs first and the resets follow, so every test starts with an empty queue.
    // The epicenter list is filled only while it is empty, so it is built once and then shared by
    // later tests.
    void SetUp() override {
        TTolvoTest::SetUp();
        ResetEEWState();
        ResetMonitorState();
        CreateEEWQueue();
        if (EpicenterList.empty()) PrepareEpicenterList();
    }
    // The state is reset before the base TearDown, so a drill or queued records left behind by one
    // test do not reach the next.
    void TearDown() override {
        ResetEEWState();
        ResetMonitorState();
        TTolvoTest::TearDown();
    }

    // Pops until PopThreadList yields null. The vector owns every record and keeps the order in
    // which they were popped, and the tests read that as the order of sending.
    std::vector<std::unique_ptr<TEEWRec>> TakeQueue() {
        std::vector<std::unique_ptr<TEEWRec>> recs;
        while (auto rec = PopThreadList(EEWQueue.get()))
            recs.push_back(std::move(rec));
        return recs;
    }

    // A form with Archive read and the detail page of event ID open.
    std::unique_ptr<TTrainingForm> FormWithDetails(const QString& ID) {
        // If no row has this ID, no click is made and the form is returned on its search page.
        auto form = std::make_unique<TTrainingForm>();
        form->DoActivate(Lines(Archive));
        const auto& rows = form->EventRows();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[i]->ID == ID) {
                // A plain left mouse-down has to come before the item click, because the click
                // acts on the button and modifiers recorded here; a Shift mouse-down adds to a
                // running drill instead.
                form->ListView1MouseDown({Qt::NoModifier, Qt::LeftButton});
                form->ListView1ItemClickEx(i, true);
            }
        return form;
    }

    // Advances the clock first and fires the timer handler after, so the handler sees the new
    // time. The default step is 1000 ms, so eight ticks are eight seconds.
    void Tick(TTrainingForm& Form, double Ms = 1000) {
        FClock->AdvanceMs(Ms);
        Form.Timer1Timer();
    }
};

// Checks how event and report lines are read, using event D for most of the fields.
TEST_F(TrainingTest, ArchiveFieldsAreReadByTheirRules) {
    TTrainingArchive archive;
    ASSERT_TRUE(archive.LoadList(Lines(Archive)));
    ASSERT_EQ(archive.Events().size(), 4u);
    EXPECT_TRUE(archive.Loaded());
    EXPECT_EQ(archive.FirstDate(), EncodeDateTime(2018, 6, 18, 7, 58, 34));
    EXPECT_EQ(archive.LastDate(), EncodeDateTime(2024, 1, 1, 16, 10, 9));

    const TMainListRec& d = *archive.FindEvent(QStringLiteral("D"));
    EXPECT_EQ(d.Epicenter(), 390);
    EXPECT_EQ(d.LonLat, (TPointF{137.2f, 37.6f}));
    EXPECT_FLOAT_EQ(d.Magnitude, 7.4f);
    EXPECT_TRUE(d.Flag);
    ASSERT_EQ(d.Count(), 3);
    // Reports are indexed from 0, so with Count 3 index 3 is past the end and gives null.
    EXPECT_EQ(d.Report(3), nullptr);
    const TReportRec& second = *d.Report(1);
    EXPECT_EQ(second.Index, 2);    // the archive's number 8 gives way to the position
    EXPECT_EQ(second.Depth(), 10); // "10 KM"
    // The name comes from the event's region code 390, looked up in the epicenter table.
    EXPECT_EQ(second.EpicenterName(), QStringLiteral("石川県能登地方"));
    EXPECT_EQ(second.ID(), QStringLiteral("D"));
    // Each report carries its event's origin time, not a copy of its own send time.
    EXPECT_EQ(second.EqTime(), d.EqTime);
    EXPECT_EQ(second.DateTime, EncodeDateTime(2024, 1, 1, 16, 10, 49));
    // All three of D's report lines end in ",1", yet only the last report, index 2 of Count 3, is
    // final: finality comes from its position.
    EXPECT_FALSE(second.IsFinal());
    EXPECT_TRUE(d.Report(2)->IsFinal());

    // The archive's intensity codes map as "5-"→5弱, "6-"→6弱, "03"→3, "-"→0, "5+"→5強, "6+"→6強,
    // "07"→7.
    const struct {
        const char* ID;
        int Report;
        const char16_t* Shindo;
    } shindo[] = {{"A", 0, u"5弱"}, {"A", 1, u"6弱"}, {"B", 0, u"3"}, {"C", 0, u"0"},
                  {"D", 0, u"5強"}, {"D", 1, u"6強"}, {"D", 2, u"7"}};
    for (const auto& c : shindo) {
        SCOPED_TRACE(c.ID);
        EXPECT_EQ(archive.FindEvent(QString::fromUtf8(c.ID))->Report(c.Report)->MaxShindo(),
                  QString::fromUtf16(c.Shindo));
    }
    // C's "-" gives the number 0 as well as the text "0".
    EXPECT_EQ(archive.FindEvent(QStringLiteral("C"))->MaxShindoValue(), 0.0f);
    // DepthText keeps the archive's own text, "50km", while Depth() gives the integer.
    EXPECT_EQ(archive.FindEvent(QStringLiteral("B"))->DepthText(), QStringLiteral("50km"));
}

// An hour may have one digit. A missing seconds field, fractional seconds, an impossible date and
// a non-digit all give an origin of 0, but the line still loads.
TEST_F(TrainingTest, OriginTimesFollowTheLengthRules) {
    const struct {
        const char* Time;
        TDateTime Expected;
    } cases[] = {
        {"2024/01/01-16:06:06", EncodeDateTime(2024, 1, 1, 16, 6, 6)},
        {"2024/01/01-6:06:06", EncodeDateTime(2024, 1, 1, 6, 6, 6)},
        {"2024/01/01-16:06", 0},
        {"2024/01/01-16:06:06.5", 0},
        {"2024/02/30-16:06:06", 0},
        {"2024/01/01-16:xx:06", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Time);
        TTrainingArchive archive;
        ASSERT_TRUE(
            archive.LoadList({QString::fromUtf8(c.Time) + QStringLiteral(",X,390,137.2,37.6,7.4,10km,1,0")}));
        EXPECT_EQ(archive.Events().at(0)->EqTime, c.Expected);
    }
}

TEST_F(TrainingTest, AFieldThatIsNoIntegerEndsTheLoadingAndKeepsWhatCameBefore) {
    const char* good = "2018/06/18-07:58:34,A,520,135.6,34.8,6.1,10km,1,1\n"
                       "  =>>2018/06/18-07:58:41,1,135.6,34.9,6.0,10km,5-,1\n";
    const struct {
        const char* Name;
        const char* Lines;
    } cases[] = {
        {"region code", "2020/03/01-10:00:00,B,1x0,141.3,43.3,4.2,50km,0,1\n"},
        {"event depth", "2020/03/01-10:00:00,B,100,141.3,43.3,4.2,deepkm,0,1\n"},
        {"report number", "2020/03/01-10:00:00,B,100,141.3,43.3,4.2,50km,0,1\n"
                          "  =>>2020/03/01-10:00:09,1.5,141.3,43.3,4.2,50km,03,0\n"},
        {"report depth", "2020/03/01-10:00:00,B,100,141.3,43.3,4.2,50km,0,1\n"
                         "  =>>2020/03/01-10:00:09,1,141.3,43.3,4.2,5.5km,03,0\n"},
        // Finite doubles beyond a Single are refused, not cast.
        {"event magnitude", "2020/03/01-10:00:00,B,100,141.3,43.3,1e308,50km,0,1\n"},
        {"report latitude", "2020/03/01-10:00:00,B,100,141.3,43.3,4.2,50km,0,1\n"
                            "  =>>2020/03/01-10:00:09,1,141.3,-4e38,4.2,50km,03,0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString text = QString::fromUtf8(good) + QString::fromUtf8(c.Lines) +
                             QStringLiteral("2022/05/05-05:05:05,C,288,143.0,38.5,5.0,20km,0,0");
        TTrainingArchive archive;
        // Loading stops at the bad line: it returns false, the archive is not marked loaded, A
        // stays with its one report, and C is never read.
        EXPECT_FALSE(archive.LoadList(text.split(u'\n')));
        EXPECT_FALSE(archive.Loaded());
        EXPECT_EQ(archive.FindEvent(QStringLiteral("C")), nullptr);
        ASSERT_NE(archive.FindEvent(QStringLiteral("A")), nullptr);
        EXPECT_EQ(archive.FindEvent(QStringLiteral("A"))->Count(), 1);
    }
    EXPECT_TRUE(
        ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("TTrainingForm.LoadList: line 3")));

    // The window keeps its date fields.
    TTrainingForm form;
    // A failed activation leaves the date fields as they were before the load.
    const QDateTime before = form.LastDateField()->dateTime();
    form.DoActivate((QString::fromUtf8(good) + QString::fromUtf8(cases[0].Lines)).split(u'\n'));
    EXPECT_EQ(form.LastDateField()->dateTime(), before);
}

// Needs the built-in EEWData resource: the real archive has 30 events with 392 reports between
// them.
TEST_F(TrainingTest, TheRealArchiveHoldsItsThirtyEvents) {
    if (ResourceData(QStringLiteral("EEWData")).isEmpty()) FAIL() << "this build has no EEWData resource";
    TTrainingForm form;
    form.DoActivate();
    int reports = 0;
    for (const auto& e : form.Archive().Events())
        reports += e->Count();
    EXPECT_EQ(form.Archive().Events().size(), 30u);
    EXPECT_EQ(reports, 392);
    EXPECT_EQ(form.StatusText(), QStringLiteral("検索結果: 26")); // four events are below M5.0
    // After activation the date fields span the whole archive, from its first origin to its last.
    EXPECT_EQ(DateTimeFromQt(form.FirstDateField()->dateTime()), form.Archive().FirstDate());
    EXPECT_EQ(DateTimeFromQt(form.LastDateField()->dateTime()), form.Archive().LastDate());
}

// Activation searches the whole archive for magnitude 5 and above, so B at M4.2 is left out and A,
// C and D remain.
TEST_F(TrainingTest, LoadingSearchesForMagnitudeFiveInTheWholeArchiveByTime) {
    TTrainingForm form;
    EXPECT_EQ(form.Archive().Events().size(), 0u); // nothing read before the load button
    form.DoActivate(Lines(Archive));
    EXPECT_EQ(IDs(form.EventRows()), QStringLiteral("A,C,D"));
    EXPECT_EQ(form.StatusText(), QStringLiteral("検索結果: 3"));
    // A row shows the origin time and the region name looked up from code 520.
    EXPECT_EQ(form.Archive().RowText(*form.EventRows()[0]),
              QStringLiteral("2018/06/18 07:58:34  大阪府北部"));
    EXPECT_EQ(TTrainingArchive::RowDetail(*form.EventRows()[0]),
              QStringLiteral("M6.1  深さ:10km  最大震度:6弱"));

    // The lower bound becomes 05:05:06, one second after C's origin at 05:05:05, so C falls out
    // and only D remains.
    form.FirstDateField()->setDateTime(DateTimeToQt(EncodeDateTime(2022, 5, 5, 5, 5, 6)));
    form.SpeedButton1Click();
    EXPECT_EQ(IDs(form.EventRows()), QStringLiteral("D"));

    // An empty line list clears the rows and shows the no-data status.
    form.DoActivate(QStringList());
    EXPECT_EQ(form.StatusText(), QStringLiteral("訓練データがありません"));
    EXPECT_TRUE(form.EventRows().empty());
}

TEST_F(TrainingTest, RegionChoiceAndTheSearchThatDoesNothing) {
    TTrainingForm form;
    form.DoActivate(Lines(Archive));
    // Both choices at "指定なし" with the region untouched: the list stays as it is.
    form.MagnitudeChoice()->setCurrentIndex(0);
    form.SpeedButton1Click();
    EXPECT_EQ(IDs(form.EventRows()), QStringLiteral("A,C,D"));

    // Opens the region page (the status line is cleared there), selects the row whose UserRole
    // holds Code, and confirms with SpeedButton4, which returns to the search page.
    auto choose = [&form](int Code) {
        form.EllipsesEditButton1Click();
        EXPECT_EQ(form.Page(), TTrainingForm::tpRegion);
        EXPECT_EQ(form.StatusText(), QString());
        for (int i = 0; i < form.RegionList()->count(); ++i)
            if (form.RegionList()->item(i)->data(Qt::UserRole).toInt() == Code)
                form.RegionList()->setCurrentRow(i);
        form.SpeedButton4Click();
        EXPECT_EQ(form.Page(), TTrainingForm::tpSearch);
    };
    choose(390);
    EXPECT_EQ(form.RegionField()->text(), QStringLiteral("石川県能登地方"));
    // The field shows the region name, and its tooltip holds the code the search filters by.
    EXPECT_EQ(form.RegionField()->toolTip(), QStringLiteral("390"));
    form.SpeedButton1Click();
    EXPECT_EQ(IDs(form.EventRows()), QStringLiteral("D"));

    // Code 0 is the "指定なし" row. It clears the region, and with no magnitude filter all four
    // events, B included, come back.
    choose(0);
    EXPECT_EQ(form.RegionField()->text(), QString());
    form.SpeedButton1Click();
    EXPECT_EQ(IDs(form.EventRows()), QStringLiteral("A,B,C,D"));
    EXPECT_EQ(form.RegionList()->item(0)->text(), QStringLiteral("指定なし"));
    // The region list holds "指定なし" and then one row for each epicenter.
    EXPECT_EQ(form.RegionList()->count(), 1 + static_cast<int>(form.Archive().Epicenters().size()));
}

// With magnitude index 1 all four events match, and each sort button re-sorts at once, without a
// new search.
TEST_F(TrainingTest, SortOptionsOrderTheRows) {
    TTrainingForm form;
    form.DoActivate(Lines(Archive));
    form.MagnitudeChoice()->setCurrentIndex(1);
    form.SpeedButton1Click();
    const struct {
        TSortOrder Order;
        const char* Expected;
    } cases[] = {
        {TSortOrder::soEpicenter, "B,C,D,A"},
        {TSortOrder::soShindo, "D,A,B,C"},
        {TSortOrder::soMagnitude, "D,A,C,B"},
        {TSortOrder::soTime, "A,B,C,D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Order));
        form.SortButton(c.Order)->setChecked(true);
        EXPECT_EQ(IDs(form.EventRows()), QString::fromUtf8(c.Expected));
    }
}

// TimeTableText moves a report to a drill start. t0 is 12:00:00.700, and D's third report came 40
// s after its origin (16:10:09 to 16:10:49), so send becomes t0+40 s and the text shows 12:00:40
// with the milliseconds dropped. The origin is printed as t0's whole second.
TEST_F(TrainingTest, TimeTableTextCarriesTheReportShiftedToTheStart) {
    TTrainingArchive archive;
    ASSERT_TRUE(archive.LoadList(Lines(Archive)));
    const TDateTime t0 = EncodeDateTime(2026, 12, 13, 12, 0, 0, 700);
    TDateTime send = 0;
    EXPECT_EQ(
        archive.FindEvent(QStringLiteral("D"))->Report(2)->TimeTableText(t0, send),
        QStringLiteral(
            "D,2026/12/13-12:00:40,1,0,1,3,2026/12/13-12:00:00,石川県能登地方,390, 137.2,37.6,7.4,10km,7"));
    EXPECT_EQ(send, IncSecond(t0, 40));
    // C's only report came 10 s after its origin (05:05:05 to 05:05:15), so it is shown at
    // 12:00:10; its "-" intensity is printed as 0.
    EXPECT_EQ(archive.FindEvent(QStringLiteral("C"))->Report(0)->TimeTableText(t0, send),
              QStringLiteral(
                  "C,2026/12/13-12:00:10,1,0,0,1,2026/12/13-12:00:00,三陸沖,288, 143.0,38.5,5.0,20km,0"));
}

// Starts D's drill from the detail page and collects the records that each one-second tick puts
// out.
TEST_F(TrainingTest, ADrillSendsEachReportAtItsDelayAfterTheStart) {
    auto form = FormWithDetails(QStringLiteral("D"));
    ASSERT_EQ(form->Page(), TTrainingForm::tpDetail);
    ASSERT_EQ(form->ReportList()->count(), 3);
    // The last report's badge is "終", and the others show their number.
    EXPECT_EQ(form->ReportList()->item(2)->data(TTrainingForm::BadgeRole).toString(), QStringLiteral("終"));
    EXPECT_EQ(form->ReportList()->item(0)->data(TTrainingForm::BadgeRole).toString(), QStringLiteral("1"));
    EXPECT_EQ(form->ReportList()->item(0)->foreground().color().rgba(), WarningColor);

    // t0 lies 0.4 s past a whole second, but ticks fall at exactly t0+1 s, t0+2 s and so on, so a
    // report due at +7 s leaves on the seventh tick.
    FClock->AdvanceMs(400); // a start between two whole seconds
    const TDateTime t0 = NowJST();
    form->Button1MouseDown({Qt::NoModifier, Qt::LeftButton});
    form->Button1Click();
    EXPECT_EQ(form->Page(), TTrainingForm::tpDetail) << "中止 stays in reach";
    EXPECT_TRUE(form->Drill().Processing());
    EXPECT_TRUE(form->Timer1()->isActive());
    EXPECT_EQ(form->StatusText(), QStringLiteral("訓練報の処理中"));

    struct TSent {
        std::unique_ptr<TEEWRec> Rec;
        TDateTime At;
    };
    std::vector<TSent> sent;
    // At most 45 ticks, which covers the last delay of 40 s. Both +40 s reports leave on the same
    // tick, and the loop stops once the drill ends.
    for (int tick = 0; tick < 45 && form->Drill().Processing(); ++tick) {
        Tick(*form);
        for (auto& rec : TakeQueue())
            sent.push_back({std::move(rec), NowJST()});
    }
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(form->Drill().Processing());
    EXPECT_FALSE(form->Timer1()->isActive());
    // Once every entry is sent, the timer stops, the next item is -1 and the status returns to the
    // search count.
    EXPECT_EQ(form->Drill().NextSendItem(), -1);
    EXPECT_EQ(form->StatusText(), QStringLiteral("検索結果: 3"));

    const int delays[] = {7, 40, 40};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TEEWRec& rec = *sent[i].Rec;
        // A report leaves on the first tick at or after t0 plus its delay, so it is never early
        // and at most one tick late.
        const long long late = MilliSecondsBetweenSigned(IncSecond(t0, delays[i]), sent[i].At);
        EXPECT_GE(late, 0);
        EXPECT_LE(late, 1000);
        // The origin sent is moved to the drill start, within a second of t0.
        EXPECT_LT(std::llabs(MilliSecondsBetweenSigned(t0, rec.OccurTime)), 1000);
        EXPECT_EQ(rec.AppType, TAppType::apTraining);
        EXPECT_EQ(rec.State, TEEWState::esTraining);
        EXPECT_TRUE(rec.IsTraining);
        EXPECT_EQ(rec.ReportID, QStringLiteral("D"));
        EXPECT_EQ(rec.ReportNo, i + 1);
        EXPECT_EQ(rec.IsFinal, i == 2);
        EXPECT_TRUE(rec.IsAlert);
        // Each record's ReportTime lies exactly 300 ms before the moment of the tick that sent it.
        EXPECT_EQ(MilliSecondsBetweenSigned(rec.ReportTime, sent[i].At), 300);
    }
    const TEEWRec& last = *sent[2].Rec;
    EXPECT_EQ(last.EpicenterName, QStringLiteral("石川県能登地方"));
    EXPECT_EQ(last.EpicenterCoder, 390);
    EXPECT_EQ(last.Epicenter, (TPointF{137.2f, 37.6f}));
    EXPECT_FLOAT_EQ(last.Magnitude, 7.4f);
    EXPECT_EQ(last.Depth, QStringLiteral("10km"));
    EXPECT_EQ(last.MaxShindo, QStringLiteral("7"));
    EXPECT_EQ(sent[0].Rec->MaxShindo, QStringLiteral("5強"));
}

// D's origin is 16:10:09 and 320 s later is 16:15:29. A last report at 320 s lets the drill start;
// one at 321 s refuses it.
TEST_F(TrainingTest, AReportBeyondThreeHundredTwentySecondsRefusesTheStart) {
    const struct {
        const char* Time;
        bool Starts;
    } cases[] = {{"2024/01/01-16:15:29", true}, {"2024/01/01-16:15:30", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Time);
        TTrainingForm form;
        const QString text = QStringLiteral("2024/01/01-16:10:09,D,390,137.2,37.6,7.4,10km,1,2\n"
                                            "  =>>2024/01/01-16:10:16,1,137.2,37.5,5.5,10km,5+,1\n"
                                            "  =>>") +
                             QString::fromUtf8(c.Time) + QStringLiteral(",2,137.2,37.6,7.4,10km,07,1");
        form.DoActivate(text.split(u'\n'));
        ASSERT_TRUE(form.StartDrill(QStringLiteral("D")) == c.Starts);
        EXPECT_EQ(form.Drill().Processing(), c.Starts);
        EXPECT_EQ(form.Drill().TimeTable().size(), c.Starts ? 2u : 0u);
        // A started drill leaves the table with both reports and goes to the search page; a
        // refused one keeps the detail page and an empty table.
        EXPECT_EQ(form.Page(), c.Starts ? TTrainingForm::tpSearch : TTrainingForm::tpDetail);
    }
}

TEST_F(TrainingTest, StartsAndClicksThatAreIgnored) {
    auto form = FormWithDetails(QStringLiteral("A"));
    // While an EEW event is active, the start button does nothing and the detail page stays.
    IncludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));
    form->Button1MouseDown({Qt::NoModifier, Qt::LeftButton});
    form->Button1Click();
    EXPECT_FALSE(form->Drill().Processing());
    EXPECT_EQ(form->Page(), TTrainingForm::tpDetail);
    ExcludeActiveEvent(static_cast<int>(TActiveEvent::aeEEW));

    ASSERT_TRUE(form->StartDrill(QStringLiteral("A")));
    // Without a shift state nothing on the list or the start button acts during a drill.
    const int rowC = 1;
    ASSERT_EQ(form->EventRows()[rowC]->ID, QStringLiteral("C"));
    // During a drill, an item click with no mouse-down before it does not open the row.
    form->ListView1ItemClickEx(rowC, true);
    EXPECT_EQ(form->Page(), TTrainingForm::tpSearch);
    form->ListView1MouseDown({Qt::NoModifier, Qt::LeftButton});
    form->ListView1ItemClickEx(rowC, true);
    EXPECT_EQ(form->Page(), TTrainingForm::tpDetail);
    EXPECT_EQ(form->MainRec()->ID, QStringLiteral("C"));
    // A start click with no Button1MouseDown before it adds nothing to the running drill.
    form->Button1Click();
    EXPECT_EQ(form->Page(), TTrainingForm::tpDetail);
    // During a drill, StartDrill refuses another event, and also an unknown ID; A's two entries
    // stay the only ones.
    EXPECT_FALSE(form->StartDrill(QStringLiteral("C")));
    EXPECT_FALSE(form->StartDrill(QStringLiteral("nothing")));
    EXPECT_EQ(form->Drill().TimeTable().size(), 2u);
}

// A's reports are due at +7 s (07:58:41) and +11 s (07:58:45) after the first start.
TEST_F(TrainingTest, AShiftStartAddsAnEventToTheRunningDrill) {
    auto form = FormWithDetails(QStringLiteral("A"));
    ASSERT_TRUE(form->StartDrill(QStringLiteral("A")));
    for (int i = 0; i < 8; ++i)
        Tick(*form); // A's first report (+7 s) is out, its second (+11 s) is not
    ASSERT_EQ(TakeQueue().size(), 1u);
    ASSERT_EQ(form->Drill().NextSendItem(), 1);

    const TDateTime t1 = NowJST();
    // Shift on both mouse-downs adds C to the running drill instead of starting a new one. The
    // table grows to three entries and the send index goes back to 0.
    form->ListView1MouseDown({Qt::ShiftModifier, Qt::LeftButton});
    form->ListView1ItemClickEx(1, true); // C
    form->Button1MouseDown({Qt::ShiftModifier, Qt::LeftButton});
    form->Button1Click();
    ASSERT_EQ(form->Drill().TimeTable().size(), 3u);
    EXPECT_EQ(form->Drill().NextSendItem(), 0);

    // From the first entry on, every entry is sent once, at its own time: A's second at +11 s of the
    // first start, C's only report at +10 s of the second.
    std::vector<std::pair<QString, TDateTime>> sent;
    // Going back to index 0 does not resend A1: an entry already sent is skipped. A2 is due three
    // seconds on and C1 at t1+10 s, so A2 leaves first.
    for (int i = 0; i < 15 && form->Drill().Processing(); ++i) {
        Tick(*form);
        for (auto& rec : TakeQueue())
            sent.emplace_back(rec->ReportID + QString::number(rec->ReportNo), NowJST());
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, QStringLiteral("A2"));
    EXPECT_EQ(sent[1].first, QStringLiteral("C1"));
    EXPECT_LE(MilliSecondsBetweenSigned(IncSecond(t1, 10), sent[1].second), 1000);
    EXPECT_GE(MilliSecondsBetweenSigned(IncSecond(t1, 10), sent[1].second), 0);
}

// A cancel before any report has gone out is ignored: the drill runs on and nothing is queued.
TEST_F(TrainingTest, CancelOnlyAfterAReportHasGoneOut) {
    auto form = FormWithDetails(QStringLiteral("D"));
    ASSERT_TRUE(form->StartDrill(QStringLiteral("D")));
    form->PostCancelReport();
    EXPECT_TRUE(form->Drill().Processing());
    EXPECT_TRUE(TakeQueue().empty());

    for (int i = 0; i < 8; ++i)
        Tick(*form);
    ASSERT_EQ(TakeQueue().size(), 1u);
    // After one report, the cancel ends the drill, stops the timer, empties the table and queues
    // exactly one record.
    form->PostCancelReport();
    EXPECT_FALSE(form->Drill().Processing());
    EXPECT_FALSE(form->Timer1()->isActive());
    EXPECT_TRUE(form->Drill().TimeTable().empty());
    EXPECT_EQ(form->Drill().NextSendItem(), -1);
    auto recs = TakeQueue();
    ASSERT_EQ(recs.size(), 1u);
    const TEEWRec& cancel = *recs[0];
    EXPECT_TRUE(cancel.IsCancel);
    EXPECT_TRUE(cancel.IsFinal);
    EXPECT_TRUE(cancel.IsTraining);
    EXPECT_EQ(cancel.AppType, TAppType::apTraining);
    EXPECT_EQ(cancel.State, TEEWState::esTraining);
    // The cancel record keeps the event ID but has an empty position, "0" depth and intensity, and
    // no region name.
    EXPECT_EQ(cancel.ReportID, QStringLiteral("D")); // the panel must know which event ends
    EXPECT_EQ(cancel.Epicenter, TPointF{});
    EXPECT_EQ(cancel.Depth, QStringLiteral("0"));
    EXPECT_EQ(cancel.MaxShindo, QStringLiteral("0"));
    EXPECT_EQ(cancel.EpicenterName, QString());

    // One 60 s tick after the cancel sends none of D's remaining reports.
    Tick(*form, 60000);
    EXPECT_TRUE(TakeQueue().empty());
}

TEST_F(TrainingTest, AFullQueueDropsTheReportAndTheDrillGoesOn) {
    auto form = FormWithDetails(QStringLiteral("D"));
    ASSERT_TRUE(form->StartDrill(QStringLiteral("D")));
    // Fills the queue to its bound with blank records, so the push of D's first report at +7 s is
    // refused.
    for (int i = 0; i < ThreadListBound; ++i) {
        auto filler = std::make_unique<TEEWRec>();
        ASSERT_TRUE(PushEEWRec(filler));
    }
    for (int i = 0; i < 8; ++i)
        Tick(*form);
    // The refused report is logged and the send index still moves to 1, so it is never retried;
    // the queue holds only the fillers, the last of them with an empty ID.
    EXPECT_EQ(form->Drill().NextSendItem(), 1);
    EXPECT_TRUE(ReadLog(QStringLiteral("TolvoError.log")).contains(QStringLiteral("EEWQueue refused")));
    auto recs = TakeQueue();
    EXPECT_EQ(recs.size(), static_cast<size_t>(ThreadListBound));
    EXPECT_TRUE(recs.back()->ReportID.isEmpty());

    // Another 33 ticks, 41 s in all, pass the 40 s mark, and reports 2 and 3 go out.
    for (int i = 0; i < 33; ++i)
        Tick(*form);
    recs = TakeQueue();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0]->ReportNo, 2);
    EXPECT_FALSE(form->Drill().Processing());
}

TEST_F(TrainingTest, DiscardForgetsTheEventsAndEndsTheDrillAtTheNextTick) {
    auto form = FormWithDetails(QStringLiteral("D"));
    ASSERT_TRUE(form->StartDrill(QStringLiteral("D")));
    // Discarding drops the events and the open detail, but the drill stays running until the next
    // tick ends it.
    form->SpeedButton5Click();
    EXPECT_EQ(form->MainRec(), nullptr);
    EXPECT_EQ(form->Page(), TTrainingForm::tpSearch);
    EXPECT_TRUE(form->EventRows().empty());
    EXPECT_TRUE(form->Drill().Processing());
    Tick(*form);
    EXPECT_FALSE(form->Drill().Processing());
    EXPECT_FALSE(form->Timer1()->isActive());
    EXPECT_EQ(form->StatusText(), QStringLiteral("検索結果: 3"));
    form->Button1Click(); // no event any more: only back to the search page
    EXPECT_FALSE(form->Drill().Processing());
    EXPECT_TRUE(TakeQueue().empty());
}

// The epicenter table is built without loading an archive: it has 332 entries starting at code
// 100. Code 0 has its own name, and an unknown code such as 11 gives an empty string.
TEST_F(TrainingTest, RegionNamesAndTheDetailTexts) {
    TTrainingArchive archive;
    EXPECT_EQ(archive.Epicenters().size(), 332u);
    EXPECT_EQ(archive.Epicenters().front().Code, 100);
    EXPECT_EQ(archive.EpicenterName(0), QStringLiteral("キャンセル"));
    EXPECT_EQ(archive.EpicenterName(11), QString());
    EXPECT_EQ(archive.EpicenterName(520), QStringLiteral("大阪府北部"));

    ASSERT_TRUE(archive.LoadList(Lines(Archive)));
    const TMainListRec& a = *archive.FindEvent(QStringLiteral("A"));
    EXPECT_EQ(archive.DetailHeading(a), QStringLiteral("発生時刻: 2018/06/18 07:58:34  震央: 大阪府北部"));
    // A report row uses the report's own time and position: 34.9, not the event's 34.8.
    EXPECT_EQ(ReportRowText(*a.Report(0)), QStringLiteral("発報:07:58:41 震源:135.6 34.9 深さ:10km"));
    const QString detail = ReportRowDetail(*a.Report(0));
    EXPECT_TRUE(detail.startsWith(QStringLiteral("規模:6.0 最大震度:5弱 予想震度:"))) << detail.toStdString();
    EXPECT_FALSE(detail.endsWith(QStringLiteral("--")));
}

// Uses the default search, A,C,D, so row 1 is C.
TEST_F(TrainingTest, OnlyAClickOnARowsArrowOpensItsDetails) {
    TTrainingForm form;
    form.DoActivate(Lines(Archive));
    form.show();
    QListWidget* list = form.EventList();
    const QRect row = list->visualItemRect(list->item(1));
    // Sends a press and then a release to the viewport, as a real click would.
    auto click = [list](QPoint At) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, At, list->viewport()->mapToGlobal(At), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &event);
        }
    };
    // A click 20 px into the row leaves the search page as it is; only a click 8 px from its right
    // edge opens the details.
    click({row.left() + 20, row.center().y()});
    EXPECT_EQ(form.Page(), TTrainingForm::tpSearch);
    click({row.right() - 8, row.center().y()});
    ASSERT_EQ(form.Page(), TTrainingForm::tpDetail);
    EXPECT_EQ(form.MainRec()->ID, QStringLiteral("C"));
}

// A search before the load button reads the archive and searches all of it, not today alone.
TEST_F(TrainingTest, AFirstSearchReadsTheArchiveAndFindsItsEvents) {
    // A search before any load reads the whole archive first.
    if (ResourceData(QStringLiteral("EEWData")).isEmpty())
        GTEST_SKIP() << "this build has no EEWData resource";
    TTrainingForm form;
    EXPECT_FALSE(form.Archive().Loaded());
    form.SpeedButton1Click();
    EXPECT_TRUE(form.Archive().Loaded());
    EXPECT_FALSE(form.EventRows().empty());
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("検索結果: ")));
    EXPECT_EQ(DateTimeFromQt(form.FirstDateField()->dateTime()), form.Archive().FirstDate());
    EXPECT_EQ(DateTimeFromQt(form.LastDateField()->dateTime()), form.Archive().LastDate());
}

// After 発報開始 the detail page stays, and its 中止 ends the drill with a cancel numbered after the
// last report sent; 中止 is enabled only while a drill is sent.
TEST_F(TrainingTest, TheRunningDrillKeepsItsPageAndItsStopButton) {
    auto form = FormWithDetails(QStringLiteral("D"));
    // The stop button is disabled until a drill runs.
    EXPECT_FALSE(form->StopButton()->isEnabled());
    form->Button1MouseDown({Qt::NoModifier, Qt::LeftButton});
    form->Button1Click();
    ASSERT_TRUE(form->Drill().Processing());
    EXPECT_EQ(form->Page(), TTrainingForm::tpDetail);
    EXPECT_TRUE(form->StopButton()->isEnabled());
    for (int i = 0; i < 8; ++i)
        Tick(*form);
    ASSERT_EQ(TakeQueue().size(), 1u);
    form->StopButton()->click();
    EXPECT_FALSE(form->Drill().Processing());
    EXPECT_FALSE(form->StopButton()->isEnabled());
    const auto recs = TakeQueue();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0]->IsCancel);
    EXPECT_EQ(recs[0]->ReportID, QStringLiteral("D"));
    // One report, number 1, has gone out, so the cancel is numbered 2.
    EXPECT_EQ(recs[0]->ReportNo, 2);
}

// Closing the window during a drill ends the drill as 中止 does; closed when idle, nothing is sent.
TEST_F(TrainingTest, ClosingTheWindowEndsTheDrill) {
    auto form = FormWithDetails(QStringLiteral("D"));
    form->show();
    // Closing while idle queues nothing.
    form->close();
    EXPECT_TRUE(TakeQueue().empty());
    form->show();
    ASSERT_TRUE(form->StartDrill(QStringLiteral("D")));
    for (int i = 0; i < 8; ++i)
        Tick(*form);
    ASSERT_EQ(TakeQueue().size(), 1u);
    // Closing during a drill ends it with one cancel record.
    form->close();
    EXPECT_FALSE(form->Drill().Processing());
    const auto recs = TakeQueue();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0]->IsCancel);
}

// The detail heading shows the whole region name: what does not fit on one line goes on a second.
TEST_F(TrainingTest, TheDetailHeadingIsNotCutOff) {
    TTrainingForm form;
    // Region code 743 has a name long enough that the heading needs two lines.
    form.DoActivate(Lines("2016/04/14-21:26:34,E,743,130.8,32.7,6.5,10km,1,1\r\n"
                          "  =>>2016/04/14-21:26:42,1,130.8,32.7,6.5,10km,6-,1\r\n"));
    ASSERT_EQ(form.EventRows().size(), 1u);
    form.ListView1MouseDown({Qt::NoModifier, Qt::LeftButton});
    form.ListView1ItemClickEx(0, true);
    form.show();
    QCoreApplication::processEvents();
    const QLabel* heading = form.Heading();
    ASSERT_EQ(heading->text(), QStringLiteral("発生時刻: 2016/04/14 21:26:34  震央: 熊本県天草・芦北地方"));
    const QFontMetrics metrics(heading->font());
    const int width = heading->contentsRect().width();
    // The test means something only if the whole heading is wider than the label.
    ASSERT_GT(metrics.horizontalAdvance(heading->text()), width) << "the heading fits on one line anyway";
    // Two lines, each whole, and room for both.
    for (const QString& line : heading->text().split(QStringLiteral("  ")))
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    // The label asks for more than one line's height and is given at least that much.
    EXPECT_GT(heading->heightForWidth(heading->width()), metrics.height());
    EXPECT_GE(heading->height(), heading->heightForWidth(heading->width()));
}

// A click on the year of a date field and four digits typed: that is the year now.
TEST_F(TrainingTest, AYearTypedAfterAClickIsTaken) {
    TTrainingForm form;
    form.DoActivate(Lines(Archive));
    form.show();
    QCoreApplication::processEvents();
    QDateTimeEdit* field = form.FirstDateField();
    QLineEdit* edit = field->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    ASSERT_EQ(field->date().year(), 2018);
    const QFontMetrics metrics(edit->font());
    // Assumes the edit's text is centred and finds its left edge from that.
    const int textLeft = edit->contentsRect().center().x() - metrics.horizontalAdvance(edit->text()) / 2;
    for (int digit : {0, 2}) { // before the year's first digit, and inside it
        SCOPED_TRACE(digit);
        field->setDate(QDate(2018, 6, 18));
        // One pixel past the left edge of the digit at index 0, then of the digit at index 2, both
        // inside the year's four digits.
        const QPoint at(textLeft + metrics.horizontalAdvance(edit->text().left(digit)) + 1,
                        edit->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, edit->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
        QCoreApplication::processEvents();
        for (const QChar c : QStringLiteral("2020")) {
            // Key_0 plus the digit value gives that digit's key code.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &key);
        }
        // Dropping focus commits the typed year to the field.
        field->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(field->date(), QDate(2020, 6, 18)) << edit->text().toStdString();
    }
}

// The window over the EEW panel moves beside it, on the side with room, and stays on the screen.
TEST_F(TrainingTest, TheWindowMovesOffThePanel) {
    TTrainingForm form;
    form.show();
    QCoreApplication::processEvents();
    // The panel spans x 0 to 532. A 1000-wide room starting at -400 leaves 400 px on the left but
    // only 68 on the right; an 800-wide room leaves no room on the left and too little on the
    // right, so the form goes below.
    const QRect panel(0, 60, 532, 430);
    struct TCase {
        QRect Room;
        const char* Where;
    } cases[] = {{QRect(0, 0, 1920, 1080), "right"},
                 {QRect(-400, 0, 1000, 1080), "left"},
                 {QRect(0, 0, 800, 1080), "below"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        form.move(100, 100);
        form.MoveOff(panel, c.Room);
        const QRect now = form.frameGeometry();
        EXPECT_FALSE(now.intersects(panel));
        EXPECT_TRUE(c.Room.contains(now));
    }
    // Clear of the panel it stays where it is.
    const QPoint at = form.pos();
    form.MoveOff(panel, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(form.pos(), at);
}

// Pictures of the three pages with the real archive, for a look (saved where TOLVO_SCREENSHOT_DIR
// points, else in the test's own folder).
TEST_F(TrainingTest, Screenshots) {
    if (ResourceData(QStringLiteral("EEWData")).isEmpty()) FAIL() << "this build has no EEWData resource";
    // Screenshots go to TOLVO_SCREENSHOT_DIR if it is set, else to FHome's path.
    const QString dir = qEnvironmentVariable("TOLVO_SCREENSHOT_DIR", FHome.path());
    TTrainingForm form;
    form.DoActivate();
    auto save = [&form, &dir](const char* File) {
        const QImage picture = form.grab().toImage();
        // Every page has to grab at 318 by 420 pixels.
        EXPECT_EQ(picture.size(), QSize(318, 420));
        EXPECT_TRUE(picture.save(dir + u'/' + QString::fromUtf8(File)));
    };
    save("h12-search.png");
    form.EllipsesEditButton1Click();
    form.RegionList()->setCurrentRow(3);
    save("h12-region.png");
    form.SpeedButton3Click();
    form.ListView1MouseDown({Qt::NoModifier, Qt::LeftButton});
    // Row 1 of the current list is opened from a plain click.
    form.ListView1ItemClickEx(1, true);
    ASSERT_EQ(form.Page(), TTrainingForm::tpDetail);
    save("h12-detail.png");
    // During a drill: the detail page with 中止 enabled and the whole heading.
    form.Button1MouseDown({Qt::NoModifier, Qt::LeftButton});
    form.Button1Click();
    ASSERT_TRUE(form.Drill().Processing());
    ASSERT_EQ(form.Page(), TTrainingForm::tpDetail);
    EXPECT_TRUE(form.StopButton()->isEnabled());
    save("h13-drill.png");
    form.PostCancelReport();
}

} // namespace
