/*
 * Fetches pages from the video site and its oEmbed service and scrapes embedded JSON fragments out
 * of them for video IDs, channel IDs, titles and thumbnails. Pure helpers take page text, cut a
 * bracket-balanced JSON fragment and read it with JsonPath. The network functions call
 * GetDataFromSiteNormal, hand the page to those helpers, and catch std::exception, logging it and
 * returning an empty string, nullptr or nullopt. Parse errors surface as std::runtime_error from
 * ParseJson and end up in those catch blocks. The weather-channel lookups chain: GetWniVideoID4
 * picks the newest item of GetWniIDList or GetWniIDList1, and GetWniVideoID falls back to
 * SetWniVideoID3.
 */
#include "LiveCtrl.h"

#include "VideoSettings.h"
#include "VideoSites.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateTimeUtils.h"
#include "core/HttpClient.h"
#include "core/JsonPath.h"
#include "core/Log.h"
#include "core/StrUtils.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// GetVideoIDFromChannelID takes the first link after this marker on a channel's live page as its
// current live video.
const QString WatchMarker = QStringLiteral("/watch?v=");
// IDs are recognised by length alone; their characters are never checked.
constexpr int VideoIDLength = 11;
constexpr int ChannelIDLength = 24;

// Any 24-character string passes, whatever its prefix.
bool IsChannelID(const QString& ID) {
    return ID.size() == ChannelIDLength;
}

// Any parse error becomes a std::runtime_error carrying Qt's message; a non-array document comes
// back as its object.
QJsonValue ParseJson(const QString& Text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) throw std::runtime_error(error.errorString().toStdString());
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// From the first "[" of Text up to and including the "]" that closes it; brackets inside JSON strings
// do not count. Empty when it is not closed.
QString ClosedArray(const QString& Text, int From) {
    const int open = Text.indexOf(u'[', From);
    if (open < 0) return QString();
    // A negative index means the array never closes. Otherwise the cut keeps both brackets: an
    // open bracket at 5 and its close at 9 give the five characters 5 to 9.
    const int close = JsonClosingIndex(Text, open, u'[', u']');
    return close < 0 ? QString() : Text.mid(open, close - open + 1);
}

// The query values escaped: the watch address inside the oEmbed query carries "?", "=" and ":" of its
// own, which servers would otherwise take for the query's own structure. Escapes already there stay.
QString WithEscapedQueryValues(const QString& URL) {
    const int query = URL.indexOf(u'?');
    if (query < 0) return URL;
    QStringList pieces = URL.mid(query + 1).split(u'&');
    for (QString& piece : pieces) {
        const int eq = piece.indexOf(u'=');
        if (eq >= 0)
            piece = piece.left(eq + 1) + QString::fromLatin1(QUrl::toPercentEncoding(piece.mid(eq + 1), "%"));
    }
    return URL.left(query + 1) + pieces.join(u'&');
}

} // namespace

// Numbers go through QString::number, so 1234 gives "1234" and 0.5 gives "0.5". Booleans, null,
// arrays and objects give empty text.
QString VideoJsonText(const QJsonValue& Root, const QString& Path) {
    const std::optional<QJsonValue> v = JsonPath(Root, Path);
    if (!v) return QString();
    if (v->isString()) return v->toString();
    if (v->isDouble()) return QString::number(v->toDouble());
    return QString();
}

QString TextAfterUpToQuote(const QString& Page, const QString& Marker) {
    const int at = Page.indexOf(Marker);
    if (at < 0) return QString();
    const int from = at + Marker.size();
    const int end = Page.indexOf(u'"', from);
    // Without a closing quote, the rest of the page is returned.
    return end < 0 ? Page.mid(from) : Page.mid(from, end - from);
}

QString ItemsArrayAfter(const QString& Page, const QString& Marker) {
    const int at = Page.indexOf(Marker);
    if (at < 0) return QString();
    const QString items = QStringLiteral("\"items\":");
    // The search for "items": starts after Marker, so an earlier "items" key on the page is
    // ignored.
    const int itemsAt = Page.indexOf(items, at + Marker.size());
    if (itemsAt < 0) return QString();
    return ClosedArray(Page, itemsAt + items.size());
}

