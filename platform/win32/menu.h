// Popup menus with the Win32 names: built item by item (CreatePopupMenu,
// AppendMenuW), shown and tracked in a modal loop (TrackPopupMenuEx).
//
// A menu is a list of items: strings with an id, separators, and popup items
// that open a sub-menu.  A string item may carry a TAB followed by the text
// of its shortcut, shown right-aligned in a column of its own; '&' marks the
// access key of an item (shown underlined) and "&&" is a plain '&'.  Handles
// are numbers looked up on every call, so a destroyed menu is simply
// unknown.  A sub-menu belongs to the item that holds it and goes with it
// (DestroyMenu, DeleteMenu); a menu can never hold itself, directly or
// through its sub-menus.
//
// Tracking shows each open level as a top-level popup window (class
// "#32768") that never takes the activation, drawn through the menu painter
// (set_menu_painter: the theme paints menus by installing its own; the plain
// one is used until then).  The tracking loop takes the calling thread's
// keyboard and mouse input until the menu ends:
//   Up, Down, Home, End   move the highlight (separators are skipped)
//   Right, Enter          open the highlighted sub-menu
//   Left, Escape          close the innermost sub-menu (Escape on the first
//                         level ends the menu); Alt and F10 end it at once
//   Enter                 chooses the highlighted item when it is enabled
//   a letter              the item whose access key it is (case ignored):
//                         chosen when it is the only one, else highlighted
//                         in turn
//   the mouse             highlights what it is over, opens sub-menus, and a
//                         button released over an enabled item chooses it
//                         (the right button only with TPM_RIGHTBUTTON); a
//                         button pressed outside every level ends the menu
// Other messages are dispatched as usual.  Unless TPM_NONOTIFY is given, the
// owner window gets WM_ENTERMENULOOP, WM_INITMENUPOPUP before each level
// opens, WM_MENUSELECT, WM_ENTERIDLE (MSGF_MENU, the innermost level's
// window) each time the queue has become empty, and WM_EXITMENULOOP.
// WM_QUIT ends the menu and is posted again; so does the end of the owner
// window.  One menu at a time is tracked per thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/gdi.h"
#include "platform/win32/window_types.h"

// item flags
constexpr UINT MF_STRING = 0x0000, MF_ENABLED = 0x0000, MF_GRAYED = 0x0001, MF_DISABLED = 0x0002,
               MF_UNCHECKED = 0x0000, MF_CHECKED = 0x0008, MF_POPUP = 0x0010, MF_HILITE = 0x0080,
               MF_BYCOMMAND = 0x0000, MF_BYPOSITION = 0x0400, MF_SEPARATOR = 0x0800,
               MF_DEFAULT = 0x1000;
// TrackPopupMenu flags
constexpr UINT TPM_LEFTBUTTON = 0x0000, TPM_RIGHTBUTTON = 0x0002, TPM_LEFTALIGN = 0x0000,
               TPM_CENTERALIGN = 0x0004, TPM_RIGHTALIGN = 0x0008, TPM_TOPALIGN = 0x0000,
               TPM_VCENTERALIGN = 0x0010, TPM_BOTTOMALIGN = 0x0020, TPM_HORIZONTAL = 0x0000,
               TPM_VERTICAL = 0x0040, TPM_NONOTIFY = 0x0080, TPM_RETURNCMD = 0x0100;
constexpr WPARAM MSGF_MENU = 2;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401, ERROR_POPUP_ALREADY_ACTIVE = 1446;

struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;  // screen coordinates the menu keeps clear of
};

HMENU CreatePopupMenu();
// Destroys the menu and its sub-menus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// flags: MF_STRING, MF_SEPARATOR or MF_POPUP (id is then the sub-menu's
// handle), with MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_DEFAULT.  A popup item
// whose sub-menu is unknown, or would hold its own parent, is refused.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, const char16_t* text);
// Inserts before the item at `position` (MF_BYPOSITION; past the end
// appends) or before the item with that command id.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char16_t* text);
// Removes an item: DeleteMenu destroys its sub-menu, RemoveMenu leaves it
// to the caller.  By command, the sub-menus are searched too.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);

int GetMenuItemCount(HMENU menu);              // -1 for an unknown menu
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a popup item or none
HMENU GetSubMenu(HMENU menu, int position);    // null when the item has none
// The flags of the item (a popup item: its sub-menu's item count in bits
// 8-15); 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text with its marks and shortcut; the length copied (without
// the terminating zero), or the whole length when buffer is null.
int GetMenuStringW(HMENU menu, UINT item, char16_t* buffer, int size, UINT flags);
// The previous check state (MF_CHECKED or MF_UNCHECKED), or 0xFFFFFFFF.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);

// Shows the menu with the corner given by the alignment flags at (x, y)
// (screen coordinates), kept on the screen and, with params, clear of
// rcExclude, and tracks it.  With TPM_RETURNCMD the chosen id, 0 when
// nothing was chosen; without it the choice is posted to hwnd as
// WM_COMMAND and the result is TRUE.  FALSE (0) with the last error set for
// an unknown menu or window, a menu without items (ERROR_INVALID_PARAMETER),
// or while another menu is tracked.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, const TPMPARAMS* params);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND hwnd,
                    const RECT* ignored);
// Ends the calling thread's tracked menu (nothing chosen).
BOOL EndMenu();
// The screen rectangle of the item at `position` of a level of the menu
// that the calling thread tracks now (the level's menu is `menu`); FALSE
// when that menu is not open.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* rect);

namespace win32_menu {

// One item as the painter sees it.
struct item_view {
    std::u16string_view caption;   // with its '&' marks
    std::u16string_view shortcut;  // the text after the TAB, may be empty
    UINT flags = 0;                // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR,
                                   // MF_DEFAULT
    bool highlighted = false;
};

struct item_size {
    int caption = 0;   // width of the caption text
    int shortcut = 0;  // width of the shortcut text
    int height = 0;
};

// The fixed parts of a level's layout, in pixels.
struct metrics {
    int border = 2;         // around the items
    int check_column = 22;  // left of the captions
    int shortcut_gap = 24;  // between the captions and the shortcuts
    int arrow_column = 18;  // right of everything (the sub-menu arrow)
};

// Draws the menus.  Calls come from the tracking thread; the DC is that of
// the level's window (measuring: a memory DC) with nothing selected.
class menu_painter {
public:
    virtual ~menu_painter() = default;
    virtual metrics layout_metrics() = 0;
    virtual item_size measure_item(HDC dc, const item_view& item) = 0;
    virtual void draw_frame(HDC dc, const RECT& client) = 0;
    // shortcut_x: where the shortcut column starts (client coordinates).
    virtual void draw_item(HDC dc, const item_view& item, const RECT& rect, int shortcut_x) = 0;
};

// The painter of every menu tracked from now on; null restores the plain one.
void set_menu_painter(std::shared_ptr<menu_painter> painter);
// The painter of the menus the calling thread tracks from now on (a window's
// thread draws its menus in its window's theme), before the process's one;
// null gives the thread the process's painter again.
void set_thread_menu_painter(std::shared_ptr<menu_painter> painter);
std::shared_ptr<menu_painter> current_menu_painter();
std::shared_ptr<menu_painter> plain_menu_painter();

// The caption without its marks ("&&" becomes '&'); *access the index in
// the result of the access key, -1 when there is none.
std::u16string strip_access_marks(std::u16string_view caption, int* access = nullptr);

}  // namespace win32_menu
