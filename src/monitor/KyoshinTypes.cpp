/*
 * Looks up each TKyoshinIndex's URL text and display name in a table kept in enum order, and tells
 * whether a kind is one of the long-period kinds. An index past the table yields empty strings.
 */
#include "KyoshinTypes.h"

#include <array>

namespace {

struct TKyoshinIndexText {
    const char16_t* URLText;
    const char16_t* Name;
};

// Entries must follow the enum order. The last entry, the time-shift mode, reuses acmap_s as its
// URL text so it fetches the same images under its own name.
constexpr std::array<TKyoshinIndexText, KyoshinIndexCount> IndexTexts{{
    {u"acmap_s", u"地表最大加速度"},
    {u"acmap_b", u"地中最大加速度"},
    {u"jma_s", u"地表リアルタイム震度"},
    {u"jma_b", u"地中リアルタイム震度"},
    {u"vcmap_s", u"地表最大速度"},
    {u"vcmap_b", u"地中最大速度"},
    {u"dcmap_s", u"地表最大変位"},
    {u"dcmap_b", u"地中最大変位"},
    {u"rsp0125_s", u"地表 0.125Hz 速度応答"},
    {u"rsp0125_b", u"地中 0.125Hz 速度応答"},
    {u"rsp0250_s", u"地表 0.25Hz 速度応答"},
    {u"rsp0250_b", u"地中 0.25Hz 速度応答"},
    {u"rsp0500_s", u"地表 0.5Hz 速度応答"},
    {u"rsp0500_b", u"地中 0.5Hz 速度応答"},
    {u"rsp1000_s", u"地表 1.0Hz 速度応答"},
    {u"rsp1000_b", u"地中 1.0Hz 速度応答"},
    {u"abrspmx_s", u"長周期地震動階級"},
    {u"abrsp1s_s", u"階級データ（周期1秒台）"},
    {u"abrsp2s_s", u"階級データ（周期2秒台）"},
    {u"abrsp3s_s", u"階級データ（周期3秒台）"},
    {u"abrsp4s_s", u"階級データ（周期4秒台）"},
    {u"abrsp5s_s", u"階級データ（周期5秒台）"},
    {u"abrsp6s_s", u"階級データ（周期6秒台）"},
    {u"abrsp7s_s", u"階級データ（周期7秒台）"},
    {u"acmap_s", u"タイムシフト モード"},
}};

const TKyoshinIndexText* TextsOf(TKyoshinIndex Index) {
    const auto i = static_cast<std::size_t>(Index);
    // A value at or beyond KyoshinIndexCount gives null rather than reading past the array.
    return i < IndexTexts.size() ? &IndexTexts[i] : nullptr;
}

} // namespace

QString KyoshinIndexURLText(TKyoshinIndex Index) {
    const TKyoshinIndexText* texts = TextsOf(Index);
    return texts ? QString::fromUtf16(texts->URLText) : QString();
}

QString KyoshinIndexName(TKyoshinIndex Index) {
    const TKyoshinIndexText* texts = TextsOf(Index);
    return texts ? QString::fromUtf16(texts->Name) : QString();
}

bool IsLPEIndex(TKyoshinIndex Index) {
    // This relies on abrspmx_s through abrsp7s_s being contiguous in the enum (16..23).
    const int value = static_cast<int>(Index);
    return value >= static_cast<int>(TKyoshinIndex::abrspmx_s) &&
           value <= static_cast<int>(TKyoshinIndex::abrsp7s_s);
}
