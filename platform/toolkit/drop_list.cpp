/*
 * Runs a drop-down field made of a main window, an optional edit child for typing, and a pop-up
 * list that is created on each opening and destroyed on each closing. sel_ is an index into
 * items_, while hot_ and top_ count rows of shown_, which maps each row to an item. Keys from the
 * edit child, the field and the pop-up meet in key(), and a pick by key or mouse ends in choose(),
 * which reports real changes through on_change. SetItems(), SetCurSel() and SetText() do not call
 * on_change themselves. The windows find their object through GWLP_USERDATA, which is cleared
 * before the object destroys them.
 */
#include "platform/toolkit/drop_list.h"

#include <algorithm>

#include "platform/toolkit/draw.h"
#include "platform/toolkit/edit_window.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr const char16_t* kClass = u"NorvToolkitDropList";
constexpr const char16_t* kPopupClass = u"NorvToolkitDropListPopup";
constexpr int kPadding = 3;

void register_classes() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CXTPDropList::proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    // The same structure serves both classes; only the procedure and the name differ. Neither has
    // a background brush, because both paint their whole client area.
    wc.lpfnWndProc = CXTPDropList::popup_proc;
    wc.lpszClassName = kPopupClass;
    RegisterClassExW(&wc);
    done = true;
}

// Lower case for the comparison of suggestions: Latin and Cyrillic letters
// (Ё included); other characters stay.
char16_t lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 32);
    // Ё lies outside the contiguous А..Я range, so the offset of 32 does not apply to it.
    if (c == 0x0401) return 0x0451;
    return c;
}

