// Sending, posting and retrieving messages; timers.
#include "platform/win32/message_queue.h"

#include <algorithm>
#include <chrono>

#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/window_system.h"

using namespace win32_detail;

namespace {

// A queue holds at most this many posted messages; more fail as on Windows.
constexpr std::size_t post_limit = 10000;
constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
// Typed texts kept for TranslateMessage per queue.
constexpr std::size_t key_text_limit = 256;

// A filter of -1 selects messages without a window. It is only compared, never looked up as a
// handle.
inline HWND const thread_only = reinterpret_cast<HWND>(-1);

// Null accepts everything, thread_only just messages whose hwnd is null, and a window accepts
// itself and its descendants, so a filter on a dialog also passes messages for its controls.
bool hwnd_matches(HWND filter, HWND target) {
    if (!filter) return true;
    if (filter == thread_only) return target == nullptr;
    return target == filter || is_descendant(filter, target);
}

// Two zero bounds mean no filter; otherwise both ends are included.
bool range_matches(UINT msg, UINT lo, UINT hi) {
    if (lo == 0 && hi == 0) return true;
    return msg >= lo && msg <= hi;
}

// Stamps time and cursor position at the call, so a posted message carries the moment of posting.
// Callers hold the lock, as this reads S(). lPrivate stays 0, which TranslateMessage takes as no
// typed text.
MSG make_msg(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = w;
    m.lParam = l;
    m.time = static_cast<DWORD>(win32_clock::now());
    m.pt = S().cursor_pos;
    return m;
}

// Picks the timer that has been due longest; on equal times the first in the list wins. With now
// at 100 and timers due at 90, 80 and 120 it returns the one at 80. The pointer is into q.timers,
// so use it before that list can change.
const timer* due_timer(const thread_queue& q, HWND filter, UINT lo, UINT hi, uint64_t now) {
    const timer* best = nullptr;
    if (!range_matches(WM_TIMER, lo, hi)) return nullptr;
    for (const auto& t : q.timers)
        if (t.due <= now && hwnd_matches(filter, t.hwnd) && (!best || t.due < best->due)) best = &t;
    return best;
}

bool is_mouse(UINT m) {
    return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST;
}

bool is_button_down(UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
           m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
}

// Runs as input leaves the queue, so the key table follows what the thread has read, not the
// newest event. The record's modifiers are applied first, then the key of the message itself.
void update_key_state(thread_queue& q, const input_record& r) {
    auto set = [&](UINT vk, bool down) {
        // Bit 0x80 is down, bit 0x01 the toggle, which flips only from up to down. From 0x00 a
        // press gives 0x81, auto-repeat keeps 0x81, release gives 0x01 and the next press 0x80.
        if (down && !(q.keys[vk] & 0x80)) q.keys[vk] ^= 0x01;
        q.keys[vk] = static_cast<uint8_t>((q.keys[vk] & 0x01) | (down ? 0x80 : 0));
    };
    set(VK_SHIFT, r.modifiers & bit_shift);
    set(VK_CONTROL, r.modifiers & bit_control);
    set(VK_MENU, r.modifiers & bit_alt);
    set(VK_LBUTTON, r.modifiers & bit_lbutton);
    set(VK_RBUTTON, r.modifiers & bit_rbutton);
    set(VK_MBUTTON, r.modifiers & bit_mbutton);
    UINT m = r.msg.message;
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
        UINT vk = static_cast<UINT>(r.msg.wParam) & 0xFF;
        set(vk, m == WM_KEYDOWN || m == WM_SYSKEYDOWN);
    }
}

