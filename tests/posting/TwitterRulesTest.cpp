/*
 * Checks the rules that decide whether an early warning report is posted, how a report becomes
 * text through a template, and how candidates go from TwitterRecList through Timer1Timer either
 * into TwitterBotQueue or into a text file. Each test builds reports with Report and wraps them
 * with Candidate. Where throttling matters, a test moves FClock before it judges each report, and
 * it reads LastStep to learn which rule answered. TearDown clears the shared globals
 * TwitterRecList, TwitterBotQueue and TwitterAuthorized, so no test sees another's queue or
 * authorization.
 */
#include "PostingTestSupport.h"

#include "posting/TwitterRules.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

namespace {

// Builds report No of event ID, issued at ReportTime and occurring 10 s before it.
// DefaultTemplateText compares its whole text against these fixed values, so changing one means
// changing that expected string.
std::unique_ptr<TEEWRec> Report(const QString& ID, int No, TDateTime ReportTime) {
    auto r = std::make_unique<TEEWRec>();
    r->Init(TAppType::apKyoshin);
    r->ReportID = ID;
    r->ReportNo = No;
    r->ReportTime = ReportTime;
    // With the fixture clock at 12:00:00, this gives the 11:59:50 occurrence time that the default
    // template prints.
    r->OccurTime = IncSecond(ReportTime, -10);
    r->DateTime = ReportTime;
    r->Magnitude = 5.0f;
    r->MaxShindo = QStringLiteral("4");
    r->EstShindo = 3.2f;
    r->EpicenterName = QStringLiteral("宮城県沖");
    r->Epicenter = {142.9f, 38.1f};
    r->Depth = QStringLiteral("20km");
    // DepthInt is the number the rules look at. DefaultTemplateText sets it to 400 to get the
    // deep-event text, while Depth stays the string that is printed.
    r->DepthInt = 20;
    return r;
}

// Takes ownership of R as the candidate's report. File becomes the image filename that a queued
// post or a written text file carries later.
std::unique_ptr<TTwitterRec> Candidate(std::unique_ptr<TEEWRec> R, const QString& File = QString()) {
    auto c = std::make_unique<TTwitterRec>();
    // The report time is read here, before SubRec takes R, because R is empty after the move.
    c->DateTime = R->ReportTime;
    c->SubRec = std::move(R);
    c->Filename = File;
    return c;
}

} // namespace

class TTwitterRulesTest : public TTolvoTest {
protected:
    // Several tests fill the queues and set TwitterAuthorized to true, so these are reset before
    // the base fixture tears down.
    void TearDown() override {
        FRules.reset();
        TwitterRecList.reset();
        TwitterBotQueue.reset();
        TwitterAuthorized = false;
        TTolvoTest::TearDown();
    }
    // Each test gets a new rules object with default settings; tests that need other settings call
    // SetSettings themselves.
    std::unique_ptr<TTwitterRules> FRules = std::make_unique<TTwitterRules>();
};

// The rules keep one record per event ID that remembers the last posted report. Each row's answer
// therefore depends on the rows before it, and the rows must stay in this order.
TEST_F(TTwitterRulesTest, DeduplicationAndThrottlingPerEvent) {
    // One event's reports in order; each row: report number, seconds after the first report (the
    // clock stands at that time), extra flags, expected answer and step code.
    const struct {
        // Report 8 comes four numbers after report 4, the last one posted, which step 2 accepts.
        // Report 5 is only one past it and is held back.
        int No;
        // Row 9 at 80 s comes 60 s after the last post (row 8 at 20 s), which is past the 55 s of
        // step 9. Row 2 at 2 s is still too soon after row 1.
        double AtSec;
        bool Final, Alert, Cancel;
        // Row 4 raises the magnitude from 5.0 to 6.5, a 30 percent rise, which is beyond the
        // quarter that step 11 needs.
        float Magnitude;
        bool Post;
        // The LastStep code of the rule that decided; rows that are held back expect -1.
        int Step;
    } rows[] = {
        {1, 0, false, false, false, 5.0f, true, 0},   // first report of the event
        {2, 2, false, false, false, 5.0f, false, -1}, // nothing new, too soon
        {2, 3, false, false, false, 5.0f, false, -1}, // repeated report
        {3, 5, false, true, false, 5.0f, true, 4},    // became a warning
        {4, 8, false, true, false, 6.5f, true, 11},   // magnitude grew by more than a quarter
        {5, 12, false, true, false, 6.5f, false, -1},
        {8, 20, false, true, false, 6.5f, true, 2}, // four reports after the last post
        {9, 80, false, true, false, 6.5f, true, 9}, // over 55 s since the last posted report
        {10, 82, true, true, false, 6.5f, true, 3}, // the final report
        {11, 83, true, true, true, 6.5f, true, 1},  // cancelled
    };
    const TDateTime start = FClock->Now();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.No);
        // The clock is set before the report is built, so ReportTime and the rules' current time
        // agree.
        FClock->Set(IncSecond(start, row.AtSec));
        auto r = Report(QStringLiteral("20261213120000"), row.No, FClock->Now());
        r->IsFinal = row.Final;
        r->IsAlert = row.Alert;
        r->IsCancel = row.Cancel;
        r->Magnitude = row.Magnitude;
        auto c = Candidate(std::move(r));
        EXPECT_EQ(FRules->ShouldPostTweet(c.get()), row.Post);
        EXPECT_EQ(FRules->LastStep(), row.Step);
    }
    // After the cancel row, the event's record holds report number 11 and the cancelled flag.
    const TLastEEWRec* last = FRules->GetLastEEWbyID(QStringLiteral("20261213120000"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->LastReportNo, 11);
    EXPECT_TRUE(last->IsCanceled);
    // A second event is judged on its own.
    auto other = Candidate(Report(QStringLiteral("20261213121000"), 1, FClock->Now()));
    // A different ID gets its own record, so its first report is posted even right after the other
    // event was cancelled.
    EXPECT_TRUE(FRules->ShouldPostTweet(other.get()));
}

