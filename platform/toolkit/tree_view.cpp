/*
 * Runs a tree control that draws its own rows and scroll bars inside its client area. Items hang
 * in a linked tree under a hidden root, and rows() flattens the expanded part into a cached list
 * that gives painting, hit testing and scrolling their row numbers. Edits that alter the shown
 * rows call changed(), which marks that list and the content width stale until the next reader
 * rebuilds them. User actions pass through Notify, first to OnNotify and then to the parent as
 * WM_NOTIFY. Such a handler may delete items or the control itself; life_ and is_item tell whether
 * they outlived the call.
 */
#include "platform/toolkit/tree_view.h"

#include <algorithm>

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

// A node of the tree. Siblings form a doubly linked list whose ends are the parent's first and
// last; both are null for a node without children. Nodes are allocated in InsertItem and deleted
// by free_children or DeleteItem.
struct CXTPTreeItem {
    std::u16string text;
    DWORD_PTR data = 0;
    // TVIS_ bits: expanded, bold and, in the state image bits, the check box. Being selected is
    // not stored here; GetItemState adds it from selected_.
    UINT state = 0;
    int image = 0, selected_image = 0;
    CXTPTreeItem* parent = nullptr;
    CXTPTreeItem* first = nullptr;
    CXTPTreeItem* last = nullptr;
    CXTPTreeItem* next = nullptr;
    CXTPTreeItem* prev = nullptr;
    // The text's measured width and what it was measured with (the font
    // generation and the bold state); -1 until measured.
    int width = -1;
    unsigned width_key = 0;
};

namespace {

constexpr const char16_t* kClassName = u"Norv_TreeView";

// The atom is kept after the first success. A failed registration leaves it 0, so the next call
// tries again, and Create refuses to go on.
ATOM register_class() {
    static ATOM atom = 0;
    if (atom) return atom;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without this style the window would get a second WM_LBUTTONDOWN in place of
    // WM_LBUTTONDBLCLK, and on_lbutton_dblclk would not run.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &CXTPTreeView::proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.lpszClassName = kClassName;
    atom = RegisterClassExW(&wc);
    return atom;
}

void fill(HDC dc, const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// LineTo leaves out its end point, which is why callers pass an end one past the last pixel they
// want.
void line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// The parts of a scroll bar along its length.
struct bar_parts {
    int start = 0, end = 0;              // the arrows' inner edges
    int thumb_start = 0, thumb_end = 0;  // the thumb
    bool enabled = false;
};

// Painting, pressing and dragging share this layout, so the drawn parts are the ones that react.
// With length 200, breadth 17, total 100, page 20 and pos 40, the arrows take 17 each and the
// track is 166. The thumb is 166 * 20 / 100 = 33 long, its offset is 133 * 40 / 80 = 66, and it
// covers 83 to 116. At pos 80 the offset is 133 and the thumb ends at 183, the inner edge of the
// far arrow.
bar_parts bar_layout(int length, int breadth, int total, int page, int pos) {
    bar_parts p;
    // On a short bar the two arrows share the length: length 20 with breadth 17 gives arrows of 10
    // and no track, so the bar is disabled.
    int arrow = std::min(breadth, length / 2);
    p.start = arrow;
    p.end = length - arrow;
    int track = p.end - p.start;
    // Content that fits leaves the bar disabled with an empty thumb. Past this test total is
    // greater than page, so for a page of at least 1 the division by total is defined.
    if (total <= page || track <= 0) return p;
    p.enabled = true;
    // The thumb keeps 8 pixels to grab, or the whole track if that is shorter; 10000 rows with a
    // page of 10 would otherwise give a thumb of 0 on a track of 166. The products are taken in 64
    // bits, as pixels times rows can exceed an int.
    int thumb = std::max(std::min(8, track), static_cast<int>(int64_t(track) * page / total));
    int range = total - page;
    int off = range > 0 ? static_cast<int>(int64_t(track - thumb) * pos / range) : 0;
    p.thumb_start = p.start + off;
    p.thumb_end = p.thumb_start + thumb;
    return p;
}

void draw_arrow(HDC dc, const RECT& r, int dir, COLORREF c) {
    // dir: 0 up, 1 down, 2 left, 3 right.
    int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old = SelectObject(dc, pen);
    // Four strokes of 1, 3, 5 and 7 pixels build the triangle from its tip to its base.
    for (int i = 0; i < 4; ++i) {
        switch (dir) {
            case 0:
                line(dc, cx - i, cy - 2 + i, cx + i + 1, cy - 2 + i);
                break;
            case 1:
                line(dc, cx - i, cy + 1 - i, cx + i + 1, cy + 1 - i);
                break;
            case 2:
                line(dc, cx - 2 + i, cy - i, cx - 2 + i, cy + i + 1);
                break;
            default:
                line(dc, cx + 1 - i, cy - i, cx + 1 - i, cy + i + 1);
                break;
        }
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

}  // namespace

// The root is a node that is not shown and stands for the null parent. It is not in live_, so
// is_item refuses it as a handle, and its expanded state lets the top-level items count as shown.
CXTPTreeView::CXTPTreeView() : root_(std::make_unique<CXTPTreeItem>()) {
    root_->state = TVIS_EXPANDED;
}

CXTPTreeView::~CXTPTreeView() {
    if (hwnd_ && IsWindow(hwnd_)) {
        // The window loses its pointer before it is destroyed, so the messages sent during
        // destruction get default handling and do not reach an object that is being taken down.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    free_children(root_.get());
    // The bold font is made here and so is deleted here; font_ and images_ are left alone, as they
    // belong to the caller.
    if (bold_) DeleteObject(bold_);
}

// One object has one window at a time: a second call fails until the first window is gone. The
// items do not depend on the window and may be inserted before it exists.
bool CXTPTreeView::Create(DWORD style, const RECT& r, HWND parent, UINT id, DWORD ex_style) {
    if (hwnd_ || !register_class()) return false;
    // Style and id are stored before the window is made, because messages sent during creation
    // already read them.
    style_ = style;
    id_ = id;
    HWND h = CreateWindowExW(ex_style, kClassName, u"", style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent,
                             reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, this);
    return h != nullptr;
}

void CXTPTreeView::DestroyWindow() {
    if (hwnd_ && IsWindow(hwnd_)) ::DestroyWindow(hwnd_);
    hwnd_ = nullptr;
}

LRESULT CXTPTreeView::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(l);
        auto* self = static_cast<CXTPTreeView*>(cs->lpCreateParams);
        // hwnd_ is set here and not from the result of CreateWindowExW, since the handlers need it
        // for messages that arrive before that call returns.
        self->hwnd_ = h;
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<CXTPTreeView*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, m, w, l);
    // The last message of the window cuts both links, so later calls see a tree without a window
    // and Create can be used again. It does not pass through WindowProc.
    if (m == WM_NCDESTROY) {
        SetWindowLongPtrW(h, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(h, m, w, l);
    }
    return self->WindowProc(m, w, l);
}

LRESULT CXTPTreeView::WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefaultProc(msg, wparam, lparam);
}

LRESULT CXTPTreeView::DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    return handle(msg, wparam, lparam);
}

LRESULT CXTPTreeView::handle(UINT msg, WPARAM wparam, LPARAM lparam) {
    const POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (msg) {
        case WM_ERASEBKGND:
            // Reports the background as erased: paint fills the whole client area itself, and an
            // erase before it would flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC target = BeginPaint(hwnd_, &ps);
            if (!target) return 0;
            RECT c;
            GetClientRect(hwnd_, &c);
            if (c.right > 0 && c.bottom > 0) {
                // Drawn into a buffer first: no flicker while scrolling.
                HDC mem = CreateCompatibleDC(target);
                HBITMAP bmp = CreateCompatibleBitmap(target, c.right, c.bottom);
                HGDIOBJ old = SelectObject(mem, bmp);
                paint(mem);
                BitBlt(target, 0, 0, c.right, c.bottom, mem, 0, 0, SRCCOPY);
                // The bitmap has to leave the DC before it is deleted, as GDI does not delete a
                // bitmap that is still selected.
                SelectObject(mem, old);
                DeleteObject(bmp);
                DeleteDC(mem);
            }
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wparam));
            return 0;
        case WM_SIZE:
            // A larger window shows more rows, so the old offsets may lie past the new limits.
            // Scrolling to the present position clamps it again.
            changed();
            scroll_to_row(top_row_);
            scroll_to_x(scroll_x_);
            invalidate();
            return 0;
        case WM_SETREDRAW:
            // While redraw is off invalidate() does nothing, so those repaints are lost; turning
            // it on repaints the whole window to make up for them.
            redraw_ = wparam != 0;
            if (redraw_) invalidate();
            return 0;
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wparam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetFont());
        case WM_SETFOCUS:
            // The selection's colors and the focus frame depend on has_focus_, hence the repaint
            // on both focus changes.
            has_focus_ = true;
            invalidate();
            notify_simple(NM_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            has_focus_ = false;
            invalidate();
            notify_simple(NM_KILLFOCUS);
            return 0;
        case WM_LBUTTONDOWN:
            on_lbutton_down(pt);
            return 0;
        case WM_LBUTTONUP:
            on_lbutton_up(pt);
            return 0;
        case WM_LBUTTONDBLCLK:
            on_lbutton_dblclk(pt);
            return 0;
        case WM_MOUSEMOVE:
            on_mouse_move(pt);
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture ends a thumb drag; without this, later mouse moves would go on
            // scrolling with no button held.
            dragging_ = 0;
            return 0;
        case WM_MOUSEWHEEL: {
            // A delta of 240 gives 2 steps. A fine wheel that sends 40 would divide to 0, so it
            // still counts as one step in its direction. Positive steps move towards the first
            // row.
            int steps = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
            if (steps == 0) steps = GET_WHEEL_DELTA_WPARAM(wparam) > 0 ? 1 : -1;
            scroll_to_row(top_row_ - steps * kWheelRows);
            return 0;
        }
        case WM_KEYDOWN:
            on_key(static_cast<UINT>(wparam));
            return 0;
        case WM_NCHITTEST:
            // The scroll bars are painted in the client area, so the whole window has to count as
            // client for presses on them to arrive as client mouse messages.
            return HTCLIENT;
        default:
            return DefWindowProcW(hwnd_, msg, wparam, lparam);
    }
}

