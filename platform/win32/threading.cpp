// Kernel objects (events and threads), waits and the thread start.
#include "platform/win32/threading.h"

#include <chrono>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window_system.h"

using namespace win32_detail;

namespace {

// Implements events, threads and waits over one handle table and one condition variable. A wait
// resolves its handles once and then loops: it handles incoming messages if asked to, tests the
// objects, tests the queue, and sleeps on the shared condition until wake_all or the deadline.
// SetEvent and the end of a thread change an object under the state's lock and then call wake_all,
// so a sleeping waiter tests its objects again. Thread start uses the same condition to wait until
// the new thread has reported its id.
struct kernel_object {
    bool signaled = false;
    // Threads keep this default, so a finished thread stays signalled for any number of waits.
    bool manual_reset = true;
    bool thread = false;
    DWORD exit_code = STILL_ACTIVE;
};

// Handles are numbers in a table, guarded by the state's lock.
std::map<uintptr_t, std::shared_ptr<kernel_object>>& handles() {
    // The map is allocated and never deleted, so a detached thread still running at process exit
    // does not meet a destroyed table.
    static auto* h = new std::map<uintptr_t, std::shared_ptr<kernel_object>>;
    return *h;
}
// Steps by four and never goes back, so a closed number is not handed out again soon: 0x4000,
// 0x4004 and so on.
uintptr_t next_handle = 0x4000;

// The caller holds the state's lock, which guards both the counter and the table.
HANDLE add_handle(std::shared_ptr<kernel_object> o) {
    uintptr_t h = next_handle;
    next_handle += 4;
    handles().emplace(h, std::move(o));
    return reinterpret_cast<HANDLE>(h);
}

// Returns a shared reference, so a waiter keeps the object alive even if its handle is closed
// meanwhile.
std::shared_ptr<kernel_object> object_of(HANDLE h) {
    auto it = handles().find(reinterpret_cast<uintptr_t>(h));
    return it == handles().end() ? nullptr : it->second;
}

// Checks the objects; consumes auto-reset signals of what satisfied the
// wait.  WAIT_TIMEOUT when the wait is not satisfied yet.
DWORD check(const std::vector<std::shared_ptr<kernel_object>>& objs, bool all) {
    // Two passes: no auto-reset signal may be consumed until all objects are known to be
    // signalled.
    if (all) {
        for (auto& o : objs)
            if (!o->signaled) return WAIT_TIMEOUT;
        for (auto& o : objs)
            if (!o->manual_reset) o->signaled = false;
        return WAIT_OBJECT_0;
    }
    // The lowest signalled index wins. With objects 1 and 2 signalled the result is WAIT_OBJECT_0
    // + 1, and object 2 keeps its signal.
    for (std::size_t i = 0; i < objs.size(); ++i)
        if (objs[i]->signaled) {
            if (!objs[i]->manual_reset) objs[i]->signaled = false;
            return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
    return WAIT_TIMEOUT;
}

// Sent messages are not tested here, because wait handles them itself before it calls this.
bool input_waiting(const thread_queue& q, DWORD mask) {
    if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && !q.posted.empty()) return true;
    if ((mask & QS_INPUT) && !q.input.empty()) return true;
    if (mask & QS_PAINT) {
        HWND h;
        if (paint_pending(q, &h)) return true;
    }
    if (mask & QS_TIMER)
        for (const auto& t : q.timers)
            if (t.due <= win32_clock::now()) return true;
    if (q.quit && (mask & QS_POSTMESSAGE)) return true;
    return false;
}

DWORD wait(DWORD count, const HANDLE* hs, bool all, DWORD timeout, bool messages, DWORD mask) {
    queue_ptr q = messages ? current_queue() : nullptr;
    lock_t lock(S().mutex);
    // Handles are resolved before the first sleep, so one bad handle fails the whole wait and
    // closing a handle later does not disturb it.
    std::vector<std::shared_ptr<kernel_object>> objs;
    for (DWORD i = 0; i < count; ++i) {
        auto o = object_of(hs[i]);
        if (!o) {
            set_last_error(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objs.push_back(std::move(o));
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (q) handle_incoming(lock, q);
        if (count) {
            DWORD r = check(objs, all);
            if (r != WAIT_TIMEOUT) return r;
        }
        // Objects are tested first, so a signalled handle takes precedence over waiting input.
        // With one handle, input gives WAIT_OBJECT_0 + 1.
        if (q && input_waiting(*q, mask)) return WAIT_OBJECT_0 + count;
        if (timeout == 0) return WAIT_TIMEOUT;
        if (timeout == INFINITE) {
            S().changed.wait(lock);
        } else if (S().changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A signal may arrive just as the deadline passes, so the objects get a last look
            // before the timeout is reported.
            if (count) {
                DWORD r = check(objs, all);
                if (r != WAIT_TIMEOUT) return r;
            }
            return WAIT_TIMEOUT;
        }
    }
}

// Shared by CreateThread and the new thread, so it outlives whichever finishes first. The id
// pointer is written before started is set, while the caller is still blocked in CreateThread.
struct start_block {
    LPTHREAD_START_ROUTINE start;
    void* param;
    std::shared_ptr<kernel_object> object;
    DWORD* id_out;
    bool started = false;
};

}  // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* param, DWORD,
                    DWORD* thread_id) {
    if (!start) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto o = std::make_shared<kernel_object>();
    o->thread = true;
    HANDLE h;
    {
        lock_t lock(S().mutex);
        h = add_handle(o);
    }
    auto block = std::make_shared<start_block>(start_block{start, param, o, thread_id});
    std::thread([block] {
        {
            lock_t lock(S().mutex);
            if (block->id_out) *block->id_out = GetCurrentThreadId();
            block->started = true;
            wake_all();
        }
        // The thread routine runs without the lock; holding it would block the other calls here.
        DWORD code = block->start(block->param);
        lock_t lock(S().mutex);
        // The exit code is stored before the signal under the same lock, so whoever sees the
        // thread signalled also reads its final code.
        block->object->exit_code = code;
        block->object->signaled = true;
        wake_all();
    }).detach();
    // The id is known when CreateThread returns, as on Windows.
    lock_t lock(S().mutex);
    S().changed.wait(lock, [&] { return block->started; });
    return h;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* code) {
    lock_t lock(S().mutex);
    auto o = object_of(thread);
    if (!o || !o->thread || !code) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *code = o->exit_code;
    return TRUE;
}

// The same number that GetWindowThreadProcessId reports for a window.
DWORD GetCurrentProcessId() {
    return 1;
}

HANDLE CreateEventW(void*, BOOL manual_reset, BOOL initial, const char16_t*) {
    auto o = std::make_shared<kernel_object>();
    o->manual_reset = manual_reset != FALSE;
    o->signaled = initial != FALSE;
    lock_t lock(S().mutex);
    return add_handle(std::move(o));
}

BOOL SetEvent(HANDLE event) {
    lock_t lock(S().mutex);
    auto o = object_of(event);
    if (!o || o->thread) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    o->signaled = true;
    // Wakes the waiters to test again; an auto-reset signal is consumed by the first one whose
    // test succeeds, and the others go back to sleep.
    wake_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    lock_t lock(S().mutex);
    auto o = object_of(event);
    if (!o || o->thread) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    o->signaled = false;
    return TRUE;
}

// Drops just the table entry. A running thread goes on, since its start block still holds the
// object.
BOOL CloseHandle(HANDLE handle) {
    lock_t lock(S().mutex);
    if (!handles().erase(reinterpret_cast<uintptr_t>(handle))) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeout) {
    return wait(1, &handle, false, timeout, false, 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout) {
    // An empty list is refused here, while MsgWaitForMultipleObjects accepts it as a wait for
    // input alone.
    if (count == 0 || !handles) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return wait(count, handles, wait_all, timeout, false, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD timeout,
                                DWORD wake_mask) {
    if (count && !handles) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return wait(count, handles, wait_all, timeout, true, wake_mask);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeout,
                                  DWORD wake_mask, DWORD flags) {
    return MsgWaitForMultipleObjects(count, handles, (flags & MWMO_WAITALL) != 0, timeout,
                                     wake_mask);
}

void Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD wait_dispatching(HANDLE handle, DWORD timeout) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    bool quit = false;
    int quit_code = 0;
    DWORD result;
    for (;;) {
        DWORD left = INFINITE;
        if (timeout != INFINITE) {
            auto now = std::chrono::steady_clock::now();
            // The time left is worked out anew each round, because dispatching messages uses some
            // of it up.
            left = now >= deadline
                       ? 0
                       : static_cast<DWORD>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)
                                 .count());
        }
        result = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + 1) break;
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit is remembered rather than posted at once: PeekMessageW would find it
                // again and this inner loop would not end.
                quit = true;
                quit_code = static_cast<int>(m.wParam);
                continue;
            }
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    if (quit) PostQuitMessage(quit_code);
    return result;
}
