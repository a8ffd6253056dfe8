// Internal state of the menu functions, shared by their source files.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/menu.h"

namespace win32_menu_detail {

struct item {
    UINT flags = 0;  // MF_* without MF_BYPOSITION
    UINT_PTR id = 0;
    std::u16string text;
    HMENU sub = nullptr;  // MF_POPUP items
};

// A copy of the menu's items; false for an unknown menu.
bool snapshot(HMENU menu, std::vector<item>* out);

// The caption (before the first TAB) and the shortcut (after it).
std::u16string_view caption_of(const item& it);
std::u16string_view shortcut_of(const item& it);

inline bool selectable(const item& it) {
    return !(it.flags & MF_SEPARATOR);
}
inline bool enabled(const item& it) {
    return !(it.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

}  // namespace win32_menu_detail
