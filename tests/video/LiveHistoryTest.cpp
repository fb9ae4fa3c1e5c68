/*
 * Covers the play history and the background search. The fixture gives each test a LiveImages
 * folder and its own TOptions with MaxHistory set to 3. TearDown clears the global Options pointer
 * before the store is freed. The tests check that duplicate plays are merged, that weather lives
 * and null are ignored, that the list is trimmed to the limit and survives a reload, that bad
 * lines in the file are skipped, and that TVideoSearch delivers its results through its callback.
 */
#include "VideoTestSupport.h"

#include "video/LiveCtrl.h"
#include "video/LiveHistory.h"
#include "video/VideoSearch.h"

#include "config/Options.h"
#include "core/AppState.h"
#include "core/DateTimeUtils.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class LiveHistoryTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        LiveImagesDir = AppDir + QStringLiteral("/LiveImages");
        // The folder exists before any history is built, so thumbnails can be written and read
        // back.
        QDir().mkpath(LiveImagesDir);
        FOptions = std::make_unique<TOptions>();
        Options = FOptions.get();
        // A limit of 3 makes the fourth distinct video push out the oldest.
        Options->FOptionsVideo->SetMaxHistory(3);
    }
    void TearDown() override {
        // The global is cleared first so nothing holds a pointer to the freed store.
        Options = nullptr;
        FOptions.reset();
        TVideoSimTest::TearDown();
    }

    // A solid-colour thumbnail lets a reload be checked by a single pixel.
    static TVideoRec Video(const QString& ID, const QString& Title, QRgb Colour) {
        TVideoRec rec;
        rec.ID = ID;
        rec.Title = Title;
        rec.Thumbnail = QImage(80, 45, QImage::Format_ARGB32);
        rec.Thumbnail.fill(Colour);
        return rec;
    }
    static QStringList IDs(const TLiveHistory& History) {
        QStringList ids;
        for (const PVideoRec& rec : History.Items())
            ids << rec->ID;
        return ids;
    }

    std::unique_ptr<TOptions> FOptions;
};

} // namespace

TEST_F(LiveHistoryTest, PlaysAreRecordedOnceNewestLastAndSurviveARestart) {
    int changes = 0;
    {
        // Counting the callback: a, b, a again, c and d each fire once, giving 5. The weather live
        // and the null add do not fire. Adding c gives [b, a, c], and d trims that to [a, c, d].
        TLiveHistory history([&] { ++changes; });
        const TVideoRec a = Video(QStringLiteral("TolvoCam001"), QStringLiteral("札幌, 大通"), 0xFFFF0000);
        history.Add(&a);
        // The clock moves 60 s between plays. a's stored time is its replay, two minutes in, which
        // the reload checks as 12:02.
        FClock->AdvanceMs(60000);
        const TVideoRec b = Video(QStringLiteral("TolvoCam002"), QStringLiteral("函館"), 0xFF00FF00);
        history.Add(&b);
        FClock->AdvanceMs(60000);
        // Played again: moved to the newest place, not added twice.
        history.Add(&a);
        EXPECT_EQ(IDs(history), (QStringList{QStringLiteral("TolvoCam002"), QStringLiteral("TolvoCam001")}));
        // A weather-channel live is never recorded.
        const TVideoRec wni =
            Video(QStringLiteral("WniLiveNow0"), QStringLiteral("【LIVE】ウェザーニュースLiVE"), 0xFF0000FF);
        history.Add(&wni);
        history.Add(nullptr);
        EXPECT_EQ(history.Items().size(), 2u);
        // With MaxHistory entries present, a new video drops the oldest.
        const TVideoRec c = Video(QStringLiteral("TolvoCam003"), QStringLiteral("青森"), 0xFF000000);
        const TVideoRec d = Video(QStringLiteral("TolvoCam004"), QStringLiteral("盛岡"), 0xFF000000);
        history.Add(&c);
        history.Add(&d);
        EXPECT_EQ(IDs(history), (QStringList{QStringLiteral("TolvoCam001"), QStringLiteral("TolvoCam003"),
                                             QStringLiteral("TolvoCam004")}));
        EXPECT_EQ(changes, 5);
    }
    // A new history with no callback reads the file the first one left behind.
    TLiveHistory reloaded;
    ASSERT_EQ(reloaded.Items().size(), 3u);
    const TVideoRec& first = *reloaded.Items()[0];
    EXPECT_EQ(first.Title, QStringLiteral("札幌, 大通"));
    EXPECT_TRUE(first.Registered);
    EXPECT_DOUBLE_EQ(first.DateTime, EncodeDateTime(2026, 12, 13, 12, 2, 0));
    EXPECT_EQ(first.Thumbnail.pixel(40, 22), 0xFFFF0000);
}

TEST_F(LiveHistoryTest, BadLinesAreDroppedAndTheRestLoads) {
    QFile file(TLiveHistory::FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file uses CRLF lines. The first line has an empty ID and is dropped, "garbage" has no
    // fields, and the blank line is skipped. In the last line, every comma after the ID stays in
    // the title.
    file.write("2026/12/01 10:00:00,,no id\r\ngarbage\r\n\r\n2026/12/02 11:00:00,TolvoCam009,奈良,公園\r\n");
    file.close();
    TLiveHistory history;
    ASSERT_EQ(history.Items().size(), 1u);
    EXPECT_EQ(history.Items()[0]->Title, QStringLiteral("奈良,公園"));
    // No thumbnail file: a black one.
    EXPECT_EQ(history.Items()[0]->Thumbnail.pixel(10, 10), 0xFF000000);
}

TEST_F(LiveHistoryTest, ASearchHandsItsResultsToTheMainThread) {
    StartSim(false);
    std::vector<PVideoRec> results;
    // The search starts when it is constructed. WaitFor pumps events until the callback has run on
    // the main thread.
    TVideoSearch search(QStringLiteral("解説"),
                        [&](std::vector<PVideoRec> Results) { results = std::move(Results); });
    ASSERT_TRUE(WaitFor([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[0]->Thumbnail.size(), QSize(80, 45));
    EXPECT_EQ(results[5]->ID, QStringLiteral("SimRecord06"));
}
