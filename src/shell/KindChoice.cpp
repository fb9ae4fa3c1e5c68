/*
 * Maps between a kind number and the group and entry the quick settings show. Kinds 0–15
 * interleave the surface and borehole lists, so kind 2n is entry n of the surface list and 2n+1 is
 * entry n of the borehole list. Kinds 16–23 are the long-period entries 0–7. Over kinds 0–23 the
 * two functions are inverses.
 */
#include "KindChoice.h"

namespace {

constexpr int LongPeriodFirst = 16;
constexpr int EntryCount = 8;

} // namespace

QStringList KindGroupNames() {
    return {QStringLiteral("地表"), QStringLiteral("地中"), QStringLiteral("長周期")};
}

QStringList KindEntries(TKindGroup Group) {
    if (Group == TKindGroup::kgLongPeriod)
        return {QStringLiteral("全周期"),    QStringLiteral("周期1秒台"), QStringLiteral("周期2秒台"),
                QStringLiteral("周期3秒台"), QStringLiteral("周期4秒台"), QStringLiteral("周期5秒台"),
                QStringLiteral("周期6秒台"), QStringLiteral("周期7秒台")};
    return {QStringLiteral("最大加速度"),      QStringLiteral("リアルタイム震度"),
            QStringLiteral("最大速度"),        QStringLiteral("最大変位"),
            QStringLiteral("0.125Hz速度応答"), QStringLiteral("0.25Hz速度応答"),
            QStringLiteral("0.5Hz速度応答"),   QStringLiteral("1.0Hz速度応答")};
}

TKindChoice ChoiceOfKind(int Kind) {
    TKindChoice choice;
    // Example: kind 5 is odd, so it gives the borehole group with entry 2, "最大速度".
    if (Kind >= 0 && Kind < LongPeriodFirst) {
        // Surface and borehole kinds alternate: even kinds are at the surface.
        choice.Group = Kind % 2 == 1 ? TKindGroup::kgBorehole : TKindGroup::kgSurface;
        choice.Entry = Kind / 2;
        return choice;
    }
    choice.Group = TKindGroup::kgLongPeriod;
    const int entry = Kind - LongPeriodFirst;
    // Any kind outside 0–23, including a negative one, lands in the long-period group with entry
    // -1. For example, kind 24 gives entry 8, which is out of range.
    choice.Entry = entry >= 0 && entry < EntryCount ? entry : -1;
    return choice;
}

int KindOfChoice(TKindChoice Choice) {
    // An out-of-range entry gives -1 whatever the group.
    if (Choice.Entry < 0 || Choice.Entry >= EntryCount) return -1;
    switch (Choice.Group) {
    case TKindGroup::kgSurface:
        return Choice.Entry * 2;
    case TKindGroup::kgBorehole:
        return Choice.Entry * 2 + 1;
    case TKindGroup::kgLongPeriod:
        return Choice.Entry + LongPeriodFirst;
    }
    // Reached only for a Group value outside the enum.
    return -1;
}