// ---- items ---------------------------------------------------------------------------

bool CXTPTreeView::is_item(HTREEITEM item) const {
    // A handle of a deleted item (or no handle at all) is refused.
    return item && live_.count(item) != 0;
}

// Adds an item as a child of parent, or at the top level for null. A null after means last; any
// other sibling has to be a child of that same parent, or nothing is inserted and null comes back.
HTREEITEM CXTPTreeView::InsertItem(const std::u16string& text, HTREEITEM parent, HTREEITEM after) {
    CXTPTreeItem* p = parent ? parent : root_.get();
    if (parent && !is_item(parent)) return nullptr;
    if (!after) after = TVI_LAST;
    // TVI_FIRST and TVI_LAST are marker values and not nodes, so they are sorted out before after
    // is read.
    if (after != TVI_FIRST && after != TVI_LAST && (!is_item(after) || after->parent != p))
        return nullptr;
    auto* n = new CXTPTreeItem;
    n->text = text;
    n->parent = p;
    // State image 1 is the empty box. An item inserted without TVS_CHECKBOXES keeps image 0, for
    // which no box is drawn.
    if (style_ & TVS_CHECKBOXES) n->state |= INDEXTOSTATEIMAGEMASK(1);
    if (after == TVI_FIRST) {
        n->next = p->first;
        if (p->first) p->first->prev = n;
        p->first = n;
        if (!p->last) p->last = n;
    } else if (after == TVI_LAST || after == p->last) {
        n->prev = p->last;
        if (p->last) p->last->next = n;
        p->last = n;
        if (!p->first) p->first = n;
    } else {
        // The append branch has taken the case of the last sibling, so after->next is not null
        // here.
        n->prev = after;
        n->next = after->next;
        after->next->prev = n;
        after->next = n;
    }
    live_.insert(n);
    ++count_;
    // Children of a collapsed item add no rows, so the row cache stays good and at most the
    // parent's button has to be drawn.
    if (p == root_.get() || (p->state & TVIS_EXPANDED))
        changed();
    else if (redraw_ && row_of(p) >= 0)
        invalidate();  // its button appears (with the redraw off the search
                       // is skipped: filling a large tree stays linear)
    return n;
}

// Deletes everything below node but not node itself, which ends up without children. The caller
// must clear selected_ beforehand if it lies in this subtree.
void CXTPTreeView::free_children(CXTPTreeItem* node) {
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<CXTPTreeItem*> stack;
    for (CXTPTreeItem* c = node->first; c; c = c->next) stack.push_back(c);
    node->first = node->last = nullptr;
    while (!stack.empty()) {
        CXTPTreeItem* n = stack.back();
        stack.pop_back();
        // The children are put on the stack before the node goes, because its links are the way to
        // reach them.
        for (CXTPTreeItem* c = n->first; c; c = c->next) stack.push_back(c);
        live_.erase(n);
        delete n;
        --count_;
    }
}

// Deletes an item with its subtree, or all items for null. No notification is sent, not even when
// the selection is lost.
bool CXTPTreeView::DeleteItem(HTREEITEM item) {
    CXTPTreeItem* n = item ? item : root_.get();
    if (item && !is_item(item)) return false;
    // The selection goes when it is the item or below it.
    for (HTREEITEM s = selected_; s; s = s->parent)
        if (s == n) {
            selected_ = nullptr;
            break;
        }
    // The pressed item may be among the deleted ones, so it is forgotten without a search.
    pressed_ = nullptr;
    free_children(n);
    if (item) {
        if (n->prev)
            n->prev->next = n->next;
        else
            n->parent->first = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            n->parent->last = n->prev;
        live_.erase(n);
        delete n;
        --count_;
    }
    // rows_ still holds pointers to deleted items until it is marked stale here, so this comes
    // before the scroll, which reads rows() to clamp the position to the smaller tree.
    changed();
    scroll_to_row(top_row_);
    return true;
}

std::u16string CXTPTreeView::GetItemText(HTREEITEM item) const {
    return is_item(item) ? item->text : std::u16string();
}

bool CXTPTreeView::SetItemText(HTREEITEM item, const std::u16string& text) {
    if (!is_item(item)) return false;
    item->text = text;
    // The width key covers font and weight but not the text, so the item's own width has to be
    // reset too. The row list stays valid.
    item->width = -1;
    width_cache_ = -1;
    invalidate();
    return true;
}