// Looks for one message as GetMessage and PeekMessage do.  Called with the
// lock held; may release it to handle sent messages and WM_SETCURSOR.
bool peek_one(lock_t& lock, const queue_ptr& q, MSG* out, HWND filter, UINT lo, UINT hi,
              bool remove) {
    // Must come before any iterator is taken: it may release the lock, and other threads can then
    // change the lists.
    handle_incoming(lock, q);
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
        if (!hwnd_matches(filter, it->hwnd) || !range_matches(it->message, lo, hi)) continue;
        *out = *it;
        if (remove) q->posted.erase(it);
        q->last_time = out->time;
        q->last_pos = out->pt;
        return true;
    }
    // Quit is a flag, not a queued message. Matching posted messages are returned before it, and
    // it ignores both the window filter and the range.
    if (q->quit) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = static_cast<WPARAM>(q->quit_code);
        out->time = static_cast<DWORD>(win32_clock::now());
        if (remove) q->quit = false;
        return true;
    }
    for (auto it = q->input.begin(); it != q->input.end(); ++it) {
        if (!hwnd_matches(filter, it->msg.hwnd) || !range_matches(it->msg.message, lo, hi))
            continue;
        input_record r = *it;
        // A plain peek ends here, with no key state change, activation or text id, so the input
        // has its full effect when it is removed later.
        if (!remove) {
            *out = r.msg;
            out->lPrivate = 0;
            return true;
        }
        q->input.erase(it);
        update_key_state(*q, r);
        q->last_time = r.msg.time;
        q->last_pos = r.msg.pt;
        *out = r.msg;
        out->lPrivate = 0;
        if (!r.text.empty()) {
            // Keep the typed text until TranslateMessage asks for it.
            DWORD id = q->next_text++;
            // Id 0 is skipped when the counter wraps, because a zero lPrivate means the key has no
            // text.
            if (q->next_text == 0) q->next_text = 1;
            q->key_texts[id] = std::move(r.text);
            while (q->key_texts.size() > key_text_limit) q->key_texts.erase(q->key_texts.begin());
            out->lPrivate = id;
        }
        UINT m = r.msg.message;
        if (is_button_down(m) && find(r.msg.hwnd)) {
            // A press in a window whose top-level window is not active asks
            // it (WM_MOUSEACTIVATE) and activates it, maybe eating the press.
            HWND target = r.msg.hwnd, top = top_of(target);
            window* t = find(top);
            // When the top-level window is already active, disabled or message-only, nothing is
            // asked and the press is simply delivered.
            if (t && S().active != top && !t->message_only && !(t->style & WS_DISABLED)) {
                // The window procedure runs inside the send and may call back into these
                // functions, so the lock is released. It may also destroy the window, so `t` must
                // not be used from here on.
                lock.unlock();
                LRESULT answer =
                    SendMessageW(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                 MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(m)));
                // WS_EX_NOACTIVATE overrides an activating answer. An answer of 0 activates
                // nothing, yet the press is still delivered.
                if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) &&
                    !(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
                    activate_window(top, WA_CLICKACTIVE);
                lock.lock();
                // An eaten press has already left the queue and changed the key state; only its
                // delivery is dropped.
                if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) {
                    if (out->lPrivate) q->key_texts.erase(out->lPrivate);
                    // Repeats the whole search, sent messages included, so the eaten press never
                    // reaches the caller.
                    return peek_one(lock, q, out, filter, lo, hi, remove);
                }
            }
        }
        // The window is looked up again because activation may have destroyed it. No WM_SETCURSOR
        // is sent while the mouse is captured. Its lParam has the hit code low and the message
        // high: WM_MOUSEMOVE (0x0200) with HTCLIENT (1) gives 0x02000001.
        if (is_mouse(m) && m != WM_MOUSEWHEEL && m != WM_MOUSEHWHEEL && !S().capture &&
            find(r.msg.hwnd)) {
            HWND target = r.msg.hwnd;
            lock.unlock();
            SendMessageW(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                         MAKELPARAM(static_cast<WORD>(HTCLIENT), static_cast<WORD>(m)));
            lock.lock();
        }
        return true;
    }
    HWND paint = nullptr;
    // WM_PAINT is made from the window's flags, not stored, so `remove` has no effect on it. It
    // comes back on each call until the flags are cleared, as BeginPaint and ValidateRect do, and
    // timers are not reached while it is returned.
    if (range_matches(WM_PAINT, lo, hi) && paint_pending(*q, &paint) &&
        hwnd_matches(filter, paint)) {
        *out = make_msg(paint, WM_PAINT, 0, 0);
        return true;
    }
    uint64_t now = win32_clock::now();
    if (const timer* t = due_timer(*q, filter, lo, hi, now)) {
        *out = make_msg(t->hwnd, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
        // Counts from now rather than from the old due time, so missed ticks merge. With elapse 10
        // and due 100, a read at 135 yields one message and moves due to 145.
        if (remove) const_cast<timer*>(t)->due = now + t->elapse;
        return true;
    }
    return false;
}

