// CXTPTreeView: a tree of text items in a child window, in the manner of the
// Win32 tree-view control: items with children, expanding and collapsing
// (buttons, double clicks, the keyboard), one selected item, connector
// lines, bold items, check boxes as an option (TVS_CHECKBOXES), a vertical
// and an optional horizontal scroll bar drawn in the client area (windows
// have no non-client area here), the mouse wheel, and the redraw switch
// (WM_SETREDRAW).
//
// Items are handles (HTREEITEM); null stands for the root, which every top
// item has as parent.  A handle stays valid until its item is deleted.
// Each item carries one program value (its item data).
//
// The tree tells its owner what happens with WM_NOTIFY to its parent window
// (NM_CLICK, NM_DBLCLK, NM_RETURN, NM_SETFOCUS, NM_KILLFOCUS, NM_CUSTOMDRAW,
// TVN_SELCHANGED, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED, TVN_KEYDOWN,
// TVN_ITEMCHANGED for a check box).  Every notification passes through
// OnNotify first, which a derived class overrides to handle its own (as
// reflected notifications); its messages pass through WindowProc, which it
// may override, calling DefaultProc for the tree's own handling.
//
// Expanding and collapsing by the user (button, double click, keys) asks
// TVN_ITEMEXPANDING first, which may refuse; Expand called by the program
// asks nothing.  A non-zero answer to TVN_KEYDOWN keeps the key from the
// tree; a non-zero answer to NM_DBLCLK keeps the double click from toggling
// the item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/toolkit/image_list.h"
#include "platform/win32/window_types.h"

struct CXTPTreeItem;
using HTREEITEM = CXTPTreeItem*;

// Insertion places (the "after" argument of InsertItem).
inline HTREEITEM const TVI_ROOT = nullptr;
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE));

// Styles.
constexpr DWORD TVS_HASBUTTONS = 0x0001, TVS_HASLINES = 0x0002, TVS_LINESATROOT = 0x0004,
                TVS_SHOWSELALWAYS = 0x0020, TVS_CHECKBOXES = 0x0100, TVS_NOHSCROLL = 0x8000;
// Item states; the state image (check boxes: 1 clear, 2 checked) is in bits 12-15.
constexpr UINT TVIS_SELECTED = 0x0002, TVIS_BOLD = 0x0010, TVIS_EXPANDED = 0x0020,
               TVIS_EXPANDEDONCE = 0x0040, TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) {
    return i << 12;
}
// Expand actions.
constexpr UINT TVE_COLLAPSE = 0x0001, TVE_EXPAND = 0x0002, TVE_TOGGLE = 0x0003;
// Select.
constexpr UINT TVGN_CARET = 0x0009, TVGN_FIRSTVISIBLE = 0x0005;
// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001, TVHT_ONITEMICON = 0x0002, TVHT_ONITEMLABEL = 0x0004,
               TVHT_ONITEMINDENT = 0x0008, TVHT_ONITEMBUTTON = 0x0010, TVHT_ONITEMRIGHT = 0x0020,
               TVHT_ONITEMSTATEICON = 0x0040,
               TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
// Notification codes.
constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3),
               NM_RETURN = static_cast<UINT>(-4), NM_SETFOCUS = static_cast<UINT>(-7),
               NM_KILLFOCUS = static_cast<UINT>(-8), NM_CUSTOMDRAW = static_cast<UINT>(-12),
               TVN_KEYDOWN = static_cast<UINT>(-412), TVN_SELCHANGED = static_cast<UINT>(-451),
               TVN_ITEMEXPANDING = static_cast<UINT>(-454),
               TVN_ITEMEXPANDED = static_cast<UINT>(-455),
               TVN_ITEMCHANGED = static_cast<UINT>(-496);
// Custom draw stages and answers.
constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT,
                CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4,
                  CDRF_NOTIFYPOSTPAINT = 0x10, CDRF_NOTIFYITEMDRAW = 0x20;
// Item states of a custom draw.
constexpr UINT CDIS_SELECTED = 0x1, CDIS_FOCUS = 0x10;

