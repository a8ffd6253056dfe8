/*
 * Runs the tab row as a child window: Create passes the object to its window, and proc finds it
 * again through the window's user data and forwards messages to handle. Mouse and keyboard choices
 * go through choose, which asks on_changing, switches with SetCurSel and then reports on_change;
 * calls by the owner enter at SetCurSel and report nothing. Changes to the tabs set dirty_, and
 * layout measures again on the next request for a rectangle, so painting and hit testing share the
 * same geometry. ShowPages brings the pages' windows in line with cur_.
 */
#include "platform/toolkit/tab_control.h"

#include <algorithm>

#include "platform/toolkit/draw.h"
#include "platform/win32/input.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr const char16_t* kClass = u"NorvToolkitTabControl";
// The current tab stands this much higher than the others.
constexpr int kRaise = 2;

// Registers the window class on the first call; later calls return at once. The class gets no
// background brush, since paint fills the whole client area.
void register_class() {
    static bool done = false;
    if (done) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CXTPTabControl::proc;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_ARROW));
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    done = true;
}

// GetItemWindows returns a reference, so a bad index needs an empty list that outlives the call.
const std::vector<HWND> kNoWindows;

}  // namespace

CXTPTabControl::~CXTPTabControl() {
    Destroy();
}

// Calling it again while the window exists changes nothing and returns true. After Destroy it can
// build a new window for the same tabs, as items_ and cur_ are kept.
bool CXTPTabControl::Create(HWND parent, const RECT& r, int id) {
    if (hwnd_) return true;
    register_class();
    hwnd_ = CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, parent,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, this);
    if (!hwnd_) return false;
    to_bottom();
    // Rectangles asked for before now were estimated without a font; this makes layout measure
    // them with the real one.
    dirty_ = true;
    return true;
}

void CXTPTabControl::to_bottom() {
    // Below the pages' windows, which lie over its page (a window made later
    // goes below the control's other siblings, so this comes again whenever
    // a page gets its windows).
    if (hwnd_) SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// hwnd_ and the user data are cleared before DestroyWindow, so messages sent during destruction
// find no object in proc and get default handling. The pages' windows are neither hidden nor
// destroyed here.
void CXTPTabControl::Destroy() {
    if (!hwnd_) return;
    HWND h = hwnd_;
    hwnd_ = nullptr;
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    DestroyWindow(h);
}

int CXTPTabControl::InsertItem(int index, const std::u16string& caption) {
    if (index < 0 || index > GetItemCount()) index = GetItemCount();
    items_.insert(items_.begin() + index, Item{caption, {}, true});
    // Keeps the same tab current when one is inserted at or before it: with tab 1 current, an
    // insertion at 0 makes it tab 2. This test must come before the next one, or a first tab at 0
    // would be made current and then pushed on to 1, past the end.
    if (cur_ >= index) ++cur_;
    if (cur_ < 0) cur_ = index;
    dirty_ = true;
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    return index;
}

std::u16string CXTPTabControl::GetItemText(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[static_cast<std::size_t>(index)].caption : std::u16string();
}

// Replaces the page's list. Windows dropped from it keep their present visibility, because
// ShowPages walks the current lists alone.
void CXTPTabControl::SetItemWindows(int index, std::vector<HWND> windows) {
    if (index < 0 || index >= GetItemCount()) return;
    items_[static_cast<std::size_t>(index)].windows = std::move(windows);
    to_bottom();
    ShowPages();
}

// Settles the visibility of the new window alone, leaving the other pages' windows as they are.
void CXTPTabControl::AddItemWindow(int index, HWND window) {
    if (index < 0 || index >= GetItemCount() || !window) return;
    items_[static_cast<std::size_t>(index)].windows.push_back(window);
    to_bottom();
    ShowWindow(window, index == cur_ && hwnd_ && IsWindowVisible(hwnd_) ? SW_SHOW : SW_HIDE);
}

const std::vector<HWND>& CXTPTabControl::GetItemWindows(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[static_cast<std::size_t>(index)].windows : kNoWindows;
}

void CXTPTabControl::SetItemVisible(int index, bool visible) {
    if (index < 0 || index >= GetItemCount()) return;
    Item& item = items_[static_cast<std::size_t>(index)];
    if (item.visible == visible) return;
    item.visible = visible;
    // The tabs to the right move to close or open the gap, so all positions are measured again.
    dirty_ = true;
    // A hidden current tab gives way to the first shown one.
    if (!visible && cur_ == index) cur_ = first_shown();
    // When every tab was hidden cur_ is -1, and the first one shown again becomes current.
    // on_change isn't called on either path.
    if (visible && cur_ < 0) cur_ = index;
    ShowPages();
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

bool CXTPTabControl::IsItemVisible(int index) const {
    return index >= 0 && index < GetItemCount() && items_[static_cast<std::size_t>(index)].visible;
}

int CXTPTabControl::first_shown() const {
    for (int i = 0; i < GetItemCount(); ++i)
        if (items_[static_cast<std::size_t>(i)].visible) return i;
    return -1;
}

// Choosing the tab that is already current still runs ShowPages, which restores its windows if
// they were shown or hidden elsewhere.
bool CXTPTabControl::SetCurSel(int index) {
    if (!IsItemVisible(index)) return false;
    if (cur_ != index) {
        cur_ = index;
        if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    }
    ShowPages();
    return true;
}

// IsWindowVisible is also false while a parent is hidden, so a call made then hides all pages; it
// has to be repeated once the control is on screen.
void CXTPTabControl::ShowPages() {
    // A control that is hidden shows no page at all.
    bool shown = hwnd_ && IsWindowVisible(hwnd_);
    // The others' windows first: a window on two pages stays shown.
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != cur_ || !shown)
            for (HWND w : items_[static_cast<std::size_t>(i)].windows) ShowWindow(w, SW_HIDE);
    if (shown && cur_ >= 0)
        for (HWND w : items_[static_cast<std::size_t>(cur_)].windows) ShowWindow(w, SW_SHOW);
}

HFONT CXTPTabControl::font() const {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Does nothing while the cached rectangles are valid. Hidden tabs keep an empty rectangle and take
// no room.
void CXTPTabControl::layout() const {
    if (!dirty_ && rects_.size() == items_.size()) return;
    rects_.assign(items_.size(), RECT{});
    HDC dc = hwnd_ ? GetDC(hwnd_) : nullptr;
    // Starts kRaise in from the edge, so that the first tab, widened when current, begins at 0 and
    // not outside the client area.
    int x = kRaise;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].visible) continue;
        // Without a window the width is estimated at 6 pixels a character: a caption of 4 gives
        // 24, plus 16 of padding, so the tab spans 2 to 42.
        SIZE s = dc ? xtp_draw::text_size(dc, items_[i].caption, font(), true) : SIZE{6 * int(items_[i].caption.size()), 13};
        int w = s.cx + 2 * kTabPadding;
        rects_[i] = RECT{x, kRaise, x + w, kTabHeight};
        x += w;
    }
    if (dc) ReleaseDC(hwnd_, dc);
    dirty_ = false;
}

