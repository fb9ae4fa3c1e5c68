/*
 * Serves an offline imitation of the video site over cpp-httplib. The constructor builds FVideos
 * once, from the camera catalogue text plus fixed channel broadcasts and recorded videos.
 * WniVideos rebuilds the weather channel's two broadcasts from FNow on every call. The page
 * methods render these records as oEmbed JSON, HTML pages carrying a ytInitialData script, PNG
 * thumbnails, colour-filled embed pages and a JavaScript player API, building most entries with
 * VideoRenderer and wrapping them in Page. Install binds each of them to a route.
 */
#include "SimVideoSite.h"

#include "core/DateTimeUtils.h"

#include <httplib.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace {

const QString Channel1 = QStringLiteral("UCTolvoSimulatedChannel1");
const QString Channel2 = QStringLiteral("UCTolvoSimulatedChannel2");
const QString CameraAuthor = QStringLiteral("Tolvo Sim ライブカメラ");
const QString WniAuthor = QStringLiteral("ウェザーニュース");

// Wraps one text in the {"runs":[{"text":…}]} form the site uses for formatted strings, e.g.
// Runs("関連") gives {"runs":[{"text":"関連"}]}.
QJsonObject Runs(const QString& Text) {
    return QJsonObject{{QStringLiteral("runs"), QJsonArray{QJsonObject{{QStringLiteral("text"), Text}}}}};
}

// QJsonDocument takes only an array or an object, so the value is dispatched on its type; anything
// that is neither goes through toObject and comes out as "{}".
QByteArray Compact(const QJsonValue& Value) {
    return Value.isArray() ? QJsonDocument(Value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(Value.toObject()).toJson(QJsonDocument::Compact);
}

// A page around the embedded data, the way the video site ships its pages.
QByteArray Page(const QByteArray& Head, const QByteArray& Data) {
    // Data goes verbatim between "var ytInitialData = " and ";", so it must already be JSON text;
    // Head goes into the head as raw markup, which is how canonical links and the player response
    // script are added.
    return "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>Tolvo Sim Video</title>" +
           Head + "</head><body><div id=\"content\"></div><script nonce=\"sim\">var ytInitialData = " + Data +
           ";</script></body></html>\n";
}

// Minutes, then seconds padded to two digits: 5 gives "0:05", 75 gives "1:15".
QString LengthText(int Seconds) {
    return QStringLiteral("%1:%2").arg(Seconds / 60).arg(Seconds % 60, 2, 10, QChar(u'0'));
}

// Builds one video entry, keyed gridVideoRenderer when Grid is set and videoRenderer otherwise.
// Base prefixes the thumbnail URL; the channel pages pass an empty Base, so their thumbnails come
// out relative, as "vi/ID/hqdefault.png?sqp=sim".
QJsonObject VideoRenderer(const TSimVideo& V, const QString& Base, bool Grid) {
    QJsonObject r{{QStringLiteral("videoId"), V.ID},
                  {QStringLiteral("title"), Runs(V.Title)},
                  {QStringLiteral("thumbnail"),
                   QJsonObject{{QStringLiteral("thumbnails"),
                                QJsonArray{QJsonObject{
                                    {QStringLiteral("url"), Base + QStringLiteral("vi/") + V.ID +
                                                                QStringLiteral("/hqdefault.png?sqp=sim")},
                                    {QStringLiteral("width"), 480},
                                    {QStringLiteral("height"), 360}}}}}}};
    // There are three shapes. On-air broadcasts get a viewer count and the ライブ badge. Finished
    // broadcasts get views and age but no length. Recorded videos additionally get lengthText.
    if (V.Live && V.LiveNow) {
        // The viewer count is derived from the ID length, so it never changes between requests: an
        // 11-character ID gives 100 + 11 * 7 = 177.
        r.insert(QStringLiteral("viewCountText"),
                 Runs(QStringLiteral("%1 人が視聴中").arg(100 + V.ID.size() * 7)));
        r.insert(QStringLiteral("badges"),
                 QJsonArray{QJsonObject{{QStringLiteral("metadataBadgeRenderer"),
                                         QJsonObject{{QStringLiteral("label"), QStringLiteral("ライブ")}}}}});
    } else {
        r.insert(QStringLiteral("viewCountText"),
                 QJsonObject{{QStringLiteral("simpleText"), QStringLiteral("視聴回数 1,234 回")}});
        r.insert(QStringLiteral("publishedTimeText"),
                 QJsonObject{{QStringLiteral("simpleText"), QStringLiteral("3 日前")}});
        // Only recorded videos carry a length, e.g. SimRecord03 has 7 seconds, giving the label "7
        // 秒" and the text "0:07".
        if (!V.Live)
            r.insert(QStringLiteral("lengthText"),
                     QJsonObject{{QStringLiteral("accessibility"),
                                  QJsonObject{{QStringLiteral("accessibilityData"),
                                               QJsonObject{{QStringLiteral("label"),
                                                            QStringLiteral("%1 秒").arg(V.LengthSeconds)}}}}},
                                 {QStringLiteral("simpleText"), LengthText(V.LengthSeconds)}});
    }
    return QJsonObject{{Grid ? QStringLiteral("gridVideoRenderer") : QStringLiteral("videoRenderer"), r}};
}

// Returns PNG bytes for any ID, known or not; because the band is painted in SimVideoColor(ID), a
// video's thumbnail and its embed page share one colour.
QByteArray Thumbnail(const QString& ID) {
    // A 4:3 picture with black bars above and below a 16:9 band, as the site's thumbnails are.
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 45, 480, 270), QColor::fromRgb(SimVideoColor(ID)));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(40);
    painter.setFont(font);
    // The ID is drawn centred in the coloured band, not over the black bars.
    painter.drawText(QRect(0, 45, 480, 270), Qt::AlignCenter, ID);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Status defaults to 200; callers pass 404 for the oEmbed miss.
