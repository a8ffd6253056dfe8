// Focus, capture, key state, cursors and the delivery of input.
#include "platform/win32/input.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"
#include "platform/win32/window_system.h"

using namespace win32_detail;

namespace {

constexpr uintptr_t standard_cursor_base = 0x20000;
constexpr uintptr_t made_cursor_base = 0x40000;
constexpr UINT double_click_ms = 500;

struct made_cursor {
    int width, height, hot_x, hot_y;
    std::vector<uint32_t> pixels;
};
std::map<uintptr_t, made_cursor>& made_cursors() {
    static auto* m = new std::map<uintptr_t, made_cursor>;
    return *m;
}
uintptr_t next_cursor = made_cursor_base;

// Left, right and generic names share one bit, and 0 marks a key that is no modifier, which key()
// uses to skip the modifier bookkeeping.
uint32_t bit_of(UINT vk) {
    switch (vk) {
        case VK_SHIFT:
        case VK_LSHIFT:
        case VK_RSHIFT:
            return bit_shift;
        case VK_CONTROL:
        case VK_LCONTROL:
        case VK_RCONTROL:
            return bit_control;
        case VK_MENU:
        case VK_LMENU:
        case VK_RMENU:
            return bit_alt;
        default:
            return 0;
    }
}

WPARAM mouse_flags(uint32_t bits) {
    WPARAM w = 0;
    if (bits & bit_lbutton) w |= MK_LBUTTON;
    if (bits & bit_rbutton) w |= MK_RBUTTON;
    if (bits & bit_mbutton) w |= MK_MBUTTON;
    if (bits & bit_shift) w |= MK_SHIFT;
    if (bits & bit_control) w |= MK_CONTROL;
    return w;
}

// Appends to the queue of the target's thread and wakes waiters; the caller holds the window
// system's lock. The modifier bits are stored with the record, so they tell what was down when the
// input arrived, not when it is read.
void push_input(window& target, const MSG& m, std::u16string text = {}) {
    thread_queue& q = *target.queue;
    // Mouse moves are merged, as on Windows: only the latest position waits.
    if (m.message == WM_MOUSEMOVE && !q.input.empty() &&
        q.input.back().msg.message == WM_MOUSEMOVE && q.input.back().msg.hwnd == m.hwnd) {
        // Only the last record is looked at, so move, click, move keeps both moves and the click
        // stays at its own place in the order.
        q.input.back().msg = m;
        q.input.back().modifiers = S().async_bits;
    } else {
        // Input waiting for a thread that does not read its queue is bounded.
        if (q.input.size() >= 10000) q.input.pop_front();
        q.input.push_back(input_record{m, S().async_bits, std::move(text)});
    }
    q.changed_bits |= m.message == WM_MOUSEMOVE                                   ? QS_MOUSEMOVE
                      : (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ? QS_MOUSEBUTTON
                                                                                  : QS_KEY;
    wake_all();
}

// Delivers one mouse message at a client point of a top-level window.
void deliver_mouse(HWND top, UINT msg, int x, int y, WPARAM high) {
    // Order matters: the pointer position is stored even when no window takes the message, then
    // the target is chosen, then a pending leave is posted before the new message is queued.
    lock_t lock(S().mutex);
    window* t = find(top);
    if (!t || t->parent) return;
    POINT screen{t->rect.left + x, t->rect.top + y};
    S().cursor_pos = screen;
    bool inside =
        x >= 0 && y >= 0 && x < t->rect.right - t->rect.left && y < t->rect.bottom - t->rect.top;
    HWND target = nullptr;
    // A live capture wins over the window under the pointer, so a drag keeps its messages outside
    // the window; without it, a point outside the top-level window has no target.
    if (S().capture && find(S().capture))
        target = S().capture;
    else if (inside && t->visible())
        target = hit_child(top, POINT{x, y});
    bool wheel = msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL;
    if (wheel && S().focus && find(S().focus)) target = S().focus;
    // Leave tracking is one-shot: the request is dropped once the mouse has another target, and
    // the window must call TrackMouseEvent again for the next leave.
    if (S().leave_tracked && S().leave_tracked != target) {
        if (window* lw = find(S().leave_tracked)) {
            MSG leave{};
            leave.hwnd = S().leave_tracked;
            leave.message = WM_MOUSELEAVE;
            leave.time = static_cast<DWORD>(win32_clock::now());
            post_locked(lw->queue, leave);
        }
        S().leave_tracked = nullptr;
    }
    S().mouse_window = target;
    if (!target) return;
    window* w = find(target);
    if (!w || (w->style & WS_DISABLED)) return;
    RECT sr = screen_rect(*w);
    MSG m{};
    m.hwnd = target;
    m.time = static_cast<DWORD>(win32_clock::now());
    m.pt = screen;
    // Wheel messages carry screen coordinates, the others client coordinates of the target. With
    // capture these may be negative: 5 pixels left of the window gives -5, stored as 0xFFFB.
    if (wheel) {
        m.lParam = MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y));
    } else {
        m.lParam =
            MAKELPARAM(static_cast<WORD>(screen.x - sr.left), static_cast<WORD>(screen.y - sr.top));
    }
    m.wParam = mouse_flags(S().async_bits) | high;
    m.message = msg;
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN) {
        uint64_t now = win32_clock::now();
        // Same window, same button, at most 500 ms and 2 pixels apart on each axis: a press at
        // (100, 100) at 1000 ms pairs with one at (102, 99) at 1500 ms, but not with one at 1501
        // ms.
        bool dbl = (w->cls->wc.style & CS_DBLCLKS) && S().last_click_window == target &&
                   S().last_click_message == msg && now - S().last_click_time <= double_click_ms &&
                   std::abs(S().last_click_pos.x - screen.x) <= 2 &&
                   std::abs(S().last_click_pos.y - screen.y) <= 2;
        if (dbl) {
            m.message = msg + 2;  // the DBLCLK message follows UP
            // Forgetting the click makes a third quick press a plain button-down again, not a
            // second double click.
            S().last_click_window = nullptr;
        } else {
            S().last_click_window = target;
            S().last_click_message = msg;
            S().last_click_time = now;
            S().last_click_pos = screen;
        }
    }
    push_input(*w, m);
}

}  // namespace