bool CXTPTabControl::GetItemRect(int index, RECT* r) const {
    if (!IsItemVisible(index) || !r) return false;
    layout();
    *r = rects_[static_cast<std::size_t>(index)];
    // The current tab grows by kRaise to each side and upwards, so 2 to 42 becomes 0 to 44. Its
    // bottom goes one pixel further, to 22, to cover the frame's top line at y = 21.
    if (index == cur_) *r = RECT{r->left - kRaise, 0, r->right + kRaise, r->bottom + 1};
    return true;
}

int CXTPTabControl::HitTest(POINT p) const {
    // The current tab first: it overlaps its neighbours.
    RECT r{};
    if (GetItemRect(cur_, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return cur_;
    for (int i = 0; i < GetItemCount(); ++i)
        if (GetItemRect(i, &r) && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
    return -1;
}

// Example: a control of 200 by 100 at (10, 10) in its parent gives the page (12, 33, 208, 108).
// Without a window the rectangle is empty.
RECT CXTPTabControl::GetPageRect() const {
    if (!hwnd_) return RECT{};
    RECT c{};
    GetClientRect(hwnd_, &c);
    POINT o{0, 0};
    ClientToScreen(hwnd_, &o);
    HWND parent = GetParent(hwnd_);
    if (parent) ScreenToClient(parent, &o);
    // Inside the page's frame (two pixels each side).
    return RECT{o.x + 2, o.y + kTabHeight + 2, o.x + c.right - 2, o.y + c.bottom - 2};
}

// The nearest shown tab in the direction of delta, without wrapping round. The start may lie just
// outside the row: -1 with delta 1 finds the first shown tab, the item count with -1 the last. If
// there is none, from comes back, which choose ignores.
int CXTPTabControl::step(int from, int delta) const {
    for (int i = from + delta; i >= 0 && i < GetItemCount(); i += delta)
        if (items_[static_cast<std::size_t>(i)].visible) return i;
    return from;
}

// on_changing runs while the old tab is still current, and on_change after the new page's windows
// are shown.
void CXTPTabControl::choose(int index) {
    if (!IsItemVisible(index) || index == cur_) return;
    if (on_changing && !on_changing(cur_, index)) return;
    SetCurSel(index);
    if (on_change) on_change(index);
}

void CXTPTabControl::paint(HDC dc) {
    RECT c{};
    GetClientRect(hwnd_, &c);
    COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW), light = RGB(255, 255, 255),
             dark = RGB(64, 64, 64), text = GetSysColor(COLOR_BTNTEXT);
    xtp_draw::fill(dc, c, face);
    // The page's frame: light at the top and left, shadows at the right
    // and bottom.
    int top = kTabHeight;
    xtp_draw::hline(dc, 0, c.right, top, light);
    xtp_draw::vline(dc, 0, top, c.bottom, light);
    xtp_draw::vline(dc, c.right - 1, top, c.bottom, dark);
    xtp_draw::vline(dc, c.right - 2, top + 1, c.bottom - 1, shadow);
    xtp_draw::hline(dc, 0, c.right, c.bottom - 1, dark);
    xtp_draw::hline(dc, 1, c.right - 1, c.bottom - 2, shadow);
    // Relies on the frame being drawn already, since the current tab's fill erases the part of the
    // top line beneath it.
    auto draw_tab = [&](int i) {
        RECT r{};
        if (!GetItemRect(i, &r)) return;
        bool current = i == cur_;
        // The current tab joins its page: no line under it.
        xtp_draw::fill(dc, r, face);
        xtp_draw::vline(dc, r.left, r.top + 2, r.bottom, light);
        xtp_draw::hline(dc, r.left + 2, r.right - 2, r.top, light);
        SetPixel(dc, r.left + 1, r.top + 1, light);
        xtp_draw::vline(dc, r.right - 1, r.top + 2, r.bottom - (current ? 0 : 1), dark);
        xtp_draw::vline(dc, r.right - 2, r.top + 1, r.bottom - (current ? 0 : 1), shadow);
        // The current caption is centred in rows 1 to 20, the others in 4 to 21, which lifts it by
        // two pixels with its tab.
        RECT t{r.left, r.top + (current ? 1 : 2), r.right, current ? r.bottom - kRaise : r.bottom};
        xtp_draw::text(dc, items_[static_cast<std::size_t>(i)].caption, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                       font(), IsWindowEnabled(hwnd_) ? text : GetSysColor(COLOR_GRAYTEXT));
        if (current && focused_) {
            // A dotted frame round the caption of the current tab.
            SIZE s = xtp_draw::text_size(dc, items_[static_cast<std::size_t>(i)].caption, font(), true);
            int cx = (t.left + t.right) / 2, cy = (t.top + t.bottom) / 2;
            // The halves are rounded down on the left and up on the right, so an odd width is
            // fully enclosed: 35 splits into 17 and 18.
            RECT f{cx - s.cx / 2 - 2, cy - s.cy / 2 - 1, cx + (s.cx + 1) / 2 + 2, cy + (s.cy + 1) / 2 + 1};
            for (int x = f.left; x < f.right; x += 2) {
                SetPixel(dc, x, f.top, text);
                SetPixel(dc, x, f.bottom - 1, text);
            }
            for (int y = f.top; y < f.bottom; y += 2) {
                SetPixel(dc, f.left, y, text);
                SetPixel(dc, f.right - 1, y, text);
            }
        }
    };
    // The current tab is drawn last because it overlaps its neighbours by kRaise on each side.
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != cur_) draw_tab(i);
    draw_tab(cur_);
}

LRESULT CXTPTabControl::handle(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd_, &ps);
            paint(dc);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        // Reports the background as erased; paint covers it all, and erasing first would flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            dirty_ = true;
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!IsWindowEnabled(hwnd_)) return 0;
            int i = HitTest(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
            if (i < 0) return 0;
            // The focus is taken before the choice, so a click on the current tab also gives the
            // control the keyboard.
            if (GetFocus() != hwnd_) SetFocus(hwnd_);
            choose(i);
            return 0;
        }
        case WM_KEYDOWN:
            switch (w) {
                case VK_LEFT: choose(step(cur_, -1)); return 0;
                case VK_RIGHT: choose(step(cur_, 1)); return 0;
                case VK_HOME: choose(step(-1, 1)); return 0;
                case VK_END: choose(step(GetItemCount(), -1)); return 0;
                default: break;
            }
            break;
        case TCM_GETCURSEL:
            return cur_;
        case TCM_SETCURSEL: {
            // Read before SetCurSel overwrites it, as the message answers with the former index.
            int was = cur_;
            return SetCurSel(static_cast<int>(w)) ? was : -1;
        }
        case TCM_GETITEMRECT:
            return GetItemRect(static_cast<int>(w), reinterpret_cast<RECT*>(l)) ? TRUE : FALSE;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            focused_ = m == WM_SETFOCUS;
            InvalidateRect(hwnd_, nullptr, FALSE);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, m, w, l);
}

LRESULT CXTPTabControl::proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Stores the object as soon as the window is made. hwnd_ is set here too, because messages
    // such as WM_SIZE arrive before CreateWindowExW has returned the handle to Create.
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        if (auto* self = static_cast<CXTPTabControl*>(cs->lpCreateParams)) self->hwnd_ = h;
    }
    auto* self = reinterpret_cast<CXTPTabControl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    // Messages that come before WM_NCCREATE, or after Destroy has let go of the window, have no
    // object to go to.
    if (!self || !self->hwnd_) return DefWindowProcW(h, m, w, l);
    return self->handle(m, w, l);
}
