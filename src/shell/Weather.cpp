/*
 * Fetches the weather page for the user's place on a worker thread, parses it and hands the
 * reading and its icon to the main window. Execute loops until termination and calls
 * GetAndSetWeather once FNextTime has passed. Attempt gets the URL from the host on the main
 * thread, fetches and parses the page, downloads the icon, then shows the result on the main
 * thread. GetAndSetWeather then moves FNextTime on, and the counters track attempts and successes
 * both per object and process-wide.
 */
#include "Weather.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/HttpClient.h"
#include "core/Log.h"
#include "core/MainThread.h"
#include "core/StrUtils.h"

#include <QRegularExpression>
#include <QUrl>

#include <exception>

std::atomic<std::int64_t> WeatherAttempts{0};
std::atomic<std::int64_t> WeatherSuccesses{0};

namespace {

// One second as a fraction of a day, since FNextTime is advanced by adding these to NowJST().
constexpr double Second = 1.0 / 86400.0;

// Searched in order by exact file name. A name that is not listed has no description.
const struct {
    const char* File;
    const char16_t* Info;
} IconTable[] = {
    {"100.png", u"晴れ"},
    {"550.png", u"猛暑"},
    {"101.png", u"晴れ時々くもり"},
    {"102.png", u"晴れ一時雨"},
    {"104.png", u"晴れ一時雪"},
    {"110.png", u"晴れのち時々くもり"},
    {"112.png", u"晴れのち一時雨"},
    {"115.png", u"晴れのち一時雪"},
    {"200.png", u"くもり"},
    {"201.png", u"くもり時々晴れ"},
    {"202.png", u"くもり一時雨"},
    {"204.png", u"くもり一時雪"},
    {"210.png", u"くもりのち時々晴れ"},
    {"212.png", u"くもりのち一時雨"},
    {"215.png", u"くもりのち一時雪"},
    {"650.png", u"小雨"},
    {"300.png", u"雨"},
    {"850.png", u"大雨・嵐"},
    {"301.png", u"雨時々晴れ"},
    {"302.png", u"雨時々止む"},
    {"303.png", u"雨時々雪"},
    {"311.png", u"雨のち晴れ"},
    {"313.png", u"雨のちくもり"},
    {"314.png", u"雨のち時々雪"},
    {"430.png", u"みぞれ"},
    {"400.png", u"雪"},
    {"950.png", u"大雪・吹雪"},
    {"401.png", u"雪時々晴れ"},
    {"402.png", u"雪時々止む"},
    {"403.png", u"雪時々雨"},
    {"411.png", u"雪のち晴れ"},
    {"413.png", u"雪のちくもり"},
    {"414.png", u"雪のち雨"},
};

// Seventeen names for indices 0–16. Index 16 wraps back to north, so 0 and 16 both give "北".
const char16_t* const WindNames[] = {u"北",   u"北北東", u"北東", u"東北東", u"東",   u"東南東",
                                     u"南東", u"南南東", u"南",   u"南南西", u"南西", u"西南西",
                                     u"西",   u"西北西", u"北西", u"北北西", u"北"};

// The page read forward: each step continues where the previous one stopped.
class TScan {
public:
    explicit TScan(QString Text)
        : FText(std::move(Text)) {}
    void Skip(const QString& Marker) { CutToken(FText, Marker); }
    QString Take(const QString& Marker) { return CutToken(FText, Marker); }

private:
    QString FText;
};

// Requires the same scheme, host and port, and a non-empty host. An address that does not parse
// never matches, and neither does an http icon against an https page on the same host.
bool SameSite(const QString& A, const QString& B) {
    const QUrl UA(A), UB(B);
    return UA.isValid() && UB.isValid() && !UA.host().isEmpty() && UA.scheme() == UB.scheme() &&
           UA.host() == UB.host() && UA.port() == UB.port();
}

} // namespace

QString WeatherIconInfo(const QString& FileName) {
    for (const auto& I : IconTable)
        if (FileName == QLatin1String(I.File)) return QString::fromUtf16(I.Info);
    return {};
}

QString WindDirectionName(int Index) {
    // The range check keeps the index inside the 17-entry array.
    return Index >= 0 && Index <= 16 ? QString::fromUtf16(WindNames[Index]) : QString();
}

QString WeatherURLFor(const QString& Template, double Latitude, double Longitude) {
    QString URL = Template;
    // Example: latitude 35.5 becomes "35.5000" in every $Lat$ placeholder.
    URL.replace(QStringLiteral("$Lat$"), QString::number(Latitude, 'f', 4), Qt::CaseInsensitive);
    URL.replace(QStringLiteral("$Lon$"), QString::number(Longitude, 'f', 4), Qt::CaseInsensitive);
    return URL;
}

