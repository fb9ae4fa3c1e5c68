/*
 * Exercises the posting client end to end against the simulator set up by TPostingTest. It covers
 * OAuth 1.0a PIN sign-in, OAuth 2.0 with PKCE, the media upload paths, status polling, token
 * refresh, rate-limit refusals, the command queue, and the rule that no token is written to disk.
 * Waits go through the fake clock, so tests with long pauses check the time the client waited
 * instead of sleeping. Results come from the callback answer, the simulator's record of requests
 * and posts, and the client's log files. The last two tests call static helpers directly and need
 * no server.
 */
#include "PostingTestSupport.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// Splits a value into two bytes, low byte first: Le16(2) gives 0x02 then 0x00, the little-endian
// order the GIF fields use.
QByteArray Le16(int V) {
    return QByteArray(1, char(V & 255)) + QByteArray(1, char(V >> 8));
}

// Builds a tiny GIF holding Frames images by repeating one fixed block per frame after the header.
// One frame makes a still image and more than one an animated image, which the upload cases tell
// apart.
QByteArray AnimatedGif(int Frames) {
    QByteArray gif = "GIF89a" + Le16(2) + Le16(2) + QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9);
    for (int i = 0; i < Frames; ++i) {
        gif += QByteArray("\x21\xf9\x04\x04\x0a\x00\x00\x00", 8);
        gif += QByteArray("\x2c", 1) + Le16(0) + Le16(0) + Le16(2) + Le16(2) +
               QByteArray("\x00\x02\x02\x44\x01\x00", 6);
    }
    return gif + ';';
}

