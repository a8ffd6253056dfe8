/*
 * Runs a nested message loop under mouse capture for as long as a drag or similar action lasts. A
 * step function judges each message and tells the loop to dispatch it, end or cancel;
 * button_drag_step is such a judge for button drags. The result also tells when the window went
 * away, after which the caller must not rely on it.
 */
#include "mapview/tools/modal_loop.h"

#include "map/view/map_view.h"
#include "platform/win32/input.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

bool window_gone(IVLMapView* view, HWND hwnd) {
    return !IsWindow(hwnd) || view->GetWindow() != hwnd;
}

bool is_escape(const MSG& m) {
    return m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE;
}

modal_step button_drag_step(const MSG& m, HWND hwnd, POINT press, bool right_click) {
    const bool own = m.hwnd == hwnd;
    if (own && m.message == WM_LBUTTONUP) return modal_step::end;
    if (own && m.message == WM_RBUTTONUP) {
        const POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        // A right release exactly where the press was counts as a click and not a drag. After a
        // press at (40,60), a release at (40,60) is dispatched and cancels, while one at (41,60)
        // ends the drag.
        if (right_click && p.x == press.x && p.y == press.y) {
            if (GetCapture() == hwnd) ReleaseCapture();
            DispatchMessageW(&m);
            return modal_step::cancel;
        }
        return modal_step::end;
    }
    if (m.message == WM_LBUTTONDOWN || m.message == WM_RBUTTONDOWN || is_escape(m))
        return modal_step::cancel;
    return modal_step::dispatch;
}

modal_result run_modal_loop(IVLMapView* view, HWND hwnd,
                            const std::function<modal_step(const MSG&)>& step) {
    SetCapture(hwnd);
    modal_result result = modal_result::cancelled;
    MSG m;
    for (;;) {
        // Tested on each pass, because a dispatched message may destroy the window or part it from
        // the view.
        if (window_gone(view, hwnd)) {
            result = modal_result::gone;
            break;
        }
        // Losing the capture leaves the initial result, cancelled.
        if (GetCapture() != hwnd) break;
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got <= 0) {
            // This loop has taken WM_QUIT from the queue, so it is posted again for the outer
            // loop.
            if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        modal_step s = step(m);
        if (s == modal_step::dispatch) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
            continue;
        }
        if (s == modal_step::end || s == modal_step::cancel) {
            result = s == modal_step::end ? modal_result::ended : modal_result::cancelled;
            // The step may have dispatched a message itself, as button_drag_step does, so the
            // window is tested once more.
            if (window_gone(view, hwnd)) result = modal_result::gone;
            break;
        }
    }
    if (IsWindow(hwnd) && GetCapture() == hwnd) ReleaseCapture();
    return result;
}