// Tells whether part occurs anywhere in text, ignoring case. An empty part matches everything, so
// clearing the field brings back all items as suggestions.
bool holds(const std::u16string& text, const std::u16string& part) {
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && lower(text[i + k]) == lower(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

}  // namespace

CXTPDropList::CXTPDropList() = default;

CXTPDropList::~CXTPDropList() {
    Destroy();
}

bool CXTPDropList::Create(HWND parent, const RECT& r, int id, bool editable) {
    // A second call changes nothing: the rectangle, id and editable flag of the first one stay.
    if (hwnd_) return true;
    register_classes();
    editable_ = editable;
    // Only the plain field is a tab stop itself; the editable one passes the keyboard to its edit
    // child. The last argument is the object pointer that proc() picks up in WM_NCCREATE.
    hwnd_ = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE | (editable ? 0 : WS_TABSTOP), r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    if (!hwnd_) return false;
    if (editable_) {
        edit_ = std::make_unique<CXTPEditWindow>();
        int w = r.right - r.left, h = r.bottom - r.top;
        // The edit window's id is the list's own plus 0x4000, so that the
        // dialog finds the list by its id.
        if (!edit_->Create(hwnd_, RECT{1, 1, w - kButtonWidth - 1, h - 1}, id + 0x4000)) {
            Destroy();
            return false;
        }
        // Text set before the window existed was kept in text_ and moves into the edit window
        // here.
        edit_->SetText(text_);
        edit_->on_change = [this] { typed(); };
        edit_->on_key = [this](UINT vk) { return key(vk); };
        edit_->on_return = [this] { key(VK_RETURN); };
        edit_->on_escape = [this] { key(VK_ESCAPE); };
        edit_->on_focus = [this](bool f) {
            focused_ = f;
            InvalidateRect(hwnd_, nullptr, FALSE);
            if (f && on_enter) on_enter();
            // Losing the focus closes the list unless the list holds the mouse capture; then a
            // click outside it or the loss of that capture closes it.
            if (!f && popup_ && GetCapture() != popup_) CloseUp();
        };
    }
    // SetEnabled(false) before Create() could only record the flag; now it reaches the windows as
    // well.
    if (!enabled_) SetEnabled(false);
    return true;
}

// May be called repeatedly or without a window. The handle and the object pointer are cleared
// before DestroyWindow, so the messages it sends go to DefWindowProcW and not into this object.
void CXTPDropList::Destroy() {
    CloseUp();
    if (edit_) edit_->Destroy();
    edit_.reset();
    if (!hwnd_) return;
    HWND h = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
}

// The window that really takes the keyboard: the edit child if there is one, otherwise the field
// itself.
HWND CXTPDropList::GetFocusHwnd() const {
    return edit_ ? edit_->GetSafeHwnd() : hwnd_;
}

HFONT CXTPDropList::font() const {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Drops the selection but leaves the field's text as it is.
void CXTPDropList::SetItems(std::vector<std::u16string> items) {
    // An open list paints items_ through its row indices, so it has to go before the items are
    // replaced.
    CloseUp();
    items_ = std::move(items);
    sel_ = -1;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

// An index out of range counts as -1, which clears the selection and keeps the current text.
void CXTPDropList::SetCurSel(int index) {
    if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
    sel_ = index;
    if (index >= 0) SetText(items_[static_cast<std::size_t>(index)]);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

const std::u16string& CXTPDropList::GetText() const {
    return edit_ ? edit_->GetText() : text_;
}

void CXTPDropList::SetText(const std::u16string& text) {
    text_ = text;
    if (edit_) edit_->SetText(text);  // SetText gives no notification
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void CXTPDropList::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) CloseUp();
    if (edit_) edit_->SetEnabled(enabled);
    if (hwnd_) {
        EnableWindow(hwnd_, enabled ? TRUE : FALSE);
        InvalidateRect(hwnd_, nullptr, FALSE);
    }
}

// The strip at the right edge over the full height; painting and the click test both use it, so
// they agree.
RECT CXTPDropList::button_rect() const {
    RECT r{};
    if (hwnd_) GetClientRect(hwnd_, &r);
    r.left = r.right - kButtonWidth;
    return r;
}

// The row is a position in shown_, not an item index. The 1 skips the border: with top_ at 3, row
// 5 starts at 1 + 2 * kRowHeight, and a row above top_ gets a negative y.
RECT CXTPDropList::GetRowRect(int row) const {
    RECT r{};
    if (popup_) GetClientRect(popup_, &r);
    int y = 1 + (row - top_) * kRowHeight;
    return RECT{1, y, r.right - 1, y + kRowHeight};
}

// Returns whether the list is open afterwards, so a call on an open list gives true and leaves it
// alone.
bool CXTPDropList::DropDown() {
    if (popup_ || !hwnd_ || !enabled_) return popup_ != nullptr;
    // An editable field keeps the rows that filter() left behind; a plain field, or one without
    // matches, lists every item in order.
    if (shown_.empty() || !editable_) {
        shown_.clear();
        for (int i = 0; i < static_cast<int>(items_.size()); ++i) shown_.push_back(i);
    }
    if (shown_.empty()) return false;  // nothing to show
    RECT r;
    GetWindowRect(hwnd_, &r);
    int rows = std::min(static_cast<int>(shown_.size()), kVisibleRows);
    // The list does not take the keyboard: it stays in the field (typing
    // goes on while the suggestions show).
    HWND top = GetAncestor(hwnd_, GA_ROOT);
    // The list hangs directly below the field at the same width. The extra 2 pixels of height are
    // its top and bottom borders.
    popup_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kPopupClass, u"", WS_POPUP | WS_VISIBLE, r.left, r.bottom,
                             r.right - r.left, rows * kRowHeight + 2, top, nullptr, nullptr, this);
    if (!popup_) return false;
    hot_ = -1;
    top_ = 0;
    // The highlight starts on the selected item's row; if that item is not among the rows, hot_
    // stays -1 and the list opens at its top.
    for (std::size_t row = 0; row < shown_.size(); ++row)
        if (shown_[row] == sel_) hot_ = static_cast<int>(row);
    ensure_shown(hot_);
    // With the capture, clicks outside the list also arrive at handle_popup(), which closes it on
    // them.
    SetCapture(popup_);
    return true;
}

void CXTPDropList::CloseUp() {
    if (!popup_) return;
    HWND p = popup_;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED to the list,
    // and its handler would otherwise call CloseUp() again in the middle of this one.
    popup_ = nullptr;
    hot_ = -1;
    if (GetCapture() == p) ReleaseCapture();
    SetWindowLongPtrW(p, GWLP_USERDATA, 0);
    DestroyWindow(p);
}

// Scrolls just far enough to make the row visible. If kVisibleRows were 8 and top_ 0, row 10 would
// set top_ to 3 and become the last visible row. A negative row, meaning no highlight, changes
// nothing.
void CXTPDropList::ensure_shown(int row) {
    if (row < 0) return;
    if (row < top_) top_ = row;
    if (row >= top_ + kVisibleRows) top_ = row - kVisibleRows + 1;
    if (popup_) InvalidateRect(popup_, nullptr, FALSE);
}

// Takes an index into items_, so callers translate a row through shown_ first. The list closes
// even if the index is out of range.
void CXTPDropList::choose(int index) {
    CloseUp();
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    // Compared before SetCurSel() overwrites both values. Picking the selected item again still
    // counts as a change if the text differs from it.
    bool changed = index != sel_ || GetText() != items_[static_cast<std::size_t>(index)];
    SetCurSel(index);
    // Puts the caret behind the text with nothing selected, so typing continues at the end.
    if (edit_) edit_->SetSel(edit_->GetText().size(), edit_->GetText().size());
    if (changed && on_change) on_change();
}

// Collects indices in the order of items_, so suggestions keep the order of the full list.
void CXTPDropList::filter(const std::u16string& part) {
    shown_.clear();
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
        if (holds(items_[static_cast<std::size_t>(i)], part)) shown_.push_back(i);
}

// Runs after each change the edit window reports. The text selects an item only if it matches
// exactly, case included, and of equal items the last one wins; otherwise sel_ becomes -1.
void CXTPDropList::typed() {
    const std::u16string& t = GetText();
    sel_ = -1;
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
        if (items_[static_cast<std::size_t>(i)] == t) sel_ = i;
    // The suggestions: the items that hold the text, in a list under the
    // field (the keyboard stays in the field).
    CloseUp();
    filter(t);
    // Without the focus check, a change reported while the keyboard is elsewhere would open a list
    // that captures the mouse.
    if (!t.empty() && !shown_.empty() && GetFocus() == GetFocusHwnd()) {
        // The field keeps the keyboard; the list takes the mouse.
        DropDown();
    }
    if (on_change) on_change();
}

// While the list is open only the highlight moves, and Enter makes the choice; while it is closed
// each step selects an item at once and notifies. Neither wraps round: with 5 rows, down from row
// 4 stays on 4.
void CXTPDropList::step(int delta) {
    if (popup_) {
        int n = static_cast<int>(shown_.size());
        if (n == 0) return;
        // With no highlight yet, down starts at the first row and up at the last.
        hot_ = hot_ < 0 ? (delta > 0 ? 0 : n - 1) : std::clamp(hot_ + delta, 0, n - 1);
        ensure_shown(hot_);
        return;
    }
    int n = static_cast<int>(items_.size());
    if (n == 0) return;
    int next = sel_ < 0 ? 0 : std::clamp(sel_ + delta, 0, n - 1);
    // At either end next equals sel_, so holding an arrow key there does not call choose() again.
    if (next != sel_) choose(next);
}

// Returns true when the key was used here. Otherwise the answer comes from on_key, if set, for
// Enter, Escape and Tab, and is false for unknown keys or a disabled field.
bool CXTPDropList::key(UINT vk) {
    if (!enabled_) return false;
    bool alt = GetKeyState(VK_MENU) < 0;
    switch (vk) {
        case VK_F4:
            if (popup_)
                CloseUp();
            else
                DropDown();
            return true;
        case VK_DOWN:
            // With Alt, Down opens a closed list and reports whether that worked; with nothing to
            // show the result is false.
            if (alt && !popup_) return DropDown();
            step(1);
            return true;
        case VK_UP:
            step(-1);
            return true;
        case VK_RETURN:
            // An open list keeps Enter for itself, so on_key does not see it; without a
            // highlighted row the list just closes.
            if (popup_) {
                if (hot_ >= 0 && hot_ < static_cast<int>(shown_.size()))
                    choose(shown_[static_cast<std::size_t>(hot_)]);
                else
                    CloseUp();
                return true;
            }
            return on_key && on_key(vk);
        case VK_ESCAPE:
            if (popup_) {
                CloseUp();
                return true;
            }
            return on_key && on_key(vk);
        case VK_TAB:
            // Tab closes the list without taking the highlighted row, then goes on to on_key.
            CloseUp();
            return on_key && on_key(vk);
        default:
            return false;
    }
}

void CXTPDropList::paint(HDC dc) {
    RECT r;
    GetClientRect(hwnd_, &r);
    COLORREF back = enabled_ ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE);
    xtp_draw::fill(dc, r, back);
    xtp_draw::frame(dc, r, RGB(0x7A, 0x7A, 0x7A));
    // The edit child draws its own text, so only the plain field paints text_ and shows the focus
    // as a highlight.
    if (!edit_) {
        RECT tr{r.left + kPadding, r.top + 1, r.right - kButtonWidth - 1, r.bottom - 1};
        if (focused_) {
            xtp_draw::fill(dc, tr, GetSysColor(COLOR_HIGHLIGHT));
        }
        COLORREF c = !enabled_ ? GetSysColor(COLOR_GRAYTEXT)
                     : focused_ ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                : GetSysColor(COLOR_WINDOWTEXT);
        RECT text_r = tr;
        text_r.left += 2;
        xtp_draw::text(dc, text_, text_r, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER, font(), c);
    }
    RECT b = button_rect();
    // Shrinks the button by a pixel at the top, bottom and right so that its fill does not cover
    // the frame.
    InflateRect(&b, 0, -1);
    b.right -= 1;
    xtp_draw::fill(dc, b, GetSysColor(COLOR_BTNFACE));
    xtp_draw::vline(dc, b.left, b.top, b.bottom, RGB(0xA0, 0xA0, 0xA0));
    xtp_draw::arrow(dc, b, enabled_ ? RGB(0, 0, 0) : GetSysColor(COLOR_GRAYTEXT), 0);
}

void CXTPDropList::paint_popup(HDC dc) {
    RECT r;
    GetClientRect(popup_, &r);
    xtp_draw::fill(dc, r, GetSysColor(COLOR_WINDOW));
    xtp_draw::frame(dc, r, RGB(0x64, 0x64, 0x64));
    // Stops at the end of shown_ or of the visible window, whichever comes first.
    int end = std::min(static_cast<int>(shown_.size()), top_ + kVisibleRows);
    for (int row = top_; row < end; ++row) {
        RECT rr = GetRowRect(row);
        bool hot = row == hot_;
        if (hot) xtp_draw::fill(dc, rr, GetSysColor(COLOR_HIGHLIGHT));
        RECT tr = rr;
        tr.left += kPadding + 2;
        xtp_draw::text(dc, items_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(row)])], tr,
                       DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER, font(),
                       hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT));
    }
}