// Builds a real PNG encoded by Qt, small enough to take the simple upload path in the cases below.
QByteArray SmallPng() {
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(0xFF204080);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

// The test captures the authorisation address that would open in a browser and reads the request
// token from it. It then asks the simulator for the matching PIN, standing in for the person who
// would read it off the page.
TEST_F(TPostingTest, OAuth1PinFlowIsSignedAndChecked) {
    const TSimTwitterConfig& c = FSim->Config().Twitter;
    QString shown;
    FBot->BrowserFormShow = [&](const QString& Url, const QString&) { shown = Url; };
    FBot->Setv1_Tokens(QStringLiteral(R"({"consumer_key":"%1","consumer_key_secret":"%2"})")
                           .arg(c.ConsumerKey, c.ConsumerSecret));
    FBot->Authorize_v1();
    ASSERT_EQ(FBot->AuthState_v1(), TAuthState::osInProcess);
    const QString token = QUrlQuery(QUrl(shown).query()).queryItemValue(QStringLiteral("oauth_token"));
    const QString pin = FSim->Twitter().PinFor(token);
    ASSERT_FALSE(pin.isEmpty());
    // A wrong PIN is refused and leaves the flow in progress.
    FBot->GetAccessToken_v1(QStringLiteral("0000000"));
    EXPECT_EQ(FBot->AuthState_v1(), TAuthState::osInProcess);
    FBot->GetAccessToken_v1(pin);
    EXPECT_EQ(FBot->AuthState_v1(), TAuthState::osAuthorized);
    EXPECT_TRUE(shown.isEmpty()); // the browser was closed
    // No request in the flow failed the simulator's signature check.
    EXPECT_EQ(FSim->Twitter().RejectedSignatures(), 0);
    const QJsonObject tokens = QJsonDocument::fromJson(FBot->v1_Tokens().toUtf8()).object();
    EXPECT_TRUE(tokens.value(QStringLiteral("access_token")).toString().startsWith(QLatin1String("1867-")));
}

// With the wrong consumer secret, the first request fails the signature check. The state falls
// back to none, and the 401 is logged.
TEST_F(TPostingTest, OAuth1WrongSecretIsRejectedWith401) {
    FBot->Setv1_Tokens(QStringLiteral(R"({"consumer_key":"%1","consumer_key_secret":"wrong"})")
                           .arg(FSim->Config().Twitter.ConsumerKey));
    FBot->Authorize_v1();
    EXPECT_EQ(FBot->AuthState_v1(), TAuthState::osNoneAuthorized);
    EXPECT_EQ(FSim->Twitter().RejectedSignatures(), 1);
    EXPECT_TRUE(ReadLog(LogFileName(TLogType::ltTwitter)).contains(QLatin1String("HTTP 401")));
}

TEST_F(TPostingTest, OAuth2WithPkceAuthorisesBothMethods) {
    // Each method gets a new client and a cleared FStoredV2, so the tokens checked come only from
    // this run's SetJsonEvent_v2 call.
    for (const QString& method : {QStringLiteral("S256"), QStringLiteral("plain")}) {
        SCOPED_TRACE(method.toStdString());
        FBot = std::make_unique<TTwitterBot2>(Endpoints());
        FBot->SetJsonEvent_v2 = [this](const QString& Json) { FStoredV2 = Json; };
        FStoredV2.clear();
        Authorize(method);
        const QJsonObject stored = QJsonDocument::fromJson(FStoredV2.toUtf8()).object();
        EXPECT_FALSE(stored.value(QStringLiteral("bearer_token")).toString().isEmpty());
        EXPECT_FALSE(stored.value(QStringLiteral("refresh_token")).toString().isEmpty());
        // The refresh time is set at authorisation and must lie within one second of NowJST.
        EXPECT_NEAR(FBot->v2_RefreshedAt(), NowJST(), OneSecond);
    }
}

// A second Authorize_v2 call starts a newer attempt with its own state, and only a redirect
// carrying that newest state is accepted.
TEST_F(TPostingTest, EachAuthorisationHasItsOwnStateAndVerifier) {
    const TSimTwitterConfig& c = FSim->Config().Twitter;
    FBot->Setv2_Tokens(
        QStringLiteral(
            R"({"client_id":"%1","client_id_secret":"%2","redirect_url":"http://127.0.0.1/cb","challenge_method":"S256"})")
            .arg(c.ClientID, c.ClientSecret));
    const QUrlQuery first(QUrl(FBot->Authorize_v2(true)).query());
    const QString firstRedirect = ApproveInBrowser(FBot->Authorize_v2(true)); // a second, newer attempt
    const QUrlQuery second(QUrl(firstRedirect).query());
    EXPECT_NE(first.queryItemValue(QStringLiteral("state")), second.queryItemValue(QStringLiteral("state")));
    // A redirect carrying the state of the older attempt is not ours any more.
    QUrl stale(firstRedirect);
    QUrlQuery staleQuery(stale);
    staleQuery.removeQueryItem(QStringLiteral("state"));
    staleQuery.addQueryItem(QStringLiteral("state"), first.queryItemValue(QStringLiteral("state")));
    stale.setQuery(staleQuery);
    FBot->GetAccessToken_v2(stale.toString());
    EXPECT_EQ(FBot->AuthState_v2(), TAuthState::osInProcess);
    FBot->GetAccessToken_v2(firstRedirect);
    EXPECT_EQ(FBot->AuthState_v2(), TAuthState::osAuthorized);
}

TEST_F(TPostingTest, UploadPathFollowsTypeAndSize) {
    Authorize();
    // Each case gives a file, the media category it must get, and the segment count the simulator
    // records. Small images and a still GIF record none. An animated GIF, a larger image and a
    // video record more segments as the size grows.
    const struct {
        const char* Name;
        QByteArray Data;
        const char* Category;
        int Segments;
    } cases[] = {
        {"small.png", SmallPng(), "tweet_image", 0},
        {"still.gif", AnimatedGif(1), "tweet_image", 0},
        {"moving.gif", AnimatedGif(3), "tweet_gif", 1},
        {"large.png", QByteArray(6 * 1024 * 1024, 'p'), "tweet_image", 2},
        {"clip.mp4", QByteArray(9 * 1024 * 1024, 'v'), "tweet_video", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Posts are counted before each case, so each case checks only the one post it adds.
        const std::size_t before = FSim->Twitter().Posts().size();
        const QString answer = Post(QStringLiteral("投稿 %1").arg(QLatin1String(c.Name)),
                                    WriteFile(QLatin1String(c.Name), c.Data));
        EXPECT_TRUE(answer.contains(QLatin1String("\"id\""))) << answer.toStdString();
        const auto posts = FSim->Twitter().Posts();
        ASSERT_EQ(posts.size(), before + 1);
        EXPECT_EQ(posts.back().MediaIds.size(), 1);
        EXPECT_EQ(posts.back().MediaCategory, QLatin1String(c.Category));
        EXPECT_EQ(posts.back().Segments, c.Segments);
        // The bytes the simulator received must equal the file's size, so nothing was cut off or
        // added.
        EXPECT_EQ(posts.back().MediaBytes, c.Data.size());
    }
}

// The client's three service addresses are options: the real service unless the settings file names
// others (here the simulator, with the trailing "/" the paths do not need), and each is used for its
// own part: the authorisation page, the API, the chunked upload.
TEST_F(TPostingTest, ServiceAddressesAreOptions) {
    {
        TOptions options;
        // Default options with no settings file give the real service addresses.
        const TTwitterEndpoints real = TTwitterEndpoints::FromOptions(*options.FOptionsTwitter);
        EXPECT_EQ(real.ApiBase, QStringLiteral("https://api.x.com"));
        EXPECT_EQ(real.WebBase, QStringLiteral("https://x.com"));
        EXPECT_EQ(real.UploadBase, QStringLiteral("https://api.x.com"));
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(FSim->Port());
    // The settings file goes into ConfigDir when that is set, otherwise into AppDir, where the
    // following TOptions is expected to read it.
    QFile ini(QDir(ConfigDir.isEmpty() ? AppDir : ConfigDir).filePath(QStringLiteral("Tolvo.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[Twitter]\r\nApiBaseURL=%1\r\nWebBaseURL=%1\r\nUploadBaseURL=%1\r\n")
                  .arg(base)
                  .toUtf8());
    ini.close();
    TTwitterEndpoints endpoints;
    {
        TOptions options;
        endpoints = TTwitterEndpoints::FromOptions(*options.FOptionsTwitter);
    }
    // The trailing "/" is dropped: base.chopped(1) is the address without it.
    EXPECT_EQ(endpoints.ApiBase, base.chopped(1));
    // A new client is built from the addresses read from the options rather than from the
    // fixture's Endpoints(), with waits that move the fake clock.
    FBot = std::make_unique<TTwitterBot2>(endpoints);
    FBot->SetWaitFunction([this](int Ms) {
        FClock->AdvanceMs(Ms);
        return true;
    });
    // The authorisation page joins the web base and its path with a single "/", even though the
    // stored base lost its trailing one.
    EXPECT_TRUE(FBot->Authorize_v2(true).startsWith(base + QStringLiteral("i/oauth2/authorize?")));
    Authorize();
    const QString answer = Post(QStringLiteral("gif"), WriteFile(QStringLiteral("m.gif"), AnimatedGif(3)));
    EXPECT_TRUE(answer.contains(QLatin1String("\"id\""))) << answer.toStdString();
    const auto posts = FSim->Twitter().Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].MediaCategory, QStringLiteral("tweet_gif"));
    EXPECT_EQ(posts[0].Segments, 1);
}

TEST_F(TPostingTest, AnimatedGifWaitsForProcessingAndThenTenSeconds) {
    Authorize();
    // Authorisation can wait too, so zeroing here counts only the waits of this post.
    FWaitedMs = 0;
    Post(QStringLiteral("gif"), WriteFile(QStringLiteral("a.gif"), AnimatedGif(2)));
    // STATUS: the first wait (check_after_secs 1 from FINALIZE), two answers "in_progress" of 1 s
    // each, then the pause of 10 s before the post.
    EXPECT_EQ(FWaitedMs, 3000 + 10000);
    const QString log = ReadLog(LogFileName(TLogType::ltTwitter));
    EXPECT_TRUE(log.contains(QLatin1String("DoUploadMediaStatus_v2: Done")));
}

TEST_F(TPostingTest, StatusPollingGivesUpAfterAMinute) {
    // The fixture's simulator is replaced by one whose processing stays in progress for 1000
    // polls, each answer asking for a 5 s wait. The client's time limit runs out first, and no
    // real time passes because the waits move the fake clock. A new client is pointed at the new
    // server's port.
    FSim.reset();
    TSimConfig config;
    config.Clock = FClock.get();
    config.Log = [](const QString&) {};
    config.Twitter.ProcessingPolls = 1000;
    config.Twitter.CheckAfterSecs = 5;
    FSim = std::make_unique<TSimServer>(std::move(config));
    ASSERT_TRUE(FSim->Start());
    FBot = std::make_unique<TTwitterBot2>(Endpoints());
    FBot->SetWaitFunction([this](int Ms) {
        FClock->AdvanceMs(Ms);
        return true;
    });
    Authorize();
    const QString answer = Post(QStringLiteral("gif"), WriteFile(QStringLiteral("a.gif"), AnimatedGif(2)));
    const QString log = ReadLog(LogFileName(TLogType::ltTwitter));
    EXPECT_TRUE(log.contains(QLatin1String("Timeout")));
    // After the timeout the media id is dropped, the log says so, and the post goes out without
    // media.
    EXPECT_TRUE(log.contains(QLatin1String("MediaID is empty")));
    // The post still goes out, without media.
    ASSERT_EQ(FSim->Twitter().Posts().size(), 1u);
    EXPECT_TRUE(FSim->Twitter().Posts().front().MediaIds.isEmpty());
}

TEST_F(TPostingTest, ExpiredBearerIsRefreshedBeforeThePost) {
    Authorize();
    // Cleared so that `after` can only hold the tokens stored by the refresh.
    FStoredV2.clear();
    const QString before = QJsonDocument::fromJson(FBot->v2_Tokens().toUtf8())
                               .object()
                               .value(QStringLiteral("bearer_token"))
                               .toString();
    // Two hours on the fake clock make RefreshDue true, and the post below performs the refresh
    // exactly once before sending.
    FClock->AdvanceMs(2 * 3600 * 1000.0);
    EXPECT_TRUE(FBot->RefreshDue());
    const QString answer = Post(QStringLiteral("after two hours"));
    EXPECT_TRUE(answer.contains(QLatin1String("after two hours")));
    EXPECT_EQ(FSim->Twitter().Refreshes(), 1);
    const QString after =
        QJsonDocument::fromJson(FStoredV2.toUtf8()).object().value(QStringLiteral("bearer_token")).toString();
    EXPECT_FALSE(after.isEmpty());
    EXPECT_NE(after, before);
    // Fresh tokens: the next post does not refresh again.
    Post(QStringLiteral("right after"));
    EXPECT_EQ(FSim->Twitter().Refreshes(), 1);
}

TEST_F(TPostingTest, RateLimitRefusalIsLoggedAndReported) {
    Authorize();
    QString summary;
    FBot->RateLimitEvent = [&](const QString& S) { summary = S; };
    // The simulator refuses the next one request with 429.
    FSim->Twitter().Refuse429(1);
    const QString answer = Post(QStringLiteral("refused"));
    EXPECT_TRUE(answer.contains(QLatin1String("Too Many Requests")));
    EXPECT_TRUE(FSim->Twitter().Posts().empty());
    // The summary reads remaining / limit from the refusal's headers. After the successful post
    // below it becomes 16 of 17.
    EXPECT_EQ(summary, QStringLiteral("0 / 17"));
    const QString log = ReadLog(LogFileName(TLogType::ltTwitter));
    EXPECT_TRUE(log.contains(QLatin1String("HTTP 429")));
    // No retry by itself: the next post is a new request and goes through.
    Post(QStringLiteral("later"));
    EXPECT_EQ(FSim->Twitter().Posts().size(), 1u);
    EXPECT_EQ(summary, QStringLiteral("16 / 17"));
}

TEST_F(TPostingTest, NothingIsSentWithoutTextOrAuthorisation) {
    QString answer;
    // Sent before Authorize; the log line checked at the end comes from this refusal.
    FBot->PostTweet(QStringLiteral("not authorised"), QString(), [&](const QString& A) { answer = A; });
    Authorize();
    // Requests are counted after authorisation, so the authorisation's own requests are left out.
    const int requests = FSim->Twitter().RequestCount();
    // Empty text with a file sends nothing at all, and the callback gives no answer.
    FBot->PostTweet(QString(), WriteFile(QStringLiteral("x.png"), SmallPng()),
                    [&](const QString& A) { answer = A; });
    FBot->WaitForThreads();
    EXPECT_EQ(FSim->Twitter().RequestCount(), requests);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_TRUE(ReadLog(LogFileName(TLogType::ltTwitter))
                    .contains(QLatin1String("because of not TAuthState.osAuthorized")));
}

TEST_F(TPostingTest, AboutMeReadsTheAccount) {
    Authorize();
    QString result;
    FBot->GetAboutMe([&](const QString& R) { result = R; });
    FBot->WaitForThreads();
    EXPECT_EQ(result, QStringLiteral("id=1867, name=Tolvo Sim, username=tolvo_sim"));
}

TEST_F(TPostingTest, QueuedCommandsArePostedOnePerTick) {
    Authorize();
    // QueueTwitterPost needs this global queue, and it is reset at the end so later tests do not
    // find it.
    TwitterBotQueue = std::make_unique<TThreadList<TTwitterBotRec>>();
    QStringList answers;
    for (const char* text : {"first", "second"}) {
        auto rec = std::make_unique<TTwitterBotRec>();
        rec->AText = QString::fromLatin1(text);
        rec->Response = [&answers](const QString& A) { answers.append(A); };
        ASSERT_TRUE(QueueTwitterPost(std::move(rec)));
    }
    // Each OnTimer takes one record off the queue, so after the first tick one of the two remains.
    FBot->OnTimer();
    FBot->WaitForThreads();
    EXPECT_EQ(TwitterBotQueue->Count(), 1);
    FBot->OnTimer();
    FBot->WaitForThreads();
    EXPECT_EQ(answers.size(), 2);
    const auto posts = FSim->Twitter().Posts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].Text, QStringLiteral("first"));
    TwitterBotQueue.reset();
}

TEST_F(TPostingTest, NoTokenReachesAnyFile) {
    // Debug mode stays on across the authorisation, the refresh, the upload and the account read,
    // so whatever it writes is part of what gets searched.
    DebugMode = true;
    Authorize();
    FClock->AdvanceMs(2 * 3600 * 1000.0);
    Post(QStringLiteral("with refresh"), WriteFile(QStringLiteral("p.png"), SmallPng()));
    FBot->GetAboutMe([](const QString&) {});
    FBot->WaitForThreads();
    DebugMode = false;
    const QJsonObject tokens = QJsonDocument::fromJson(FBot->v2_Tokens().toUtf8()).object();
    const QString written = EverythingWritten();
    // A non-empty text shows that something was written, so the absence checks below are not empty
    // passes.
    ASSERT_FALSE(written.isEmpty());
    // Each token must exist and must appear in no file under the home folder.
    for (const char* key : {"bearer_token", "refresh_token", "client_id_secret"}) {
        const QString value = tokens.value(QLatin1String(key)).toString();
        ASSERT_FALSE(value.isEmpty()) << key;
        EXPECT_FALSE(written.contains(value)) << key;
    }
}

TEST(TwitterBotRateLimitTest, HeadersBecomeLinesAndSummary) {
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"content-type", "application/json"},       {"x-rate-limit-limit", " 100 "},
        {"x-app-limit-24hour-limit", "17"},         {"x-app-limit-24hour-remaining", "12"},
        {"x-app-limit-24hour-reset", "1765670400"}, // 2025-12-14 00:00:00 UTC
    };
    // Only the rate-limit headers become lines, and their values are trimmed, so " 100 " gives
    // "100". The reset time in epoch seconds is written as a date and time nine hours after UTC.
    // The summary is remaining / limit, so 12 and 17 give "12 / 17".
    QString lines, summary;
    TTwitterBot2::FormatRateLimit(headers, lines, summary);
    EXPECT_EQ(lines,
              QStringLiteral(
                  "x-rate-limit-limit=100\r\nx-app-limit-24hour-limit=17\r\n"
                  "x-app-limit-24hour-remaining=12\r\nx-app-limit-24hour-reset=2025-12-14 09:00:00\r\n"));
    EXPECT_EQ(summary, QStringLiteral("12 / 17"));
}

// The type is matched on the whole extension, without regard to case: "a.JPG" gives image/jpeg.
// "a.jp" is no known extension and "noext" has none, so both give an empty type.
TEST(TwitterBotMimeTest, TypesByWholeExtension) {
    const struct {
        const char* File;
        const char* Type;
    } cases[] = {{"a.png", "image/png"},
                 {"a.JPG", "image/jpeg"},
                 {"a.jpeg", "image/jpeg"},
                 {"a.gif", "image/gif"},
                 {"a.mp4", "video/mp4"},
                 {"a.webp", "image/webp"},
                 {"a.jp", ""},
                 {"noext", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TTwitterBot2::GetMimeType(QLatin1String(c.File)), QLatin1String(c.Type)) << c.File;
}
