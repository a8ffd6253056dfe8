/*
 * Keeps a process-wide table from menu handles to item lists and implements the calls that build,
 * query, change and destroy menus. One mutex guards both the table and the handle counter. The
 * public calls that touch the table take it, and the helpers ending in _locked expect it to be
 * held already. Since std::mutex is not recursive, code holding it must not call back into those
 * public functions. Calls that address an item by position or command go through locate_locked,
 * which yields the owning menu and an index. Code that needs the items outside the lock takes a
 * copy through snapshot.
 */
#include "platform/win32/menu.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/win32/menu_detail.h"
#include "platform/win32/window_system.h"

using win32_menu_detail::item;

namespace {

struct menu_data {
    std::vector<item> items;
};

// Allocated once and never deleted, like the table below, so menu calls made while static objects
// are being destroyed still find both alive.
std::mutex& menus_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<uintptr_t, menu_data>& menus() {
    static auto* t = new std::map<uintptr_t, menu_data>;
    return *t;
}
// Guarded by menus_mutex. Handles advance by 4 (0x7000, 0x7004, ...) and a destroyed menu's number
// is not handed out again, so a stale handle doesn't come to name a newer menu.
uintptr_t next_menu = 0x7000;

// The flags an item stores. Addressing bits such as MF_BYPOSITION are masked off, so they never
// show up in GetMenuState.
constexpr UINT kItemFlags =
    MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_DEFAULT;

uintptr_t key_of(HMENU m) {
    return reinterpret_cast<uintptr_t>(m);
}

// The pointer is good only while the lock is held and the menu exists. Adding or erasing other
// menus doesn't move it, because std::map nodes stay in place.
menu_data* find_locked(HMENU m) {
    auto it = menus().find(key_of(m));
    return it == menus().end() ? nullptr : &it->second;
}

void fail(DWORD code) {
    win32_detail::set_last_error(code);
}

// True when `menu` is `target` or holds it through its sub-menus.
bool reaches_locked(HMENU menu, HMENU target, std::set<uintptr_t>& seen) {
    if (menu == target) return true;
    // A menu already visited is not walked again, so sub-menus shared by several items cost one
    // visit and the recursion ends.
    if (!seen.insert(key_of(menu)).second) return false;
    menu_data* d = find_locked(menu);
    if (!d) return false;
    for (const item& it : d->items)
        if (it.sub && reaches_locked(it.sub, target, seen)) return true;
    return false;
}

void destroy_locked(HMENU menu) {
    auto found = menus().find(key_of(menu));
    if (found == menus().end()) return;
    // The items are moved out and the entry erased before recursing: the recursion erases from the
    // same table, and a handle met a second time is then simply not found.
    std::vector<item> items = std::move(found->second.items);
    menus().erase(found);
    for (const item& it : items)
        if (it.sub) destroy_locked(it.sub);  // gone already when shared: nothing happens
}

// The menu and index of an item; by command the sub-menus are searched
// depth first.
bool locate_locked(HMENU menu, UINT which, UINT flags, menu_data** owner, size_t* index,
                   std::set<uintptr_t>& seen) {
    menu_data* d = find_locked(menu);
    if (!d || !seen.insert(key_of(menu)).second) return false;
    if (flags & MF_BYPOSITION) {
        // A position counts only the items of this menu; sub-menus are not entered.
        if (which >= d->items.size()) return false;
        *owner = d;
        *index = which;
        return true;
    }
    for (size_t i = 0; i < d->items.size(); ++i) {
        const item& it = d->items[i];
        // A popup item is searched, not compared, so a command lookup never returns the popup item
        // itself. Separators are passed over too, whatever their id.
        if (it.sub) {
            if (locate_locked(it.sub, which, flags, owner, index, seen)) return true;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == which) {
            *owner = d;
            *index = i;
            return true;
        }
    }
    return false;
}

bool locate_locked(HMENU menu, UINT which, UINT flags, menu_data** owner, size_t* index) {
    std::set<uintptr_t> seen;
    return locate_locked(menu, which, flags, owner, index, seen);
}

// A new item from the arguments of AppendMenuW/InsertMenuW; false when they
// are refused.
bool make_item_locked(HMENU parent, UINT flags, UINT_PTR id, const char16_t* text, item* out) {
    out->flags = flags & kItemFlags;
    if (flags & MF_SEPARATOR) {
        // A separator drops the other flags, the id and the text: MF_SEPARATOR | MF_GRAYED is
        // stored as MF_SEPARATOR alone.
        out->flags = MF_SEPARATOR;
        return true;
    }
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(id);
        std::set<uintptr_t> seen;
        if (!find_locked(sub) || reaches_locked(sub, parent, seen)) return false;
        out->sub = sub;
    }
    out->id = id;
    if (text) out->text = text;
    return true;
}

}  // namespace

namespace win32_menu_detail {

bool snapshot(HMENU menu, std::vector<item>* out) {
    std::lock_guard lock(menus_mutex());
    menu_data* d = find_locked(menu);
    if (!d) return false;
    *out = d->items;
    return true;
}

// Gives "Open" for "Open\tCtrl+O", and the whole text when there is no TAB. The view points into
// the item's own string, so the item must outlive it and keep its text unchanged.
std::u16string_view caption_of(const item& it) {
    std::u16string_view t(it.text);
    return t.substr(0, t.find(u'\t'));
}

std::u16string_view shortcut_of(const item& it) {
    std::u16string_view t(it.text);
    size_t tab = t.find(u'\t');
    return tab == std::u16string_view::npos ? std::u16string_view() : t.substr(tab + 1);
}

}  // namespace win32_menu_detail