// The earliest timer of the queue, or UINT64_MAX.
uint64_t next_timer(const thread_queue& q) {
    uint64_t best = UINT64_MAX;
    for (const auto& t : q.timers) best = std::min(best, t.due);
    return best;
}

// Waits for a change that concerns the queue.  With the virtual clock and
// auto-advance, a queue with nothing but a future timer moves the clock; a
// virtual clock that follows the real one is waited for as the real one.
void wait_for_work(lock_t& lock, const queue_ptr& q) {
    uint64_t due = next_timer(*q);
    if (win32_clock::is_virtual() && !win32_clock::follows_real_time()) {
        if (due != UINT64_MAX && win32_clock::auto_advance()) {
            // Checked and moved under the lock, so that turning auto-advance
            // off leaves no move of a waiting thread still to come.
            const uint64_t now = win32_clock::now();
            // With now at 1000 and the next timer at 1250 the clock jumps 250 ms, and the caller's
            // next look finds the timer due. An overdue timer gives 0 instead of an unsigned wrap.
            win32_clock::advance_locked(due > now ? due - now : 0);
            return;
        }
        // Waiting does not bring a timer closer on this clock, so there is no time limit; only a
        // signalled change ends the wait.
        S().changed.wait(lock);
        return;
    }
    if (due == UINT64_MAX) {
        S().changed.wait(lock);
    } else {
        uint64_t now = win32_clock::now();
        S().changed.wait_for(lock, std::chrono::milliseconds(due > now ? due - now : 0));
    }
}

bool valid_filter(HWND filter) {
    if (!filter || filter == thread_only) return true;
    window* w = find(filter);
    // A thread reads only its own queue, so a window of another thread could never match.
    return w && w->queue->thread_id == GetCurrentThreadId();
}