std::vector<TLiveVideoRec> ParseChannelStreams(const QString& Page) {
    std::vector<TLiveVideoRec> list;
    int at = Page.indexOf(QStringLiteral("\"richGridRenderer\": {"));
    if (at < 0) at = Page.indexOf(QStringLiteral("\"richGridRenderer\":{"));
    if (at < 0) return list;
    const int brace = Page.indexOf(u'{', at);
    // JsonObjectEnd starts just inside the brace.
    const int end = JsonObjectEnd(Page, brace + 1); // 1-based, just after the closing brace
    if (end > Page.size()) throw std::runtime_error("richGridRenderer is not closed");
    // The slice runs from the key's opening quote through the closing brace. The added braces make
    // it a one-key object, which is why the path below begins at richGridRenderer.
    const QJsonValue root = ParseJson(u'{' + Page.mid(at, end - 1 - at) + u'}');
    const std::optional<QJsonValue> contents = JsonPath(root, QStringLiteral("richGridRenderer.contents"));
    if (!contents || !contents->isArray()) return list;
    for (const QJsonValue item : contents->toArray()) {
        const std::optional<QJsonValue> video =
            JsonPath(item, QStringLiteral("richItemRenderer.content.videoRenderer"));
        // Entries without viewCountText.runs are skipped. A missing ID or title is kept as empty
        // text.
        if (!video || !JsonPath(*video, QStringLiteral("viewCountText.runs"))) continue;
        list.push_back({VideoJsonText(*video, QStringLiteral("videoId")),
                        VideoJsonText(*video, QStringLiteral("title.runs[0].text"))});
    }
    return list;
}

QString CutSearchResults(const QString& Page) {
    const QString marker = QStringLiteral("\"itemSectionRenderer\"");
    const int at = Page.indexOf(marker);
    if (at < 0) return QString();
    // "[{" is prepended so the cut parses as an array whose first element starts with the
    // itemSectionRenderer key. Only brackets are counted below; the added brace is never balanced
    // by them.
    const QString text = QStringLiteral("[{") + Page.mid(at);
    // Depth 1 from the leading "[": the cut ends just after the "]" that brings it back to 0.
    int depth = 1;
    bool inString = false;
    // Example: text [{"itemSectionRenderer":{"c":[1]}]. The "[" before 1 raises the depth to 2,
    // its "]" lowers it to 1, and the last "]" reaches 0, so the cut ends there. Text that never
    // returns to 0 gives empty.
    for (int i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"')
            inString = !inString;
        else if (!inString && c == u'[')
            ++depth;
        else if (!inString && c == u']' && --depth == 0)
            return text.left(i + 1);
    }
    return QString();
}

std::vector<PVideoRec> ParseSearchResults(const QString& Section, int Max,
                                          std::vector<QString>* ThumbnailURLs) {
    std::vector<PVideoRec> list;
    const QJsonValue root = ParseJson(Section);
    const std::optional<QJsonValue> contents =
        JsonPath(root, QStringLiteral("[0].itemSectionRenderer.contents"));
    if (!contents || !contents->isArray()) return list;
    for (const QJsonValue item : contents->toArray()) {
        // The limit is checked before each item, so a Max of 0 or less returns an empty list.
        if (static_cast<int>(list.size()) >= Max) break;
        const std::optional<QJsonValue> video = JsonPath(item, QStringLiteral("videoRenderer"));
        if (!video) continue;
        auto rec = std::make_unique<TVideoRec>();
        rec->ID = VideoJsonText(*video, QStringLiteral("videoId"));
        QString thumb = VideoJsonText(*video, QStringLiteral("thumbnail.thumbnails[0].url"));
        const int query = thumb.indexOf(u'?');
        // The query is dropped from the thumbnail address, and a title is cut at its first " | ".
        if (query >= 0) thumb.truncate(query);
        rec->Title = VideoJsonText(*video, QStringLiteral("title.runs[0].text"));
        const int bar = rec->Title.indexOf(QStringLiteral(" | "));
        if (bar >= 0) rec->Title.truncate(bar);
        const QString length =
            VideoJsonText(*video, QStringLiteral("lengthText.accessibility.accessibilityData.label"));
        // An item counts as live exactly when it has no length label.
        rec->Live = length.isEmpty();
        rec->Length = length;
        rec->ViewCount = VideoJsonText(*video, QStringLiteral("viewCountText.simpleText"));
        rec->PublishedTime = VideoJsonText(*video, QStringLiteral("publishedTimeText.simpleText"));
        // ThumbnailURLs receives one address per returned record, in the same order, so an index
        // into one matches the other.
        if (ThumbnailURLs) ThumbnailURLs->push_back(thumb);
        list.push_back(std::move(rec));
    }
    return list;
}