LRESULT CXTPDropList::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    // The pointer is null before WM_NCCREATE and again once Destroy() has cleared it; such
    // messages get the default handling.
    auto* self = reinterpret_cast<CXTPDropList*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (!self) return DefWindowProcW(h, m, w, l);
    return self->handle(m, w, l);
}

LRESULT CXTPDropList::popup_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CXTPDropList*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // While a list is open, messages for any other list window stay out of the object's state.
    // During creation popup_ is still null, so the new window's own messages pass.
    if (!self || (m != WM_NCCREATE && m != WM_CREATE && self->popup_ && self->popup_ != h))
        return DefWindowProcW(h, m, w, l);
    return self->handle_popup(h, m, w, l);
}

LRESULT CXTPDropList::handle(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            paint(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN: {
            if (!enabled_) return 0;
            HWND f = GetFocusHwnd();
            // The focus moves before the list opens, so on_enter and the focus handling are done
            // by then.
            if (GetFocus() != f) SetFocus(f);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            RECT b = button_rect();
            if (popup_)
                CloseUp();
            else if (!editable_ || PtInRect(&b, p))
                DropDown();
            return 0;
        }
        case WM_SETFOCUS:
            if (editable_) {
                // The edit child's on_focus sets focused_ and calls on_enter, so this branch
                // returns without doing either.
                if (edit_) SetFocus(edit_->GetSafeHwnd());
                return 0;
            }
            focused_ = true;
            InvalidateRect(hwnd_, nullptr, FALSE);
            if (on_enter) on_enter();
            return 0;
        case WM_KILLFOCUS:
            if (!editable_) {
                focused_ = false;
                InvalidateRect(hwnd_, nullptr, FALSE);
                if (popup_ && GetCapture() != popup_) CloseUp();
            }
            return 0;
        case WM_KEYDOWN:
            if (!editable_ && key(static_cast<UINT>(w))) return 0;
            // Keys that the field does not use go to the parent, which can act on them.
            if (HWND parent = GetParent(hwnd_)) return SendMessageW(parent, m, w, l);
            return 0;
        case WM_CHAR:
            if (!editable_ && enabled_) {
                // A letter chooses the next item that starts with it.
                char16_t c = lower(static_cast<char16_t>(w));
                int n = static_cast<int>(items_.size());
                for (int k = 1; k <= n; ++k) {
                    // Starts after the selected item and wraps round to it: with 4 items and sel_
                    // at 3 the order is 0, 1, 2, 3. Without a selection it starts at 0. Repeating
                    // a letter thus walks through the items that begin with it.
                    int i = ((sel_ < 0 ? -1 : sel_) + k) % n;
                    const std::u16string& s = items_[static_cast<std::size_t>(i)];
                    if (!s.empty() && lower(s[0]) == c) {
                        choose(i);
                        break;
                    }
                }
            }
            return 0;
        case WM_GETDLGCODE:
            return 0x0081;
        case WM_ENABLE:
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_NCDESTROY:
            // Reached when the window goes by another way than Destroy(), for example along with
            // its parent. Forgetting the handle keeps a later Destroy() from using a dead window.
            CloseUp();
            hwnd_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, m, w, l);
}