DWORD_PTR CXTPTreeView::GetItemData(HTREEITEM item) const {
    return is_item(item) ? item->data : 0;
}

bool CXTPTreeView::SetItemData(HTREEITEM item, DWORD_PTR data) {
    if (!is_item(item)) return false;
    item->data = data;
    return true;
}

// Selection is merged in before masking, so a caller can ask for TVIS_SELECTED like any other bit.
UINT CXTPTreeView::GetItemState(HTREEITEM item, UINT mask) const {
    if (!is_item(item)) return 0;
    UINT s = item->state;
    if (item == selected_) s |= TVIS_SELECTED;
    return s & mask;
}

// Changes just the bits in mask and sends no notification; user_expand and toggle_check do that
// for user actions. A change that leaves the state as it was causes no repaint.
bool CXTPTreeView::SetItemState(HTREEITEM item, UINT state, UINT mask) {
    if (!is_item(item)) return false;
    mask &= ~TVIS_SELECTED;  // the selection is Select's
    UINT before = item->state;
    item->state = (item->state & ~mask) | (state & mask);
    // An expansion change alters the rows, and changed() also drops the content width, which
    // covers a bold change made in the same call. Bold alone affects widths only.
    if ((before ^ item->state) & TVIS_EXPANDED) {
        if (item->state & TVIS_EXPANDED) item->state |= TVIS_EXPANDEDONCE;
        changed();
    } else if ((before ^ item->state) & TVIS_BOLD) {
        width_cache_ = -1;
        invalidate();
    } else if (before != item->state) {
        invalidate();
    }
    return true;
}

bool CXTPTreeView::ItemHasChildren(HTREEITEM item) const {
    return is_item(item) && item->first;
}

int CXTPTreeView::GetItemLevel(HTREEITEM item) const {
    if (!is_item(item)) return -1;
    int level = 0;
    // Top-level items have level 0; -1 means an invalid handle.
    for (CXTPTreeItem* p = item->parent; p && p != root_.get(); p = p->parent) ++level;
    return level;
}

HTREEITEM CXTPTreeView::GetChildItem(HTREEITEM item) const {
    if (!item) return root_->first;
    return is_item(item) ? item->first : nullptr;
}

HTREEITEM CXTPTreeView::GetNextSiblingItem(HTREEITEM item) const {
    return is_item(item) ? item->next : nullptr;
}

HTREEITEM CXTPTreeView::GetPrevSiblingItem(HTREEITEM item) const {
    return is_item(item) ? item->prev : nullptr;
}

// A top-level item gives null: the hidden root is not handed out.
HTREEITEM CXTPTreeView::GetParentItem(HTREEITEM item) const {
    if (!is_item(item) || item->parent == root_.get()) return nullptr;
    return item->parent;
}

// Steps through the whole tree in pre-order, whether branches are expanded or not; null starts the
// walk. For A with children B and C, followed by D, the results are A, B, C, D and then null.
HTREEITEM CXTPTreeView::GetNextItemInTree(HTREEITEM item) const {
    if (!item) return root_->first;
    if (!is_item(item)) return nullptr;
    if (item->first) return item->first;
    for (CXTPTreeItem* n = item; n && n != root_.get(); n = n->parent)
        if (n->next) return n->next;
    return nullptr;
}

// Returns the first item that carries data, so with duplicates the earliest in order wins. The
// parent's own data is not tested.
HTREEITEM CXTPTreeView::FindItemByData(DWORD_PTR data, HTREEITEM parent, bool recursive) const {
    CXTPTreeItem* p = parent ? parent : root_.get();
    if (parent && !is_item(parent)) return nullptr;
    if (!recursive) {
        for (CXTPTreeItem* c = p->first; c; c = c->next)
            if (c->data == data) return c;
        return nullptr;
    }
    // Depth first, pre-order, within parent's subtree.
    for (CXTPTreeItem* n = p->first; n;) {
        if (n->data == data) return n;
        if (n->first) {
            n = n->first;
            continue;
        }
        while (n && n != p && !n->next) n = n->parent;
        // Climbing has come back to the start, so the subtree is done. Going on would run into the
        // siblings of parent.
        if (!n || n == p) break;
        n = n->next;
    }
    return nullptr;
}

// ---- check boxes ------------------------------------------------------------------------

bool CXTPTreeView::GetCheck(HTREEITEM item) const {
    // The state image index sits above bit 12: 0x2000 gives 2, which is checked, and 0x1000 gives
    // 1, which is unchecked.
    return is_item(item) && ((item->state & TVIS_STATEIMAGEMASK) >> 12) == 2;
}