void Send(httplib::Response& Res, const QByteArray& Body, const char* Type, int Status = 200) {
    Res.status = Status;
    Res.set_content(Body.constData(), static_cast<std::size_t>(Body.size()), Type);
}

} // namespace

// Hashes the UTF-8 ID with SHA-1 and maps its first three bytes to red, green and blue through 64
// + byte % 128, so each channel lies in 64..191 and alpha is always 0xFF; e.g. a first hash byte
// of 200 gives red 64 + 72 = 136.
std::uint32_t SimVideoColor(const QString& ID) {
    const QByteArray hash = QCryptographicHash::hash(ID.toUtf8(), QCryptographicHash::Sha1);
    // Mid-bright colours, so that the ID written over them stays readable.
    const auto channel = [&](int I) { return 64u + static_cast<std::uint8_t>(hash[I]) % 128u; };
    // Shifts bind tighter than |, so each channel is moved into its own byte before the parts are
    // combined.
    return 0xFF000000u | channel(0) << 16 | channel(1) << 8 | channel(2);
}

// A catalogue line becomes a live, on-air camera of the shared camera channel only when it has at
// least eight comma-separated fields, an 11-character ID in field 4, and is not the header row
// whose field 0 reads "Enabled". Fields 2 and 3 form the title. A later line with the same ID
// replaces an earlier one.
TSimVideoSite::TSimVideoSite(const QString& CatalogueText, std::function<TDateTime()> Now)
    : FNow(std::move(Now)) {
    for (const QString& line : CatalogueText.split(u'\n')) {
        // Trimming first removes a trailing carriage return, so CRLF text parses the same as LF
        // text.
        const QStringList f = line.trimmed().split(u',');
        if (f.size() < 8 || f[4].size() != 11 || f[0] == QStringLiteral("Enabled")) continue;
        FVideos[f[4]] = {f[4],
                         QStringLiteral("【ライブカメラ】%1 %2").arg(f[2], f[3]),
                         CameraAuthor,
                         QStringLiteral("UCTolvoSimCameras000000A"),
                         true,
                         true,
                         0};
    }
    // The fixed videos are added after the catalogue, so they replace any catalogue row with the
    // same ID. FVideos is ordered by ID, which fixes the order of search results and channel
    // listings, e.g. SimCh1Arch1 before SimCh1Live1.
    const auto add = [this](const TSimVideo& V) { FVideos[V.ID] = V; };
    add({QStringLiteral("SimCh1Live1"), QStringLiteral("渋谷 ライブ,定点カメラ 24時間配信"), CameraAuthor,
         Channel1, true, true, 0});
    add({QStringLiteral("SimCh1Live2"), QStringLiteral("渋谷 スクランブル交差点 ライブ"), CameraAuthor,
         Channel1, true, true, 0});
    add({QStringLiteral("SimCh1Arch1"), QStringLiteral("渋谷 ライブ,定点カメラ 昨日の配信"), CameraAuthor,
         Channel1, true, false, 0});
    add({QStringLiteral("SimCh2Live1"), QStringLiteral("大阪 ライブ,定点カメラ"), CameraAuthor, Channel2,
         true, true, 0});
    // Six recorded videos, SimRecord01 to SimRecord06, lasting 5 to 10 seconds (4 + i); they are
    // the fallback results of SearchPage.
    for (int i = 1; i <= 6; ++i)
        add({QStringLiteral("SimRecord%1").arg(i, 2, 10, QChar(u'0')),
             QStringLiteral("地震の備え 解説 第%1回 | Tolvo Sim").arg(i), QStringLiteral("Tolvo Sim 解説"),
             QStringLiteral("UCTolvoSimLectures00000A"), false, false, 4 + i});
}