// Works with h rather than popup_, because messages arrive before CreateWindowExW has returned and
// popup_ is set.
LRESULT CXTPDropList::handle_popup(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            if (h == popup_) paint_popup(dc);
            EndPaint(h, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            RECT c;
            GetClientRect(h, &c);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            // The capture also delivers moves from outside the list; ignoring them leaves the
            // highlight on its last row.
            if (!PtInRect(&c, p)) return 0;
            // The inverse of GetRowRect(): take off the border, divide by the row height and add
            // the scroll position.
            int row = top_ + (p.y - 1) / kRowHeight;
            if (row >= 0 && row < static_cast<int>(shown_.size()) && row != hot_) {
                hot_ = row;
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            RECT c;
            GetClientRect(h, &c);
            POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
            if (!PtInRect(&c, p)) {
                // A click outside ends the choice.
                CloseUp();
                return 0;
            }
            int row = top_ + (p.y - 1) / kRowHeight;
            // choose() destroys this window while its message is still being handled, so nothing
            // after it may use h.
            if (row >= 0 && row < static_cast<int>(shown_.size())) choose(shown_[static_cast<std::size_t>(row)]);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            int delta = static_cast<short>(HIWORD(w));
            // The highest top_ that still fills the list; 0 when all rows fit. For 20 rows with 8
            // visible it would be 12.
            int most = std::max(0, static_cast<int>(shown_.size()) - kVisibleRows);
            // Only the sign of the wheel movement counts: each message scrolls three rows and
            // leaves the highlighted row unchanged.
            top_ = std::clamp(top_ + (delta > 0 ? -3 : 3), 0, most);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        case WM_KEYDOWN:
            key(static_cast<UINT>(w));
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the list closes.
            if (reinterpret_cast<HWND>(l) != h && popup_ == h) CloseUp();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(h, m, w, l);
}
