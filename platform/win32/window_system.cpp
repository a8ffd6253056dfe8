/*
 * Keeps the shared table of windows and the per-thread message queues, and carries sent messages
 * to window procedures. A thread gets its id and queue on first use, and a thread-local holder
 * tears both the queue and the thread's windows down when the thread exits. Handles are resolved
 * through the table under the state mutex, which is released while a procedure runs. The
 * coordinate helpers walk parent links through the same table, so they need that mutex held too.
 */
#include "platform/win32/window_system.h"

#include <atomic>

#include "platform/win32/backend.h"
#include "platform/win32/threading.h"

namespace win32_detail {
namespace {

// Zero marks a thread without an id yet, so ids start above it and step by 4: 0x104, 0x108, 0x10C.
std::atomic<DWORD> next_thread_id{0x104};
thread_local DWORD this_thread_id = 0;
thread_local DWORD last_error = 0;

void thread_ends(const queue_ptr& q);

// Ends the queue of a thread when the thread exits: waiting senders get 0,
// and the windows the thread still owns are removed without messages.
struct queue_holder {
    queue_ptr q;
    ~queue_holder() {
        if (q) thread_ends(q);
    }
};
thread_local queue_holder holder;

void thread_ends(const queue_ptr& q) {
    // Collected first because erasing from the map inside its own loop would invalidate the
    // iterator. These references also keep the windows alive after the lock is released.
    std::vector<window_ptr> gone;
    {
        lock_t lock(S().mutex);
        q->alive = false;
        for (auto& m : q->incoming) {
            m->done = true;
            m->result = 0;
        }
        q->incoming.clear();
        for (auto& [h, w] : S().windows)
            if (w->queue == q) gone.push_back(w);
        for (auto& w : gone) {
            w->destroyed = true;
            S().windows.erase(reinterpret_cast<uintptr_t>(w->hwnd));
            std::erase(S().tops, w->hwnd);
            if (w->parent)
                if (window* p = find(w->parent)) std::erase(p->children, w->hwnd);
            if (w->cls) --w->cls->windows;
            if (S().focus == w->hwnd) S().focus = nullptr;
            if (S().capture == w->hwnd) S().capture = nullptr;
            if (S().active == w->hwnd) S().active = nullptr;
            frame_free(*w);
        }
        {
            std::lock_guard qlock(S().queues_mutex);
            S().queues.erase(q->thread_id);
        }
        wake_all();
    }
    // Runs after the mutex is released, since the X11 backend waits for its own locks here.
    for (auto& w : gone)
        if (w->top_level() && !w->message_only) win32_backend::current().top_destroyed(w->hwnd);
}

}  // namespace

state& S() {
    // Never destroyed: threads may still end after static destruction began.
    static state* s = new state;
    return *s;
}

// The raw pointer carries no reference: use it only under the lock, and take find_shared for a
// window that must outlast it.
window* find(HWND hwnd) {
    auto& ws = S().windows;
    auto it = ws.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == ws.end() || it->second->destroyed) return nullptr;
    return it->second.get();
}

window_ptr find_shared(HWND hwnd) {
    auto& ws = S().windows;
    auto it = ws.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == ws.end() || it->second->destroyed) return nullptr;
    return it->second;
}

DWORD current_thread_id() {
    if (!this_thread_id) this_thread_id = next_thread_id.fetch_add(4);
    return this_thread_id;
}

queue_ptr current_queue() {
    if (holder.q) return holder.q;
    auto q = std::make_shared<thread_queue>();
    q->thread_id = current_thread_id();
    {
        // The map of queues has a lock of its own, taken after the state's
        // lock when both are needed, so this works with or without it held.
        std::lock_guard lock(S().queues_mutex);
        S().queues[q->thread_id] = q;
    }
    // Storing the queue here is what arms the cleanup at thread exit.
    holder.q = q;
    return q;
}

queue_ptr queue_of_thread(DWORD id) {
    std::lock_guard lock(S().queues_mutex);
    auto it = S().queues.find(id);
    return it == S().queues.end() ? nullptr : it->second;
}

void wake_all() {
    S().changed.notify_all();
}

// The caller must not hold the mutex, which is not recursive. The local reference keeps the window
// object alive even if its procedure destroys it.
LRESULT call_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    window_ptr w;
    WNDPROC proc;
    {
        lock_t lock(S().mutex);
        w = find_shared(hwnd);
        if (!w) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = w->proc;
    }
    if (!proc) return DefWindowProcW(hwnd, msg, wparam, lparam);
    return proc(hwnd, msg, wparam, lparam);
}

// The lock is held on entry and on return but dropped around each call, so the queue is tested
// afresh every time: a procedure may add sends or handle some itself.
bool handle_incoming(lock_t& lock, const queue_ptr& q) {
    bool any = false;
    while (!q->incoming.empty()) {
        auto m = q->incoming.front();
        q->incoming.pop_front();
        q->handling.push_back(m);
        any = true;
        lock.unlock();
        LRESULT r = call_proc(m->hwnd, m->msg, m->wparam, m->lparam);
        lock.lock();
        q->handling.pop_back();
        // The message may have been completed while the lock was released; that earlier result
        // stands.
        if (!m->done) {
            m->result = r;
            m->done = true;
        }
        wake_all();
    }
    return any;
}

void post_locked(const queue_ptr& q, const MSG& m) {
    q->posted.push_back(m);
    q->changed_bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    wake_all();
}

// A child at (10,20)-(50,40) in a top-level window at (100,200) gives (110,220)-(150,240).
RECT screen_rect(const window& w) {
    RECT r = w.rect;
    for (HWND p = w.parent; p;) {
        window* pw = find(p);
        if (!pw) break;
        r.left += pw->rect.left;
        r.right += pw->rect.left;
        r.top += pw->rect.top;
        r.bottom += pw->rect.top;
        p = pw->parent;
    }
    return r;
}

POINT offset_in_top(const window& w) {
    POINT o{0, 0};
    const window* cur = &w;
    // Stops before adding the top-level window's own position, which is a screen place. A child at
    // (10,20) inside a child at (5,5) gives (15,25); a top-level window gives (0,0).
    while (cur && cur->parent) {
        o.x += cur->rect.left;
        o.y += cur->rect.top;
        cur = find(cur->parent);
    }
    return o;
}

HWND top_of(HWND hwnd) {
    window* w = find(hwnd);
    while (w && w->parent) {
        window* p = find(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : nullptr;
}

// The code is thread-local, so no lock is needed and a failure on one thread leaves the others'
// codes alone.
void set_last_error(DWORD code) {
    last_error = code;
}

}  // namespace win32_detail

using namespace win32_detail;

DWORD GetLastError() {
    return last_error;
}
void SetLastError(DWORD code) {
    last_error = code;
}
DWORD GetCurrentThreadId() {
    return win32_detail::current_thread_id();
}