bool CXTPTreeView::SetCheck(HTREEITEM item, bool check) {
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

// Switches the box for the user and reports it afterwards, so a handler learns of the change but
// cannot refuse it. SetCheck by itself stays silent.
void CXTPTreeView::toggle_check(HTREEITEM item) {
    if (!(style_ & TVS_CHECKBOXES) || !is_item(item)) return;
    UINT old_state = item->state;
    SetCheck(item, !GetCheck(item));
    NMTVITEMCHANGE n{};
    n.hdr = NMHDR{hwnd_, id_, TVN_ITEMCHANGED};
    n.uChanged = 1;  // the state
    n.hItem = item;
    n.uStateNew = item->state;
    n.uStateOld = old_state;
    n.lParam = static_cast<LPARAM>(item->data);
    Notify(&n.hdr);
}

// ---- expanding, selection, scrolling ----------------------------------------------------

bool CXTPTreeView::Expand(HTREEITEM item, UINT action) {
    if (!is_item(item) || !item->first) return false;
    bool open = item->state & TVIS_EXPANDED;
    bool want = action == TVE_EXPAND ? true : action == TVE_COLLAPSE ? false : !open;
    if (action != TVE_EXPAND && action != TVE_COLLAPSE && action != TVE_TOGGLE) return false;
    if (want == open) return true;
    SetItemState(item, want ? TVIS_EXPANDED : 0, TVIS_EXPANDED);
    if (!want) {
        // A selection inside the collapsed branch moves to the item.
        for (HTREEITEM s = selected_ ? selected_->parent : nullptr; s; s = s->parent)
            if (s == item) {
                Select(item, TVGN_CARET);
                break;
            }
        // Fewer rows: the top row may now lie past the end.  (Expanding only
        // adds rows, and laying them out for every folder opened while a
        // large tree is filled would make the filling quadratic.)
        scroll_to_row(top_row_);
    }
    return true;
}

// Expands or collapses for the user, asking first: a nonzero answer to TVN_ITEMEXPANDING stops it.
// An item without children sends nothing, so an owner that fills branches in the handler needs at
// least one child in place beforehand.
bool CXTPTreeView::user_expand(HTREEITEM item, UINT action) {
    if (!is_item(item) || !item->first) return false;
    bool open = item->state & TVIS_EXPANDED;
    // A toggle is turned into a definite action first, so the handler is told which way the item
    // is going.
    UINT act = action == TVE_TOGGLE ? (open ? TVE_COLLAPSE : TVE_EXPAND) : action;
    if ((act == TVE_EXPAND) == open) return true;
    NMTREEVIEWW n{};
    n.hdr = NMHDR{hwnd_, id_, TVN_ITEMEXPANDING};
    n.action = act;
    n.itemNew = item;
    std::weak_ptr<int> life = life_;
    if (Notify(&n.hdr) != 0 || life.expired()) return false;
    // The handler may have deleted this very item.
    if (!is_item(item)) return false;
    Expand(item, act);
    n.hdr.code = TVN_ITEMEXPANDED;
    Notify(&n.hdr);
    return true;
}

// With TVGN_FIRSTVISIBLE the view scrolls and the selection stays; with TVGN_CARET the selection
// moves, and null clears it. Other codes fail.
bool CXTPTreeView::Select(HTREEITEM item, UINT code) {
    if (item && !is_item(item)) return false;
    if (code == TVGN_FIRSTVISIBLE) {
        if (!item) return false;
        EnsureVisible(item);
        // The row is clamped, so an item near the end may stand lower than the top: with 30 rows
        // and a page of 10, row 25 is shown from top row 20.
        scroll_to_row(row_of(item));
        return true;
    }
    if (code != TVGN_CARET) return false;
    HTREEITEM old = selected_;
    // The new selection is stored and scrolled in before the notification, so a handler that asks
    // the tree sees the new state.
    selected_ = item;
    if (item) EnsureVisible(item);
    if (old != item) {
        invalidate();
        NMTREEVIEWW n{};
        n.hdr = NMHDR{hwnd_, id_, TVN_SELCHANGED};
        n.itemOld = old;
        n.itemNew = item;
        Notify(&n.hdr);
    }
    return true;
}

// Differs from Select in that null leaves the selection alone and how is passed on as the action:
// mouse clicks give 1, keys give 2. Choosing the selected item again scrolls it into view without
// a notification.
void CXTPTreeView::select_by_user(HTREEITEM item, UINT how) {
    if (!item || item == selected_) {
        if (item) EnsureVisible(item);
        return;
    }
    HTREEITEM old = selected_;
    selected_ = item;
    EnsureVisible(item);
    invalidate();
    NMTREEVIEWW n{};
    n.hdr = NMHDR{hwnd_, id_, TVN_SELCHANGED};
    n.action = how;
    n.itemOld = old;
    n.itemNew = item;
    Notify(&n.hdr);
}

// Opens collapsed ancestors without notifying, then scrolls by the least amount that shows the
// row.
bool CXTPTreeView::EnsureVisible(HTREEITEM item) {
    if (!is_item(item)) return false;
    for (CXTPTreeItem* p = item->parent; p && p != root_.get(); p = p->parent)
        if (!(p->state & TVIS_EXPANDED) && p->first) SetItemState(p, TVIS_EXPANDED, TVIS_EXPANDED);
    int row = row_of(item);
    if (row < 0) return false;
    int page = std::max(1, GetVisibleCount());
    // With a page of 10 and top row 0, row 12 scrolls to 12 - 10 + 1 = 3, so rows 3 to 12 are in
    // view and the item is the last of them.
    if (row < top_row_)
        scroll_to_row(row);
    else if (row >= top_row_ + page)
        scroll_to_row(row - page + 1);
    return true;
}

HTREEITEM CXTPTreeView::GetFirstVisibleItem() const {
    const auto& r = rows();
    return top_row_ >= 0 && static_cast<size_t>(top_row_) < r.size() ? r[top_row_].first : nullptr;
}

// Counts whole rows only: 100 pixels at 16 each give 6, although painting also draws the part of a
// seventh. Callers raise the result to at least 1 before using it as a page.
int CXTPTreeView::GetVisibleCount() const {
    RECT v = GetViewRect();
    int h = GetItemHeight();
    return h > 0 ? std::max<int>(0, (v.bottom - v.top) / h) : 0;
}

std::vector<HTREEITEM> CXTPTreeView::GetShownItems() const {
    std::vector<HTREEITEM> out;
    for (const auto& r : rows()) out.push_back(r.first);
    return out;
}

void CXTPTreeView::scroll_to_row(int row) {
    int total = static_cast<int>(rows().size());
    int page = std::max(1, GetVisibleCount());
    // The last page stays full: 30 rows with a page of 10 allow top rows 0 to 20. The inner max
    // matters when all rows fit, since std::clamp needs an upper limit not below the lower one.
    row = std::clamp(row, 0, std::max(0, total - page));
    if (row != top_row_) {
        top_row_ = row;
        invalidate();
    }
}

void CXTPTreeView::scroll_to_x(int x) {
    RECT v = GetViewRect();
    int max = std::max(0, content_width() - static_cast<int>(v.right - v.left));
    // Without a horizontal bar the user could not scroll back, so the offset returns to 0.
    if (!HasHScrollBar()) max = 0;
    x = std::clamp(x, 0, max);
    if (x != scroll_x_) {
        scroll_x_ = x;
        invalidate();
    }
}

// ---- rows and geometry ------------------------------------------------------------------

const std::vector<std::pair<HTREEITEM, int>>& CXTPTreeView::rows() const {
    if (!rows_dirty_) return rows_;
    rows_dirty_ = false;
    rows_.clear();
    // Depth first through the expanded items.
    std::vector<std::pair<CXTPTreeItem*, int>> stack;
    // Siblings are pushed from last to first, so the first one is popped first and the rows come
    // out in display order.
    for (CXTPTreeItem* c = root_->last; c; c = c->prev) stack.emplace_back(c, 0);
    while (!stack.empty()) {
        auto [n, level] = stack.back();
        stack.pop_back();
        rows_.emplace_back(n, level);
        if (n->state & TVIS_EXPANDED)
            for (CXTPTreeItem* c = n->last; c; c = c->prev) stack.emplace_back(c, level + 1);
    }
    return rows_;
}

// A linear search over the shown rows; -1 means the item lies in a collapsed branch or is not in
// the tree.
int CXTPTreeView::row_of(HTREEITEM item) const {
    const auto& r = rows();
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].first == item) return static_cast<int>(i);
    return -1;
}

// Call this after any change to the set, order or level of shown rows. The rebuild waits for the
// next reader, so many edits in a row cost one.
void CXTPTreeView::changed() {
    rows_dirty_ = true;
    width_cache_ = -1;
    invalidate();
}

void CXTPTreeView::invalidate() {
    if (hwnd_ && redraw_) InvalidateRect(hwnd_, nullptr, FALSE);
}

HFONT CXTPTreeView::GetFont() const {
    // The stock fonts are the bold system font; items are drawn by default
    // in the dialog font (Tahoma of 8 points, 11 pixels to the em).
    static HFONT dialog_font =
        CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
    return font_ ? font_ : dialog_font;
}

// Stores the handle without taking ownership, so the font has to outlive its use here.
void CXTPTreeView::SetFont(HFONT font) {
    font_ = font;
    // The generation is part of each item's width key, so this makes every measured width stale
    // without a walk over the items.
    ++font_generation_;
    width_cache_ = -1;
    // Row height follows the font, so the page size and with it the last allowed top row may have
    // changed.
    scroll_to_row(top_row_);
    invalidate();
}

// Derives the bold font from the current one and keeps it until the base handle changes. If it
// cannot be made, bold items are drawn in the base font.
HFONT CXTPTreeView::bold_font() const {
    HFONT base = GetFont();
    if (bold_ && bold_of_ == base) return bold_;
    if (bold_) DeleteObject(bold_);
    bold_ = nullptr;
    LOGFONTW lf{};
    if (GetObjectW(base, sizeof lf, &lf)) {
        lf.lfWeight = FW_BOLD;
        bold_ = CreateFontIndirectW(&lf);
    }
    bold_of_ = base;
    return bold_ ? bold_ : base;
}

