/*
 * Ties a Win32 window to a map view through a small heap record kept in the window's user data.
 * CreateMapViewHost makes the window, stores the record and only then attaches the view; from
 * there host_proc forwards messages to it. WM_DESTROY ends the tie: it clears the slot, releases
 * or detaches the view and frees the record, so MapViewOfHost then gives null.
 */
#include "map/view/map_view_host.h"

#include "map/view/engine_factory.h"
#include "platform/win32/paint.h"
#include "platform/win32/window.h"

namespace {

constexpr char16_t kClassName[] = u"Norv_MapViewHost";

struct host {
    IVLMapView* view = nullptr;
    bool owns = false;
};

// Null until CreateMapViewHost has stored the record, so messages sent during CreateWindowExW find
// no view.
host* host_of(HWND hwnd) {
    return reinterpret_cast<host*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT host_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    host* h = host_of(hwnd);
    IVLMapView* view = h ? h->view : nullptr;
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Runs even without a view: BeginPaint validates the update region, and Windows would
            // otherwise keep asking for WM_PAINT.
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc && view) view->Paint(dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the view paints every pixel
        case WM_SIZE:
            if (view)
                view->OnSize(static_cast<UINT>(wparam), LOWORD(static_cast<DWORD>(lparam)),
                             HIWORD(static_cast<DWORD>(lparam)));
            return 0;
        case WM_DESTROY:
            // Cleared first, so a message that arrives while the view is being released finds no
            // record.
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            if (h) {
                if (h->owns && view)
                    DestroyMapView(view);
                else if (view)
                    view->SetWindow(nullptr);
                delete h;
            }
            return 0;
        default:
            if (view && view->ProcessMessage(msg, wparam, lparam))
                return msg == WM_SETCURSOR ? TRUE : 0;
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

void register_class() {
    static bool done = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = host_proc;
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)done;
}

}  // namespace

HWND CreateMapViewHost(IVLMapView* view, HWND parent, const RECT& rect, DWORD style,
                       bool owns_view) {
    register_class();
    HWND hwnd =
        CreateWindowExW(0, kClassName, u"", style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    if (!hwnd) return nullptr;
    auto* h = new host{view, owns_view};
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
    if (view) view->SetWindow(hwnd);
    return hwnd;
}

IVLMapView* MapViewOfHost(HWND hwnd) {
    host* h = host_of(hwnd);
    return h ? h->view : nullptr;
}
