#include "PostingTestSupport.h"

#include "info/JmaMonitor.h"
#include "posting/TwitterRules.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QImage>

namespace {

std::unique_ptr<TEEWRec> FromSim(const TSimEEWReport& S, const QString& ID, TDateTime Origin) {
    auto r = std::make_unique<TEEWRec>();
    r->Init(TAppType::apKyoshin);
    r->ReportID = ID;
    r->ReportNo = S.ReportNo;
    r->IsFinal = S.IsFinal;
    r->IsCancel = S.IsCancel;
    r->IsAlert = S.IsAlert;
    r->ReportTime = IncSecond(Origin, S.IssueAfterOrigin);
    r->DateTime = r->ReportTime;
    r->OccurTime = Origin;
    r->Magnitude = static_cast<float>(S.Magnitude);
    r->Epicenter = {static_cast<float>(S.Longitude), static_cast<float>(S.Latitude)};
    r->EpicenterName = S.RegionName;
    r->DepthInt = S.Depth;
    r->Depth = QStringLiteral("%1km").arg(S.Depth);
    r->MaxShindo = S.MaxShindo;
    r->EstShindo = static_cast<float>(S.MaxIntensity);
    return r;
}

} // namespace

class TPostingEndToEndTest : public TPostingTest {
protected:
    void TearDown() override {
        FRules.reset();
        TwitterRecList.reset();
        TwitterBotQueue.reset();
        TwitterAuthorized = false;
        TPostingTest::TearDown();
    }

    void StartQuake(double CancelAfterSec = 0) {
        FBot.reset();
        FSim.reset();
        TSimConfig config;
        config.Clock = FClock.get();
        config.Log = [](const QString&) {};
        config.Scenario = TSimScenario::ssQuake;
        config.CancelAfterSec = CancelAfterSec;
        FSim = std::make_unique<TSimServer>(std::move(config));
        ASSERT_TRUE(FSim->Start());
        FBot = std::make_unique<TTwitterBot2>(Endpoints());
        FBot->SetWaitFunction([this](int Ms) {
            FClock->AdvanceMs(Ms);
            return true;
        });
    }

    // Plays the simulated earthquake's reports through the posting rules and the client, as the
    // capture hands them over: one candidate with its picture per report, one timer turn each.
    void Play(const TTwitterRuleSettings& Settings) {
        FRules = std::make_unique<TTwitterRules>();
        FRules->SetSettings(Settings);
        const TDateTime origin = FSim->OriginTime();
        const QString id = FormatDateTime(QStringLiteral("yyyymmddhhnnss"), origin);
        QImage picture(238 + 200, 150, QImage::Format_ARGB32);
        picture.fill(0xFF000000);
        for (const TSimEEWReport& report : FSim->EEWSeries()->Reports()) {
            FClock->Set(IncSecond(origin, report.IssueAfterOrigin));
            std::unique_ptr<TEEWRec> rec = FromSim(report, id, origin);
            if (rec->IsCancel) {
                FRules->DoCancel(*rec);
            } else {
                auto candidate = std::make_unique<TTwitterRec>();
                candidate->DateTime = NowJST();
                candidate->Filename =
                    FHome.path() +
                    QStringLiteral("/CapturedImage%1.png").arg(report.ReportNo, 3, 10, QLatin1Char('0'));
                picture.save(candidate->Filename);
                candidate->SubRec = std::move(rec);
                ASSERT_TRUE(TwitterRecList->Push(candidate, TwitterRecListTag));
                FRules->Timer1Timer();
            }
            FBot->OnTimer();
            FBot->WaitForThreads();
        }
    }

    std::unique_ptr<TTwitterRules> FRules;
};

