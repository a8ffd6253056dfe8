/*
 * Runs a splash window modally on the calling thread and reports the start and end of a thread
 * that does so. RunModal passes its object to CreateWindowExW, Proc ties it to the window at
 * WM_NCCREATE and routes later messages to Handle, and End sets the flag that stops the loop.
 * SplashThread::Start puts such a run on a new thread, where splash_thread stores the result
 * before it signals the events.
 */
#include "shell/splash/splash_dialog.h"

#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/threading.h"

namespace NorvShell {

int SplashDialog::RunModal(const char16_t* class_name, DWORD ex_style, DWORD style,
                           const RECT& place, HWND owner, const std::u16string& title) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &SplashDialog::Proc;
    wc.lpszClassName = class_name;
    RegisterClassExW(&wc);  // once per class; a second registration fails harmlessly
    HWND w = CreateWindowExW(ex_style, class_name, title.c_str(), style, place.left, place.top,
                             place.right - place.left, place.bottom - place.top, owner, nullptr,
                             nullptr, this);
    if (!w) return -1;
    try {
        InitDialog();
    } catch (const std::exception&) {
        // With ended_ set the loop is skipped, and the half-built window is destroyed below.
        End(-1);
    }
    while (!ended_) {
        MSG m;
        // WM_QUIT or an error also leaves the loop; if End has not run, the result is then still
        // 0.
        if (GetMessageW(&m, nullptr, 0, 0) <= 0) break;
        if (PreTranslate(m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    if (hwnd_) DestroyWindow(hwnd_);
    return result_;
}

void SplashDialog::End(int result) {
    if (ended_) return;
    // Set before the calls below, since releasing the capture or hiding the window can send
    // messages that lead back to End; the first result stands.
    ended_ = true;
    result_ = result;
    OnEnd();
    if (hwnd_) {
        ShowWindow(hwnd_, SW_HIDE);
        // The loop may be waiting inside GetMessage (the end came with a
        // sent message): wake it.
        PostMessageW(hwnd_, WM_NULL, 0, 0);
    }
}

LRESULT SplashDialog::Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<SplashDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        self = static_cast<SplashDialog*>(
            reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    try {
        bool handled = true;
        LRESULT r = self->Handle(msg, wparam, lparam, handled);
        if (handled) return r;
    } catch (const std::exception&) {
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

SplashThread::SplashThread() {
    ready_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    end_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

SplashThread::~SplashThread() {
    for (HANDLE h : {ready_event, end_event, thread})
        if (h) CloseHandle(h);
}

namespace {

// Owns what the new thread needs; its reference keeps the events open even if the starter drops
// its own.
struct thread_start {
    std::shared_ptr<SplashThread> splash;
    std::function<int()> dialog;
};

DWORD splash_thread(void* arg) {
    std::unique_ptr<thread_start> start(static_cast<thread_start*>(arg));
    std::shared_ptr<SplashThread> splash = start->splash;
    try {
        splash->result = start->dialog();
    } catch (const std::exception&) {
        splash->result = -1;  // no dialog
    }
    // The closure may hold a reference to the SplashThread too; the local one keeps the events
    // alive until both are set.
    start.reset();
    splash->hwnd = nullptr;
    SetEvent(splash->ready_event);
    SetEvent(splash->end_event);
    return 0;
}

}  // namespace

// `thread` and the events are used after self has moved into the block, so the caller must hold a
// reference of its own. True means that the thread was created, not that a dialog came up: one
// that failed leaves hwnd null and result -1.
bool SplashThread::Start(std::shared_ptr<SplashThread> self, std::function<int()> dialog) {
    auto* start = new thread_start{std::move(self), std::move(dialog)};
    thread = CreateThread(nullptr, 0, &splash_thread, start, 0, nullptr);
    if (!thread) {
        delete start;
        return false;
    }
    MsgWaitForMultipleObjects(1, &ready_event, FALSE, INFINITE, 0);
    return true;
}

void SplashFill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void SplashFrame(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH b = CreateSolidBrush(colour);
    FrameRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace NorvShell

namespace NorvShell {

void SplashBlit(HDC dc, HBITMAP bitmap, int width, int height) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(dc, 0, 0, width, height, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

bool SplashLinkCursor(HWND hwnd, WPARAM wparam, LPARAM lparam,
                      const std::function<bool(POINT)>& over_link) {
    // A child window passes WM_SETCURSOR up to its parent; the handle test leaves the cursor over
    // the controls alone.
    if (reinterpret_cast<HWND>(wparam) != hwnd || LOWORD(static_cast<DWORD>(lparam)) != HTCLIENT)
        return false;
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(hwnd, &p);
    if (!over_link(p)) return false;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND)));
    return true;
}

}  // namespace NorvShell