// TVN_SELCHANGED, TVN_ITEMEXPANDING, TVN_ITEMEXPANDED.
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT
        action;  // expand action, or how the selection changed (0 by program, 1 by mouse, 2 by key)
    HTREEITEM itemOld;
    HTREEITEM itemNew;
    POINT ptDrag;
};
struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
// TVN_ITEMCHANGED of a check box.
struct NMTVITEMCHANGE {
    NMHDR hdr;
    UINT uChanged;
    HTREEITEM hItem;
    UINT uStateNew;
    UINT uStateOld;
    LPARAM lParam;  // the item data
};
struct NMTVCUSTOMDRAW {
    NMHDR hdr;
    DWORD dwDrawStage;
    HDC hdc;
    RECT rc;               // the item's row (the client area at CDDS_PREPAINT)
    DWORD_PTR dwItemSpec;  // the item (HTREEITEM)
    UINT uItemState;
    LPARAM lItemlParam;  // its item data
    COLORREF clrText;
    COLORREF clrTextBk;
    int iLevel;
};

class CXTPTreeView {
public:
    CXTPTreeView();
    virtual ~CXTPTreeView();
    CXTPTreeView(const CXTPTreeView&) = delete;
    CXTPTreeView& operator=(const CXTPTreeView&) = delete;