// Built afresh on each call from FNow, so the dates in the titles follow the clock while the two
// IDs stay fixed, the on-air broadcast first.
std::vector<TSimVideo> TSimVideoSite::WniVideos() const {
    // Today's broadcast is on air; yesterday's is over. Titles carry the date the way the channel
    // writes it.
    std::vector<TSimVideo> list;
    const TDateTime now = FNow();
    static const QStringList week{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                                  QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                                  QStringLiteral("土")};
    for (int back = 0; back < 2; ++back) {
        // The day is TDateTime's whole part, so subtracting back moves whole days: back 1 gives
        // yesterday's date and weekday.
        const TDateTimeParts p = DecodeDateTime(now - back);
        // Day 0 gives (0 + 6) % 7 = 6, which indexes 土 in week; day 1 gives 0, 日.
        const int weekday =
            (static_cast<long long>(std::floor(now - back)) + 6) % 7; // 1899-12-30 was a Saturday
        TSimVideo v;
        v.ID = back == 0 ? QStringLiteral("WniLiveNow0") : QStringLiteral("WniLivePrev");
        v.Title =
            QStringLiteral("【LIVE】最新地震・気象情報 ウェザーニュースLiVE %1年%2月%3日(%4) 夜 21時から")
                .arg(p.Year)
                .arg(p.Month)
                .arg(p.Day)
                .arg(week[weekday]);
        v.Author = WniAuthor;
        v.ChannelID = QString::fromLatin1(SimWniChannelID);
        // Only today's broadcast is on air; yesterday's keeps the default Live true, so
        // VideoRenderer shows it as a finished broadcast without a length.
        v.LiveNow = back == 0;
        list.push_back(v);
    }
    return list;
}

QString TSimVideoSite::WniLiveID() const {
    // Relies on WniVideos putting today's broadcast first, so this is always "WniLiveNow0".
    return WniVideos().front().ID;
}

// Returns pointers into FVideos for every video of the channel, archived ones included, in ID
// order; only the constructor changes FVideos, so the pointers do not dangle while the site
// exists.
std::vector<const TSimVideo*> TSimVideoSite::ChannelLives(const QString& ChannelID) const {
    std::vector<const TSimVideo*> list;
    for (const auto& [id, v] : FVideos)
        if (v.ChannelID == ChannelID) list.push_back(&v);
    return list;
}