namespace win32_detail {

// The lock parameter shows that the caller already holds the mutex. Clearing these handles keeps
// input from being aimed at the window after it is gone; the focus is not cleared here, and its
// readers check it with find.
void input_window_gone(lock_t&, HWND hwnd) {
    if (S().capture == hwnd) S().capture = nullptr;
    if (S().mouse_window == hwnd) S().mouse_window = nullptr;
    if (S().leave_tracked == hwnd) S().leave_tracked = nullptr;
    if (S().last_click_window == hwnd) S().last_click_window = nullptr;
}

}  // namespace win32_detail

// The focus changes under the lock and the messages go out after it is released, so a window
// procedure that asks for the focus sees the new state.
HWND SetFocus(HWND hwnd) {
    HWND old;
    {
        lock_t lock(S().mutex);
        if (hwnd) {
            window* w = find(hwnd);
            if (!w || (w->style & WS_DISABLED)) {
                set_last_error(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        old = find(S().focus) ? S().focus : nullptr;
        if (old == hwnd) return old;
        S().focus = hwnd;
    }
    // A window of another thread hears of its loss through its queue: that
    // thread may be waiting for this one.
    if (old) {
        if (GetWindowThreadProcessId(old, nullptr) == GetCurrentThreadId())
            SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
        else
            SendNotifyMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    }
    // Handling WM_KILLFOCUS may have moved the focus elsewhere; WM_SETFOCUS would then reach a
    // window that no longer has it.
    if (hwnd && GetFocus() == hwnd)
        SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    lock_t lock(S().mutex);
    return find(S().focus) ? S().focus : nullptr;
}

// The old holder is told only when capture moves to a different window, but the backend is told on
// each successful call.
HWND SetCapture(HWND hwnd) {
    HWND old, top;
    {
        lock_t lock(S().mutex);
        if (!find(hwnd)) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = find(S().capture) ? S().capture : nullptr;
        S().capture = hwnd;
        top = top_of(hwnd);
    }
    if (old && old != hwnd) SendMessageW(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    win32_backend::current().capture_changed(top, true);
    return old;
}

BOOL ReleaseCapture() {
    HWND old, top = nullptr;
    {
        lock_t lock(S().mutex);
        old = find(S().capture) ? S().capture : nullptr;
        S().capture = nullptr;
        // The top-level window is looked up while the lock is held, before the message, because
        // handling that message may destroy the window.
        if (old) top = top_of(old);
    }
    if (old) {
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
        win32_backend::current().capture_changed(top, false);
    }
    return TRUE;
}

HWND GetCapture() {
    lock_t lock(S().mutex);
    return find(S().capture) ? S().capture : nullptr;
}

// Reads the calling thread's own copy of the key state, not the state at this instant, which
// GetAsyncKeyState reads. Left and right names answer with the generic key's byte.
SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    uint8_t k = q->keys[vk];
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) k = q->keys[VK_SHIFT];
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) k = q->keys[VK_CONTROL];
    if (vk == VK_LMENU || vk == VK_RMENU) k = q->keys[VK_MENU];
    // 0xFF80 makes the result negative while the key is down, so a test for < 0 works; the low bit
    // is the toggle. Down and toggled gives 0xFF81, up and toggled gives 1.
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    lock_t lock(S().mutex);
    return (S().async_keys[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

BOOL GetCursorPos(POINT* p) {
    if (!p) return FALSE;
    lock_t lock(S().mutex);
    *p = S().cursor_pos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    lock_t lock(S().mutex);
    S().cursor_pos = POINT{x, y};
    return TRUE;
}

namespace {

// The layout of the system until a thread activates one: US English.
constexpr uintptr_t kDefaultLayout = 0x04090409;

std::mutex& layout_mutex() {
    static std::mutex m;
    return m;
}
std::map<DWORD, uintptr_t>& thread_layouts() {
    static std::map<DWORD, uintptr_t> layouts;
    return layouts;
}

}  // namespace

// Parses exactly eight hex digits and keeps only the low word as the language, placed in both
// halves: "00000407" gives 0x04070407. Without KLF_ACTIVATE the handle is returned and the
// thread's layout stays as it was.
HKL LoadKeyboardLayoutW(const char16_t* id, UINT flags) {
    if (!id) return nullptr;
    uint32_t value = 0;
    int digits = 0;
    for (const char16_t* p = id; *p; ++p, ++digits) {
        char16_t c = *p;
        int d = c >= u'0' && c <= u'9'   ? c - u'0'
                : c >= u'a' && c <= u'f' ? c - u'a' + 10
                : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                         : -1;
        if (d < 0 || digits >= 8) return nullptr;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    if (digits != 8) return nullptr;
    uintptr_t language = value & 0xFFFF;
    uintptr_t layout = language << 16 | language;
    if (flags & KLF_ACTIVATE) {
        std::lock_guard lock(layout_mutex());
        thread_layouts()[GetCurrentThreadId()] = layout;
    }
    return reinterpret_cast<HKL>(layout);
}

HKL GetKeyboardLayout(DWORD thread) {
    if (thread == 0) thread = GetCurrentThreadId();
    std::lock_guard lock(layout_mutex());
    auto it = thread_layouts().find(thread);
    return reinterpret_cast<HKL>(it == thread_layouts().end() ? kDefaultLayout : it->second);
}

UINT GetDoubleClickTime() {
    return double_click_ms;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* t) {
    if (!t || t->cbSize != sizeof(TRACKMOUSEEVENT)) return FALSE;
    lock_t lock(S().mutex);
    if (t->dwFlags & TME_CANCEL) {
        if (S().leave_tracked == t->hwndTrack) S().leave_tracked = nullptr;
        return TRUE;
    }
    if (!(t->dwFlags & TME_LEAVE)) return TRUE;
    window* w = find(t->hwndTrack);
    if (!w) return FALSE;
    if (S().mouse_window != t->hwndTrack) {
        // Not under the mouse now: the leave comes at once.
        MSG leave{};
        leave.hwnd = t->hwndTrack;
        leave.message = WM_MOUSELEAVE;
        post_locked(w->queue, leave);
        return TRUE;
    }
    S().leave_tracked = t->hwndTrack;
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, const char16_t* name) {
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    if (instance || id >= 0x10000) return nullptr;  // cursors of resources come from the caller
    switch (id) {
        case IDC_ARROW:
        case IDC_IBEAM:
        case IDC_WAIT:
        case IDC_CROSS:
        case IDC_UPARROW:
        case IDC_SIZENWSE:
        case IDC_SIZENESW:
        case IDC_SIZEWE:
        case IDC_SIZENS:
        case IDC_SIZEALL:
        case IDC_NO:
        case IDC_HAND:
        case IDC_APPSTARTING:
            // The handle is the base plus the id, which cursor_standard_id undoes: IDC_ARROW,
            // 0x7F00, becomes 0x27F00. Ids stay below 0x10000, so the sum cannot reach the made
            // cursors at 0x40000.
            return reinterpret_cast<HCURSOR>(standard_cursor_base + id);
        default:
            return nullptr;
    }
}

HCURSOR create_cursor(int width, int height, int hot_x, int hot_y, const uint32_t* bgra) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !bgra) return nullptr;
    lock_t lock(S().mutex);
    uintptr_t h = next_cursor++;
    made_cursors()[h] = made_cursor{width, height, hot_x, hot_y,
                                    std::vector<uint32_t>(bgra, bgra + width * height)};
    return reinterpret_cast<HCURSOR>(h);
}

BOOL DestroyCursor(HCURSOR cursor) {
    lock_t lock(S().mutex);
    return made_cursors().erase(reinterpret_cast<uintptr_t>(cursor)) ? TRUE : FALSE;
}

// Both bounds are exclusive, so a null handle and made cursors give 0.
UINT cursor_standard_id(HCURSOR cursor) {
    uintptr_t v = reinterpret_cast<uintptr_t>(cursor);
    return v > standard_cursor_base && v < made_cursor_base
               ? static_cast<UINT>(v - standard_cursor_base)
               : 0;
}

bool cursor_pixels(HCURSOR cursor, int* width, int* height, int* hot_x, int* hot_y,
                   std::vector<uint32_t>* bgra) {
    lock_t lock(S().mutex);
    auto it = made_cursors().find(reinterpret_cast<uintptr_t>(cursor));
    if (it == made_cursors().end()) return false;
    const made_cursor& c = it->second;
    if (width) *width = c.width;
    if (height) *height = c.height;
    if (hot_x) *hot_x = c.hot_x;
    if (hot_y) *hot_y = c.hot_y;
    if (bgra) *bgra = c.pixels;
    return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old;
    {
        lock_t lock(S().mutex);
        old = S().cursor;
        if (old == cursor) return old;
        S().cursor = cursor;
    }
    win32_backend::current().cursor_changed(cursor);
    return old;
}

HCURSOR GetCursor() {
    lock_t lock(S().mutex);
    return S().cursor;
}

int ShowCursor(BOOL show) {
    lock_t lock(S().mutex);
    return show ? ++S().cursor_count : --S().cursor_count;
}

namespace win32_input {

void mouse_move(HWND top, int x, int y) {
    deliver_mouse(top, WM_MOUSEMOVE, x, y, 0);
}

void mouse_button(HWND top, button b, bool down, int x, int y) {
    uint32_t bit = b == button::left ? bit_lbutton : b == button::right ? bit_rbutton : bit_mbutton;
    UINT vk = b == button::left ? VK_LBUTTON : b == button::right ? VK_RBUTTON : VK_MBUTTON;
    UINT msg = b == button::left    ? WM_LBUTTONDOWN
               : b == button::right ? WM_RBUTTONDOWN
                                    : WM_MBUTTONDOWN;
    {
        // The state changes before delivery because the message's flags are read from it:
        // WM_LBUTTONDOWN carries MK_LBUTTON and WM_LBUTTONUP does not.
        lock_t lock(S().mutex);
        if (down) {
            S().async_bits |= bit;
            S().async_keys[vk] |= 0x80;
        } else {
            S().async_bits &= ~bit;
            S().async_keys[vk] &= ~0x80;
        }
    }
    deliver_mouse(top, down ? msg : msg + 1, x, y, 0);
}

void mouse_wheel(HWND top, int delta, int x, int y) {
    // Passing through WORD keeps the sign bits out of the rest of wParam: -120 becomes 0xFF88,
    // then 0xFF880000, whose low word is free for the button flags.
    deliver_mouse(top, WM_MOUSEWHEEL, x, y, static_cast<WPARAM>(static_cast<WORD>(delta)) << 16);
}

void key(UINT vk, bool down, const std::u16string& text) {
    vk &= 0xFF;
    // The message names the generic key; the state keeps both names.
    UINT message_vk = vk;
    bool extended = false;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) message_vk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) message_vk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) message_vk = VK_MENU;
    if (vk == VK_RCONTROL || vk == VK_RMENU) extended = true;
    lock_t lock(S().mutex);
    // Read before the update below, since it tells an auto-repeat from a first press.
    bool was_down = (S().async_keys[vk] & 0x80) != 0;
    auto set = [&](UINT k) {
        if (down) {
            // The toggle bit flips only on a press from the up state, so auto-repeat leaves it
            // alone, and so does the second call when vk is already the generic key.
            if (!(S().async_keys[k] & 0x80)) S().async_keys[k] ^= 0x01;
            S().async_keys[k] |= 0x80;
        } else {
            S().async_keys[k] &= ~0x80;
        }
    };
    set(vk);
    if (uint32_t b = bit_of(vk)) {
        if (down)
            S().async_bits |= b;
        else
            S().async_bits &= ~b;
        set(b == bit_shift ? VK_SHIFT : b == bit_control ? VK_CONTROL : VK_MENU);
    }
    HWND focus = find(S().focus) ? S().focus : nullptr;
    HWND active = find(S().active) ? S().active : nullptr;
    // Keys go to the focus if it lies in the active top-level window or no window is active;
    // otherwise the active window itself gets them.
    HWND target = focus && (!active || top_of(focus) == active) ? focus : active;
    if (!target) return;
    window* w = find(target);
    bool alt = (S().async_bits & bit_alt) != 0;
    // Ctrl+Alt together stays an ordinary key, as AltGr typing needs. The Alt key is tested by
    // name because on its release bit_alt has already been cleared.
    bool sys = (alt && !(S().async_bits & bit_control)) || vk == VK_F10 || message_vk == VK_MENU;
    MSG m{};
    m.hwnd = target;
    m.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    m.wParam = message_vk;
    // Repeat count 1 in the low bits, then extended key, Alt, previous state and release at bits
    // 24, 29, 30 and 31. Right Ctrl gives 0x01000001 when first pressed and 0xC1000001 when
    // released.
    DWORD l = 1;
    if (extended) l |= 1u << 24;
    if (alt) l |= 1u << 29;
    if (was_down) l |= 1u << 30;
    if (!down) l |= (1u << 30) | (1u << 31);
    m.lParam = static_cast<LPARAM>(static_cast<LONG>(l));
    m.time = static_cast<DWORD>(win32_clock::now());
    m.pt = S().cursor_pos;
    push_input(*w, m, down ? text : std::u16string());
}

void window_focus(HWND top, bool got) {
    if (got) {
        {
            lock_t lock(S().mutex);
            window* w = find(top);
            // Stops when top is already active, so repeated focus news from the display sends no
            // second activation.
            if (!w || w->parent || (w->style & WS_DISABLED) || S().active == top) return;
        }
        activate_window(top, WA_ACTIVE, false);
        return;
    }
    HWND focus = nullptr;
    {
        lock_t lock(S().mutex);
        // A late loss report for a window that is no longer active is ignored, so it cannot take
        // the focus from its successor.
        if (S().active != top || !find(top)) return;
        S().active = nullptr;
        if (find(S().focus) && top_of(S().focus) == top) {
            focus = S().focus;
            S().focus = nullptr;
        }
    }
    SendMessageW(top, WM_ACTIVATE, WA_INACTIVE, 0);
    if (focus) SendMessageW(focus, WM_KILLFOCUS, 0, 0);
}

// Sends one press and release per UTF-16 unit, so a character outside the BMP arrives as two
// presses, one for each surrogate.
void type_text(const std::u16string& text) {
    for (char16_t c : text) {
        key(VK_PACKET, true, std::u16string(1, c));
        key(VK_PACKET, false);
    }
}

}  // namespace win32_input
