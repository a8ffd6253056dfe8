// The top-level window that tests put their bars and controls in: a window
// class of the test's naming with its procedure (white_site_proc paints the
// window white and leaves the rest to the default), created shown.  Header
// only: the test program links the window layer.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace norv_test {

inline LRESULT white_site_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH b = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &ps.rcPaint, b);
        DeleteObject(b);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Registers the class on first use (a second registration simply fails).
inline HWND make_site_window(const char16_t* class_name, WNDPROC proc, int width, int height,
                             const char16_t* title = u"Норв") {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = class_name;
    RegisterClassExW(&wc);
    return CreateWindowExW(0, class_name, title, WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

}  // namespace norv_test
