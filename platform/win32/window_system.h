// Internal state of the window system, shared by its source files.
//
// One mutex guards the whole state (windows, classes, queues, timers and
// kernel objects) and one condition variable wakes every waiting thread
// after any change; window procedures are never called with the mutex
// held.  Windows and queues are reference counted, so a window being
// destroyed inside its own message stays valid until that message returns.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"

namespace win32_detail {

struct thread_queue;

struct window_class {
    std::u16string name;  // as registered
    std::u16string key;   // lower-case, for lookup
    WNDCLASSEXW wc{};
    int windows = 0;
};

struct window {
    HWND hwnd = nullptr;
    std::shared_ptr<thread_queue> queue;
    std::shared_ptr<window_class> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0, ex_style = 0;
    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;   // top-level windows only
    bool message_only = false;
    std::vector<HWND> children;  // z-order: the top one first
    RECT rect{};                 // in the parent's client coordinates (children) or the screen
    std::u16string text;
    LONG_PTR user_data = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::vector<LONG_PTR> extra;  // cbWndExtra bytes, as pointer-sized slots
    std::map<std::u16string, HANDLE> props;
    bool destroying = false;
    bool destroyed = false;
    // Painting: the invalid rectangle (client coordinates) and erase flag.
    bool has_update = false;
    bool update_erase = false;
    bool internal_paint = false;
    RECT update{};
    // Top-level windows: the shape (client coordinates) when has_region.
    bool has_region = false;
    std::vector<RECT> region;
    // Top-level windows: the frame buffer.
    HBITMAP frame = nullptr;
    uint32_t* pixels = nullptr;
    int frame_w = 0, frame_h = 0;
    bool top_level() const { return parent == nullptr; }
    bool visible() const { return (style & WS_VISIBLE) != 0; }
};
using window_ptr = std::shared_ptr<window>;

struct sent_message {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result = 0;
    bool done = false;
    bool want_reply = true;  // false for SendNotifyMessage
    std::shared_ptr<thread_queue> sender;
};

struct timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint64_t due;
};

struct input_record {
    MSG msg;
    uint32_t modifiers;   // snapshot of the async key state bits (key_bits)
    std::u16string text;  // what a key typed
};

// Bits of the shift, control, alt and mouse-button state.
enum key_bits : uint32_t {
    bit_shift = 1,
    bit_control = 2,
    bit_alt = 4,
    bit_lbutton = 8,
    bit_rbutton = 16,
    bit_mbutton = 32,
};

struct thread_queue {
    DWORD thread_id = 0;
    bool alive = true;
    std::deque<MSG> posted;
    std::deque<input_record> input;
    std::deque<std::shared_ptr<sent_message>> incoming;
    std::vector<timer> timers;
    bool quit = false;
    int quit_code = 0;
    std::vector<std::shared_ptr<sent_message>> handling;  // sends being handled, innermost last
    // Synchronous key state: bit 0x80 down, bit 0x01 toggled.
    uint8_t keys[256] = {};
    DWORD last_time = 0;
    POINT last_pos{};
    DWORD changed_bits = 0;  // QS_* since the last GetQueueStatus
    // Typed text of key messages taken out of the queue, for TranslateMessage.
    std::map<DWORD, std::u16string> key_texts;
    DWORD next_text = 1;
};
using queue_ptr = std::shared_ptr<thread_queue>;

struct state {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uintptr_t, window_ptr> windows;
    uintptr_t next_handle = 0x10010;
    std::map<std::u16string, std::shared_ptr<window_class>> classes;
    std::vector<HWND> tops;   // top-level windows, z-order: the top one first
    std::mutex queues_mutex;  // guards `queues` only; taken after `mutex`
    std::map<DWORD, queue_ptr> queues;
    HWND focus = nullptr, capture = nullptr, active = nullptr;
    HWND mouse_window = nullptr;  // under the mouse, for TME_LEAVE
    HWND leave_tracked = nullptr;
    uint32_t async_bits = 0;
    uint8_t async_keys[256] = {};
    POINT cursor_pos{};
    HCURSOR cursor = nullptr;
    int cursor_count = 0;
    UINT_PTR next_thread_timer = 0x7F00;
    std::map<std::u16string, UINT> registered_messages;
    // Double clicks: the last button down.
    HWND last_click_window = nullptr;
    UINT last_click_message = 0;
    uint64_t last_click_time = 0;
    POINT last_click_pos{};
};

state& S();
using lock_t = std::unique_lock<std::mutex>;

// Looks a window up (under the lock); null when it is gone.
window* find(HWND hwnd);
window_ptr find_shared(HWND hwnd);
// The calling thread's queue (made on first use).
DWORD current_thread_id();
queue_ptr current_queue();
// The queue of a thread id, or null.
queue_ptr queue_of_thread(DWORD id);
void wake_all();

// Calls the window's procedure without the lock; 0 when it is gone.
LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Handles the messages sent to the calling thread's queue (takes the lock).
// Returns true when at least one was handled.
bool handle_incoming(lock_t& lock, const queue_ptr& q);
// Posts into a queue (under the lock).
void post_locked(const queue_ptr& q, const MSG& m);

// Screen rectangle of a window and the offset of its client area inside its
// top-level window's frame buffer (under the lock).
RECT screen_rect(const window& w);
POINT offset_in_top(const window& w);
HWND top_of(HWND hwnd);
// The deepest visible window at a client point of `parent` (under the lock):
// a disabled child stops the search at its parent.
HWND hit_child(HWND parent, POINT client);
// True when hwnd lies below parent in the tree (under the lock).
bool is_descendant(HWND parent, HWND hwnd);

// Painting hooks used by the window code (paint.cpp).
void frame_resize(window& w);
void frame_free(window& w);
// How an invalidation reaches the children: children_default follows the
// window's WS_CLIPCHILDREN (children are left out with it), as InvalidateRect does.
enum child_mode { children_none = 0, children_default = 1, children_all = 2 };
void invalidate_locked(window& w, const RECT* rect, bool erase, int children);
// True when the thread has a window that needs WM_PAINT; sets *hwnd.
bool paint_pending(const thread_queue& q, HWND* hwnd);

// Makes the top-level window of hwnd the active one, `how` being WA_ACTIVE
// or WA_CLICKACTIVE in its WM_ACTIVATE (not under the lock); the previous
// active window, or null.  The backend is told (so the display gives the
// window its keyboard) unless the display itself made the change.
HWND activate_window(HWND hwnd, WORD how, bool tell_display = true);

// Input hooks (input.cpp): a window is going away.
void input_window_gone(lock_t& lock, HWND hwnd);
void set_last_error(DWORD code);

}  // namespace win32_detail
