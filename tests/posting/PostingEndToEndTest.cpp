#include "PostingTestSupport.h"

#include "info/JmaMonitor.h"
#include "posting/GifAnalyze.h"
#include "posting/SecretStore.h"
#include "posting/TwitterRules.h"
#include "posting/forms/PostingLink.h"
#include "posting/forms/TwitterAuthorizeForm.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Log.h"
#include "eew/EEWState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <functional>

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

// Serves the main thread's events until Done holds or a generous real-time bound passes.
bool PumpUntil(const std::function<bool()>& Done) {
    QDeadlineTimer deadline(30000);
    while (!Done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Reads the process's output until it holds Text or a generous real-time bound passes.
bool ReadUntil(QProcess& Process, QString& Output, const QString& Text) {
    QDeadlineTimer deadline(60000);
    while (!Output.contains(Text)) {
        if (deadline.hasExpired() || Process.state() == QProcess::NotRunning) return false;
        Process.waitForReadyRead(200);
        Output += QString::fromUtf8(Process.readAllStandardOutput());
    }
    return true;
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

    // The capture folder of the live helper.
    QString LiveFolder() const { return FHome.path() + QStringLiteral("/GifCapture"); }

    // The GIF capture helper's live mode on a free port where the simulator starts only once the
    // helper waits, so that the earthquake can come soon after; both share one fast clock.
    void StartLiveHelper(QProcess& Helper, QString& Output, int Seconds) {
        {
            // The same earthquake as StartFastQuake's, for its port and its first report.
            TSimConfig probe;
            probe.Log = [](const QString&) {};
            probe.Scenario = TSimScenario::ssQuake;
            TSimServer free(std::move(probe));
            ASSERT_TRUE(free.Start());
            FLivePort = free.Port();
            ASSERT_TRUE(free.EEWSeries());
            FFirstIssue = free.EEWSeries()->Reports().front().IssueAfterOrigin;
        }
        const long long anchor = QDateTime::currentMSecsSinceEpoch();
        FFastClock = std::make_unique<TFastClock>(anchor, FastRate);
        Helper.setProgram(QStringLiteral(TOLVO_CLI_PATH));
        Helper.setArguments({QStringLiteral("--home"), FHome.path(), QStringLiteral("gif-capture"),
                             QStringLiteral("--live"), QStringLiteral("--folder"), LiveFolder(),
                             QStringLiteral("--base"), QStringLiteral("http://127.0.0.1:%1/").arg(FLivePort),
                             QStringLiteral("--seconds"), QString::number(Seconds), QStringLiteral("--clock"),
                             QStringLiteral("%1@%2").arg(FastRate).arg(anchor)});
        Helper.start();
        ASSERT_TRUE(Helper.waitForStarted());
        ASSERT_TRUE(ReadUntil(Helper, Output, QStringLiteral("waiting for an event")))
            << Output.toStdString();
    }

    // The earthquake a second after the simulator's start on the helper's port and clock.
    void StartFastQuake(double CancelAfterSec) {
        FBot.reset();
        FSim.reset();
        TSimConfig config;
        config.Port = FLivePort;
        config.Clock = FFastClock.get();
        config.Log = [](const QString&) {};
        config.Scenario = TSimScenario::ssQuake;
        config.Quake.OriginAfterStartSec = 1;
        config.CancelAfterSec = CancelAfterSec;
        FSim = std::make_unique<TSimServer>(std::move(config));
        ASSERT_TRUE(FSim->Start());
    }

    static constexpr double FastRate = 4;
    int FLivePort = 0;
    int FFirstIssue = 0; // seconds after the origin of the earthquake's first report
    std::unique_ptr<TFastClock> FFastClock;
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

// The GIF capture helper's live mode against tolvo-sim's earthquake, both on one fast clock: the
// helper waits; the first EEW report starts the recording of the live map; the picture and then its
// text land in the capture folder; SIGTERM ends the helper cleanly. The capture-folder watcher turns
// the pair into exactly one post, sent through the chunked upload.
TEST_F(TPostingEndToEndTest, LiveHelperRecordsTheQuakeAndTheWatcherPostsIt) {
    QProcess helper;
    QString output;
    ASSERT_NO_FATAL_FAILURE(StartLiveHelper(helper, output, 3));
    ASSERT_NO_FATAL_FAILURE(StartFastQuake(0));
    const QString id = FSim->ReportID();
    ASSERT_FALSE(id.isEmpty());
    ASSERT_TRUE(ReadUntil(helper, output, QStringLiteral(" frames"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("recording ") + id)) << output.toStdString();
    helper.terminate();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    const QString folder = LiveFolder();

    // One pair, named after the event; the picture is an animation of the map, one frame a second (a
    // helper that falls far behind skips seconds, never adds any).
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              QStringList({id + QStringLiteral(".gif"), id + QStringLiteral(".txt")}));
    const QString gif = folder + QLatin1Char('/') + id + QStringLiteral(".gif");
    TAnimatedGifClass blocks;
    blocks.LoadData(gif);
    EXPECT_GE(blocks.ImageBlockCount(), 2);
    EXPECT_LE(blocks.ImageBlockCount(), 3);
    QImageReader reader(gif);
    QImage last;
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read())
        last = frame;
    ASSERT_FALSE(last.isNull());
    EXPECT_GT(last.width(), 200);
    // A map, not one flat colour. For a person to look at: the last frame.
    QSet<QRgb> colours;
    for (int y = 0; y < last.height(); y += 3)
        for (int x = 0; x < last.width(); x += 3)
            colours.insert(last.pixel(x, y));
    EXPECT_GT(colours.size(), 10);
    // The shaking stations: yellow dots, a colour the base map does not have.
    const auto shaking = [](QRgb C) { return qRed(C) > 200 && qGreen(C) > 150 && qBlue(C) < 100; };
    EXPECT_TRUE(std::any_of(colours.begin(), colours.end(), shaking));
    QDir().mkpath(QStringLiteral("screenshots"));
    last.save(QStringLiteral("screenshots/live-capture-last-frame.png"));
    QFile textFile(folder + QLatin1Char('/') + id + QStringLiteral(".txt"));
    ASSERT_TRUE(textFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(textFile.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("強震モニタの揺れの広がり\r\n"))) << text.toStdString();
    // What the newest report during the recording said.
    const auto& reports = FSim->EEWSeries()->Reports();
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [&text](const TSimEEWReport& R) {
        return text.contains(R.RegionName) &&
               text.contains(QStringLiteral(" M%1").arg(R.Magnitude, 0, 'f', 1));
    })) << text.toStdString();

    // The watcher of the running program: the pair becomes one post with the animation.
    FBot = std::make_unique<TTwitterBot2>(Endpoints());
    FBot->SetWaitFunction([this](int Ms) {
        FClock->AdvanceMs(Ms);
        return true;
    });
    // Real file times: the watcher starts just before the pair was written and scans just after.
    const TDateTime written = JSTFromUnixMs(QFileInfo(gif).lastModified().toMSecsSinceEpoch());
    FClock->Set(IncSecond(written, -10));
    Authorize();
    TwitterBotQueue = std::make_unique<TThreadList<TTwitterBotRec>>();
    TJmaMonitor monitor(folder);
    FClock->Set(IncSecond(written, 1));
    for (int scan = 0; scan < 2; ++scan) {
        monitor.DoNow();
        FBot->OnTimer();
        FBot->WaitForThreads();
    }
    const auto posts = FSim->Twitter().Posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Text, text.trimmed());
    EXPECT_EQ(posts[0].MediaCategory, QStringLiteral("tweet_gif"));
    EXPECT_EQ(posts[0].MediaBytes, QFileInfo(gif).size());
    EXPECT_GE(posts[0].Segments, 1); // INIT, APPEND, FINALIZE
}

