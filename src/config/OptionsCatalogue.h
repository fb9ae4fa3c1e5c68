#pragma once

#include <array>
#include <span>

// The catalogue of every setting: one item string per option, in the grammar TOptionsItem parses
// ("Section,Key,ItemType,Default,Caption,Hint,Range"), grouped by option list in the order the store
// creates the lists. An item's index in its list is its position in the list's slice, so the slices
// must never be reordered; new options go at the end of their list.

// The option lists, in creation order.
enum class TOptionsListId : int {
    olNonUI,
    olBasic,
    olCtrls,
    olLocation,
    olNetAccess,
    olEEW,
    olEEWPanel,
    olMonitorPref,
    olNotification,
    olKyoshinAccess,
    olKyoshinBasic,
    olKyoshinAdvanced,
    olShindo,
    olJma,
    olTsunami,
    olJapanMap,
    olLabelOnMap,
    olIntJapanMap,
    olLabelOnIntMap,
    olLabelOnTsunamiMap,
    olWorldMap,
    olMapPos,
    olTimeSlider,
    olEqHistory,
    olVideo,
    olTwitter,
};
inline constexpr int OptionsListCount = 26;
inline constexpr int OptionsItemCount = 642;

struct TOptionsListInfo {
    const char* ClassName;   // class of the list; log sources are built from it ("TOptionsTwitter.Create")
    const char* Section;     // the list's INI section (an item string may name another one)
    const char* PageCaption; // caption of the list's page in the options window, empty when it has none
    bool DebugPageOnly;      // the page is offered only while NonUI.IsDebug is on
    std::span<const char* const> ItemStrings; // UTF-8
};

// Every item string, list after list.
std::span<const char* const> OptionItemStrings();
// The lists in creation order (index = TOptionsListId).
extern const std::array<TOptionsListInfo, OptionsListCount> OptionsLists;

inline const TOptionsListInfo& OptionsListInfo(TOptionsListId Id) {
    return OptionsLists[static_cast<int>(Id)];
}