HMENU CreatePopupMenu() {
    std::lock_guard lock(menus_mutex());
    uintptr_t h = next_menu;
    next_menu += 4;
    menus().emplace(h, menu_data{});
    return reinterpret_cast<HMENU>(h);
}

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard lock(menus_mutex());
    if (!find_locked(menu)) {
        fail(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    destroy_locked(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard lock(menus_mutex());
    return find_locked(menu) ? TRUE : FALSE;
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const char16_t* text) {
    // No lock here, since InsertMenuW takes it. The position lies past the end of the list, which
    // makes the insertion an append.
    return InsertMenuW(menu, 0xFFFFFFFF, flags | MF_BYPOSITION, id, text);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char16_t* text) {
    std::lock_guard lock(menus_mutex());
    menu_data* d = find_locked(menu);
    if (!d) {
        fail(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    item made;
    if (!make_item_locked(menu, flags, id, text, &made)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    menu_data* owner = d;
    size_t at = d->items.size();
    if (flags & MF_BYPOSITION) {
        if (position < d->items.size()) at = position;
    } else if (!locate_locked(menu, position, MF_BYCOMMAND, &owner, &at)) {
        owner = d;
        at = d->items.size();
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(made));
    return TRUE;
}

namespace {

BOOL remove_item(HMENU menu, UINT position, UINT flags, bool destroy_sub) {
    std::lock_guard lock(menus_mutex());
    menu_data* owner;
    size_t index;
    if (!locate_locked(menu, position, flags, &owner, &index)) {
        fail(find_locked(menu) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    // The handle is read before the erase, which destroys the item or shifts another into its
    // slot.
    HMENU sub = owner->items[index].sub;
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (sub && destroy_sub) destroy_locked(sub);
    return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return remove_item(menu, position, flags, true);
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return remove_item(menu, position, flags, false);
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard lock(menus_mutex());
    menu_data* d = find_locked(menu);
    return d ? static_cast<int>(d->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard lock(menus_mutex());
    menu_data* d = find_locked(menu);
    if (!d || position < 0 || size_t(position) >= d->items.size()) return 0xFFFFFFFF;
    const item& it = d->items[position];
    return it.sub ? 0xFFFFFFFF : static_cast<UINT>(it.id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard lock(menus_mutex());
    menu_data* d = find_locked(menu);
    if (!d || position < 0 || size_t(position) >= d->items.size()) return nullptr;
    return d->items[position].sub;
}

UINT GetMenuState(HMENU menu, UINT which, UINT flags) {
    std::lock_guard lock(menus_mutex());
    menu_data* owner;
    size_t index;
    if (!locate_locked(menu, which, flags, &owner, &index)) return 0xFFFFFFFF;
    const item& it = owner->items[index];
    UINT state = it.flags;
    if (it.sub) {
        menu_data* sub = find_locked(it.sub);
        // The count is capped at 255 to fit its eight bits. A popup item with no other flags and 3
        // sub-menu items gives 0x0310; a sub-menu destroyed separately counts as 0.
        state |= (sub ? std::min<UINT>(static_cast<UINT>(sub->items.size()), 0xFF) : 0) << 8;
    }
    return state;
}

int GetMenuStringW(HMENU menu, UINT which, char16_t* buffer, int size, UINT flags) {
    std::lock_guard lock(menus_mutex());
    menu_data* owner;
    size_t index;
    if (!locate_locked(menu, which, flags, &owner, &index)) return 0;
    const std::u16string& text = owner->items[index].text;
    if (!buffer) return static_cast<int>(text.size());
    // Without this check, size 0 would make size - 1 wrap to a huge length in the cast. For "Open"
    // and size 3, "Op" and the zero are written and 2 is returned.
    if (size <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT which, UINT check) {
    std::lock_guard lock(menus_mutex());
    menu_data* owner;
    size_t index;
    // The one argument carries both the addressing mode (MF_BYPOSITION) and the new check state.
    if (!locate_locked(menu, which, check, &owner, &index)) return 0xFFFFFFFF;
    item& it = owner->items[index];
    DWORD was = it.flags & MF_CHECKED;
    it.flags = (it.flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return was;
}

BOOL EnableMenuItem(HMENU menu, UINT which, UINT enable) {
    std::lock_guard lock(menus_mutex());
    menu_data* owner;
    size_t index;
    if (!locate_locked(menu, which, enable, &owner, &index)) return -1;
    item& it = owner->items[index];
    BOOL was = static_cast<BOOL>(it.flags & (MF_GRAYED | MF_DISABLED));
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return was;
}

namespace win32_menu {

std::u16string strip_access_marks(std::u16string_view caption, int* access) {
    std::u16string out;
    if (access) *access = -1;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            if (i + 1 >= caption.size()) break;  // a trailing mark stands for nothing
            ++i;
            // Only the first marked character becomes the access key. "Save &As" gives "Save As"
            // with access 5, the length of the output before the 'A' is added.
            if (caption[i] != u'&' && access && *access < 0) *access = static_cast<int>(out.size());
        }
        out += caption[i];
    }
    return out;
}

}  // namespace win32_menu