// An event withdrawn while it is recorded (a few seconds after its first report) is dropped: nothing
// reaches the capture folder, and the helper goes on waiting. What a killed run left half-written is
// removed when the helper starts.
TEST_F(TPostingEndToEndTest, LiveHelperDropsACancelledEvent) {
    QProcess helper;
    QString output;
    // A half-written picture of a killed run goes at the start.
    QDir().mkpath(LiveFolder());
    QFile part(LiveFolder() + QStringLiteral("/20200101000000.gif.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    ASSERT_NO_FATAL_FAILURE(StartLiveHelper(helper, output, 60));
    EXPECT_FALSE(part.exists());
    ASSERT_NO_FATAL_FAILURE(StartFastQuake(FFirstIssue + 8));
    const QString id = FSim->ReportID();
    ASSERT_TRUE(ReadUntil(helper, output, id + QStringLiteral(" cancelled, dropped")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("recording ") + id)) << output.toStdString();
    EXPECT_TRUE(QDir(LiveFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(helper.state(), QProcess::Running);
    helper.terminate();
    ASSERT_TRUE(helper.waitForFinished(30000));
    EXPECT_EQ(helper.exitCode(), 0);
}

// The posting chain of the running program against tolvo-sim: the authorisation window's client
// (authorised through the approve page), the one set of posting rules, and the capture thread fed
// through CaptureQueue as the EEW frames feed it; the timers of the rules and the client run by
// themselves while the test serves the main thread's events.
class TPostingChainTest : public TPostingEndToEndTest {
protected:
    void SetUp() override {
        TPostingEndToEndTest::SetUp();
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        CreatePanelQueues();
    }
    void TearDown() override {
        DebugMode = false;
        FForm.reset(); // the client's post threads end while the rules they answer to still exist
        FLink.reset();
        FreePanelQueues();
        Options = nullptr;
        FOptions.reset();
        TPostingEndToEndTest::TearDown();
    }

    // As a person does it: the window's start button, the approve page in the browser, the redirect
    // address pasted back, "トークンを取得".
    void AuthorizeInWindow() {
        FBot.reset(); // the program has one client: the window's
        UseSimAddresses(*Options->FOptionsTwitter); // the quake's simulator
        FForm = std::make_unique<TTwitterAuthorizeForm>();
        FForm->OpenUrl = [this](const QString& Url) {
            FOpened = Url;
            return true;
        };
        FForm->Init();
        const TSimTwitterConfig& c = FSim->Config().Twitter;
        FForm->ClientIDBox()->setText(c.ClientID);
        FForm->ClientSecretBox()->setText(c.ClientSecret);
        FForm->StartAuthorization();
        ASSERT_FALSE(FOpened.isEmpty());
        FForm->RedirectBox()->setText(ApproveInBrowser(FOpened));
        FForm->GetToken();
        ASSERT_TRUE(TwitterAuthorized);
    }

    // The options as the user leaves them, then the posting side as the layer controller starts it.
    void StartPosting(bool BotEnabled) {
        TOptionsTwitter& twitter = *Options->FOptionsTwitter;
        twitter.SetTwitterBotEnabled(BotEnabled);
        twitter.SetEEWEnabled(true);
        Options->FOptionsEEW->SetAutoCapture(true);
        FLink = std::make_unique<TPostingLink>();
        FLink->CaptureMap = [] {
            QImage map(560, 662, QImage::Format_ARGB32);
            map.fill(qRgb(0x1E, 0x3C, 0x5A));
            return map;
        };
        FLink->Start();
        ASSERT_NE(FLink->AutoCapture(), nullptr);
    }

    QString EventID() const { return FormatDateTime(QStringLiteral("yyyymmddhhnnss"), FSim->OriginTime()); }
    QString CaptureFile(int ReportNo) const {
        return AppDir + QStringLiteral("/Capture/") + EventID() +
               QStringLiteral("/CapturedImage%1.png").arg(ReportNo, 3, 10, QLatin1Char('0'));
    }
    QString DummyFile(int ReportNo) const {
        return AppDir + QStringLiteral("/Twitter/") + EventID() +
               QStringLiteral("%1.txt").arg(ReportNo, 3, 10, QLatin1Char('0'));
    }

    // One report as the program meets it: its frame asks for a capture, or, for a cancel, the layer
    // controller's cancel handling reaches the rules. Waits until the rules decided on it and the
    // client sent what they queued.
    void Meet(const TSimEEWReport& Report) {
        const TDateTime origin = FSim->OriginTime();
        FClock->Set(IncSecond(origin, Report.IssueAfterOrigin));
        std::unique_ptr<TEEWRec> rec = FromSim(Report, EventID(), origin);
        QFile::remove(DummyFile(Report.ReportNo));
        if (rec->IsCancel) {
            FLink->DoCancel(*rec); // the rules keep to the main switch themselves
        } else {
            auto request = std::make_unique<TAutoCaptureRec>();
            request->EEWRec = std::move(rec);
            ASSERT_TRUE(PushThreadList(CaptureQueue.get(), request, CaptureQueueTag));
            // The rules log each decision; with the main switch off the candidate becomes a text file.
            const auto decisions = [this] {
                return ReadLog(LogFileName(TLogType::ltTwitter)).count(QLatin1String("PostTweet - "));
            };
            const int before = decisions();
            ASSERT_TRUE(PumpUntil([&] {
                return decisions() > before || QFile::exists(DummyFile(Report.ReportNo));
            })) << "report "
                << Report.ReportNo;
        }
        ASSERT_TRUE(PumpUntil([] { return TwitterBotQueue->Count() == 0; }));
        if (FForm && FForm->TwitterBot()) FForm->TwitterBot()->WaitForThreads();
    }

    void PlayQuake() {
        for (const TSimEEWReport& report : FSim->EEWSeries()->Reports())
            Meet(report);
    }

    std::unique_ptr<TOptions> FOptions;
    std::unique_ptr<TTwitterAuthorizeForm> FForm;
    std::unique_ptr<TPostingLink> FLink;
    QString FOpened;
};

TEST_F(TPostingChainTest, EachAcceptedReportIsPostedOnceWithItsCapturedPicture) {
    StartQuake();
    AuthorizeInWindow();
    StartPosting(true);
    DebugMode = true; // the most the program ever writes
    PlayQuake();
    const auto reports = FSim->EEWSeries()->Reports();
    ASSERT_GT(reports.size(), 3u);
    for (const TSimEEWReport& report : reports) {
        SCOPED_TRACE(report.ReportNo);
        const QImage picture(CaptureFile(report.ReportNo));
        ASSERT_EQ(picture.size(), QSize(238 + 560, 662));
        EXPECT_EQ(picture.pixel(238 + 280, 600), qRgb(0x1E, 0x3C, 0x5A)); // the map right of the panel
        EXPECT_EQ(picture.pixel(2, 300), qRgb(0, 0, 0));                  // the panel's black ground
    }
    // For a person to look at: the first report's picture as the capture thread saved it.
    QDir().mkpath(QStringLiteral("screenshots"));
    QFile::remove(QStringLiteral("screenshots/chain-capture.png"));
    QFile::copy(CaptureFile(1), QStringLiteral("screenshots/chain-capture.png"));
    auto posts = FSim->Twitter().Posts();
    const int passed = ReadLog(LogFileName(TLogType::ltTwitter)).count(QLatin1String("PostTweet - passed"));
    EXPECT_EQ(static_cast<int>(posts.size()), passed);
    EXPECT_GE(posts.size(), 2u);
    EXPECT_LT(posts.size(), reports.size()); // the throttle held later reports of the event back
    QList<int> numbers;
    for (const TSimPost& post : posts) {
        const int no = post.Text.section(QStringLiteral("第"), 1).section(QStringLiteral("報"), 0, 0).toInt();
        SCOPED_TRACE(no);
        EXPECT_FALSE(numbers.contains(no));
        numbers.append(no);
        ASSERT_EQ(post.MediaIds.size(), 1);
        EXPECT_EQ(post.MediaCategory, QStringLiteral("tweet_image"));
        EXPECT_EQ(post.MediaBytes, QFileInfo(CaptureFile(no)).size()); // the picture of that very report
    }
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_TRUE(posts.back().Text.contains(QStringLiteral("(終)")));
    // The same report once more (a repeated answer of the service) is never posted again.
    Meet(reports.back());
    EXPECT_EQ(FSim->Twitter().Posts().size(), posts.size());

    // The tokens live in the keyring (or, without one, in memory), never in Tolvo.ini or a log.
    const QJsonObject tokens = QJsonDocument::fromJson(FForm->TwitterBot()->v2_Tokens().toUtf8()).object();
    const QString bearer = tokens.value(QStringLiteral("bearer_token")).toString();
    const QString refresh = tokens.value(QStringLiteral("refresh_token")).toString();
    ASSERT_FALSE(bearer.isEmpty());
    ASSERT_FALSE(refresh.isEmpty());
    EXPECT_TRUE(FForm->Store().Read(V2TokensKey).contains(bearer));
    if (qEnvironmentVariableIsSet("TOLVO_KEYRING")) {
        EXPECT_TRUE(FForm->Store().KeyringAvailable());
        TSecretStore another; // reads the keyring itself, not the window's memory
        EXPECT_TRUE(another.Read(V2TokensKey).contains(refresh));
    }
    Options->WriteAll();
    const QString written = EverythingWritten();
    ASSERT_TRUE(written.contains(QLatin1String("PostTweet - passed")));
    EXPECT_FALSE(written.contains(bearer));
    EXPECT_FALSE(written.contains(refresh));
}

// A refusal with 429 is logged and not retried; the next accepted report goes out; the cancel is
// posted once, as text.
TEST_F(TPostingChainTest, RefusalIsNotRetriedAndTheCancelIsPosted) {
    StartQuake(45); // eight reports, then the cancel
    AuthorizeInWindow();
    StartPosting(true);
    FSim->Twitter().Refuse429(1);
    PlayQuake();
    const QString log = ReadLog(LogFileName(TLogType::ltTwitter));
    EXPECT_TRUE(log.contains(QLatin1String("HTTP 429")));
    EXPECT_TRUE(log.contains(QLatin1String("RateLimit=")));
    const auto posts = FSim->Twitter().Posts();
    ASSERT_GE(posts.size(), 2u);
    int cancels = 0;
    for (const TSimPost& post : posts) {
        EXPECT_FALSE(post.Text.contains(QStringLiteral("第1報"))) << "the refused first report came back";
        cancels += post.Text.contains(QStringLiteral("*** キャンセル ***"));
    }
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(posts.back().Text.contains(QStringLiteral("*** キャンセル ***")));
    EXPECT_TRUE(posts.back().MediaIds.isEmpty());
}

// Twitter.PostAnimatedGif makes the layer controller's start bring up the capture-folder watcher too,
// on a folder made for the helper if needed; without it there is no watcher.
TEST_F(TPostingChainTest, AnimatedGifPostingStartsTheWatcher) {
    StartPosting(true);
    EXPECT_EQ(FLink->Watcher(), nullptr);
    FLink->Stop();
    EXPECT_EQ(FLink->AutoCapture(), nullptr);
    Options->FOptionsTwitter->SetPostAnimatedGif(true);
    FLink->Start();
    ASSERT_NE(FLink->Watcher(), nullptr);
    EXPECT_TRUE(FLink->Watcher()->Enabled());
    EXPECT_TRUE(QFileInfo(AppDir + QStringLiteral("/GifCapture")).isDir());
    FLink->Stop();
    EXPECT_EQ(FLink->Watcher(), nullptr);
}

// With the capture helper beside the program, the start also brings it up on the capture folder and
// the monitor service's address; the stop ends it with SIGTERM, and it ends cleanly.
TEST_F(TPostingChainTest, AnimatedGifPostingRunsTheCaptureHelper) {
    Options->FOptionsTwitter->SetPostAnimatedGif(true);
    Options->FOptionsKyoshinAccess->SetBaseURL(FSim->BaseURL());
    Options->FOptionsKyoshinAccess->SetKyoshinSSL(false);
    FLink = std::make_unique<TPostingLink>();
    FLink->GifHelperProgram = QStringLiteral(TOLVO_CLI_PATH);
    FLink->Start();
    ASSERT_NE(FLink->Watcher(), nullptr);
    QProcess* helper = FLink->GifHelper();
    ASSERT_NE(helper, nullptr);
    const QString folder = AppDir + QStringLiteral("/GifCapture");
    EXPECT_EQ(helper->arguments().mid(0, 4),
              QStringList({QStringLiteral("gif-capture"), QStringLiteral("--live"),
                           QStringLiteral("--folder"), folder}));
    EXPECT_TRUE(helper->arguments().contains(FSim->BaseURL()));
    // Its messages go to a file of its own; once it waits for an event it has its signal handling.
    const auto helperLog = [] {
        QFile file(AppDir + QStringLiteral("/GifCapture.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    QDeadlineTimer deadline(60000);
    while (!helperLog().contains(QStringLiteral("waiting for an event")) && !deadline.hasExpired() &&
           helper->state() == QProcess::Running)
        helper->waitForFinished(100);
    ASSERT_TRUE(helperLog().contains(QStringLiteral("waiting for an event"))) << helperLog().toStdString();
    FLink->Stop();
    EXPECT_EQ(FLink->GifHelper(), nullptr);
    EXPECT_EQ(FLink->Watcher(), nullptr);
    const QString log = ReadLog(LogFileName(TLogType::ltInfo));
    EXPECT_TRUE(log.contains(QStringLiteral("ended, exit code 0"))) << log.toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()); // no event, nothing recorded
}

// With the main switch off the pictures are still kept and the candidates become text files, but the
// service hears nothing, not even of the cancel.
TEST_F(TPostingChainTest, MainSwitchOffSendsNoRequest) {
    StartQuake(45); // eight reports, then the cancel
    AuthorizeInWindow();
    StartPosting(false);
    const int requests = FSim->Twitter().RequestCount();
    PlayQuake();
    EXPECT_EQ(FSim->Twitter().RequestCount(), requests);
    ASSERT_GT(FSim->EEWSeries()->Reports().size(), 3u);
    for (const TSimEEWReport& report : FSim->EEWSeries()->Reports()) {
        if (report.IsCancel) continue;
        SCOPED_TRACE(report.ReportNo);
        EXPECT_TRUE(QFile::exists(CaptureFile(report.ReportNo)));
        EXPECT_TRUE(QFile::exists(DummyFile(report.ReportNo)));
    }
}
