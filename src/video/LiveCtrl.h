#pragma once

#include "VideoTypes.h"

#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The lookups that turn channel IDs, page addresses and titles into playable videos, against the
// video site (VideoSites) and its oEmbed service (Video.VideoInfoURL). Each runs on the calling thread
// and blocks for its requests; each logs its own failures and returns its empty result. The pure
// parts below them take a page's text and are what the fuzz targets drive.

// The text at a dotted path (see JsonPath); empty when missing or neither a string nor a number.
QString VideoJsonText(const QJsonValue& Root, const QString& Path);

// The text after the first occurrence of Marker up to the next double quote; empty without Marker.
QString TextAfterUpToQuote(const QString& Page, const QString& Marker);
// The array that follows "items": after Marker, up to the "]" that closes its first "["; empty when
// either is missing.
QString ItemsArrayAfter(const QString& Page, const QString& Marker);
// The channel live listing's broadcasts that are live now (richGridRenderer), in page order.
std::vector<TLiveVideoRec> ParseChannelStreams(const QString& Page);
// The search page's result section as a JSON array text: from the first "itemSectionRenderer" on, up
// to the "]" that closes the leading "[".
QString CutSearchResults(const QString& Page);
// Up to Max results of the cut section (thumbnail addresses in Thumbnail's place: ThumbnailURLs).
std::vector<PVideoRec> ParseSearchResults(const QString& Section, int Max,
                                          std::vector<QString>* ThumbnailURLs);
// The weather-channel videos of an "items" array whose element key is Renderer ("videoRenderer",
// "gridVideoRenderer") and whose title passes IsWniLiveTitle, newest first. Now picks the year.
std::vector<TWniIdRec> ParseWniItems(const QString& ArrayText, const QString& Renderer, TDateTime Now);
// The broadcast date in a weather-channel title (the year of Now or the next one); 0 when there is none.
TDateTime WniTitleDate(const QString& Title, TDateTime Now);
// A 16:9 band across the middle of Picture, drawn into an 80 × 45 picture on black; null for a
// picture without width.
QImage MakeThumbnail(const QImage& Picture);

// Whether Title contains every blank-separated word of Video.WniLiveTitle (none when that is empty).
bool IsWniLiveTitle(const QString& Title);
// An 11-character ID, a watch address or short link (the last eleven characters after "=" or "/"),
// or a channel ID resolved to its current live video. False (ID empty) for anything else.
bool NormalizeVideoID(const QString& Text, QString& ID);

QString GetVideoIDFromChannelID(const QString& ChannelID);
QString GetChannelIDFromVideoID(const QString& VideoID);
std::optional<std::vector<TLiveVideoRec>> GetLiveVideoListFromChannelID(const QString& ChannelID);
QString GetLiveVideoID(const QString& ChannelID, const QString& Keyword);
PVideoRec GetVideoInfo_oembed(const QString& VideoID);
std::optional<std::vector<TWniIdRec>> GetWniIDList();
std::optional<std::vector<TWniIdRec>> GetWniIDList1();
PVideoRec GetWniVideoID4();
PVideoRec GetWniVideoID();
PVideoRec SetWniVideoID3();