int CXTPTreeView::GetItemHeight() const {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Three pixels of space are added to the font height, with a floor of 16: a height of 14 gives
    // 17, a height of 11 gives 16.
    return std::max<int>(16, static_cast<int>(tm.tmHeight) + 3);
}

// Gives the left edge of the text in content coordinates, before scroll_x_ is taken off. Indent
// columns, check box, one pixel and picture come before it in that order; HitTest and paint_item
// count on the same order.
int CXTPTreeView::text_left(int level) const {
    // TVS_LINESATROOT adds a column in front of the top level. Without it level 0 has no column,
    // so its items get neither lines nor a button.
    int col = level + ((style_ & TVS_LINESATROOT) ? 1 : 0);
    int x = col * kIndent;
    if (style_ & TVS_CHECKBOXES) x += kCheckSize + 4;
    return x + 1 + image_room();
}

int CXTPTreeView::image_room() const {
    return image_room_;
}

void CXTPTreeView::SetImageList(HIMAGELIST list) {
    images_ = list;
    // A list's picture size is fixed when it is made: read once here, not
    // for every row laid out, painted or hit.
    int cx = 0, cy = 0;
    // Three pixels separate picture and text: pictures 16 wide take 19. Without a list, or if its
    // size cannot be read, no room is kept.
    image_room_ = images_ && ImageList_GetIconSize(images_, &cx, &cy) ? cx + 3 : 0;
    width_cache_ = -1;
    changed();
}

bool CXTPTreeView::SetItemImage(HTREEITEM item, int image, int selected_image) {
    if (!is_item(item)) return false;
    item->image = image;
    item->selected_image = selected_image;
    invalidate();
    return true;
}

bool CXTPTreeView::GetItemImage(HTREEITEM item, int* image, int* selected_image) const {
    if (!is_item(item)) return false;
    if (image) *image = item->image;
    if (selected_image) *selected_image = item->selected_image;
    return true;
}

// Fails without an image list and for items in collapsed branches. The picture ends where the text
// rectangle begins, less the gap.
bool CXTPTreeView::GetItemImageRect(HTREEITEM item, RECT* rect) const {
    int cx = 0, cy = 0;
    if (!images_ || !rect || !ImageList_GetIconSize(images_, &cx, &cy)) return false;
    RECT text{};
    if (!GetItemRect(item, &text, true)) return false;
    // Centered on the row without losing a pixel for odd heights: cy = 15 runs from mid - 7 to mid
    // + 8.
    int mid = (text.top + text.bottom) / 2;
    int left = text.left - image_room();
    *rect = RECT{left, mid - cy / 2, left + cx, mid - cy / 2 + cy};
    return true;
}

int CXTPTreeView::text_width(HTREEITEM item) const {
    // Each item keeps its measured width, so that the content width of a
    // large tree is a walk over numbers, not a measuring of every text.
    const bool bold = item->state & TVIS_BOLD;
    // Font generation and weight share one number: generation 3 gives 6 for normal and 7 for bold,
    // so a change of either forces a new measurement.
    const unsigned key = font_generation_ * 2 + (bold ? 1 : 0);
    if (item->width >= 0 && item->width_key == key) return item->width;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, (item->state & TVIS_BOLD) ? bold_font() : GetFont());
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, item->text.data(), static_cast<int>(item->text.size()), &s);
    SelectObject(dc, old);
    DeleteDC(dc);
    // Four pixels of padding: paint_item starts the text two pixels in from the left, which leaves
    // two at the right.
    item->width = s.cx + 4;
    item->width_key = key;
    return item->width;
}

// The right edge of the widest shown row; items in collapsed branches do not count. A cached value
// of -1 means stale.
int CXTPTreeView::content_width() const {
    if (width_cache_ >= 0) return width_cache_;
    int w = 0;
    for (const auto& [item, level] : rows()) w = std::max(w, text_left(level) + text_width(item));
    width_cache_ = w;
    return w;
}

// This must not call HasHScrollBar, which calls this method: the two would recurse without end. It
// therefore tests the content against the full client width.
bool CXTPTreeView::HasVScrollBar() const {
    if (!(style_ & WS_VSCROLL) || !hwnd_) return false;
    RECT c;
    GetClientRect(hwnd_, &c);
    int h = GetItemHeight();
    int avail = c.bottom;
    // A horizontal bar that shows because of the vertical one is left out:
    // it only shortens the view by one bar.
    bool hbar = (style_ & WS_HSCROLL) && !(style_ & TVS_NOHSCROLL) && content_width() > c.right;
    // Example: 12 rows of 16 need 192 pixels. They fit a client height of 200, but a horizontal
    // bar of 17 leaves 183, so the vertical bar is needed as well.
    if (hbar) avail -= GetSystemMetrics(SM_CYHSCROLL);
    return static_cast<int>(rows().size()) * h > avail;
}

bool CXTPTreeView::HasHScrollBar() const {
    if (!(style_ & WS_HSCROLL) || (style_ & TVS_NOHSCROLL) || !hwnd_) return false;
    RECT c;
    GetClientRect(hwnd_, &c);
    int avail = c.right;
    if (HasVScrollBar()) avail -= GetSystemMetrics(SM_CXVSCROLL);
    return content_width() > avail;
}

// The client area less the bars, and an empty rectangle without a window. Its right and bottom
// edges are also where the bars begin, which the press and painting code rely on.
RECT CXTPTreeView::GetViewRect() const {
    RECT c{0, 0, 0, 0};
    if (!hwnd_) return c;
    GetClientRect(hwnd_, &c);
    if (HasVScrollBar()) c.right = std::max<LONG>(0, c.right - GetSystemMetrics(SM_CXVSCROLL));
    if (HasHScrollBar()) c.bottom = std::max<LONG>(0, c.bottom - GetSystemMetrics(SM_CYHSCROLL));
    return c;
}

// Succeeds for any shown row, even one scrolled out of view, whose top is then negative or below
// the view. The full row spans the view's width; the text rectangle moves with the horizontal
// scroll.
bool CXTPTreeView::GetItemRect(HTREEITEM item, RECT* rect, bool text_only) const {
    if (!rect || !is_item(item)) return false;
    int row = row_of(item);
    if (row < 0) return false;
    int h = GetItemHeight();
    // With top row 10 and a height of 16, row 12 starts at 32.
    int top = (row - top_row_) * h;
    RECT v = GetViewRect();
    if (!text_only) {
        *rect = RECT{0, top, v.right, top + h};
    } else {
        int left = text_left(rows()[static_cast<size_t>(row)].second) - scroll_x_;
        *rect = RECT{left, top, left + text_width(item), top + h};
    }
    return true;
}

