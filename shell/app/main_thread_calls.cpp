/*
 * Hands functions of other threads to the main thread and blocks each caller until its function is
 * done. run queues a shared record under the mutex and posts a message to a message-only window;
 * the window's procedure empties the queue, marks each record done and wakes the waiting threads.
 * start must come first on the main thread, and stop completes the calls still queued as failed.
 */
#include "shell/app/main_thread_calls.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"
#include "platform/win32/window.h"

namespace NorvShell::main_thread_calls {
namespace {

constexpr UINT kRunCalls = 0x0400 + 0x2977;  // a private message of the calls window

struct call {
    std::function<void()> fn;
    bool done = false;
    bool ok = false;
};

struct state {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<call>> waiting;
    bool started = false;
    bool stopped = false;
    DWORD main_thread = 0;
    HWND window = nullptr;
};

state& S() {
    // Never deleted, so that a thread still running at the end of the process finds the mutex
    // alive.
    static state* s = new state;
    return *s;
}

void run_waiting() {
    for (;;) {
        std::shared_ptr<call> c;
        {
            std::lock_guard lock(S().mutex);
            if (S().waiting.empty()) return;
            c = S().waiting.front();
            S().waiting.pop_front();
        }
        // The mutex is free while fn runs, so other threads can go on queuing and fn may itself
        // call run.
        bool ok = true;
        try {
            c->fn();
        } catch (...) {
            ok = false;
        }
        {
            std::lock_guard lock(S().mutex);
            c->done = true;
            c->ok = ok;
        }
        S().finished.notify_all();
    }
}

LRESULT proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == kRunCalls) {
        run_waiting();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

void start() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = proc;
        wc.lpszClassName = u"Norv_MainThreadCalls";
        return RegisterClassExW(&wc) != 0;
    }();
    HWND window = registered ? CreateWindowExW(0, u"Norv_MainThreadCalls", u"", 0, 0, 0, 0, 0,
                                               HWND_MESSAGE, nullptr, nullptr, nullptr)
                             : nullptr;
    std::lock_guard lock(S().mutex);
    S().main_thread = GetCurrentThreadId();
    S().window = window;
    S().started = window != nullptr;
    // Without a window nobody would empty the queue, so run refuses calls instead of letting them
    // wait for ever.
    S().stopped = window == nullptr;
}

void stop() {
    HWND window;
    std::deque<std::shared_ptr<call>> refused;
    {
        std::lock_guard lock(S().mutex);
        S().stopped = true;
        window = S().window;
        S().window = nullptr;
        refused.swap(S().waiting);
        // The waiting threads test done alone; left false, it would keep them asleep after the
        // wake-up.
        for (auto& c : refused) c->done = true;  // ok stays false
    }
    S().finished.notify_all();
    if (window) DestroyWindow(window);
}

bool on_main_thread() {
    std::lock_guard lock(S().mutex);
    return !S().started || S().main_thread == GetCurrentThreadId();
}

bool run(const std::function<void()>& fn) {
    HWND window;
    auto c = std::make_shared<call>();
    {
        std::lock_guard lock(S().mutex);
        if (S().stopped) return false;
        if (!S().started || S().main_thread == GetCurrentThreadId()) {
            window = nullptr;
        } else {
            c->fn = fn;
            S().waiting.push_back(c);
            window = S().window;
        }
    }
    if (!window) {
        try {
            fn();
            return true;
        } catch (...) {
            return false;
        }
    }
    // One message may serve several records, and a later one then finds the queue empty. If stop
    // comes in before this post, the record is already done with ok false, and the wait ends at
    // once.
    PostMessageW(window, kRunCalls, 0, 0);
    std::unique_lock lock(S().mutex);
    S().finished.wait(lock, [&] { return c->done; });
    return c->ok;
}

}  // namespace NorvShell::main_thread_calls