// Looks the ID up in FVideos, then among the weather broadcasts, which win if both match. video
// may point into the local wni vector, which lives until the return. An unknown ID gives an empty
// array, which the /oembed route turns into a 404.
QByteArray TSimVideoSite::OEmbed(const QString& ID, const QString& Base) const {
    const TSimVideo* video = nullptr;
    const auto it = FVideos.find(ID);
    if (it != FVideos.end()) video = &it->second;
    const std::vector<TSimVideo> wni = WniVideos();
    for (const TSimVideo& v : wni)
        if (v.ID == ID) video = &v;
    if (!video) return QByteArray();
    // Unlike the search listing, this thumbnail URL carries no sqp query; author_url points at the
    // channel page under Base.
    const QJsonObject o{
        {QStringLiteral("title"), video->Title},
        {QStringLiteral("author_name"), video->Author},
        {QStringLiteral("author_url"), Base + QStringLiteral("channel/") + video->ChannelID},
        {QStringLiteral("type"), QStringLiteral("video")},
        {QStringLiteral("height"), 113},
        {QStringLiteral("width"), 200},
        {QStringLiteral("version"), QStringLiteral("1.0")},
        {QStringLiteral("provider_name"), QStringLiteral("YouTube")},
        {QStringLiteral("provider_url"), Base},
        {QStringLiteral("thumbnail_height"), 360},
        {QStringLiteral("thumbnail_width"), 480},
        {QStringLiteral("thumbnail_url"),
         Base + QStringLiteral("vi/") + ID + QStringLiteral("/hqdefault.png")},
        {QStringLiteral("html"),
         QStringLiteral("<iframe width=\"200\" height=\"113\" src=\"%1embed/%2?feature=oembed\" "
                        "frameborder=\"0\" allowfullscreen title=\"%3\"></iframe>")
             .arg(Base, ID, video->Title)},
    };
    return Compact(o);
}

// An empty Keyword matches nothing. When no title contains the keyword, the six recorded videos
// are listed instead, so the list is never empty. Weather broadcasts are not in FVideos and never
// appear here.
QByteArray TSimVideoSite::SearchPage(const QString& Keyword, const QString& Base) const {
    QJsonArray contents;
    for (const auto& [id, v] : FVideos)
        if (!Keyword.isEmpty() && v.Title.contains(Keyword, Qt::CaseInsensitive))
            contents.append(VideoRenderer(v, Base, false));
    if (contents.isEmpty())
        for (const auto& [id, v] : FVideos)
            if (!v.Live) contents.append(VideoRenderer(v, Base, false));
    // A shelf that is no video, as the real page mixes in.
    contents.insert(1, QJsonObject{{QStringLiteral("shelfRenderer"),
                                    QJsonObject{{QStringLiteral("title"), Runs(QStringLiteral("関連"))}}}});
    // estimatedResults counts the shelf too: three matching videos give "4".
    const QJsonObject data{
        {QStringLiteral("contents"),
         QJsonObject{
             {QStringLiteral("twoColumnSearchResultsRenderer"),
              QJsonObject{
                  {QStringLiteral("primaryContents"),
                   QJsonObject{
                       {QStringLiteral("sectionListRenderer"),
                        QJsonObject{
                            {QStringLiteral("contents"),
                             QJsonArray{QJsonObject{{QStringLiteral("itemSectionRenderer"),
                                                     QJsonObject{{QStringLiteral("contents"), contents}}}},
                                        QJsonObject{{QStringLiteral("continuationItemRenderer"),
                                                     QJsonObject{}}}}}}}}}}}}},
        {QStringLiteral("estimatedResults"), QStringLiteral("%1").arg(contents.size())}};
    return Page("", Compact(data));
}

// An unknown channel gives an empty listing rather than an error. For Channel1 the items are
// SimCh1Arch1, SimCh1Live1 and SimCh1Live2, and only the last two carry the live badge.
QByteArray TSimVideoSite::ChannelStreamsPage(const QString& ChannelID) const {
    QJsonArray contents;
    for (const TSimVideo* v : ChannelLives(ChannelID))
        contents.append(
            QJsonObject{{QStringLiteral("richItemRenderer"),
                         QJsonObject{{QStringLiteral("content"), VideoRenderer(*v, QString(), false)}}}});
    // The listing is written with a blank after the colon, as the site does for this renderer.
    const QByteArray grid =
        "\"richGridRenderer\": " + Compact(QJsonObject{{QStringLiteral("contents"), contents}});
    return Page(
        "",
        "{\"contents\":{\"twoColumnBrowseResultsRenderer\":{\"tabs\":[{\"tabRenderer\":{\"title\":\"ライブ\","
        "\"content\":{" +
            grid + "}}}]}}}");
}