TEST_F(TPostingEndToEndTest, AQuakeIsPostedByTheRules) {
    StartQuake();
    Authorize();
    TwitterAuthorized = true;
    TTwitterRuleSettings settings;
    settings.TwitterBotEnabled = true;
    settings.EEWEnabled = true;
    Play(settings);
    const auto reports = FSim->EEWSeries()->Reports();
    const auto posts = FSim->Twitter().Posts();
    const int passed = ReadLog(LogFileName(TLogType::ltTwitter)).count(QLatin1String("PostTweet - passed"));
    ASSERT_GT(reports.size(), 3u);
    // Every accepted report is posted once, with its picture; the throttle held some back.
    EXPECT_EQ(static_cast<int>(posts.size()), passed);
    EXPECT_LT(posts.size(), reports.size());
    EXPECT_GE(posts.size(), 2u);
    QStringList seen;
    for (const TSimPost& post : posts) {
        EXPECT_EQ(post.MediaCategory, QStringLiteral("tweet_image"));
        const QString number = post.Text.section(QStringLiteral("第"), 1).section(QStringLiteral("報"), 0, 0);
        EXPECT_FALSE(seen.contains(number)) << number.toStdString();
        seen.append(number);
    }
    EXPECT_TRUE(posts.front().Text.contains(QStringLiteral("第1報")));
    EXPECT_TRUE(posts.back().Text.contains(QStringLiteral("(終)"))); // the final report always goes out
    // Reports held back became text files.
    EXPECT_FALSE(QDir(AppDir + QStringLiteral("/Twitter")).entryList(QDir::Files).isEmpty());
}

TEST_F(TPostingEndToEndTest, ACancelIsPosted) {
    StartQuake(12);
    Authorize();
    TwitterAuthorized = true;
    TTwitterRuleSettings settings;
    settings.TwitterBotEnabled = true;
    settings.EEWEnabled = true;
    Play(settings);
    const auto posts = FSim->Twitter().Posts();
    ASSERT_FALSE(posts.empty());
    EXPECT_TRUE(posts.back().Text.contains(QStringLiteral("*** キャンセル ***")));
    EXPECT_TRUE(posts.back().MediaIds.isEmpty());
}

TEST_F(TPostingEndToEndTest, PostingOffSendsNothing) {
    StartQuake(12);
    Authorize();
    TwitterAuthorized = true;
    const int requests = FSim->Twitter().RequestCount();
    Play({}); // the defaults: posting off
    EXPECT_EQ(FSim->Twitter().RequestCount(), requests);
    EXPECT_TRUE(FSim->Twitter().Posts().empty());
}

TEST_F(TPostingEndToEndTest, DroppedGifPairIsPostedOnceInChunks) {
    Authorize();
    TwitterBotQueue = std::make_unique<TThreadList<TTwitterBotRec>>();
    const QString folder = FHome.path() + QStringLiteral("/GifCapture");
    QDir().mkpath(folder);
    TJmaMonitor monitor(folder);
    FClock->AdvanceMs(130000);
    QByteArray gif = QByteArray("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff", 19);
    for (int i = 0; i < 3; ++i)
        gif += QByteArray(
            "\x21\xf9\x04\x04\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00",
            23);
    gif += ';';
    QFile file(folder + QStringLiteral("/quake.gif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gif);
    file.close();
    QFile text(folder + QStringLiteral("/quake.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("揺れの広がり（動画）\n");
    text.close();
    // Real file times: the fake clock is moved to the files' own time so they count as new.
    FClock->Set(JSTFromUnixMs(QFileInfo(file).lastModified().toMSecsSinceEpoch()) + OneSecond);
    monitor.DoNow();
    monitor.DoNow();
    FBot->OnTimer();
    FBot->WaitForThreads();
    FBot->OnTimer();
    FBot->WaitForThreads();
    const auto posts = FSim->Twitter().Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Text, QStringLiteral("揺れの広がり（動画）"));
    EXPECT_EQ(posts[0].MediaCategory, QStringLiteral("tweet_gif"));
    EXPECT_EQ(posts[0].Segments, 1);
}
