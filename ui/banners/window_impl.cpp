/*
 * Ties a Win32 window to a C++ object and routes its messages to the virtual HandleMessage.
 * CreateWindowImpl hands the object's pointer to the system, window_proc stores it in the window's
 * user data on WM_NCCREATE, and later messages find the object there. WM_NCDESTROY cuts the tie
 * again, so hwnd_ is non-null only while the window is bound.
 */
#include "ui/banners/window_impl.h"

#include "platform/win32/paint.h"
#include "platform/win32/window.h"
#include "platform/win32/window_constants.h"

namespace NorvUI {

WindowImpl::~WindowImpl() {
    // The derived object is gone: the window's last messages go to the
    // default procedure.
    if (hwnd_) {
        HWND hwnd = hwnd_;
        hwnd_ = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        ::DestroyWindow(hwnd);
    }
}

// window_proc clears hwnd_ during this call, so a second call, or the destructor afterwards, finds
// nothing to destroy.
void WindowImpl::DestroyWindow() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

bool WindowImpl::CreateWindowImpl(const WindowClassSpec& cls, DWORD ex_style, DWORD style,
                                  HWND parent, const RECT& rect, const char16_t* title, UINT id) {
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    // A class is registered once per name; later windows of that name keep the cursor, style and
    // background of the first registration.
    if (!GetClassInfoExW(nullptr, cls.name, &known)) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = cls.style;
        wc.lpfnWndProc = &WindowImpl::window_proc;
        wc.hCursor = cls.cursor;
        wc.hbrBackground = cls.background;
        wc.lpszClassName = cls.name;
        if (!RegisterClassExW(&wc)) return false;
    }
    HWND made = CreateWindowExW(ex_style, cls.name, title, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, this);
    // Equality shows that window_proc ran for this window and bound it to this object.
    return made != nullptr && hwnd_ == made;
}

LRESULT WindowImpl::DefaultProc(UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd_, msg, wparam, lparam);
}

LRESULT WindowImpl::window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<WindowImpl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        self = static_cast<WindowImpl*>(cs->lpCreateParams);
        if (self) {
            self->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
    }
    // Some messages, such as WM_GETMINMAXINFO, can come before WM_NCCREATE, when no object is
    // bound yet.
    if (!self) return DefWindowProcW(hwnd, msg, wparam, lparam);
    if (msg == WM_NCDESTROY) {
        LRESULT r = DefWindowProcW(hwnd, msg, wparam, lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        // Comes last, with the result already in a local, because self is not used after it.
        self->OnFinalMessage();
        return r;
    }
    try {
        bool handled = true;
        LRESULT r = self->HandleMessage(msg, wparam, lparam, handled);
        if (handled) return r;
    } catch (...) {
        // Exceptions must not pass through the system's calling code. For WM_CREATE, -1 makes the
        // creation fail.
        return msg == WM_CREATE ? -1 : 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT PaintedWindowImpl::HandleMessage(UINT msg, WPARAM, LPARAM, bool& handled) {
    switch (msg) {
        case WM_ERASEBKGND:
            // Claims the erase without painting, which avoids flicker but leaves OnPaint to fill
            // the whole of ps.rcPaint.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(GetSafeHwnd(), &ps);
            OnPaint(dc, ps.rcPaint);
            EndPaint(GetSafeHwnd(), &ps);
            return 0;
        }
        default:
            handled = false;
            return 0;
    }
}

}  // namespace NorvUI