// After a post, a report that brings nothing new is still posted once more than 120 s have passed
// without a post; LastStep reports this as step 5.
TEST_F(TTwitterRulesTest, ThrottleOpensAfterTwoMinutesWithoutPosts) {
    const TDateTime start = FClock->Now();
    auto first = Candidate(Report(QStringLiteral("E"), 1, start));
    EXPECT_TRUE(FRules->ShouldPostTweet(first.get()));
    // 121 s is one second past the two minutes.
    FClock->Set(IncSecond(start, 121));
    auto later = Candidate(Report(QStringLiteral("E"), 2, start)); // same report time, nothing new but time
    EXPECT_TRUE(FRules->ShouldPostTweet(later.get()));
    EXPECT_EQ(FRules->LastStep(), 5);
}

TEST_F(TTwitterRulesTest, UserConditions) {
    const struct {
        const char* Name;
        bool MagOn, ShindoOn;
        int OrAnd;
        float Magnitude, Est;
        bool AbsOn;
        bool Expected;
    } cases[] = {
        {"OR, magnitude only", true, true, 0, 3.5f, 1.0f, false, true},
        {"OR, neither", true, true, 0, 2.5f, 1.0f, false, false},
        {"AND, one missing", true, true, 1, 3.5f, 1.0f, false, false},
        {"AND, both", true, true, 1, 3.5f, 3.0f, false, true},
        {"magnitude condition alone", true, false, 0, 2.9f, 6.0f, false, false},
        {"intensity condition alone", false, true, 0, 1.0f, 3.0f, false, true},
        {"no condition enabled", false, false, 0, 9.0f, 7.0f, false, false},
        {"absolute magnitude overrides", false, false, 0, 5.5f, 0.0f, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from default settings, so only the four fields set below differ.
        TTwitterRuleSettings s;
        s.EEWMagnitudeEnabled = c.MagOn;
        s.EEWShindoEnabled = c.ShindoOn;
        s.EEWConditionOrAnd = c.OrAnd;
        s.EEEAbsMagnitudeEnabled = c.AbsOn;
        FRules->SetSettings(s);
        // Each case gets its own ID built from its name, so no event record left by one case
        // affects another.
        auto r = Report(QStringLiteral("X%1").arg(QLatin1String(c.Name)), 1, FClock->Now());
        r->Magnitude = c.Magnitude;
        r->EstShindo = c.Est;
        EXPECT_EQ(FRules->CheckEEWCondition(*r), c.Expected);
    }
    // The final report of an event that met the conditions before is posted whatever it says.
    FRules->SetSettings({});
    // Report 1 of event F passes the defaults, and F is recorded as having met the conditions.
    EXPECT_TRUE(FRules->CheckEEWCondition(*Report(QStringLiteral("F"), 1, FClock->Now())));
    auto weak = Report(QStringLiteral("F"), 5, FClock->Now());
    weak->Magnitude = 1.0f;
    weak->EstShindo = 0;
    EXPECT_FALSE(FRules->CheckEEWCondition(*weak));
    weak->IsFinal = true;
    // The same weak report is accepted once it is the final one, because F met the conditions
    // earlier.
    EXPECT_TRUE(FRules->CheckEEWCondition(*weak));
}

TEST_F(TTwitterRulesTest, DefaultTemplateText) {
    auto r = Report(QStringLiteral("20261213120000"), 3, FClock->Now());
    r->IsAlert = true;
    // An S-wave arrival 12.4 s ahead prints as 12 seconds left.
    r->SWaveReached = IncSecond(FClock->Now(), 12.4);
    bool image = false;
    // The third argument false means this is not a test post. RecToStr sets image to true for this
    // template.
    const QString text = TTwitterRules::RecToStr(TTwitterRules::DefaultTemplate(), *r, false, image);
    EXPECT_TRUE(image);
    EXPECT_EQ(
        text,
        QStringLiteral(
            "[緊急地震速報] 12:00:00現在\r\n第3報 警報\r\n発生時刻：11:59:50\r\n震央情報：宮城県沖\r\n"
            "震源情報：38.1N 142.9E 20km\r\n地震規模：M5.0 最大震度：4\r\n予想震度：3.2 猶予時間：あと12秒"));
    // A deep event shows no intensities and no countdown; a test post says so first.
    r->DepthInt = 400;
    // The same report at depth 400, rendered with the test-post flag on.
    const QString deep = TTwitterRules::RecToStr(TTwitterRules::DefaultTemplate(), *r, true, image);
    EXPECT_TRUE(deep.startsWith(QStringLiteral("---- API v2 テスト投稿 ----\r\n")));
    EXPECT_TRUE(deep.contains(QStringLiteral("警報 【深発地震】")));
    EXPECT_TRUE(deep.contains(QStringLiteral("最大震度：-")));
    EXPECT_TRUE(deep.contains(QStringLiteral("猶予時間：計算不可")));
}

// The list that WriteTemplate stores in one string must come back unchanged through ReadTemplate.
// CountEEWChar weighs the items and counts each link as the given 23.
TEST_F(TTwitterRulesTest, TemplateStorageAndLength) {
    const QStringList items = {QStringLiteral("報番号"), QStringLiteral("[a\\tb]"),
                               QStringLiteral("[http://example.invalid/x]"), QStringLiteral("<改行>"),
                               QStringLiteral("[地震]")};
    const QString stored = TTwitterRules::WriteTemplate(items);
    EXPECT_TRUE(stored.startsWith(QLatin1String("\\t")));
    // The backslash-t sequence that also leads the stored string is rewritten like this inside an
    // item, and ReadTemplate turns it back.
    EXPECT_TRUE(stored.contains(QStringLiteral("[a\\￥ｔ\\b]")));
    EXPECT_EQ(TTwitterRules::ReadTemplate(stored), items);
    // 6 + "a\tb" (4) + a link (23) + 1 + two wide characters (4).
    EXPECT_EQ(TTwitterRules::CountEEWChar(items, 23), 6 + 4 + 23 + 1 + 4);
    // The Latin letter and the U+2010 hyphen each count 1 and the hiragana counts 2, which gives
    // 4.
    EXPECT_EQ(TTwitterRules::WeightedLength(QStringLiteral("Aあ\u2010")), 1 + 2 + 1);
}

// Posting is off by default, so Timer1Timer writes the candidate to a file under AppDir/Twitter
// instead of queueing it. From the ID only "escape" is kept, and report 7 is padded to 007.
TEST_F(TTwitterRulesTest, CandidatesNotPostedBecomeTextFiles) {
    // Posting is off by default: nothing is queued, the candidate is written to a file.
    TwitterAuthorized = true;
    auto rec = Report(QStringLiteral("../../escape"), 7, FClock->Now());
    std::unique_ptr<TTwitterRec> c = Candidate(std::move(rec), QStringLiteral("/tmp/capture.png"));
    ASSERT_TRUE(TwitterRecList->Push(c, TwitterRecListTag));
    FRules->Timer1Timer();
    EXPECT_EQ(TwitterBotQueue->Count(), 0);
    QFile file(AppDir + QStringLiteral("/Twitter/escape007.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The file starts with the candidate's time followed by the rendered text, and ends with the
    // image filename given to Candidate.
    EXPECT_TRUE(text.startsWith(QStringLiteral("2026-12-13 12:00:00\r\n[緊急地震速報]")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Image Filename: /tmp/capture.png\r\n")));
}

// With the bot and EEW posting enabled and authorization set, the candidate is queued with its
// image, and DoCancel queues a notice without an image.
TEST_F(TTwitterRulesTest, PostsAndCancelsAreQueuedWhenOn) {
    TTwitterRuleSettings s;
    s.TwitterBotEnabled = true;
    s.EEWEnabled = true;
    FRules->SetSettings(s);
    TwitterAuthorized = true;
    std::unique_ptr<TTwitterRec> c =
        Candidate(Report(QStringLiteral("E1"), 1, FClock->Now()), QStringLiteral("/cap/1.png"));
    ASSERT_TRUE(TwitterRecList->Push(c, TwitterRecListTag));
    FRules->Timer1Timer();
    std::unique_ptr<TTwitterBotRec> post = TwitterBotQueue->Pop();
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->ImageFilename, QStringLiteral("/cap/1.png"));
    EXPECT_TRUE(post->AText.contains(QStringLiteral("第1報")));

    auto cancel = Report(QStringLiteral("E1"), 2, FClock->Now());
    cancel->IsCancel = true;
    FRules->DoCancel(*cancel);
    std::unique_ptr<TTwitterBotRec> cancelled = TwitterBotQueue->Pop();
    ASSERT_NE(cancelled, nullptr);
    EXPECT_EQ(
        cancelled->AText,
        QStringLiteral("12:00:00 気象庁発表\r\n緊急地震速報（ID:E1）は *** キャンセル *** されました。"));
    EXPECT_TRUE(cancelled->ImageFilename.isEmpty());
    // Training reports are never posted.
    auto drill = Report(QStringLiteral("T1"), 1, FClock->Now());
    drill->IsTraining = true;
    FRules->DoPostTweet(*Candidate(std::move(drill)));
    // Both earlier posts were popped, so a count of 0 shows that the training report added
    // nothing.
    EXPECT_EQ(TwitterBotQueue->Count(), 0);
}