// Returns the item of the row under p wherever on the row the point lies; the flags tell which
// part was hit. Points on the scroll bars or below the last row give null and TVHT_NOWHERE.
HTREEITEM CXTPTreeView::HitTest(POINT p, UINT* flags) const {
    UINT f = TVHT_NOWHERE;
    HTREEITEM hit = nullptr;
    RECT v = GetViewRect();
    int h = GetItemHeight();
    const auto& r = rows();
    if (p.x >= 0 && p.x < v.right && p.y >= 0 && p.y < v.bottom && h > 0) {
        // With a height of 16 and top row 10, y = 35 falls in row 10 + 2 = 12.
        size_t row = static_cast<size_t>(top_row_ + p.y / h);
        if (row < r.size()) {
            auto [item, level] = r[row];
            // From here on x is in content coordinates, like text_left. The tests below run from
            // left to right, each relying on the earlier ones having failed.
            int x = p.x + scroll_x_;
            int col = level + ((style_ & TVS_LINESATROOT) ? 1 : 0);
            int indent_end = col * kIndent;
            int left = text_left(level);
            int right = left + text_width(item);
            hit = item;
            if (x < indent_end) {
                // The button stands in the last column before the item.
                bool button = (style_ & TVS_HASBUTTONS) && item->first && col > 0 &&
                              x >= indent_end - kIndent;
                // The whole indent column at full row height acts as the button, so the target is
                // larger than the small box that is drawn.
                f = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
            } else if ((style_ & TVS_CHECKBOXES) && x < left - 1 - image_room()) {
                f = TVHT_ONITEMSTATEICON;
            } else if (images_ && x < left - 1) {
                f = TVHT_ONITEMICON;
            } else if (x < right) {
                f = TVHT_ONITEMLABEL;
            } else {
                f = TVHT_ONITEMRIGHT;
            }
        }
    }
    if (flags) *flags = f;
    return hit;
}

// With a window this goes through the message, so WindowProc sees it as if it had come from
// outside; without one the flag is simply set.
void CXTPTreeView::SetRedraw(bool on) {
    if (hwnd_)
        SendMessageW(hwnd_, WM_SETREDRAW, on ? 1 : 0, 0);
    else
        redraw_ = on;
}

// ---- notifications ----------------------------------------------------------------------

LRESULT CXTPTreeView::Notify(NMHDR* hdr) {
    LRESULT result = 0;
    std::weak_ptr<int> life = life_;
    if (OnNotify(hdr, &result)) return result;
    // The order matters: hwnd_ is a member and may be read only while the object is alive. It is
    // null when the handler destroyed just the window.
    if (life.expired() || !hwnd_) return result;
    HWND parent = GetParent(hwnd_);
    if (!parent) return 0;
    return SendMessageW(parent, WM_NOTIFY, static_cast<WPARAM>(id_), reinterpret_cast<LPARAM>(hdr));
}

void CXTPTreeView::notify_simple(UINT code) {
    NMHDR h{hwnd_, id_, code};
    Notify(&h);
}

// ---- input ------------------------------------------------------------------------------

bool CXTPTreeView::scroll_bar_press(POINT p) {
    if (!hwnd_) return false;
    RECT c;
    GetClientRect(hwnd_, &c);
    RECT v = GetViewRect();
    int sb = GetSystemMetrics(SM_CXVSCROLL);
    if (HasVScrollBar() && p.x >= v.right && p.y < v.bottom) {
        int total = static_cast<int>(rows().size()), page = std::max(1, GetVisibleCount());
        bar_parts b = bar_layout(v.bottom, sb, total, page, top_row_);
        if (!b.enabled) return true;
        if (p.y < b.start)
            scroll_to_row(top_row_ - 1);
        else if (p.y >= b.end)
            scroll_to_row(top_row_ + 1);
        else if (p.y < b.thumb_start)
            scroll_to_row(top_row_ - page);
        else if (p.y >= b.thumb_end)
            scroll_to_row(top_row_ + page);
        else {
            // dragging_ is 1 for the vertical bar and 2 for the horizontal one. The mouse position
            // and scroll position at the press are kept as the base for all later moves.
            dragging_ = 1;
            drag_from_ = p.y;
            drag_start_ = top_row_;
            if (!GetCapture()) SetCapture(hwnd_);
        }
        return true;
    }
    if (HasHScrollBar() && p.y >= v.bottom && p.x < v.right) {
        // The horizontal bar counts in pixels where the vertical one counts in rows, so its page
        // is the width of the view.
        int total = content_width(), page = std::max<int>(1, v.right);
        bar_parts b = bar_layout(v.right, sb, total, page, scroll_x_);
        if (!b.enabled) return true;
        if (p.x < b.start)
            scroll_to_x(scroll_x_ - 16);
        else if (p.x >= b.end)
            scroll_to_x(scroll_x_ + 16);
        else if (p.x < b.thumb_start)
            scroll_to_x(scroll_x_ - page);
        else if (p.x >= b.thumb_end)
            scroll_to_x(scroll_x_ + page);
        else {
            dragging_ = 2;
            drag_from_ = p.x;
            drag_start_ = scroll_x_;
            if (!GetCapture()) SetCapture(hwnd_);
        }
        return true;
    }
    // The corner between the two bars.
    return p.x >= v.right || p.y >= v.bottom;
}

// Each move is computed from the start of the drag and not from the last move, so rounding does
// not add up and returning the mouse to its start restores the position.
void CXTPTreeView::on_mouse_move(POINT p) {
    if (!dragging_) return;
    RECT v = GetViewRect();
    int sb = GetSystemMetrics(SM_CXVSCROLL);
    if (dragging_ == 1) {
        int total = static_cast<int>(rows().size()), page = std::max(1, GetVisibleCount());
        bar_parts b = bar_layout(v.bottom, sb, total, page, top_row_);
        // The distance the thumb can travel stands for total - page rows. With a travel of 133 and
        // 80 rows to scroll, 10 pixels move the view 10 * 80 / 133 = 6 rows.
        int track = (b.end - b.start) - (b.thumb_end - b.thumb_start);
        if (track > 0)
            scroll_to_row(drag_start_ +
                          static_cast<int>(int64_t(p.y - drag_from_) * (total - page) / track));
    } else {
        int total = content_width(), page = std::max<int>(1, v.right);
        bar_parts b = bar_layout(v.right, sb, total, page, scroll_x_);
        int track = (b.end - b.start) - (b.thumb_end - b.thumb_start);
        if (track > 0)
            scroll_to_x(drag_start_ +
                        static_cast<int>(int64_t(p.x - drag_from_) * (total - page) / track));
    }
}

void CXTPTreeView::on_lbutton_down(POINT p) {
    std::weak_ptr<int> life = life_;
    if (GetFocus() != hwnd_) SetFocus(hwnd_);
    // SetFocus sends notifications to handlers, which may have destroyed the control or its
    // window.
    if (life.expired() || !hwnd_) return;
    if (scroll_bar_press(p)) return;
    UINT flags = 0;
    HTREEITEM item = HitTest(p, &flags);
    pressed_ = item;
    if (!item) return;
    // The button opens or closes without selecting, the box toggles without selecting, and only
    // the label or picture selects. Clicks on the indent or right of the text do nothing here.
    if (flags & TVHT_ONITEMBUTTON) {
        user_expand(item, TVE_TOGGLE);
    } else if (flags & TVHT_ONITEMSTATEICON) {
        toggle_check(item);
    } else if (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) {
        select_by_user(item, 1);
    }
}

void CXTPTreeView::on_lbutton_up(POINT p) {
    if (dragging_) {
        // The end of a drag is not a click, so it returns before NM_CLICK.
        dragging_ = 0;
        if (GetCapture() == hwnd_) ReleaseCapture();
        return;
    }
    (void)p;
    pressed_ = nullptr;
    notify_simple(NM_CLICK);
}

