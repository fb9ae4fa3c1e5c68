/*
 * Checks each kyoshin index kind for three things: the text used in image URLs, the display name,
 * and whether it counts as a long-period kind.
 */
#include "monitor/KyoshinTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(KyoshinTypesTest, IndexTextsAndLongPeriodKinds) {
    const struct {
        TKyoshinIndex Index;
        const char16_t* URLText;
        const char16_t* Name;
        bool IsLPE;
    } cases[] = {
        {TKyoshinIndex::acmap_s, u"acmap_s", u"地表最大加速度", false},
        {TKyoshinIndex::jma_s, u"jma_s", u"地表リアルタイム震度", false},
        {TKyoshinIndex::rsp0125_s, u"rsp0125_s", u"地表 0.125Hz 速度応答", false},
        {TKyoshinIndex::rsp1000_b, u"rsp1000_b", u"地中 1.0Hz 速度応答", false},
        {TKyoshinIndex::abrspmx_s, u"abrspmx_s", u"長周期地震動階級", true},
        {TKyoshinIndex::abrsp7s_s, u"abrsp7s_s", u"階級データ（周期7秒台）", true},
        // The time-shift mode fetches acceleration images but is not a long-period kind.
        {TKyoshinIndex::shifted_acmap_s, u"acmap_s", u"タイムシフト モード", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Index));
        EXPECT_EQ(KyoshinIndexURLText(c.Index), QString::fromUtf16(c.URLText));
        EXPECT_EQ(KyoshinIndexName(c.Index), QString::fromUtf16(c.Name));
        EXPECT_EQ(IsLPEIndex(c.Index), c.IsLPE);
    }
    // The time-shift mode is the last kind, so KyoshinIndexCount is one past the end and must give
    // an empty URL text.
    EXPECT_EQ(static_cast<int>(TKyoshinIndex::shifted_acmap_s), KyoshinIndexCount - 1);
    EXPECT_TRUE(KyoshinIndexURLText(static_cast<TKyoshinIndex>(KyoshinIndexCount)).isEmpty());
}

} // namespace