TDateTime WniTitleDate(const QString& Title, TDateTime Now) {
    const int year = DecodeDateTime(Now).Year;
    // Only the year of Now and the following year are searched. A title that names an earlier year
    // yields 0.
    int at = Title.indexOf(QString::number(year) + u'年');
    if (at < 0) at = Title.indexOf(QString::number(year + 1) + u'年');
    if (at < 0) return 0;
    const int open = Title.indexOf(u'(', at);
    // The date text runs from the year to the first "(" after it. After the ")" that closes it,
    // the text up to the first "時" is appended as the hour.
    QString text = open < 0 ? Title.mid(at) : Title.mid(at, open - at);
    if (open >= 0) {
        const int close = Title.indexOf(u')', open);
        const QString after = close < 0 ? QString() : Title.mid(close + 1);
        const int hour = after.indexOf(u'時');
        if (hour >= 0) text += after.left(hour) + u'時';
    }
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d{4})年\s*(\d{1,2})月\s*(\d{1,2})日(?:.*?(\d{1,2})時)?)"));
    // Example: "2024年5月3日(金) 9時から" with Now in 2024 gives "2024年5月3日 9時", which is 3 May 2024 at
    // 9:00. Without an hour the time is 0:00. An impossible date such as month 13 fails
    // TryEncodeDateTime and yields 0.
    const QRegularExpressionMatch m = form.match(text);
    TDateTime value = 0;
    if (!m.hasMatch() ||
        !TryEncodeDateTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                           m.captured(4).isEmpty() ? 0 : m.captured(4).toInt(), 0, 0, 0, value))
        return 0;
    return value;
}

std::vector<TWniIdRec> ParseWniItems(const QString& ArrayText, const QString& Renderer, TDateTime Now) {
    std::vector<TWniIdRec> list;
    const QJsonValue root = ParseJson(ArrayText);
    if (!root.isArray()) return list;
    for (const QJsonValue item : root.toArray()) {
        const std::optional<QJsonValue> video = JsonPath(item, Renderer);
        if (!video) continue;
        const QString title = VideoJsonText(*video, QStringLiteral("title.runs[0].text"));
        const QString id = VideoJsonText(*video, QStringLiteral("videoId"));
        // Items without the renderer key, without an ID, or whose title fails IsWniLiveTitle are
        // dropped.
        if (id.isEmpty() || !IsWniLiveTitle(title)) continue;
        list.push_back({id, title, WniTitleDate(title, Now)});
    }
    // Newest first. Undated items (0) sink to the end, and the stable sort keeps page order among
    // equal dates.
    std::stable_sort(list.begin(), list.end(),
                     [](const TWniIdRec& A, const TWniIdRec& B) { return A.DateTime > B.DateTime; });
    return list;
}

QImage MakeThumbnail(const QImage& Picture) {
    if (Picture.isNull() || Picture.width() <= 0) return QImage();
    // Band height is width × 9 / 16, rounded. A 1280 × 960 picture gives a 720-high band starting
    // at y 120, which is scaled into the whole thumbnail.
    const int bandHeight = static_cast<int>(std::lround(Picture.width() / 16.0 * 9.0));
    const QRect band(0, (Picture.height() - bandHeight) / 2, Picture.width(), bandHeight);
    QImage thumb(ThumbnailWidth, ThumbnailHeight, QImage::Format_ARGB32);
    thumb.fill(Qt::black);
    QPainter painter(&thumb);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, ThumbnailWidth, ThumbnailHeight), Picture, band);
    return thumb;
}

bool IsWniLiveTitle(const QString& Title) {
    // Words are split on single spaces, with empty pieces skipped. An empty setting therefore
    // matches no title, and matching is case-sensitive.
    const QStringList words = VideoSettings().WniLiveTitle.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return false;
    return std::all_of(words.begin(), words.end(), [&](const QString& W) { return Title.contains(W); });
}

bool NormalizeVideoID(const QString& Text, QString& ID) {
    ID.clear();
    // The branches are tried in order. A 24-character string not starting with "UC" falls to the
    // last branch.
    if (Text.size() == VideoIDLength) {
        ID = Text;
    } else if (Text.size() == ChannelIDLength && Text.startsWith(QStringLiteral("UC"))) {
        // This branch blocks on a request to the channel's live page.
        ID = GetVideoIDFromChannelID(Text);
    } else if (Text.size() > VideoIDLength) {
        const QChar before = Text[Text.size() - VideoIDLength - 1];
        if (before == u'=' || before == u'/') ID = Text.right(VideoIDLength);
    }
    return !ID.isEmpty();
}

