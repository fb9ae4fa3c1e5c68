/*
 * Exercises the functions behind the video features through real requests to the simulated site:
 * ID normalisation, channel and live-broadcast lookups, oEmbed titles and thumbnails, the weather
 * channel's live list, and search-result parsing. WniTitleTest is a plain TEST with no site. Its
 * title parsing takes the current time as an argument, so a fixed time is enough.
 */
#include "VideoTestSupport.h"

#include "video/LiveCamList.h"
#include "video/LiveCtrl.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "core/Folders.h"
#include "core/HttpClient.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

class LiveCtrlTest : public TVideoSimTest {
protected:
    void SetUp() override {
        TVideoSimTest::SetUp();
        StartSim(false);
    }
};

} // namespace

TEST_F(LiveCtrlTest, IDFormsNormalise) {
    struct TCase {
        QString Text;
        bool Ok;
        QString ID;
    } cases[] = {
        {QStringLiteral("TolvoCam001"), true, QStringLiteral("TolvoCam001")},
        {QStringLiteral("https://www.youtube.com/watch?v=SimCh1Live1"), true, QStringLiteral("SimCh1Live1")},
        {QStringLiteral("https://youtu.be/SimCh1Live1"), true, QStringLiteral("SimCh1Live1")},
        // A channel ID resolves to the channel's live broadcast.
        {QStringLiteral("UCTolvoSimulatedChannel1"), true, QStringLiteral("SimCh1Live1")},
        {QStringLiteral("UCTolvoSimulatedNoChanne"), false, QString()},
        {QStringLiteral("xTolvoCam001"), false, QString()},
        {QStringLiteral("short"), false, QString()},
        {QString(), false, QString()},
    };
    // The output is preset to "stale" so that each case shows NormalizeVideoID overwrites it. On
    // failure it becomes empty rather than keeping the old value.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        QString id = QStringLiteral("stale");
        EXPECT_EQ(NormalizeVideoID(c.Text, id), c.Ok);
        EXPECT_EQ(id, c.ID);
    }
}

// An unknown video gives an empty channel ID rather than an error.
TEST_F(LiveCtrlTest, ChannelLookupsReadTheSitesPages) {
    EXPECT_EQ(GetChannelIDFromVideoID(QStringLiteral("SimCh2Live1")),
              QStringLiteral("UCTolvoSimulatedChannel2"));
    EXPECT_EQ(GetChannelIDFromVideoID(QStringLiteral("NoSuchVide0")), QString());

    // The returned list keeps only broadcasts that are live now, in page order.
    const auto lives = GetLiveVideoListFromChannelID(QStringLiteral("UCTolvoSimulatedChannel1"));
    ASSERT_TRUE(lives.has_value());
    // The archived broadcast has no viewers now and is left out.
    ASSERT_EQ(lives->size(), 2u);
    EXPECT_EQ((*lives)[0].VideoID, QStringLiteral("SimCh1Live1"));
    EXPECT_EQ((*lives)[1].Title, QStringLiteral("渋谷 スクランブル交差点 ライブ"));

    struct TCase {
        QString Channel, Keyword, ID;
    } cases[] = {
        {QStringLiteral("UCTolvoSimulatedChannel1"), QStringLiteral("ライブ,定点"),
         QStringLiteral("SimCh1Live1")},
        {QStringLiteral("UCTolvoSimulatedChannel1"), QStringLiteral("交差点"), QStringLiteral("SimCh1Live2")},
        // No current broadcast carries the keyword (the archived one does): no video.
        {QStringLiteral("UCTolvoSimulatedChannel1"), QStringLiteral("昨日"), QString()},
        {QStringLiteral("UCTolvoSimulatedChannel2"), QString(), QStringLiteral("SimCh2Live1")},
        {QStringLiteral("SimCh2Live1"), QString(), QString()},
    };
    // An empty keyword takes the channel's current live broadcast. A video ID passed where a
    // channel is expected gives no video.
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.Channel + u' ' + c.Keyword).toStdString());
        EXPECT_EQ(GetLiveVideoID(c.Channel, c.Keyword), c.ID);
    }
}

TEST_F(LiveCtrlTest, OEmbedGivesTitleFlagAndThumbnail) {
    const PVideoRec cam = GetVideoInfo_oembed(QStringLiteral("TolvoCam001"));
    // On failure the assertion prints both error logs, so the cause of a failed fetch shows in the
    // test output.
    ASSERT_TRUE(cam) << qPrintable(ReadLog(QStringLiteral("TolvoError.log")) +
                                   ReadLog(QStringLiteral("NetError.log")));
    EXPECT_EQ(cam->Title, QStringLiteral("【ライブカメラ】北海道 札幌市"));
    EXPECT_FALSE(cam->IsWeatherNews);
    // The thumbnail is 80x45, a 16:9 size.
    ASSERT_EQ(cam->Thumbnail.size(), QSize(80, 45));
    // The thumbnail is the picture's 16:9 band: the video's colour reaches the top and bottom rows.
    const QRgb colour = SimVideoColor(QStringLiteral("TolvoCam001"));
    // The two sample points sit near opposite corners; a letterboxed crop would put bars there
    // instead of the video's colour. The tolerance is 12 per channel.
    for (const QPoint p : {QPoint(2, 1), QPoint(77, 43)}) {
        const QRgb got = cam->Thumbnail.pixel(p);
        EXPECT_NEAR(qRed(got), qRed(colour), 12);
        EXPECT_NEAR(qGreen(got), qGreen(colour), 12);
        EXPECT_NEAR(qBlue(got), qBlue(colour), 12);
    }

    // The simulator's weather live is marked IsWeatherNews, which the camera above is not.
    const PVideoRec wni = GetVideoInfo_oembed(FSim->VideoSite().WniLiveID());
    ASSERT_TRUE(wni);
    EXPECT_TRUE(wni->IsWeatherNews);
    // An unknown video is answered with a short page: no record.
    EXPECT_FALSE(GetVideoInfo_oembed(QStringLiteral("NoSuchVide0")));
}