void CXTPTreeView::on_lbutton_dblclk(POINT p) {
    // The second press of a quick pair arrives as a double click, so it is offered to the bars
    // too; otherwise fast clicks on an arrow would scroll just every other time.
    if (scroll_bar_press(p)) return;
    std::weak_ptr<int> life = life_;
    UINT flags = 0;
    HTREEITEM item = HitTest(p, &flags);
    // Each press on the box toggles it, so a double click brings it back to where it was.
    if (flags & TVHT_ONITEMSTATEICON) {
        toggle_check(item);
        return;
    }
    NMHDR h{hwnd_, id_, NM_DBLCLK};
    // A nonzero answer means that the owner has dealt with the double click, and the item is not
    // expanded.
    if (Notify(&h) != 0 || life.expired()) return;
    // The item was found before the notification and may have been deleted in it.
    if (is_item(item) && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)))
        user_expand(item, TVE_TOGGLE);
}

// The owner sees each key first and can take it by answering nonzero. The tree then moves the
// selection, expands, toggles or reports NM_RETURN.
void CXTPTreeView::on_key(UINT vk) {
    std::weak_ptr<int> life = life_;
    NMTVKEYDOWN k{};
    k.hdr = NMHDR{hwnd_, id_, TVN_KEYDOWN};
    k.wVKey = static_cast<WORD>(vk);
    if (Notify(&k.hdr) != 0 || life.expired()) return;
    const auto& r = rows();
    if (r.empty()) return;
    // -1 means that no shown row is selected; the arrow and page keys then start at the first row.
    int row = selected_ ? row_of(selected_) : -1;
    int page = std::max(1, GetVisibleCount());
    // Clamps the target, so stepping past either end stays on the first or last row.
    auto go = [&](int to) {
        to = std::clamp(to, 0, static_cast<int>(rows().size()) - 1);
        select_by_user(rows()[static_cast<size_t>(to)].first, 2);
    };
    switch (vk) {
        case VK_UP:
            go(row < 0 ? 0 : row - 1);
            break;
        case VK_DOWN:
            go(row < 0 ? 0 : row + 1);
            break;
        case VK_PRIOR:
            // A page step leaves one row in common with the page before: a page of 10 moves 9
            // rows. A page of a single row still moves by one.
            go(row < 0 ? 0 : row - (page > 1 ? page - 1 : 1));
            break;
        case VK_NEXT:
            go(row < 0 ? 0 : row + (page > 1 ? page - 1 : 1));
            break;
        case VK_HOME:
            go(0);
            break;
        case VK_END:
            go(static_cast<int>(r.size()) - 1);
            break;
        case VK_LEFT:
            if (!selected_) break;
            // An open branch closes first; pressed again, the key goes to the parent. The hidden
            // root is excluded, so a top-level item stays selected.
            if ((selected_->state & TVIS_EXPANDED) && selected_->first)
                user_expand(selected_, TVE_COLLAPSE);
            else if (selected_->parent != root_.get())
                select_by_user(selected_->parent, 2);
            break;
        case VK_RIGHT:
            if (!selected_ || !selected_->first) break;
            // The mirror of the left key: a closed branch opens, an open one passes the selection
            // to its first child.
            if (!(selected_->state & TVIS_EXPANDED))
                user_expand(selected_, TVE_EXPAND);
            else
                select_by_user(selected_->first, 2);
            break;
        case VK_ADD:
            if (selected_) user_expand(selected_, TVE_EXPAND);
            break;
        case VK_SUBTRACT:
            if (selected_) user_expand(selected_, TVE_COLLAPSE);
            break;
        case VK_SPACE:
            if (selected_) toggle_check(selected_);
            break;
        case VK_RETURN:
            notify_simple(NM_RETURN);
            break;
        default:
            break;
    }
}

// ---- painting ---------------------------------------------------------------------------

void CXTPTreeView::paint(HDC dc) {
    RECT c{0, 0, 0, 0};
    GetClientRect(hwnd_, &c);
    fill(dc, c, GetSysColor(COLOR_WINDOW));
    RECT v = GetViewRect();
    int saved = SaveDC(dc);
    HBRUSH back = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    SelectObject(dc, back);
    SelectObject(dc, GetFont());
    SetBkMode(dc, TRANSPARENT);
    IntersectClipRect(dc, v.left, v.top, v.right, v.bottom);
    NMTVCUSTOMDRAW cd{};
    cd.hdr = NMHDR{hwnd_, id_, NM_CUSTOMDRAW};
    cd.dwDrawStage = CDDS_PREPAINT;
    cd.hdc = dc;
    cd.rc = c;
    std::weak_ptr<int> life = life_;
    // The answer to this first stage decides whether paint_item sends notifications for single
    // items.
    LRESULT flags = Notify(&cd.hdr);
    if (life.expired()) return;
    int h = GetItemHeight();
    const auto r = rows();  // a copy: custom drawing may not change the tree, but be safe
    for (int row = top_row_; row < static_cast<int>(r.size()); ++row) {
        // The test is on the row's top edge, so a last row that is cut off by the view is still
        // drawn.
        if ((row - top_row_) * h >= v.bottom) break;
        // A draw handler of an earlier row may have deleted items that are still in the copied
        // list.
        if (!is_item(r[static_cast<size_t>(row)].first)) continue;
        paint_item(dc, r[static_cast<size_t>(row)].first, row, r[static_cast<size_t>(row)].second,
                   flags);
        if (life.expired()) return;
    }
    // Restoring takes the brush out of the DC, so that it can be deleted, and lifts the clipping
    // to the view, without which the bars outside it could not be drawn.
    RestoreDC(dc, saved);
    DeleteObject(back);
    paint_scroll_bars(dc);
}

