// TrackPopupMenuEx: the levels of an open menu as popup windows, and the
// modal loop that takes the thread's input while the menu is open.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/input.h"
#include "platform/win32/menu.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_system.h"
#include "util/text.h"

using win32_menu_detail::item;

namespace {

constexpr const char16_t* kMenuClass = u"#32768";
constexpr LRESULT kNoActivate = 3;  // MA_NOACTIVATE: a click leaves the owner active

class tracker;

// One open level: a menu and its window.
struct level {
    tracker* owner = nullptr;
    HMENU menu = nullptr;
    HWND hwnd = nullptr;
    std::vector<item> items;  // as they were when the level opened
    std::vector<RECT> rects;  // client coordinates
    int shortcut_x = 0;
    // Index into items, or -1 for none; select keeps it off separators.
    int selected = -1;
    // The window's rectangle in screen coordinates; its left and top turn a client rectangle into
    // a screen one.
    RECT screen{};
};

LRESULT level_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// The class is shared by the threads of the process, so call_once registers it for whichever
// thread opens a menu first.
void register_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_SAVEBITS;
        wc.lpfnWndProc = level_proc;
        wc.lpszClassName = kMenuClass;
        RegisterClassExW(&wc);
    });
}

RECT screen_rect() {
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Rectangles that only share an edge do not overlap, so a menu whose top equals exclude->bottom is
// clear of it.
bool overlaps(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

win32_menu::item_view view_of(const item& it, bool highlighted) {
    win32_menu::item_view v;
    v.caption = win32_menu_detail::caption_of(it);
    v.shortcut = win32_menu_detail::shortcut_of(it);
    v.flags = it.flags;
    v.highlighted = highlighted;
    return v;
}

// The state of one TrackPopupMenuEx call. levels_ is a chain with the root first and each open
// sub-menu after its parent, so the last level is the innermost and takes the keyboard. Input
// handlers do not leave the loop themselves: they set done_, and run sees it once the current
// message is finished. Levels are held by unique_ptr and so keep their address when levels_ grows,
// which the pointer in each window's user data relies on.
class tracker {
public:
    tracker(HWND owner, UINT flags)
        : owner_(owner), flags_(flags), painter_(win32_menu::current_menu_painter()) {}

    // The chosen id, 0 for none; false when the menu could not be shown.
    bool run(HMENU root, int x, int y, const RECT* exclude, UINT* chosen);
    // Only sets the flag; the windows stay until run closes them, so this may be called from
    // inside a message handler.
    void end() { done_ = true; }
    void paint(level& l, HDC dc);
    // The result is in screen coordinates. A menu that is not open or a position past the last
    // item gives false and leaves *out untouched.
    bool item_rect(HMENU menu, UINT position, RECT* out) const {
        for (auto& l : levels_) {
            if (l->menu != menu || position >= l->rects.size()) continue;
            *out = l->rects[position];
            OffsetRect(out, l->screen.left, l->screen.top);
            return true;
        }
        return false;
    }
    // Losing the capture to a foreign window ends the menu. A move to one of the menu's own
    // windows does not, nor does the release that run makes after setting ending_.
    void capture_lost(HWND to) {
        if (!ending_ && !is_ours(to)) done_ = true;
    }

private:
    bool notify() const { return !(flags_ & TPM_NONOTIFY); }
    bool is_ours(HWND hwnd) const {
        for (auto& l : levels_)
            if (l->hwnd == hwnd) return true;
        return false;
    }
    bool open(HMENU menu, int parent_index, int x, int y, const RECT* exclude);
    void layout(level& l, SIZE* size);
    void place_root(level& l, SIZE size, int x, int y, const RECT* exclude);
    void place_sub(level& l, SIZE size, const level& parent, int parent_index);
    void close_after(size_t keep);
    void select(level& l, int index);
    void open_sub(size_t at, int index, bool select_first);
    void choose(const item& it) {
        chosen_ = static_cast<UINT>(it.id);
        done_ = true;
    }
    void activate(size_t at, int index);
    bool handle(MSG& m);
    void key(UINT vk);
    void access_key(char16_t c);
    void mouse(const MSG& m);
    int level_at(POINT screen) const;
    int item_at(const level& l, POINT screen) const;
    void step(level& l, int direction, int from);

    HWND owner_;
    UINT flags_;
    // Fetched once at the start, so installing another painter while the menu is open affects only
    // later menus.
    std::shared_ptr<win32_menu::menu_painter> painter_;
    std::vector<std::unique_ptr<level>> levels_;
    bool done_ = false;
    bool ending_ = false;
    bool armed_ = false;  // the mouse has been in the menu since it opened
    UINT chosen_ = 0;
};

// The tracker running on this thread, through which EndMenu and GetMenuItemRect reach it. Menus of
// other threads are not visible here.
thread_local tracker* active = nullptr;

LRESULT level_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Stores the level that open passed to CreateWindowExW. Messages that arrive before this one,
    // or after close_after has cleared the pointer, find null, hence the tests of l below.
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* l = reinterpret_cast<level*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (l) l->owner->paint(*l, dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        // Reports the background as erased, since paint begins with draw_frame over the whole
        // client area and a separate erase could flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEACTIVATE:
            return kNoActivate;
        case WM_CAPTURECHANGED:
            if (l) l->owner->capture_lost(reinterpret_cast<HWND>(lparam));
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// Measures the items, then stacks their rectangles from the top border down. With a border of 3
// and heights 22, 9 and 22 they cover 3 to 25, 25 to 34 and 34 to 56, and the window is 59 high.
void tracker::layout(level& l, SIZE* size) {
    win32_menu::metrics m = painter_->layout_metrics();
    // The window does not exist yet, as its size comes from here, so a memory DC serves for
    // measuring.
    HDC dc = CreateCompatibleDC(nullptr);
    int caption = 0, shortcut = 0, y = m.border;
    std::vector<int> heights;
    for (const item& it : l.items) {
        win32_menu::item_size s = painter_->measure_item(dc, view_of(it, false));
        caption = std::max(caption, s.caption);
        shortcut = std::max(shortcut, s.shortcut);
        // At least one pixel, so that item_at can hit every item.
        heights.push_back(std::max(1, s.height));
    }
    DeleteDC(dc);
    // The shortcut column and its gap take up room only if some item has a shortcut.
    int width = 2 * m.border + m.check_column + caption +
                (shortcut ? m.shortcut_gap + shortcut : 0) + m.arrow_column;
    l.rects.clear();
    for (int h : heights) {
        l.rects.push_back(RECT{m.border, y, width - m.border, y + h});
        y += h;
    }
    l.shortcut_x = m.border + m.check_column + caption + m.shortcut_gap;
    size->cx = width;
    size->cy = y + m.border;
}

// Aligns the window to the point, flips it to the other side if it would leave the screen, clamps
// it and last moves it off the excluded rectangle. On a screen 1920 wide, x = 1900 with a width of
// 200 would end at 2100, so left becomes 1700.
void tracker::place_root(level& l, SIZE size, int x, int y, const RECT* exclude) {
    RECT screen = screen_rect();
    int left = (flags_ & TPM_RIGHTALIGN)    ? x - size.cx
               : (flags_ & TPM_CENTERALIGN) ? x - size.cx / 2
                                            : x;
    int top = (flags_ & TPM_BOTTOMALIGN)    ? y - size.cy
              : (flags_ & TPM_VCENTERALIGN) ? y - size.cy / 2
                                            : y;
    // Off the screen on one side: the other side of the point.
    if (left + size.cx > screen.right && !(flags_ & (TPM_RIGHTALIGN | TPM_CENTERALIGN)))
        left = x - size.cx;
    if (top + size.cy > screen.bottom && !(flags_ & (TPM_BOTTOMALIGN | TPM_VCENTERALIGN)))
        top = y - size.cy;
    auto clamp = [&] {
        // The max is applied last, so a menu larger than the screen starts at the left or top edge
        // and is cut off at the far end.
        left = std::max<int>(screen.left, std::min<int>(left, screen.right - size.cx));
        top = std::max<int>(screen.top, std::min<int>(top, screen.bottom - size.cy));
    };
    clamp();
    if (exclude) {
        RECT r{left, top, left + size.cx, top + size.cy};
        if (overlaps(r, *exclude)) {
            // With TPM_VERTICAL the order is below, above, right, left; without it right, left,
            // below, above. A place is taken only if the menu fits on the screen there, and it
            // changes one coordinate only. If none fits, the clamped position stays, overlap
            // included.
            bool vertical = (flags_ & TPM_VERTICAL) != 0;
            // The preferred direction first, then the other one.
            for (int pass = 0; pass < 2; ++pass, vertical = !vertical) {
                if (vertical) {
                    if (exclude->bottom + size.cy <= screen.bottom) {
                        top = exclude->bottom;
                        break;
                    }
                    if (exclude->top - size.cy >= screen.top) {
                        top = exclude->top - size.cy;
                        break;
                    }
                } else {
                    if (exclude->right + size.cx <= screen.right) {
                        left = exclude->right;
                        break;
                    }
                    if (exclude->left - size.cx >= screen.left) {
                        left = exclude->left - size.cx;
                        break;
                    }
                }
            }
        }
    }
    l.screen = RECT{left, top, left + size.cx, top + size.cy};
}

void tracker::place_sub(level& l, SIZE size, const level& parent, int parent_index) {
    RECT screen = screen_rect();
    win32_menu::metrics m = painter_->layout_metrics();
    const RECT& item_rect = parent.rects[parent_index];
    // The sub-menu overlaps its parent by one border. Its first item is level with the parent's
    // item, because layout starts the items one border below the window's top. Without room on the
    // right it goes to the left side with the same overlap.
    int left = parent.screen.right - m.border;
    int top = parent.screen.top + item_rect.top - m.border;
    if (left + size.cx > screen.right) left = parent.screen.left - size.cx + m.border;
    left = std::max<int>(screen.left, std::min<int>(left, screen.right - size.cx));
    top = std::max<int>(screen.top, std::min<int>(top, screen.bottom - size.cy));
    l.screen = RECT{left, top, left + size.cx, top + size.cy};
}

// Adds one level to levels_, the root if the list is empty; x, y and exclude count only for the
// root. The owner gets WM_INITMENUPOPUP before the snapshot is taken, so changes it makes to the
// menu then are shown. An unknown or empty menu, or a window that cannot be created, gives false
// and leaves levels_ as it was.
bool tracker::open(HMENU menu, int parent_index, int x, int y, const RECT* exclude) {
    if (notify())
        SendMessageW(owner_, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(static_cast<WORD>(std::max(parent_index, 0)), FALSE));
    auto l = std::make_unique<level>();
    l->owner = this;
    l->menu = menu;
    if (!win32_menu_detail::snapshot(menu, &l->items) || l->items.empty()) return false;
    SIZE size;
    layout(*l, &size);
    if (levels_.empty())
        place_root(*l, size, x, y, exclude);
    else
        place_sub(*l, size, *levels_.back(), parent_index);
    register_class();
    // Each window is owned by that of the level before it, which keeps a sub-menu above its
    // parent.
    HWND parent_window = levels_.empty() ? owner_ : levels_.back()->hwnd;
    l->hwnd = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kMenuClass,
                              nullptr, WS_POPUP, l->screen.left, l->screen.top, size.cx, size.cy,
                              parent_window, nullptr, nullptr, l.get());
    if (!l->hwnd) return false;
    HWND hwnd = l->hwnd;
    levels_.push_back(std::move(l));
    // Shown without activation, so the owner stays active, and painted at once instead of when the
    // queue runs empty.
    ShowWindow(hwnd, SW_SHOWNA);
    UpdateWindow(hwnd);
    return true;
}

void tracker::close_after(size_t keep) {
    while (levels_.size() > keep) {
        HWND hwnd = levels_.back()->hwnd;
        // Cleared before the level is freed: DestroyWindow still sends messages to level_proc,
        // which must not find the dead level.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        levels_.pop_back();
        DestroyWindow(hwnd);
    }
}

void tracker::paint(level& l, HDC dc) {
    RECT client{0, 0, l.screen.right - l.screen.left, l.screen.bottom - l.screen.top};
    painter_->draw_frame(dc, client);
    for (size_t i = 0; i < l.items.size(); ++i)
        painter_->draw_item(dc, view_of(l.items[i], static_cast<int>(i) == l.selected), l.rects[i],
                            l.shortcut_x);
}

// A separator counts as no item. An unchanged index returns early, so mouse moves within one item
// neither repaint nor send WM_MENUSELECT again. Disabled items can be selected; activate and mouse
// refuse to choose them.
void tracker::select(level& l, int index) {
    if (index >= 0 && !win32_menu_detail::selectable(l.items[index])) index = -1;
    if (index == l.selected) return;
    l.selected = index;
    InvalidateRect(l.hwnd, nullptr, FALSE);
    if (!notify()) return;
    if (index < 0) {
        SendMessageW(owner_, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        return;
    }
    const item& it = l.items[index];
    // WM_MENUSELECT names an item with a sub-menu by its position and a command by its id.
    WORD which = it.sub ? static_cast<WORD>(index) : static_cast<WORD>(it.id);
    WORD state = static_cast<WORD>(it.flags | MF_HILITE);
    SendMessageW(owner_, WM_MENUSELECT, MAKEWPARAM(which, state), reinterpret_cast<LPARAM>(l.menu));
}

// Opens the sub-menu of an item of level `at`. The keyboard asks for select_first to get a
// highlight to move; the mouse does not. A sub-menu that is already open stays, with whatever is
// open below it.
void tracker::open_sub(size_t at, int index, bool select_first) {
    level& l = *levels_[at];
    const item& it = l.items[index];
    if (!it.sub || !win32_menu_detail::enabled(it)) return;
    if (levels_.size() > at + 1 && levels_[at + 1]->menu == it.sub) {
        if (select_first && levels_[at + 1]->selected < 0) step(*levels_[at + 1], +1, -1);
        return;
    }
    // open places the new window beside the last level, so the deeper ones must be gone for that
    // to be the parent.
    close_after(at + 1);
    if (open(it.sub, index, 0, 0, nullptr) && select_first) step(*levels_.back(), +1, -1);
}

// A disabled item or an index of -1 does nothing, and the menu stays open.
void tracker::activate(size_t at, int index) {
    level& l = *levels_[at];
    if (index < 0) return;
    const item& it = l.items[index];
    if (it.sub)
        open_sub(at, index, true);
    else if (win32_menu_detail::enabled(it))
        choose(it);
}

// The next selectable item after `from` in a direction, wrapping round.
void tracker::step(level& l, int direction, int from) {
    int n = static_cast<int>(l.items.size());
    int i = from;
    for (int tries = 0; tries < n; ++tries) {
        // Adding n keeps the remainder from going negative: with 4 items, going up from 0 gives (0
        // - 1 + 4) % 4 = 3. From -1 the walk starts at the first or last item by direction, which
        // Home and End use. If there are only separators, n tries end it without a change.
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
        if (win32_menu_detail::selectable(l.items[i])) {
            select(l, i);
            return;
        }
    }
}

// Keys act on the innermost level. Left and Escape close just that level, and only Escape ends the
// menu at the root. After close_after(at) the reference l is dead and must not be used.
void tracker::key(UINT vk) {
    size_t at = levels_.size() - 1;
    level& l = *levels_[at];
    switch (vk) {
        case VK_DOWN:
            step(l, +1, l.selected);
            break;
        case VK_UP:
            step(l, -1, l.selected);
            break;
        case VK_HOME:
            step(l, +1, -1);
            break;
        case VK_END:
            step(l, -1, -1);
            break;
        case VK_RIGHT:
            if (l.selected >= 0 && l.items[l.selected].sub) open_sub(at, l.selected, true);
            break;
        case VK_LEFT:
            if (at > 0) close_after(at);
            break;
        case VK_ESCAPE:
            if (at > 0)
                close_after(at);
            else
                done_ = true;
            break;
        case VK_RETURN:
            activate(at, l.selected);
            break;
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
        case VK_F10:
            done_ = true;
            break;
        default:
            break;
    }
}

// A single match is selected and activated at once. Several matches only move the highlight, and
// Enter then chooses.
void tracker::access_key(char16_t c) {
    if (c < 0x20) return;  // Enter, Escape and the other control characters
    size_t at = levels_.size() - 1;
    level& l = *levels_[at];
    char16_t want = unicore::to_lower_char(c);
    std::vector<int> matches;
    for (size_t i = 0; i < l.items.size(); ++i) {
        if (!win32_menu_detail::selectable(l.items[i])) continue;
        int access = -1;
        std::u16string caption =
            win32_menu::strip_access_marks(win32_menu_detail::caption_of(l.items[i]), &access);
        if (access >= 0 && unicore::to_lower_char(caption[access]) == want)
            matches.push_back(static_cast<int>(i));
    }
    if (matches.empty()) return;
    if (matches.size() == 1) {
        select(l, matches[0]);
        activate(at, matches[0]);
        return;
    }
    // matches is in ascending order, so this finds the next match after the highlight and wraps
    // round: for 1, 4 and 6, a selection of 4 leads to 6, and 6 or -1 leads to 1.
    auto next = std::upper_bound(matches.begin(), matches.end(), l.selected);
    select(l, next == matches.end() ? matches.front() : *next);
}

// Searches from the innermost level outwards, because a sub-menu lies over its parent's edge and
// has to win there.
int tracker::level_at(POINT p) const {
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
        const RECT& r = levels_[i]->screen;
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return i;
    }
    return -1;
}

int tracker::item_at(const level& l, POINT p) const {
    POINT c{p.x - l.screen.left, p.y - l.screen.top};
    for (size_t i = 0; i < l.rects.size(); ++i) {
        const RECT& r = l.rects[i];
        if (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

void tracker::mouse(const MSG& m) {
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    // Swallowed before the conversion below, since wheel messages carry screen coordinates, not
    // client ones.
    if (m.message == WM_MOUSEWHEEL || m.message == WM_MOUSEHWHEEL) return;
    // With the capture on the root window, m.hwnd need not be the window under the pointer, so
    // levels are found by screen position.
    ClientToScreen(m.hwnd, &p);
    int at = level_at(p);
    bool down = m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN ||
                m.message == WM_MBUTTONDOWN || m.message == WM_LBUTTONDBLCLK ||
                m.message == WM_RBUTTONDBLCLK || m.message == WM_MBUTTONDBLCLK;
    // The right button chooses an item only when the caller passed TPM_RIGHTBUTTON.
    bool up =
        m.message == WM_LBUTTONUP || (m.message == WM_RBUTTONUP && (flags_ & TPM_RIGHTBUTTON));
    if (at < 0) {
        if (down) {
            done_ = true;  // a click anywhere else ends the menu
            return;
        }
        // Away from the menu: the innermost level loses its highlight unless
        // it leads to an open sub-menu.
        level& last = *levels_.back();
        if (m.message == WM_MOUSEMOVE && last.selected >= 0 && !last.items[last.selected].sub)
            select(last, -1);
        return;
    }
    level& l = *levels_[at];
    int index = item_at(l, p);
    if (m.message == WM_MOUSEMOVE || down) {
        // Until a move or press has landed in the menu, a button release is ignored. Otherwise
        // letting go of the button that opened the menu could choose the item under it.
        armed_ = true;
        select(l, index);
        if (index >= 0 && l.items[index].sub)
            open_sub(static_cast<size_t>(at), index, false);
        else
            close_after(static_cast<size_t>(at) + 1);
        return;
    }
    if (up && armed_ && index >= 0) {
        const item& it = l.items[index];
        if (!it.sub && win32_menu_detail::enabled(it)) choose(it);
    }
}

// True means the message was used up. Keyboard and mouse input does not reach other windows while
// the menu is open; the rest, such as painting and timers, is dispatched by run.
bool tracker::handle(MSG& m) {
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Puts the WM_CHAR into the queue that access_key will get later.
            TranslateMessage(&m);
            key(static_cast<UINT>(m.wParam));
            return true;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            return true;
        case WM_CHAR:
        case WM_SYSCHAR:
            access_key(static_cast<char16_t>(m.wParam));
            return true;
        default:
            break;
    }
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        mouse(m);
        return true;
    }
    return false;
}

// Sends WM_ENTERMENULOOP, opens the root, runs the modal loop and cleans up. The cleanup also runs
// if the root could not be opened, so WM_EXITMENULOOP still pairs with the first message as long
// as the owner exists.
bool tracker::run(HMENU root, int x, int y, const RECT* exclude, UINT* chosen) {
    if (notify()) SendMessageW(owner_, WM_ENTERMENULOOP, TRUE, 0);
    bool quit = false;
    int quit_code = 0;
    bool shown = open(root, -1, x, y, exclude);
    if (shown) {
        SetCapture(levels_.front()->hwnd);
        bool busy = true;
        // A handler may destroy the owner, so it is checked again on each round.
        while (!done_ && IsWindow(owner_)) {
            MSG m;
            // WM_ENTERIDLE goes out once each time the queue runs empty; busy then stays false,
            // and GetMessageW waits. The continue tests done_ first, as the owner may have called
            // EndMenu in answer.
            if (busy && !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) {
                busy = false;
                if (notify())
                    SendMessageW(owner_, WM_ENTERIDLE, MSGF_MENU,
                                 reinterpret_cast<LPARAM>(levels_.back()->hwnd));
                continue;
            }
            BOOL r = GetMessageW(&m, nullptr, 0, 0);
            busy = true;
            if (r == 0) {
                quit = true;
                quit_code = static_cast<int>(m.wParam);
                break;
            }
            if (r == -1) continue;
            if (!handle(m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
        }
    }
    // Set before the capture is released, so capture_lost takes no notice of it.
    ending_ = true;
    if (!levels_.empty() && GetCapture() == levels_.front()->hwnd) ReleaseCapture();
    close_after(0);
    if (notify() && IsWindow(owner_)) SendMessageW(owner_, WM_EXITMENULOOP, TRUE, 0);
    if (quit) {
        // The menu's loop has taken WM_QUIT from the queue, so it is posted again for the caller's
        // loop, and no command is reported.
        PostQuitMessage(quit_code);
        chosen_ = 0;
    }
    *chosen = chosen_;
    return shown;
}

}  // namespace

// Only one menu can be open per thread: a call made from a handler while one is tracked fails with
// ERROR_POPUP_ALREADY_ACTIVE.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, const TPMPARAMS* params) {
    if (!IsMenu(menu)) {
        win32_detail::set_last_error(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    if (!IsWindow(hwnd)) {
        win32_detail::set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (active) {
        win32_detail::set_last_error(ERROR_POPUP_ALREADY_ACTIVE);
        return FALSE;
    }
    tracker t(hwnd, flags);
    active = &t;
    UINT chosen = 0;
    bool shown = t.run(menu, x, y, params ? &params->rcExclude : nullptr, &chosen);
    active = nullptr;
    if (!shown) {
        win32_detail::set_last_error(ERROR_INVALID_PARAMETER);  // nothing could be shown
        return FALSE;
    }
    // The caller gets the id itself, 0 if nothing was chosen, and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted, not sent, and after active is cleared, so the command's handler can open a menu of
    // its own.
    if (chosen && IsWindow(hwnd))
        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return TRUE;
}

// The unnamed int and rectangle are ignored, so no area is excluded.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
    return TrackPopupMenuEx(menu, flags, x, y, hwnd, nullptr);
}

// Works only while this thread has a menu open; the window argument is not used.
BOOL GetMenuItemRect(HWND, HMENU menu, UINT position, RECT* rect) {
    if (!active || !rect) return FALSE;
    return active->item_rect(menu, position, rect) ? TRUE : FALSE;
}

BOOL EndMenu() {
    if (!active) return FALSE;
    active->end();
    return TRUE;
}