    // Creates the window (style: WS_CHILD and the others, WS_VSCROLL,
    // WS_HSCROLL and the TVS_ styles) in parent with a control id.
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id, DWORD ex_style = 0);
    void DestroyWindow();
    HWND GetSafeHwnd() const { return hwnd_; }
    DWORD GetStyle() const { return style_; }

    // ---- items ---------------------------------------------------------------------
    // A new item under parent (null: the root) after `after` (TVI_FIRST,
    // TVI_LAST or a child of parent); null when parent or after is not one.
    HTREEITEM InsertItem(const std::u16string& text, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    // Removes an item with its descendants (null: every item).
    bool DeleteItem(HTREEITEM item);
    bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    size_t GetCount() const { return count_; }
    std::u16string GetItemText(HTREEITEM item) const;
    bool SetItemText(HTREEITEM item, const std::u16string& text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    bool SetItemData(HTREEITEM item, DWORD_PTR data);
    // The states of mask (TVIS_*) of the item.
    UINT GetItemState(HTREEITEM item, UINT mask) const;
    bool SetItemState(HTREEITEM item, UINT state, UINT mask);
    bool ItemHasChildren(HTREEITEM item) const;
    // The item's depth: 0 for top items.
    int GetItemLevel(HTREEITEM item) const;

    HTREEITEM GetRootItem() const { return GetChildItem(TVI_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const;  // the first child
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;  // null for top items
    // The next item in depth-first order (null after the last).
    HTREEITEM GetNextItemInTree(HTREEITEM item) const;
    // The first item below parent (depth first) whose item data equals
    // data; only parent's children unless recursive.
    HTREEITEM FindItemByData(DWORD_PTR data, HTREEITEM parent = TVI_ROOT,
                             bool recursive = true) const;

    // ---- item pictures -----------------------------------------------------------------
    // The image list of the items' pictures (null: none; not owned).  Each
    // item shows its image (its selected image while it is selected) between
    // its check box and its text; an index the list does not hold leaves the
    // place empty.
    void SetImageList(HIMAGELIST list);
    HIMAGELIST GetImageList() const { return images_; }
    bool SetItemImage(HTREEITEM item, int image, int selected_image);
    bool GetItemImage(HTREEITEM item, int* image, int* selected_image) const;
    // The picture's rectangle of a shown item (client coordinates); false
    // without an image list or when the item is not shown.
    bool GetItemImageRect(HTREEITEM item, RECT* rect) const;

    // ---- check boxes (TVS_CHECKBOXES) -----------------------------------------------
    bool GetCheck(HTREEITEM item) const;
    bool SetCheck(HTREEITEM item, bool check);

    // ---- expanding, selection, scrolling -------------------------------------------
    // Expands, collapses or toggles an item with children; false without
    // children.  No TVN_ITEMEXPANDING is asked.
    bool Expand(HTREEITEM item, UINT action);
    HTREEITEM GetSelectedItem() const { return selected_; }
    // TVGN_CARET: selects the item (null: none), expands its ancestors and
    // scrolls it into view; TVGN_FIRSTVISIBLE scrolls it to the top.
    bool Select(HTREEITEM item, UINT code);
    bool SelectItem(HTREEITEM item) { return Select(item, TVGN_CARET); }
    // Expands the ancestors and scrolls the item into view.
    bool EnsureVisible(HTREEITEM item);
    HTREEITEM GetFirstVisibleItem() const;
    // The rows the client area shows in full.
    int GetVisibleCount() const;
    // The items shown (their ancestors expanded), top to bottom.
    std::vector<HTREEITEM> GetShownItems() const;
    int GetScrollRow() const { return top_row_; }
    int GetScrollX() const { return scroll_x_; }

    // ---- geometry ------------------------------------------------------------------
    int GetItemHeight() const;
    UINT GetIndent() const { return kIndent; }
    // The item's row (or its text with text_only) in client coordinates;
    // false when the item is not shown in the client area's rows.
    bool GetItemRect(HTREEITEM item, RECT* rect, bool text_only) const;
    HTREEITEM HitTest(POINT client, UINT* flags = nullptr) const;
    // The client area without the scroll bars.
    RECT GetViewRect() const;
    bool HasVScrollBar() const;
    bool HasHScrollBar() const;

    // The font of the items (null: Tahoma of 8 points); not owned.
    void SetFont(HFONT font);
    HFONT GetFont() const;
    // WM_SETREDRAW.
    void SetRedraw(bool on);

    // The window procedure's entry (internal).
    static LRESULT proc(HWND h, UINT m, WPARAM w, LPARAM l);

protected:
    // The tree's messages; DefaultProc is the tree's own handling.
    virtual LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam);
    LRESULT DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam);
    // A notification before it goes to the parent; true when the tree
    // handled it itself (result is then the answer).
    virtual bool OnNotify(NMHDR* hdr, LRESULT* result) {
        (void)hdr;
        (void)result;
        return false;
    }
    // Sends a notification (OnNotify, then the parent); the answer.
    LRESULT Notify(NMHDR* hdr);

private:
    static constexpr int kIndent = 19;
    static constexpr int kCheckSize = 13;
    static constexpr int kWheelRows = 3;

    LRESULT handle(UINT msg, WPARAM wparam, LPARAM lparam);
    void paint(HDC dc);
    void paint_item(HDC dc, HTREEITEM item, int row, int level, LRESULT item_flags);
    void paint_scroll_bars(HDC dc);
    bool scroll_bar_press(POINT p);
    void on_lbutton_down(POINT p);
    void on_lbutton_up(POINT p);
    void on_lbutton_dblclk(POINT p);
    void on_mouse_move(POINT p);
    void on_key(UINT vk);
    void select_by_user(HTREEITEM item, UINT how);
    bool user_expand(HTREEITEM item, UINT action);
    void toggle_check(HTREEITEM item);
    void scroll_to_row(int row);
    void scroll_to_x(int x);
    int content_width() const;
    int text_width(HTREEITEM item) const;
    int text_left(int level) const;
    const std::vector<std::pair<HTREEITEM, int>>& rows() const;  // item, level
    int row_of(HTREEITEM item) const;
    void changed();  // the shown rows changed
    void invalidate();
    void notify_simple(UINT code);
    HFONT bold_font() const;
    bool is_item(HTREEITEM item) const;
    void free_children(CXTPTreeItem* node);

    HWND hwnd_ = nullptr;
    DWORD style_ = 0;
    UINT id_ = 0;
    std::unique_ptr<CXTPTreeItem> root_;
    std::unordered_set<const CXTPTreeItem*> live_;
    size_t count_ = 0;
    HTREEITEM selected_ = nullptr;
    HTREEITEM pressed_ = nullptr;
    int top_row_ = 0;
    int scroll_x_ = 0;
    bool redraw_ = true;
    bool has_focus_ = false;
    HFONT font_ = nullptr;
    HIMAGELIST images_ = nullptr;
    int image_room_ = 0;
    // The pictures' width and the room after them (0 without a list).
    int image_room() const;
    mutable HFONT bold_ = nullptr;
    mutable HFONT bold_of_ = nullptr;
    mutable bool rows_dirty_ = true;
    mutable std::vector<std::pair<HTREEITEM, int>> rows_;
    mutable int width_cache_ = -1;
    unsigned font_generation_ = 0;  // counts SetFont, for the items' measured widths
    // A thumb being dragged: 1 vertical, 2 horizontal.
    int dragging_ = 0;
    int drag_from_ = 0, drag_start_ = 0;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