// Sends to another thread's window and waits, handling sends to our own
// thread meanwhile.  timeout_ms UINT64_MAX waits for good.
bool send_across(lock_t& lock, const queue_ptr& target, HWND hwnd, UINT msg, WPARAM w, LPARAM l,
                 uint64_t timeout_ms, LRESULT* result) {
    queue_ptr own = current_queue();
    // Shared between this call and the target's queue, so it stays valid there if this call times
    // out first.
    auto m = std::make_shared<sent_message>();
    m->hwnd = hwnd;
    m->msg = msg;
    m->wparam = w;
    m->lparam = l;
    m->sender = own;
    target->incoming.push_back(m);
    target->changed_bits |= QS_SENDMESSAGE;
    wake_all();
    // The limit runs in real time even when timers use a virtual clock. An endless wait adds 0,
    // since UINT64_MAX ms would overflow the time point, and never reads the deadline.
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(timeout_ms == UINT64_MAX ? 0 : timeout_ms);
    while (!m->done) {
        if (!target->alive) break;
        // Handling may release the lock, and the reply can arrive meanwhile. Going back to the
        // loop test checks m->done before sleeping, so that wake-up is not lost.
        if (handle_incoming(lock, own)) continue;
        if (timeout_ms == UINT64_MAX) {
            S().changed.wait(lock);
        } else if (S().changed.wait_until(lock, deadline) == std::cv_status::timeout && !m->done) {
            // The message stays queued and may still be handled; the flag records that nobody
            // waits for its reply.
            m->want_reply = false;
            return false;
        }
    }
    *result = m->done ? m->result : 0;
    return m->done;
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            // The list is copied because window procedures run during the loop and may open or
            // close windows. One that is gone by its turn fails its own lookup, and the rest still
            // get the message.
            lock_t lock(S().mutex);
            tops = S().tops;
        }
        for (HWND t : tops) SendMessageW(t, msg, wparam, lparam);
        return 0;
    }
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    if (!w) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    queue_ptr target = w->queue;
    // Within the thread a send is a plain call that bypasses the queue, so it runs ahead of
    // everything waiting there.
    if (target->thread_id == GetCurrentThreadId()) {
        lock.unlock();
        return call_proc(hwnd, msg, wparam, lparam);
    }
    LRESULT r = 0;
    send_across(lock, target, hwnd, msg, wparam, lparam, UINT64_MAX, &r);
    return r;
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT, UINT timeout,
                            DWORD_PTR* result) {
    if (result) *result = 0;
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    if (!w) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    queue_ptr target = w->queue;
    LRESULT r = 0;
    // On the caller's own thread the procedure runs to its end; the timeout does not apply.
    if (target->thread_id == GetCurrentThreadId()) {
        lock.unlock();
        r = call_proc(hwnd, msg, wparam, lparam);
    } else if (!send_across(lock, target, hwnd, msg, wparam, lparam, timeout, &r)) {
        set_last_error(ERROR_TIMEOUT);
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(r);
    return 1;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    lock_t lock(S().mutex);
    window* w = find(hwnd);
    if (!w) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    queue_ptr target = w->queue;
    if (target->thread_id == GetCurrentThreadId()) {
        lock.unlock();
        call_proc(hwnd, msg, wparam, lparam);
        return TRUE;
    }
    // Queued with the sent messages, so the target handles it before its posted ones, but without
    // a sender to wake.
    auto m = std::make_shared<sent_message>();
    m->hwnd = hwnd;
    m->msg = msg;
    m->wparam = wparam;
    m->lparam = lparam;
    m->want_reply = false;
    target->incoming.push_back(m);
    target->changed_bits |= QS_SENDMESSAGE;
    wake_all();
    return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    queue_ptr own = hwnd ? nullptr : current_queue();
    lock_t lock(S().mutex);
    if (hwnd == HWND_BROADCAST) {
        for (HWND t : S().tops)
            if (window* w = find(t)) post_locked(w->queue, make_msg(t, msg, wparam, lparam));
        return TRUE;
    }
    queue_ptr target = own;
    if (hwnd) {
        window* w = find(hwnd);
        if (!w) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        target = w->queue;
    }
    // Only posted messages count towards the limit: with 10000 waiting the next post fails,
    // however much input is queued.
    if (target->posted.size() >= post_limit) {
        set_last_error(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    post_locked(target, make_msg(hwnd, msg, wparam, lparam));
    return TRUE;
}

BOOL PostThreadMessageW(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Called for its side effect, so that a thread can post to itself before any other use of its
    // queue. Another thread must already have one.
    if (thread_id == GetCurrentThreadId()) current_queue();
    lock_t lock(S().mutex);
    queue_ptr q = queue_of_thread(thread_id);
    if (!q || !q->alive) {
        set_last_error(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    if (q->posted.size() >= post_limit) {
        set_last_error(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    post_locked(q, make_msg(nullptr, msg, wparam, lparam));
    return TRUE;
}

void PostQuitMessage(int exit_code) {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    // A second call before the request is read replaces the exit code, and still only one WM_QUIT
    // comes out.
    q->quit = true;
    q->quit_code = exit_code;
    wake_all();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    if (!msg) return -1;
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    if (!valid_filter(hwnd)) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    // The last look and the start of the wait share one hold of the lock, so a message posted
    // between them cannot be missed.
    for (;;) {
        if (peek_one(lock, q, msg, hwnd, lo, hi, true)) return msg->message != WM_QUIT;
        wait_for_work(lock, q);
    }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (!msg) return FALSE;
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    if (!valid_filter(hwnd)) {
        set_last_error(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return peek_one(lock, q, msg, hwnd, lo, hi, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a timer of this thread may name a procedure: a posted
        // WM_TIMER with an address of its own is not called.
        TIMERPROC proc = nullptr;
        {
            queue_ptr q = current_queue();
            lock_t lock(S().mutex);
            for (const auto& t : q->timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
                    reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                    proc = t.proc;
        }
        // Called without the lock, so the procedure may set or kill timers. If the timer was
        // killed after its message was read, `proc` is null and the message ends here without
        // reaching the window procedure.
        if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    {
        lock_t lock(S().mutex);
        window* w = find(msg->hwnd);
        if (!w) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        if (w->queue->thread_id != GetCurrentThreadId()) {
            set_last_error(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    return call_proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
    // Only peek_one sets the id, on input it removes, so a key message built by hand produces no
    // characters.
    if (!msg || !msg->lPrivate) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    auto it = q->key_texts.find(msg->lPrivate);
    if (it == q->key_texts.end()) return FALSE;
    std::u16string text = std::move(it->second);
    q->key_texts.erase(it);
    UINT ch = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The characters come before anything posted after the key.
    std::size_t at = 0;
    for (char16_t c : text) {
        // Inserting at 0, 1, 2 and so on keeps the typing order: "ab" ahead of a posted X gives a,
        // b, X. A surrogate pair becomes two messages.
        MSG m = make_msg(msg->hwnd, ch, c, msg->lParam);
        q->posted.insert(q->posted.begin() + static_cast<std::ptrdiff_t>(at++), m);
    }
    wake_all();
    return text.empty() ? FALSE : TRUE;
}

BOOL WaitMessage() {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    MSG m;
    if (peek_one(lock, q, &m, nullptr, 0, 0, false)) return TRUE;
    // Waits once and reports TRUE for any wake-up, so the caller may still find nothing to fetch.
    wait_for_work(lock, q);
    return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    DWORD now = 0;
    if (!q->posted.empty()) now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const auto& r : q->input) {
        UINT m = r.msg.message;
        if (m == WM_MOUSEMOVE)
            now |= QS_MOUSEMOVE;
        else if (is_mouse(m))
            now |= QS_MOUSEBUTTON;
        else
            now |= QS_KEY;
    }
    HWND p;
    if (paint_pending(*q, &p)) now |= QS_PAINT;
    if (due_timer(*q, nullptr, 0, 0, win32_clock::now())) now |= QS_TIMER;
    if (!q->incoming.empty()) now |= QS_SENDMESSAGE;
    DWORD changed = q->changed_bits & flags;
    // Clears every bit, also those outside `flags`, so a later call with other flags does not
    // report them as new.
    q->changed_bits = 0;
    // High word: what waits now; low word: what came since the last call and still waits.
    return MAKELONG(static_cast<WORD>(changed & now), static_cast<WORD>(now & flags));
}

BOOL InSendMessage() {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    return q->handling.empty() ? FALSE : TRUE;
}

BOOL ReplyMessage(LRESULT result) {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    if (q->handling.empty()) return FALSE;
    auto& m = q->handling.back();
    if (m->done) return FALSE;
    m->result = result;
    // Ends the sender's wait in send_across while the window procedure carries on. A second reply
    // is refused above, so the first result stands.
    m->done = true;
    wake_all();
    return TRUE;
}

DWORD GetMessageTime() {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    return q->last_time;
}

LONG GetMessagePos() {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    // Each half keeps the low 16 bits: (-5, 10) becomes 0x000AFFFB. Callers must sign-extend the
    // halves to get negative positions back.
    return MAKELONG(static_cast<WORD>(q->last_pos.x), static_cast<WORD>(q->last_pos.y));
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    if (hwnd) {
        window* w = find(hwnd);
        if (!w) {
            set_last_error(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Due timers are searched in the calling thread's queue only, so the window has to belong
        // to that thread.
        if (w->queue != q) {
            set_last_error(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    uint64_t due = win32_clock::now() + elapse;
    if (!hwnd) {
        // Without a window, the given id counts only if it names a running thread timer, which is
        // then replaced. Otherwise a new id is made, and KillTimer needs the returned one.
        bool known = std::any_of(q->timers.begin(), q->timers.end(),
                                 [&](const timer& t) { return !t.hwnd && t.id == id; });
        if (!id || !known) id = S().next_thread_timer++;
    }
    for (auto& t : q->timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.proc = proc;
            t.due = due;
            wake_all();
            // A window timer with id 0 returns 1, because 0 means failure. It is stored under 0,
            // and KillTimer must be given that 0.
            return hwnd ? (id ? id : 1) : id;
        }
    q->timers.push_back(timer{hwnd, id, elapse, proc, due});
    wake_all();
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    queue_ptr q = current_queue();
    lock_t lock(S().mutex);
    // Ticks are made on demand from this list, so none is left waiting in the queue after the
    // removal.
    auto n = std::erase_if(q->timers, [&](const timer& t) { return t.hwnd == hwnd && t.id == id; });
    return n ? TRUE : FALSE;
}

UINT RegisterWindowMessageW(const char16_t* name) {
    if (!name || !*name) return 0;
    std::u16string key(name);
    for (auto& c : key)
        if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
    lock_t lock(S().mutex);
    auto& m = S().registered_messages;
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    if (m.size() >= 0x4000) return 0;
    // Numbers come from the count, the last being 0xC000 + 0x3FFF = 0xFFFF. Entries must never be
    // removed, or a later name would get a number already in use.
    UINT v = 0xC000 + static_cast<UINT>(m.size());
    m.emplace(key, v);
    return v;
}