TWeatherReading ParseWeatherPage(const QString& Page, const QString& PageURL) {
    TWeatherReading R;
    TScan S(Page);
    // The markers are matched in this order, each search starting after the previous one, so the
    // order must follow the page's layout.
    S.Skip(QStringLiteral("<title>"));
    S.Skip(QStringLiteral("</title>"));
    S.Skip(QStringLiteral("id=\"flick_list_1hour\""));
    S.Skip(QStringLiteral("<ul id=\"now__1hour\" class=\"list\">"));
    S.Skip(QStringLiteral("\"time\""));
    S.Skip(QStringLiteral("<p>"));
    R.Time = S.Take(QStringLiteral("</p>")).trimmed();
    S.Skip(QStringLiteral("src=\""));
    const QString Icon = S.Take(QStringLiteral("\"")).trimmed();
    // A plain-http icon from elsewhere is not fetched; the page's own site may serve its icons.
    if (Icon.endsWith(QStringLiteral(".png")) &&
        (Icon.startsWith(QStringLiteral("https://")) || SameSite(Icon, PageURL))) {
        R.IconURL = Icon;
        // The description uses the text after the last '/'. An address with no '/' uses the whole
        // string, because lastIndexOf returns -1.
        R.IconInfo = WeatherIconInfo(Icon.mid(Icon.lastIndexOf(u'/') + 1));
    }
    S.Skip(QStringLiteral("\"rain\">"));
    S.Skip(QStringLiteral("<p>"));
    R.Rain = S.Take(QStringLiteral("<span")).trimmed();
    S.Skip(QStringLiteral("\"temp\">"));
    S.Skip(QStringLiteral("<p>"));
    R.Temperature = S.Take(QStringLiteral("<span")).trimmed();
    S.Skip(QStringLiteral("\"wind\""));
    S.Skip(QStringLiteral("src=\""));
    // Keeps the two characters before ".png". Example: a source ending "07.png" gives "07", which
    // is index 7, "南南東".
    R.WindDir = S.Take(QStringLiteral(".png")).right(2);
    bool Ok = false;
    const int Index = R.WindDir.toInt(&Ok);
    // A pair that is not a number from 0 to 16 stays as the raw two characters.
    if (Ok && Index >= 0 && Index <= 16) R.WindDir = WindDirectionName(Index);
    S.Skip(QStringLiteral("<p>"));
    R.Wind = S.Take(QStringLiteral("<span")).trimmed();
    return R;
}

TGetWeather::TGetWeather(TWeatherHost& Host, TFetchText FetchText, TFetchBytes FetchBytes)
    : FHost(Host)
    , FFetchText(FetchText ? std::move(FetchText)
                           : TFetchText([](const QString& URL) { return GetDataFromSiteNormal(URL); }))
    , FFetchBytes(FetchBytes ? std::move(FetchBytes) : TFetchBytes([](const QString& URL) {
        return GetDataFromSiteNormalStream(URL);
    })) {
    // Set to now so the first check is due immediately.
    FNextTime = NowJST();
}

TGetWeather::~TGetWeather() {
    // Stopped in the destructor body, before any member that Execute uses is destroyed.
    FThread.Stop();
}

void TGetWeather::Start() {
    // Reset so the first attempt runs as soon as the thread starts.
    FNextTime = NowJST();
    FThread.Start([this] { Execute(); }, "Weather");
}

void TGetWeather::Execute() {
    // Ends on the thread's own stop request or on the application-wide AppTerminating flag.
    while (!FThread.Terminated() && !AppTerminating) {
        try {
            if (NowJST() >= FNextTime) GetAndSetWeather();
        } catch (const std::exception& E) {
            // An exception escaping an attempt is logged, and the loop keeps going.
            AddErrorLog(QStringLiteral("TGetWeather.Execute"), QString::fromUtf8(E.what()));
        }
        WaitUntilJST(FSignal, FNextTime, 1000);
    }
}

bool TGetWeather::GetAndSetWeather() {
    const bool Done = Attempt();
    // Example: a success at 12:00:00 schedules 12:15:00, and a failure schedules 12:01:00. Any
    // false result is a failure, including an empty URL or a page with an unexpected layout.
    FNextTime = NowJST() + (Done ? 900 : 60) * Second;
    return Done;
}

bool TGetWeather::Attempt() {
    try {
        // Every attempt is counted, including one that stops at an empty URL.
        ++FAccessCount;
        ++WeatherAttempts;
        QString URL;
        // The host is main-thread only, so the URL is read there. A false result from
        // SyncToMainThread or an empty URL ends the attempt as a failure.
        if (!SyncToMainThread([this, &URL] { URL = FHost.WeatherURL(); }, FThread.TerminatedFlag()) ||
            URL.isEmpty())
            return false;
        const QString Page = FFetchText(URL);
        if (Page.isEmpty()) return false;
        const TWeatherReading Reading = ParseWeatherPage(Page, URL);
        // A blank white 152×112 image is used when there is no icon address or the download is
        // missing, no larger than 400 bytes, or fails to decode.
        QImage Icon(152, 112, QImage::Format_ARGB32);
        Icon.fill(Qt::white);
        if (!Reading.IconURL.isEmpty()) {
            const std::unique_ptr<QByteArray> Data = FFetchBytes(Reading.IconURL);
            QImage Decoded;
            if (Data && Data->size() > 400 && Decoded.loadFromData(*Data))
                Icon = Decoded.convertToFormat(QImage::Format_ARGB32);
        }
        // Completeness is checked only after the icon fetch, so an incomplete page still costs an
        // icon download.
        if (!Reading.Complete()) {
            AddLog(TLogType::ltInfo, QStringLiteral("TGetWeather.GetAndSetWeather"),
                   QStringLiteral("the weather page did not have the expected layout"));
            return false;
        }
        // Reading and Icon are captured by reference, which relies on this call blocking until the
        // main thread has run it.
        if (!SyncToMainThread([this, &Reading, &Icon] { FHost.ShowWeather(Reading, Icon); },
                              FThread.TerminatedFlag()))
            return false;
        // A success is counted only after the host has shown the reading.
        ++FSuccessCount;
        ++WeatherSuccesses;
        return true;
    } catch (const std::exception& E) {
        AddErrorLog(QStringLiteral("TGetWeather.GetAndSetWeather"), QString::fromUtf8(E.what()));
        return false;
    }
}