TEST_F(LiveCtrlTest, WeatherChannelLookupsFindTodaysLive) {
    const TDateTime now = FSim->ServiceNow();
    const TDateTimeParts today = DecodeDateTime(now);
    // Both list functions must agree: two entries, the first being today's 21:00 broadcast and the
    // second an earlier one.
    for (const auto& list : {GetWniIDList(), GetWniIDList1()}) {
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), 2u);
        EXPECT_EQ(list->front().VideoID, QStringLiteral("WniLiveNow0"));
        EXPECT_DOUBLE_EQ(list->front().DateTime, EncodeDateTime(today.Year, today.Month, today.Day, 21));
        EXPECT_LT((*list)[1].DateTime, list->front().DateTime);
    }
    // Three different lookups all settle on the same newest live, WniLiveNow0.
    const PVideoRec newest = GetWniVideoID4();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->ID, QStringLiteral("WniLiveNow0"));
    EXPECT_DOUBLE_EQ(newest->DateTime, EncodeDateTime(today.Year, today.Month, today.Day, 21));
    const PVideoRec live = GetWniVideoID();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->ID, QStringLiteral("WniLiveNow0"));
    const PVideoRec listed = SetWniVideoID3();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->ID, QStringLiteral("WniLiveNow0"));
}

TEST(WniTitleTest, TitleWordsAndDates) {
    // A fixed time of 2026-12-31 23:00 makes the year rollover cases repeatable.
    const TDateTime now = EncodeDateTime(2026, 12, 31, 23, 0, 0);
    struct TCase {
        QString Title;
        bool Live;
        TDateTime Date;
    } cases[] = {
        {QStringLiteral("【LIVE】ウェザーニュースLiVE 2026年12月31日(木) 夜 21時から"), true,
         EncodeDateTime(2026, 12, 31, 21)},
        // The next year's date counts too (a broadcast announced over New Year).
        {QStringLiteral("ウェザーニュースLiVE 2027年1月1日(金)"), true, EncodeDateTime(2027, 1, 1)},
        {QStringLiteral("ウェザーニュースLiVE 2025年1月1日(水)"), true, 0},
        {QStringLiteral("ウェザーニュース LiVE"), false, 0},
    };
    // Traced cases: a title with this year's date and an hour gives that date at 21:00. A date in
    // the next year is still accepted. A past year's date gives 0 while the title still counts as
    // live. The spaced spelling is not a live title and gives 0.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title.toStdString());
        EXPECT_EQ(IsWniLiveTitle(c.Title), c.Live);
        EXPECT_DOUBLE_EQ(WniTitleDate(c.Title, now), c.Date);
    }
}

TEST_F(LiveCtrlTest, SearchResultsComeFromTheResultsPage) {
    // The query is percent-encoded, as the results page expects.
    const QString page =
        GetDataFromSiteNormal(FSim->BaseURL() + QStringLiteral("results?q=%E8%A7%A3%E8%AA%AC"));
    // CutSearchResults returns only the JSON array of result sections, from its opening bracket to
    // its closing one.
    const QString section = CutSearchResults(page);
    ASSERT_TRUE(section.startsWith(QStringLiteral("[{\"itemSectionRenderer\"")));
    ASSERT_TRUE(section.endsWith(u']'));
    std::vector<QString> thumbs;
    // The limit of 4 caps the results. The optional vector receives thumbnail URLs in the same
    // order; passing nullptr below skips them.
    const std::vector<PVideoRec> results = ParseSearchResults(section, 4, &thumbs);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0]->ID, QStringLiteral("SimRecord01"));
    // The title ends before " | "; a recorded video has its length.
    EXPECT_EQ(results[0]->Title, QStringLiteral("地震の備え 解説 第1回"));
    EXPECT_FALSE(results[0]->Live);
    EXPECT_EQ(results[0]->Length, QStringLiteral("5 秒"));
    EXPECT_EQ(thumbs[0], FSim->BaseURL() + QStringLiteral("vi/SimRecord01/hqdefault.png"));

    const std::vector<PVideoRec> lives =
        ParseSearchResults(CutSearchResults(GetDataFromSiteNormal(
                               FSim->BaseURL() + QStringLiteral("results?q=%E5%AE%9A%E7%82%B9"))),
                           16, nullptr);
    ASSERT_FALSE(lives.empty());
    // Live results are flagged and carry no length.
    EXPECT_TRUE(lives[0]->Live);
    EXPECT_TRUE(lives[0]->Length.isEmpty());
}
