/*
 * Checks the two-way mapping between kind numbers and (group, entry) choices. Each case finds its
 * entry's index in the group's list by its text, expects KindOfChoice to give the kind, and
 * expects ChoiceOfKind to give back the same group and index. Kind 24 maps to the long-period
 * group with no entry, and a choice with no kind gives -1.
 */
#include "shell/KindChoice.h"
#include "support/TestEnv.h"

namespace {

TEST(KindChoiceTest, ChoicesMapToKindsAndBack) {
    struct TCase {
        TKindGroup Group;
        const char* Entry;
        int Kind;
    } cases[] = {
        {TKindGroup::kgSurface, "最大加速度", 0},       {TKindGroup::kgBorehole, "最大加速度", 1},
        {TKindGroup::kgSurface, "リアルタイム震度", 2}, {TKindGroup::kgBorehole, "最大速度", 5},
        {TKindGroup::kgSurface, "0.5Hz速度応答", 12},   {TKindGroup::kgBorehole, "1.0Hz速度応答", 15},
        {TKindGroup::kgLongPeriod, "全周期", 16},       {TKindGroup::kgLongPeriod, "周期3秒台", 19},
        {TKindGroup::kgLongPeriod, "周期7秒台", 23},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Entries are looked up by displayed text, so a renamed entry fails the ASSERT here rather
        // than the mapping checks below.
        const int entry = KindEntries(c.Group).indexOf(QString::fromUtf8(c.Entry));
        ASSERT_GE(entry, 0);
        EXPECT_EQ(KindOfChoice({c.Group, entry}), c.Kind);
        const TKindChoice back = ChoiceOfKind(c.Kind);
        EXPECT_EQ(back.Group, c.Group);
        EXPECT_EQ(back.Entry, entry);
    }
}

TEST(KindChoiceTest, TimeShiftKindShowsLongPeriodWithoutSelection) {
    const TKindChoice choice = ChoiceOfKind(24);
    EXPECT_EQ(choice.Group, TKindGroup::kgLongPeriod);
    EXPECT_EQ(choice.Entry, -1);
    EXPECT_EQ(KindOfChoice(choice), -1);
    EXPECT_EQ(KindOfChoice({TKindGroup::kgSurface, 8}), -1);
    EXPECT_EQ(KindGroupNames(),
              (QStringList{QStringLiteral("地表"), QStringLiteral("地中"), QStringLiteral("長周期")}));
}

} // namespace