// featured holds both weather broadcasts; the shelf's items hold only the on-air one.
QByteArray TSimVideoSite::WniChannelPage() const {
    QJsonArray featured, lives;
    for (const TSimVideo& v : WniVideos()) {
        featured.append(VideoRenderer(v, QString(), false));
        if (v.LiveNow) lives.append(VideoRenderer(v, QString(), false));
    }
    // Written by hand where the order of the members matters: the listing's title comes before its items.
    const QByteArray data =
        "{\"header\":{\"title\":\"" + WniAuthor.toUtf8() + "\"},\"channelFeaturedContentRenderer\":" +
        Compact(QJsonObject{{QStringLiteral("items"), featured}}) +
        ",\"shelfRenderer\":{\"title\":" + Compact(Runs(QStringLiteral("日本のライブ ストリーム"))) +
        ",\"items\":" + Compact(lives) + "}}";
    return Page("", data);
}

// Both broadcasts appear as gridVideoRenderer entries, the on-air one first.
QByteArray TSimVideoSite::WniVideosPage() const {
    QJsonArray items;
    for (const TSimVideo& v : WniVideos())
        items.append(VideoRenderer(v, QString(), true));
    return Page("", Compact(QJsonObject{
                        {QStringLiteral("gridRenderer"), QJsonObject{{QStringLiteral("items"), items}}}}));
}

// Prefixes the script with TolvoSimVideos, a map from every known ID to its live flag and length,
// which the player code consults. Weather broadcasts are listed as live with length 0.
QByteArray TSimVideoSite::PlayerScript() const {
    QJsonObject known;
    for (const auto& [id, v] : FVideos)
        known.insert(
            id, QJsonObject{{QStringLiteral("live"), v.Live}, {QStringLiteral("length"), v.LengthSeconds}});
    for (const TSimVideo& v : WniVideos())
        known.insert(v.ID, QJsonObject{{QStringLiteral("live"), true}, {QStringLiteral("length"), 0}});
    // In the script, loading an unknown ID reports error 100 after 50 ms. A known ID goes to state
    // -1, then 3 after 100 ms, then 1 after another 150 ms. A recorded video then reaches 0 after
    // its length, e.g. SimRecord01 about 5.25 s after loading, while a live one stays at 1. Each
    // transition first clears the pending timers, so pausing or reloading cancels the end timer.
    return "var TolvoSimVideos = " + Compact(known) + ";\n" + R"JS(
// Stand-in of the embedded player's script API: the subset our player page uses, going through the
// player's states (-1 unstarted, 3 buffering, 1 playing, 2 paused, 0 ended) and reporting errors
// (100: no such video) as the real player does.
(function () {
  var base = document.currentScript ? document.currentScript.src.replace(/iframe_api.*$/, "") : "/";
  function Player(element, options) {
    var self = this, events = (options && options.events) || {};
    var target = typeof element === "string" ? document.getElementById(element) : element;
    var frame = document.createElement("iframe");
    frame.id = target.id;
    frame.width = options.width || "100%";
    frame.height = options.height || "100%";
    frame.setAttribute("frameborder", "0");
    frame.src = "about:blank";
    target.parentNode.replaceChild(frame, target);
    var state = -1, volume = 100, muted = false, video = null, timers = [];
    function later(ms, fn) { timers.push(setTimeout(fn, ms)); }
    function clear() { timers.forEach(clearTimeout); timers = []; }
    function setState(s) {
      state = s;
      if (events.onStateChange) events.onStateChange({ target: self, data: s });
    }
    function playFromHere() {
      setState(3);
      later(150, function () {
        setState(1);
        if (video && !TolvoSimVideos[video].live)
          later(TolvoSimVideos[video].length * 1000, function () { setState(0); });
      });
    }
    this.loadVideoById = function (arg) {
      var id = typeof arg === "object" ? arg.videoId : arg;
      clear();
      if (!TolvoSimVideos.hasOwnProperty(id)) {
        video = null;
        later(50, function () { if (events.onError) events.onError({ target: self, data: 100 }); });
        return;
      }
      video = id;
      frame.src = base + "embed/" + encodeURIComponent(id) + "?enablejsapi=1";
      setState(-1);
      later(100, playFromHere);
    };
    this.playVideo = function () { if (video && state !== 1) { clear(); playFromHere(); } };
    this.pauseVideo = function () { if (video && state === 1) { clear(); setState(2); } };
    this.stopVideo = function () { clear(); if (video) setState(5); };
    this.setVolume = function (v) { volume = Math.max(0, Math.min(100, v)); };
    this.getVolume = function () { return volume; };
    this.mute = function () { muted = true; };
    this.unMute = function () { muted = false; };
    this.isMuted = function () { return muted; };
    this.getPlayerState = function () { return state; };
    this.getVideoData = function () { return { video_id: video || "" }; };
    this.setPlaybackQuality = function () {};
    this.getIframe = function () { return frame; };
    this.destroy = function () { clear(); };
    if (options && options.videoId) this.loadVideoById(options.videoId);
    setTimeout(function () { if (events.onReady) events.onReady({ target: self }); }, 50);
  }
  window.YT = { Player: Player, PlayerState: { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 } };
  setTimeout(function () { if (window.onYouTubeIframeAPIReady) window.onYouTubeIframeAPIReady(); }, 0);
})();
)JS";
}

