// Pop-up bars filled from the Win32 menus of the window layer.
#include "platform/toolkit/command_bar.h"

#include "platform/win32/menu.h"

namespace {

void read_menu(HMENU menu, int depth, std::vector<XTPMenuItem>& out) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        UINT flags = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        if (flags == 0xFFFFFFFFu) continue;
        XTPMenuItem item;
        // A pop-up item's state carries its sub-menu's item count in bits
        // 8-15, so its other flags are read from the low byte only.
        bool popup = (flags & MF_POPUP) != 0;
        if (popup) flags &= 0xFF;
        if (!popup && (flags & MF_SEPARATOR)) {
            out.push_back(item);  // id 0 without children: a separator
            continue;
        }
        int len = GetMenuStringW(menu, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
        if (len > 0) {
            item.caption.resize(static_cast<size_t>(len) + 1);
            int got = GetMenuStringW(menu, static_cast<UINT>(i), item.caption.data(), len + 1,
                                     MF_BYPOSITION);
            item.caption.resize(static_cast<size_t>(got > 0 ? got : 0));
        }
        item.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
        item.checked = (flags & MF_CHECKED) != 0;
        if (popup) {
            HMENU sub = GetSubMenu(menu, i);
            if (!sub || depth >= CXTPPopupBar::kMaxMenuDepth) continue;
            read_menu(sub, depth + 1, item.children);
            // An empty sub-menu still opens (as an empty pop-up).
            if (item.children.empty()) item.children.push_back(XTPMenuItem{});
        } else {
            item.id = static_cast<int>(GetMenuItemID(menu, i));
        }
        out.push_back(std::move(item));
    }
}

}  // namespace

std::vector<XTPMenuItem> CXTPPopupBar::MenuTemplate(HMENU menu) {
    std::vector<XTPMenuItem> out;
    if (IsMenu(menu)) read_menu(menu, 0, out);
    return out;
}

bool CXTPPopupBar::LoadMenu(HMENU menu) {
    bool known = IsMenu(menu);
    LoadMenu(MenuTemplate(menu));
    return known;
}
