/*
 * Tests the home-site code: build comparison, news parsing, how the site address is chosen,
 * weather page parsing, and the debug log window. HomeSiteSimTest starts the simulator on loopback
 * with the test clock and acts as the weather host, recording each reading passed to ShowWeather.
 * Most tests drive TGetWeather and TGetAppVersion directly through GetAndSetWeather or Round. The
 * threaded test calls Start and pumps the event loop with WaitFor, because results reach the main
 * thread through it.
 */
#include "SimServer.h"
#include "SimWeather.h"

#include "core/AppState.h"
#include "core/DateTimeUtils.h"
#include "monitor/MonitorShared.h"
#include "shell/AppVersion.h"
#include "shell/HomeSite.h"
#include "shell/Weather.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/DebugLogForm.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QThread>

#include <functional>

namespace {

// Compares the announced version's fourth number with the running build: equal is latest, higher
// is an update, lower is a test build. A version without four numeric parts, or a running build of
// 0, is unknown.
TEST(AppVersionTest, AnnouncedBuildAgainstTheRunningOne) {
    const struct {
        const char* Announced;
        int Running;
        TVersionState State;
    } cases[] = {
        {"1.0.0.7", 7, TVersionState::vsLatest},  {"1.0.0.8", 7, TVersionState::vsUpdate},
        {"1.0.0.6", 7, TVersionState::vsTest},    {"1.0.7", 7, TVersionState::vsUnknown},
        {"1.0.0.x", 7, TVersionState::vsUnknown}, {"1.0.0.7", 0, TVersionState::vsUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Announced);
        EXPECT_EQ(CompareBuild(QString::fromLatin1(c.Announced), c.Running), c.State);
    }
    EXPECT_EQ(VersionStateText(TVersionState::vsUpdate), QStringLiteral("アップデートできます"));
    // The version comes from the element with id lastversion; without that element the result is
    // empty.
    EXPECT_EQ(ParseAnnouncedVersion(QStringLiteral("<p><span id=\"lastversion\">2.1.0.9</span></p>")),
              QStringLiteral("2.1.0.9"));
    EXPECT_TRUE(ParseAnnouncedVersion(QStringLiteral("<p>no marker</p>")).isEmpty());
}

// The first line is a stamp, and each later line holds date, subject, link and text separated by
// tabs. A stamp alone gives false, a line with three fields is skipped, and <BR> becomes CR LF.
TEST(AppVersionTest, NewsFileLines) {
    TDateTime stamp = 0;
    std::vector<TTopicsRec> topics;
    EXPECT_FALSE(ParseTopics(QStringLiteral("20261213120000\n"), stamp, topics)) << "a stamp alone";
    const QString file =
        QStringLiteral("20261213120000\r\n"
                       "20261201090000\t新版\thttp://127.0.0.1/tolvo/index.html\t一行目<BR>二行目\r\n"
                       "20261202090000\t三つだけ\thttp://127.0.0.1/\r\n");
    ASSERT_TRUE(ParseTopics(file, stamp, topics));
    // The stamp line is read as fourteen digits of year, month, day, hour, minute and second.
    EXPECT_DOUBLE_EQ(stamp, EncodeDateTime(2026, 12, 13, 12, 0, 0, 0));
    ASSERT_EQ(topics.size(), 1u) << "a line of three fields is skipped";
    EXPECT_EQ(topics[0].Subject, QStringLiteral("新版"));
    EXPECT_EQ(topics[0].Text, QStringLiteral("一行目\r\n二行目"));
}

// The command line's address wins over the environment's, which wins over the built-in one; the
// version check and the about window's links all follow it.
TEST(HomeSiteTest, CommandLineThenEnvironmentThenBuiltIn) {
    const QByteArray saved = qgetenv("TOLVO_HOME_SITE");
    qputenv("TOLVO_HOME_SITE", "http://127.0.0.1:9");
    // A trailing slash is added to the environment's address.
    EXPECT_EQ(HomeSiteURL(), QStringLiteral("http://127.0.0.1:9/"));
    SetHomeSiteURL(QStringLiteral("http://127.0.0.1:8/site"));
    EXPECT_EQ(HomeSiteDocument(QStringLiteral("tolvo/Topics.dat")),
              QStringLiteral("http://127.0.0.1:8/site/tolvo/Topics.dat"));
    // With both the command-line address and the variable cleared, the built-in address is used.
    SetHomeSiteURL(QString());
    qunsetenv("TOLVO_HOME_SITE");
    EXPECT_EQ(HomeSiteURL(), QStringLiteral("https://www.tolvo.jp/"));
    if (!saved.isEmpty()) qputenv("TOLVO_HOME_SITE", saved);
}

TEST(WeatherTest, PageFieldsIconsAndWindDirections) {
    const QString site = QStringLiteral("http://127.0.0.1:8080/");
    const QString page = QString::fromUtf8(SimWeatherPage(35.6896, 139.6928, 15, site));
    const TWeatherReading r =
        ParseWeatherPage(page, site + QStringLiteral("onebox/35.6896/139.6928/temp=temp.c"));
    EXPECT_EQ(r.Time, QStringLiteral("15"));
    EXPECT_TRUE(r.Complete());
    EXPECT_TRUE(r.IconURL.startsWith(site)) << "the page's own site serves its icons";
    EXPECT_FALSE(r.IconInfo.isEmpty());
    EXPECT_FALSE(r.WindDir.isEmpty());

    // Icons from elsewhere only over https; the wind icon's number is the direction.
    const auto onebox = [](const char* Icon, const char* Wind) {
        // A minimal page holding only the parts the parser reads, with the weather icon and wind
        // icon addresses filled in.
        return QStringLiteral(
                   "<title>t</title><div id=\"flick_list_1hour\"><ul id=\"now__1hour\" class=\"list\">"
                   "<div class=\"time\"><p>9</p></div><img src=\"%1\"><div class=\"rain\"><p>0.0<span>"
                   "</p></div><div class=\"temp\"><p>8.5<span></p></div><div class=\"wind\"><img src=\"%2\">"
                   "<p>3<span>")
            .arg(QString::fromLatin1(Icon), QString::fromLatin1(Wind));
    };
    // A known icon number gets a description and an unknown one gets none. An icon over plain http
    // gets none. A numeric wind icon maps to a direction name, and a non-numeric one is passed
    // through as it is.
    const struct {
        const char* Icon;
        const char* Wind;
        const char16_t* Info;
        const char16_t* Direction;
    } cases[] = {
        {"https://example.jp/wxicon/100.png", "https://example.jp/wind_16.png", u"晴れ", u"北"},
        {"https://example.jp/wxicon/999.png", "https://example.jp/wind_03.png", u"", u"東北東"},
        {"http://example.jp/wxicon/100.png", "https://example.jp/wind_ne.png", u"", u"ne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Icon);
        const TWeatherReading w =
            ParseWeatherPage(onebox(c.Icon, c.Wind), QStringLiteral("https://weather.jp/x"));
        EXPECT_EQ(w.IconInfo, QString::fromUtf16(c.Info));
        EXPECT_EQ(w.WindDir, QString::fromUtf16(c.Direction));
        EXPECT_EQ(w.Temperature, QStringLiteral("8.5"));
    }
    // If the temperature block has another class name, the temperature is empty.
    EXPECT_TRUE(ParseWeatherPage(onebox("https://example.jp/wxicon/200.png", "https://example.jp/wind_01.png")
                                     .replace(QStringLiteral("\"temp\""), QStringLiteral("\"tmp\"")))
                    .Temperature.isEmpty());
    // A recorded page of the service.
    if (!FixturesDir().isEmpty()) {
        QFile recorded(FixturesDir() + QStringLiteral("/weather/onebox_tokyo.html"));
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        const TWeatherReading t =
            ParseWeatherPage(QString::fromUtf8(recorded.readAll()),
                             QStringLiteral("https://weathernews.jp/onebox/35.6896/139.6928/temp=temp.c"));
        EXPECT_EQ(t.Time, QStringLiteral("15"));
        EXPECT_EQ(t.IconInfo, QStringLiteral("くもり時々晴れ"));
        EXPECT_EQ(t.Rain, QStringLiteral("0.0"));
        EXPECT_EQ(t.Temperature, QStringLiteral("11.4"));
        EXPECT_EQ(t.Wind, QStringLiteral("3"));
        EXPECT_EQ(t.WindDir, QStringLiteral("北西"));
    }
    // The placeholders are matched whatever their case, and coordinates are rounded to four
    // decimals: 35.68956 becomes 35.6896.
    EXPECT_EQ(WeatherURLFor(QStringLiteral("http://h/onebox/$lat$/$LON$/temp=temp.c"), 35.68956, 139.69283),
              QStringLiteral("http://h/onebox/35.6896/139.6928/temp=temp.c"));
}

// The home-site pieces against tolvo-sim on loopback.
class HomeSiteSimTest : public TTolvoTest, public TWeatherHost {
protected:
    void SetUp() override {
        TTolvoTest::SetUp();
        TSimConfig config;
        config.Clock = FClock.get();
        // Port 0 lets the simulator choose a free port, which is read back through BaseURL.
        config.Port = 0;
        config.Log = [](const QString&) {};
        FSim = std::make_unique<TSimServer>(std::move(config));
        ASSERT_TRUE(FSim->Start());
    }
    void TearDown() override {
        if (FSim) FSim->Stop();
        FSim.reset();
        TTolvoTest::TearDown();
    }
    // The worker asks for the address on every attempt, which is why changing FWeatherURL between
    // calls takes effect.
    QString WeatherURL() override { return FWeatherURL; }
    void ShowWeather(const TWeatherReading& Reading, const QImage& Icon) override {
        FShown = Reading;
        FIcon = Icon;
        // The count shows whether a failed attempt left the last reading in place.
        ++FShowCount;
    }

    std::unique_ptr<TSimServer> FSim;
    QString FWeatherURL;
    TWeatherReading FShown;
    QImage FIcon;
    int FShowCount = 0;
};

// A success shows the reading and a 152 by 112 icon and schedules the next attempt 900 s later
// (900/86400 of a day). The failed attempt retries after 60 s. AccessCount counts both attempts
// and SuccessCount only the first.
TEST_F(HomeSiteSimTest, WeatherFromTheSimulatorFillsTheBoxAndSetsTheNextAttempt) {
    FWeatherURL =
        WeatherURLFor(FSim->BaseURL() + QStringLiteral("onebox/$Lat$/$Lon$/temp=temp.c"), 35.6896, 139.6928);
    TGetWeather weather(*this);
    const TDateTime start = NowJST();
    ASSERT_TRUE(weather.GetAndSetWeather());
    EXPECT_EQ(FShowCount, 1);
    EXPECT_TRUE(FShown.Complete());
    EXPECT_EQ(FShown.Time, QStringLiteral("12")) << "the simulator's hour";
    EXPECT_FALSE(FShown.IconInfo.isEmpty());
    ASSERT_EQ(FIcon.size(), QSize(152, 112));
    // The centre pixel shows that the icon was drawn into the image.
    EXPECT_NE(FIcon.pixel(76, 60), qRgb(255, 255, 255)) << "the icon was drawn, not left white";
    EXPECT_DOUBLE_EQ(weather.NextTime(), start + 900.0 / 86400.0);

    FWeatherURL = FSim->BaseURL() + QStringLiteral("onebox/nowhere");
    EXPECT_FALSE(weather.GetAndSetWeather());
    EXPECT_EQ(FShowCount, 1) << "the box keeps its reading";
    EXPECT_DOUBLE_EQ(weather.NextTime(), start + 60.0 / 86400.0);
    EXPECT_EQ(weather.AccessCount(), 2);
    EXPECT_EQ(weather.SuccessCount(), 1);
}

// The first Round skips the camera-catalogue check and each later round runs it, so three rounds
// give two checks.
TEST_F(HomeSiteSimTest, TheCameraCatalogueIsCheckedFromTheSecondRoundOn) {
    TAboutForm about;
    TGetAppVersion check(about, FSim->BaseURL(), 1, QStringLiteral("1.0.0.1"));
    int checks = 0;
    check.SetVideoDataCheck([&](const std::atomic<bool>*) { ++checks; });
    check.Round();
    EXPECT_EQ(checks, 0);
    check.Round();
    check.Round();
    EXPECT_EQ(checks, 2);
}

// The first version check is due 10 s after construction. One Round fills the version-state row
// and the news list from the simulator's site files.
TEST_F(HomeSiteSimTest, AboutWindowShowsTheVersionStateAndTheNews) {
    TAboutForm about;
    TGetAppVersion check(about, FSim->BaseURL(), 1, QStringLiteral("1.0.0.1"));
    EXPECT_DOUBLE_EQ(check.NextTime(), NowJST() + 10.0 / 86400.0) << "the first check 10 s after start";
    check.Round();
    EXPECT_EQ(about.Row(3), QStringLiteral("最新バージョンを使用中"));
    EXPECT_EQ(about.Row(1), QStringLiteral("Version: 1.0.0.1"));
    QFile news(QStringLiteral(TOLVO_SITE_DIR "/Topics.dat"));
    ASSERT_TRUE(news.open(QIODevice::ReadOnly));
    // The first line of Topics.dat is the stamp, so the entry count is the line count minus one.
    const int entries = static_cast<int>(QString::fromUtf8(news.readAll()).trimmed().split(u'\n').size()) - 1;
    ASSERT_GT(entries, 0);
    EXPECT_EQ(about.NewsList()->count(), entries);
    EXPECT_TRUE(about.Topics()[0].Link.startsWith(FSim->BaseURL())) << "the site names itself";

    about.show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("screenshots"));
    const QImage shot = about.grab().toImage();
    shot.save(QStringLiteral("screenshots/about.png"));
    // The window is 300 by 480 logical pixels, scaled by the device pixel ratio.
    EXPECT_EQ(shot.size(), QSize(300, 480) * about.devicePixelRatio());
    // The news subject is drawn in green somewhere in the list.
    const QImage list = about.NewsList()->grab().toImage();
    int green = 0;
    for (int y = 0; y < list.height(); ++y)
        for (int x = 0; x < list.width(); ++x) {
            const QColor c(list.pixel(x, y));
            // Counts pixels that are strongly green with little red or blue; more than 20 of them
            // shows the green subject text was drawn.
            green += c.green() > 90 && c.red() < 60 && c.blue() < 60;
        }
    EXPECT_GT(green, 20);
    EXPECT_TRUE(about.VersionInfoText().startsWith(QStringLiteral("version info\r\nApp: ")));
    EXPECT_TRUE(about.VersionInfoText().contains(QStringLiteral("State: 最新バージョンを使用中\r\n")));
}

// Runs the event loop until Done, for at most 30 s: the workers hand their results over through it.
bool WaitFor(const std::function<bool()>& Done)
{
    // 3000 passes of 10 ms give the 30 s limit. The final Done() returns whether the condition
    // held, not whether time ran out.
    for (int i = 0; i < 3000 && !Done(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return Done();
}

TEST_F(HomeSiteSimTest, TheWorkersRunOnTheirThreadsAndHandOverThroughTheMainThread)
{
    FWeatherURL = WeatherURLFor(FSim->BaseURL() + QStringLiteral("onebox/$Lat$/$Lon$/temp=temp.c"), 34.6937, 135.5023);
    TAboutForm about;
    {
        TGetWeather weather(*this);
        weather.Start();
        EXPECT_TRUE(WaitFor([this] { return FShowCount == 1; })) << "the first attempt runs at once";
        TGetAppVersion check(about, FSim->BaseURL(), 1, QStringLiteral("1.0.0.1"));
        check.Start();
        // Ten seconds after the start, on the program's clock.
        FClock->AdvanceMs(10000);
        EXPECT_TRUE(WaitFor([&about] { return !about.Row(3).isEmpty() && about.NewsList()->count() > 0; }));
    } // both threads stop and are joined here, while they wait for their next round
    // After the first success the next weather attempt is 900 s away, so no second reading arrived
    // before the threads stopped.
    EXPECT_EQ(FShowCount, 1);
    EXPECT_EQ(about.Row(3), QStringLiteral("最新バージョンを使用中"));
}

// Counters and lines appear only in debug mode. A line added while debug mode is off is dropped at
// the next tick and does not show up later.
TEST(DebugLogFormTest, StatisticsAndLinesOnlyInDebugMode) {
    TDebugLogForm form;
    EXPECT_EQ(form.Label(0), QStringLiteral("アクセス成功"));
    EXPECT_EQ(form.Label(21), QStringLiteral("SignalNow"));
    form.show();
    DebugMode = false;
    MonitorCounters.ImagesReceived = 42;
    AddDebugLine(QStringLiteral("hidden"));
    form.Timer1Timer();
    EXPECT_TRUE(form.Value(0).isEmpty());
    EXPECT_TRUE(form.LogText().isEmpty());
    DebugMode = true;
    AddDebugLine(QStringLiteral("shown"));
    form.Timer1Timer();
    EXPECT_EQ(form.Value(0), QStringLiteral("42"));
    EXPECT_TRUE(form.LogText().contains(QStringLiteral("shown")));
    EXPECT_FALSE(form.LogText().contains(QStringLiteral("hidden"))) << "drained while debug mode was off";
    // DebugMode and the counter are globals, so they are reset for the tests that follow.
    DebugMode = false;
    MonitorCounters.ImagesReceived = 0;
}

} // namespace
