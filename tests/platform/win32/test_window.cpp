/*
 * Gives the tests one window class whose procedure records named messages as "name:tag" text and
 * lets a hook, registered for one window and one message, stand in for the default handling. The
 * tests fill the hook and tag tables, and the procedure looks both up for each message it
 * receives. One mutex covers both tables, because windows on different threads share the
 * procedure. Creating a window registers the class on first use, and draining the queue is what
 * brings posted messages to the procedure.
 */
#include "tests/platform/win32/test_window.h"

namespace win32_test {
namespace {

std::mutex hooks_mutex;
std::map<std::pair<HWND, UINT>, hook> hooks;
std::map<HWND, std::string> tags;

// The hook is copied out under the lock and run after the lock is released. A hook may therefore
// destroy its window or send messages, which re-enter this procedure, without locking the
// non-recursive mutex twice.
LRESULT logging_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    std::string n = name_of(msg);
    std::string t;
    hook h;
    {
        std::lock_guard lock(hooks_mutex);
        auto it = tags.find(hwnd);
        t = it == tags.end() ? "?" : it->second;
        auto hk = hooks.find({hwnd, msg});
        if (hk != hooks.end()) h = hk->second;
    }
    // The line is written before the hook runs, so messages that a hook causes are logged after
    // the message that caused them.
    if (!n.empty()) the_log().add(n + ":" + t);
    if (h) return h(hwnd, w, l);
    return DefWindowProcW(hwnd, msg, w, l);
}

}  // namespace

log& the_log() {
    static log l;
    return l;
}

void on(HWND hwnd, UINT msg, hook h) {
    std::lock_guard lock(hooks_mutex);
    // A second hook for the same window and message replaces the first.
    hooks[{hwnd, msg}] = std::move(h);
}

void clear_hooks() {
    std::lock_guard lock(hooks_mutex);
    // Hooks of all windows go at once; the tags stay.
    hooks.clear();
}

void tag(HWND hwnd, const std::string& name) {
    std::lock_guard lock(hooks_mutex);
    tags[hwnd] = name;
}

std::string name_of(UINT msg) {
    switch (msg) {
        case WM_CREATE:
            return "create";
        case WM_DESTROY:
            return "destroy";
        case WM_NCDESTROY:
            return "ncdestroy";
        case WM_PAINT:
            return "paint";
        case WM_ERASEBKGND:
            return "erase";
        case WM_TIMER:
            return "timer";
        case WM_CLOSE:
            return "close";
        case WM_KEYDOWN:
            return "keydown";
        case WM_KEYUP:
            return "keyup";
        case WM_CHAR:
            return "char";
        case WM_LBUTTONDOWN:
            return "lbuttondown";
        case WM_LBUTTONUP:
            return "lbuttonup";
        case WM_LBUTTONDBLCLK:
            return "lbuttondblclk";
        case WM_MOUSEMOVE:
            return "mousemove";
        case WM_MOUSEWHEEL:
            return "wheel";
        case WM_CAPTURECHANGED:
            return "capturechanged";
        case WM_SETFOCUS:
            return "setfocus";
        case WM_KILLFOCUS:
            return "killfocus";
        case WM_MOUSELEAVE:
            return "mouseleave";
        default:
            // WM_USER + 2 becomes "user2", while WM_USER + 100 falls outside the range, gets an
            // empty name and is not logged.
            if (msg >= WM_USER && msg < WM_USER + 100)
                return "user" + std::to_string(msg - WM_USER);
            return "";
    }
}

HWND make(const std::string& name, DWORD style, HWND parent, RECT r, DWORD ex_style) {
    // The initialiser of a local static runs once even when two threads make their first window
    // together.
    static bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        // Without this style the system sends no WM_LBUTTONDBLCLK to windows of the class.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = logging_proc;
        wc.cbWndExtra = 16;
        wc.lpszClassName = u"NorvTestWindow";
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    // The tag is given after creation: messages of the creation itself log "?".
    HWND h = CreateWindowExW(ex_style, u"NorvTestWindow", u"test", style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
    tag(h, name);
    return h;
}

int drain() {
    MSG m;
    int n = 0;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        // PM_REMOVE has already taken the quit message out, so it is lost to the caller and not
        // counted; messages behind it stay queued.
        if (m.message == WM_QUIT) break;
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++n;
    }
    return n;
}

}  // namespace win32_test