QString GetVideoIDFromChannelID(const QString& ChannelID) {
    try {
        const QString page = GetDataFromSiteNormal(
            VideoSiteURL(QStringLiteral("channel/") + ChannelID + QStringLiteral("/live")));
        const QString id = TextAfterUpToQuote(page, WatchMarker);
        // Only exactly eleven characters are accepted, so a link carrying further parameters
        // before its quote yields empty.
        return id.size() == VideoIDLength ? id : QString();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LiveCtrlUnit.GetVideoIDFromChannelID"), QString::fromUtf8(e.what()));
        return QString();
    }
}

QString GetChannelIDFromVideoID(const QString& VideoID) {
    try {
        const QString page = GetDataFromSiteNormal(VideoSiteURL(QStringLiteral("watch?v=") + VideoID));
        const QString id = TextAfterUpToQuote(page, QStringLiteral("\"channelId\":\""));
        return id.size() == ChannelIDLength ? id : QString();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LiveCtrlUnit.GetChannelIDFromVideoID"), QString::fromUtf8(e.what()));
        return QString();
    }
}

std::optional<std::vector<TLiveVideoRec>> GetLiveVideoListFromChannelID(const QString& ChannelID) {
    // The length check comes before any request. Nullopt covers an invalid ID, a failed fetch and
    // a parse error, while an empty vector means a page with no matching entries.
    if (!IsChannelID(ChannelID)) return std::nullopt;
    try {
        const QString page = GetDataFromSiteNormal(
            VideoSiteURL(QStringLiteral("channel/") + ChannelID + QStringLiteral("/streams")));
        return ParseChannelStreams(page);
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LiveCtrlUnit.GetLiveVideoListFromChannelID(%1)").arg(ChannelID),
                    QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString GetLiveVideoID(const QString& ChannelID, const QString& Keyword) {
    try {
        if (!IsChannelID(ChannelID)) return QString();
        // With no keyword, the channel's live page decides. Otherwise the first stream in page
        // order whose title contains Keyword (case-sensitive) wins.
        if (Keyword.isEmpty()) return GetVideoIDFromChannelID(ChannelID);
        const auto list = GetLiveVideoListFromChannelID(ChannelID);
        if (!list) return QString();
        for (const TLiveVideoRec& live : *list)
            if (live.Title.contains(Keyword)) return live.VideoID;
        return QString();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("LiveCtrlUnit.GetLiveVideoID"), QString::fromUtf8(e.what()));
        return QString();
    }
}

PVideoRec GetVideoInfo_oembed(const QString& VideoID) {
    try {
        QString url = VideoSettings().VideoInfoURL;
        // The placeholder is matched case-insensitively and the ID is percent-encoded before the
        // query values are escaped.
        url.replace(QStringLiteral("$VIDEOID$"), QString::fromLatin1(QUrl::toPercentEncoding(VideoID)),
                    Qt::CaseInsensitive);
        url = WithEscapedQueryValues(url);
        const QString answer = GetDataFromSiteNormal(url);
        // An answer of 256 characters or fewer counts as no video and is not parsed.
        if (answer.size() <= 256) return nullptr;
        const QJsonValue json = ParseJson(answer);
        auto rec = std::make_unique<TVideoRec>();
        rec->ID = VideoID;
        rec->Title = VideoJsonText(json, QStringLiteral("title"));
        // Both the author name and the title must match for the weather-channel flag.
        rec->IsWeatherNews =
            VideoJsonText(json, QStringLiteral("author_name")) == QStringLiteral("ウェザーニュース") &&
            rec->Title.contains(QStringLiteral("ウェザーニュースLiVE"));
        const QString thumbnail = VideoJsonText(json, QStringLiteral("thumbnail_url"));
        if (!thumbnail.isEmpty()) {
            const std::unique_ptr<QImage> picture = GetBitmapFromSite(thumbnail);
            // A failed thumbnail download leaves Thumbnail null, but the record is still returned.
            if (picture) rec->Thumbnail = MakeThumbnail(*picture);
        }
        return rec;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("TLiveCtrlForm.GetVideoInfo_oembed"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

std::optional<std::vector<TWniIdRec>> GetWniIDList() {
    try {
        const QString page = GetDataFromSiteNormal(VideoSettings().WniChannelURL);
        const QString marker = QStringLiteral("channelFeaturedContentRenderer");
        // A page without the marker, or without an "items" array after it, gives nullopt rather
        // than an empty list.
        if (!page.contains(marker)) return std::nullopt;
        const QString items = ItemsArrayAfter(page, marker);
        if (items.isEmpty()) return std::nullopt;
        return ParseWniItems(items, QStringLiteral("videoRenderer"), NowJST());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("GetWniIDList"), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<std::vector<TWniIdRec>> GetWniIDList1() {
    try {
        QString path = QStringLiteral("channel/$ChannelID$/videos?view=2&live_view=501");
        // The placeholder replacement is case-sensitive.
        path.replace(QStringLiteral("$ChannelID$"), VideoSettings().WniChannelID);
        const QString page = GetDataFromSiteNormal(VideoSiteURL(path));
        const QString marker = QStringLiteral("gridRenderer");
        if (!page.contains(marker)) return std::nullopt;
        const QString items = ItemsArrayAfter(page, marker);
        if (items.isEmpty()) return std::nullopt;
        // In debug mode the cut array is written to a timestamped file in AppDir; a file that
        // cannot be opened is skipped silently.
        if (DebugMode) {
            QFile file(AppDir + QStringLiteral("/WNI_Channel_") +
                       FormatDateTime(QStringLiteral("yyyymmdd-hhnnss"), NowJST()) + QStringLiteral(".json"));
            if (file.open(QIODevice::WriteOnly)) file.write(items.toUtf8());
        }
        return ParseWniItems(items, QStringLiteral("gridVideoRenderer"), NowJST());
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("GetWniIDList1"), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

PVideoRec GetWniVideoID4() {
    try {
        const auto list = VideoSettings().WniWithChannelID ? GetWniIDList1() : GetWniIDList();
        if (!list || list->empty()) return nullptr;
        QString id;
        // front() is the newest item after ParseWniItems' sort.
        if (!NormalizeVideoID(list->front().VideoID, id)) return nullptr;
        AddLog(TLogType::ltDebug, QStringLiteral("GetWniVideoID4: ") + id, QString());
        PVideoRec rec = GetVideoInfo_oembed(id);
        // GetVideoInfo_oembed sets no date, so the date parsed from the listing title is copied
        // over.
        if (rec) rec->DateTime = list->front().DateTime;
        return rec;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("GetWniVideoID4"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

PVideoRec GetWniVideoID() {
    try {
        const QString page = GetDataFromSiteNormal(VideoSettings().WniLiveURL);
        // The search looks for a quoted link that starts with the site's watch address. The ID
        // after it is taken up to the next quote without a length check.
        const int at = page.indexOf(u'"' + VideoSiteURL(QStringLiteral("watch?v=")));
        if (at >= 0) {
            const QString id = TextAfterUpToQuote(page.mid(at), QStringLiteral("watch?v="));
            PVideoRec rec = GetVideoInfo_oembed(id);
            if (rec && IsWniLiveTitle(rec->Title)) return rec;
        }
        // Reached when there is no link, the lookup fails, or the title fails IsWniLiveTitle.
        return SetWniVideoID3();
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("GetWniVideoID"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}

PVideoRec SetWniVideoID3() {
    try {
        const QString page = GetDataFromSiteNormal(VideoSiteURL(QStringLiteral("user/weathernews")));
        const QString marker = QStringLiteral("本のライブ ストリーム");
        if (!page.contains(marker)) return nullptr;
        // When no array follows the marker, ParseJson gets empty text and throws, which the catch
        // turns into nullptr.
        const QJsonValue items = ParseJson(ItemsArrayAfter(page, marker));
        for (const QJsonValue item : items.toArray()) {
            const std::optional<QJsonValue> video = JsonPath(item, QStringLiteral("videoRenderer"));
            if (!video) continue;
            const QString title = VideoJsonText(*video, QStringLiteral("title.runs[0].text"));
            const QString id = VideoJsonText(*video, QStringLiteral("videoId"));
            if (id.isEmpty() || !title.contains(QStringLiteral("【LIVE】")) ||
                !title.contains(QStringLiteral("ウェザーニュースLiVE")) ||
                !title.contains(QStringLiteral("時から")))
                continue;
            QString normal;
            // The first item whose title holds all three pieces decides the result. A failed
            // normalisation returns nullptr without trying later items.
            return NormalizeVideoID(id, normal) ? GetVideoInfo_oembed(normal) : nullptr;
        }
        return nullptr;
    } catch (const std::exception& e) {
        AddErrorLog(QStringLiteral("SetWniVideoID3"), QString::fromUtf8(e.what()));
        return nullptr;
    }
}
