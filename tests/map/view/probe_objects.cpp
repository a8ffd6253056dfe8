/*
 * Turns a press and release at one pixel into an identify at that map point, and takes callouts
 * off their view.
 */
#include "tests/map/view/probe_objects.h"

#include "map/screen/screen.h"
#include "map/view/map_view.h"
#include "platform/win32/message_queue.h"
#include "platform/win32/window.h"

namespace view_test {

int probe_tool::OnLButtonDown(POINT p, WPARAM) {
    pressed_ = p;
    if (!modal) return 1;
    HWND hwnd = view_->GetWindow();
    MSG m;
    // WM_QUIT (0) or an error (-1) from GetMessageW also ends the loop.
    while (hwnd && IsWindow(hwnd) && view_->GetWindow() == hwnd &&
           GetMessageW(&m, nullptr, 0, 0) > 0)
        DispatchMessageW(&m);
    return 1;
}

int probe_tool::OnLButtonUp(POINT p, WPARAM) {
    const bool click = pressed_.x == p.x && pressed_.y == p.y;
    // Forgets the press, so it pairs with one release only.
    pressed_ = POINT{-1, -1};
    if (id_ != 20 || !click) return 1;
    if (IVLScreen* s = view_->GetScreen()) {
        GeoPoint m;
        s->DeviceToMap(&p, &m, 1);
        view_->IdentifyAt(m.x, m.y, 2);
    }
    return 1;
}

void probe_callout::Close() {
    // Null until Create has run; closing before that does nothing.
    if (view_) view_->RemoveGraphic(this);
}

}  // namespace view_test