void CXTPTreeView::paint_item(HDC dc, HTREEITEM item, int row, int level, LRESULT flags) {
    const int h = GetItemHeight();
    const int top = (row - top_row_) * h, mid = top + h / 2;
    const int dx = -scroll_x_;
    const bool root_col = style_ & TVS_LINESATROOT;
    const int col = level + (root_col ? 1 : 0);
    // Lines: through the item's own column, and the columns of ancestors
    // with siblings below.
    if (style_ & TVS_HASLINES) {
        HPEN pen = CreatePen(PS_DOT, 1, RGB(150, 150, 150));
        HGDIOBJ old = SelectObject(dc, pen);
        if (col > 0) {
            int cx = (col - 1) * kIndent + kIndent / 2 + dx;
            bool first_root = item->parent == root_.get() && !item->prev;
            // The first top-level item has nothing above it, so its line starts at the middle. The
            // line runs to the bottom only if a sibling follows.
            line(dc, cx, first_root ? mid : top, cx, item->next ? top + h : mid + 1);
            line(dc, cx, mid, col * kIndent + dx - 2, mid);
        }
        // An ancestor's line stands in that ancestor's own column. At level 2 without a root
        // column, col is 2 and acol starts at 1; the parent takes it to column 0, and the
        // grandparent to -1, where nothing is drawn.
        int acol = col - 1;
        for (CXTPTreeItem* a = item->parent; a && a != root_.get(); a = a->parent) {
            --acol;
            if (acol >= 0 && a->next) {
                int ax = acol * kIndent + kIndent / 2 + dx;
                line(dc, ax, top, ax, top + h);
            }
        }
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    if ((style_ & TVS_HASBUTTONS) && item->first && col > 0) {
        int cx = (col - 1) * kIndent + kIndent / 2 + dx;
        RECT b{cx - 4, mid - 4, cx + 5, mid + 5};
        // Covers the tree lines, which were drawn first and pass through this box of 9 by 9
        // pixels.
        fill(dc, b, GetSysColor(COLOR_WINDOW));
        HPEN frame = CreatePen(PS_SOLID, 1, RGB(145, 145, 145));
        HPEN sign = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, frame);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, b.left, b.top, b.right, b.bottom);
        SelectObject(dc, sign);
        line(dc, cx - 2, mid, cx + 3, mid);
        // The second stroke turns the minus into a plus for a collapsed item.
        if (!(item->state & TVIS_EXPANDED)) line(dc, cx, mid - 2, cx, mid + 3);
        SelectObject(dc, old_brush);
        SelectObject(dc, old);
        DeleteObject(frame);
        DeleteObject(sign);
    }
    if (style_ & TVS_CHECKBOXES) {
        int x = col * kIndent + dx + 2;
        RECT box{x, mid - kCheckSize / 2, x + kCheckSize, mid - kCheckSize / 2 + kCheckSize};
        UINT image = (item->state & TVIS_STATEIMAGEMASK) >> 12;
        // Image 0 draws no box, though text_left keeps the room so that the texts stay aligned.
        if (image) {
            fill(dc, box, RGB(255, 255, 255));
            HBRUSH frame = CreateSolidBrush(RGB(112, 112, 112));
            FrameRect(dc, &box, frame);
            DeleteObject(frame);
            if (image == 2) {
                HPEN tick = CreatePen(PS_SOLID, 1, RGB(32, 32, 32));
                HGDIOBJ old = SelectObject(dc, tick);
                // The tick is drawn twice, one pixel lower the second time, to make it two pixels
                // thick.
                for (int i = 0; i < 2; ++i) {
                    line(dc, box.left + 3, mid - 1 + i, box.left + 5, mid + 1 + i);
                    line(dc, box.left + 5, mid + 1 + i, box.left + 10, mid - 4 + i);
                }
                SelectObject(dc, old);
                DeleteObject(tick);
            }
        }
    }
    const bool selected = item == selected_;
    RECT picture{};
    if (GetItemImageRect(item, &picture))
        ImageList_Draw(images_, selected ? item->selected_image : item->image, dc, picture.left, picture.top, ILD_NORMAL);
    RECT text;
    GetItemRect(item, &text, true);
    RECT row_rect{0, top, GetViewRect().right, top + h};
    // A selection without focus is gray with TVS_SHOWSELALWAYS; without that style it looks like
    // any other item.
    COLORREF fg = GetSysColor(COLOR_WINDOWTEXT), bg = GetSysColor(COLOR_WINDOW);
    if (selected && has_focus_) {
        fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
        bg = GetSysColor(COLOR_HIGHLIGHT);
    } else if (selected && (style_ & TVS_SHOWSELALWAYS)) {
        bg = GetSysColor(COLOR_BTNFACE);
    }
    // The font is selected before the notification and not again after it, so a font that the
    // handler puts into the DC is used for the text.
    SelectObject(dc, (item->state & TVIS_BOLD) ? bold_font() : GetFont());
    LRESULT item_flags = 0;
    NMTVCUSTOMDRAW cd{};
    cd.hdr = NMHDR{hwnd_, id_, NM_CUSTOMDRAW};
    cd.hdc = dc;
    cd.rc = row_rect;
    cd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
    cd.uItemState = (selected ? CDIS_SELECTED : 0) | (selected && has_focus_ ? CDIS_FOCUS : 0);
    cd.lItemlParam = static_cast<LPARAM>(item->data);
    cd.iLevel = level;
    cd.clrText = fg;
    cd.clrTextBk = bg;
    std::weak_ptr<int> life = life_;
    if (flags & CDRF_NOTIFYITEMDRAW) {
        cd.dwDrawStage = CDDS_ITEMPREPAINT;
        item_flags = Notify(&cd.hdr);
        if (life.expired() || !is_item(item)) return;
    }
    // Skipping leaves out the text, its background and the focus frame. Lines, button, check box
    // and picture have been drawn by now.
    if (!(item_flags & CDRF_SKIPDEFAULT)) {
        // The colors are read back from cd, so the handler's changes take effect. The window color
        // needs no fill, as paint has laid it down already.
        if (cd.clrTextBk != GetSysColor(COLOR_WINDOW)) fill(dc, text, cd.clrTextBk);
        SetTextColor(dc, cd.clrText);
        RECT t{text.left + 2, text.top, text.right, text.bottom};
        DrawTextW(dc, item->text.data(), static_cast<int>(item->text.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
        if (selected && has_focus_) {
            // The focus frame: dotted, inside the text rectangle.
            HPEN dots = CreatePen(PS_DOT, 1, cd.clrText);
            HGDIOBJ old = SelectObject(dc, dots);
            HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, text.left, text.top, text.right, text.bottom);
            SelectObject(dc, old_brush);
            SelectObject(dc, old);
            DeleteObject(dots);
        }
    }
    if (item_flags & CDRF_NOTIFYPOSTPAINT) {
        cd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(&cd.hdr);
    }
}

// Lays out the bars with the same lengths and positions as scroll_bar_press, so both have to be
// changed together. A disabled bar keeps its arrows in a paler gray and has no thumb.
void CXTPTreeView::paint_scroll_bars(HDC dc) {
    RECT c;
    GetClientRect(hwnd_, &c);
    RECT v = GetViewRect();
    int sb = GetSystemMetrics(SM_CXVSCROLL);
    const COLORREF face = RGB(240, 240, 240), button = RGB(225, 225, 225);
    const COLORREF thumb = dragging_ ? RGB(120, 120, 120) : RGB(168, 168, 168);
    if (HasVScrollBar()) {
        RECT bar{v.right, 0, c.right, v.bottom};
        fill(dc, bar, face);
        int total = static_cast<int>(rows().size()), page = std::max(1, GetVisibleCount());
        bar_parts b = bar_layout(v.bottom, sb, total, page, top_row_);
        RECT up{bar.left, 0, bar.right, b.start}, down{bar.left, b.end, bar.right, bar.bottom};
        fill(dc, up, button);
        fill(dc, down, button);
        COLORREF arrow = b.enabled ? RGB(96, 96, 96) : RGB(190, 190, 190);
        draw_arrow(dc, up, 0, arrow);
        draw_arrow(dc, down, 1, arrow);
        if (b.enabled)
            fill(dc, RECT{bar.left + 2, b.thumb_start, bar.right - 2, b.thumb_end}, thumb);
    }
    if (HasHScrollBar()) {
        RECT bar{0, v.bottom, v.right, c.bottom};
        fill(dc, bar, face);
        int total = content_width(), page = std::max<int>(1, v.right);
        bar_parts b = bar_layout(v.right, sb, total, page, scroll_x_);
        RECT left{0, bar.top, b.start, bar.bottom}, right{b.end, bar.top, bar.right, bar.bottom};
        fill(dc, left, button);
        fill(dc, right, button);
        COLORREF arrow = b.enabled ? RGB(96, 96, 96) : RGB(190, 190, 190);
        draw_arrow(dc, left, 2, arrow);
        draw_arrow(dc, right, 3, arrow);
        if (b.enabled)
            fill(dc, RECT{b.thumb_start, bar.top + 2, b.thumb_end, bar.bottom - 2}, thumb);
    }
    if (HasVScrollBar() && HasHScrollBar())
        fill(dc, RECT{v.right, v.bottom, c.right, c.bottom}, face);
}