// Every handler captures this, so the site must outlive the server's use of them. base turns the
// request's Host header into the site's address through BaseURL.
void TSimVideoSite::Install(httplib::Server& Server,
                            std::function<QString(const std::string& Host)> BaseURL) {
    const auto base = [BaseURL](const httplib::Request& Req) {
        return BaseURL(Req.get_header_value("Host"));
    };
    // Answers 404 unless format=json is given and the v inside the url parameter names a catalogue
    // or weather video; e.g. url=…/watch?v=SimCh1Live1 with format=json returns that video's JSON.
    Server.Get("/oembed", [this, base](const httplib::Request& Req, httplib::Response& Res) {
        // url = the watch page of the video; the ID is its "v".
        const QUrl watch(QString::fromStdString(Req.get_param_value("url")));
        const QString id = QUrlQuery(watch).queryItemValue(QStringLiteral("v"));
        const QByteArray body =
            Req.get_param_value("format") == "json" ? OEmbed(id, base(Req)) : QByteArray();
        if (body.isEmpty())
            Send(Res, "Not Found", "text/html", 404);
        else
            Send(Res, body, "application/json");
    });
    // Any ID matched by the path gets a picture, even one that is not in the catalogue.
    Server.Get(R"(/vi/([^/]+)/hqdefault\.png)", [](const httplib::Request& Req, httplib::Response& Res) {
        Send(Res, Thumbnail(QString::fromStdString(Req.matches[1].str())), "image/png");
    });
    // The watch page's ytInitialPlayerResponse names the video's channel. Any ID starting with
    // "Wni" is attributed to the weather channel, and an unknown ID gets a page with no player
    // response.
    Server.Get("/watch", [this](const httplib::Request& Req, httplib::Response& Res) {
        const QString id = QString::fromStdString(Req.get_param_value("v"));
        const auto it = FVideos.find(id);
        QString channel = it != FVideos.end() ? it->second.ChannelID : QString();
        if (channel.isEmpty() && id.startsWith(QStringLiteral("Wni")))
            channel = QString::fromLatin1(SimWniChannelID);
        if (channel.isEmpty()) {
            Send(Res, Page("", "{}"), "text/html");
            return;
        }
        const QByteArray player =
            "var ytInitialPlayerResponse = " +
            Compact(QJsonObject{
                {QStringLiteral("videoDetails"),
                 QJsonObject{{QStringLiteral("videoId"), id}, {QStringLiteral("channelId"), channel}}}}) +
            ";";
        Send(Res, Page("<script>" + player + "</script>", "{}"), "text/html");
    });
    // Registered before the generic /embed/ route because httplib tries handlers in registration
    // order; otherwise live_stream would be taken as a video ID. Only the weather channel gets a
    // canonical link, to today's watch page.
    Server.Get("/embed/live_stream", [this, base](const httplib::Request& Req, httplib::Response& Res) {
        QString live;
        if (Req.get_param_value("channel") == SimWniChannelID) live = WniLiveID();
        const QByteArray canonical =
            live.isEmpty() ? QByteArray()
                           : "<link rel=\"canonical\" href=\"" +
                                 (base(Req) + QStringLiteral("watch?v=") + live).toUtf8() + "\">";
        Send(Res, Page(canonical, "{}"), "text/html");
    });
    // Fills the page with the video's colour and shows its escaped title, or the ID itself when it
    // is not in FVideos, as for the weather broadcasts.
    Server.Get(R"(/embed/([^/?]+))", [this](const httplib::Request& Req, httplib::Response& Res) {
        const QString id = QString::fromStdString(Req.matches[1].str());
        const auto it = FVideos.find(id);
        const QString title = it != FVideos.end() ? it->second.Title : id;
        // Drops the alpha byte and prints six hex digits, e.g. 0xFF4080C0 gives "#4080c0".
        const QString colour = QStringLiteral("#%1").arg(SimVideoColor(id) & 0xFFFFFF, 6, 16, QChar(u'0'));
        Send(
            Res,
            QStringLiteral(
                "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body "
                "style=\"margin:0;background:%1;"
                "color:#fff;font:bold 24px sans-serif;display:flex;align-items:center;justify-content:center;"
                "height:100vh\"><div>%2</div></body></html>")
                .arg(colour, title.toHtmlEscaped())
                .toUtf8(),
            "text/html");
    });
    // The canonical link goes to the channel's on-air broadcast: today's weather broadcast, or
    // else the first LiveNow video in ID order. For Channel1 that is SimCh1Live1, since
    // SimCh1Arch1 sorts first but is not on air. With no such video, the link points back at the
    // channel page.
    Server.Get(R"(/channel/([^/]+)/live)", [this, base](const httplib::Request& Req, httplib::Response& Res) {
        const QString channel = QString::fromStdString(Req.matches[1].str());
        QString live = channel == QString::fromLatin1(SimWniChannelID) ? WniLiveID() : QString();
        for (const TSimVideo* v : ChannelLives(channel))
            if (live.isEmpty() && v->LiveNow) live = v->ID;
        const QString target = live.isEmpty() ? base(Req) + QStringLiteral("channel/") + channel
                                              : base(Req) + QStringLiteral("watch?v=") + live;
        Send(Res, Page("<link rel=\"canonical\" href=\"" + target.toUtf8() + "\">", "{}"), "text/html");
    });
    Server.Get(R"(/channel/([^/]+)/streams)", [this](const httplib::Request& Req, httplib::Response& Res) {
        Send(Res, ChannelStreamsPage(QString::fromStdString(Req.matches[1].str())), "text/html");
    });
    // Only the weather channel has a videos page; every other channel gets an empty data object.
    Server.Get(R"(/channel/([^/]+)/videos)", [this](const httplib::Request& Req, httplib::Response& Res) {
        if (Req.matches[1].str() != SimWniChannelID)
            Send(Res, Page("", "{}"), "text/html");
        else
            Send(Res, WniVideosPage(), "text/html");
    });
    Server.Get("/user/weathernews", [this](const httplib::Request&, httplib::Response& Res) {
        Send(Res, WniChannelPage(), "text/html");
    });
    // A missing q reads as an empty keyword, which lists the recorded videos.
    Server.Get("/results", [this, base](const httplib::Request& Req, httplib::Response& Res) {
        Send(Res, SearchPage(QString::fromStdString(Req.get_param_value("q")), base(Req)), "text/html");
    });
    Server.Get("/iframe_api", [this](const httplib::Request&, httplib::Response& Res) {
        Send(Res, PlayerScript(), "text/javascript");
    });
}
