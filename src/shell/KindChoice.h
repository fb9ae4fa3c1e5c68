#pragma once

#include <QStringList>

// The quick settings' choice of the image kind on screen: a group ("地表", "地中", "長周期") and an
// entry of that group's list, and the kind (NonUI.LastIndex) they stand for. Pure functions.

enum class TKindGroup : int { kgSurface, kgBorehole, kgLongPeriod };

QStringList KindGroupNames();
// The entries of Group: the eight quantities for the surface and borehole groups, the eight
// period classes for the long-period group.
QStringList KindEntries(TKindGroup Group);

struct TKindChoice {
    TKindGroup Group = TKindGroup::kgSurface;
    int Entry = -1; // -1: nothing selected
};

// The choice showing Kind; a kind the lists do not offer (the time-shift kind) selects no entry.
TKindChoice ChoiceOfKind(int Kind);
// The kind of a choice; -1 while no entry is selected.
int KindOfChoice(TKindChoice Choice);
